// The elements a screen reader gets for painted items: made on demand, forgotten with their canvas's rows,
// labelled, placed and pressed as a click would press them; and the painted lists' keyboard.
#include "widgets/AccessibleCanvas.hpp"
#include "widgets/RowCanvas.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <vector>

namespace ambertrove::test {
namespace {

// Rows of two buttons each ("Open" and "Pick"); the second row's "Open" is disabled. Records what it is
// asked to do.
class TwoButtonRows final : public RowCanvas {
public:
    enum Kind { open = 1, pick };

    explicit TwoButtonRows(int rows) {
        setRowHeights(std::vector<int>(std::size_t(rows), 30));
        resize(200, rowCount() * 30);
    }
    void setRows(int rows) { setRowHeights(std::vector<int>(std::size_t(rows), 30)); }

    std::vector<std::pair<int, int>> activated;
    std::vector<QPoint> menus;
    int picked = 0;

protected:
    void paintRow(QPainter&, int, const QRect&) const override {}
    std::vector<Target> targets(int row, const QRect& rect) const override {
        return {Target{pick, QRect(rect.left() + 100, rect.top(), 60, rect.height()), true,
                       QStringLiteral("Pick")},
                Target{open, QRect(rect.left(), rect.top(), 60, rect.height()), row != 1,
                       QStringLiteral("Open")}};
    }
    void activate(int row, int kind) override { activated.emplace_back(row, kind); }
    QString accessibleTargetText(int row, const Target& target) const override {
        return target.toolTip + QStringLiteral(" row ") + QString::number(row);
    }
    QString accessibleTargetValue(int row, const Target& target) const override {
        return target.kind == pick && row == picked ? QStringLiteral("Selected") : QString();
    }
    QAccessible::Role accessibleTargetRole(int, const Target& target) const override {
        return target.kind == pick ? QAccessible::RadioButton : QAccessible::Button;
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        menus.push_back(event->pos());
        event->accept();
    }
};

AccessibleCanvas* canvasInterface(QWidget& widget) {
    return dynamic_cast<AccessibleCanvas*>(QAccessible::queryAccessibleInterface(&widget));
}

TEST(AccessibleCanvasTest, ItemsAreTheTargetsInReadingOrderWithLabelRoleValueAndPlace) {
    TwoButtonRows rows(3);
    rows.show();
    AccessibleCanvas* canvas = canvasInterface(rows);
    ASSERT_NE(canvas, nullptr) << "the factory gives painted canvases their interface";
    EXPECT_EQ(canvas->role(), QAccessible::List);
    EXPECT_EQ(canvas->madeItemCount(), 0) << "nothing is made before a reader asks";
    ASSERT_EQ(canvas->childCount(), 6);
    EXPECT_EQ(canvas->madeItemCount(), 0) << "counting makes nothing";

    struct Case {
        int item;
        const char* name;
        QAccessible::Role role;
        const char* value;
        bool enabled;
        int left;
        int top;
    };
    for (const Case& c : {Case{0, "Open row 0", QAccessible::Button, "", true, 0, 0},
                          Case{1, "Pick row 0", QAccessible::RadioButton, "Selected", true, 100, 0},
                          Case{2, "Open row 1", QAccessible::Button, "", false, 0, 30},
                          Case{3, "Pick row 1", QAccessible::RadioButton, "", true, 100, 30},
                          Case{5, "Pick row 2", QAccessible::RadioButton, "", true, 100, 60}}) {
        QAccessibleInterface* item = canvas->child(c.item);
        ASSERT_NE(item, nullptr) << c.item;
        EXPECT_EQ(canvas->child(c.item), item) << "one element per item while the rows stay";
        EXPECT_EQ(canvas->indexOfChild(item), c.item);
        EXPECT_EQ(item->parent(), canvas);
        EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(item->text(QAccessible::Value), QString::fromUtf8(c.value)) << c.name;
        EXPECT_EQ(item->role(), c.role) << c.name;
        EXPECT_EQ(item->state().disabled, !c.enabled) << c.name;
        EXPECT_EQ(item->state().checked, QByteArray(c.value) == "Selected") << c.name;
        EXPECT_EQ(item->rect(), QRect(rows.mapToGlobal(QPoint(c.left, c.top)), QSize(60, 30))) << c.name;
        EXPECT_EQ(canvas->childAt(item->rect().center().x(), item->rect().center().y()), item) << c.name;
        EXPECT_TRUE(QAccessible::uniqueId(item) != 0);
    }
    EXPECT_EQ(canvas->madeItemCount(), 5) << "only the items asked for";
}

TEST(AccessibleCanvasTest, PressDoesWhatAClickDoesAndShowMenuOpensTheMenuAtTheItem) {
    TwoButtonRows rows(3);
    rows.show();
    AccessibleCanvas* canvas = canvasInterface(rows);
    ASSERT_NE(canvas, nullptr);
    QAccessibleActionInterface* press = canvas->child(5)->actionInterface();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(),
                                                 QAccessibleActionInterface::showMenuAction()}));
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rows.activated, (std::vector<std::pair<int, int>>{{2, TwoButtonRows::pick}}));

    QAccessibleActionInterface* disabled = canvas->child(2)->actionInterface();
    EXPECT_EQ(disabled->actionNames(), QStringList{QAccessibleActionInterface::showMenuAction()});
    disabled->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rows.activated.size(), 1u) << "a disabled button does nothing, as under a click";

    canvas->child(3)->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_EQ(rows.menus, std::vector<QPoint>{QPoint(129, 44)}) << "at the item's centre";
}

