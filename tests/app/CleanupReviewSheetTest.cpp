// The review shown before anything goes to the Trash: its titles, the first five entries and the rest
// counted, the total over every entry, the refused entries that block it, the backup and snapshot
// switches, and the keys: Return never confirms, Escape drops the review.
#include "ScreenTestSupport.hpp"

#include "screens/CleanupReviewSheet.hpp"
#include "shell/SingleInstance.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/TroveButton.hpp"

#include <QCheckBox>
#include <QDir>
#include <QLabel>

#include <filesystem>
#include <sys/stat.h>

namespace ambertrove::test {
namespace {

// `count` entries /data/file-0 … of 1000 bytes each.
std::shared_ptr<const CleanupRequest> requestOf(std::size_t count, std::size_t blocked = 0,
                                                std::optional<std::string> uninstall = std::nullopt) {
    // Entries are /data/file-0 onward. The first `blocked` of them get a refusal keyed by the same
    // path, so refused entries are always a prefix of the list.
    auto request = std::make_shared<CleanupRequest>();
    for (std::size_t i = 0; i < count; ++i) {
        request->entries.push_back(entryAt("/data/file-" + std::to_string(i), 1000));
        if (i < blocked)
            request->blocked.emplace("/data/file-" + std::to_string(i), "Refused " + std::to_string(i) + ".");
    }
    // Only set when given. It turns the title into an uninstall question.
    request->uninstallName = std::move(uninstall);
    return request;
}

class CleanupReviewSheetTest : public ScreenTest {
protected:
    // Clicks a check box on its mark (the box may be wider than its text).
    static void clickBox(QCheckBox* box) {
        // Six pixels from the left at half height lands on the mark, not on the text.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    }

    // The window's sheet for `request`.
    CleanupReviewSheet& review(std::shared_ptr<const CleanupRequest> request) {
        // The model and window are made on first use only, so a test that loaded a scan beforehand
        // keeps its model.
        if (!model)
            makeScreenModel();
        if (!window)
            makeWindow();
        // Setting the request makes the window open the sheet. settle() lets that happen before
        // the sheet is looked up.
        model->setCleanupRequest(std::move(request));
        settle();
        auto* sheet = qobject_cast<CleanupReviewSheet*>(content().reviewSheet());
        // gtest's ASSERT cannot be used in a function that returns a value, so a missing sheet is
        // reported with EXPECT.
        EXPECT_NE(sheet, nullptr);
        return *sheet;
    }
};

TEST_F(CleanupReviewSheetTest, TheTitleNamesTheCountOrTheApplication) {
    struct Case {
        std::size_t count;
        std::optional<std::string> uninstall;
        const char* expected;
    };
    // 1205 shows grouping. The name holding < and & checks that the title is plain text, not
    // markup.
    for (const Case& c :
         {Case{1, std::nullopt, "Move 1 item to Trash?"}, Case{2, std::nullopt, "Move 2 items to Trash?"},
          Case{1205, std::nullopt, "Move 1,205 items to Trash?"},
          Case{3, std::string("Sketch <Pro> & Co"), "Uninstall Sketch <Pro> & Co?"}})
        EXPECT_EQ(CleanupReviewSheet::titleText(*requestOf(c.count, 0, c.uninstall)),
                  QString::fromUtf8(c.expected));

    // The same uninstall name, through the live sheet.
    CleanupReviewSheet& sheet = review(requestOf(1, 0, std::string("Sketch <Pro> & Co")));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(sheet.isModal());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Uninstall Sketch <Pro> & Co?"));
    // Plain text keeps <Pro> from being read as a tag.
    EXPECT_EQ(sheet.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet.width(), CleanupReviewSheet::kWidth);
}

TEST_F(CleanupReviewSheetTest, FiveEntriesAreListedAndTheRestCountedWhileTheTotalCountsThemAll) {
    struct Case {
        std::size_t count;
        int listed;
        const char* remainder;
        const char* total;
    };
    // At 1000 bytes per entry, 5000 shows as 5 KB and 1,205,000 as 1.2 MB, so sizes use units of
    // 1000. Beyond five, the remainder is count − 5 (1205 → 1,200).
    for (const Case& c : {Case{5, 5, "", "5 KB"}, Case{6, 5, "And 1 more", "6 KB"},
                          Case{1205, 5, "And 1,200 more", "1.2 MB"}}) {
        CleanupReviewSheet& sheet = review(requestOf(c.count));
        EXPECT_EQ(sheet.listedCount(), c.listed) << c.count;
        int shown = 0;
        // Only visible rows count, since rows beyond those shown may exist.
        for (QWidget* row : sheet.entryRows())
            shown += row->isVisible() ? 1 : 0;
        EXPECT_EQ(shown, c.listed) << c.count;
        EXPECT_EQ(sheet.remainderLabel()->isVisible(), c.count > 5) << c.count;
        // Five entries give an empty remainder text, matching the hidden label.
        EXPECT_EQ(CleanupReviewSheet::remainderText(c.count), QString::fromUtf8(c.remainder));
        if (c.count > 5) {
            EXPECT_EQ(sheet.remainderLabel()->text(), QString::fromUtf8(c.remainder));
        }
        EXPECT_EQ(sheet.totalLabel()->text(), QString::fromUtf8(c.total)) << c.count;
        // Dropping the request closes the sheet, so each case opens a new one.
        model->setCleanupRequest(nullptr);
        settle();
    }
}

TEST_F(CleanupReviewSheetTest, AnEntryRowNamesTheItemShowsItsSizeAndTellsItsPath) {
    auto request = std::make_shared<CleanupRequest>();
    // 5,000,000,000 bytes shows as 5 GB. The <b> in the name checks that it is not read as markup.
    request->entries.push_back(
        entryAt("/data/a very long name of a file that will not fit <b>.iso", 5'000'000'000));
    CleanupReviewSheet& sheet = review(request);
    QWidget* row = sheet.entryRows()[0];
    // The name is an ElidedLabel; the first plain QLabel in the row is the size.
    auto* name = row->findChild<ElidedLabel*>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("a very long name of a file that will not fit <b>.iso"));
    EXPECT_EQ(row->findChild<QLabel*>()->text(), QStringLiteral("5 GB"));
    // The tooltip is read as rich text, so the path's < and > appear escaped there.
    EXPECT_TRUE(row->toolTip().contains(
        QStringLiteral("/data/a very long name of a file that will not fit &lt;b&gt;.iso")));
}

// Two entries of one name from two folders differ on screen: each row shows the folder that holds its item
// under the name (shortened in its middle when long), with the size beside them, whole.
TEST_F(CleanupReviewSheetTest, EntriesOfOneNameShowTheFoldersThatHoldThem) {
    // Paths under home are shown with ~ in place of the home folder.
    const QString home = QDir::homePath();
    const QString deep = QStringLiteral("/Documents/personal/letters and papers/2023 tax year/household "
                                        "accounts/quarterly statements and receipts");
    auto request = std::make_shared<CleanupRequest>();
    for (const QString& path : {home + QStringLiteral("/Documents/work/notes.txt"),
                                home + QStringLiteral("/Documents/personal/notes.txt"),
                                home + deep + "/notes.txt", QStringLiteral("/notes.txt")})
        request->entries.push_back(entryAt(path.toStdString(), 4000));
    CleanupReviewSheet& sheet = review(request);
    struct Case {
        int row;
        QString shownFolder;
        QString spoken;
    };
    // The fourth entry lies at the root, so its folder shows as "/".
    for (const Case& c :
         {Case{0, QStringLiteral("~/Documents/work"), QStringLiteral("In ~/Documents/work")},
          Case{1, QStringLiteral("~/Documents/personal"), QStringLiteral("In ~/Documents/personal")},
          Case{2, QStringLiteral("~") + deep, QStringLiteral("In ~") + deep},
          Case{3, QStringLiteral("/"), QStringLiteral("In /")}}) {
        QWidget* row = sheet.entryRows()[c.row];
        // Name and folder labels are found by object name, since both are ElidedLabels.
        auto* name = row->findChild<ElidedLabel*>(QStringLiteral("reviewEntryName"));
        auto* held = row->findChild<ElidedLabel*>(QStringLiteral("reviewEntryFolder"));
        auto* size = row->findChild<QLabel*>();
        ASSERT_TRUE(name && held && size) << c.row;
        EXPECT_EQ(name->shownText(), QStringLiteral("notes.txt")) << c.row;
        EXPECT_EQ(held->text(), c.shownFolder) << c.row;
        EXPECT_TRUE(held->isVisible()) << c.row;
        // The spoken name prefixes "In" to the folder.
        EXPECT_EQ(held->accessibleName(), c.spoken) << "a reader hears where it is in words";
        EXPECT_EQ(size->text(), QStringLiteral("4 KB"));
        // The folder lies under the name, both left of the size, which is centred beside them; nothing
        // leaves the row.
        EXPECT_GE(held->geometry().top(), name->geometry().bottom()) << c.row;
        EXPECT_EQ(held->x(), name->x());
        EXPECT_LT(std::max(name->geometry().right(), held->geometry().right()), size->x()) << c.row;
        EXPECT_TRUE(row->rect().contains(name->geometry().united(held->geometry()).united(size->geometry())));
        // The size's vertical centre is within one pixel of the centre of the name-and-folder
        // block.
        EXPECT_LE(
            std::abs(size->geometry().center().y() - name->geometry().united(held->geometry()).center().y()),
            1);
        EXPECT_GE(size->width(), size->sizeHint().width()) << "the size is never cut";
        // The elided text fits the label's width.
        EXPECT_LE(held->fontMetrics().horizontalAdvance(held->shownText()), held->width());
    }
    // The long folder keeps its start and its own name.
    const QString shown =
        sheet.entryRows()[2]->findChild<ElidedLabel*>(QStringLiteral("reviewEntryFolder"))->shownText();
    // Elision is in the middle: the start and the last folder stay, with a U+2026 ellipsis
    // between.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("~/Documents/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("receipts"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // A long folder does not widen the sheet.
    EXPECT_EQ(sheet.width(), CleanupReviewSheet::kWidth);
}

TEST_F(CleanupReviewSheetTest, RefusedEntriesReplaceTheOptionsAndBlockTheConfirmation) {
    // Six entries, four of them refused.
    CleanupReviewSheet& sheet = review(requestOf(6, 4));
    EXPECT_FALSE(sheet.optionsPanel()->isVisible());
    EXPECT_TRUE(sheet.blockedPanel()->isVisible());
    // Three of the four refusals are named.
    ASSERT_EQ(sheet.namedBlockedCount(), 3);
    // Each line reads: file name, dash, refusal.
    EXPECT_EQ(sheet.blockedLines()[0]->text(), QStringLiteral("file-0 — Refused 0."));
    EXPECT_EQ(sheet.blockedLines()[2]->text(), QStringLiteral("file-2 — Refused 2."));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    // Clicking the disabled button does nothing: the request stays and no run starts.
    QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
    EXPECT_NE(model->cleanupRequest(), nullptr);
    EXPECT_FALSE(model->cleaning());
}

TEST_F(CleanupReviewSheetTest, TheBackupSwitchNamesTheConfirmationAndTheSnapshotSwitchNeedsAScan) {
    CleanupReviewSheet& sheet = review(requestOf(2));
    // A fresh model backs up before cleanup.
    ASSERT_TRUE(model->backupBeforeCleanup());
    EXPECT_TRUE(sheet.backupToggle()->isChecked());
    // With backup on, the label ends in an ellipsis: confirming leads to a folder question.
    EXPECT_EQ(sheet.confirmButton()->label(), QStringLiteral("Back up & Move to Trash…"));
    EXPECT_TRUE(sheet.folderNote()->isVisible());
    // The height with the folder note shown, for comparison once the note hides.
    const int tall = sheet.height();

    // The toggle writes straight through to the model.
    clickBox(sheet.backupToggle());
    EXPECT_FALSE(model->backupBeforeCleanup());
    EXPECT_EQ(sheet.confirmButton()->label(), QStringLiteral("Move to Trash"));
    EXPECT_FALSE(sheet.folderNote()->isVisible());
    EXPECT_LT(sheet.height(), tall) << "the sheet fits its content";

    // The model setting flows back to the toggle and the label.
    model->setBackupBeforeCleanup(true);
    EXPECT_TRUE(sheet.backupToggle()->isChecked());
    EXPECT_EQ(sheet.confirmButton()->label(), QStringLiteral("Back up & Move to Trash…"));

    EXPECT_FALSE(sheet.snapshotToggle()->isEnabled()) << "no scan loaded";
    // A scan waits for the review: the next review has one.
    model->setCleanupRequest(nullptr);
    // The scan finishes with the sheet closed, so the next review has a loaded scan.
    finishScan(makeTree());
    CleanupReviewSheet& next = review(requestOf(2));
    EXPECT_TRUE(next.snapshotToggle()->isEnabled());
    // The snapshot toggle writes to snapshotsEnabled.
    clickBox(next.snapshotToggle());
    EXPECT_TRUE(model->snapshotsEnabled());
}

TEST_F(CleanupReviewSheetTest, NeitherButtonIsDefaultAndReturnNeverConfirms) {
    makeScreenModel();
    // A finished scan and backup off mean a confirm that went through would start a run at once.
    finishScan(makeTree());
    model->setBackupBeforeCleanup(false);
    CleanupReviewSheet& sheet = review(requestOf(2));
    for (TroveButton* button : {sheet.cancelButton(), sheet.confirmButton()}) {
        EXPECT_FALSE(button->isDefault()) << button->label().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->label().toStdString();
    }
    // The window's own views may have queries waiting; the keys must add no job to them.
    runner->runAll();
    settle();
    // Counted after the window's own queries have drained, so any new job would come from the
    // keys.
    const std::size_t jobsBefore = runner->pending();
    // Return and keypad Enter on the sheet, then Return with focus on the confirm button itself.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QTest::keyClick(&sheet, Qt::Key_Enter, Qt::KeypadModifier);
    sheet.confirmButton()->setFocus();
    QTest::keyClick(sheet.confirmButton(), Qt::Key_Return);
    settle();
    // The review is still open, no run started and no job was added.
    EXPECT_NE(model->cleanupRequest(), nullptr);
    EXPECT_FALSE(model->cleaning());
    EXPECT_EQ(runner->pending(), jobsBefore);

    // With backups on, Return does not even ask for the folder.
    model->setBackupBeforeCleanup(true);
    // Even with backups on, Return does not reach the folder question.
    QTest::keyClick(sheet.confirmButton(), Qt::Key_Return);
    EXPECT_EQ(screen->backupQuestions, 0);
}

TEST_F(CleanupReviewSheetTest, EscapeAndCancelDropTheReview) {
    CleanupReviewSheet& sheet = review(requestOf(2));
    QTest::keyClick(&sheet, Qt::Key_Escape);
    settle();
    EXPECT_EQ(model->cleanupRequest(), nullptr);
    // The sheet is gone from the content, not just hidden.
    EXPECT_EQ(content().reviewSheet(), nullptr);

    CleanupReviewSheet& again = review(requestOf(2));
    // Cancel closes it in the same way.
    QTest::mouseClick(again.cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->cleanupRequest(), nullptr);
    EXPECT_EQ(content().reviewSheet(), nullptr);
}

TEST_F(CleanupReviewSheetTest, ConfirmingAsksForTheBackupFolderAndACancelledAnswerKeepsTheReview) {
    makeScreenModel();
    finishScan(makeTree());
    CleanupReviewSheet& sheet = review(requestOf(2));
    QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
    // Backup is on, so confirming asks for a folder once. The test screen's answer chooses none.
    EXPECT_EQ(screen->backupQuestions, 1);
    settle();
    EXPECT_NE(model->cleanupRequest(), nullptr) << "no folder chosen: the review stays";
    // The same sheet instance stays open.
    EXPECT_EQ(content().reviewSheet(), &sheet);
}

// A later start hands this window a folder to scan while its review is open: the scan waits for the
// cleanup, and "Move to Trash", which stays enabled, moves; the folder is scanned once the run has ended.
TEST_F(CleanupReviewSheetTest, AScanHandedOverDuringTheReviewWaitsAndTheConfirmationStillRuns) {
    makeScreenModel();
    finishScan(makeTree());
    model->setBackupBeforeCleanup(false);
    CleanupReviewSheet& sheet = review(requestOf(2));
    // A private folder for the instance; 0700 limits it to the owner.
    const std::string state = folder.makeDir("instance");
    ::chmod(state.c_str(), 0700);
    // This window owns the instance, so later starts hand their request to it.
    SingleInstance holder(state, std::nullopt);
    ASSERT_EQ(holder.role(), SingleInstance::Role::owner);
    // Handed-over requests reach this model and window.
    holder.serve(*model, *window);
    // The canonical path, because the scan's rootPath is compared with it.
    const std::string asked = std::filesystem::canonical(folder.makeDir("asked")).string();
    {
        // Scoped so that the second instance, once it has handed the folder over, is destroyed at
        // once.
        const SingleInstance later(state, QString::fromStdString(asked), 5000);
        ASSERT_EQ(later.role(), SingleInstance::Role::handedOver);
    }
    const QString waiting = QStringLiteral("The scan of “asked” starts when the cleanup ends.");
    // Waits up to ten seconds for either outcome, so a scan that started wrongly fails the checks
    // below instead of timing out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->notice() == waiting || model->scanning(); }, 10000))
        << "the handed-over request did not reach the window";
    EXPECT_EQ(model->notice().value_or(QString()).toStdString(), waiting.toStdString());
    EXPECT_FALSE(model->scanning());
    // A waiting scan does not hold the cleanup, so the confirmation stays enabled with no wait
    // line.
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    EXPECT_TRUE(sheet.waitLabel()->isHidden());

    QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
    // The click starts the run at once, and the waiting scan stays held.
    EXPECT_TRUE(model->cleaning()) << "the click started the run";
    EXPECT_FALSE(model->scanning());
    settle();
    EXPECT_EQ(content().reviewSheet(), nullptr);
    // Runs the cleanup job. The handed-over scan then starts and completes.
    runner->runAll();
    settle();
    EXPECT_FALSE(model->cleaning());
    ASSERT_NE(model->scan(), nullptr);
    EXPECT_EQ(model->scan()->rootPath, asked) << "the folder is scanned once the run has ended";
}

// While another job holds the cleanup, the confirmation would do nothing: it is disabled, and the line
// above the buttons says what it waits for, until that job ends.
TEST_F(CleanupReviewSheetTest, WhileAnotherJobHoldsTheCleanupTheConfirmationIsDisabledAndSaysWhy) {
    struct Case {
        const char* job;
        std::function<void(AppModel&, bool)> hold;
        const char* said;
    };
    const Case cases[] = {
        {"a scan", [](AppModel& m, bool on) { m.setScanning(on); }, "Wait for the scan to finish."},
        {"staging", [](AppModel& m, bool on) { m.setStaging(on); },
         "Wait until the items are added to Cleanup."},
        {"a saved-scan job", [](AppModel& m, bool on) { m.setSnapshotBusy(on); },
         "Wait for the snapshot to finish."},
    };
    // No scan here, so only each case's flag holds the confirmation.
    makeScreenModel();
    model->setBackupBeforeCleanup(false);
    CleanupReviewSheet& sheet = review(requestOf(2));
    // Base height, to show that the wait line adds room and that its removal gives it back.
    const int height = sheet.height();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        c.hold(*model, true);
        EXPECT_FALSE(sheet.confirmButton()->isEnabled());
        EXPECT_TRUE(sheet.waitLabel()->isVisible());
        EXPECT_EQ(sheet.waitLabel()->text().toStdString(), c.said);
        // Screen readers get the same reason through the button's description.
        EXPECT_EQ(sheet.confirmButton()->accessibleDescription().toStdString(), c.said);
        EXPECT_GT(sheet.height(), height) << "the sheet makes room for the line";
        // The click is ignored while the job holds the cleanup.
        QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
        EXPECT_FALSE(model->cleaning());

        c.hold(*model, false);
        EXPECT_TRUE(sheet.confirmButton()->isEnabled());
        EXPECT_TRUE(sheet.waitLabel()->isHidden());
        EXPECT_EQ(sheet.height(), height);
    }
    // Refused entries keep it disabled whatever else holds it; their own panel says why.
    model->setCleanupRequest(requestOf(2, 1));
    settle();
    model->setStaging(true);
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    // With a refused entry, the wait line stays hidden and the blocked panel gives the reason.
    EXPECT_TRUE(sheet.waitLabel()->isHidden());
    model->setStaging(false);
    // Still disabled after staging ends, because of the refusal.
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
}

TEST_F(CleanupReviewSheetTest, ANewRequestReplacesTheContent) {
    CleanupReviewSheet& sheet = review(requestOf(2));
    // A new request while the sheet is open replaces its content in place.
    model->setCleanupRequest(requestOf(7));
    settle();
    EXPECT_EQ(content().reviewSheet(), &sheet);
    EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Move 7 items to Trash?"));
    // Seven entries: five listed, two counted.
    EXPECT_EQ(sheet.remainderLabel()->text(), QStringLiteral("And 2 more"));
}

} // namespace
} // namespace ambertrove::test
