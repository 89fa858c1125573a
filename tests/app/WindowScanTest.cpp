// The window through a scan: "--scan" at the first showing, the live scan screen and its cards,
// cancelling, the explorer afterwards, the issues sheet, and pictures of each in both appearances.
#include "WindowTestSupport.hpp"

#include "explore/ExploreView.hpp"
#include "explore/LiveFolderGrid.hpp"
#include "explore/ScanProgressView.hpp"
#include "explore/WelcomeView.hpp"
#include "model/Formatting.hpp"
#include "scan/DiskScanner.hpp"
#include "scan/ScanFileSystem.hpp"
#include "shell/Footer.hpp"
#include "shell/MenuCommands.hpp"
#include "shell/NoticeBanner.hpp"
#include "shell/ScanIssuesSheet.hpp"
#include "shell/SettingsWindow.hpp"
#include "shell/Sidebar.hpp"
#include "widgets/BusyIndicator.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/SidebarRow.hpp"
#include "widgets/TroveButton.hpp"

#include <QAction>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>

#include <cerrno>

namespace ambertrove::test {
namespace {

// Adds helpers that reach the Explore view and build hand-made scan reports. The tests can then
// drive the live screen without waiting on a real walk.
class WindowScanTest : public WindowTest {
protected:
    [[nodiscard]] ExploreView& explore() const {
        // The cast yields null when another section is shown. The expectation records that as a
        // failure, so callers use this only while Explore is the current section.
        auto* view = qobject_cast<ExploreView*>(content().sectionView());
        EXPECT_NE(view, nullptr);
        return *view;
    }

    // Waits for the running scan to end, on the controller's signals.
    void waitForScan() {
        // The spy exists before scanning() is read, so a scanChanged sent between the check and
        // the wait is still counted. The loop waits again because the signal can fire while the
        // scan is still running. Each wait allows 20 s, and a timeout fails the test.
        QSignalSpy changes(model.get(), &AppModel::scanChanged);
        while (model->scanning())
            ASSERT_TRUE(changes.wait(20000)) << "the scan did not end";
        // Lets the window catch up with the scan's end before the caller inspects screens.
        settle();
    }

    // files defaults to zero, so file nodes built here carry no file count. Only folder nodes pass
    // one.
    static DiskNode node(const std::string& path, bool folder, std::int64_t logical, std::int64_t allocated,
                         std::int64_t files = 0) {
        DiskNode n;
        n.path = path;
        n.isDirectory = folder;
        n.logicalSize = logical;
        n.allocatedSize = allocated;
        n.fileCount = files;
        return n;
    }

    // A report of the running scan browsing `folder` with `children`.
    std::shared_ptr<const ScanProgress> report(const std::string& root, const std::string& browsed,
                                               std::vector<DiskNode> children) {
        auto progress = std::make_shared<ScanProgress>();
        // These fixed totals are what the live-screen test expects to see formatted: 12345 becomes
        // "12,345 files", 678 becomes "678 folders" and 2,500,000,000 bytes becomes "2.5 GB".
        progress->files = 12345;
        progress->folders = 678;
        progress->bytes = 2'500'000'000;
        // The path lies under the browsed folder, so a test can compare the shown path against
        // browsed plus this suffix.
        progress->path = browsed + "/deep/inside/some/file.bin";
        ScanFolderPreview preview;
        preview.rootPath = root;
        // The browsed folder itself gets zero sizes. Only its children are turned into cards.
        preview.folder = node(browsed, true, 0, 0);
        preview.children = std::move(children);
        progress->browsing = std::move(preview);
        return progress;
    }

    std::vector<std::string> shownPaths(const LiveFolderGrid& grid) {
        std::vector<std::string> paths;
        // Reads the cards back in the order the grid shows them, which is how the sort order is
        // checked.
        for (int i = 0; i < grid.count(); ++i)
            paths.push_back(grid.node(i).path);
        return paths;
    }

