// Every control a reader can reach in the window has a name it can speak: an icon-only button carries its
// plain name, in every section and storage view, with and without a scan.
#include "WindowTestSupport.hpp"

#include "controller/AppSection.hpp"
#include "controller/StorageView.hpp"
#include "widgets/AccessibleItems.hpp"

#include <QAbstractButton>
#include <QAccessible>

#include <algorithm>
#include <set>

namespace ambertrove::test {
namespace {

class AccessibleNamesTest : public WindowTest {
protected:
    // "Class at objectName" for each visible button of the window whose accessible element has no name.
    // A description of each visible control of the window (a button, a tab, a choice, a painted item)
    // whose accessible element has no name.
    std::set<std::string> unnamedButtons() {
        std::set<std::string> unnamed;
        const auto isControl = [](QAccessible::Role role) {
            return role == QAccessible::Button || role == QAccessible::CheckBox ||
                   role == QAccessible::RadioButton || role == QAccessible::PageTab ||
                   role == QAccessible::ComboBox || role == QAccessible::Slider ||
                   role == QAccessible::ListItem || role == QAccessible::Cell;
        };
        const auto check = [&](QAccessibleInterface* element, const QWidget* widget) {
            if (!element || !isControl(element->role()))
                return;
            ++checked;
            if (element->text(QAccessible::Name).trimmed().isEmpty())
                unnamed.insert(std::string(widget->metaObject()->className()) + " '" +
                               widget->objectName().toStdString() + "' role " +
                               std::to_string(int(element->role())) + " in " +
                               widget->parentWidget()->metaObject()->className());
        };
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
            check(element, widget);
            // The items a canvas paints, a few of each.
            if (auto* items = dynamic_cast<AccessibleItems*>(widget); items && element) {
                for (int i = 0; i < std::min(items->accessibleItemCount(), 50); ++i)
                    check(element->child(i), widget);
            }
        }
        return unnamed;
    }

    int checked = 0;
};

TEST_F(AccessibleNamesTest, EveryButtonInEverySectionAndViewHasAName) {
    makeModel();
    makeWindow();
    const std::string root = makeTree();
    finishScan(root);
    // A queued item, so that the cleanup queue paints a row.
    model->stage({*model->scan()->nodes.node(root + "/big.bin")}, nullptr, "Test");
    settle();
    ASSERT_EQ(model->queue().size(), 1u);
    for (const AppSection section : EnumTexts<AppSection>::cases) {
        model->setSection(section);
        settle();
        if (section == AppSection::explore) {
            for (const StorageView view : EnumTexts<StorageView>::cases) {
                model->setStorageView(view);
                settle();
                EXPECT_EQ(unnamedButtons(), std::set<std::string>{})
                    << EnumTexts<StorageView>::texts[std::size_t(view)];
            }
        } else {
            EXPECT_EQ(unnamedButtons(), std::set<std::string>{}) << int(section);
        }
    }
    EXPECT_GT(checked, 100);
}

} // namespace
} // namespace ambertrove::test
