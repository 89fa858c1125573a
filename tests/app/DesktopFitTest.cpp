// How the window fits a Linux desktop: the icon theme's icons for the items' types and the bundles' own
// icons, dialogs that open over the main window, a first window that fits the screen, and three drawing
// faults (mind map labels beside their dots, the sort arrow, underscores in "Largest inside").
#include "ChartTestSupport.hpp"
#include "ViewQueryTestSupport.hpp"

#include "charts/ChartText.hpp"
#include "charts/GraphDrawing.hpp"
#include "charts/GraphLayoutInput.hpp"
#include "explore/FileTableModel.hpp"
#include "explore/FileTableView.hpp"
#include "explore/InspectorView.hpp"
#include "explore/LargestInsideList.hpp"
#include "platform/PreviewWindow.hpp"
#include "platform/QtPlatformServices.hpp"
#include "screens/ApplicationIcon.hpp"
#include "shell/SettingsWindow.hpp"
#include "shell/ThemePalette.hpp"
#include "widgets/FileTypeIcon.hpp"
#include "widgets/Icons.hpp"
#include "widgets/SelectablePath.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/ViewText.hpp"
#include "widgets/WindowPlacement.hpp"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ambertrove::test {
namespace {

// Creates the output folder on every call so a saved picture always has somewhere to go, then
// returns the named file's path inside it.
QString outputPath(const char* name) {
    QDir().mkpath(QStringLiteral(AMBERTROVE_TEST_OUTPUT_DIR));
    return QStringLiteral(AMBERTROVE_TEST_OUTPUT_DIR "/%1").arg(QLatin1String(name));
}

// Makes the parent folders, then saves a square of one solid colour. A test can then tell which
// file an icon came from by its centre pixel alone. Returns whether the save succeeded.
bool writeSquare(const QString& path, QColor colour, int side = 32) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path);
}