    void savePictures(const QString& name) {
        // Settles first so the saved picture shows the latest layout and theme.
        settle();
        savePicture(*window, name);
    }
};

TEST_F(WindowScanTest, ScanOptionShowsTheLiveScreenThenTheExplorerWithTheScansNameAndCounts) {
    const std::string root = makeTree();
    // The scan may already have ended by the time the window is up. The live-screen checks are
    // therefore made only while it still runs.
    makeModel(true);
    makeWindow({QStringLiteral("--scan"), QString::fromStdString(root)});
    EXPECT_EQ(model->scanRootPath(), root);
    if (model->scanning()) {
        EXPECT_EQ(explore().screen(), ExploreView::Screen::progress);
        EXPECT_EQ(explore().progressView()->titleText(), QStringLiteral("Scanning tree…"));
    }
    waitForScan();
    ASSERT_TRUE(model->scan());
    EXPECT_EQ(explore().screen(), ExploreView::Screen::explorer);
    EXPECT_EQ(explore().titleText(), QStringLiteral("tree"));
    const DiskNode top = *model->scan()->root();
    // makeTree's tree holds four files. The folder count is read from the result rather than
    // fixed, and the header text is built from it.
    EXPECT_EQ(top.fileCount, 4);
    EXPECT_EQ(explore().countsText(), QStringLiteral("·  4 files  ·  ") + QString::number(top.folderCount) +
                                          QStringLiteral(" folders"));
    EXPECT_EQ(explore().sizeText(), QString::fromStdString(formattedBytes(top.allocatedSize)));
    // The rescan button belongs to a reopened (historical) result, so a scan just made hides it.
    EXPECT_FALSE(explore().rescanButton()->isVisible()) << "a fresh scan";
    EXPECT_TRUE(content().inspectorShown());
    ASSERT_TRUE(model->notice());
    EXPECT_TRUE(model->notice()->startsWith(QStringLiteral("Scan complete — ")));

    // Showing the window again scans nothing more.
    window->hide();
    window->show();
    settle();
    EXPECT_FALSE(model->scanning());
}

TEST_F(WindowScanTest, ScanOptionWithoutAPathOrAttachedStartsNothing) {
    // Neither form starts a scan: "--scan" alone has no path, and the joined "--scan=path" form is
    // not read as the option followed by a path.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--scan")},
          QStringList{QStringLiteral("--scan=") + QString::fromStdString(makeTree())}}) {
        makeModel();
        makeWindow(arguments);
        EXPECT_FALSE(model->scanning());
        // The runner's start count proves no scan job was even queued, not merely that none is
        // still running.
        EXPECT_EQ(runner->startedCount(), 0u);
        EXPECT_EQ(explore().screen(), ExploreView::Screen::welcome);
        // The window is destroyed before the next round, so each argument list gets a freshly
        // built window with a new model.
        window.reset();
    }
}

