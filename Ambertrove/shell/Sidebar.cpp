/*
 * Builds the main window's fixed-width left column as a scroll area holding a stack of sections:
 * scan buttons, places, recent folders, the disk meter, the shown folder with its quick wins and
 * file types, and folder-access help. Every section is built once, in the constructor; the refresh
 * methods then show, hide and fill them from AppModel whenever it signals a change of scan,
 * display, cleanup, progress or system activity. refreshScan runs refreshShownFolder before
 * refreshQuickWins and refreshFileTypes, because both read the m_shownFolder it sets. The area's
 * own vertical bar is hidden and mirrored by a thin overlay bar, kept in step both ways. Whether
 * the place folders exist is checked off the GUI thread, and a question counter drops any answer
 * that is out of date.
 */
#include "shell/Sidebar.hpp"

#include "base/PathText.hpp"
#include "base/PlatformWords.hpp"
#include "controller/AppModel.hpp"
#include "model/Formatting.hpp"
#include "scan/ScanPaths.hpp"
#include "shell/DiskMeter.hpp"
#include "shell/FileTypeSummary.hpp"
#include "shell/QuickWinRow.hpp"
#include "shell/SidebarLink.hpp"
#include "storage/AppStorage.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/SectionCaption.hpp"
#include "widgets/SelectablePath.hpp"
#include "widgets/SidebarRow.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <sys/stat.h>

namespace ambertrove {

namespace {

// Sections keep this inset from the column's padding, so that quick-win rows can reach beyond it.
constexpr int kRowOverhang = 8;
// The scan group's margins become 8 - 3 = 5 pixels instead of 8, so its buttons reach 3 pixels
// further on each side.
constexpr int kScanGroupReach = 3;

// The fixed colour of the "Used" figure.
const AdaptiveColor kUsedColor = Paper::adaptive(0xBF4738, 0xBF4738);

using ViewText::fromBytes;

// Byte counts are shown through the model's formattedBytes, so the sidebar's figures use the same
// format as the rest of the program.
QString bytesText(std::int64_t bytes) {
    return QString::fromStdString(formattedBytes(bytes));
}

// The column inside the scroll area, in the panel colour.
class SidebarColumn final : public QWidget {
public:
    explicit SidebarColumn(QWidget* parent)
        : QWidget(parent) {}

protected:
    // Fills the whole column with the panel colour, under every section.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Appearance::role(ColorRole::panel));
    }
};

// A section of the column: a widget with a vertical layout of `spacing`, inset by the overhang.
QVBoxLayout* addSection(QWidget* column, QWidget*& section, int spacing, const char* name) {
    // The section is parented to the column and appended to the column's layout, so the column's
    // layout must already exist; the constructor sets it before building any section.
    section = new QWidget(column);
    section->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(kRowOverhang, 0, kRowOverhang, 0);
    layout->setSpacing(spacing);
    column->layout()->addWidget(section);
    return layout;
}

QLabel* mutedLabel(const QString& text, int pixelSize, QWidget* parent) {
    return plainLabel(ViewText::font(pixelSize), ColorRole::muted, parent, text);
}

} // namespace

Sidebar::Sidebar(AppModel& model, QWidget* parent)
    : Sidebar(model, std::string(), parent) {}

