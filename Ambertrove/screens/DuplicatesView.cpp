/*
 * The screen that finds identical files and shows them. It reads one of four states from the model
 * (waiting for a scan, comparing, a result, or idle) and shows that state's panel under a heading
 * that holds the size picker and Cancel, and a strip with the source buttons. The model's signals
 * drive refresh, which sets the state and then runs refreshControls, refreshProgress and
 * refreshResult in that order. Cleanup, snapshot and message changes rerun only refreshControls,
 * and scan progress reruns only refreshProgress. refreshResult keeps the report and filter it last
 * saw and finds the visible groups again when either changes; refreshCards then makes one
 * DuplicateGroupCard per visible group, up to m_limit, which showMore raises.
 */
#include "screens/DuplicatesView.hpp"

#include "analysis/NameMatcher.hpp"
#include "base/PlatformWords.hpp"
#include "controller/AppModel.hpp"
#include "model/Formatting.hpp"
#include "screens/DuplicateGroupCard.hpp"
#include "screens/MetricTile.hpp"
#include "screens/ScreenScroll.hpp"
#include "screens/ToolHeading.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/Card.hpp"
#include "widgets/ClampedLabel.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/Icons.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/Rule.hpp"
#include "widgets/SearchLocationView.hpp"
#include "widgets/SearchProgressCard.hpp"
#include "widgets/ShrinkingLabel.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace ambertrove {

namespace {

// Uses the scroll area's padding so the sources strip lines up with the scrolling content below
// it.
constexpr int kPadding = ScreenScroll::kPadding;
// This is the empty panel's default subtitle. refreshResult uses kTrashNotCompared instead when
// the search was in the Trash.
constexpr char kNoneOfTheMinimumSize[] = "No identical files match the minimum size.";
constexpr char kTrashNotCompared[] = "Files in the Trash are not compared.";
// The tooltip text for "Add all extras to Cleanup". refreshControls adds the model's reason on a
// second line when staging is blocked.
const QString kAddAllHelp =
    QStringLiteral("Add extra copies from every group, including groups hidden by the name filter.");

// A disclosure control: a chevron that turns down when open, and a muted label.
class Disclosure final : public QAbstractButton {
public:
    // Checkable so that its toggled signal can show and hide the details label. The fixed vertical
    // policy keeps it one line tall.
    explicit Disclosure(QWidget* parent)
        : QAbstractButton(parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(ViewText::font(11));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The width is chevron + gap + text + 2 px, and the height is the taller of a text line and
    // the chevron. For example, text 80 px wide gives 10 + 6 + 80 + 2 = 98 px.
    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {kChevron + kGap + metrics.horizontalAdvance(text()) + 2,
                std::max(metrics.height(), kChevron)};
    }

protected:
    // Paints the chevron and the label by hand, both in the muted colour, so the control has no
    // button frame.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = Appearance::role(ColorRole::muted);
        // The chevron's box is centred vertically, at (height − 10) / 2 from the top.
        const QRectF box(0, (height() - kChevron) / 2.0, kChevron, kChevron);
        painter.save();
        // Rotates about the box's centre (move to the centre, rotate, move back), so the checked
        // chevron points down in the same spot. save/restore keeps the rotation off the label
        // drawn next.
        painter.translate(box.center());
        painter.rotate(isChecked() ? 90 : 0);
        painter.translate(-box.center());
        Icons::paint(painter, QStringLiteral("chevron.right"), box, colour);
        painter.restore();
        painter.setFont(font());
        painter.setPen(colour);
        // The label starts after the chevron and the gap, so the two never overlap.
        painter.drawText(rect().adjusted(kChevron + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static constexpr int kChevron = 10;
    static constexpr int kGap = 6;
};

// Turns the model's byte formatting into a QString for tiles and progress facts.
QString bytesText(std::int64_t bytes) {
    return QString::fromStdString(formattedBytes(bytes));
}

// `content` on a card filling the width.
Card* framed(QWidget* content, QWidget* parent) {
    auto* card = new Card(content, parent);
    // Expanding horizontally makes each tile take an equal share of its row and lets the progress
    // cards fill the width.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return card;
}

} // namespace

// The order of the checks matters. A scan that will be followed by a comparison counts as waiting
// before anything else, and any search in progress hides an older report. A scan without
// duplicateAfterScan falls through, so an existing report still shows during it.
DuplicatesView::State DuplicatesView::stateOf(const AppModel& model) {
    if (model.scanning() && model.duplicateAfterScan())
        return State::waitingForScan;
    if (model.findingDuplicates())
        return State::comparing;
    if (model.duplicateReport())
        return State::result;
    return State::idle;
}

// The fraction of the current file read so far. A size below 1 gives nullopt, so there is no
// division by zero and the card shows no fraction. Results are clamped: 1 MB read of 4 MB gives
// 0.25, and 5 MB read of 4 MB gives 1.0.
std::optional<double> DuplicatesView::fileFraction(const DuplicateProgress& progress) {
    if (progress.fileSize < 1)
        return std::nullopt;
    return std::clamp(double(progress.bytesRead) / double(progress.fileSize), 0.0, 1.0);
}

// Zero or less gives "No comparison issues", 1 gives "1 comparison issue", and 3 gives "3
// comparison issues". The number is not grouped here.
QString DuplicatesView::issuesCaption(std::int64_t skipped) {
    if (skipped <= 0)
        return QStringLiteral("No comparison issues");
    return QString::number(skipped) + QStringLiteral(" comparison ") +
           (skipped == 1 ? QStringLiteral("issue") : QStringLiteral("issues"));
}

// Returns group indexes in report order. A group stays if any one of its files' names matches, so
// all of its copies show even when only one matches. When the matcher reports empty, every group
// stays.
std::vector<std::size_t> DuplicatesView::visibleGroups(const DuplicateReport& report, const QString& filter) {
    std::vector<std::size_t> visible;
    const NameMatcher matcher(filter.toStdString());
    for (std::size_t i = 0; i < report.groups.size(); ++i) {
        const std::vector<DiskNode>& files = report.groups[i].files;
        if (matcher.empty() || std::any_of(files.begin(), files.end(), [&](const DiskNode& file) {
                return matcher.matches(file.name());
            }))
            visible.push_back(i);
    }
    return visible;
}

// buildControls and buildSources run while the heading and column are built. Every widget that
// refresh touches must exist before the final refresh call.
DuplicatesView::DuplicatesView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("duplicatesView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_heading = new ToolHeading(QStringLiteral("Duplicates"), QStringLiteral("Find identical files"),
                                buildControls(), this);
    column->addWidget(m_heading);
    column->addWidget(buildSources());
    column->addWidget(new Rule(Qt::Horizontal, this));

