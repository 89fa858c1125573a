/*
 * Tests the sidebar at three levels. First come the pure figures behind it: the disk meter's used
 * share, the file-type bar's blocks and the quick-win counts. Next is the Sidebar over a scripted
 * controller from ScanFixture, whose scans finish only when runScan is called. Last is the Sidebar
 * over a real AppModel with its own threads, scanning a temporary home tree. Tests change the
 * model (scans, recent folders, monitor readings, sections, focus) and then read back which
 * sections show, row labels, tooltips, accessibility text and painted pixels. Clicks go through
 * QTest, and their effect is read from the model or from the recording platform.
 */
#include "ScanTestSupport.hpp"
#include "WidgetTestSupport.hpp"

#include "model/Formatting.hpp"
#include "shell/DiskMeter.hpp"
#include "shell/FileTypeSummary.hpp"
#include "shell/QuickWinRow.hpp"
#include "shell/Sidebar.hpp"
#include "shell/SidebarLink.hpp"
#include "support/TempDir.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/SectionCaption.hpp"
#include "widgets/SelectablePath.hpp"
#include "widgets/SidebarRow.hpp"
#include "widgets/TroveButton.hpp"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

using test::ModelFixture;
using test::near;

// The tooltip of a path: escaped, shown exactly.
QString plainToolTipOf(const std::string& path) {
    // Wraps the HTML-escaped path in a pre-wrap paragraph, so a path holding "<b>" or "&" shows as
    // typed and keeps its spaces.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + QString::fromStdString(path).toHtmlEscaped() +
           QStringLiteral("</p>");
}

// The notices the controller gives when a place is clicked with no scan, or with a folder outside
// the current scan.
const QString kNoScanNotice = QStringLiteral("Choose Scan Entire Computer to load your folders.");
const QString kNotInScanNotice =
    QStringLiteral("This folder isn’t in the current scan — use Scan Entire Computer or Scan Folder.");

// ---- Pure figures ----

// As df shows a volume: the root reserve is neither used nor free, and Use% is the share of what the user
// can reach, rounded up.
TEST(SidebarFigures, MeterFiguresFollowTheVolume) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kBlock = 4096;
    struct Case {
        const char* name;
        std::int64_t total;
        std::int64_t free;
        std::int64_t reserved;
        std::int64_t used;
        double fraction;
        const char* percent;
    };
    // Worked cases, with used = total − free − reserved: 1000 total, 200 free and 50 reserved
    // leaves 750 used out of the 950 a user can reach, 78.9 %, shown as "79%". A third reads "34%"
    // and 99.1 % reads "100%". Negative or oversized inputs clamp to zero instead of overflowing,
    // as "extremes saturate" and "a reserve larger than the rest" show.
    const std::vector<Case> cases{
        {"a quarter free", 1000, 250, 0, 750, 0.75, "75%"},
        {"nothing free", 1000, 0, 0, 1000, 1.0, "100%"},
        {"all free", 1000, 1000, 0, 0, 0.0, "0%"},
        {"free larger than total", 1000, 1500, 0, 0, 0.0, "0%"},
        {"a third used rounds up", 3, 2, 0, 1, 1.0 / 3.0, "34%"},
        {"two thirds used rounds up", 3, 1, 0, 2, 2.0 / 3.0, "67%"},
        {"under one percent reads one", 1000, 996, 0, 4, 0.004, "1%"},
        {"just over 99 percent reads 100", 1000, 9, 0, 991, 0.991, "100%"},
        {"total of one byte", 1, 0, 0, 1, 1.0, "100%"},
        {"total of zero", 0, 0, 0, 0, 0.0, "0%"},
        {"total of zero with free", 0, 10, 0, 0, 0.0, "0%"},
        {"negative total", -5, 0, 0, 0, 0.0, "0%"},
        {"negative free counts as none", 100, -50, 0, 100, 1.0, "100%"},
        {"extremes saturate", kMax, kMin, 0, kMax, 1.0, "100%"},
        {"a reserve is neither used nor free", 1100, 250, 100, 750, 0.75, "75%"},
        {"a reserve raises the share", 1000, 200, 50, 750, 750.0 / 950.0, "79%"},
        {"all but the reserve used", 1000, 0, 50, 950, 1.0, "100%"},
        {"a reserve larger than the rest", 100, 50, 80, 0, 0.0, "0%"},
        {"a reserve at the far end", kMax, kMax, kMax, 0, 0.0, "0%"},
        // df on ext4 with a 5 % root reserve: Size 270.55 GB, Used 154.26 GB, Avail 102.76 GB, Use% 61.
        {"ext4 with a 5% reserve", 66'052'000 * kBlock, 25'088'000 * kBlock, 3'302'600 * kBlock,
         37'661'400 * kBlock, 37'661'400.0 / 62'749'400.0, "61%"},
    };
    // Each case goes through meterFigures alone, with no widget, and the case name is printed when
    // it fails.
    for (const Case& c : cases) {
        VolumeInfo volume;
        volume.total = c.total;
        volume.free = c.free;
        volume.reserved = c.reserved;
        const MeterFigures figures = meterFigures(volume);
        EXPECT_EQ(figures.used, c.used) << c.name;
        EXPECT_NEAR(figures.fraction, c.fraction, 1e-9) << c.name;
        EXPECT_EQ(figures.percentText, QString::fromLatin1(c.percent)) << c.name;
    }
    // The ring starts empty, as a volume with nothing on it.
    DiskMeterRing ring;
    // A new ring, before any reading, shows zero used and says "0% used" to a screen reader.
    EXPECT_EQ(ring.figures(), (MeterFigures{0, 0.0, QStringLiteral("0%")}));
    EXPECT_EQ(ring.accessibleName(), "0% used");
}