// An empty home falls back to the stored home folder; any other value is used as given, and
// Downloads, Desktop and Documents are built from it.
Sidebar::Sidebar(AppModel& model, std::string home, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
    // Read once: the sidebar is laid out again on every change of the scan and must not wait on the system.
    , m_home(home.empty() ? AppStorage::homeFolder() : std::move(home)) {
    setObjectName(QStringLiteral("sidebar"));
    // Not a Tab stop of its own: its controls are, and it scrolls to the one the keyboard is on.
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(kWidth);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area's own bar would take its width from the column and cut the texts; a thin bar over the
    // column's right padding follows it instead.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The overlay bar is a child of the scroll area itself, not of its viewport, so it floats over
    // the column instead of scrolling with it.
    m_overlayBar = new QScrollBar(Qt::Vertical, this);
    m_overlayBar->setObjectName(QStringLiteral("sidebarScrollBar"));
    QScrollBar* bar = verticalScrollBar();
    // Range and page step come from the hidden real bar, which keeps tracking the content, and
    // every change of range places the overlay bar again.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
        m_overlayBar->setRange(minimum, maximum);
        m_overlayBar->setPageStep(verticalScrollBar()->pageStep());
        placeOverlayBar();
    });
    // The values are linked both ways; QScrollBar::setValue emits nothing when the value is
    // unchanged, so the pair settles instead of looping.
    connect(bar, &QScrollBar::valueChanged, m_overlayBar, &QScrollBar::setValue);
    connect(m_overlayBar, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    // Hidden until placeOverlayBar finds a range that needs scrolling.
    m_overlayBar->hide();

    auto* column = new SidebarColumn(this);
    auto* layout = new QVBoxLayout(column);
    // The side margins are short by the overhang, which each section adds back, so section content
    // lines up at kPadding while a section with zero margins reaches 8 pixels further out.
    layout->setContentsMargins(kPadding - kRowOverhang, kPadding, kPadding - kRowOverhang, kPadding);
    layout->setSpacing(kSectionSpacing);
    buildScanGroup(column);
    buildPlaces(column);
    // Only the caption is added here; refreshRecent adds and removes the rows below it.
    addSection(column, m_recent, 8, "recent")
        ->addWidget(new SectionCaption(QStringLiteral("Recent"), QString(), m_recent));
    buildMeter(column);
    buildShownFolder(column);

    QWidget* access = nullptr;
    QVBoxLayout* accessLayout = addSection(column, access, 0, "access");
    // The desktop has no settings pane for this to open: its text stays as help, which says so.
    m_accessHelp =
        new SidebarLink(QStringLiteral("lock.shield"), QString::fromUtf8(PlatformWords::kFolderAccess), 10,
                        ColorRole::muted, access);
    m_accessHelp->setHelp(QString::fromUtf8(PlatformWords::kFolderAccessHelp));
    accessLayout->addWidget(m_accessHelp, 0, Qt::AlignLeft);
    layout->addStretch(1);
    setWidget(column);

    // A new scan refreshes every section, a display change only the quick wins and file types, and
    // a cleanup change only the scan button.
    connect(&m_model, &AppModel::scanChanged, this, &Sidebar::refreshScan);
    connect(&m_model, &AppModel::displayChanged, this, [this] {
        refreshQuickWins();
        refreshFileTypes();
    });
    connect(&m_model, &AppModel::cleanupChanged, this, &Sidebar::refreshScanGroup);
    // Progress arrives every third of a second; only the live preview's folder is shown from it.
    connect(&m_model, &AppModel::progressChanged, this, [this] {
        // Progress also arrives when no scan is running; the folder is only refreshed from it
        // while one is.
        if (m_model.scanning())
            refreshShownFolder();
    });
    connect(&m_model.activity(), &SystemActivity::changed, this, &Sidebar::refreshMeter);
    // The initial state is built the same way as later changes are.
    refreshScanGroup();
    refreshScan();
}

void Sidebar::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The bar is placed after the base class has resized the viewport, so the height and page step
    // it reads are already current.
    placeOverlayBar();
}

void Sidebar::placeOverlayBar() {
    // Inside the right padding, clear of the rows' text.
    constexpr int kBarWidth = 8;
    // An 8-pixel bar, 2 pixels in from the right edge and inset 2 pixels at the top and bottom:
    // for an area 260 pixels wide it starts at x = 250.
    m_overlayBar->setGeometry(width() - kBarWidth - 2, 2, kBarWidth, height() - 4);
    m_overlayBar->setPageStep(verticalScrollBar()->pageStep());
    // Shown only when the hidden bar has a range, that is when the column is taller than the
    // viewport.
    m_overlayBar->setVisible(verticalScrollBar()->maximum() > 0);
    // Raised so that the viewport never paints over it.
    m_overlayBar->raise();
}