// Names keys as a desktop in another language does.
class KeyNamesInGerman final : public QTranslator {
public:
    [[nodiscard]] bool isEmpty() const override { return false; }
    [[nodiscard]] QString translate(const char* context, const char* source, const char*,
                                    int) const override {
        if (QByteArrayView(context) != "QShortcut")
            return {};
        if (QByteArrayView(source) == "Return")
            return QStringLiteral("Eingabe");
        if (QByteArrayView(source) == "Shift")
            return QStringLiteral("Umschalt");
        return {};
    }
};

// A reader is told the keys of an item's actions as the desktop writes the keys bound to them.
TEST(AccessibleCanvasTest, TheKeysOfAnItemsActionsAreNamedAsTheDesktopNamesThem) {
    TwoButtonRows rows(3);
    rows.show();
    AccessibleCanvas* canvas = canvasInterface(rows);
    ASSERT_NE(canvas, nullptr);
    QAccessibleActionInterface* actions = canvas->child(5)->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QString press = QAccessibleActionInterface::pressAction();
    const QString menu = QAccessibleActionInterface::showMenuAction();
    EXPECT_EQ(actions->keyBindingsForAction(press), QStringList{QStringLiteral("Return")});
    EXPECT_EQ(actions->keyBindingsForAction(menu), QStringList{QStringLiteral("Shift+F10")});
    EXPECT_TRUE(actions->keyBindingsForAction(QAccessibleActionInterface::toggleAction()).isEmpty());

    KeyNamesInGerman german;
    QCoreApplication::installTranslator(&german);
    const QStringList pressKeys = actions->keyBindingsForAction(press);
    const QStringList menuKeys = actions->keyBindingsForAction(menu);
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(pressKeys, QStringList{QStringLiteral("Eingabe")});
    EXPECT_EQ(menuKeys, QStringList{QStringLiteral("Umschalt+F10")});
}

TEST(AccessibleCanvasTest, ElementsAreForgottenWhenTheRowsChangeAndWithTheCanvas) {
    auto rows = std::make_unique<TwoButtonRows>(3);
    AccessibleCanvas* canvas = canvasInterface(*rows);
    ASSERT_NE(canvas, nullptr);
    const QAccessible::Id first = QAccessible::uniqueId(canvas->child(0));
    const QAccessible::Id last = QAccessible::uniqueId(canvas->child(5));
    rows->setRows(1);
    EXPECT_EQ(canvas->madeItemCount(), 0);
    EXPECT_EQ(QAccessible::accessibleInterface(first), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(last), nullptr);
    EXPECT_EQ(canvas->childCount(), 2);
    const QAccessible::Id again = QAccessible::uniqueId(canvas->child(1));
    EXPECT_EQ(QAccessible::accessibleInterface(again)->text(QAccessible::Name), QStringLiteral("Pick row 0"));
    rows.reset();
    EXPECT_EQ(QAccessible::accessibleInterface(again), nullptr) << "gone with its canvas";
}

TEST(AccessibleCanvasTest, AManyRowCanvasMakesOnlyWhatIsAskedFor) {
    TwoButtonRows rows(100'000);
    AccessibleCanvas* canvas = canvasInterface(rows);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->childCount(), 200'000);
    EXPECT_EQ(canvas->child(199'999)->text(QAccessible::Name), QStringLiteral("Pick row 99999"));
    EXPECT_EQ(canvas->madeItemCount(), 1);
}

TEST(AccessibleCanvasTest, TheKeyboardTargetIsTheFocusedElementAndTheMenuKeysOpenItsMenu) {
    TwoButtonRows rows(3);
    rows.show();
    QApplication::setActiveWindow(&rows);
    rows.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rows));
    AccessibleCanvas* canvas = canvasInterface(rows);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(rows.keyboardTarget(), std::pair(0, int(TwoButtonRows::open)));
    ASSERT_NE(canvas->focusChild(), nullptr);
    EXPECT_EQ(canvas->focusChild()->text(QAccessible::Name), QStringLiteral("Open row 0"));
    EXPECT_TRUE(canvas->focusChild()->state().focused);
    QTest::keyClick(&rows, Qt::Key_Right);
    EXPECT_EQ(canvas->focusChild()->text(QAccessible::Name), QStringLiteral("Pick row 0"));
    EXPECT_FALSE(canvas->child(0)->state().focused);

    QTest::keyClick(&rows, Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(&rows, Qt::Key_Menu);
    EXPECT_EQ(rows.menus, (std::vector<QPoint>{QPoint(129, 14), QPoint(129, 14)}));
    QTest::keyClick(&rows, Qt::Key_Return);
    EXPECT_EQ(rows.activated, (std::vector<std::pair<int, int>>{{0, TwoButtonRows::pick}}));
}

} // namespace
} // namespace ambertrove::test