TEST_F(WindowScanTest, TheLiveScreenCountsShowsCardsInSizeOrderAndBrowses) {
    const std::string root = makeTree();
    makeWindow({QStringLiteral("--scan"), QString::fromStdString(root)});
    // The scan is still reported as running here. Progress reports are then fed by hand through
    // setScanProgress.
    ASSERT_TRUE(model->scanning());
    ScanProgressView* live = explore().progressView();
    ASSERT_NE(live, nullptr);
    // Before the first report.
    EXPECT_EQ(live->content(), ScanProgressView::Content::discovering);
    // Before any report the screen is in its discovering state, with zeroed counters and an empty
    // path.
    EXPECT_EQ(live->filesText(), QStringLiteral("0 files"));
    EXPECT_EQ(live->foldersText(), QStringLiteral("0 folders"));
    EXPECT_EQ(live->bytesText(), QString::fromStdString(formattedBytes(0)));
    EXPECT_EQ(live->captionText(), QStringLiteral("Live — totals update as files are found"));
    EXPECT_EQ(live->pathText(), QString());

    // Two children of equal allocated size come in path order; logical sizes order them otherwise.
    model->setScanProgress(
        report(root, root,
               {node(root + "/media", true, 10, 5000, 3), node(root + "/big.bin", false, 900, 9000),
                node(root + "/docs", true, 20, 5000, 2), node(root + "/a.txt", false, 30, 100)}));
    // The same view pointer after an update shows that progress refreshes the screen instead of
    // rebuilding it.
    EXPECT_EQ(explore().progressView(), live) << "progress updates the screen in place";
    EXPECT_EQ(live->content(), ScanProgressView::Content::cards);
    EXPECT_EQ(live->filesText(), QStringLiteral("12,345 files"));
    EXPECT_EQ(live->foldersText(), QStringLiteral("678 folders"));
    EXPECT_EQ(live->bytesText(), QStringLiteral("2.5 GB"));
    EXPECT_EQ(live->pathText(), QString::fromStdString(root + "/deep/inside/some/file.bin"));
    // Ordering by allocated size: big.bin 9000, then docs and media both 5000, then a.txt 100. The
    // tie between docs and media falls to path order, and "docs" comes before "media".
    EXPECT_EQ(shownPaths(*live->grid()), (std::vector<std::string>{root + "/big.bin", root + "/docs",
                                                                   root + "/media", root + "/a.txt"}));
    EXPECT_FALSE(live->emptyCards()->isVisible());
    model->setLogical(true);
    // Ordering by logical size: big.bin 900, a.txt 30, docs 20, media 10, so a.txt moves from last
    // to second.
    EXPECT_EQ(shownPaths(*live->grid()), (std::vector<std::string>{root + "/big.bin", root + "/a.txt",
                                                                   root + "/docs", root + "/media"}));
    model->setLogical(false);

    // A chart view without a live chart still shows cards, with the plain caption.
    model->setStorageView(StorageView::sunburst);
    // Sunburst has no live chart, so the live screen keeps showing cards during a scan.
    EXPECT_EQ(live->content(), ScanProgressView::Content::cards);
    EXPECT_EQ(live->captionText(), QStringLiteral("Live — totals update as files are found"));

    savePictures(QStringLiteral("window-scanning-light"));

    // A file card opens the preview; a folder card browses into it while the scan goes on.
    LiveFolderGrid* grid = live->grid();
    // Card 0 is big.bin, a file, so a click asks the platform to preview it. Card 1 is docs, a
    // folder, so a click makes it the live focus.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(0).center());
    EXPECT_EQ(platform->previewed, std::vector<std::string>{root + "/big.bin"});
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(1).center());
    EXPECT_EQ(model->liveFocusPath(), root + "/docs");
    // The screen stays in its opening state until a report for the newly focused folder arrives.
    EXPECT_EQ(live->content(), ScanProgressView::Content::opening);

    // The report of the folder arrives: no children yet, then a filter that hides all of them.
    model->setScanProgress(report(root, root + "/docs", {}));
    // A report with no children still shows the cards screen, and the empty panel says nothing has
    // been found yet.
    EXPECT_EQ(live->content(), ScanProgressView::Content::cards);
    EXPECT_TRUE(live->emptyCards()->isVisible());
    EXPECT_EQ(live->emptyCards()->title(), QStringLiteral("No items discovered here yet"));
    model->setScanProgress(report(root, root + "/docs", {node(root + "/docs/a.txt", false, 3000, 4096)}));
    EXPECT_FALSE(live->emptyCards()->isVisible());
    // "zzz" matches no child, so the empty panel comes back with the filter's title and subtitle.
    model->setFilter(QStringLiteral("zzz"));
    EXPECT_TRUE(live->emptyCards()->isVisible());
    EXPECT_EQ(live->emptyCards()->title(), QStringLiteral("No matching items"));
    EXPECT_EQ(live->emptyCards()->subtitle(), QStringLiteral("Clear filters to see the other items."));
    // The filter is cleared so the dark picture below shows the card again.
    model->setFilter(QString());

    model->setDark(true);
    settle();
    // A dark switch rebuilds the content (as the theme-rebuild test shows), so the live view is
    // looked up afresh instead of reusing live.
    ASSERT_NE(explore().progressView(), nullptr);
    savePictures(QStringLiteral("window-scanning-dark"));
}

TEST_F(WindowScanTest, KeyboardActivatesTheCurrentCard) {
    const std::string root = makeTree();
    makeWindow({QStringLiteral("--scan"), QString::fromStdString(root)});
    // docs (allocated 2) sorts before a.txt (allocated 1), so docs becomes card 0.
    model->setScanProgress(
        report(root, root, {node(root + "/docs", true, 1, 2, 2), node(root + "/a.txt", false, 1, 1)}));
    LiveFolderGrid* grid = explore().progressView()->grid();
    grid->setFocus();
    // From no current card, the Right key makes the first card current, at index 0.
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentIndex(), 0);
    // Return activates the current card the same way a click does, so the folder becomes the live
    // focus.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(model->liveFocusPath(), root + "/docs");
}