    // ScreenScroll supplies the area, its content widget and the stack layout. The stretch added
    // after the panels keeps them at the top when they are short.
    const ScreenScroll scroll = ScreenScroll::make(this);
    m_scroll = scroll.area;
    QWidget* content = scroll.content;
    QVBoxLayout* stack = scroll.stack;

    // The scan and the comparison each get their own progress card. The state decides which frame
    // is visible, so only one shows at a time.
    m_scanCard = new SearchProgressCard;
    m_scanFrame = framed(m_scanCard, content);
    stack->addWidget(m_scanFrame);
    m_compareCard = new SearchProgressCard;
    m_compareFrame = framed(m_compareCard, content);
    stack->addWidget(m_compareFrame);
    m_idle = new EmptyPanel(QStringLiteral("doc.on.doc"), QStringLiteral("Find duplicate files"),
                            QStringLiteral("Choose a location above to start."), false, content);
    stack->addWidget(m_idle);
    m_result = buildResult(content);
    stack->addWidget(m_result);
    stack->addStretch(1);
    column->addWidget(m_scroll, 1);

    // These three signals can change the state, the report or the filter, so they run the full
    // refresh.
    connect(&m_model, &AppModel::duplicatesChanged, this, &DuplicatesView::refresh);
    connect(&m_model, &AppModel::scanChanged, this, &DuplicatesView::refresh);
    connect(&m_model, &AppModel::displayChanged, this, &DuplicatesView::refresh);
    // These only affect buttons, the stage reason and the cards' keeper and staging state.
    connect(&m_model, &AppModel::cleanupChanged, this, &DuplicatesView::refreshControls);
    connect(&m_model, &AppModel::snapshotsChanged, this, &DuplicatesView::refreshControls);
    connect(&m_model, &AppModel::messagesChanged, this, &DuplicatesView::refreshControls);
    // Scan progress arrives often: only the card that shows it follows it.
    connect(&m_model, &AppModel::progressChanged, this, [this] {
        if (m_state == State::waitingForScan)
            refreshProgress();
    });
    // Sets the first visibility of every panel and fills them; it must come last because it uses
    // all the widgets built above.
    refresh();
}

// Builds the heading's controls as a widget with no parent, which is handed to the ToolHeading
// constructor.
QWidget* DuplicatesView::buildControls() {
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* sizeLabel =
        plainLabel(ViewText::font(11), ColorRole::muted, controls, QStringLiteral("Minimum size"));
    row->addWidget(sizeLabel, 0, Qt::AlignVCenter);
    m_sizePicker = new QComboBox(controls);
    // The label names the box for a reader (never the choice it shows).
    sizeLabel->setBuddy(m_sizePicker);
    m_sizePicker->setFixedWidth(95);
    // Each item's data is its minimum in MB. refreshControls finds the item by that data, so a
    // model value other than 0, 1, 10 or 100 makes findData return -1 and the picker shows no
    // choice.
    for (const auto& [title, megabytes] :
         {std::pair{"Any size", 0}, {"1 MB+", 1}, {"10 MB+", 10}, {"100 MB+", 100}})
        m_sizePicker->addItem(QString::fromLatin1(title), megabytes);
    row->addWidget(m_sizePicker, 0, Qt::AlignVCenter);
    m_cancel = new TroveButton(QStringLiteral("Cancel"), TroveButtonStyle{false, false}, controls);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    // activated fires only on a user's choice, not on setCurrentIndex, so syncing the picker from
    // the model in refreshControls never writes back to the model.
    connect(m_sizePicker, &QComboBox::activated, this,
            [this](int index) { m_model.setDuplicateMinimumMB(m_sizePicker->itemData(index).toInt()); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        // The search that waits for the scan goes with it.
        if (stateOf(m_model) == State::waitingForScan)
            m_model.cancelScan();
        else if (m_model.findingDuplicates())
            m_model.cancelDuplicates();
    });
    return controls;
}

// The source buttons sit above a location view. refreshControls later sets which of them are
// enabled and visible, and what path the view shows.
QWidget* DuplicatesView::buildSources() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(kPadding, 0, kPadding, 18);
    column->setSpacing(13);
    m_sources = new QWidget(box);
    auto* row = new QHBoxLayout(m_sources);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_entireComputer = new TroveButton(TroveButtonStyle{true, false}, QStringLiteral("internaldrive.fill"),
                                       QString::fromUtf8(PlatformWords::kEntireComputer), m_sources);
    m_entireComputer->setToolTip(ViewText::plainToolTip(QStringLiteral("Compare files from the existing ") +
                                                        QString::fromUtf8(PlatformWords::kFullComputer) +
                                                        QStringLiteral(" scan.")));
    m_chooseFolder = new TroveButton(TroveButtonStyle{false, false}, QStringLiteral("folder"),
                                     QStringLiteral("Choose folder…"), m_sources);
    m_currentScan = new TroveButton(TroveButtonStyle{false, false}, QStringLiteral("doc.on.doc"),
                                    QStringLiteral("Current scan"), m_sources);
    m_currentScan->setToolTip(ViewText::plainToolTip(
        QStringLiteral("Compare the scanned files — no rescan. Changed or missing files are skipped.")));
    row->addWidget(m_entireComputer);
    row->addWidget(m_chooseFolder);
    row->addWidget(m_currentScan);
    row->addStretch(1);
    column->addWidget(m_sources);
    m_location = new SearchLocationView(QString(), false, box);
    column->addWidget(m_location);
    // Each source button only calls the model; the screen changes when the model's signals come
    // back through refresh.
    connect(m_entireComputer, &QAbstractButton::clicked, this,
            [this] { m_model.findDuplicatesOnComputer(); });
    connect(m_chooseFolder, &QAbstractButton::clicked, this, [this] { m_model.chooseFolder(true, false); });
    connect(m_currentScan, &QAbstractButton::clicked, this, [this] { m_model.findDuplicates(std::nullopt); });
    return box;
}