void Sidebar::buildScanGroup(QWidget* column) {
    QWidget* group = nullptr;
    QVBoxLayout* layout = addSection(column, group, 8, "scanGroup");
    // The whole-disk button's label is the longest of the column: its buttons take a little of the rows'
    // overhang, so that it is shown whole.
    layout->setContentsMargins(kRowOverhang - kScanGroupReach, 0, kRowOverhang - kScanGroupReach, 0);
    m_scanButton = new TroveButton(TroveButtonStyle{true, false}, QStringLiteral("internaldrive.fill"),
                                   QString::fromUtf8(PlatformWords::kScanEntireComputer), group);
    // Expanding lets the whole-disk button take the full width of the group.
    m_scanButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_scanButton);

    auto* pair = new QHBoxLayout;
    pair->setSpacing(7);
    m_homeButton = new TroveButton(TroveButtonStyle{false, true}, QStringLiteral("house.fill"),
                                   QStringLiteral("Home"), group);
    m_folderButton = new TroveButton(TroveButtonStyle{false, true}, QStringLiteral("folder.fill"),
                                     QStringLiteral("Folder…"), group);
    for (TroveButton* button : {m_homeButton, m_folderButton}) {
        // An ignored horizontal size hint with equal stretch splits the row in half, whatever the
        // two labels' widths.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        pair->addWidget(button, 1);
    }
    layout->addLayout(pair);

    m_volumesButton =
        new SidebarLink(QStringLiteral("externaldrive"), QStringLiteral("External & mounted volumes"), 10,
                        ColorRole::muted, group);
    layout->addWidget(m_volumesButton, 0, Qt::AlignHCenter);
    // The menu is emptied and filled again on each aboutToShow, so it lists the volumes of the
    // latest reading.
    m_volumesMenu = new QMenu(this);
    m_volumesMenu->setObjectName(QStringLiteral("volumesMenu"));
    connect(m_volumesMenu, &QMenu::aboutToShow, this, &Sidebar::fillVolumesMenu);

    connect(m_scanButton, &QAbstractButton::clicked, this,
            [this] { m_model.startScan(std::string(ScanPaths::systemRoot), false); });
    connect(m_homeButton, &QAbstractButton::clicked, this, [this] { m_model.browseLocation(m_home); });
    connect(m_folderButton, &QAbstractButton::clicked, this, [this] { m_model.chooseFolder(false, false); });
    connect(m_volumesButton, &QAbstractButton::clicked, this, [this] {
        // The menu pops up at the link's lower-left corner, just under it.
        m_volumesMenu->popup(m_volumesButton->mapToGlobal(QPoint(0, m_volumesButton->height())));
    });
}

void Sidebar::buildPlaces(QWidget* column) {
    QVBoxLayout* layout = addSection(column, m_places, 4, "places");
    layout->addWidget(new SectionCaption(QStringLiteral("Places"), QString(), m_places));
    // The first row's path is set in refreshPlaces from the scan's root; the other three come from
    // home.
    const std::array<std::pair<const char*, const char*>, 4> places{{
        {"Scan root", "internaldrive"},
        {"Downloads", "arrow.down.circle"},
        {"Desktop", "desktopcomputer"},
        {"Documents", "doc"},
    }};
    // Each click reads the path by index when it happens, so later changes to a row's path take
    // effect without reconnecting.
    for (std::size_t i = 0; i < places.size(); ++i) {
        auto* row = new SidebarRow(QString::fromLatin1(places[i].second),
                                   QString::fromLatin1(places[i].first), m_places);
        row->setToolTip(QStringLiteral("Open from the current scan"));
        layout->addWidget(row);
        m_placeRows[i].row = row;
        connect(row, &QAbstractButton::clicked, this,
                [this, i] { m_model.browseLocation(m_placeRows[i].path); });
    }
    // Outside the scan's root these folders never move.
    m_placeRows[1].path = m_home + "/Downloads";
    m_placeRows[2].path = m_home + "/Desktop";
    m_placeRows[3].path = m_home + "/Documents";
}

void Sidebar::buildMeter(QWidget* column) {
    QVBoxLayout* layout = addSection(column, m_meter, 12, "diskStorage");
    m_meterCaption = new SectionCaption(QStringLiteral("Disk storage"), QString(), m_meter);
    layout->addWidget(m_meterCaption);
    m_meterReading = mutedLabel(QStringLiteral("Reading volume information…"), 10, m_meter);
    layout->addWidget(m_meterReading);

    m_meterFigures = new QWidget(m_meter);
    auto* row = new QHBoxLayout(m_meterFigures);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(13);
    m_ring = new DiskMeterRing(m_meterFigures);
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    const std::array<const char*, 3> titles{"Total", "Used", "Free"};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        m_diskLines[i] = new DiskLine(QString::fromLatin1(titles[i]), m_meterFigures);
        lines->addWidget(m_diskLines[i]);
    }
    row->addLayout(lines, 1);
    layout->addWidget(m_meterFigures);
}