TEST(SidebarFigures, FileTypeBlocksShareTheWidthLeftByTheGaps) {
    using Totals = std::map<FileCategory, std::int64_t>;
    struct Case {
        const char* name;
        Totals totals;
        double width;
        std::vector<FileTypeBlock> blocks;
    };
    // Blocks are placed in category order with a 1-pixel gap between neighbours, and they share
    // the width left after the gaps by bytes. In 81 px one gap leaves 80, so video (100 of 400
    // bytes) gets 20 at x 0 and other gets 60 at x 21. Seven equal categories in 76 px leave 70,
    // which is 10 each at 0, 11, 22 and so on. Zero-byte categories are dropped. When the gaps
    // take more than the width, widths become 0 but the positions still step by the gap.
    const std::vector<Case> cases{
        {"nothing", {}, 100, {}},
        {"one category takes the full width",
         {{FileCategory::image, 500}},
         100,
         {{FileCategory::image, 500, 0, 100}}},
        {"a category below one byte is left out",
         {{FileCategory::image, 500}, {FileCategory::video, 0}},
         100,
         {{FileCategory::image, 500, 0, 100}}},
        {"two categories in category order",
         {{FileCategory::other, 300}, {FileCategory::video, 100}},
         81,
         {{FileCategory::video, 100, 0, 20}, {FileCategory::other, 300, 21, 60}}},
        {"every category: six gaps",
         {{FileCategory::video, 1},
          {FileCategory::audio, 1},
          {FileCategory::image, 1},
          {FileCategory::document, 1},
          {FileCategory::developer, 1},
          {FileCategory::archive, 1},
          {FileCategory::other, 1}},
         76,
         {{FileCategory::video, 1, 0, 10},
          {FileCategory::audio, 1, 11, 10},
          {FileCategory::image, 1, 22, 10},
          {FileCategory::document, 1, 33, 10},
          {FileCategory::developer, 1, 44, 10},
          {FileCategory::archive, 1, 55, 10},
          {FileCategory::other, 1, 66, 10}}},
        {"one byte in all: the denominator stays one",
         {{FileCategory::audio, 1}},
         50,
         {{FileCategory::audio, 1, 0, 50}}},
        {"narrower than the gaps",
         {{FileCategory::video, 1}, {FileCategory::audio, 1}},
         0.5,
         {{FileCategory::video, 1, 0, 0}, {FileCategory::audio, 1, 1, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<FileTypeBlock> blocks = fileTypeBlocks(c.totals, c.width);
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.name;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].category, c.blocks[i].category) << c.name << " " << i;
            EXPECT_EQ(blocks[i].bytes, c.blocks[i].bytes) << c.name << " " << i;
            EXPECT_NEAR(blocks[i].x, c.blocks[i].x, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(blocks[i].width, c.blocks[i].width, 1e-9) << c.name << " " << i;
        }
    }
}

// Only a count of one is singular, and counts are not grouped: 1234 reads "1234 items".
TEST(SidebarFigures, QuickWinCountsReadItemOrItems) {
    const std::vector<std::pair<std::int64_t, const char*>> cases{
        {0, "0 items"}, {1, "1 item"}, {2, "2 items"}, {1234, "1234 items"}};
    for (const auto& [items, text] : cases)
        EXPECT_EQ(QuickWinRow::countText(items), QString::fromLatin1(text)) << items;
}

// ---- The sidebar over a scripted controller ----

class SidebarScripted : public test::ScanFixture {
protected:
    // Fixes the theme, light appearance, reduced motion and built-in icons, so texts, colours and
    // layout do not depend on the desktop running the tests.
    void SetUp() override {
        setCurrentTheme(AppTheme::paper);
        Appearance::setDark(false);
        Appearance::setReducedMotion(true);
        Icons::setThemeIconsEnabled(false);
    }
    // The sidebar is destroyed before the fixture's teardown, because it was built over the
    // fixture's model.
    void TearDown() override {
        sidebar.reset();
        Appearance::setReducedMotion(std::nullopt);
        Icons::setThemeIconsEnabled(true);
        ScanFixture::TearDown();
    }

    // The sidebar is sized to its fixed width and shown, so its layout and the isVisible checks
    // below work as in a window.
    Sidebar& makeSidebar(AppModel& m) {
        sidebar = std::make_unique<Sidebar>(m, std::string(test::kHome));
        sidebar->resize(Sidebar::kWidth, 900);
        sidebar->show();
        return *sidebar;
    }

    std::unique_ptr<Sidebar> sidebar;
};

// Checks only the widget's own hidden flag, so a section counts as shown even when an ancestor is
// not visible, and a null widget counts as not shown.
bool shown(const QWidget* widget) {
    return widget && !widget->isHidden();
}

// With no scan, Places, Recent, Current View, Quick Wins and File Types all stay hidden. Clicking
// Home does not disable any button; it only leaves the "no scan" notice.
TEST_F(SidebarScripted, WithoutAScanOnlyTheScanGroupRecentMeterAndHelpShow) {
    AppModel& m = makeModel();
    Sidebar& s = makeSidebar(m);
    EXPECT_FALSE(shown(s.placesSection()));
    EXPECT_FALSE(shown(s.recentSection()));
    EXPECT_TRUE(shown(s.meterSection()));
    EXPECT_FALSE(shown(s.currentViewSection()));
    EXPECT_FALSE(shown(s.quickWinsSection()));
    EXPECT_FALSE(shown(s.fileTypesSection()));
    EXPECT_TRUE(shown(s.accessHelp()));
    EXPECT_TRUE(s.accessHelp()->isInert());
    EXPECT_EQ(s.accessHelp()->label(), "Folder Access");

    // Home and the volumes leave the controller's notice without a scan; nothing is disabled.
    QTest::mouseClick(s.homeButton(), Qt::LeftButton);
    EXPECT_EQ(m.notice(), kNoScanNotice);
    EXPECT_TRUE(s.homeButton()->isEnabled());
    EXPECT_TRUE(s.folderButton()->isEnabled());
}

// The other desktop's privacy setting has no pane here: its line is help, which says so where a person
// hovers and where a screen reader reads, and a click on it does nothing.
TEST_F(SidebarScripted, TheFolderAccessLineSaysWhatAmbertroveReads) {
    const QString help = QStringLiteral("Ambertrove reads what your user account may read; folders it cannot "
                                        "read are listed in the scan's details.");
    // Only the help text is shared between the tooltip and the accessible description; the
    // accessible name is the visible label.
    AppModel& m = makeModel();
    Sidebar& s = makeSidebar(m);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    SidebarLink* link = s.accessHelp();
    ASSERT_TRUE(link->isVisible());
    EXPECT_TRUE(link->isInert());
    EXPECT_EQ(link->label(), "Folder Access");
    EXPECT_EQ(link->toolTip(), plainToolTipOf(help.toStdString()));
    EXPECT_EQ(link->accessibleName(), "Folder Access");
    EXPECT_EQ(link->accessibleDescription(), help);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(link);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Description), help);

    // The pointer reaches it, so hovering shows the help.
    const QPoint centre = link->rect().center();
    // Confirms no other widget covers the link at its centre, so the hover below reaches it as a
    // pointer would.
    EXPECT_EQ(link->window()->childAt(link->mapTo(link->window(), centre)), link);
    // A ToolTip help event sent straight to the link stands in for the pointer resting on it.
    QHelpEvent hover(QEvent::ToolTip, centre, link->mapToGlobal(centre));
    QApplication::sendEvent(link, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), link->toolTip());
    QToolTip::hideText();

    // Nothing happens on a click, and the keyboard passes it by.
    QSignalSpy clicked(link, &QAbstractButton::clicked);
    // The click must emit no clicked signal and leave the link not pressed, and with no focus the
    // keyboard's tab order skips it.
    QTest::mouseClick(link, Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicked.size(), 0);
    EXPECT_FALSE(link->isDown());
    EXPECT_EQ(link->focusPolicy(), Qt::NoFocus);
}