// Builds the result panel: three tiles, the filter row with "Add all", two empty panels, the cards
// box, "Show more" and the details. refreshResult decides which of these show.
QWidget* DuplicatesView::buildResult(QWidget* parent) {
    auto* result = new QWidget(parent);
    auto* column = new QVBoxLayout(result);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    // refreshResult writes the tiles by index, so this order ties m_tiles[0], [1] and [2] to extra
    // bytes, the group count and candidates checked.
    const std::array<std::pair<const char*, const char*>, 3> kinds{{
        {"Extra copies", "doc.on.doc"},
        {"Duplicate groups", "square.stack"},
        {"Candidates checked", "checkmark.shield"},
    }};
    for (const auto& [title, symbol] : kinds) {
        auto* tile =
            new MetricTile(QString::fromLatin1(title), QString(), QString::fromLatin1(symbol), QString());
        m_tiles << tile;
        tiles->addWidget(framed(tile, result), 1);
    }
    column->addLayout(tiles);

    m_filterRow = new QWidget(result);
    auto* filterColumn = new QVBoxLayout(m_filterRow);
    filterColumn->setContentsMargins(0, 0, 0, 0);
    filterColumn->setSpacing(6);
    auto* filter = new QHBoxLayout;
    filterColumn->addLayout(filter);
    m_filterLine = plainLabel(ViewText::font(12), ColorRole::muted, m_filterRow);
    filter->addWidget(m_filterLine, 0, Qt::AlignVCenter);
    filter->addStretch(1);
    m_addAll = new TroveButton(QStringLiteral("Add all extras to Cleanup"), TroveButtonStyle{true, false},
                               m_filterRow);
    m_addAll->setToolTip(ViewText::plainToolTip(kAddAllHelp));
    filter->addWidget(m_addAll, 0, Qt::AlignVCenter);
    // Under the button: why the add buttons wait for a rescan.
    m_stageReason = plainLabel(ViewText::font(11), ColorRole::muted, m_filterRow);
    m_stageReason->setWordWrap(true);
    m_stageReason->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_stageReason->hide();
    filterColumn->addWidget(m_stageReason);
    column->addWidget(m_filterRow);
    connect(m_addAll, &QAbstractButton::clicked, this, [this] {
        // canClean is checked again at click time, so nothing is staged when the model refuses
        // cleaning, whatever the button's enabled state.
        if (m_model.canClean())
            m_model.stageAllDuplicates();
    });

    m_noDuplicates = new EmptyPanel(QStringLiteral("checkmark.seal"), QStringLiteral("No duplicates found"),
                                    QString::fromUtf8(kNoneOfTheMinimumSize), false, result);
    column->addWidget(m_noDuplicates);

    // The no-match panel pairs its message with a "Clear search" button that empties the model's
    // filter.
    m_noMatch = new QWidget(result);
    auto* noMatch = new QVBoxLayout(m_noMatch);
    noMatch->setContentsMargins(0, 0, 0, 0);
    noMatch->setSpacing(0);
    noMatch->addWidget(
        new EmptyPanel(QStringLiteral("magnifyingglass"), QStringLiteral("No matching duplicates"),
                       QStringLiteral("Try another filename or clear the search."), true, m_noMatch));
    m_clearSearch =
        new TroveButton(QStringLiteral("Clear search"), TroveButtonStyle{false, false}, m_noMatch);
    noMatch->addWidget(m_clearSearch, 0, Qt::AlignHCenter);
    column->addWidget(m_noMatch);
    connect(m_clearSearch, &QAbstractButton::clicked, this, [this] { m_model.setFilter(QString()); });

    // The cards have their own box and layout, so refreshCards can add and remove cards without
    // touching the order of the rest of the column.
    m_cardsBox = new QWidget(result);
    m_cardsLayout = new QVBoxLayout(m_cardsBox);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(14);
    column->addWidget(m_cardsBox);

    m_showMore =
        new TroveButton(QStringLiteral("Show 30 more groups"), TroveButtonStyle{false, false}, result);
    column->addWidget(m_showMore, 0, Qt::AlignLeft);
    connect(m_showMore, &QAbstractButton::clicked, this, &DuplicatesView::showMore);

    // The toggle shows and hides the details label directly. refreshResult unchecks it for each
    // new report, so the details start collapsed.
    auto* details = new Disclosure(result);
    m_detailsToggle = details;
    column->addWidget(m_detailsToggle, 0, Qt::AlignLeft);
    m_details = plainLabel(ViewText::font(10), ColorRole::ink, result);
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->hide();
    column->addWidget(m_details);
    connect(m_detailsToggle, &QAbstractButton::toggled, m_details, &QWidget::setVisible);
    return result;
}

