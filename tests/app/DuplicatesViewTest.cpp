// The Duplicates section in the window: its four states, the progress of the file being read, the name
// filter with the stage-everything button, paging of the group cards, the comparison issues, and the
// cards themselves: a click anywhere on a row keeps that copy, and a big group is still one widget.
#include "ScreenTestSupport.hpp"

#include "screens/DuplicateGroupCard.hpp"
#include "screens/DuplicatesView.hpp"
#include "screens/MetricTile.hpp"
#include "widgets/ClampedLabel.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/SearchLocationView.hpp"
#include "widgets/SearchProgressCard.hpp"
#include "widgets/ShrinkingLabel.hpp"
#include "widgets/TroveButton.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace ambertrove::test {
namespace {

// Logical and allocated sizes are set equal, and no identity is filled in.
DiskNode fileAt(const std::string& path, std::int64_t bytes) {
    DiskNode node;
    node.path = path;
    node.logicalSize = bytes;
    node.allocatedSize = bytes;
    return node;
}

// `groups` groups of `copies` files /data/gN/copy-M.bin of 1000 bytes each.
std::shared_ptr<const DuplicateReport> reportOf(std::size_t groups, std::size_t copies = 2) {
    // For example, reportOf(2) gives /data/g0/copy-0.bin, /data/g0/copy-1.bin, /data/g1/copy-0.bin
    // and /data/g1/copy-1.bin.
    auto report = std::make_shared<DuplicateReport>();
    for (std::size_t g = 0; g < groups; ++g) {
        DuplicateGroup group;
        // 63 'a' characters, then a letter that cycles every 26 groups, then the index. Group 27
        // ends in "b27", and the index suffix keeps every id distinct.
        group.id = std::string(63, 'a') + char('a' + g % 26) + std::to_string(g);
        for (std::size_t c = 0; c < copies; ++c)
            group.files.push_back(
                fileAt("/data/g" + std::to_string(g) + "/copy-" + std::to_string(c) + ".bin", 1000));
        report->groups.push_back(std::move(group));
    }
    // Checked counts every file, for example 75 groups of 2 give 150.
    report->checked = std::int64_t(groups * copies);
    return report;
}

class DuplicatesViewTest : public ScreenTest {
protected:
    // Switches the window to the Duplicates section and returns its view.
    DuplicatesView& show() { return showSection<DuplicatesView>(AppSection::duplicates); }

    // Twelve groups of two identical files in "dups"; the first five have "Match" in a name.
    std::string makeDuplicates() {
        // Group g holds 1000 + g copies of one letter, for example g = 3 is 1003 'd' characters,
        // so no two groups match each other.
        const std::string root = folder.makeDir("dups");
        for (int g = 0; g < 12; ++g) {
            const std::string content(std::size_t(1000 + g), char('a' + g));
            const std::string first =
                g < 5 ? "Match-" + std::to_string(g) + ".bin" : "plain-" + std::to_string(g) + ".bin";
            folder.makeFile("dups/" + first, content);
            folder.makeFile("dups/copies/other-" + std::to_string(g) + ".bin", content);
        }
        return root;
    }

    // Scans `root` and searches the whole scan for copies of any size.
    void search(const std::string& root) {
        finishScan(root);
        model->setDuplicateMinimumMB(0);
        model->findDuplicates();
        runner->runAll();
        settle();
    }

