// A quick win's candidates: the explanation, the rows the filters leave and their bars, the button that
// stages exactly those rows with the kind's title, and the two empty panels.
#include "ExplorerTestSupport.hpp"
#include "ScreenTestSupport.hpp"

#include "analysis/QuickWin.hpp"
#include "explore/ExploreView.hpp"
#include "explore/NodeRow.hpp"
#include "explore/QuickWinsView.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/TroveButton.hpp"

namespace ambertrove::test {
namespace {

const std::string kRoot = "/home/user/Work";

// Twelve disk images, three of them named "alpha", the largest first by 1,000 bytes each.
ScanResult installers(int count = 12) {
    // A tree rooted at kRoot with every image in one folder, Setups.
    ModelFixture tree(kRoot);
    tree.folder(kRoot + "/Setups");
    for (int i = 0; i < count; ++i) {
        // i % 4 == 1 holds for i = 1, 5 and 9, so with the default count the "alpha" files are
        // alpha-1, alpha-5 and alpha-9.
        const std::string name = (i % 4 == 1 ? "alpha-" : "setup-") + std::to_string(i) + ".dmg";
        // The first size is the logical one and the second the on-disk one. Both shrink as i
        // grows, so i = 0 is the largest at 100,000 and 2,000,000 bytes, and i = 11 is 99,890 and
        // 1,989,000.
        tree.file(kRoot + "/Setups/" + name, 100'000 - i * 10, 2'000'000 - i * 1000);
    }
    return tree.finish();
}

class QuickWinsViewTest : public ExplorerTest {
protected:
    // Builds the window, shows `scan` and selects the quick win `kind`, then returns the view the
    // explorer body shows for it.
    QuickWinsView& showWin(ScanResult scan, QuickWinKind kind) {
        makeWindow();
        show(std::move(scan));
        model->setActiveQuickWin(kind);
        settle();
        QuickWinsView* view = body<QuickWinsView>();
        EXPECT_NE(view, nullptr);
        return *view;
    }
    // The rows' paths in the order the view lists them.
    static std::vector<std::string> rowPaths(const QuickWinsView& view) {
        std::vector<std::string> out;
        for (int i = 0; i < view.rows().count(); ++i)
            out.push_back(view.rows().node(i).path);
        return out;
    }
};

TEST_F(QuickWinsViewTest, TheFilteredCandidatesAreListedAndCountedOnTheButton) {
    QuickWinsView& view = showWin(installers(), QuickWinKind::installers);
    EXPECT_EQ(
        view.explanationText(),
        QStringLiteral("Downloaded installers and disk images. Eject mounted images before staging files you "
                       "no longer need."));
    EXPECT_EQ(view.rows().count(), 12);
    EXPECT_EQ(view.stageButton()->label(), QStringLiteral("Add 12 to Cleanup"));
    EXPECT_TRUE(view.stageButton()->isEnabled());
    EXPECT_FALSE(view.stageButton()->isDefault());
    EXPECT_TRUE(view.rows().options().showPath);
    EXPECT_EQ(view.rows().options().rank, std::nullopt);
    EXPECT_FALSE(view.emptyPanel()->isVisible());

    // The filter leaves alpha-1, alpha-5 and alpha-9, listed from the largest down.
    model->setFilter(QStringLiteral("alpha"));
    settle();
    EXPECT_EQ(rowPaths(view),
              (std::vector<std::string>{kRoot + "/Setups/alpha-1.dmg", kRoot + "/Setups/alpha-5.dmg",
                                        kRoot + "/Setups/alpha-9.dmg"}));
    EXPECT_EQ(view.stageButton()->label(), QStringLiteral("Add 3 to Cleanup"));
    // The bars are scaled to the largest of all twelve, not of the three.
    EXPECT_EQ(view.rows().options().maximum, 2'000'000);
    model->setLogical(true);
    settle();
    // 100,000 is the logical size of setup-0, which is hidden by the filter, so the scale still
    // comes from all twelve candidates.
    EXPECT_EQ(view.rows().options().maximum, 100'000);
    EXPECT_EQ(rowPaths(view).front(), kRoot + "/Setups/alpha-1.dmg") << "the order stays";
}

// Staging queues every row the filter leaves and no other, each with the kind's title as its
// reason.
TEST_F(QuickWinsViewTest, StagingTakesExactlyTheRowsWithTheKindsTitle) {
    QuickWinsView& view = showWin(installers(), QuickWinKind::installers);
    model->setFilter(QStringLiteral("alpha"));
    settle();
    QTest::mouseClick(view.stageButton(), Qt::LeftButton);
    settle();
    std::vector<std::string> queued;
    for (const CleanupEntry& entry : model->queue()) {
        queued.push_back(entry.node.path);
        EXPECT_EQ(entry.reason, "Installers & images");
    }
    // The queue's order need not match the rows'. Sorting works here because largest-first order
    // for alpha-1, alpha-5 and alpha-9 is also their ascending text order.
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, rowPaths(view));
    // After staging, every visible row is shown as queued.
    for (int i = 0; i < view.rows().count(); ++i)
        EXPECT_TRUE(NodeRow::isQueued(view.rows().node(i), view.rows().context()));
    EXPECT_TRUE(view.stageButton()->isEnabled()) << "it may be pressed again";
}

TEST_F(QuickWinsViewTest, FiltersThatHideEveryCandidateSayHowToSeeThem) {
    QuickWinsView& view = showWin(installers(), QuickWinKind::installers);
    // One billion bytes is above every candidate, the largest being 2,000,000 on disk, so all
    // twelve are hidden.
    model->setMinimumBytes(1'000'000'000);
    settle();
    EXPECT_EQ(view.rows().count(), 0);
    ASSERT_TRUE(view.emptyPanel()->isVisible());
    EXPECT_EQ(view.emptyPanel()->icon(), QStringLiteral("line.3.horizontal.decrease.circle"));
    EXPECT_EQ(view.emptyPanel()->title(), QStringLiteral("No matching items"));
    EXPECT_EQ(view.emptyPanel()->subtitle(), QStringLiteral("Clear filters to see the other candidates."));
    // The count follows the visible rows even at zero, and a zero count disables the button.
    EXPECT_EQ(view.stageButton()->label(), QStringLiteral("Add 0 to Cleanup"));
    EXPECT_FALSE(view.stageButton()->isEnabled());
}

// The scan holds only disk images, so the containers and VMs quick win has no candidates. The
// subtitle gives the kind's title in lower case.
TEST_F(QuickWinsViewTest, AKindWithoutCandidatesNamesItInLowerCase) {
    QuickWinsView& view = showWin(installers(), QuickWinKind::virtualMachines);
    ASSERT_TRUE(view.emptyPanel()->isVisible());
    EXPECT_EQ(view.emptyPanel()->icon(), QStringLiteral("checkmark.circle"));
    EXPECT_EQ(view.emptyPanel()->title(), QStringLiteral("Nothing to review here"));
    EXPECT_EQ(view.emptyPanel()->subtitle(),
              QStringLiteral("No containers & vms candidates were found in this scan."));
    EXPECT_FALSE(view.stageButton()->isEnabled());
}

TEST_F(QuickWinsViewTest, WithoutStagingAllowedTheButtonIsDisabledAndTheRowsStay) {
    QuickWinsView& view = showWin(installers(), QuickWinKind::installers);
    // A historical scan keeps its candidates listed but allows no staging.
    model->setIsHistorical(true);
    settle();
    EXPECT_FALSE(view.stageButton()->isEnabled());
    EXPECT_EQ(view.rows().count(), 12);
    // A row's add button says why it waits.
    EXPECT_FALSE(view.rows().context().canClean);
    // The tooltip is read at the centre of row 0's add button, as NodeRow::geometry places it.
    const QRect plus =
        NodeRow::geometry(view.rows().rowRect(0), view.rows().node(0), view.rows().options()).queueButton;
    EXPECT_EQ(view.rows().toolTipAt(plus.center(), nullptr),
              QStringLiteral("Add to Cleanup\n") + QString::fromUtf8(AppModel::kSavedScanReason));
    model->setIsHistorical(false);
    // Only once the historical flag is off and the staging flag is clear does the button come
    // back.
    model->setStaging(true);
    settle();
    EXPECT_FALSE(view.stageButton()->isEnabled());
    model->setStaging(false);
    settle();
    EXPECT_TRUE(view.stageButton()->isEnabled());
}

// 1,024 candidates show that the button's count gets a thousands separator.
TEST_F(QuickWinsViewTest, TheCountOnTheButtonIsGrouped) {
    QuickWinsView& view = showWin(installers(1024), QuickWinKind::installers);
    EXPECT_EQ(view.stageButton()->label(), QStringLiteral("Add 1,024 to Cleanup"));
    EXPECT_EQ(view.rows().count(), 1024);
}

// A home whose Trash holds an installer and a dependency folder, beside an installer in Downloads: the
// program's own scan lists nothing in the Trash but the Trash itself, and what is added from there anyway
// is refused because it is in the Trash already.
class QuickWinsHomeTest : public HomeScreenTest {};

TEST_F(QuickWinsHomeTest, WhatLiesInTheTrashIsNoQuickWinButTheTrash) {
    // The home's Trash, with its files and info folders holding one installer's data and one
    // dependency folder.
    const std::string trash = home + "/.local/share/Trash";
    folder.makeFileOfSize("home/Downloads/ubuntu.iso", 20000);
    folder.makeFileOfSize("home/.local/share/Trash/files/ubuntu.iso", 20000);
    folder.makeFileOfSize("home/.local/share/Trash/files/node_modules/left-pad/index.js", 3000);
    folder.makeFile("home/.local/share/Trash/info/ubuntu.iso.trashinfo", "[Trash Info]\n");
    showWindow();
    finishScan(home);
    ASSERT_TRUE(model->scan());
    const std::vector<QuickWin>& wins = model->quickWins();
    // There is one quick win per kind, and the lookup below indexes them by the kind's raw value.
    ASSERT_EQ(wins.size(), kAllQuickWinKinds.size());
    for (const QuickWin& win : wins) {
        for (const DiskNode& node : win.nodes)
            EXPECT_TRUE(win.kind == QuickWinKind::trash || !node.path.starts_with(trash))
                << node.path << " in " << rawValue(win.kind);
    }
    const auto paths = [&](QuickWinKind kind) {
        std::vector<std::string> out;
        for (const DiskNode& node : wins[std::size_t(kind)].nodes)
            out.push_back(node.path);
        return out;
    };
    // The Trash quick win holds the Trash folder itself, and the Trash's dependency folder gives
    // the dependencies kind nothing.
    EXPECT_EQ(paths(QuickWinKind::trash), std::vector<std::string>{trash});
    EXPECT_EQ(paths(QuickWinKind::installers), std::vector<std::string>{home + "/Downloads/ubuntu.iso"});
    EXPECT_TRUE(paths(QuickWinKind::dependencies).empty());

    // The nodes are staged straight from the scan, past the quick wins, to show the cleanup rules
    // refuse them.
    model->stage({*model->scan()->nodes.node(trash + "/files/ubuntu.iso"),
                  *model->scan()->nodes.node(trash + "/files/node_modules")},
                 nullptr, "Installers & images");
    settle();
    EXPECT_TRUE(model->queue().empty());
    // Each refused item gets its own line, led by its name, in the order it was given.
    EXPECT_EQ(model->error(),
              QStringLiteral("ubuntu.iso: Already in the Trash — empty it in your file manager to free this "
                             "space.\nnode_modules: Already in the Trash — empty it in your file manager to "
                             "free this space."));
}

// The Trash quick win lists the home's Trash itself, which the cleanup rules refuse as the Trash: the
// button says so before a click, disabled with the sentence under it, and the row's add button, clicked,
// gives the same sentence. A quick win whose candidates may go keeps its button.
TEST_F(QuickWinsHomeTest, TheTrashsButtonIsDisabledWithTheTrashSentenceBeforeAClick) {
    const QString inTrash =
        QStringLiteral("Already in the Trash — empty it in your file manager to free this space.");
    folder.makeFileOfSize("home/.local/share/Trash/files/ubuntu.iso", 20000);
    folder.makeFile("home/.local/share/Trash/info/ubuntu.iso.trashinfo", "[Trash Info]\n");
    folder.makeFileOfSize("home/Downloads/ubuntu.iso", 20000);
    showWindow();
    finishScan(home);
    const auto quickWin = [&](QuickWinKind kind) -> QuickWinsView* {
        model->setActiveQuickWin(kind);
        settle();
        auto* explore = qobject_cast<ExploreView*>(content().sectionView());
        return explore ? dynamic_cast<QuickWinsView*>(explore->body()) : nullptr;
    };
    // The view for a kind is fetched afresh each time, because changing the active quick win can
    // replace the explorer's body.
    QuickWinsView* view = quickWin(QuickWinKind::trash);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->rows().count(), 1);
    EXPECT_EQ(view->rows().node(0).path, home + "/.local/share/Trash");
    EXPECT_EQ(view->stageButton()->label(), QStringLiteral("Add 1 to Cleanup"));
    // The disabled state and the refusal note are checked only after the views have settled.
    settleViews();
    EXPECT_FALSE(view->stageButton()->isEnabled());
    EXPECT_TRUE(view->refusalNote()->isVisible());
    EXPECT_EQ(view->refusalText(), inTrash);
    const QRect button = view->stageButton()->geometry();
    const QRect note = view->refusalNote()->geometry();
    EXPECT_GE(note.top(), button.bottom()) << "under the button";
    EXPECT_LE(note.left(), button.right());
    // A click on the disabled button neither queues nor reports anything.
    QTest::mouseClick(view->stageButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model->queue().empty());
    EXPECT_FALSE(model->error().has_value()) << "nothing was tried";
    // The row's add button is disabled with it, and says why.
    EXPECT_FALSE(view->rows().context().canClean);
    const QRect plus =
        NodeRow::geometry(view->rows().rowRect(0), view->rows().node(0), view->rows().options()).queueButton;
    EXPECT_EQ(view->rows().toolTipAt(plus.center(), nullptr), QStringLiteral("Add to Cleanup\n") + inTrash);
    // The click goes through the viewport at the add button's centre, mapped from row to viewport
    // coordinates, and the disabled button ignores it too.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->toViewport(plus).center());
    settle();
    EXPECT_TRUE(model->queue().empty());
    EXPECT_FALSE(model->error().has_value()) << "nothing was tried";

    // Activating the add button directly bypasses its disabled state, so the request reaches the
    // cleanup rules and is refused with the Trash's name as its prefix.
    NodeRow::activate(NodeRow::Part::queueButton, *model, view->rows().node(0));
    settle();
    EXPECT_TRUE(model->queue().empty());
    EXPECT_EQ(model->error(), QStringLiteral("Trash: ") + inTrash);
    // The error is cleared before the screenshots so its banner does not show in them.
    model->setError(std::nullopt);
    settle();
    saveBothAppearances(QStringLiteral("quick-wins-trash-refused"), [&] {
        quickWin(QuickWinKind::trash);
        settleViews();
    });

    // The installers quick win, whose Downloads candidate is allowed, keeps an enabled button, no
    // note and a plain tooltip.
    view = quickWin(QuickWinKind::installers);
    ASSERT_NE(view, nullptr);
    settleViews();
    EXPECT_EQ(view->rows().count(), 1);
    EXPECT_TRUE(view->stageButton()->isEnabled());
    EXPECT_FALSE(view->refusalNote()->isVisible());
    EXPECT_EQ(view->refusalText(), QString());
    EXPECT_TRUE(view->rows().context().canClean);
    const QRect installer =
        NodeRow::geometry(view->rows().rowRect(0), view->rows().node(0), view->rows().options()).queueButton;
    EXPECT_EQ(view->rows().toolTipAt(installer.center(), nullptr), QStringLiteral("Add to Cleanup"));
}

} // namespace
} // namespace ambertrove::test