// Rebuilds the whole screen for the current model state.
void DuplicatesView::refresh() {
    m_state = stateOf(m_model);
    // A search the keyboard started from a source button waits with the keyboard on "Cancel" (the sources
    // are disabled meanwhile). When it ends, "Cancel" goes and the window puts the keyboard in the screen's
    // content: the first group found, else the size choice.
    const QWidget* focus = window()->focusWidget();
    // This must be read before refreshControls, which disables m_sources while a search runs and
    // can move the focus out of the strip. That is why it is taken first.
    const bool starting = isSearching() && focus && m_sources->isAncestorOf(focus);
    m_scanFrame->setVisible(m_state == State::waitingForScan);
    m_compareFrame->setVisible(m_state == State::comparing);
    m_result->setVisible(m_state == State::result);
    m_idle->setVisible(m_state == State::idle);
    refreshControls();
    refreshProgress();
    refreshResult();
    // Focus is moved only after the refreshes, once Cancel has been made visible.
    if (starting)
        m_cancel->setFocus(Qt::OtherFocusReason);
}

// True in either the waitingForScan or the comparing case of stateOf; the order of the checks
// differs, but the result is the same.
bool DuplicatesView::isSearching() const {
    return m_model.findingDuplicates() || (m_model.scanning() && m_model.duplicateAfterScan());
}