TEST_F(WindowScanTest, CancellingTheScanLeavesItsNoticeAndTheWelcomeScreen) {
    const std::string root = makeTree();
    makeWindow({QStringLiteral("--scan"), QString::fromStdString(root)});
    ScanProgressView* live = explore().progressView();
    ASSERT_NE(live, nullptr);
    // The cancel button is pressed before any report arrives, while no earlier result exists.
    QTest::mouseClick(live->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(model->scanning());
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(*model->notice(), QStringLiteral("Scan cancelled. Choose a location to start again."));
    EXPECT_TRUE(content().noticeBanner()->isVisible());
    EXPECT_EQ(content().noticeBanner()->text(), *model->notice());
    // With no earlier result to fall back on, the window returns to the welcome screen.
    EXPECT_EQ(explore().screen(), ExploreView::Screen::welcome);
    // The cancelled job's end changes nothing.
    runner->runAll();
    // Running the cancelled job to its end must not install its result.
    EXPECT_FALSE(model->scan());

    // With a finished scan, a cancelled rescan keeps it.
    finishScan(root);
    // refresh rescans the finished root and shows the progress screen. Cancelling it through the
    // menu action then keeps the earlier result.
    model->refresh();
    settle();
    EXPECT_EQ(explore().screen(), ExploreView::Screen::progress);
    window->commands()->action(QStringLiteral("Cancel Scan"))->trigger();
    settle();
    EXPECT_EQ(*model->notice(), QStringLiteral("Scan cancelled. Your previous result is still available."));
    EXPECT_EQ(explore().screen(), ExploreView::Screen::explorer);
}

TEST_F(WindowScanTest, TheIssuesSheetListsTheSkippedPaths) {
    const std::string root = makeTree();
    // The hooks fail opening the docs folder and reading big.bin's status with EACCES, while every
    // other path succeeds. The two failures become the two skipped paths.
    auto hooks = std::make_shared<ScanFileSystem>();
    hooks->open = [root](const std::string& path) {
        return path == root + "/docs" ? EACCES : 0;
    };
    hooks->status = [root](const std::string& path, FileStatus&) {
        return path == root + "/big.bin" ? EACCES : 0;
    };
    // Set before the window is made, so every scan it starts walks through the failing hooks.
    services.scan = [hooks](const std::string& path, const CancellationFlag& cancellation,
                            const ScanNavigation* navigation, const DiskScanner::ProgressCallback& progress,
                            const DiskScanner::WalkedCallback& walked) {
        return DiskScanner(hooks).scan(path, cancellation, navigation, progress, walked);
    };
    makeWindow();
    finishScan(root);
    ASSERT_TRUE(model->scan());
    EXPECT_EQ(model->scan()->skippedCount, 2);
    // The completion notice names the skip count, and the banner offers a Details button only
    // because paths were skipped.
    EXPECT_EQ(*model->notice(), QStringLiteral("Scan complete — 2 paths skipped."));
    NoticeBanner* banner = content().noticeBanner();
    ASSERT_TRUE(banner->detailsButton()->isVisible());
    QTest::mouseClick(banner->detailsButton(), Qt::LeftButton);
    EXPECT_TRUE(model->showIssues());
    settle();
    ScanIssuesSheet* sheet = content().issuesSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), ScanIssuesSheet::kWidth);
    // Opening the details sheet leaves the notice in place.
    EXPECT_TRUE(model->notice()) << "Details keeps the notice";
    std::set<QString> paths;
    for (int row = 0; row < sheet->issues()->rowCount(); ++row) {
        const QModelIndex index = sheet->issues()->index(row);
        paths.insert(index.data(ScanIssueList::PathRole).toString());
        // EACCES is reported with its standard "Permission denied" text.
        EXPECT_EQ(index.data(ScanIssueList::MessageRole).toString(), QStringLiteral("Permission denied"));
    }
    // Compared as a set because the order of the sheet's rows is not fixed.
    EXPECT_EQ(paths, (std::set<QString>{QString::fromStdString(root + "/big.bin"),
                                        QString::fromStdString(root + "/docs")}));
    EXPECT_TRUE(sheet->doneButton()->isDefault());
    savePicture(*sheet, QStringLiteral("window-issues-sheet"));

    // Return presses the default Done button, which closes the sheet. After settling, the sheet is
    // destroyed.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_FALSE(model->showIssues());
    settle();
    EXPECT_EQ(content().issuesSheet(), nullptr);

    // Opened by the controller, closed by it.
    model->setShowIssues(true);
    // The sheet also follows the model's flag directly, without any click.
    settle();
    ASSERT_NE(content().issuesSheet(), nullptr);
    model->setShowIssues(false);
    settle();
    EXPECT_EQ(content().issuesSheet(), nullptr);
}