// Scan Entire Computer is disabled only while cleaning runs; otherwise a click starts a scan of
// "/".
TEST_F(SidebarScripted, ScanEntireComputerScansTheWholeDiskAndIsDisabledOnlyWhileCleaning) {
    AppModel& m = makeModel();
    Sidebar& s = makeSidebar(m);
    EXPECT_EQ(s.scanButton()->buttonStyle(), (TroveButtonStyle{true, false}));
    m.setCleaning(true);
    EXPECT_FALSE(s.scanButton()->isEnabled());
    m.setCleaning(false);
    EXPECT_TRUE(s.scanButton()->isEnabled());
    QTest::mouseClick(s.scanButton(), Qt::LeftButton);
    EXPECT_TRUE(m.scanning());
    EXPECT_EQ(m.scanRootPath(), "/");
}

// With a scan loaded, the folder button asks the platform once and, given a folder inside the
// scan, focuses it rather than starting a new scan.
TEST_F(SidebarScripted, FolderOpensThePanelForAFolderOfTheScan) {
    results["/r"] = test::sampleScan();
    AppModel& m = makeModel();
    m.startScan("/r", false);
    runScan();
    Sidebar& s = makeSidebar(m);
    platform->answer = "/r/x";
    QTest::mouseClick(s.folderButton(), Qt::LeftButton);
    EXPECT_EQ(platform->prompts.size(), 1u);
    EXPECT_FALSE(m.scanning());
    EXPECT_EQ(m.focusPath(), "/r/x");
}

TEST_F(SidebarScripted, RecentListsTheThreeNewestAndNamesTheHomeFolderHome) {
    AppModel& m = makeModel();
    Sidebar& s = makeSidebar(m);
    // Six folders are given, but only the first three become rows.
    m.setRecent({std::string(test::kHome), "/media/u/Big & <b>bold", "/srv/data/", "/a", "/b", "/c"});
    ASSERT_TRUE(shown(s.recentSection()));
    ASSERT_EQ(s.recentRows().size(), 3u);
    EXPECT_EQ(s.recentRows()[0]->label(), "Home");
    EXPECT_EQ(s.recentRows()[1]->label(), "Big & <b>bold");
    // The label keeps the single "&", while the button text doubles it so Qt does not take it as a
    // shortcut marker.
    EXPECT_EQ(s.recentRows()[1]->text(), "Big && <b>bold");
    EXPECT_EQ(s.recentRows()[1]->toolTip(),
              "<p style='white-space:pre-wrap'>/media/u/Big &amp; &lt;b&gt;bold</p>");
    // The trailing slash of "/srv/data/" is dropped before the last part is taken as the label.
    EXPECT_EQ(s.recentRows()[2]->label(), "data");
    EXPECT_EQ(s.recentRows()[2]->symbol(), "clock.arrow.circlepath");

    // A recent folder opens in the scan; without one, where there is nothing to open it in, it is scanned
    // again.
    QTest::mouseClick(s.recentRows()[2], Qt::LeftButton);
    // No scan is loaded here, so the click starts a scan of the path exactly as it was given,
    // trailing slash and all, with no notice.
    EXPECT_TRUE(m.scanning());
    EXPECT_EQ(m.scanRootPath(), "/srv/data/");
    EXPECT_EQ(m.notice(), std::nullopt);

    // An empty recent list hides the section and removes its rows.
    m.setRecent({});
    EXPECT_FALSE(shown(s.recentSection()));
    EXPECT_TRUE(s.recentRows().empty());
}

TEST_F(SidebarScripted, TheVolumesMenuIsFilledFromTheLatestReadingWhenItOpens) {
    AppModel& m = makeModel();
    Sidebar& s = makeSidebar(m);
    MonitorSample sample;
    sample.volumes = {{"/", "root", 1000, 400, 0}, {"/media/u/A & B", "A & B", 64, 32, 0}};
    m.activity().record(sample);
    // Recording a reading does not touch the menu; its actions are built only when it opens.
    EXPECT_TRUE(s.volumesMenu()->actions().isEmpty()); // not before it opens

    QTest::mouseClick(s.volumesButton(), Qt::LeftButton);
    ASSERT_TRUE(s.volumesMenu()->isVisible());
    const QList<QAction*> actions = s.volumesMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "root · /");
    // The menu reads "name · mount point", with "&" doubled in both parts so it shows as text
    // rather than a shortcut.
    EXPECT_EQ(actions[1]->text(), "A && B · /media/u/A && B");
    s.volumesMenu()->hide();

    // A newer reading is what the menu shows the next time.
    sample.volumes.pop_back();
    m.activity().record(sample);
    QTest::mouseClick(s.volumesButton(), Qt::LeftButton);
    ASSERT_EQ(s.volumesMenu()->actions().size(), 1);
    s.volumesMenu()->actions()[0]->trigger();
    // Choosing a volume with no scan loaded leaves the same "no scan" notice as Home.
    EXPECT_EQ(m.notice(), kNoScanNotice);
    s.volumesMenu()->hide();

    // With no volumes the menu is empty and still opens.
    m.activity().record(MonitorSample{});
    QTest::mouseClick(s.volumesButton(), Qt::LeftButton);
    EXPECT_TRUE(s.volumesMenu()->actions().isEmpty());
    s.volumesMenu()->hide();
}