// Syncs the heading controls, sources, location and staging state with the model, then has every
// card re-read its keeper.
void DuplicatesView::refreshControls() {
    const bool searching = isSearching();
    // Sets the index only when it differs. setCurrentIndex does not emit activated, so the model
    // is not told again.
    const int index = m_sizePicker->findData(m_model.duplicateMinimumMB());
    if (m_sizePicker->currentIndex() != index)
        m_sizePicker->setCurrentIndex(index);
    m_sizePicker->setEnabled(!searching);
    m_cancel->setVisible(searching);
    // The sources are disabled during any search or cleanup. Choose folder is disabled during any
    // scan, even one not started for duplicates.
    m_sources->setEnabled(!searching && !m_model.cleaning());
    m_chooseFolder->setEnabled(!m_model.scanning());
    // "Current scan" is offered only when a scan is loaded or one is running.
    m_currentScan->setVisible(m_model.scan() || m_model.scanning());

    // Which path the location view shows: a running scan's root first, then the duplicate scope,
    // then the loaded scan's root. With none of these, the view is hidden.
    std::optional<std::string> location;
    if (m_model.scanning())
        location = m_model.scanRootPath();
    else if (m_model.duplicateScopePath())
        location = m_model.duplicateScopePath();
    else if (m_model.scan())
        location = m_model.scan()->rootPath;
    m_location->setVisible(location.has_value());
    if (location) {
        m_location->setPath(QString::fromStdString(*location));
        // Marked as a saved scan only when it is one: a scan from before a cleanup says so under the buttons.
        m_location->setSaved(m_model.isHistorical() && !m_model.isScanBeforeCleanup() && !m_model.scanning());
    }

    const bool canClean = m_model.canClean();
    m_addAll->setEnabled(canClean);
    // The model is asked for a reason only when cleaning is blocked; otherwise the reason is
    // nullopt.
    const std::optional<QString> reason = canClean ? std::nullopt : m_model.historicalReason();
    // Updates only when something would change: a reason while the label is hidden, no reason
    // while it shows, or different text. Otherwise the tooltip would be rebuilt on every call.
    if (reason.has_value() == m_stageReason->isHidden() ||
        reason.value_or(QString()) != m_stageReason->text()) {
        m_stageReason->setText(reason.value_or(QString()));
        m_stageReason->setVisible(reason.has_value());
        m_addAll->setToolTip(
            ViewText::plainToolTip(reason ? kAddAllHelp + QLatin1Char('\n') + *reason : kAddAllHelp));
    }
    // Each card re-reads the kept copy and whether staging is allowed, and repaints only if one of
    // them changed.
    for (DuplicateGroupCard* card : m_cards)
        card->refresh();
}

