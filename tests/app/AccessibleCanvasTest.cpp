// The elements a screen reader gets for painted items: made on demand, forgotten with their canvas's rows,
// labelled, placed and pressed as a click would press them; and the painted lists' keyboard.
#include "widgets/AccessibleCanvas.hpp"
#include "support/Printers.hpp"
#include "widgets/RowCanvas.hpp"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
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
    // These numbers are what activate records and keyboardTarget reports beside the row.
    enum Kind { open = 1, pick };

    explicit TwoButtonRows(int rows) {
        // Each row is 30 px high and the widget is sized to show every row, so row r spans y 30r
        // to 30r + 29.
        setRowHeights(std::vector<int>(std::size_t(rows), 30));
        resize(200, rowCount() * 30);
    }
    // Replaces the heights without resizing the widget; the forgetting test uses this change of
    // rows to check the made elements are dropped.
    void setRows(int rows) { setRowHeights(std::vector<int>(std::size_t(rows), 30)); }

    // Each (row, kind) pair passed to activate, in call order.
    std::vector<std::pair<int, int>> activated;
    // Positions of context-menu events, in the canvas's own coordinates.
    std::vector<QPoint> menus;
    // Row whose Pick reports the value "Selected"; it stays 0 in these tests.
    int picked = 0;

protected:
    void paintRow(QPainter&, int, const QRect&) const override {}
    std::vector<Target> targets(int row, const QRect& rect) const override {
        // Pick is listed first but sits at x 100 to 159, right of Open at x 0 to 59; the tests
        // expect Open at even indices and Pick at odd ones, so items follow place, not this list.
        // Only row 1's Open is disabled.
        return {Target{pick, QRect(rect.left() + 100, rect.top(), 60, rect.height()), true,
                       QStringLiteral("Pick")},
                Target{open, QRect(rect.left(), rect.top(), 60, rect.height()), row != 1,
                       QStringLiteral("Open")}};
    }
    void activate(int row, int kind) override { activated.emplace_back(row, kind); }
    QString accessibleTargetText(int row, const Target& target) const override {
        // Gives names such as "Pick row 2".
        return target.toolTip + QStringLiteral(" row ") + QString::number(row);
    }
    QString accessibleTargetValue(int row, const Target& target) const override {
        // Only row 0's Pick has a value, and the tests expect that item also reads as checked.
        return target.kind == pick && row == picked ? QStringLiteral("Selected") : QString();
    }
    QString accessibleTargetDescription(int row, const Target& target) const override {
        return target.kind == open ? QStringLiteral("In folder ") + QString::number(row) : QString();
    }
    QAccessible::Role accessibleTargetRole(int, const Target& target) const override {
        return target.kind == pick ? QAccessible::RadioButton : QAccessible::Button;
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // Records the position and accepts the event so it goes no further up the widget tree.
        menus.push_back(event->pos());
        event->accept();
    }
};

AccessibleCanvas* canvasInterface(QWidget& widget) {
    // The cast gives null when the widget's interface is not an AccessibleCanvas, which each test
    // asserts against before use.
    return dynamic_cast<AccessibleCanvas*>(QAccessible::queryAccessibleInterface(&widget));
}

// A scrolling list of three painted rows with real buttons laid on its viewport below them, as the
// explorer's lists lay their pickers, "Show more" buttons and empty panels.
class RowsWithButtons final : public QAbstractScrollArea, public AccessibleItems {
public:
    // Buttons are made in an order unlike their places, so the expected order shows the canvas
    // sorts them by position; the hidden one must not be listed.
    RowsWithButtons() {
        lower = button("Lower", QRect(10, 200, 80, 24));
        right = button("Right", QRect(100, 100, 80, 24));
        left = button("Left", QRect(0, 100, 80, 24));
        hidden = button("Hidden", QRect(0, 0, 80, 24));
        hidden->hide();
        resize(300, 300);
    }

    QPushButton* lower;
    QPushButton* right;
    QPushButton* left;
    QPushButton* hidden;