TEST_F(SidebarScripted, TheMeterFollowsTheMonitorsReadings) {
    AppModel& m = makeModel();
    Sidebar& s = makeSidebar(m);
    struct Case {
        VolumeInfo volume;
        double fraction;
        const char* percent;
        const char* used;
    };
    // In the "Odd" case free (4000) exceeds total (1000), so used reads 0 bytes and the share 0.
    // The reserve case expects the share used ÷ (used + free) and "154.26 GB" used.
    const std::vector<Case> cases{
        {{"/", "Data", 500'000'000'000, 125'000'000'000, 0}, 0.75, "75%", "375 GB"},
        {{"/", "Odd", 1000, 4000, 0}, 0.0, "0%", "0 bytes"},
        {{"/", "Empty", 0, 0, 0}, 0.0, "0%", "0 bytes"},
        // df on ext4 with a 5 % root reserve: Size 270.55 GB, Used 154.26 GB, Avail 102.76 GB, Use% 61.
        {VolumeInfo::fromBlocks("/", "Reserve", FileSystemBlocks{66'052'000, 28'390'600, 25'088'000, 4096}),
         37'661'400.0 / (37'661'400.0 + 25'088'000.0), "61%", "154.26 GB"},
    };
    for (const Case& c : cases) {
        MonitorSample sample;
        sample.volumes = {c.volume};
        m.activity().record(sample);
        EXPECT_EQ(s.meterCaption()->trailing(), QString::fromStdString(c.volume.name));
        EXPECT_TRUE(shown(s.meterRing()));
        EXPECT_FALSE(shown(s.meterReading()));
        EXPECT_NEAR(s.meterRing()->figures().fraction, c.fraction, 1e-9) << c.volume.name;
        EXPECT_EQ(s.meterRing()->figures().percentText, c.percent) << c.volume.name;
        // Total and Free show the volume's own fields formatted, while Used shows the derived
        // figure.
        EXPECT_EQ(s.diskLine(0)->bytesText(), QString::fromStdString(formattedBytes(c.volume.total)));
        EXPECT_EQ(s.diskLine(1)->bytesText(), c.used) << c.volume.name;
        EXPECT_EQ(s.diskLine(2)->bytesText(), QString::fromStdString(formattedBytes(c.volume.free)));
    }
    EXPECT_EQ(s.diskLine(0)->title(), "Total");
    EXPECT_EQ(s.diskLine(1)->title(), "Used");
    EXPECT_EQ(s.diskLine(2)->title(), "Free");
}

// The volume mounted at "/" is the computer wherever the sidebar names a volume or a folder: the meter's
// caption, the volumes menu and the recent folders; every other volume keeps its folder's name.
TEST_F(SidebarScripted, TheRootVolumeIsNamedTheComputer) {
    test::TempDir dir;
    const std::string data = dir.makeDir("data");
    // Reads two mounts from a file in the mounts-table format: "/" and the temporary data folder.
    const std::vector<VolumeInfo> mounted = VolumeInfo::mounted(
        dir.makeFile("mounts", "/dev/sda1 / ext4 rw 0 0\n/dev/sda2 " + data + " xfs rw 0 0\n"));
    ASSERT_EQ(mounted.size(), 2u);
    AppModel& m = makeModel();
    Sidebar& s = makeSidebar(m);
    // Before any reading the meter reads "/" itself.
    EXPECT_EQ(s.meterCaption()->trailing(), "Computer");

    struct Case {
        const char* name;
        std::vector<VolumeInfo> volumes;
        std::optional<std::string> scanned;
        const char* caption;
    };
    const std::vector<Case> cases{
        {"the first volume of the reading, without a scan", mounted, std::nullopt, "Computer"},
        {"the volume that holds the scan", mounted, data, "data"},
        {"the volume that holds a scan of the whole disk", {mounted[0]}, std::string("/"), "Computer"},
    };
    // The cases run one after another on the same model. The second case scans the data folder and
    // the third scans "/", so the caption follows the volume that holds the current scan, or the
    // first volume when there is no scan.
    for (const Case& c : cases) {
        if (c.scanned) {
            m.startScan(*c.scanned, false);
            runScan();
        }
        MonitorSample sample;
        sample.volumes = c.volumes;
        m.activity().record(sample);
        EXPECT_EQ(s.meterCaption()->trailing(), c.caption) << c.name;
        QTest::mouseClick(s.volumesButton(), Qt::LeftButton);
        QStringList titles;
        for (const QAction* action : s.volumesMenu()->actions())
            titles << action->text();
        s.volumesMenu()->hide();
        // The menu always begins with "Computer · /" and lists the data volume only when the
        // reading includes it.
        QStringList expected{QStringLiteral("Computer · /")};
        if (c.volumes.size() > 1)
            expected << QStringLiteral("data · ") + QString::fromStdString(data);
        EXPECT_EQ(titles, expected) << c.name;
    }

    // In Recent, "/" reads "Computer", the data folder its own name and the home "Home".
    m.setRecent({"/", data, std::string(test::kHome)});
    ASSERT_EQ(s.recentRows().size(), 3u);
    EXPECT_EQ(s.recentRows()[0]->label(), "Computer");
    EXPECT_EQ(s.recentRows()[1]->label(), "data");
    EXPECT_EQ(s.recentRows()[2]->label(), "Home");
}