// Renders the icon at 32 by 32 with a device pixel ratio of 1 and reads the middle pixel. The test
// icons are solid squares, so one pixel is enough to identify them.
QColor centreOf(const QIcon& icon) {
    const QImage image = icon.pixmap(QSize(32, 32), 1.0).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// A tiny icon theme in a temporary folder, made current for the test; the desktop's own themes are out of
// reach while it is set, and everything comes back afterwards.
class IconThemeTest : public ViewQueryTest {
protected:
    // The icon settings are process-wide, so all four are saved before being changed and put back
    // in TearDown.
    void SetUp() override {
        ViewQueryTest::SetUp();
        m_searchPaths = QIcon::themeSearchPaths();
        m_fallbackPaths = QIcon::fallbackSearchPaths();
        m_themeName = QIcon::themeName();
        m_fallbackTheme = QIcon::fallbackThemeName();
        const QString root = QString::fromStdString(folder.makeDir("icons/tiny"));
        QFile index(root + QStringLiteral("/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        // Declares two fixed 32-pixel folders, one for MIME type icons and one for places,
        // matching where the squares below are written.
        index.write("[Icon Theme]\nName=tiny\nDirectories=32/mimetypes,32/places\n\n"
                    "[32/mimetypes]\nSize=32\nContext=MimeTypes\nType=Fixed\n\n"
                    "[32/places]\nSize=32\nContext=Places\nType=Fixed\n");
        index.close();
        ASSERT_TRUE(writeSquare(root + QStringLiteral("/32/mimetypes/image-png.png"), Qt::red));
        ASSERT_TRUE(writeSquare(root + QStringLiteral("/32/mimetypes/text-x-generic.png"), Qt::green));
        ASSERT_TRUE(
            writeSquare(root + QStringLiteral("/32/mimetypes/application-x-executable.png"), Qt::cyan));
        ASSERT_TRUE(writeSquare(root + QStringLiteral("/32/places/folder.png"), Qt::blue));
        // With no fallback search paths and the theme search path limited to the temporary folder,
        // only the tiny theme can answer a lookup.
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeSearchPaths({QString::fromStdString(folder / "icons")});
        QIcon::setFallbackThemeName(QStringLiteral("tiny"));
        Icons::setThemeIconsEnabled(true);
        useTheme(QStringLiteral("tiny"));
    }
    // Restores the saved settings and clears FileTypeIcon's cache so icons found in the tiny theme
    // cannot leak into a later test.
    void TearDown() override {
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setFallbackSearchPaths(m_fallbackPaths);
        QIcon::setFallbackThemeName(m_fallbackTheme);
        QIcon::setThemeName(m_themeName);
        FileTypeIcon::clearCache();
        ViewQueryTest::TearDown();
    }
    // The cache is cleared after every switch; otherwise a lookup made under the previous theme
    // would still be returned.
    static void useTheme(const QString& name) {
        QIcon::setThemeName(name);
        FileTypeIcon::clearCache();
    }
    // No theme at all: a theme name that names nothing and no fallback.
    static void useNoTheme() {
        // The fallback theme is renamed too, because while it stays "tiny" the tiny theme would
        // still supply icons.
        QIcon::setFallbackThemeName(QStringLiteral("nothing-here"));
        useTheme(QStringLiteral("nothing-here"));
    }

private:
    // The process-wide icon settings as SetUp found them, restored by TearDown.
    QStringList m_searchPaths, m_fallbackPaths;
    QString m_themeName, m_fallbackTheme;
};

// One lookup expectation. An invalid colour means no icon is expected and the caller paints its
// own symbol.
struct IconCase {
    const char* name;
    FileTypeIcon::Kind kind;
    const char* mime;
    const char* themeName; // "" for the painted symbol
    QColor colour;
};

TEST_F(IconThemeTest, TheTypesIconThenItsGenericIconThenThePaintedSymbol) {
    using Kind = FileTypeIcon::Kind;
    // "Music.png" given as a folder still gets the folder type and icon, so the kind passed in
    // outranks the name's extension.
    for (const IconCase& c : std::vector<IconCase>{
             {"photo.png", Kind::file, "image/png", "image-png", Qt::red},
             // text/plain's own icon (text-plain) is not in the theme: its generic one is.
             {"notes.txt", Kind::file, "text/plain", "text-x-generic", Qt::green},
             {"Music", Kind::folder, "inode/directory", "folder", Qt::blue},
             {"Music.png", Kind::folder, "inode/directory", "folder", Qt::blue},
             {"Tool.app", Kind::package, "application/x-executable", "application-x-executable", Qt::cyan},
             // Neither the type's icon nor its generic one: the caller paints its symbol.
             {"song.flac", Kind::file, "audio/flac", "", QColor()},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileTypeIcon::mimeTypeName(QString::fromLatin1(c.name), c.kind), QLatin1String(c.mime));
        const FileTypeIcon::Found found = FileTypeIcon::lookup(QString::fromLatin1(c.name), c.kind);
        EXPECT_EQ(found.themeName, QLatin1String(c.themeName));
        // An icon is expected exactly when the case has a colour; then its centre must be that
        // colour, proving which file was used.
        EXPECT_EQ(found.icon.isNull(), !c.colour.isValid());
        if (c.colour.isValid()) {
            EXPECT_EQ(centreOf(found.icon), c.colour);
        }
    }
    // The type is told by the name alone: a name that does not exist on disk gets its icon all the same.
    EXPECT_EQ(FileTypeIcon::lookup(QStringLiteral("/nowhere/at/all.png"), Kind::file).themeName, "image-png");

    // With no theme anywhere, every lookup gives a null icon and an empty theme name, folders
    // included.
    useNoTheme();
    for (const char* name : {"photo.png", "notes.txt", "Music"}) {
        const FileTypeIcon::Found found = FileTypeIcon::lookup(
            QString::fromLatin1(name), name == std::string("Music") ? Kind::folder : Kind::file);
        EXPECT_TRUE(found.icon.isNull()) << name;
        EXPECT_TRUE(found.themeName.isEmpty()) << name;
    }
    useTheme(QStringLiteral("tiny"));
    // With theme icons switched off, lookup gives nothing even while the tiny theme that has
    // image-png is current.
    Icons::setThemeIconsEnabled(false);
    EXPECT_TRUE(FileTypeIcon::lookup(QStringLiteral("photo.png"), Kind::file).icon.isNull())
        << "theme icons switched off";
}

TEST_F(IconThemeTest, TheInspectorShowsTheThemesIconForTheItemsType) {
    ModelFixture tree("/r");
    tree.folder("/r/Pictures");
    tree.file("/r/Pictures/zoom_shot.png", 5000, 5000);
    tree.file("/r/notes.txt", 100, 100);
    tree.file("/r/song.flac", 100, 100);
    install(tree.finish());
    InspectorView& view = show(new InspectorView(*model), QSize(260, 800));
    const std::vector<std::pair<std::string, QString>> cases{
        {"/r/Pictures", QStringLiteral("folder")},
        {"/r/Pictures/zoom_shot.png", QStringLiteral("image-png")},
        {"/r/notes.txt", QStringLiteral("text-x-generic")},
        {"/r/song.flac", QString()},
    };
    for (const auto& [path, themeName] : cases) {
        SCOPED_TRACE(path);
        model->setSelection(path);
        runQueries();
        // iconThemeName records which theme icon the inspector chose; it is empty when it fell
        // back to the painted SymbolView.
        EXPECT_EQ(view.parts().iconThemeName, themeName);
        ASSERT_NE(view.parts().icon, nullptr);
        EXPECT_EQ(qobject_cast<SymbolView*>(view.parts().icon) != nullptr, themeName.isEmpty())
            << "the painted symbol only where the theme has no icon";
    }
    model->setSelection("/r/Pictures/zoom_shot.png");
    runQueries();
    // The whole view is grabbed and saved for inspection; image-png is the red square, so its
    // centre must come out red.
    const QImage picture = view.grab().toImage();
    EXPECT_TRUE(picture.save(outputPath("inspector-theme-icon.png")));
    // The icon widget's centre is mapped into the view's coordinates because the grab covers the
    // whole inspector.
    const QPoint iconCentre = view.parts().icon->mapTo(&view, view.parts().icon->rect().center());
    EXPECT_EQ(picture.pixelColor(iconCentre), QColor(Qt::red)) << "the theme's image icon is drawn";

    // Dropping the theme while the inspector is open: the next selection must fall back to the
    // painted folder symbol.
    useNoTheme();
    model->setSelection("/r/Pictures");
    runQueries();
    EXPECT_TRUE(view.parts().iconThemeName.isEmpty());
    EXPECT_NE(qobject_cast<SymbolView*>(view.parts().icon), nullptr) << "no theme: the painted folder";
}

TEST_F(IconThemeTest, AnApplicationShowsItsBundlesOwnIconElseTheGenericOne) {
    // The named icon is 64 pixels square and magenta, so the test can tell it from the larger
    // yellow background picture.
    ASSERT_TRUE(writeSquare(QString::fromStdString(folder / "Own.app/Contents/Resources/AppIcon.png"),
                            Qt::magenta, 64));
    // A larger picture that is not the icon comes after the one named as an icon.
    ASSERT_TRUE(writeSquare(QString::fromStdString(folder / "Own.app/Contents/Resources/background.png"),
                            Qt::yellow, 300));
    folder.makeFile("Own.app/Contents/Resources/readme.txt", "not a picture");
    // An .icns file whose contents cannot be read as an image, and a bundle with no Resources
    // folder at all, are the two cases with no usable picture.
    folder.makeFile("Icns.app/Contents/Resources/AppIcon.icns", "icns\x01\x02 not readable here");
    folder.makeDir("Bare.app/Contents/MacOS");
    const QString own = QString::fromStdString(folder / "Own.app");
    const QString icns = QString::fromStdString(folder / "Icns.app");
    const QString bare = QString::fromStdString(folder / "Bare.app");

    // Only pictures count, so readme.txt is left out. The file named as an icon comes first even
    // though background.png is larger.
    const QStringList candidates = ApplicationIcon::candidates(own + QStringLiteral("/Contents/Resources"));
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_TRUE(candidates[0].endsWith(QStringLiteral("AppIcon.png")));
    EXPECT_TRUE(candidates[1].endsWith(QStringLiteral("background.png")));

    QStringList loaded;
    // Collects each bundle path the loader reports; the loader itself is the receiver's context
    // object, so the connection lives as long as the loader does.
    QObject::connect(&ApplicationIcon::Loader::instance(), &ApplicationIcon::Loader::loaded,
                     &ApplicationIcon::Loader::instance(), [&](const QString& path) { loaded << path; });
    // Asked from the GUI thread, answered later: nothing is read while painting.
    for (const QString& bundle : {own, icns, bare})
        EXPECT_TRUE(ApplicationIcon::bundleImage(bundle).isNull()) << bundle.toStdString();
    // The first answers are null because loading happens off the painting path. The wait ends only
    // when all three bundles have been reported, including the two that yield no image.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return loaded.contains(own) && loaded.contains(icns) && loaded.contains(bare);
    })) << loaded.join(u'|').toStdString();
    const QImage image = ApplicationIcon::bundleImage(own);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::magenta));
    EXPECT_TRUE(ApplicationIcon::bundleImage(icns).isNull());
    EXPECT_TRUE(ApplicationIcon::bundleImage(bare).isNull());

    // Paints a bundle into a 55 by 55 white canvas and reads the pixel at (27, 27), its centre.
    const auto paintedCentre = [](const QString& bundle) {
        QImage canvas(55, 55, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        ApplicationIcon::paint(painter, QRectF(0, 0, 55, 55), bundle);
        painter.end();
        return canvas.pixelColor(27, 27);
    };
    EXPECT_EQ(paintedCentre(own), QColor(Qt::magenta)) << "the bundle's own icon";
    // With no readable bundle image, painting falls back to the theme's application-x-executable
    // square, which is cyan.
    EXPECT_EQ(paintedCentre(icns), QColor(Qt::cyan)) << "unreadable: the theme's generic application icon";
    useNoTheme();
    const QColor painted = paintedCentre(bare);
    // With no theme either, the centre is neither the theme's cyan nor the untouched white, so a
    // symbol was painted.
    EXPECT_NE(painted, QColor(Qt::cyan));
    EXPECT_NE(painted, QColor(Qt::white)) << "no theme: the painted package symbol";
}

