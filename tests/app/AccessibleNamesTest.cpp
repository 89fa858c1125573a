// Every control a reader can reach in the window has a name it can speak: an icon-only button carries its
// plain name, in every section and storage view, with and without a scan.
#include "WindowTestSupport.hpp"

#include "controller/AppSection.hpp"
#include "controller/AppTheme.hpp"
#include "controller/StorageView.hpp"
#include "model/Formatting.hpp"
#include "screens/FootprintBar.hpp"
#include "screens/MemoryBar.hpp"
#include "screens/Sparkline.hpp"
#include "shell/FileTypeSummary.hpp"
#include "shell/SectionTab.hpp"
#include "shell/TopBar.hpp"
#include "widgets/AccessibleItems.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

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
                   role == QAccessible::ListItem || role == QAccessible::Cell || role == QAccessible::Chart ||
                   role == QAccessible::ProgressBar;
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

// The bars and charts that paint figures: a reader gets each as a chart with a name and the figures it draws.
TEST(AccessibleFiguresTest, EachBarAndChartIsANamedChartThatReadsItsFigures) {
    const auto bytes = [](std::int64_t count) {
        return QString::fromStdString(formattedBytes(count));
    };
    FootprintBar footprint(3'000'000, 5'000'000);
    MemoryBar memory;
    memory.setMemory(1'000'000'000, 500'000'000, 4'000'000'000, 8'000'000'000);
    Sparkline cpu(Qt::red, 100, true);
    cpu.setAccessibleName(QStringLiteral("CPU history"));
    cpu.setAccessibleFigures([](double value) { return QString::number(value) + QLatin1Char('%'); });
    cpu.setValues({10, 40, 25});
    FileTypeSummary types;
    types.setTotals({{FileCategory::image, 7000}, {FileCategory::document, 2000}});
    struct Case {
        QWidget* widget;
        QString name;
        QString description;
    };
    for (const Case& c :
         {Case{&footprint, "Footprint", "Bundle " + bytes(3'000'000) + ", Support files " + bytes(2'000'000)},
          Case{&memory, "Memory composition",
               "Unevictable " + bytes(1'000'000'000) + ", Zswap " + bytes(500'000'000) + ", other in use " +
                   bytes(2'500'000'000) + ", free " + bytes(4'000'000'000)},
          Case{&cpu, "CPU history", "Now 25%, highest 40%"},
          Case{&types, "File types", types.legend().join(QLatin1Char('\n'))}}) {
        SCOPED_TRACE(c.name.toStdString());
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Chart);
        EXPECT_EQ(element->text(QAccessible::Name), c.name);
        EXPECT_EQ(element->text(QAccessible::Description), c.description);
    }
    EXPECT_TRUE(types.legend().join(QLatin1Char('\n')).contains(bytes(7000)));
}

// A combo box is read by what it is for, the label beside it, and its choice is its value: never "1 MB+" or
// "Paper" as its name. Every combo box of every section and of the Settings window.
TEST_F(AccessibleNamesTest, EveryComboBoxIsNamedByItsLabelAndValuedByItsChoice) {
    makeModel();
    makeWindow();
    finishScan(makeTree());
    // The label of each box checked, and the choices it was found showing.
    std::map<QString, QStringList> checkedBoxes;
    const auto checkBoxes = [&](QWidget& top) {
        for (QComboBox* box : top.findChildren<QComboBox*>()) {
            const QList<QLabel*> beside =
                box->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
            const auto label = std::find_if(beside.begin(), beside.end(),
                                            [&](const QLabel* l) { return l->buddy() == box; });
            ASSERT_NE(label, beside.end())
                << "a combo box with no label, showing " << box->currentText().toStdString();
            const QString text = (*label)->text();
            SCOPED_TRACE(text.toStdString());
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(box);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element->role(), QAccessible::ComboBox);
            // Whichever choice it shows, that is its value and its name stays the label.
            for (int choice = 0; choice < box->count(); ++choice) {
                box->setCurrentIndex(choice);
                EXPECT_EQ(element->text(QAccessible::Name).toStdString(), text.toStdString());
                EXPECT_EQ(element->text(QAccessible::Value).toStdString(), box->currentText().toStdString());
                checkedBoxes[text].push_back(box->currentText());
            }
        }
    };
    for (const AppSection section : EnumTexts<AppSection>::cases) {
        model->setSection(section);
        settle();
        checkBoxes(*window);
    }
    window->openSettings();
    settle();
    ASSERT_NE(window->settingsWindow(), nullptr);
    checkBoxes(*window->settingsWindow());

    // Every box a person sees, by its label, was checked through its choices.
    std::set<QString> labels;
    for (const auto& [label, choices] : checkedBoxes)
        labels.insert(label);
    EXPECT_EQ(labels, (std::set<QString>{"Color theme", "Minimum change", "Minimum size"}));
    EXPECT_TRUE(checkedBoxes["Minimum size"].contains(QStringLiteral("1 MB+")));
    EXPECT_TRUE(checkedBoxes["Color theme"].contains(rawValue(AppTheme::paper)));
}