// Fills only the card for the current state. The result and idle states leave both progress cards
// as they were.
void DuplicatesView::refreshProgress() {
    if (m_state == State::waitingForScan) {
        const std::shared_ptr<const ScanProgress>& progress = m_model.scanProgress();
        m_scanCard->setTitle(QStringLiteral("Scanning ") + m_model.scanRootName() + QStringLiteral("…"));
        m_scanCard->setDetail(QStringLiteral("Comparison starts after the scan."));
        // Until the first progress arrives, the path is empty and the facts are zero. The scan
        // card never shows a fraction.
        m_scanCard->setPath(progress ? std::optional(QString::fromStdString(progress->path)) : std::nullopt);
        m_scanCard->setFraction(std::nullopt);
        m_scanCard->setFacts({
            {QStringLiteral("Files"), ViewText::groupedCount(progress ? progress->files : 0)},
            {QStringLiteral("Folders"), ViewText::groupedCount(progress ? progress->folders : 0)},
            {QStringLiteral("Size on disk"), bytesText(progress ? progress->bytes : 0)},
        });
    } else if (m_state == State::comparing) {
        const std::optional<DuplicateProgress>& work = m_model.duplicateWork();
        // In the two reading phases, the card shows the current file with its fraction and byte
        // facts. In the other phases, it shows the model's progress text and the candidate counts.
        const bool reading = work && (work->phase == DuplicateProgress::Phase::hashing ||
                                      work->phase == DuplicateProgress::Phase::verifying);
        m_compareCard->setPath(std::nullopt);
        if (reading) {
            m_compareCard->setTitle(work->phase == DuplicateProgress::Phase::hashing
                                        ? QStringLiteral("Reading full contents")
                                        : QStringLiteral("Verifying identical copies"));
            m_compareCard->setDetail(QString::fromStdString(work->fileName));
            m_compareCard->setFraction(fileFraction(*work));
            m_compareCard->setFacts({
                {QStringLiteral("Read from this file"), bytesText(work->bytesRead)},
                {QStringLiteral("File size"), bytesText(work->fileSize)},
            });
        } else {
            m_compareCard->setTitle(QStringLiteral("Comparing your files"));
            m_compareCard->setDetail(m_model.duplicateProgress());
            m_compareCard->setFraction(std::nullopt);
            m_compareCard->setFacts({
                {QStringLiteral("Candidates checked"), ViewText::groupedCount(work ? work->checked : 0)},
                {QStringLiteral("Candidates found"), ViewText::groupedCount(work ? work->total : 0)},
            });
        }
    }
}