// ---- dialogs and the first window --------------------------------------------------------------------

struct FitCase {
    // Label of the case, shown when an expectation fails.
    const char* name;
    QSize preferred;
    QRect available;
    // Frame thickness around the client area; its horizontal and vertical totals are taken from
    // the available width and height.
    QMargins frame;
    QSize fitted;
};

// Worked cases: 973 available minus a 40 top frame leaves 933. 1366 minus 4 and 4 leaves 1358, and
// 768 minus 30 and 4 leaves 734. With 980 available, exactly 940 fits, and no room at all still
// gives 1 by 1.
TEST(WindowPlacement, TheFirstWindowFitsTheAvailableAreaWithItsFrame) {
    for (const FitCase& c : std::vector<FitCase>{
             {"a large screen holds it", {1440, 940}, {0, 0, 1920, 1080}, {0, 40, 0, 0}, {1440, 940}},
             {"a 1000-pixel screen with a panel",
              {1440, 940},
              {0, 27, 1920, 973},
              {0, 40, 0, 0},
              {1440, 933}},
             {"narrow and short", {1440, 940}, {0, 0, 1366, 768}, {4, 30, 4, 4}, {1358, 734}},
             {"exactly enough", {1440, 940}, {0, 0, 1440, 980}, {0, 40, 0, 0}, {1440, 940}},
             {"no room at all", {1440, 940}, {0, 0, 0, 0}, {0, 40, 0, 0}, {1, 1}},
         })
        EXPECT_EQ(WindowPlacement::fitted(c.preferred, c.available, c.frame), c.fitted) << c.name;
    // firstSize with the same panel-trimmed area yields the same 1440 by 933 as the second fit
    // case; on a large screen the preferred size stays whole.
    EXPECT_EQ(MainWindow::firstSize(QRect(0, 27, 1920, 973), MainWindow::kFrameAllowance), QSize(1440, 933));
    EXPECT_EQ(MainWindow::firstSize(QRect(0, 0, 2560, 1440), MainWindow::kFrameAllowance), QSize(1440, 940));
}