TEST_F(WindowScanTest, TheIssuesSheetWithoutAScanListsNothingAndStillCloses) {
    makeWindow();
    model->setShowIssues(true);
    settle();
    ScanIssuesSheet* sheet = content().issuesSheet();
    ASSERT_NE(sheet, nullptr);
    // Without a scan the issue list is empty, and Done still clears the flag.
    EXPECT_EQ(sheet->issues()->rowCount(), 0);
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(model->showIssues());
}

TEST_F(WindowScanTest, TheExplorerHeaderFollowsTheSizeModeAndTheFocus) {
    const std::string root = makeTree();
    makeWindow();
    finishScan(root);
    const DiskNode top = *model->scan()->root();
    EXPECT_EQ(explore().sizeText(), QString::fromStdString(formattedBytes(top.allocatedSize)));
    model->setLogical(true);
    // The header's size follows the size mode: the allocated total first, then the logical total.
    EXPECT_EQ(explore().sizeText(), QString::fromStdString(formattedBytes(top.logicalSize)));
    EXPECT_EQ(explore().titleText(), QStringLiteral("tree"));
    // Focusing docs retitles the header and recounts from that folder's node: 2 files, plus its
    // own folder count.
    model->focus(*model->scan()->nodes.node(root + "/docs"));
    EXPECT_EQ(explore().titleText(), QStringLiteral("docs"));
    EXPECT_EQ(explore().countsText(),
              QStringLiteral("·  2 files  ·  ") +
                  QString::number(model->scan()->nodes.node(root + "/docs")->folderCount) +
                  QStringLiteral(" folders"));
    // Marking the result historical shows the rescan button. Pressing it starts a new scan and
    // switches to the progress screen.
    model->setIsHistorical(true);
    EXPECT_TRUE(explore().rescanButton()->isVisible());
    QTest::mouseClick(explore().rescanButton(), Qt::LeftButton);
    EXPECT_TRUE(model->scanning());
    settle();
    EXPECT_EQ(explore().screen(), ExploreView::Screen::progress);
}