// Starting a second scan keeps the first scan held. Places switches to the new root at once, while
// Current View waits for a progress preview, and Quick Wins and File Types stay hidden until the
// scan ends.
TEST_F(SidebarScripted, WhileScanningTheLivePreviewIsShownAndTheScansSummariesAreNot) {
    results["/r"] = test::sampleScan();
    AppModel& m = makeModel();
    m.startScan("/r", false);
    runScan();
    m.setRecent({"/r", "/old"});
    Sidebar& s = makeSidebar(m);
    // The sample scan may have no unique quick-win bytes, in which case a hidden Quick Wins
    // section is correct.
    ASSERT_TRUE(shown(s.quickWinsSection()) || m.uniqueQuickWinBytes() < 1);
    ASSERT_TRUE(shown(s.fileTypesSection()));
    const std::vector<SidebarLink*> recentRows = s.recentRows();

    m.startScan("/s/t", false);
    EXPECT_TRUE(m.scanning());
    ASSERT_NE(m.scan(), nullptr); // the previous scan is still held
    EXPECT_TRUE(shown(s.placesSection()));
    EXPECT_EQ(s.placePath(0), "/s/t");
    EXPECT_FALSE(shown(s.currentViewSection())); // no preview yet
    EXPECT_FALSE(shown(s.quickWinsSection()));
    EXPECT_FALSE(shown(s.fileTypesSection()));

    // A progress report with a browsing preview makes Current View show the previewed folder,
    // captioned "Scanning".
    auto progress = std::make_shared<ScanProgress>();
    progress->browsing = ScanFolderPreview{};
    progress->browsing->rootPath = "/s/t";
    progress->browsing->folder.path = "/s/t/inner";
    m.setScanProgress(progress);
    ASSERT_TRUE(shown(s.currentViewSection()));
    EXPECT_EQ(s.currentViewCaption()->trailing(), "Scanning");
    EXPECT_EQ(s.folderTitle()->text(), "inner");
    EXPECT_EQ(s.folderPath()->path(), "/s/t/inner");
    EXPECT_FALSE(shown(s.quickWinsSection()));
    EXPECT_FALSE(shown(s.fileTypesSection()));

    // Progress after progress changes only the shown folder: the rows stay the same widgets.
    for (int i = 0; i < 5; ++i) {
        // Each report copies the last one and changes only the file count; comparing the recent
        // rows' pointers shows they were not rebuilt.
        auto next = std::make_shared<ScanProgress>(*progress);
        next->files = i;
        m.setScanProgress(next);
    }
    EXPECT_EQ(s.recentRows(), recentRows);
    // Copy Path copies the previewed folder, even though no scan of it has finished.
    QTest::mouseClick(s.copyPathButton(), Qt::LeftButton);
    ASSERT_EQ(platform->copied.size(), 1u);
    EXPECT_EQ(platform->copied.back(), "/s/t/inner");
}

TEST_F(SidebarScripted, QuickWinRowsListTheWinsWithBytesAndActOnTheController) {
    ModelFixture tree("/h");
    tree.folder("/h/Downloads");
    // One zip in Downloads (4096 bytes allocated) and two node_modules folders make two wins.
    // notes.txt belongs to neither.
    tree.file("/h/Downloads/a.zip", 4000, 4096);
    tree.folder("/h/p");
    tree.folder("/h/p/node_modules");
    tree.file("/h/p/node_modules/x.js", 100, 4096);
    tree.folder("/h/q");
    tree.folder("/h/q/node_modules");
    tree.file("/h/q/node_modules/y.js", 100, 4096);
    tree.file("/h/notes.txt", 10, 4096);
    results["/h"] = tree.finish();
    AppModel& m = makeModel();
    m.startScan("/h", false);
    runScan();
    Sidebar& s = makeSidebar(m);

    ASSERT_TRUE(shown(s.quickWinsSection()));
    EXPECT_EQ(s.quickWinsCaption()->trailing(),
              QString::fromStdString(formattedBytes(m.uniqueQuickWinBytes())));
    ASSERT_EQ(s.quickWinRows().size(), 2u);
    EXPECT_EQ(s.quickWinRows()[0]->kind(), QuickWinKind::downloads);
    EXPECT_EQ(s.quickWinRows()[0]->countText(), "1 item");
    // The byte figure uses the allocated size, 4096 bytes shown as "4 KB", not the 4000-byte
    // length.
    EXPECT_EQ(s.quickWinRows()[0]->bytesText(), "4 KB");
    EXPECT_EQ(s.quickWinRows()[1]->kind(), QuickWinKind::dependencies);
    EXPECT_EQ(s.quickWinRows()[1]->label(), "node_modules");
    EXPECT_EQ(s.quickWinRows()[1]->countText(), "2 items");
    EXPECT_FALSE(s.quickWinRows()[0]->isSelected());

    // A row opens its wins in Explore and is highlighted only while Explore shows.
    m.setSection(AppSection::cleanup);
    // Clicked while Cleanup shows, the row sets the active win and switches to Explore. The active
    // win survives a move to Duplicates even though the row is no longer highlighted there.
    QTest::mouseClick(s.quickWinRows()[1], Qt::LeftButton);
    EXPECT_EQ(m.activeQuickWin(), QuickWinKind::dependencies);
    EXPECT_EQ(m.section(), AppSection::explore);
    EXPECT_TRUE(s.quickWinRows()[1]->isSelected());
    EXPECT_FALSE(s.quickWinRows()[0]->isSelected());
    m.setSection(AppSection::duplicates);
    EXPECT_EQ(m.activeQuickWin(), QuickWinKind::dependencies);
    EXPECT_FALSE(s.quickWinRows()[1]->isSelected());
    m.setSection(AppSection::explore);
    EXPECT_TRUE(s.quickWinRows()[1]->isSelected());

    // Changes of focus and selection leave the rows as they are.
    const std::vector<QuickWinRow*> rows = s.quickWinRows();
    m.browseLocation("/h/p");
    m.setSelection("/h/p/node_modules");
    // Comparing the row pointers shows the rows were kept, not rebuilt, after browsing and
    // selecting.
    EXPECT_EQ(s.quickWinRows(), rows);

    // A win without bytes has no row; without unique bytes the section goes.
    std::vector<QuickWin> wins = m.quickWins();
    // Zeroing every Downloads node's allocated size leaves that win with no bytes, so setQuickWins
    // drops its row.
    for (QuickWin& win : wins) {
        if (win.kind == QuickWinKind::downloads)
            for (DiskNode& node : win.nodes)
                node.allocatedSize = 0;
    }
    m.setQuickWins(wins);
    ASSERT_EQ(s.quickWinRows().size(), 1u);
    EXPECT_EQ(s.quickWinRows()[0]->kind(), QuickWinKind::dependencies);
    // The section follows the unique total, so it hides even though a dependencies row remains.
    m.setUniqueQuickWinBytes(0);
    EXPECT_FALSE(shown(s.quickWinsSection()));
}

TEST_F(SidebarScripted, FileTypesShowTheScansTotalsInTheChosenSize) {
    results["/r"] = test::sampleScan();
    AppModel& m = makeModel();
    m.startScan("/r", false);
    runScan();
    Sidebar& s = makeSidebar(m);
    ASSERT_TRUE(shown(s.fileTypesSection()));
    EXPECT_EQ(s.fileTypeSummary()->totals(), m.categoryTotals());
    // The legend follows category order, with each total formatted; 1000-odd bytes of documents
    // read "1 KB".
    const QStringList legend = s.fileTypeSummary()->legend();
    ASSERT_EQ(legend.size(), 3);
    EXPECT_EQ(legend[0], "Audio: 300 bytes");
    EXPECT_EQ(legend[1], "Image: 500 bytes");
    EXPECT_EQ(legend[2], "Document: 1 KB");

    // Changing the size kind makes the model's totals change, and the summary follows them.
    m.setLogical(!m.logical());
    EXPECT_EQ(s.fileTypeSummary()->totals(), m.categoryTotals());

    // With no totals the bar has nothing to draw and the legend shows one placeholder line.
    m.setTypeTotals({});
    EXPECT_TRUE(s.fileTypeSummary()->totals().empty());
    EXPECT_EQ(s.fileTypeSummary()->legend(), QStringList{"No files measured yet"});
}