TEST(WindowPlacement, ADialogIsCentredOverItsOwnerAndKeptOnTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    // Owner centre (600, 500) minus half of 400 by 300 gives (400, 350). In the next case the
    // centred (1420, 440) would overrun 1920 by 1080, so it is pulled back to (1360, 360).
    EXPECT_EQ(WindowPlacement::centredOver({400, 300}, {100, 100, 1000, 800}, screen),
              QRect(400, 350, 400, 300));
    // An owner near the screen's edge: the dialog stays on the screen.
    EXPECT_EQ(WindowPlacement::centredOver({560, 720}, {1500, 600, 400, 400}, screen),
              QRect(1360, 360, 560, 720));
    // Larger than the screen: its top-left corner stays visible.
    EXPECT_EQ(WindowPlacement::centredOver({2000, 1200}, {0, 0, 800, 600}, screen).topLeft(), QPoint(0, 0));
}

// A WindowTest fixture under its own name for the dialog placement tests.
class DialogPlacementTest : public WindowTest {};

TEST_F(DialogPlacementTest, SettingsAndPreviewOpenOverTheMainWindow) {
    MainWindow& main = makeWindow();
    // settle lets the window system apply the move before the main window's geometry is read.
    main.move(0, 0);
    settle();
    const QRect available = main.screen()->availableGeometry();

    main.openSettings();
    settle();
    SettingsWindow* settings = main.settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(settings->windowHandle(), nullptr);
    // The settings window's native window is transient for the main window, which is what ties it
    // to its owner on the desktop.
    EXPECT_EQ(settings->windowHandle()->transientParent(), main.windowHandle());
    // The expected position comes from the same centredOver call with the main window's geometry
    // and the screen's available area.
    EXPECT_EQ(settings->pos(),
              WindowPlacement::centredOver(settings->size(), main.geometry(), available).topLeft());
    EXPECT_TRUE(main.geometry().contains(settings->geometry()))
        << "settings inside the main window, not at the screen's corner";

    // The platform services are given the main window so the preview window they open has an owner
    // to centre over.
    QtPlatformServices desktop;
    desktop.setWindow(&main);
    const std::string file = folder.makeFile("note.txt", "hello");
    desktop.preview(file);
    settle();
    PreviewWindow* preview = desktop.previewWindow();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->windowHandle(), nullptr);
    EXPECT_EQ(preview->windowHandle()->transientParent(), main.windowHandle());
    EXPECT_TRUE(main.geometry().contains(preview->geometry()));
    EXPECT_EQ(preview->pos(),
              WindowPlacement::centredOver(preview->size(), main.geometry(), available).topLeft());
    preview->close();
    settings->close();
}