void Sidebar::buildShownFolder(QWidget* column) {
    QVBoxLayout* layout = addSection(column, m_currentView, 9, "currentView");
    m_currentCaption = new SectionCaption(QStringLiteral("Current view"), QString(), m_currentView);
    layout->addWidget(m_currentCaption);
    m_folderTitle = new ElidedLabel(QString(), Qt::ElideRight, m_currentView);
    m_folderTitle->setFont(ViewText::font(13, QFont::DemiBold));
    layout->addWidget(m_folderTitle);
    m_folderPath = new SelectablePath(2, m_currentView);
    m_folderPath->setFont(ViewText::font(11));
    QPalette colours = m_folderPath->palette();
    colours.setColor(QPalette::WindowText, Appearance::role(ColorRole::muted));
    m_folderPath->setPalette(colours);
    layout->addWidget(m_folderPath);
    // One above the other: "Show in File Manager" and "Copy Path" side by side are wider than the column.
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    m_revealButton = new TroveButton(TroveButtonStyle{false, true}, QStringLiteral("arrow.up.forward.square"),
                                     QString::fromUtf8(PlatformWords::kShowInFileManager), m_currentView);
    m_copyPathButton = new TroveButton(TroveButtonStyle{false, true}, QStringLiteral("doc.on.clipboard"),
                                       QStringLiteral("Copy Path"), m_currentView);
    buttons->addWidget(m_revealButton, 0, Qt::AlignLeft);
    buttons->addWidget(m_copyPathButton, 0, Qt::AlignLeft);
    layout->addLayout(buttons);
    connect(m_revealButton, &QAbstractButton::clicked, this, [this] {
        if (m_shownFolder)
            m_model.reveal(*m_shownFolder);
    });
    connect(m_copyPathButton, &QAbstractButton::clicked, this, [this] {
        if (m_shownFolder)
            m_model.copyPath(*m_shownFolder);
    });

    QVBoxLayout* wins = addSection(column, m_quickWins, 4, "quickWins");
    // The rows reach out to the column's padding; the caption stays in line with the other sections.
    wins->setContentsMargins(0, 0, 0, 0);
    m_quickWinsCaption = new SectionCaption(QStringLiteral("Quick wins"), QString(), m_quickWins);
    auto* captionBox = new QWidget(m_quickWins);
    auto* captionLayout = new QVBoxLayout(captionBox);
    captionLayout->setContentsMargins(kRowOverhang, 0, kRowOverhang, 5);
    m_quickWinsCaption->setParent(captionBox);
    captionLayout->addWidget(m_quickWinsCaption);
    wins->addWidget(captionBox);

    QVBoxLayout* types = addSection(column, m_fileTypes, 12, "fileTypes");
    types->addWidget(new SectionCaption(QStringLiteral("File types"), QString(), m_fileTypes));
    m_fileTypeSummary = new FileTypeSummary(m_fileTypes);
    types->addWidget(m_fileTypeSummary);
}

void Sidebar::refreshScan() {
    refreshPlaces();
    refreshRecent();
    refreshMeter();
    refreshShownFolder();
    refreshQuickWins();
    refreshFileTypes();
}

void Sidebar::refreshScanGroup() {
    m_scanButton->setEnabled(!m_model.cleaning());
}

void Sidebar::checkPlaceFolders() {
    // Each check takes a new number; only the answer to the latest one is applied.
    const std::uint64_t question = ++m_placeQuestion;
    // The paths are copied, so the worker thread never reads the sidebar.
    std::array<std::string, 3> paths;
    for (std::size_t i = 0; i < paths.size(); ++i)
        paths[i] = m_placeRows[i + 1].path;
    // A QPointer goes with the task and is only dereferenced back on the GUI thread, where it is
    // null if the sidebar has been destroyed.
    QThreadPool::globalInstance()->start([self = QPointer<Sidebar>(this), question, paths] {
        std::array<bool, 3> exist{};
        for (std::size_t i = 0; i < paths.size(); ++i) {
            struct stat status {};
            // A folder counts only when stat succeeds and reports a directory; a missing path, one
            // that cannot be read or a plain file all hide the row.
            exist[i] = ::stat(paths[i].c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        // A queued call on the application object runs the answer on the GUI thread, where the
        // rows can be touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, question, exist] {
                // An answer to an older question is dropped, so a slow check never overwrites a
                // newer one.
                if (!self || question != self->m_placeQuestion)
                    return;
                for (std::size_t i = 0; i < exist.size(); ++i)
                    self->m_placeRows[i + 1].row->setVisible(exist[i]);
                // Emitted only after the rows' visibility has been set.
                emit self->placeFoldersChecked();
            },
            Qt::QueuedConnection);
    });
}

