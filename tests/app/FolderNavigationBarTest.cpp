// The folder navigation bar: Back, Forward and Up with the history and their shortcuts, the trail of
// crumbs, its current crumb and its eliding, names shown literally, and the trail of a running scan.
#include "ExplorerTestSupport.hpp"

#include "explore/FolderNavigationBar.hpp"
#include "explore/ScanProgressView.hpp"
#include "widgets/ScrollingRow.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

namespace ambertrove::test {
namespace {

// The fixture's root; its last component, "Work", is the only crumb shown while the root is
// focused.
const std::string kRoot = "/home/user/Work";
// A direct child of the root whose name is long enough that its crumb reaches kCrumbMaximum and is
// shortened; the test later checks that its head ("A folder") and its tail ("trail") both stay
// visible.
const std::string kLong =
    kRoot + "/A folder whose name is far too long to be shown whole in one crumb of the trail";

// Builds the chain a/b/c for the history and Up tests, two folders whose names hold "&" and "<b>"
// to test literal display, and the long folder.
ScanResult nested() {
    ModelFixture tree(kRoot);
    tree.folder(kRoot + "/a");
    tree.folder(kRoot + "/a/b");
    tree.folder(kRoot + "/a/b/c");
    tree.file(kRoot + "/a/b/c/f.txt", 10, 10);
    tree.folder(kRoot + "/Tom & Jerry");
    tree.folder(kRoot + "/Tom & Jerry/<b>x");
    tree.folder(kLong);
    return tree.finish();
}

// Each test starts with a window showing the nested scan, focused on the root, so the history is
// empty and there is no parent.
class FolderNavigationBarTest : public ExplorerTest {
protected:
    void SetUp() override {
        ExplorerTest::SetUp();
        makeWindow();
        show(nested());
    }