// A section tab is read once: its name, the title its tooltip repeats, is not also its description; the shown
// section's tab has the value "Selected" (and is checked, which the desktop's bridge passes on).
TEST_F(AccessibleNamesTest, EachSectionTabIsReadByItsNameOnceAndTheShownOneAsSelected) {
    makeModel();
    makeWindow();
    for (const AppSection shown : {AppSection::explore, AppSection::duplicates}) {
        model->setSection(shown);
        settle();
        for (const AppSection section : EnumTexts<AppSection>::cases) {
            SectionTab* tab = content().topBar()->tab(section);
            ASSERT_NE(tab, nullptr);
            SCOPED_TRACE(rawValue(section).toStdString());
            EXPECT_EQ(tab->toolTip(), rawValue(section)) << "the icon's help text";
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tab);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element->text(QAccessible::Name).toStdString(), rawValue(section).toStdString());
            EXPECT_EQ(element->text(QAccessible::Description).toStdString(), "");
            const bool selected = section == shown;
            EXPECT_EQ(element->text(QAccessible::Value).toStdString(), selected ? "Selected" : "");
            EXPECT_EQ(bool(element->state().checked), selected);
            ASSERT_NE(element->actionInterface(), nullptr);
            EXPECT_TRUE(element->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
        }
    }
    // Pressed as a reader presses it, a tab shows its section.
    QAccessibleInterface* cleanup =
        QAccessible::queryAccessibleInterface(content().topBar()->tab(AppSection::cleanup));
    cleanup->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(model->section(), AppSection::cleanup);
}

// Every element a reader can reach from the application, with what reaches it, depth first.
void collectElements(QAccessibleInterface* element, const QString& path,
                     std::vector<std::pair<QAccessibleInterface*, QString>>& found,
                     std::set<QAccessible::Id>& seen) {
    if (!element || !element->isValid() || !seen.insert(QAccessible::uniqueId(element)).second ||
        found.size() > 20000)
        return;
    const QString here = path + QLatin1Char('/') + element->text(QAccessible::Name);
    found.emplace_back(element, here);
    for (int i = 0; i < element->childCount(); ++i)
        collectElements(element->child(i), here, found, seen);
}

// What a reader hears of an element is its name and then its description: a description that only says the
// name again is heard twice. The element's path from the window, for each element of the window (and of the
// Settings window) whose description is its name.
std::set<std::string> namesSaidTwice(QWidget& top) {
    std::vector<std::pair<QAccessibleInterface*, QString>> all;
    std::set<QAccessible::Id> seen;
    collectElements(QAccessible::queryAccessibleInterface(&top), QString(), all, seen);
    std::set<std::string> twice;
    for (const auto& [element, path] : all) {
        const QString name = element->text(QAccessible::Name);
        if (!name.trimmed().isEmpty() && element->text(QAccessible::Description) == name)
            twice.insert(path.toStdString() + " (" +
                         (element->object() ? element->object()->metaObject()->className() : "an item") +
                         ")");
    }
    return twice;
}