    // isVisible is false whenever an ancestor is hidden, so this checks what the user can actually
    // see.
    static bool shown(QWidget* widget) { return widget->isVisible(); }
};

TEST_F(DuplicatesViewTest, TheScreenGoesFromIdleThroughTheScanAndTheComparisonToTheResult) {
    makeScreenModel();
    DuplicatesView& idle = show();
    EXPECT_EQ(idle.state(), DuplicatesView::State::idle);
    EXPECT_TRUE(shown(idle.idlePanel()));
    EXPECT_EQ(idle.idlePanel()->title(), QStringLiteral("Find duplicate files"));
    EXPECT_FALSE(shown(idle.currentScanButton())) << "no scan";
    EXPECT_FALSE(shown(idle.cancelButton()));
    EXPECT_FALSE(shown(idle.locationView()));

    const std::string root = makeDuplicates();
    model->setDuplicateMinimumMB(0);
    // A scan started elsewhere shows its progress in Explore; the user comes back here meanwhile.
    model->startScan(root, false);
    DuplicatesView& view = show();
    EXPECT_TRUE(shown(view.currentScanButton())) << "a scan runs";
    EXPECT_FALSE(view.chooseFolderButton()->isEnabled());
    EXPECT_EQ(view.state(), DuplicatesView::State::idle) << "a scan alone changes nothing";
    // Asking for the running scan moves the view to waiting: the comparison starts when the scan
    // ends.
    QTest::mouseClick(view.currentScanButton(), Qt::LeftButton);
    EXPECT_EQ(view.state(), DuplicatesView::State::waitingForScan);
    EXPECT_TRUE(shown(view.scanCard()));
    EXPECT_EQ(view.scanCard()->title(), QStringLiteral("Scanning dups…"));
    EXPECT_EQ(view.scanCard()->detail(), QStringLiteral("Comparison starts after the scan."));
    // No files counted yet, and no fraction, because the scan's total is unknown.
    EXPECT_EQ(view.scanCard()->facts().value(0).second, QStringLiteral("0"));
    EXPECT_FALSE(view.scanCard()->fraction().has_value());
    EXPECT_TRUE(shown(view.cancelButton()));
    EXPECT_FALSE(view.sizePicker()->isEnabled());
    EXPECT_FALSE(view.sourceButtons()->isEnabled());
    EXPECT_EQ(view.locationView()->path(), QString::fromStdString(root));

    // The scan completes and starts the comparison.
    runner->run(0);
    settle();
    ASSERT_EQ(view.state(), DuplicatesView::State::comparing);
    EXPECT_TRUE(shown(view.comparisonCard()));
    EXPECT_EQ(view.comparisonCard()->title(), QStringLiteral("Comparing your files"));
    EXPECT_EQ(view.comparisonCard()->detail(), QStringLiteral("Grouping files by size…"));
    EXPECT_TRUE(shown(view.cancelButton()));

    // Running the rest finishes the search; tile 1 holds the group count, 12.
    runner->runAll();
    settle();
    ASSERT_EQ(view.state(), DuplicatesView::State::result);
    EXPECT_TRUE(shown(view.resultPanel()));
    EXPECT_FALSE(shown(view.cancelButton()));
    EXPECT_TRUE(view.sizePicker()->isEnabled());
    EXPECT_EQ(view.cards().size(), 12);
    EXPECT_EQ(view.tiles()[1]->valueLabel()->text(), QStringLiteral("12"));
    EXPECT_EQ(view.filterLine()->text(), QStringLiteral("Choose a copy to keep."));
}

TEST_F(DuplicatesViewTest, CancelStopsTheScanTheSearchWaitsForOrTheSearch) {
    makeScreenModel();
    const std::string root = makeDuplicates();
    model->startScan(root, false);
    model->findDuplicates();
    DuplicatesView& view = show();
    ASSERT_EQ(view.state(), DuplicatesView::State::waitingForScan);
    // Cancelling while waiting stops the scan itself and returns to idle.
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(model->scanning());
    EXPECT_EQ(view.state(), DuplicatesView::State::idle);

    // With a finished scan the search starts at once, so cancel now stops the search and posts a
    // notice.
    finishScan(root);
    model->findDuplicates();
    DuplicatesView& searching = show();
    ASSERT_EQ(searching.state(), DuplicatesView::State::comparing);
    QTest::mouseClick(searching.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(model->findingDuplicates());
    EXPECT_EQ(model->notice(), QStringLiteral("Duplicate search cancelled."));
    EXPECT_EQ(searching.state(), DuplicatesView::State::idle)
        << "the previous result went when the search started";
}

// Each case pairs a phase and bytes read of a known size with the expected bar fraction and card
// title.
TEST_F(DuplicatesViewTest, TheFileBeingReadShowsItsShareClampedAndNoneWithoutASize) {
    struct Case {
        DuplicateProgress::Phase phase;
        std::int64_t read;
        std::int64_t size;
        std::optional<double> fraction;
        const char* title;
    };
    using Phase = DuplicateProgress::Phase;
    makeScreenModel();
    DuplicatesView& view = show();
    model->setFindingDuplicates(true);
    // 50 of 200 gives 0.25; 150 of 100 is clamped to 1.0; a size of 0 gives no fraction; sampling
    // shows no per-file fraction even with a size.
    for (const Case& c : {Case{Phase::hashing, 0, 0, std::nullopt, "Reading full contents"},
                          Case{Phase::hashing, 50, 200, 0.25, "Reading full contents"},
                          Case{Phase::verifying, 150, 100, 1.0, "Verifying identical copies"},
                          Case{Phase::sampling, 5, 10, std::nullopt, "Comparing your files"}}) {
        // Reading file movie.mov at candidate 3 of 1,234.
        const DuplicateProgress progress{c.phase, 3, 1234, "movie.mov", c.read, c.size};
        // Only the reading phases go through the static fileFraction; the card is checked for
        // every phase.
        if (c.phase == Phase::hashing || c.phase == Phase::verifying) {
            EXPECT_EQ(DuplicatesView::fileFraction(progress), c.fraction) << c.title;
        }
        // The view reads the work and the text from the model, so both are set as the search would
        // set them.
        model->setDuplicateWork(progress);
        model->setDuplicateProgress(AppModel::duplicateProgressText(progress));
        SearchProgressCard& card = *view.comparisonCard();
        EXPECT_EQ(card.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(card.fraction(), c.fraction) << c.title;
        if (c.phase == Phase::sampling) {
            // Sampling describes candidates, with thousands separators, instead of a file.
            EXPECT_EQ(card.detail(), QStringLiteral("Checking samples · 3 of 1,234 candidates"));
            EXPECT_EQ(card.facts().value(1).second, QStringLiteral("1,234"));
        } else {
            EXPECT_EQ(card.detail(), QStringLiteral("movie.mov"));
            EXPECT_EQ(card.facts().value(0).first, QStringLiteral("Read from this file"));
        }
    }
}

TEST_F(DuplicatesViewTest, TheFilterShowsMatchingGroupsWhileAddAllStagesEveryGroup) {
    makeScreenModel();
    search(makeDuplicates());
    DuplicatesView& view = show();
    ASSERT_EQ(model->duplicateReport()->groups.size(), 12u);
    // "mATCH" matches the five "Match-" names regardless of case.
    model->setFilter(QStringLiteral("mATCH"));
    settle();
    EXPECT_EQ(view.visibleGroups().size(), 5u);
    EXPECT_EQ(view.cards().size(), 5);
    EXPECT_EQ(view.filterLine()->text(), QStringLiteral("Showing 5 of 12 groups."));
    ASSERT_TRUE(view.addAllButton()->isEnabled());

    // Add all ignores the filter and stages one extra copy from each of the twelve groups, each
    // keeping one copy.
    QTest::mouseClick(view.addAllButton(), Qt::LeftButton);
    EXPECT_EQ(model->queue().size(), 12u) << "one extra copy of each of the twelve groups";
    for (const CleanupEntry& entry : model->queue())
        EXPECT_EQ(entry.retainedCopies.size(), 1u);
}

// After a cleanup the scan searched is out of date: the add buttons are disabled, and the screen says why
// under "Add all extras to Cleanup", in that button's tooltip and in each group's button as a reader hears
// it. A saved scan says so in its own words, and only it is marked "Saved scan".
TEST_F(DuplicatesViewTest, TheAddButtonsOfAScanFromBeforeACleanupSayWhyTheyWait) {
    makeScreenModel();
    search(makeDuplicates());
    DuplicatesView& view = show();
    ASSERT_FALSE(view.cards().isEmpty());
    EXPECT_FALSE(view.stageReasonLine()->isVisibleTo(&view));
    EXPECT_EQ(view.cards()[0]->stageReason(), QString());

    struct Case {
        const char* name;
        void (*make)(AppModel&);
        const char* reason;
        bool saved;
    };
    // Each case applies one reason to wait: a scan from before a cleanup, or a saved scan.
    for (const Case& c :
         {Case{"before a cleanup", [](AppModel& m) { AppModelTestPeer::markScanBeforeCleanup(m); },
               AppModel::kScanBeforeCleanupReason, false},
          Case{"saved", [](AppModel& m) { m.setIsHistorical(true); }, AppModel::kSavedScanReason, true}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from a non-historical model so only its own cause applies.
        model->setIsHistorical(false);
        c.make(*model);
        settle();
        const QString why = QString::fromUtf8(c.reason);
        EXPECT_FALSE(view.addAllButton()->isEnabled());
        EXPECT_TRUE(view.stageReasonLine()->isVisibleTo(&view));
        EXPECT_EQ(view.stageReasonLine()->text(), why);
        // The accessible description of the add-all button ends with the reason.
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(view.addAllButton())
                        ->text(QAccessible::Description)
                        .endsWith(why));
        EXPECT_EQ(view.locationView()->isSaved(), c.saved);
        DuplicateGroupCard& card = *view.cards()[0];
        EXPECT_EQ(card.stageReason(), why);
        // Row 0 of a card holds its "Add extras to Cleanup" button.
        const std::optional<RowCanvas::Target> stage = card.target(0, DuplicateGroupCard::stageTarget);
        ASSERT_TRUE(stage);
        EXPECT_FALSE(stage->enabled);
        EXPECT_EQ(stage->toolTip, why);
        // The card's first accessible child is that same button, heard as disabled with the
        // reason.
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&card)->child(0);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Add extras to Cleanup"));
        EXPECT_EQ(button->text(QAccessible::Description), why);
        EXPECT_TRUE(button->state().disabled);
    }
    // With historical cleared, the buttons are enabled again and no reason is shown.
    model->setIsHistorical(false);
    settle();
    EXPECT_TRUE(view.addAllButton()->isEnabled());
    EXPECT_FALSE(view.stageReasonLine()->isVisibleTo(&view));
    EXPECT_EQ(view.cards()[0]->stageReason(), QString());
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(view.cards()[0])->child(0)->text(QAccessible::Description),
        QString());
    // The screen is made again for each appearance.
    saveBothAppearances(QStringLiteral("duplicates-scan-before-cleanup"),
                        [&] { AppModelTestPeer::markScanBeforeCleanup(*model); });
}

TEST_F(DuplicatesViewTest, OneMatchingGroupIsCountedInTheSingularAndNoMatchOffersToClearTheSearch) {
    makeScreenModel();
    DuplicatesView& view = show();
    model->setDuplicateReport(reportOf(1));
    // reportOf(1) names copy-0.bin and copy-1.bin, so "copy-1" matches the only group, counted in
    // the singular.
    model->setFilter(QStringLiteral("copy-1"));
    settle();
    EXPECT_EQ(view.filterLine()->text(), QStringLiteral("Showing 1 of 1 group."));

    model->setFilter(QStringLiteral("nothing like it"));
    settle();
    EXPECT_TRUE(shown(view.noMatchPanel()));
    EXPECT_TRUE(view.cards().isEmpty());
    // Clearing the search empties the model's filter and brings the card back.
    QTest::mouseClick(view.clearSearchButton(), Qt::LeftButton);
    EXPECT_TRUE(model->filter().isEmpty());
    EXPECT_FALSE(shown(view.noMatchPanel()));
    EXPECT_EQ(view.cards().size(), 1);
}

TEST_F(DuplicatesViewTest, GroupsAreDrawnThirtyAtATime) {
    makeScreenModel();
    DuplicatesView& view = show();
    // 75 groups show as 30, then 60, then all 75, after which the button hides.
    model->setDuplicateReport(reportOf(75));
    settle();
    EXPECT_EQ(view.limit(), 30);
    EXPECT_EQ(view.cards().size(), 30);
    ASSERT_TRUE(shown(view.showMoreButton()));
    EXPECT_EQ(view.showMoreButton()->label(), QStringLiteral("Show 30 more groups"));
    QTest::mouseClick(view.showMoreButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(view.cards().size(), 60);
    QTest::mouseClick(view.showMoreButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(view.cards().size(), 75);
    EXPECT_FALSE(shown(view.showMoreButton()));

    // Coming back to the section starts at thirty again.
    model->setSection(AppSection::cleanup);
    settle();
    DuplicatesView& again = show();
    EXPECT_EQ(again.cards().size(), 30);
}

TEST_F(DuplicatesViewTest, TheThirdTileCountsComparisonIssuesAndTheDetailsListThem) {
    makeScreenModel();
    DuplicatesView& view = show();
    // Copies the two-group report so skipped and issues can be set on it.
    auto report = std::make_shared<DuplicateReport>(*reportOf(2));
    report->skipped = 1;
    report->issues = {"/data/locked.bin: Permission denied"};
    model->setDuplicateReport(report);
    EXPECT_EQ(view.tiles()[2]->captionLabel()->text(), QStringLiteral("1 comparison issue"));
    // Two groups each with one extra 1000-byte copy make 2000 bytes, shown as "2 KB".
    EXPECT_EQ(view.tiles()[0]->valueLabel()->text(), QStringLiteral("2 KB")) << "one extra copy per group";
    ASSERT_TRUE(shown(view.detailsToggle()));
    // The toggle counts listed issues, and the details stay hidden until it is clicked.
    EXPECT_EQ(view.detailsToggle()->text(), QStringLiteral("Comparison details (1)"));
    EXPECT_FALSE(shown(view.detailsText()));
    QTest::mouseClick(view.detailsToggle(), Qt::LeftButton);
    EXPECT_TRUE(shown(view.detailsText()));
    EXPECT_EQ(view.detailsText()->text(), QStringLiteral("/data/locked.bin: Permission denied"));

    // The tile caption follows skipped, not the issues list: skipped 0 says none even though one
    // issue is listed.
    for (const auto& [skipped, caption] :
         {std::pair{0, "No comparison issues"}, {3, "3 comparison issues"}}) {
        auto other = std::make_shared<DuplicateReport>(*report);
        other->skipped = skipped;
        model->setDuplicateReport(other);
        EXPECT_EQ(view.tiles()[2]->captionLabel()->text(), QString::fromUtf8(caption));
    }
}

TEST_F(DuplicatesViewTest, AReportWithoutGroupsSaysSoAndStillShowsTheTiles) {
    makeScreenModel();
    DuplicatesView& view = show();
    // An empty report hides the filter row and details but still fills the tiles with zeros.
    model->setDuplicateReport(reportOf(0));
    settle();
    EXPECT_TRUE(shown(view.noDuplicatesPanel()));
    EXPECT_FALSE(shown(view.filterRow()));
    EXPECT_FALSE(shown(view.detailsToggle()));
    EXPECT_EQ(view.tiles()[0]->valueLabel()->text(), QStringLiteral("0 bytes"));
    EXPECT_EQ(view.tiles()[1]->valueLabel()->text(), QStringLiteral("0"));
}

// A search of a folder in the Trash compares nothing there: the empty result says why rather than
// blaming the minimum size, and a later empty result says the usual.
TEST_F(DuplicatesViewTest, ASearchInsideTheTrashSaysThatItsFilesAreNotCompared) {
    const std::string data = folder.makeDir("home/.local/share");
    // XDG_DATA_HOME points at home/.local/share, so the Trash under it is the one the search
    // excludes.
    const ScopedVariable dataVariable("XDG_DATA_HOME", data);
    // Two identical 3000-byte files inside the Trash that would match if they were compared.
    folder.makeFile("home/.local/share/Trash/files/a.bin", std::string(3000, 'a'));
    folder.makeFile("home/.local/share/Trash/files/old/a.bin", std::string(3000, 'a'));
    folder.makeFile("home/single/one.bin", std::string(3000, 'b'));
    makeScreenModel();
    // Both a folder inside the Trash and the Trash itself give an empty result that names the
    // Trash as the cause.
    for (const std::string& root : {data + "/Trash/files/old", data + "/Trash"}) {
        search(root);
        DuplicatesView& view = show();
        ASSERT_EQ(view.state(), DuplicatesView::State::result) << root;
        EXPECT_TRUE(shown(view.noDuplicatesPanel())) << root;
        EXPECT_EQ(view.noDuplicatesPanel()->subtitle(),
                  QStringLiteral("Files in the Trash are not compared."))
            << root;
    }
    // A folder with one file finds nothing for the usual reason, so the Trash subtitle does not
    // linger.
    search(folder / "home/single");
    DuplicatesView& view = show();
    ASSERT_EQ(view.state(), DuplicatesView::State::result);
    EXPECT_TRUE(shown(view.noDuplicatesPanel()));
    EXPECT_EQ(view.noDuplicatesPanel()->subtitle(),
              QStringLiteral("No identical files match the minimum size."));
}

TEST_F(DuplicatesViewTest, AClickAnywhereOnARowKeepsThatCopyAndRevealLeavesTheChoice) {
    makeScreenModel();
    search(makeDuplicates());
    DuplicatesView& view = show();
    DuplicateGroupCard& card = *view.cards()[0];
    const DuplicateGroup& group = card.group();
    // Until a choice is made, the first file is kept.
    EXPECT_EQ(card.keep(), group.files[0].path) << "the first file until a choice";
    EXPECT_EQ(card.countText(), QStringLiteral("2 identical files"));

    // On the row's name, not on the radio mark.
    const QRect row = card.rowRect(DuplicateGroupCard::rowOfFile(1));
    // The click lands 40 pixels left of the row's center, on the name rather than the radio mark.
    QTest::mouseClick(&card, Qt::LeftButton, Qt::NoModifier, QPoint(row.center().x() - 40, row.center().y()));
    // The choice is stored in the model under the group's id, and the card follows it.
    EXPECT_EQ(model->duplicateKeepers().at(group.id), group.files[1].path);
    EXPECT_EQ(card.keep(), group.files[1].path);

    // Revealing reports the path to the screen and leaves the choice alone.
    clickTarget(card, DuplicateGroupCard::rowOfFile(0), DuplicateGroupCard::revealTarget);
    EXPECT_EQ(screen->revealed, std::vector<std::string>{group.files[0].path});
    EXPECT_EQ(card.keep(), group.files[1].path) << "revealing chooses nothing";
    EXPECT_EQ(card.target(DuplicateGroupCard::rowOfFile(0), DuplicateGroupCard::revealTarget)->toolTip,
              QStringLiteral("Show in File Manager"));

    // Its own staging keeps the chosen copy.
    clickTarget(card, 0, DuplicateGroupCard::stageTarget);
    ASSERT_EQ(model->queue().size(), 1u);
    EXPECT_EQ(model->queue()[0].node.path, group.files[0].path);
}

// Each group is three Tab stops, as a form with a group of radio buttons: "Add extras to Cleanup", the
// choice of the copy to keep (on the kept copy; the arrows move between the copies and nowhere else), and
// the reveal buttons; Tab then goes on to the next group.
TEST_F(DuplicatesViewTest, TabGoesThroughEachGroupsButtonItsKeeperChoiceAndItsRevealButtons) {
    makeScreenModel();
    DuplicatesView& view = show();
    model->setDuplicateReport(reportOf(2, 3));
    settle();
    window->activateWindow();
    // Keyboard focus needs an active window, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(view.cards().size(), 2);
    DuplicateGroupCard& first = *view.cards()[0];
    DuplicateGroupCard& second = *view.cards()[1];
    // The second copy of the first group is the kept one.
    clickTarget(first, DuplicateGroupCard::rowOfFile(1), DuplicateGroupCard::chooseTarget);
    ASSERT_EQ(first.keep(), first.group().files[1].path);

    using Card = DuplicateGroupCard;
    using Place = std::pair<QWidget*, std::pair<int, int>>;
    // Returns the focused widget and, for a card, its keyboard target as (row, target); other
    // widgets give (-1, 0).
    const auto place = []() -> Place {
        QWidget* focus = QApplication::focusWidget();
        auto* card = qobject_cast<DuplicateGroupCard*>(focus);
        return {focus, card ? card->keyboardTarget() : std::pair(-1, 0)};
    };
    // Asserts that something has focus before sending the key, then settles so the card updates.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr) << "the keyboard went nowhere";
        QTest::keyClick(at, k, modifiers);
        settle();
    };
    // Into the first group from the control before it.
    first.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(place(), Place(&first, {0, Card::stageTarget}));
    key(Qt::Key_Tab);
    // The second Tab goes to the choice, on the kept copy's row.
    EXPECT_EQ(place(), Place(&first, {Card::rowOfFile(1), Card::chooseTarget})) << "on the kept copy";
    // The arrows go from copy to copy, never to a reveal button or out of the choice.
    for (const auto& [k, row] : std::vector<std::pair<Qt::Key, int>>{{Qt::Key_Down, 2},
                                                                     {Qt::Key_Down, 2},
                                                                     {Qt::Key_Right, 2},
                                                                     {Qt::Key_Up, 1},
                                                                     {Qt::Key_Left, 0},
                                                                     {Qt::Key_Up, 0}}) {
        key(k);
        EXPECT_EQ(place(), Place(&first, {Card::rowOfFile(std::size_t(row)), Card::chooseTarget}))
            << QTest::toString(QKeySequence(k));
    }
    // Space on the choice keeps the copy under it, files[0].
    key(Qt::Key_Space);
    EXPECT_EQ(first.keep(), first.group().files[0].path);
    // Tab leaves the choice for the reveal button of the kept copy; Down then moves it to the next
    // copy.
    key(Qt::Key_Tab);
    EXPECT_EQ(place(), Place(&first, {Card::rowOfFile(0), Card::revealTarget})) << "the kept copy's reveal";
    key(Qt::Key_Down);
    EXPECT_EQ(place(), Place(&first, {Card::rowOfFile(1), Card::revealTarget}));
    // Tab after the reveal buttons moves to the next card's stage button, then to its choice.
    key(Qt::Key_Tab);
    EXPECT_EQ(place(), Place(&second, {0, Card::stageTarget})) << "on to the next group";
    key(Qt::Key_Tab);
    EXPECT_EQ(place(), Place(&second, {Card::rowOfFile(0), Card::chooseTarget}));
    // And back.
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(place(), Place(&second, {0, Card::stageTarget}));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(place().first, &first);
    EXPECT_EQ(place().second.second, int(Card::revealTarget));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(place(), Place(&first, {Card::rowOfFile(0), Card::chooseTarget}));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(place(), Place(&first, {0, Card::stageTarget}));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_NE(place().first, &first) << "out of the first group";

    // Return on a copy keeps it too, and the reveal button shows its own copy.
    first.setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(first.keep(), first.group().files[1].path);
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    EXPECT_EQ(screen->revealed, std::vector<std::string>{first.group().files[1].path});
}

TEST_F(DuplicatesViewTest, AGroupGivenTheKeyboardWithoutTabPutsItOnTheKeptCopy) {
    makeScreenModel();
    DuplicatesView& view = show();
    model->setDuplicateReport(reportOf(1, 3));
    settle();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    DuplicateGroupCard& card = *view.cards()[0];
    // Keeping copy 2 by clicking before the card gets focus by a reason other than Tab.
    clickTarget(card, DuplicateGroupCard::rowOfFile(2), DuplicateGroupCard::chooseTarget);
    // Focus given without Tab goes straight to the kept copy's choice.
    card.setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(card.keyboardTarget(),
              std::pair(DuplicateGroupCard::rowOfFile(2), int(DuplicateGroupCard::chooseTarget)));
    // A reader hears the kept copy's choice, checked.
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(canvas, nullptr);
    QAccessibleInterface* focused = canvas->focusChild();
    ASSERT_NE(focused, nullptr);
    // The kept copy's radio is named with ", kept" and is checked.
    EXPECT_EQ(focused->text(QAccessible::Name), QStringLiteral("/data/g0/copy-2.bin, kept"));
    EXPECT_EQ(focused->role(), QAccessible::RadioButton);
    EXPECT_TRUE(focused->state().checked);
}

TEST_F(DuplicatesViewTest, AGroupOfFiveHundredCopiesIsOneWidgetThatPaintsWhatIsInView) {
    makeScreenModel();
    DuplicatesView& view = show();
    model->setDuplicateReport(reportOf(1, 500));
    settle();
    ASSERT_EQ(view.cards().size(), 1);
    DuplicateGroupCard& card = *view.cards()[0];
    // The card has no child widgets; all rows are painted by the card itself.
    EXPECT_TRUE(card.children().isEmpty());
    // 501 rows: the header row plus one per copy, indexed up to 500.
    EXPECT_EQ(card.rowCount(), 501);
    EXPECT_EQ(card.countText(), QStringLiteral("500 identical files"));
    EXPECT_EQ(card.sizeText(), QStringLiteral("·  1 KB each"));
    card.repaint();
    // At the top only the first rows are painted, fewer than 30.
    EXPECT_LT(card.lastPaintedRows().second, 30);
    // Scrolling to the bottom paints the final rows, from above 450 to 500, and not the rest.
    view.scrollArea()->verticalScrollBar()->setValue(view.scrollArea()->verticalScrollBar()->maximum());
    settle();
    card.repaint();
    EXPECT_EQ(card.lastPaintedRows().second, 500);
    EXPECT_GT(card.lastPaintedRows().first, 450);
}

TEST_F(DuplicatesViewTest, EntireComputerAsksForTheWholeSystemScanAndTheSizePickerSetsTheMinimum) {
    makeScreenModel();
    finishScan(makeDuplicates());
    DuplicatesView& view = show();
    // Entire Computer asks for a whole-system scan first and starts no search.
    QTest::mouseClick(view.entireComputerButton(), Qt::LeftButton);
    EXPECT_EQ(model->notice(),
              QStringLiteral("Choose Scan Entire Computer first — then compare the scanned files here."));
    EXPECT_FALSE(model->findingDuplicates());

    QComboBox& picker = *view.sizePicker();
    ASSERT_EQ(picker.count(), 4);
    EXPECT_EQ(picker.currentText(), QStringLiteral("1 MB+"));
    // The picker has four entries; choosing index 3 sets the minimum to 100 MB.
    picker.setCurrentIndex(3);
    emit picker.activated(3);
    EXPECT_EQ(model->duplicateMinimumMB(), 100);
    // The picker follows the model, so a minimum of 0 shows "Any size".
    model->setDuplicateMinimumMB(0);
    EXPECT_EQ(picker.currentText(), QStringLiteral("Any size"));
}

// The copies are a group of radio buttons in a list named by the group: the kept one checked.
TEST_F(DuplicatesViewTest, AReaderHearsEachCopysKeepChoiceAndWhichOneIsKept) {
    makeScreenModel();
    DuplicatesView& view = show();
    model->setDuplicateReport(reportOf(1, 3));
    settle();
    DuplicateGroupCard& card = *view.cards()[0];
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->role(), QAccessible::List);
    // The list is named by count, first file name and size per copy.
    EXPECT_EQ(canvas->text(QAccessible::Name), QStringLiteral("3 copies of copy-0.bin, 1 KB each"));
    struct Case {
        const char* name;
        QAccessible::Role role;
        bool checked;
    };
    // Children come in order: the stage button, then for each copy its radio followed by its
    // reveal button.
    const std::vector<Case> cases{{"Add extras to Cleanup", QAccessible::Button, false},
                                  {"/data/g0/copy-0.bin, kept", QAccessible::RadioButton, true},
                                  {"Show in File Manager", QAccessible::Button, false},
                                  {"/data/g0/copy-1.bin", QAccessible::RadioButton, false},
                                  {"Show in File Manager", QAccessible::Button, false},
                                  {"/data/g0/copy-2.bin", QAccessible::RadioButton, false},
                                  {"Show in File Manager", QAccessible::Button, false}};
    ASSERT_EQ(canvas->childCount(), int(cases.size()));
    for (int i = 0; i < int(cases.size()); ++i) {
        const Case& c = cases[std::size_t(i)];
        QAccessibleInterface* item = canvas->child(i);
        EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(c.name)) << i;
        EXPECT_EQ(item->role(), c.role) << c.name;
        EXPECT_EQ(item->state().checkable, c.role == QAccessible::RadioButton) << c.name;
        EXPECT_EQ(item->state().checked, c.checked) << c.name;
        // A kept copy is reported as checked, never as selected, and no child offers a menu
        // action.
        EXPECT_FALSE(item->state().selected) << c.name << ": a choice is checked, not selected";
        EXPECT_FALSE(item->rect().isEmpty()) << c.name;
        EXPECT_FALSE(
            item->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()))
            << "the card has no menu to show";
    }
    const QRect choice =
        card.target(DuplicateGroupCard::rowOfFile(2), DuplicateGroupCard::chooseTarget)->rect;
    // Accessible rectangles are in global coordinates: the card-local target rect mapped through
    // mapToGlobal.
    EXPECT_EQ(canvas->child(5)->rect(), QRect(card.mapToGlobal(choice.topLeft()), choice.size()));

    // Pressing a choice keeps that copy, as a click does; the check and the name move with it.
    canvas->child(5)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(card.keep(), "/data/g0/copy-2.bin");
    EXPECT_TRUE(canvas->child(5)->state().checked);
    EXPECT_EQ(canvas->child(5)->text(QAccessible::Name), QStringLiteral("/data/g0/copy-2.bin, kept"));
    EXPECT_FALSE(canvas->child(1)->state().checked);
    EXPECT_EQ(canvas->child(1)->text(QAccessible::Name), QStringLiteral("/data/g0/copy-0.bin"));
    // Child 4 is copy-1's reveal button, so pressing it reveals copy-1.bin.
    canvas->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(screen->revealed, std::vector<std::string>{"/data/g0/copy-1.bin"});
}

} // namespace
} // namespace ambertrove::test