TEST_F(SidebarScripted, CurrentViewNamesTheFocusedFolderAndRevealsAndCopiesIt) {
    ModelFixture tree("/r");
    tree.folder("/r/<b>x & y");
    tree.file("/r/<b>x & y/f.txt", 10, 10);
    ScanResult result = tree.finish();
    // A duration of 2.46 seconds is shown with one decimal, as "2.5s scan".
    result.duration = 2.46;
    results["/r"] = result;
    AppModel& m = makeModel();
    m.startScan("/r", false);
    runScan();
    Sidebar& s = makeSidebar(m);
    ASSERT_TRUE(shown(s.currentViewSection()));
    EXPECT_EQ(s.currentViewCaption()->trailing(), "2.5s scan");
    EXPECT_EQ(s.folderTitle()->text(), "r");
    m.browseLocation("/r/<b>x & y");
    EXPECT_EQ(s.folderTitle()->text(), "<b>x & y");
    EXPECT_EQ(s.folderPath()->path(), "/r/<b>x & y");
    // The path is shown as plain text that can be selected, so "<b>" is never taken as markup.
    EXPECT_EQ(s.folderPath()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(s.folderPath()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The whole path shows as the pointer rests on it, as text; a reader hears it once, as the name.
    const QPoint centre = s.folderPath()->rect().center();
    QHelpEvent hover(QEvent::ToolTip, centre, s.folderPath()->mapToGlobal(centre));
    QApplication::sendEvent(s.folderPath(), &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "<p style='white-space:pre-wrap'>/r/&lt;b&gt;x &amp; y</p>");
    QToolTip::hideText();
    QAccessibleInterface* path = QAccessible::queryAccessibleInterface(s.folderPath());
    // A screen reader gets the path as the name with no description, so it is read once and not
    // repeated.
    EXPECT_EQ(path->text(QAccessible::Name), "/r/<b>x & y");
    EXPECT_EQ(path->text(QAccessible::Description), "");

    // A long name and path are shortened within the column, the path on at most two lines.
    const std::string deep = "/r/" + std::string(120, 'n');
    ModelFixture longer("/r");
    longer.folder(deep);
    longer.file(deep + "/f.txt", 10, 10);
    results["/r"] = longer.finish();
    m.startScan("/r", false);
    runScan(0);
    m.browseLocation(deep);
    EXPECT_EQ(s.folderTitle()->text(), QString(120, QLatin1Char('n')));
    EXPECT_TRUE(s.folderTitle()->shownText().endsWith(QStringLiteral("…")));
    EXPECT_LE(s.widget()->width(), Sidebar::kWidth);
    EXPECT_EQ(s.folderPath()->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(s.folderPath()->text().contains(QStringLiteral("…")));
    // The original tree is scanned again so the folder with "<b>" and "&" exists for Reveal and
    // Copy Path.
    m.browseLocation("/r");
    results["/r"] = result;
    m.startScan("/r", false);
    runScan(0);
    m.browseLocation("/r/<b>x & y");

    QTest::mouseClick(s.revealButton(), Qt::LeftButton);
    // Reveal and Copy Path pass the path to the platform unescaped, and copying leaves the "Path
    // copied." notice.
    EXPECT_EQ(platform->revealed, std::vector<std::string>{"/r/<b>x & y"});
    QTest::mouseClick(s.copyPathButton(), Qt::LeftButton);
    ASSERT_EQ(platform->copied.size(), 1u);
    EXPECT_EQ(platform->copied.back(), "/r/<b>x & y");
    EXPECT_EQ(m.notice(), "Path copied.");
}

// ---- The sidebar over the real controller, its threads and a real scan ----

class SidebarOverARealScan : public test::AppModelFixture {
protected:
    // Builds a small home tree: one Downloads zip, two documents, a picture, two node_modules
    // scripts and a song. The home service points at it, so Places are resolved inside the scanned
    // folder, and the query pause is zero so view queries start at once.
    void SetUp() override {
        setCurrentTheme(AppTheme::paper);
        Appearance::setDark(false);
        Appearance::setReducedMotion(true);
        Icons::setThemeIconsEnabled(false);
        tree.makeFileOfSize("Downloads/setup.zip", 40'000);
        tree.makeFileOfSize("Documents/report.txt", 12'000);
        tree.makeFileOfSize("Documents/old/notes.md", 3'000);
        tree.makeFileOfSize("Pictures/photo.png", 20'000);
        tree.makeFileOfSize("code/app/node_modules/lib.js", 9'000);
        tree.makeFileOfSize("code/web/node_modules/dom.js", 7'000);
        tree.makeFileOfSize("Music/song.mp3", 30'000);
        // The scanned folder is the home folder here, so the places below it are in the scan.
        services.home = [home = tree.path()] {
            return home;
        };
        timing.queryPause = std::chrono::milliseconds(0);
    }
    void TearDown() override {
        sidebar.reset();
        model.reset();
        Appearance::setDark(false);
        Appearance::setReducedMotion(std::nullopt);
        Icons::setThemeIconsEnabled(true);
        AppModelFixture::TearDown();
    }

    // The model runs without the fixture's scripted runner, so scans happen on real threads and
    // results arrive through signals.
    AppModel& makeThreaded() {
        AppEnvironment env = environment();
        env.runner.reset(); // the real threads
        env.platform = platform;
        runner = nullptr;
        model = std::make_unique<AppModel>(std::move(env));
        return *model;
    }

    // The sidebar takes the tree as its home, so its Places and "Home" labels refer to the scanned
    // folder.
    Sidebar& makeSidebar(AppModel& m) {
        sidebar = std::make_unique<Sidebar>(m, tree.path());
        sidebar->resize(Sidebar::kWidth, 1100);
        sidebar->show();
        return *sidebar;
    }

    // Scans the tree and waits on the scan signals until it is shown.
    void scanTree(AppModel& m) {
        QSignalSpy changes(&m, &AppModel::scanChanged);
        m.startScan(tree.path(), false);
        while (m.scanning() || !m.scan()) {
            if (!changes.wait(10'000))
                break;
        }
        ASSERT_FALSE(m.scanning());
        ASSERT_NE(m.scan(), nullptr);
        ASSERT_EQ(m.error(), std::nullopt);
    }

    // Which place rows are selected, as a four-letter picture ("x..." for the first).
    std::string selectedPlaces() const {
        std::string marks;
        for (int i = 0; i < 4; ++i)
            marks += sidebar->placeRow(i)->isSelected() ? 'x' : '.';
        return marks;
    }

    test::TempDir tree;
    std::shared_ptr<test::RecordingPlatform> platform = std::make_shared<test::RecordingPlatform>();
    std::unique_ptr<Sidebar> sidebar;
};

TEST_F(SidebarOverARealScan, RightAfterAScanTheScanRootIsTheSelectedPlaceAndPlacesOpenTheirFolders) {
    test::TempDir elsewhere;
    // Desktop is made a symbolic link to a folder outside the tree, so it looks present but is not
    // part of the scan.
    ASSERT_EQ(::symlink(elsewhere.makeDir("Desktop").c_str(), (tree / "Desktop").c_str()), 0);
    AppModel& m = makeThreaded();
    Sidebar& s = makeSidebar(m);
    ASSERT_FALSE(shown(s.placesSection()));
    scanTree(m);

    ASSERT_TRUE(shown(s.placesSection()));
    // The places are the scan root, then Downloads, Desktop and Documents in rows 1 to 3; only the
    // row matching the focus is selected.
    EXPECT_EQ(s.placeRow(0)->label(), "Scan root");
    EXPECT_EQ(s.placePath(0), tree.path());
    EXPECT_EQ(s.placePath(1), tree / "Downloads");
    EXPECT_EQ(s.placeRow(1)->toolTip(), "Open from the current scan");
    EXPECT_EQ(m.focusPath(), tree.path());
    EXPECT_EQ(selectedPlaces(), "x...");

    struct Step {
        int row;
        std::optional<std::string> focus;
        std::optional<QString> notice;
        const char* selected;
    };
    const std::vector<Step> steps{
        {1, tree / "Downloads", std::nullopt, ".x.."},
        {3, tree / "Documents", std::nullopt, "...x"},
        // Desktop, a link to a folder elsewhere, is not a folder of the scan: the row stays enabled and
        // unselected, the focus stays.
        {2, tree / "Documents", kNotInScanNotice, "...x"},
        {0, tree.path(), std::nullopt, "x..."},
    };
    for (const Step& step : steps) {
        // The notice is cleared before each click, so each step checks only the notice that click
        // left.
        m.setNotice(std::nullopt);
        EXPECT_TRUE(s.placeRow(step.row)->isEnabled());
        QTest::mouseClick(s.placeRow(step.row), Qt::LeftButton);
        EXPECT_EQ(m.focusPath(), step.focus) << step.row;
        EXPECT_EQ(m.notice(), step.notice) << step.row;
        EXPECT_EQ(selectedPlaces(), step.selected) << step.row;
    }

    // A folder below a place selects none.
    m.browseLocation(tree / "Documents/old");
    EXPECT_EQ(selectedPlaces(), "....");
    EXPECT_EQ(s.folderTitle()->text(), "old");
    // With no focus path (the root in view) no place is selected, not even the root.
    m.setFocusPath(std::nullopt);
    EXPECT_EQ(selectedPlaces(), "....");
}

// The finished scan becomes the only recent row, named "Home" because the tree is the home.
// Clicking it while Pictures is in view returns the focus to the root without scanning again.
TEST_F(SidebarOverARealScan, TheScannedFolderBecomesARecentRowThatOpensItWithoutScanning) {
    AppModel& m = makeThreaded();
    Sidebar& s = makeSidebar(m);
    scanTree(m);
    ASSERT_TRUE(shown(s.recentSection()));
    ASSERT_EQ(s.recentRows().size(), 1u);
    EXPECT_EQ(s.recentRows()[0]->label(), "Home");
    EXPECT_EQ(s.recentRows()[0]->toolTip(), plainToolTipOf(tree.path()));
    m.browseLocation(tree / "Pictures");
    QTest::mouseClick(s.recentRows()[0], Qt::LeftButton);
    EXPECT_FALSE(m.scanning());
    EXPECT_EQ(m.focusPath(), tree.path());
    EXPECT_EQ(s.folderTitle()->text(), "Home");
}

// With no scan shown, "Home" under Recent scans the home folder again rather than asking for a scan of the
// whole computer.
TEST_F(SidebarOverARealScan, WithNoScanTheRecentHomeRowScansTheHome) {
    // With no scan loaded, clicking the Home row must start a scan of the home with no notice. The
    // scan ends focused on its root in Explore.
    AppModel& m = makeThreaded();
    Sidebar& s = makeSidebar(m);
    m.setRecent({tree.path()});
    ASSERT_EQ(s.recentRows().size(), 1u);
    EXPECT_EQ(s.recentRows()[0]->label(), "Home");
    QSignalSpy changes(&m, &AppModel::scanChanged);
    QTest::mouseClick(s.recentRows()[0], Qt::LeftButton);
    EXPECT_EQ(m.notice(), std::nullopt);
    EXPECT_EQ(m.scanRootPath(), tree.path());
    while (m.scanning() || !m.scan()) {
        if (!changes.wait(10'000))
            break;
    }
    ASSERT_NE(m.scan(), nullptr);
    EXPECT_EQ(m.scan()->rootPath, tree.path());
    EXPECT_EQ(m.focusPath(), tree.path());
    EXPECT_EQ(m.section(), AppSection::explore);
}

// Places lists a folder of the home only when the home has it: a home with no Desktop shows no "Desktop",
// found out off the GUI thread; once the folder is made, the next scan's end shows it.
TEST_F(SidebarOverARealScan, PlacesListsOnlyTheFoldersTheHomeHas) {
    AppModel& m = makeThreaded();
    Sidebar& s = makeSidebar(m);
    // The sidebar signals each time it has checked which home folders exist; the test waits on
    // this rather than on a timer.
    QSignalSpy checked(&s, &Sidebar::placeFoldersChecked);
    const auto listed = [&] {
        std::string marks;
        for (int i = 0; i < 4; ++i)
            marks += shown(s.placeRow(i)) ? 'x' : '.';
        return marks;
    };
    // The rows change only when an answer comes.
    const auto waitFor = [&](const std::string& marks) {
        while (listed() != marks)
            ASSERT_TRUE(checked.wait(10'000)) << listed();
    };
    scanTree(m);
    ASSERT_TRUE(shown(s.placesSection()));
    // "xx.x": the Desktop row stays hidden because this home has no Desktop folder.
    waitFor("xx.x"); // the scan root, Downloads and Documents; no Desktop
    EXPECT_GE(checked.count(), 1);

    // The folder is only shown after the next scan finishes and a new check comes back.
    tree.makeDir("Desktop");
    scanTree(m);
    waitFor("xxxx");
}

TEST_F(SidebarOverARealScan, QuickWinAndFileTypeRowsAppearAfterTheScanAndAct) {
    AppModel& m = makeThreaded();
    Sidebar& s = makeSidebar(m);
    EXPECT_FALSE(shown(s.quickWinsSection()));
    EXPECT_FALSE(shown(s.fileTypesSection()));
    scanTree(m);

    ASSERT_TRUE(shown(s.quickWinsSection()));
    std::vector<QuickWinKind> kinds;
    for (QuickWinRow* row : s.quickWinRows())
        kinds.push_back(row->kind());
    // Downloads comes before dependencies, and the two node_modules folders count as two items of
    // one win.
    EXPECT_EQ(kinds, (std::vector<QuickWinKind>{QuickWinKind::downloads, QuickWinKind::dependencies}));
    EXPECT_EQ(s.quickWinRows()[0]->countText(), "1 item");
    EXPECT_EQ(s.quickWinRows()[1]->countText(), "2 items");

    m.setSection(AppSection::snapshots);
    // Clicked while Snapshots shows, the row switches to Explore, and the visible win starts at
    // the Downloads folder.
    QTest::mouseClick(s.quickWinRows()[0], Qt::LeftButton);
    EXPECT_EQ(m.activeQuickWin(), QuickWinKind::downloads);
    EXPECT_EQ(m.section(), AppSection::explore);
    EXPECT_TRUE(s.quickWinRows()[0]->isSelected());
    ASSERT_TRUE(m.visibleWin().has_value());
    EXPECT_EQ(m.visibleWin()->nodes.front().path, tree / "Downloads");

    ASSERT_TRUE(shown(s.fileTypesSection()));
    const std::map<FileCategory, std::int64_t>& totals = s.fileTypeSummary()->totals();
    EXPECT_EQ(totals, m.categoryTotals());
    // The tree's song, picture, documents, scripts and zip must give exactly these five
    // categories, and the bar must draw one block for each.
    for (FileCategory category : {FileCategory::audio, FileCategory::image, FileCategory::document,
                                  FileCategory::developer, FileCategory::archive})
        EXPECT_EQ(totals.count(category), 1u) << std::string(rawValue(category));
    EXPECT_EQ(s.fileTypeSummary()->blocks().size(), 5u);
}

TEST_F(SidebarOverARealScan, PicturesInLightAndDark) {
    AppModel& m = makeThreaded();
    scanTree(m);
    MonitorSample sample;
    // 500 GB total and 180 GB free leave 320 GB used, 64 % of the volume with no reserve, which
    // the ring must show.
    sample.volumes = {{"/", "Data", 500'000'000'000, 180'000'000'000, 0}};
    m.activity().record(sample);
    m.setActiveQuickWin(QuickWinKind::dependencies);

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The window builds its content afresh for a change of appearance; so does this test.
        Appearance::setDark(dark);
        // A new sidebar is built for each appearance. Resizing it to its content's preferred
        // height shows the whole column, so no scroll bar appears.
        Sidebar& s = makeSidebar(m);
        s.resize(Sidebar::kWidth, s.widget()->sizeHint().height());
        const QImage picture = test::settledPicture(s);
        test::savePicture(picture, dark ? QStringLiteral("sidebar-dark") : QStringLiteral("sidebar-light"));
        EXPECT_FALSE(s.verticalScrollBar()->isVisible());
        EXPECT_EQ(s.meterRing()->figures().percentText, "64%");

        // The ring: amber from twelve o'clock, the border colour where the used share does not reach.
        const QPoint ring = s.meterRing()->mapTo(&s, QPoint(0, 0));
        const double half = DiskMeterRing::kLineWidth / 2;
        // Just right of twelve o'clock, half a line width down, lies the start of the used arc. At
        // 64 % the arc covers about 230° clockwise and stops short of nine o'clock, at 270°, so
        // that point must be the border colour.
        const QPoint twelve = ring + QPoint(DiskMeterRing::kSide / 2 + 2, int(half));
        const QPoint nine = ring + QPoint(int(half), DiskMeterRing::kSide / 2);
        EXPECT_TRUE(near(picture.pixelColor(twelve), Appearance::color(Paper::amber()), 8))
            << picture.pixelColor(twelve).name().toStdString();
        EXPECT_TRUE(near(picture.pixelColor(nine), Appearance::role(ColorRole::border), 8))
            << picture.pixelColor(nine).name().toStdString();

        // The primary button is filled with ink; the column with the panel colour.
        const QPoint fill = s.scanButton()->mapTo(&s, QPoint(4, s.scanButton()->height() / 2));
        EXPECT_TRUE(near(picture.pixelColor(fill), Appearance::role(ColorRole::ink)))
            << picture.pixelColor(fill).name().toStdString();
        // A pixel near the bottom-left corner lies in the column's empty area and must be the
        // panel colour.
        EXPECT_TRUE(near(picture.pixelColor(2, picture.height() - 3), Appearance::role(ColorRole::panel)));

        // The selected quick win carries the accent tint over the panel.
        ASSERT_EQ(s.quickWinRows().size(), 2u);
        QuickWinRow* selected = s.quickWinRows()[1];
        EXPECT_TRUE(selected->isSelected());
        const QPoint tint = selected->mapTo(&s, QPoint(selected->width() / 2, 2));
        // The highlight is the accent colour at 14 % over the panel, with a tolerance of 4 per
        // channel.
        EXPECT_TRUE(near(
            picture.pixelColor(tint),
            test::over(Appearance::role(ColorRole::accent, 0.14), Appearance::role(ColorRole::panel)), 4))
            << picture.pixelColor(tint).name().toStdString();
    }
}

} // namespace
} // namespace ambertrove