void Sidebar::refreshPlaces() {
    const ScanResultPtr& scan = m_model.scan();
    const bool scanning = m_model.scanning();
    // A folder may come or go with what a scan's user does: asked again as a scan starts and as it ends.
    if (const std::pair<const void*, bool> askedFor{scan.get(), scanning}; askedFor != m_placesAskedFor) {
        m_placesAskedFor = askedFor;
        checkPlaceFolders();
    }
    // The places are hidden when there is neither a scan nor one running.
    m_places->setVisible(scan || scanning);
    // The first row follows the live root while scanning, then the finished scan's root, and is
    // empty with neither.
    m_placeRows[0].path = scanning ? m_model.scanRootPath() : scan ? scan->rootPath : std::string();
    const std::optional<std::string>& focusPath = m_model.focusPath();
    for (Place& place : m_placeRows) {
        bool selected = false;
        // A row is selected when its path resolves to a directory of the scan whose path equals
        // the focus; a path not in the scan, or no focus, leaves it unselected.
        if (scan && focusPath) {
            const NodeIndex index = scan->directoryIndex(place.path);
            selected = index != kNoNode && scan->nodes.path(index) == *focusPath;
        }
        place.row->setSelected(selected);
    }
}

void Sidebar::refreshRecent() {
    const std::vector<std::string>& recent = m_model.recent();
    // At most kRecentLimit entries, from the start of the list; a shorter list is taken whole.
    const std::vector<std::string> shown(
        recent.begin(), recent.begin() + std::min<std::ptrdiff_t>(kRecentLimit, recent.size()));
    // Visibility is set before the comparison, so it stays right even when the rows are kept.
    m_recent->setVisible(!shown.empty());
    // An unchanged list keeps its rows instead of building them again.
    if (shown == m_recentShown)
        return;
    m_recentShown = shown;
    for (SidebarLink* row : m_recentRows) {
        // A row may be the sender of the click that changed the list.
        row->hide();
        // Hidden at once so it leaves the column now; deleteLater defers the deletion until the
        // click's handling has returned.
        row->deleteLater();
    }
    m_recentRows.clear();
    auto* layout = static_cast<QVBoxLayout*>(m_recent->layout());
    for (const std::string& path : shown) {
        // Named as the folder's title is: the home folder "Home", the whole disk the computer.
        const QString title = path == m_home                  ? QStringLiteral("Home")
                              : path == ScanPaths::systemRoot ? QString::fromUtf8(PlatformWords::kComputer)
                                                              : fromBytes(PathText::name(path));
        auto* row =
            new SidebarLink(QStringLiteral("clock.arrow.circlepath"), title, 11, ColorRole::muted, m_recent);
        // The tooltip shows the full path, where the row shows only a title.
        row->setToolTip(ViewText::plainToolTip(QString::fromStdString(path)));
        layout->addWidget(row, 0, Qt::AlignLeft);
        // The path is captured by copy, so the row keeps its own path after m_recentShown changes.
        connect(row, &QAbstractButton::clicked, this, [this, path] { m_model.openRecent(path); });
        m_recentRows.push_back(row);
    }
}

void Sidebar::refreshMeter() {
    // Without a volume reading, the caption names the computer and the reading text stands in for
    // the figures.
    const std::optional<VolumeInfo> volume = m_model.volume();
    m_meterCaption->setTrailing(volume ? QString::fromStdString(volume->name)
                                       : QString::fromUtf8(PlatformWords::kComputer));
    m_meterReading->setVisible(!volume);
    m_meterFigures->setVisible(volume.has_value());
    if (!volume)
        return;
    // Used comes from meterFigures, as the ring does; total and free are shown straight from the
    // volume.
    const MeterFigures figures = meterFigures(*volume);
    m_ring->setFigures(figures);
    m_diskLines[0]->setValue(bytesText(volume->total), Paper::ink());
    m_diskLines[1]->setValue(bytesText(figures.used), kUsedColor);
    m_diskLines[2]->setValue(bytesText(volume->free), Paper::accent());
}