TEST_F(WindowScanTest, NoSidebarTextIsCutAtAnyWindowSizeDownToTheMinimum) {
    // Quick wins with long titles, and a sidebar taller than the window so that it scrolls.
    const std::string root = makeTree();
    // These files add quick wins with long titles and make the sidebar taller than a minimum-size
    // window.
    folder.makeFileOfSize("tree/.gradle/caches/a.bin", 30000);
    folder.makeFileOfSize("tree/app/node_modules/m/index.js", 20000);
    folder.makeFileOfSize("tree/.cache/x.bin", 20000);
    folder.makeFileOfSize("tree/Downloads/setup.iso", 20000);
    makeWindow({}, MainWindow::kMinimumSize);
    finishScan(root);
    Sidebar& sidebar = *content().sidebar();
    for (const QSize size : {MainWindow::kMinimumSize, QSize(1440, 940), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        settle();
        if (size == MainWindow::kMinimumSize) {
            // At the minimum size the sidebar must scroll, and it does so through its overlay bar.
            EXPECT_TRUE(sidebar.overlayScrollBar()->isVisible()) << "the sidebar scrolls at this height";
        }
        // The standard vertical bar stays hidden at every size, so the text column keeps its full
        // width.
        EXPECT_FALSE(sidebar.verticalScrollBar()->isVisible()) << "the bar takes no width from the column";
        std::vector<QWidget*> texts;
        for (TroveButton* button : sidebar.findChildren<TroveButton*>())
            texts.push_back(button);
        for (SidebarRow* row : sidebar.findChildren<SidebarRow*>())
            texts.push_back(row);
        ASSERT_FALSE(sidebar.quickWinRows().empty());
        for (QWidget* text : texts) {
            // isVisibleTo measures against the sidebar, so rows scrolled out of view are still
            // checked.
            if (text->isVisibleTo(&sidebar)) {
                // A width below the size hint would cut the text, so every visible button and row
                // must be at least its hint wide.
                EXPECT_GE(text->width(), text->sizeHint().width())
                    << text->metaObject()->className() << " " << text->accessibleName().toStdString();
            }
        }
    }
    window->resize(MainWindow::kMinimumSize);
    savePictures(QStringLiteral("window-sidebar-minimum"));
}

TEST_F(WindowScanTest, TheWelcomeScreenReopensTheNewestSavedScan) {
    const std::string root = makeTree();
    makeWindow();
    finishScan(root);
    model->setSnapshotsEnabled(true);
    window->commands()->action(QStringLiteral("Save Current Scan Snapshot"))->trigger();
    // Saving is asynchronous. While it runs, the footer shows the snapshot status.
    EXPECT_TRUE(model->snapshotBusy());
    EXPECT_EQ(content().footer()->shownStatus(), model->snapshotStatus());
    runner->runAll();
    // Both the save job and the state work must finish before the snapshot shows in the list.
    finishStateWork();
    ASSERT_EQ(model->snapshots().size(), 1u);

    // The next start finds the saved scan.
    window.reset();
    // A new model and window stand in for the next start. They find the saved scan on their own.
    makeModel();
    makeWindow();
    WelcomeView* welcome = explore().welcomeView();
    ASSERT_NE(welcome, nullptr);
    ASSERT_NE(welcome->openLastButton(), nullptr);
    EXPECT_TRUE(welcome->openLastButton()->isEnabled());
    EXPECT_FALSE(welcome->busyIndicator()->isVisible());
    savePictures(QStringLiteral("window-welcome-saved-light"));
    QTest::mouseClick(welcome->openLastButton(), Qt::LeftButton);
    // Opening the last scan marks the model busy, disables the button and shows the busy indicator
    // until the job is run.
    EXPECT_TRUE(model->snapshotBusy());
    EXPECT_FALSE(welcome->openLastButton()->isEnabled());
    EXPECT_TRUE(welcome->busyIndicator()->isVisible());
    runner->runAll();
    settle();
    EXPECT_EQ(explore().screen(), ExploreView::Screen::explorer);
    // A reopened snapshot is historical, so the rescan button shows.
    EXPECT_TRUE(model->isHistorical());
    EXPECT_TRUE(explore().rescanButton()->isVisible());
    EXPECT_EQ(explore().titleText(), QStringLiteral("tree"));
}

TEST_F(WindowScanTest, PicturesOfTheWindowInBothAppearances) {
    makeWindow();
    ASSERT_NE(explore().welcomeView(), nullptr);
    // Without saved scans the welcome view creates no open-last button at all.
    EXPECT_EQ(explore().welcomeView()->openLastButton(), nullptr) << "no saved scans";
    savePictures(QStringLiteral("window-welcome-light"));
    // The sample point sits at the bottom centre, 60 px up, where the welcome content leaves the
    // window's background.
    const QImage welcome = window->grab().toImage();
    // The window's background is the theme's.
    EXPECT_TRUE(near(welcome.pixelColor(welcome.width() / 2, welcome.height() - 60),
                     Paper::background().resolved(false)));

    const std::string root = makeTree();
    finishScan(root);
    // The notice is cleared so the light explorer picture shows the toast instead of the banner.
    model->setNotice(std::nullopt);
    model->setToast(TroveToast{Uuid::random(), QStringLiteral("Saved scan"),
                               QStringLiteral("Kept in Snapshots"), TroveToastAction::cleanup,
                               QStringLiteral("Review")});
    savePictures(QStringLiteral("window-explorer-light"));
    model->setToast(std::nullopt);
    model->setNotice(QStringLiteral("Scan complete — 0.1 seconds."));
    model->setDark(true);
    settle();
    savePictures(QStringLiteral("window-explorer-dark"));
    const QImage dark = window->grab().toImage();
    QColor tint = Paper::panel().resolved(true);
    // The panel colour at 45% opacity, laid over the dark background, gives the colour expected 8
    // px from the right edge and 250 px from the bottom, inside the inspector column.
    tint.setAlphaF(0.45f);
    EXPECT_TRUE(near(dark.pixelColor(dark.width() - 8, dark.height() - 250),
                     over(tint, Paper::background().resolved(true))))
        << "the inspector column's background: the panel colour tints the window's";
    model->setSection(AppSection::monitor);
    // 1100 is the minimum width, so this picture shows the monitor at its narrowest.
    window->resize(1100, 720);
    settle();
    savePictures(QStringLiteral("window-monitor-dark-narrow"));

    window->openSettings();
    settle();
    savePicture(*window->settingsWindow(), QStringLiteral("window-settings-dark"));
    // The settings window is fetched again after the light switch, so this picture shows it in its
    // light appearance.
    model->setDark(false);
    settle();
    savePicture(*window->settingsWindow(), QStringLiteral("window-settings-light"));
}

} // namespace
} // namespace ambertrove::test