    [[nodiscard]] FolderNavigationBar& bar() const { return *explore().navigationBar(); }
    // Reads shownText rather than text(): the raw button text doubles "&" (see the "Tom && Jerry"
    // check) and the shown text can be elided.
    [[nodiscard]] QStringList crumbTexts() const {
        QStringList out;
        for (const QAbstractButton* crumb : bar().crumbs())
            out << FolderNavigationBar::shownText(crumb);
        return out;
    }
    // One flag per crumb, left to right; exactly one true flag is expected, on the focused
    // folder's crumb.
    [[nodiscard]] std::vector<bool> bold() const {
        std::vector<bool> out;
        for (const QAbstractButton* crumb : bar().crumbs())
            out.push_back(FolderNavigationBar::isCurrent(crumb));
        return out;
    }
    // Focuses through the model, then settles so the bar has rebuilt its crumbs and buttons before
    // anything is checked.
    void focusOn(const std::string& path) {
        model->focus(node(path));
        settle();
    }
};

// At the root there is no back entry, no forward entry and no parent, so all three buttons are
// disabled.
TEST_F(FolderNavigationBarTest, AtTheRootOnlyTheRootIsShownAndNothingCanBePressed) {
    EXPECT_FALSE(bar().backButton()->isEnabled());
    EXPECT_FALSE(bar().forwardButton()->isEnabled());
    EXPECT_FALSE(bar().upButton()->isEnabled());
    EXPECT_EQ(crumbTexts(), QStringList{"Work"});
    EXPECT_EQ(bold(), std::vector<bool>{true});
    EXPECT_EQ(bar().height(), FolderNavigationBar::kHeight);
    EXPECT_EQ(bar().forwardButton()->accessibleName(), QStringLiteral("Forward"));
    // The Forward button has an accessible name but an empty label, so only its chevron is drawn.
    EXPECT_EQ(bar().forwardButton()->label(), QString()) << "the chevron alone";
}

TEST_F(FolderNavigationBarTest, EachTooltipNamesTheKeyItsShortcutIsBoundToAsThisPlatformWritesIt) {
    struct Case {
        TroveButton* button;
        QString tooltip;
        QKeySequence keys;
    };
    // Each case pairs a button with its expected tooltip and the key sequence it names; the checks
    // below tie the tooltip text, ViewText::withShortcut and the bar's real shortcuts together.
    const Case cases[] = {
        {bar().backButton(), QStringLiteral("Back — Ctrl+["), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
        {bar().forwardButton(), QStringLiteral("Forward — Ctrl+]"),
         QKeySequence(Qt::CTRL | Qt::Key_BracketRight)},
        {bar().upButton(), QStringLiteral("Parent folder — Ctrl+Up"), QKeySequence(Qt::CTRL | Qt::Key_Up)},
    };
    QList<QKeySequence> bound;
    // Gathers the key of every QShortcut owned by the bar, so a tooltip that names a key nobody
    // bound fails the contains check.
    for (const QShortcut* shortcut : bar().findChildren<QShortcut*>())
        bound.push_back(shortcut->key());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooltip.toStdString());
        EXPECT_EQ(c.button->toolTip(), c.tooltip);
        EXPECT_TRUE(bound.contains(c.keys)) << "the key named is the key bound";
        // section(" — ", 0, 0) takes the name before the separator, e.g. "Back" from "Back —
        // Ctrl+[", and rebuilding it with the keys must give the whole tooltip back.
        EXPECT_EQ(c.button->toolTip(),
                  ViewText::withShortcut(c.tooltip.section(QStringLiteral(" — "), 0, 0), c.keys));
        EXPECT_TRUE(c.button->toolTip().endsWith(c.keys.toString(QKeySequence::NativeText)));
    }
}

// withShortcut joins the name and the keys' native text with " — ", or returns the name alone when
// the sequence is empty.
TEST(ShortcutText, ANameWithItsKeysReadsAsThePlatformWritesThemAndAnActionGivesItsOwn) {
    struct Case {
        QString name;
        QKeySequence keys;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("Back"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
         QStringLiteral("Back — Ctrl+[")},
        {QStringLiteral("Review Cleanup"), QKeySequence(Qt::CTRL | Qt::Key_K),
         QStringLiteral("Review Cleanup — Ctrl+K")},
        {QStringLiteral("Home"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
         QStringLiteral("Home — Ctrl+Shift+H")},
        {QStringLiteral("Nothing bound"), QKeySequence(), QStringLiteral("Nothing bound")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ViewText::withShortcut(c.name, c.keys), c.expected);
        // Restates the rule as a formula so the table cannot drift from it; e.g. "Nothing bound"
        // with an empty sequence yields "Nothing bound".
        EXPECT_EQ(ViewText::withShortcut(c.name, c.keys),
                  c.keys.isEmpty()
                      ? c.name
                      : c.name + QStringLiteral(" — ") + c.keys.toString(QKeySequence::NativeText));
    }
    // The action form drops the mnemonic "&", turns "&&" into "&" and appends the action's own
    // shortcut, giving "Save Scan & Export… — Ctrl+S".
    QAction action(QStringLiteral("Save &Scan && Export…"));
    action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(ViewText::withShortcut(action), QStringLiteral("Save Scan & Export… — Ctrl+S"));
}

TEST_F(FolderNavigationBarTest, BackAndForwardFollowTheHistoryAndUpGoesToTheParent) {
    // Two visits leave back = [root, a] and current = c, so Back and Up are enabled and Forward is
    // not.
    focusOn(kRoot + "/a");
    focusOn(kRoot + "/a/b/c");
    EXPECT_EQ(crumbTexts(), (QStringList{"Work", "a", "b", "c"}));
    EXPECT_EQ(bold(), (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(bar().backButton()->isEnabled());
    EXPECT_FALSE(bar().forwardButton()->isEnabled());
    EXPECT_TRUE(bar().upButton()->isEnabled());
    // The trail keeps its end in view.
    QScrollBar* scroll = bar().trail()->horizontalScrollBar();
    // Scrolled fully right, so the current crumb at the end of the trail is the one in view.
    EXPECT_EQ(scroll->value(), scroll->maximum());

    // Back returns to a and trims the trail to "Work", "a"; Forward then returns to c and, with
    // nothing further ahead, is disabled again.
    QTest::mouseClick(bar().backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->focusPath(), kRoot + "/a");
    EXPECT_TRUE(bar().forwardButton()->isEnabled());
    EXPECT_EQ(crumbTexts(), (QStringList{"Work", "a"}));
    QTest::mouseClick(bar().forwardButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->focusPath(), kRoot + "/a/b/c");
    EXPECT_FALSE(bar().forwardButton()->isEnabled());

    // Up from c focuses its parent b.
    QTest::mouseClick(bar().upButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->focusPath(), kRoot + "/a/b");
}

TEST_F(FolderNavigationBarTest, ACrumbFocusesItsFolderAndRecordsIt) {
    // Goes to c and back to the root so a forward entry exists, then visits c again so the crumb
    // click below starts from a known four-crumb trail.
    focusOn(kRoot + "/a/b/c");
    QTest::mouseClick(bar().backButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(bar().forwardButton()->isEnabled());
    focusOn(kRoot + "/a/b/c");
    ASSERT_EQ(bar().crumbs().size(), 4u);
    // Index 1 is "a" (0 is "Work", 2 "b", 3 "c").
    QTest::mouseClick(bar().crumbs()[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(model->focusPath(), kRoot + "/a");
    EXPECT_TRUE(bar().backButton()->isEnabled());
    EXPECT_FALSE(bar().forwardButton()->isEnabled()) << "a visit clears the forward list";
    EXPECT_EQ(bold(), (std::vector<bool>{false, true}));
}

TEST_F(FolderNavigationBarTest, ALongNameIsShortenedInTheMiddleAndNamesAreShownLiterally) {
    // kLong sits directly under the root, so the trail is "Work" and one long crumb.
    focusOn(kLong);
    ASSERT_EQ(bar().crumbs().size(), 2u);
    const QAbstractButton* crumb = bar().crumbs()[1];
    EXPECT_EQ(crumb->width(), FolderNavigationBar::kCrumbMaximum);
    const QString shown = FolderNavigationBar::shownText(crumb);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A folder"))) << shown.toStdString();
    // 0x2026 is the ellipsis, which marks the middle elision; the full path stays available in the
    // tooltip.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("trail")));
    EXPECT_TRUE(crumb->toolTip().contains(QString::fromStdString(kLong)));

    // Names are shown as plain text, so "&" is not a mnemonic and "<b>" is not markup.
    focusOn(kRoot + "/Tom & Jerry/<b>x");
    EXPECT_EQ(crumbTexts(), (QStringList{"Work", "Tom & Jerry", "<b>x"}));
    EXPECT_EQ(bar().crumbs()[1]->text(), QStringLiteral("Tom && Jerry")) << "no mnemonic is made";
    savePicture(bar(), QStringLiteral("explorer-navigation-bar"));
}

TEST_F(FolderNavigationBarTest, TheShortcutsStepTheHistoryOnlyWhereTheyCan) {
    // The window must be active for its shortcuts to fire; at the root Ctrl+[ and Ctrl+Up both
    // find nothing to do.
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Up, Qt::ControlModifier);
    settle();
    EXPECT_EQ(model->focusPath(), kRoot) << "nothing to go back to, no parent";
    focusOn(kRoot + "/a/b");
    // Up from b records b in the back list, which is why Ctrl+[ then returns to b and Ctrl+] goes
    // to a again.
    QTest::keyClick(window.get(), Qt::Key_Up, Qt::ControlModifier);
    settle();
    EXPECT_EQ(model->focusPath(), kRoot + "/a");
    QTest::keyClick(window.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
    settle();
    EXPECT_EQ(model->focusPath(), kRoot + "/a/b");
    QTest::keyClick(window.get(), Qt::Key_BracketRight, Qt::ControlModifier);
    settle();
    EXPECT_EQ(model->focusPath(), kRoot + "/a");
}

TEST_F(FolderNavigationBarTest, WhileScanningTheTrailFollowsTheLivePreview) {
    // While scanning, the progress view owns a second bar that is fed by the scan's live preview
    // rather than by the finished tree.
    model->setScanRootPath(kRoot);
    model->setScanning(true);
    settle();
    FolderNavigationBar* live = explore().progressView()->navigationBar();
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->crumbs().empty()) << "no preview yet";
    EXPECT_FALSE(live->upButton()->isEnabled());

    // The preview's ancestors run from the root down to the folder itself, giving the crumbs root
    // and a, with a marked current and Up enabled.
    auto progress = std::make_shared<ScanProgress>();
    ScanFolderPreview preview;
    preview.rootPath = kRoot;
    preview.folder = node(kRoot + "/a");
    preview.ancestors = {node(kRoot), node(kRoot + "/a")};
    progress->browsing = preview;
    model->setLiveFocusPath(kRoot + "/a");
    model->setScanProgress(progress);
    settle();
    ASSERT_EQ(live->crumbPaths(), (std::vector<std::string>{kRoot, kRoot + "/a"}));
    EXPECT_EQ(FolderNavigationBar::isCurrent(live->crumbs()[1]), true);
    EXPECT_TRUE(live->upButton()->isEnabled());
    model->setScanning(false);
}

} // namespace
} // namespace ambertrove::test
