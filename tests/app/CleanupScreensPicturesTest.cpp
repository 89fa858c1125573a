// Pictures of the Cleanup screen, the review sheet and the Duplicates result in the light and the dark
// appearance, written to the build folder's pictures to be looked at, with a few pixels checked.
#include "ScreenTestSupport.hpp"

#include "screens/CleanupHistoryList.hpp"
#include "screens/CleanupQueueList.hpp"
#include "screens/CleanupReviewSheet.hpp"
#include "screens/CleanupView.hpp"
#include "screens/DuplicateGroupCard.hpp"
#include "screens/DuplicatesView.hpp"
#include "theme/Paper.hpp"

#include <QAbstractButton>
#include <QScrollArea>

namespace ambertrove::test {
namespace {

class CleanupScreensPicturesTest : public ScreenTest {
protected:
    // The section's screen in both appearances, saved as NAME-light and NAME-dark.
    template <typename T> void grabSection(AppSection section, const QString& name) {
        // Each grab sets the appearance and settles before showing the section, so the view is
        // laid out in that appearance before the picture is taken.
        for (const bool dark : {false, true}) {
            model->setDark(dark);
            settle();
            T& view = showSection<T>(section);
            settle();
            const QImage picture = settledPicture(view);
            savePicture(picture, name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
            // The window's ground shows at the screen's top left corner.
            EXPECT_TRUE(near(picture.pixelColor(2, 2), Paper::background().resolved(dark)))
                << name.toStdString();
        }
        // Goes back to light, so later steps of the test start from the light appearance.
        model->setDark(false);
        settle();
    }
};

TEST_F(CleanupScreensPicturesTest, TheCleanupScreen) {
    // The test's folder is the home: the folders of the trashed items read as a person's.
    const ScopedVariable home("HOME", folder.path());
    makeScreenModel();
    makeWindow();
    // A long file name, so the pictures show how the row shortens it.
    const std::string plain = folder.makeFile("Downloads/installer-2024-final-really-final.iso", "p");
    const std::string kept = folder.makeFile("Pictures/holiday copy.jpg", "c");
    const std::string directory = folder.makeDir("Projects/old-build-cache");
    CleanupEntry duplicate = entryAt(kept, 2'400'000);
    // The duplicate entry names a kept copy beside it, so its row is drawn as a duplicate.
    duplicate.retainedCopies.emplace(folder.path() + "/Pictures/holiday.jpg", FileIdentity{});
    model->setQueue({entryAt("/usr/share/fonts/truetype", 12'000'000, true), duplicate,
                     entryAt(plain, 5'300'000'000), entryAt(directory, 812'000'000, true)});
    BackupReceipt backup;
    backup.id = Uuid::random();
    backup.directory = folder.path() + "/Backups/Ambertrove Backup 2023-11-14 5f2c1a0b";
    // Fixed times rather than the clock, so the pictures come out the same on every run.
    backup.createdAt = Date::fromUnixSeconds(1'700'000'000);
    model->setBackups({backup});
    // Later receipts copy this one and take new random ids, so no two rows share an id.
    TrashReceipt receipt;
    receipt.originalPath = folder.path() + "/Downloads/old-archive.zip";
    receipt.date = Date::fromUnixSeconds(1'700'000'100);
    receipt.bytes = 3'000'000;
    TrashReceipt other = receipt;
    other.id = Uuid::random();
    other.originalPath = folder.path() + "/Movies/screen recording.mov";
    other.bytes = 912'000'000;
    // Two items of one name from two folders, one of them deep: each row shows its own folder.
    TrashReceipt work = receipt;
    work.id = Uuid::random();
    work.originalPath = folder.path() + "/Documents/work/notes.txt";
    work.bytes = 4'000;
    TrashReceipt deep = work;
    deep.id = Uuid::random();
    deep.originalPath =
        folder.path() + "/Documents/personal/letters and papers/2023 tax year/household accounts/notes.txt";
    // The order given here is the row order the checks use: row 1 is `work`.
    model->setReceipts({receipt, work, deep, other});
    model->setSection(AppSection::cleanup);
    settle();
    // Settled, then queued work run, then settled again, so views that depend on that work are
    // built before the first grab.
    runner->runAll();
    settle();
    grabSection<CleanupView>(AppSection::cleanup, QStringLiteral("cleanup-screen"));
    // The whole content down to the last trashed item, in a wide and in a narrow window: the folders
    // under the trashed items' names give up their middles, the dates stay whole.
    for (const int width : {MainWindow::kDefaultSize.width(), 860}) {
        window->resize(width, window->height());
        for (const bool dark : {false, true}) {
            model->setDark(dark);
            settle();
            CleanupView& view = showSection<CleanupView>(AppSection::cleanup);
            settle();
            // The scroll area's inner widget is grabbed instead of the visible part, so every row
            // below the fold is in the picture.
            const QImage picture = settledPicture(*view.scrollArea()->widget());
            savePicture(picture, QStringLiteral("cleanup-screen-all-%1-%2")
                                     .arg(width)
                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
            CleanupHistoryList& trashed = *view.trashList();
            ASSERT_EQ(trashed.rowCount(), 4);
            for (int row = 0; row < trashed.rowCount(); ++row) {
                // For each trashed row, the muted line is built for the width its layout gives the
                // subtitle. It must still end with " · " and the whole subtitle, and the subtitle
                // must end left of the size figure.
                const CleanupHistoryList::Layout layout = trashed.layoutOf(row, trashed.rowRect(row));
                const QString line = CleanupHistoryList::mutedLine(trashed.row(row), layout.subtitle.width());
                EXPECT_TRUE(line.endsWith(QStringLiteral(" · ") + trashed.row(row).subtitle))
                    << line.toStdString();
                EXPECT_LT(layout.subtitle.right(), layout.figure.left())
                    << "the line keeps clear of the size";
            }
            // At a width of 400, the `work` row's line starts with its folder written from "~".
            EXPECT_TRUE(CleanupHistoryList::mutedLine(trashed.row(1), 400)
                            .startsWith(QStringLiteral("~/Documents/work · ")));
        }
    }
    // Size and appearance are put back before the empty and running states are grabbed.
    window->resize(MainWindow::kDefaultSize);
    model->setDark(false);
    settle();

    // The running panel over an empty queue.
    model->setQueue({});
    model->setReceipts({});
    model->setBackups({});
    grabSection<CleanupView>(AppSection::cleanup, QStringLiteral("cleanup-screen-empty"));
    // Cleaning, with a backing-up progress message, draws the running panel over the empty queue.
    model->setCleaning(true);
    model->setCleanupProgress(CleanupProgress{CleanupPhase::backingUp, "Backing up 2 of 4 items…"});
    grabSection<CleanupView>(AppSection::cleanup, QStringLiteral("cleanup-screen-running"));
}

TEST_F(CleanupScreensPicturesTest, TheReviewSheet) {
    const ScopedVariable home("HOME", folder.path());
    makeScreenModel();
    makeWindow();
    const auto grabSheet = [&](std::shared_ptr<const CleanupRequest> request, const QString& name) {
        for (const bool dark : {false, true}) {
            // The request is cleared before the appearance changes and set again afterwards, so
            // each picture shows a sheet built in that appearance.
            model->setCleanupRequest(nullptr);
            model->setDark(dark);
            settle();
            model->setCleanupRequest(request);
            settle();
            auto* sheet = qobject_cast<CleanupReviewSheet*>(content().reviewSheet());
            ASSERT_NE(sheet, nullptr);
            const QImage picture = settledPicture(*sheet);
            savePicture(picture, name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
            // The pixel at (4, 4) of the sheet must be the background colour for the appearance.
            EXPECT_TRUE(near(picture.pixelColor(4, 4), Paper::background().resolved(dark)));
        }
        model->setCleanupRequest(nullptr);
        model->setDark(false);
        settle();
    };
    auto request = std::make_shared<CleanupRequest>();
    // Two entries of one name among the listed ones, each shown with its own folder.
    const char* paths[] = {"Downloads/installer-2024-final-really-final-version-with-a-very-long-name.iso",
                           "Documents/work/notes.txt",
                           "Projects/old-build-cache",
                           "Movies/screen recording 2023-11-14 at 10.13.20.mov",
                           "Documents/personal/letters and papers/2023 tax year/household accounts/notes.txt",
                           "Projects/site/node_modules",
                           "Downloads/archive.zip"};
    // Each entry gets a seventh of the one before, with integer division: 5'300'000'000,
    // 757'142'857, 108'163'265, and down to 45'049, so the sizes span many units.
    std::int64_t size = 5'300'000'000;
    for (const char* path : paths) {
        request->entries.push_back(entryAt(folder.path() + "/" + path, size));
        size /= 7;
    }
    grabSheet(request, QStringLiteral("review-sheet"));

    // A copy of the first request plus one system entry; the `blocked` map keys that entry's path
    // to the reason shown for it.
    auto blocked = std::make_shared<CleanupRequest>(*request);
    blocked->entries.push_back(entryAt("/usr/share/fonts", 12'000'000, true));
    blocked->blocked.emplace("/usr/share/fonts",
                             "Protected system or account data — Ambertrove cannot move this to Trash.");
    grabSheet(blocked, QStringLiteral("review-sheet-blocked"));
}

TEST_F(CleanupScreensPicturesTest, TheDuplicatesResult) {
    makeScreenModel();
    makeWindow();
    const std::string root = folder.makeDir("Photos");
    for (int g = 0; g < 4; ++g) {
        // Four groups of identical content, with sizes of 200'000 × (4 − g) bytes (800'000 down to
        // 200'000) filled with 'a' to 'd'. Each has a copy in Imported, and group 0 has a third
        // copy in Imported/Again.
        const std::string content(std::size_t(200'000 * (4 - g)), char('a' + g));
        folder.makeFile("Photos/IMG_" + std::to_string(4000 + g) + ".jpg", content);
        folder.makeFile("Photos/Imported/IMG_" + std::to_string(4000 + g) + " (1).jpg", content);
        if (g == 0)
            folder.makeFile("Photos/Imported/Again/IMG_4000 copy.jpg", content);
    }
    finishScan(root);
    // A minimum of 0 MB lets these small files count as duplicates.
    model->setDuplicateMinimumMB(0);
    model->findDuplicates();
    runner->runAll();
    settle();
    ASSERT_NE(model->duplicateReport(), nullptr);
    // The found report is copied, so a skipped count and a permission issue can be added for the
    // picture without touching the model's own report.
    auto report = std::make_shared<DuplicateReport>(*model->duplicateReport());
    report->skipped = 1;
    report->issues = {root + "/locked.jpg: Permission denied"};
    model->setDuplicateReport(report);
    const DuplicateGroup& first = report->groups[0];
    // Marks the second file of the first group as the one to keep.
    model->setDuplicateKeepers({{first.id, first.files[1].path}});
    grabSection<DuplicatesView>(AppSection::duplicates, QStringLiteral("duplicates-result"));

    // The whole list, down to the comparison details, opened.
    DuplicatesView& view = showSection<DuplicatesView>(AppSection::duplicates);
    // Opens the comparison details and settles, so the grab below includes them.
    view.detailsToggle()->click();
    settle();
    // Only the light appearance is saved for the whole list.
    savePicture(settledPicture(*view.scrollArea()->widget()), QStringLiteral("duplicates-result-all-light"));
}

} // namespace
} // namespace ambertrove::test