    [[nodiscard]] int accessibleItemCount() const override { return 3; }
    [[nodiscard]] QString accessibleItemText(int item) const override {
        return QStringLiteral("Row ") + QString::number(item);
    }
    [[nodiscard]] QAccessible::Role accessibleItemRole(int) const override { return QAccessible::ListItem; }
    // The three items fill y 0 to 89, so every button, at y 100 or below, lies beneath them.
    [[nodiscard]] QRect accessibleItemRect(int item) const override { return {0, 30 * item, 300, 30}; }
    // Items are placed on the viewport, the same widget the buttons are children of.
    [[nodiscard]] QWidget* accessibleItemSurface() const override { return viewport(); }
    bool pressAccessibleItem(int) override { return true; }

private:
    QPushButton* button(const char* text, const QRect& rect) {
        auto* made = new QPushButton(QString::fromUtf8(text), viewport());
        made->setGeometry(rect);
        return made;
    }
};

// Many small items all in view, like the marks of a chart of a very wide folder.
class ManyDots final : public QWidget, public AccessibleItems {
public:
    // 100 × 100 one-pixel items fill the 100 × 100 widget, so all 10,000 are in view at once.
    static constexpr int kSide = 100;
    ManyDots() { resize(kSide, kSide); }
    [[nodiscard]] int accessibleItemCount() const override { return kSide * kSide; }
    [[nodiscard]] QString accessibleItemText(int item) const override { return QString::number(item); }
    [[nodiscard]] QAccessible::Role accessibleItemRole(int) const override { return QAccessible::ListItem; }
    [[nodiscard]] QRect accessibleItemRect(int item) const override {
        // For example, item 250 is at x 50, y 2.
        return {item % kSide, item / kSide, 1, 1};
    }
    bool pressAccessibleItem(int) override { return true; }
};

// Every element a reader reaches from `canvas` through child(i), the items' first.
QStringList childNames(QAccessibleInterface* canvas) {
    QStringList names;
    for (int i = 0; i < canvas->childCount(); ++i)
        names << (canvas->child(i) ? canvas->child(i)->text(QAccessible::Name) : QStringLiteral("(none)"));
    return names;
}

TEST(AccessibleCanvasTest, ItemsAreTheTargetsInReadingOrderWithLabelRoleValueAndPlace) {
    TwoButtonRows rows(3);
    rows.show();
    AccessibleCanvas* canvas = canvasInterface(rows);
    ASSERT_NE(canvas, nullptr) << "the factory gives painted canvases their interface";
    EXPECT_EQ(canvas->role(), QAccessible::List);
    EXPECT_EQ(canvas->madeItemCount(), 0) << "nothing is made before a reader asks";
    // Three rows of two targets make six items.
    ASSERT_EQ(canvas->childCount(), 6);
    EXPECT_EQ(canvas->madeItemCount(), 0) << "counting makes nothing";

    struct Case {
        int item;
        const char* name;
        QAccessible::Role role;
        const char* value;
        const char* description;
        bool enabled;
        int left;
        int top;
    };
    // Item 4 is never asked for, which is why exactly five elements are made by the end.
    for (const Case& c : {Case{0, "Open row 0", QAccessible::Button, "", "In folder 0", true, 0, 0},
                          Case{1, "Pick row 0", QAccessible::RadioButton, "Selected", "", true, 100, 0},
                          Case{2, "Open row 1", QAccessible::Button, "", "In folder 1", false, 0, 30},
                          Case{3, "Pick row 1", QAccessible::RadioButton, "", "", true, 100, 30},
                          Case{5, "Pick row 2", QAccessible::RadioButton, "", "", true, 100, 60}}) {
        QAccessibleInterface* item = canvas->child(c.item);
        ASSERT_NE(item, nullptr) << c.item;
        EXPECT_EQ(canvas->child(c.item), item) << "one element per item while the rows stay";
        EXPECT_EQ(canvas->indexOfChild(item), c.item);
        EXPECT_EQ(item->parent(), canvas);
        EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(item->text(QAccessible::Value), QString::fromUtf8(c.value)) << c.name;
        EXPECT_EQ(item->text(QAccessible::Description), QString::fromUtf8(c.description)) << c.name;
        EXPECT_EQ(item->role(), c.role) << c.name;
        EXPECT_EQ(item->state().disabled, !c.enabled) << c.name;
        EXPECT_EQ(item->state().checked, QByteArray(c.value) == "Selected") << c.name;
        // A target is 60 × 30 at its place in the canvas, reported in screen coordinates.
        EXPECT_EQ(item->rect(), QRect(rows.mapToGlobal(QPoint(c.left, c.top)), QSize(60, 30))) << c.name;
        // childAt takes screen coordinates, so the item's centre finds the item itself.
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
    // Item 5 is row 2's Pick, so pressing it records (2, pick).
    QAccessibleActionInterface* press = canvas->child(5)->actionInterface();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(),
                                                 QAccessibleActionInterface::showMenuAction()}));
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rows.activated, (std::vector<std::pair<int, int>>{{2, TwoButtonRows::pick}}));

    // Item 2 is row 1's Open, the disabled one: it lists only the menu action, and a press is
    // ignored.
    QAccessibleActionInterface* disabled = canvas->child(2)->actionInterface();
    EXPECT_EQ(disabled->actionNames(), QStringList{QAccessibleActionInterface::showMenuAction()});
    disabled->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rows.activated.size(), 1u) << "a disabled button does nothing, as under a click";

    canvas->child(3)->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    // Item 3 is row 1's Pick, x 100 to 159 and y 30 to 59; QRect's centre (100 + 159) / 2 = 129,
    // (30 + 59) / 2 = 44.
    EXPECT_EQ(rows.menus, std::vector<QPoint>{QPoint(129, 44)}) << "at the item's centre";
}

