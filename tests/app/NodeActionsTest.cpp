// The one menu of actions on a node: its entries, their enabling by the cleanup policy's answer and the
// controller's state, and names shown literally.
#include "WindowTestSupport.hpp"

#include "explore/NodeActions.hpp"

#include <QAction>
#include <QMenu>

namespace ambertrove::test {
namespace {

// Each test starts from a fresh model that has already finished scanning the made tree, so node()
// can find entries such as "big.bin" and "docs" under it.
class NodeActionsTest : public WindowTest {
protected:
    // The base setup runs first, and makeModel() comes before finishScan() because the finished
    // scan is handed to the model that makeModel() builds.
    void SetUp() override {
        WindowTest::SetUp();
        makeModel();
        finishScan(makeTree());
    }

    // Looks the path up under "tree/" in the scan's nodes. A miss fails the test with the relative
    // path and returns a default DiskNode, so the test can go on to its own checks.
    [[nodiscard]] DiskNode node(const std::string& relative) const {
        const std::optional<DiskNode> found = model->scan()->nodes.node(folder / ("tree/" + relative));
        EXPECT_TRUE(found) << relative;
        return found.value_or(DiskNode());
    }

    // The menu's lines as "title" or "(title)" when disabled; "-" for a divider.
    static QStringList lines(const QMenu& menu) {
        // For example, a disabled title "big.bin" becomes "(big.bin)" and an enabled "Preview"
        // stays as it is, so one list shows both the text and the enabling.
        QStringList out;
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator())
                out << QStringLiteral("-");
            else
                out << (action->isEnabled() ? action->text()
                                            : QLatin1Char('(') + action->text() + QLatin1Char(')'));
        }
        return out;
    }

    // Lets the policy's answer arrive.
    void answer() {
        runner->runAll();
        settle();
    }
};

// A file gets no focus entry, so its menu is one line shorter than a folder's. The cleanup entries
// are already there but disabled until answer() lets the policy reply.
TEST_F(NodeActionsTest, AFileHasNoFocusEntryAndItsCleanupEntriesWaitForThePolicy) {
    QMenu menu;
    NodeActions::fill(menu, *model, node("big.bin"));
    EXPECT_EQ(lines(menu), (QStringList{"(big.bin)", "Show in File Manager", "Preview", "Copy Path", "-",
                                        "(Add to Cleanup)", "(Move to Trash…)"}))
        << "disabled until the answer arrives";
    answer();
    EXPECT_EQ(lines(menu), (QStringList{"(big.bin)", "Show in File Manager", "Preview", "Copy Path", "-",
                                        "Add to Cleanup", "Move to Trash…"}));
}

// The fourth argument replaces the focus entry's default title "Focus on this folder", which the
// refused-path test shows. Index 1 is that entry because index 0 is always the disabled title.
TEST_F(NodeActionsTest, AFolderOffersFocusUnderTheTitleItsHostGives) {
    QMenu menu;
    NodeActions::fill(menu, *model, node("docs"), QStringLiteral("Open folder"));
    answer();
    EXPECT_EQ(lines(menu), (QStringList{"(docs)", "Open folder", "Show in File Manager", "Preview",
                                        "Copy Path", "-", "Add to Cleanup", "Move to Trash…"}));
    menu.actions().at(1)->trigger();
    EXPECT_EQ(model->focusPath(), node("docs").path);
}

// The node is built by hand rather than taken from the scan. The test needs the current user's
// policy to refuse "/usr", so it stops at once if there is no sentence.
TEST_F(NodeActionsTest, ARefusedPathDisablesCleanupAndShowsThePolicysSentenceLast) {
    DiskNode system;
    system.path = "/usr";
    system.isDirectory = true;
    const std::optional<std::string> sentence = CleanupPolicy::forCurrentUser().rejection("/usr");
    ASSERT_TRUE(sentence);
    // Under both controller states the policy's sentence is the last line. When the scan is
    // historical, the saved-scan reason comes just before it.
    for (const bool historical : {false, true}) {
        SCOPED_TRACE(historical);
        model->setIsHistorical(historical);
        QMenu menu;
        NodeActions::fill(menu, *model, system);
        answer();
        QStringList expected{"(usr)", "Focus on this folder", "Show in File Manager", "Preview", "Copy Path",
                             "-",     "(Add to Cleanup)",     "(Move to Trash…)"};
        if (historical)
            expected << '(' + QString::fromUtf8(AppModel::kSavedScanReason) + ')';
        expected << '(' + QString::fromStdString(*sentence) + ')';
        EXPECT_EQ(lines(menu), expected) << "the sentence shows whatever the controller's state";
    }
}

// A historical scan disables the cleanup entries until a rescan, and the menu says why under them: a saved
// scan, or a scan from before the last cleanup.
TEST_F(NodeActionsTest, AHistoricalScanDisablesTheCleanupEntriesAndSaysWhy) {
    // Each case puts the model into one kind of historical state through make(), and reason is the
    // line the menu must add for it.
    struct Case {
        const char* name;
        void (*make)(AppModel&);
        const char* reason;
    };
    for (const Case& c :
         {Case{"saved", [](AppModel& m) { m.setIsHistorical(true); }, AppModel::kSavedScanReason},
          Case{"before a cleanup", [](AppModel& m) { AppModelTestPeer::markScanBeforeCleanup(m); },
               AppModel::kScanBeforeCleanupReason}}) {
        SCOPED_TRACE(c.name);
        // The first case sets historical to true, so this reset keeps the saved-scan reason out of
        // the "before a cleanup" case.
        model->setIsHistorical(false);
        c.make(*model);
        QMenu menu;
        NodeActions::fill(menu, *model, node("big.bin"));
        answer();
        EXPECT_EQ(lines(menu), (QStringList{"(big.bin)", "Show in File Manager", "Preview", "Copy Path", "-",
                                            "(Add to Cleanup)", "(Move to Trash…)",
                                            '(' + QString::fromUtf8(c.reason) + ')'}));
    }
}