// Tracks the model's report and filter, rebuilds the list of visible groups when either changes,
// and sets the tiles, filter line and empty panels.
void DuplicatesView::refreshResult() {
    const std::shared_ptr<const DuplicateReport>& report = m_model.duplicateReport();
    // When the report is gone, drops the copy and cards once; later calls with no report do
    // nothing.
    if (!report) {
        if (m_report) {
            m_report.reset();
            m_visible.clear();
            refreshCards();
        }
        return;
    }
    const QString& filter = m_model.filter();
    // Compares by pointer, so a signal that repeats the same report and filter keeps the existing
    // cards as they are.
    const bool reportChanged = report != m_report;
    if (reportChanged || filter != m_filter) {
        m_report = report;
        m_filter = filter;
        m_visible = visibleGroups(*report, filter);
        // A new list starts from its first groups; the number drawn stays.
        for (DuplicateGroupCard* card : m_cards) {
            // Hiding first makes the card vanish at once; deleteLater frees it once control is
            // back in the event loop.
            card->hide();
            card->deleteLater();
        }
        m_cards.clear();
    }
    // Tiles and details depend only on the report, not the filter, so they are recomputed only for
    // a new report.
    if (reportChanged) {
        std::int64_t extra = 0;
        for (const DuplicateGroup& group : report->groups)
            extra = saturatingAdd(extra, group.reclaimable());
        m_tiles[0]->valueLabel()->setText(bytesText(extra));
        m_tiles[0]->captionLabel()->setText(QStringLiteral("Allocated size estimate"));
        m_tiles[1]->valueLabel()->setText(ViewText::groupedCount(std::int64_t(report->groups.size())));
        m_tiles[1]->captionLabel()->setText(QStringLiteral("Content verified"));
        m_tiles[2]->valueLabel()->setText(ViewText::groupedCount(report->checked));
        m_tiles[2]->captionLabel()->setText(issuesCaption(report->skipped));
        QStringList issues;
        for (const std::string& issue : report->issues)
            issues << QString::fromStdString(issue);
        m_details->setText(issues.join(QLatin1Char('\n')));
        m_detailsToggle->setText(QStringLiteral("Comparison details (") +
                                 ViewText::groupedCount(std::int64_t(report->issues.size())) +
                                 QStringLiteral(")"));
        // Unchecking hides the details label through the toggled signal, so each new report starts
        // collapsed.
        m_detailsToggle->setChecked(false);
        m_detailsToggle->setVisible(!report->issues.empty());
    }

    const std::size_t total = report->groups.size();
    const bool any = total > 0;
    m_filterRow->setVisible(any);
    // With no filter, the line is an instruction. With one, it reads, for example, "Showing 3 of
    // 12 groups."; the plural follows the total, so 1 of 1 reads "group."
    if (filter.isEmpty()) {
        m_filterLine->setText(QStringLiteral("Choose a copy to keep."));
    } else {
        m_filterLine->setText(QStringLiteral("Showing ") +
                              ViewText::groupedCount(std::int64_t(m_visible.size())) +
                              QStringLiteral(" of ") + ViewText::groupedCount(std::int64_t(total)) +
                              (total == 1 ? QStringLiteral(" group.") : QStringLiteral(" groups.")));
    }
    // A folder in the Trash has nothing compared: the minimum size is not why nothing was found.
    const QString why = QString::fromUtf8(report->searchedTrash ? kTrashNotCompared : kNoneOfTheMinimumSize);
    if (m_noDuplicates->subtitle() != why)
        m_noDuplicates->setSubtitle(why);
    // At most one of these shows: "No duplicates" when the report has no groups, and "No matching
    // duplicates" when groups exist but the filter hides them all.
    m_noDuplicates->setVisible(!any);
    m_noMatch->setVisible(any && m_visible.empty());
    refreshCards();
}

// Adds or removes cards so that they match the first m_limit visible groups.
void DuplicatesView::refreshCards() {
    // Cards are made for the first `limit` visible groups only, and only once each.
    const std::size_t wanted = m_report ? std::min(m_visible.size(), std::size_t(m_limit)) : 0;
    // Extra cards are removed from the end, so the cards that remain keep their place in the
    // layout.
    while (std::size_t(m_cards.size()) > wanted) {
        DuplicateGroupCard* card = m_cards.takeLast();
        card->hide();
        card->deleteLater();
    }
    // Only the missing cards are made, starting at the current count, so raising the limit adds
    // cards after the existing ones. Each card holds m_report, which keeps the report alive while
    // it shows.
    for (std::size_t i = std::size_t(m_cards.size()); i < wanted; ++i) {
        auto* card = new DuplicateGroupCard(m_model, m_report, m_visible[i], m_cardsBox);
        m_cardsLayout->addWidget(card);
        m_cards << card;
    }
    m_cardsBox->setVisible(wanted > 0);
    // "Show more" shows only while more groups are visible than the limit allows.
    m_showMore->setVisible(m_report && m_visible.size() > std::size_t(m_limit));
}

// Raises the limit by one page; refreshCards then adds just the new cards.
void DuplicatesView::showMore() {
    m_limit += kPage;
    refreshCards();
}

// Where the window puts the keyboard in this screen: the first card that can take it, else the
// size picker, else nullptr.
QWidget* DuplicatesView::keyboardLanding() const {
    for (DuplicateGroupCard* card : m_cards) {
        if (KeyboardLanding::canLand(card))
            return card;
    }
    return KeyboardLanding::canLand(m_sizePicker) ? m_sizePicker : nullptr;
}

} // namespace ambertrove