// ---- drawing faults ----------------------------------------------------------------------------------

ScanResultPtr mindMapScan() {
    // Ten folders, each with a file and a second file a fifth its size. Each folder's size is four
    // fifths of the previous one (90,000,000, then 72,000,000, then 57,600,000), so every folder's
    // size is different.
    ModelFixture f("/usr");
    const char* names[] = {"lib",     "share", "bin",   "include", "local",
                           "libexec", "sbin",  "games", "src",     "lib64"};
    std::int64_t size = 90'000'000;
    for (const char* name : names) {
        const std::string folderPath = std::string("/usr/") + name;
        f.folder(folderPath);
        f.file(folderPath + "/a_big_file", size, size);
        f.file(folderPath + "/small", size / 5, size / 5);
        size = size * 4 / 5;
    }
    return shared(f.finish());
}

TEST(MindMapLabels, EachLabelSitsBesideItsDot) {
    const ScanResultPtr scan = mindMapScan();
    const GraphLayoutInput input = chartInput(scan, StorageView::mindMap, 2);
    const GraphScene scene = input.build(QRectF(0, 0, 1000, 640));
    ASSERT_FALSE(scene.labels.empty());
    int left = 0, right = 0;
    const QRectF centre = scene.marks.back().path.boundingRect(); // the focused folder's disc
    for (const GraphLabel& label : scene.labels) {
        SCOPED_TRACE(label.title.toStdString());
        // Each label must name an existing mark; the last mark is the centre disc, whose label is
        // skipped.
        ASSERT_LT(label.mark, scene.marks.size());
        if (label.mark + 1 == scene.marks.size())
            continue; // the centre disc's own label
        // The text's box is the union of the bounding rectangles of every polygon drawnTexts
        // returns for the label's lines.
        const QRectF dot = scene.marks[label.mark].path.boundingRect();
        QRectF text;
        for (const QPolygonF& line : drawnTexts(label))
            text |= line.boundingRect();
        EXPECT_FALSE(text.intersects(dot)) << "the text does not cover its dot";
        if (!label.leader.isEmpty()) {
            // Out along the dot's ray, where the places beside it are taken, joined to it by a leader from
            // the dot's edge to the text.
            EXPECT_NEAR(QLineF(dot.center(), label.leader.front()).length(), dot.width() / 2 + 1.5, 0.01);
            EXPECT_TRUE(text.adjusted(-3, -3, 3, 3).contains(label.leader.back()))
                << "the leader reaches the text";
            continue;
        }
        // Beside the dot at its height, on the side away from the centre or the other, or above or below
        // it, centred; never over it.
        const double sideGap = std::max(dot.left() - text.right(), text.left() - dot.right());
        const double upGap = std::max(dot.top() - text.bottom(), text.top() - dot.bottom());
        const bool beside = sideGap >= 0;
        EXPECT_TRUE(beside || upGap >= 0) << "the text does not cover its dot";
        if (beside) {
            EXPECT_LE(sideGap, 12) << "the text sits beside its dot";
            EXPECT_LT(std::abs(label.titleRect.center().y() - dot.center().y()), 20) << "on the dot's height";
            // Text left of the dot is right-aligned and text right of it left-aligned, so it
            // always runs away from the dot.
            EXPECT_EQ(label.alignment, text.center().x() < dot.center().x() ? Qt::AlignRight : Qt::AlignLeft)
                << "its text runs away from the dot";
            (text.center().x() < centre.center().x() ? left : right) += 1;
        } else {
            EXPECT_LE(upGap, 12) << "the text sits over or under its dot";
            EXPECT_NEAR(text.center().x(), dot.center().x(), 1) << "centred on it";
        }
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    // The scene is also painted at its layout size on the chart's background and saved, to look at
    // by eye.
    QImage picture(1000, 640, QImage::Format_ARGB32_Premultiplied);
    picture.fill(input.background);
    QPainter painter(&picture);
    GraphDrawing::paint(painter, scene, true);
    painter.end();
    EXPECT_TRUE(picture.save(outputPath("mind-map-labels.png")));
}

class DrawingFaultsTest : public ViewQueryTest {};

// The rows of `image` inside `box` that hold a pixel darker than `threshold`, as [first, last].
std::pair<int, int> darkRows(const QImage& image, const QRect& box, int threshold) {
    // Rows are scanned top to bottom, and each row stops at its first dark pixel since only the
    // row matters. The result is (-1, -1) when no pixel in the box is darker than the threshold.
    int first = -1, last = -1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (qGray(image.pixel(x, y)) < threshold) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(DrawingFaultsTest, TheSortArrowPointsTheWayTheRowsAreOrdered) {
    ModelFixture tree("/r");
    tree.file("/r/small", 10, 10);
    tree.file("/r/big", 9000, 9000);
    tree.file("/r/middle", 500, 500);
    install(tree.finish());
    ThemePalette::apply(false);
    FileTableView& view = show(new FileTableView(*model), QSize(900, 400));
    QHeaderView* header = view.table()->horizontalHeader();
    // The size column is found as the one carrying the sort indicator when the view opens.
    const int sizeColumn = header->sortIndicatorSection();
    ASSERT_GE(sizeColumn, 0);
    EXPECT_EQ(view.tableModel()->text(0, FileTableModel::name), QStringLiteral("big")) << "largest first";
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // The arrow where the style draws it: a downward arrow is widest at its top.
    const auto arrowWidths = [&] {
        const QImage image = header->grab().toImage();
        QStyleOptionHeader option;
        option.initFrom(header);
        option.state |= QStyle::State_Horizontal;
        option.orientation = Qt::Horizontal;
        option.rect = QRect(header->sectionViewportPosition(sizeColumn), 0, header->sectionSize(sizeColumn),
                            header->height());
        option.section = sizeColumn;
        option.sortIndicator = QStyleOptionHeader::SortDown;
        const QRect arrow = header->style()
                                ->subElementRect(QStyle::SE_HeaderArrow, &option, header)
                                .intersected(image.rect());
        std::vector<int> widths;
        for (int y = arrow.top(); y <= arrow.bottom(); ++y) {
            int count = 0;
            for (int x = arrow.left(); x <= arrow.right(); ++x)
                count += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
            if (count > 0)
                widths.push_back(count);
        }
        return std::make_pair(widths, image);
    };
    auto [down, downImage] = arrowWidths();
    EXPECT_TRUE(downImage.save(outputPath("table-header-largest-first.png")));
    ASSERT_GE(down.size(), 2U) << "an arrow is drawn";
    EXPECT_GT(down.front(), down.back()) << "largest first: the arrow points down";

    // A click ten pixels into the size column's header reverses the order; runQueries lets the
    // model re-sort before the header is grabbed again.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(sizeColumn) + 10, header->height() / 2));
    runQueries();
    ASSERT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(view.tableModel()->text(0, FileTableModel::name), QStringLiteral("small"));
    auto [up, upImage] = arrowWidths();
    EXPECT_TRUE(upImage.save(outputPath("table-header-smallest-first.png")));
    ASSERT_GE(up.size(), 2U);
    // An upward arrow is narrow at the top and wide at the bottom, the reverse of the first grab.
    EXPECT_LT(up.front(), up.back()) << "smallest first: the arrow points up";
}

TEST_F(DrawingFaultsTest, AnUnderscoreInLargestInsideIsDrawnWhole) {
    LargestInsideList list;
    // The first row has an underscore in its name and 800 of the total 1000; the second is a plain
    // name of 100.
    list.setRows({{"/r/zoom_amd64.deb", QStringLiteral("zoom_amd64.deb"), 800, QColor(200, 160, 90)},
                  {"/r/plain", QStringLiteral("plain"), 100, QColor(200, 160, 90)}},
                 1000);
    list.resize(226, list.sizeHint().height());
    const QImage image = list.grab().toImage();
    EXPECT_TRUE(image.save(outputPath("largest-inside-underscore.png")));
    const QFontMetrics metrics(ViewText::font(10));
    const QRect row = list.rowRect(0);
    // The name's box: the row's first line, from after the dot to the middle (the size sits at the right).
    const int nameLeft = row.left() + LargestInsideList::kDot + 5;
    const int nameWidth = metrics.horizontalAdvance(QStringLiteral("zoom_amd64.deb"));
    // The underscore lies below the baseline; where it is drawn, some dark pixel must be there.
    const int underscoreX = nameLeft + metrics.horizontalAdvance(QStringLiteral("zoom"));
    const int underscoreWidth = metrics.horizontalAdvance(QLatin1Char('_'));
    const int line = metrics.height();
    // line equals metrics.height(), so the centring term is zero and the baseline is the row's top
    // plus the ascent.
    const int baseline = row.top() + (line - metrics.height()) / 2 + metrics.ascent();
    // The box starts one pixel below the baseline and is as tall as the descent. It is one pixel
    // narrower than the underscore's advance so it stays off the neighbouring letters, with max
    // keeping it at least one pixel wide.
    const QRect underBaseline(underscoreX, baseline + 1, std::max(1, underscoreWidth - 1), metrics.descent());
    // Clipped to the image so darkRows never reads a pixel outside it.
    const auto [first, last] = darkRows(image, underBaseline.intersected(QRect(QPoint(), image.size())), 140);
    EXPECT_GE(first, 0) << "the underscore shows below the baseline";
    // The lowest dark row must end before the line spacing that separates the name from the row's
    // bar.
    EXPECT_LT(last, row.top() + line + LargestInsideList::kLineSpacing) << "and stays above the bar";
    // A name without descenders shows nothing there.
    const QRect plainRow = list.rowRect(1);
    const QRect plainUnder(nameLeft, plainRow.top() + metrics.ascent() + 2, nameWidth / 3,
                           metrics.descent() - 1);
    EXPECT_EQ(darkRows(image, plainUnder, 140).first, -1);
}

TEST_F(DrawingFaultsTest, AnUnderscoreInTheInspectorsPathIsDrawnWhole) {
    SelectablePath path(4);
    // The fixed-width font at a 10-pixel size gives the metrics below the same sizes the widget
    // draws with.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    path.setFont(mono);
    path.setPath(QStringLiteral("/r/zoom_amd64.deb"));
    // The height comes from heightForWidth at the final width, which the next check compares with
    // the font's line spacing.
    path.resize(226, path.heightForWidth(226));
    path.show();
    const QImage image = path.grab().toImage();
    EXPECT_TRUE(image.save(outputPath("inspector-path-underscore.png")));
    const QFontMetricsF metrics(mono);
    EXPECT_GE(path.height(), std::ceil(metrics.lineSpacing())) << "the box holds the font's full line";
    // Only the underscore is drawn in its own columns (a fixed-width font): some dark pixel must be there.
    const int left = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("/r/zoom")))) + path.margin();
    const int right = int(metrics.horizontalAdvance(QStringLiteral("/r/zoom_"))) - 1 + path.margin();
    const auto [first, last] =
        darkRows(image, QRect(left, 0, std::max(1, right - left), image.height()), 160);
    EXPECT_GE(first, 0) << "the underscore is drawn";
    // The first dark row must lie past the ascent, so what is drawn there sits below the baseline
    // as an underscore should.
    EXPECT_GT(first, int(metrics.ascent()) - 1) << "below the baseline";
    (void)last;
}

} // namespace
} // namespace ambertrove::test