// A QAction text treats '&' as a mnemonic marker, so a literal ampersand must appear doubled as
// "&&". Markup such as "<b>" is kept as plain text.
TEST_F(NodeActionsTest, NamesAreShownLiterallyAndAddToCleanupStagesWithItsReason) {
    folder.makeFileOfSize("tree/Tom & Jerry", 10);
    folder.makeFileOfSize("tree/<b>bold", 10);
    // The two files are made after SetUp's scan, so the tree is scanned again before node() can
    // find them.
    finishScan(folder / "tree");
    QMenu menu;
    NodeActions::fill(menu, *model, node("Tom & Jerry"));
    QMenu markup;
    NodeActions::fill(markup, *model, node("<b>bold"));
    answer();
    EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("Tom && Jerry"));
    EXPECT_EQ(markup.actions().at(0)->text(), QStringLiteral("<b>bold"));

    // For a file, index 5 is "Add to Cleanup": it comes after the title, reveal, preview, copy and
    // the divider.
    QAction* stage = menu.actions().at(5);
    ASSERT_EQ(stage->text(), QStringLiteral("Add to Cleanup"));
    stage->trigger();
    ASSERT_EQ(model->queue().size(), 1U);
    EXPECT_EQ(model->queue().front().node.path, node("Tom & Jerry").path);
    EXPECT_EQ(model->queue().front().reason, "Selected in Explore");
}

// Reveal is enabled without waiting for the policy, so there is no answer() here. The failure is
// set before the trigger, and the path still reaches platform->revealed.
TEST_F(NodeActionsTest, ARevealNoFileManagerAnsweredReachesTheNoticeWithItsPath) {
    QMenu menu;
    const DiskNode file = node("big.bin");
    NodeActions::fill(menu, *model, file);
    platform->revealFails = true;
    menu.actions().at(1)->trigger();
    EXPECT_EQ(platform->revealed, std::vector<std::string>{file.path});
    EXPECT_EQ(model->notice(),
              QStringLiteral("No file manager could show “%1”.").arg(QString::fromStdString(file.path)));
}

// While a scan runs, the cleanup entries stay disabled even after answer(), and no reason line is
// added under them.
TEST_F(NodeActionsTest, WhileAScanRunsTheCleanupEntriesAreDisabledWithoutASentence) {
    model->setScanning(true);
    QMenu menu;
    NodeActions::fill(menu, *model, node("docs"));
    answer();
    EXPECT_EQ(lines(menu), (QStringList{"(docs)", "Focus on this folder", "Show in File Manager", "Preview",
                                        "Copy Path", "-", "(Add to Cleanup)", "(Move to Trash…)"}));
    // Scanning is turned back off so the fixture ends in its usual state.
    model->setScanning(false);
}

// Reveal, preview and copy take effect at once. Trash only prepares a one-item cleanup request
// after the queued work runs, so the queue stays empty.
TEST_F(NodeActionsTest, RevealPreviewCopyAndTrashActOnTheNode) {
    const DiskNode file = node("big.bin");
    QMenu menu;
    NodeActions::fill(menu, *model, file);
    answer();
    const QList<QAction*> actions = menu.actions();
    actions.at(1)->trigger();
    EXPECT_EQ(platform->revealed, std::vector<std::string>{file.path});
    actions.at(2)->trigger();
    EXPECT_EQ(platform->previewed, std::vector<std::string>{file.path});
    actions.at(3)->trigger();
    EXPECT_EQ(model->notice(), QStringLiteral("Path copied."));
    ASSERT_EQ(actions.at(6)->text(), QStringLiteral("Move to Trash…"));
    actions.at(6)->trigger();
    runner->runAll();
    settle();
    ASSERT_NE(model->cleanupRequest(), nullptr) << "the one-item review is prepared";
    ASSERT_EQ(model->cleanupRequest()->entries.size(), 1u);
    EXPECT_EQ(model->cleanupRequest()->entries.front().node.path, file.path);
    EXPECT_EQ(model->cleanupRequest()->entries.front().reason, "Move to Trash");
    EXPECT_TRUE(model->queue().empty()) << "nothing is queued or moved by the menu";
}

// A policy factory that throws must refuse cleanup. makeModel() is called again so that the new
// services.policy is used, not the one from SetUp.
TEST_F(NodeActionsTest, APolicyThatCannotBeReadRefusesWithItsReason) {
    services.policy = []() -> CleanupPolicy {
        throw AmbertroveError("The home folder could not be read.");
    };
    makeModel();
    finishScan(folder / "tree");
    QMenu menu;
    NodeActions::fill(menu, *model, node("big.bin"));
    answer();
    // mid(5) skips the title, the three actions and the divider, leaving the cleanup entries and
    // the error's message as the reason line.
    EXPECT_EQ(lines(menu).mid(5),
              (QStringList{"(Add to Cleanup)", "(Move to Trash…)", "(The home folder could not be read.)"}));
}

} // namespace
} // namespace ambertrove::test