std::optional<DiskNode> Sidebar::shownFolder() const {
    // While scanning, the folder is the one the live progress is browsing, if any; a finished scan
    // is not used as a fallback.
    if (m_model.scanning()) {
        const std::shared_ptr<const ScanProgress>& progress = m_model.scanProgress();
        if (progress && progress->browsing)
            return progress->browsing->folder;
        return std::nullopt;
    }
    // The focus without its list of children, which a large folder makes long: this runs on every change
    // of the scan's state, selections included.
    const ScanResultPtr& scan = m_model.scan();
    const std::optional<std::string> path = m_model.displayedFolderPath();
    if (!scan || !path)
        return std::nullopt;
    // A displayed path that is not among the scan's nodes gives no folder, which hides the
    // section.
    const NodeIndex index = scan->nodes.find(*path);
    if (index == kNoNode)
        return std::nullopt;
    return scan->nodes.makeNode(index, false);
}

void Sidebar::refreshShownFolder() {
    m_shownFolder = shownFolder();
    // With no folder the section is hidden; the buttons' handlers also check m_shownFolder.
    m_currentView->setVisible(m_shownFolder.has_value());
    if (!m_shownFolder)
        return;
    const bool scanning = m_model.scanning();
    const ScanResultPtr& scan = m_model.scan();
    // The trailing text is the scan's duration to one decimal, so 2.345 seconds shows as "2.3s
    // scan"; with no scan it reads 0.0.
    m_currentCaption->setTrailing(scanning ? QStringLiteral("Scanning")
                                           : QString::asprintf("%.1fs scan", scan ? scan->duration : 0.0));
    m_folderTitle->setText(m_model.displayName(*m_shownFolder));
    m_folderPath->setPath(QString::fromStdString(m_shownFolder->path));
}

void Sidebar::refreshQuickWins() {
    // Shown only with a folder in view, no scan running, and at least one byte of unique quick-win
    // savings.
    const bool shown = m_shownFolder && !m_model.scanning() && m_model.uniqueQuickWinBytes() >= 1;
    m_quickWins->setVisible(shown);
    if (!shown)
        return;
    m_quickWinsCaption->setTrailing(bytesText(m_model.uniqueQuickWinBytes()));

    std::vector<QuickWinLine> lines;
    for (const QuickWin& win : m_model.quickWins()) {
        const std::int64_t bytes = win.bytes();
        // Only wins with bytes become rows; each line keeps the kind as an int, the number of
        // nodes and the bytes.
        if (bytes > 0)
            lines.emplace_back(int(win.kind), std::int64_t(win.nodes.size()), bytes);
    }
    // The rows are built again only when the lines differ; each old row is hidden at once and
    // deleted later, as recent rows are.
    if (lines != m_quickWinLines) {
        m_quickWinLines = lines;
        for (QuickWinRow* row : m_quickWinRows) {
            row->hide();
            row->deleteLater();
        }
        m_quickWinRows.clear();
        for (const auto& [kind, items, bytes] : lines) {
            auto* row = new QuickWinRow(QuickWinKind(kind), items, bytes, m_quickWins);
            m_quickWins->layout()->addWidget(row);
            // The kind is captured, not the row, so the click sets that quick win active and then
            // switches to the explore section.
            connect(row, &QAbstractButton::clicked, this, [this, kind = QuickWinKind(kind)] {
                m_model.setActiveQuickWin(kind);
                m_model.setSection(AppSection::explore);
            });
            m_quickWinRows.push_back(row);
        }
    }
    // Selection is worked out again on every call, rows kept or not: a row is selected only while
    // explore is shown and its kind is the active one.
    const bool exploring = m_model.section() == AppSection::explore;
    for (QuickWinRow* row : m_quickWinRows)
        row->setSelected(exploring && m_model.activeQuickWin() == row->kind());
}

void Sidebar::refreshFileTypes() {
    // File types follow the same rule as quick wins, without the savings threshold.
    const bool shown = m_shownFolder && !m_model.scanning();
    m_fileTypes->setVisible(shown);
    if (shown)
        m_fileTypeSummary->setTotals(m_model.categoryTotals());
}

void Sidebar::fillVolumesMenu() {
    // From the monitor's latest reading, which is made off the GUI thread: opening the menu reads nothing.
    m_volumesMenu->clear();
    // One action per volume of the latest sample, titled by name and path; choosing it browses the
    // captured path.
    for (const VolumeInfo& volume : m_model.activity().sample().volumes) {
        const QString title =
            QString::fromStdString(volume.name) + QStringLiteral(" · ") + QString::fromStdString(volume.path);
        QAction* action = m_volumesMenu->addAction(ViewText::withoutMnemonic(title));
        action->setData(QString::fromStdString(volume.path));
        connect(action, &QAction::triggered, this,
                [this, path = volume.path] { m_model.browseLocation(path); });
    }
}

} // namespace ambertrove