// Names keys as a desktop in another language does.
class KeyNamesInGerman final : public QTranslator {
public:
    // Claiming not to be empty makes the application consult this translator.
    [[nodiscard]] bool isEmpty() const override { return false; }
    [[nodiscard]] QString translate(const char* context, const char* source, const char*,
                                    int) const override {
        // Key names are looked up in the QShortcut context; an empty result leaves any other text
        // untranslated.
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
    // The translator lives on the stack, so it is removed right after the two lookups and cannot
    // affect later lookups or outlive its installation.
    QCoreApplication::installTranslator(&german);
    const QStringList pressKeys = actions->keyBindingsForAction(press);
    const QStringList menuKeys = actions->keyBindingsForAction(menu);
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(pressKeys, QStringList{QStringLiteral("Eingabe")});
    // Each key name is translated on its own and rejoined with "+", so "Shift+F10" becomes
    // "Umschalt+F10".
    EXPECT_EQ(menuKeys, QStringList{QStringLiteral("Umschalt+F10")});
}

TEST(AccessibleCanvasTest, ElementsAreForgottenWhenTheRowsChangeAndWithTheCanvas) {
    auto rows = std::make_unique<TwoButtonRows>(3);
    AccessibleCanvas* canvas = canvasInterface(*rows);
    ASSERT_NE(canvas, nullptr);
    const QAccessible::Id first = QAccessible::uniqueId(canvas->child(0));
    const QAccessible::Id last = QAccessible::uniqueId(canvas->child(5));
    // Going from three rows to one must drop all six made elements and their ids, leaving two
    // items.
    rows->setRows(1);
    EXPECT_EQ(canvas->madeItemCount(), 0);
    EXPECT_EQ(QAccessible::accessibleInterface(first), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(last), nullptr);
    EXPECT_EQ(canvas->childCount(), 2);
    // Index 1 now means row 0's Pick, made fresh.
    const QAccessible::Id again = QAccessible::uniqueId(canvas->child(1));
    EXPECT_EQ(QAccessible::accessibleInterface(again)->text(QAccessible::Name), QStringLiteral("Pick row 0"));
    // Destroying the canvas widget takes its remaining elements with it.
    rows.reset();
    EXPECT_EQ(QAccessible::accessibleInterface(again), nullptr) << "gone with its canvas";
}

TEST(AccessibleCanvasTest, AManyRowCanvasMakesOnlyWhatIsAskedFor) {
    TwoButtonRows rows(100'000);
    AccessibleCanvas* canvas = canvasInterface(rows);
    ASSERT_NE(canvas, nullptr);
    // 100,000 rows of two targets make 200,000 items; the last, 199,999, is row 99999's Pick, the
    // only one made.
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
    // With focus the keyboard starts on the first target, row 0's Open.
    EXPECT_EQ(rows.keyboardTarget(), std::pair(0, int(TwoButtonRows::open)));
    ASSERT_NE(canvas->focusChild(), nullptr);
    EXPECT_EQ(canvas->focusChild()->text(QAccessible::Name), QStringLiteral("Open row 0"));
    EXPECT_TRUE(canvas->focusChild()->state().focused);
    QTest::keyClick(&rows, Qt::Key_Right);
    EXPECT_EQ(canvas->focusChild()->text(QAccessible::Name), QStringLiteral("Pick row 0"));
    EXPECT_FALSE(canvas->child(0)->state().focused);

    // Shift+F10 and the Menu key each open a menu at row 0's Pick, centre ((100 + 159) / 2, (0 +
    // 29) / 2) = (129, 14); Return then presses it.
    QTest::keyClick(&rows, Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(&rows, Qt::Key_Menu);
    EXPECT_EQ(rows.menus, (std::vector<QPoint>{QPoint(129, 14), QPoint(129, 14)}));
    QTest::keyClick(&rows, Qt::Key_Return);
    EXPECT_EQ(rows.activated, (std::vector<std::pair<int, int>>{{0, TwoButtonRows::pick}}));
}

TEST(AccessibleCanvasTest, TheWidgetsOnTheSurfaceFollowTheItemsTopToBottomAndArePressed) {
    RowsWithButtons rows;
    rows.show();
    AccessibleCanvas* canvas = canvasInterface(rows);
    ASSERT_NE(canvas, nullptr);
    // The items, the shown buttons on the viewport in their places' order, then the scroll bars' frames.
    const QStringList names = childNames(canvas);
    ASSERT_GE(names.size(), 6);
    // Items come first, then buttons top to bottom and, at equal tops, left to right: Left (0,
    // 100), Right (100, 100), Lower (10, 200).
    EXPECT_EQ(names.mid(0, 6), (QStringList{"Row 0", "Row 1", "Row 2", "Left", "Right", "Lower"}));
    EXPECT_FALSE(names.contains(QStringLiteral("Hidden")));
    for (int i = 0; i < canvas->childCount(); ++i) {
        EXPECT_EQ(canvas->indexOfChild(canvas->child(i)), i) << names[i].toStdString();
    }
    // Neither a hidden button nor the viewport itself is one of the canvas's children.
    EXPECT_EQ(canvas->indexOfChild(QAccessible::queryAccessibleInterface(rows.hidden)), -1);
    EXPECT_EQ(canvas->indexOfChild(QAccessible::queryAccessibleInterface(rows.viewport())), -1)
        << "the surface's place is the items'";

    // Found at its place, and pressed as a click presses it.
    QAccessibleInterface* right = canvas->child(4);
    const QPoint centre = rows.right->mapToGlobal(rows.right->rect().center());
    EXPECT_EQ(canvas->childAt(centre.x(), centre.y()), right);
    QSignalSpy clicked(rows.right, &QPushButton::clicked);
    ASSERT_NE(right->actionInterface(), nullptr);
    right->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // A push button's press is an animated click.
    EXPECT_TRUE(clicked.size() == 1 || clicked.wait(5000));

    // A button shown later takes its place in the order.
    rows.hidden->show();
    // Hidden, at y 0, sorts ahead of the other buttons though it was shown last, which pushes
    // Lower to index 6.
    EXPECT_EQ(childNames(canvas).mid(0, 7),
              (QStringList{"Row 0", "Row 1", "Row 2", "Hidden", "Left", "Right", "Lower"}));
    EXPECT_EQ(canvas->indexOfChild(QAccessible::queryAccessibleInterface(rows.lower)), 6);
}

TEST(AccessibleCanvasTest, AWalkOverEveryItemKeepsFewElementsAndTheOnesOnScreenStay) {
    QScrollArea area;
    auto* rows = new TwoButtonRows(50'000);
    area.setWidget(rows);
    // A 300 px high area shows about ten 30 px rows, and the 200 px wide canvas fits in 240, so
    // both targets of the first rows are on screen.
    area.resize(240, 300);
    area.show();
    AccessibleCanvas* canvas = canvasInterface(*rows);
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->childCount(), 100'000);
    // Item 3 is row 1's Pick, on screen; item 60,001 is row 30000's Pick, far out of view.
    QAccessibleInterface* onScreen = canvas->child(3);
    const QAccessible::Id farAway = QAccessible::uniqueId(canvas->child(60'001));
    int most = 0;
    for (int i = 0; i < 100'000; ++i) {
        QAccessibleInterface* element = canvas->child(i);
        ASSERT_NE(element, nullptr) << i;
        most = std::max(most, canvas->madeItemCount());
    }
    // At most kKeptElements plus the one just made may exist at once during the walk.
    EXPECT_LE(most, AccessibleCanvas::kKeptElements + 1) << "not one element per item walked";
    EXPECT_EQ(canvas->child(3), onScreen) << "an item on screen keeps its element";
    EXPECT_EQ(onScreen->text(QAccessible::Name), QStringLiteral("Pick row 1"));
    EXPECT_EQ(QAccessible::accessibleInterface(farAway), nullptr) << "one out of view was dropped";
    EXPECT_EQ(canvas->child(60'001)->text(QAccessible::Name), QStringLiteral("Pick row 30000"))
        << "and is made again when asked for";
}

TEST(AccessibleCanvasTest, WhenEveryItemIsInViewTheLeastRecentlyAskedForGo) {
    ManyDots dots;
    dots.show();
    AccessibleCanvas* canvas = canvasInterface(dots);
    ASSERT_NE(canvas, nullptr);
    // Every item is in view here, so being on screen cannot limit the count and the least recently
    // asked for must be dropped instead.
    int most = 0;
    QAccessibleInterface* kept = canvas->child(0);
    for (int i = 1; i < dots.accessibleItemCount(); ++i) {
        ASSERT_NE(canvas->child(i), nullptr);
        // One element asked for again and again stays.
        EXPECT_EQ(canvas->child(0), kept);
        most = std::max(most, canvas->madeItemCount());
    }
    EXPECT_LE(most, AccessibleCanvas::kMostElements + 1);
    // Going above kKeptElements shows that items in view are kept beyond that number while under
    // kMostElements.
    EXPECT_GT(most, AccessibleCanvas::kKeptElements) << "the ones in view are kept while they are few enough";
}

TEST(AccessibleCanvasTest, TakingTheFocusTellsAReaderTheKeyboardsItemAfterTheWidget) {
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("Before"), &window);
    auto* rows = new TwoButtonRows(3);
    rows->setParent(&window);
    rows->move(0, 40);
    window.resize(240, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    std::vector<std::pair<QWidget*, int>> heard;
    // Only Focus announcements are recorded, as (canvas, item) pairs.
    AccessibleItems::observeAnnouncements([&heard](QWidget* canvas, QAccessible::Event event, int item) {
        if (event == QAccessible::Focus)
            heard.emplace_back(canvas, item);
    });
    rows->setFocus(Qt::TabFocusReason);
    // The item's focus is announced later, from the event loop, after Qt's announcement for the
    // widget.
    EXPECT_TRUE(heard.empty()) << "not before Qt has announced the widget itself";
    QCoreApplication::processEvents();
    // The observer is cleared before the checks so it no longer refers to the local vector.
    AccessibleItems::observeAnnouncements({});
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_EQ(heard[0], std::pair(static_cast<QWidget*>(rows), 0))
        << "the first target, where the keyboard is";
}

} // namespace
} // namespace ambertrove::test