// Every section and storage view, with a notice, a notification, an item in the inspector, a queued item and
// the filter field shown: no element is described by its own name.
TEST_F(AccessibleNamesTest, NoElementIsDescribedByItsOwnName) {
    makeModel();
    makeWindow();
    const std::string root = makeTree();
    finishScan(root);
    model->stage({*model->scan()->nodes.node(root + "/big.bin")}, nullptr, "Test");
    model->setSelection(root + "/media/song.mp3");
    model->setNotice(QStringLiteral("A notice to dismiss."));
    model->showToast(QStringLiteral("A notification"), QStringLiteral("with its detail"));
    settle();
    ASSERT_TRUE(model->showInspector());
    std::size_t walked = 0;
    for (const AppSection section : EnumTexts<AppSection>::cases) {
        model->setSection(section);
        settle();
        const auto check = [&](const std::string& where) {
            EXPECT_EQ(namesSaidTwice(*window), std::set<std::string>{}) << where;
            ++walked;
        };
        if (section != AppSection::explore) {
            check(rawValue(section).toStdString());
            continue;
        }
        for (const StorageView view : EnumTexts<StorageView>::cases) {
            model->setStorageView(view);
            settle();
            check(std::string(EnumTexts<StorageView>::texts[std::size_t(view)]));
        }
    }
    window->openSettings();
    settle();
    ASSERT_NE(window->settingsWindow(), nullptr);
    EXPECT_EQ(namesSaidTwice(*window->settingsWindow()), std::set<std::string>{}) << "Settings";
    EXPECT_GT(walked, 10u);
}

// The theme choices are showing to a reader only while their list is: the top bar's menu and the Settings
// window's combo box, closed, hold none that a reader finds showing, wherever it finds them.
TEST_F(AccessibleNamesTest, TheThemeChoicesShowOnlyWhileTheirMenuOrListIsOpen) {
    makeModel();
    makeWindow();
    window->openSettings();
    settle();
    ASSERT_NE(window->settingsWindow(), nullptr);
    QStringList themes;
    for (const AppTheme theme : EnumTexts<AppTheme>::cases)
        themes.push_back(rawValue(theme));
    QMenu* menu = content().topBar()->themeMenu();
    // The theme choices found showing, by name, from the application down and from the menu's own element
    // (as a reader that met the menu open once walks it again).
    const auto showing = [&] {
        std::vector<std::pair<QAccessibleInterface*, QString>> all;
        std::set<QAccessible::Id> seen;
        collectElements(QAccessible::queryAccessibleInterface(qApp), QString(), all, seen);
        collectElements(QAccessible::queryAccessibleInterface(menu), QStringLiteral("(menu)"), all, seen);
        std::set<std::string> paths;
        for (const auto& [element, path] : all) {
            if (themes.contains(element->text(QAccessible::Name)) && !element->state().invisible)
                paths.insert(path.toStdString());
        }
        return paths;
    };
    const auto names = [&](const std::set<std::string>& paths) {
        std::set<std::string> found;
        for (const std::string& path : paths)
            found.insert(path.substr(path.rfind('/') + 1));
        return found;
    };
    std::set<std::string> all;
    for (const QString& theme : themes)
        all.insert(theme.toStdString());
    EXPECT_EQ(showing(), std::set<std::string>{}) << "both closed";

    QTest::mouseClick(content().topBar()->themeButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_EQ(names(showing()), all) << "the menu open";
    menu->close();
    settle();
    EXPECT_EQ(showing(), std::set<std::string>{}) << "the menu closed again";

    auto* box = window->settingsWindow()->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    box->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box->view()->window()));
    EXPECT_EQ(names(showing()), all) << "the list open";
    box->hidePopup();
    settle();
    EXPECT_EQ(showing(), std::set<std::string>{}) << "the list closed again";
}

} // namespace
} // namespace ambertrove::test
