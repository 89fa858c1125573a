/*
 * Shows how old the bytes under the focused folder are, as age-range bars and a month heatmap,
 * beside a list of files to stage for cleanup. Two keyed background queries feed it: the summary,
 * asked for by requestSummary and accepted in summaryChanged, and the listing, asked for by
 * requestListing and accepted in listingChanged. Each accepted result replaces the shown one, and
 * the replaced result goes to release so it is dropped inside a background job. Each change of
 * choice, result or model state ends in updateState, which compares the shown results with the
 * current keys to pick the page, enable or dim the columns and show the progress badge.
 */
#include "explore/AgeMapView.hpp"

#include "controller/AppModel.hpp"
#include "explore/AgeBars.hpp"
#include "explore/AgeFileList.hpp"
#include "explore/MonthHeatmap.hpp"
#include "model/Formatting.hpp"
#include "platform/Saturating.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/BusyIndicator.hpp"
#include "widgets/Card.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/QueryProgress.hpp"
#include "widgets/Rule.hpp"
#include "widgets/SectionCaption.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ambertrove {

namespace {

using ViewText::fromBytes;

// Autofill is off, so the widget paints no background of its own and the card or view behind it
// shows through.
QWidget* transparentWidget(QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setAutoFillBackground(false);
    return widget;
}

} // namespace

// Both query callbacks capture this; until m_built is set they return at once, because the widgets
// they would touch do not exist yet.
AgeMapView::AgeMapView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_summary(model, [this] { summaryChanged(); })
    , m_listing(model, [this] { listingChanged(); }) {
    // The query's pause runs while the widgets are built.
    requestSummary();
    // Page 0 is the preparing spinner and page 1 the two columns; updateState switches between
    // them with isPreparing().
    m_pages = new QStackedLayout(this);

    // Until the first summary arrives.
    auto* preparing = transparentWidget(this);
    auto* centre = new QVBoxLayout(preparing);
    centre->addStretch(1);
    auto* spinner = new BusyIndicator(18, preparing);
    centre->addWidget(spinner, 0, Qt::AlignHCenter);
    centre->addSpacing(8);
    centre->addWidget(
        plainLabel(ViewText::font(12), ColorRole::muted, preparing, QStringLiteral("Preparing age map…")), 0,
        Qt::AlignHCenter);
    centre->addStretch(1);
    m_pages->addWidget(preparing);

    auto* page = transparentWidget(this);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    row->setSpacing(kSpacing);
    // buildLeft creates m_left, so it must run before the row adds it; likewise buildList creates
    // m_listCard.
    buildLeft(page);
    // The left column takes its share up to its maximum (set with the width) before the list grows.
    row->addWidget(m_left, 1000);
    buildList(page);
    row->addWidget(m_listCard, 1);
    m_pages->addWidget(page);

    // The progress badge sits in no layout: placeProgress puts it at the top-right corner and
    // updateState raises it above the pages.
    m_progress = new QueryProgress(this);
    m_progress->hide();

    // These fill the captions, the Clear button's visibility and an empty list before any result
    // exists; with no listing shown the totals read zero bytes across 0 items.
    showChoice();
    showList();
    connect(&m_model, &AppModel::scanChanged, this, &AgeMapView::refresh);
    connect(&m_model, &AppModel::displayChanged, this, &AgeMapView::refresh);
    connect(&m_model, &AppModel::cleanupChanged, this, &AgeMapView::updateState);
    connect(&m_model, &AppModel::messagesChanged, this, &AgeMapView::updateState);
    connect(&m_model, &AppModel::snapshotsChanged, this, &AgeMapView::updateState);
    // Widgets exist from here on. refresh's requestSummary returns false for the key already asked
    // for at construction, so the initial choice is not reset.
    m_built = true;
    refresh();
}

AgeMapView::~AgeMapView() {
    // The results are let go of off the GUI thread: a summary of a large folder holds an entry per file, and
    // may hold the last reference to an earlier scan.
    m_summary.invalidate();
    m_listing.invalidate();
    release(std::move(m_shownSummary));
    release(std::move(m_shownListing));
}

// Results arrive as shared_ptr<const void>, so a Summary and a Listing both fit. The control block
// keeps the original deleter, so the real type's destructor runs when the last owner lets go. A
// null result returns before any job is queued.
void AgeMapView::release(std::shared_ptr<const void> result) {
    if (!result)
        return;
    // Every copy of the job shares the box, so the result goes with the job's reset, on its thread, when
    // that is the last hold on it.
    auto box = std::make_shared<std::shared_ptr<const void>>(std::move(result));
    // A default-constructed std::stop_token has no stop state, so stopping this job can never be
    // requested; the completion ignores the job's value.
    m_model.backgroundQuery<bool>(
        std::stop_token(),
        [box](const TaskCancellation&) {
            box->reset();
            return true;
        },
        [](bool) {});
}

// The 60 is two margins (2 × 22) plus the column gap (16). A 1000-wide view gives (1000 − 60) ×
// 0.56 = 526.4; a 500-wide one gives 246.4, which the floor raises to 300.
double AgeMapView::leftWidth(double width) {
    return std::max((width - 60) * 0.56, kMinimumLeft);
}

void AgeMapView::buildLeft(QWidget* page) {
    m_left = new QScrollArea(page);
    m_left->setFrameShape(QFrame::NoFrame);
    m_left->setWidgetResizable(true);
    // Horizontal scrolling is off and the content is resized to the viewport, so the cards always
    // take the column's width and only scroll vertically.
    m_left->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_left->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_left->viewport()->setAutoFillBackground(false);
    // Not a Tab stop of its own: its controls are, and it scrolls to the one the keyboard is on.
    m_left->setFocusPolicy(Qt::NoFocus);
    m_left->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The same 300 as leftWidth's floor, so the maximum set on resize never falls below this
    // minimum.
    m_left->setMinimumWidth(int(kMinimumLeft));
    auto* content = transparentWidget(m_left);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);

    auto* bars = transparentWidget(content);
    auto* barsColumn = new QVBoxLayout(bars);
    barsColumn->setContentsMargins(0, 0, 0, 0);
    // The bars keep room above their first row for the keyboard's ring: the row lies as far below the
    // caption as the rows lie apart.
    barsColumn->setSpacing(AgeBars::kRowSpacing - AgeBars::kRoom);
    m_barsCaption = new SectionCaption(QStringLiteral("How old are these bytes?"), QString(), bars);
    barsColumn->addWidget(m_barsCaption);
    m_bars = new AgeBars(bars);
    // Each list is named by its caption.
    m_bars->setAccessibleName(m_barsCaption->title());
    // Taps on a bar reach tapRange, which toggles the range and clears any chosen month.
    connect(m_bars, &AgeBars::tapped, this, &AgeMapView::tapRange);
    barsColumn->addWidget(m_bars);
    column->addWidget(new Card(bars, content));

    auto* months = transparentWidget(content);
    auto* monthsColumn = new QVBoxLayout(months);
    monthsColumn->setContentsMargins(0, 0, 0, 0);
    monthsColumn->setSpacing(MonthHeatmap::kSpacing);
    auto* monthsCaption =
        new SectionCaption(QStringLiteral("Bytes by last-modified month"), QString(), months);
    monthsColumn->addWidget(monthsCaption);
    m_heatmap = new MonthHeatmap(months);
    m_heatmap->setAccessibleName(QStringLiteral("Bytes by last-modified month"));
    connect(m_heatmap, &MonthHeatmap::tapped, this, &AgeMapView::tapMonth);
    // The heatmap takes the card's spare height; the card itself is held to the heatmap's minimum
    // height.
    monthsColumn->addWidget(m_heatmap, 1);
    months->setMinimumHeight(MonthHeatmap::kMinimumHeight);
    column->addWidget(new Card(months, content));
    // The trailing stretch keeps both cards at the top when the column is taller than they need.
    column->addStretch(1);
    m_left->setWidget(content);
}

void AgeMapView::buildList(QWidget* page) {
    auto* content = transparentWidget(page);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(13);
    m_listCaption = new SectionCaption(QString(), QString(), content);
    column->addWidget(m_listCaption);
    m_totals = new QLabel(content);
    m_totals->setTextFormat(Qt::PlainText);
    m_totals->setFont(ViewText::font(11, QFont::DemiBold));
    // The totals line is drawn in amber by overriding its palette's WindowText colour, leaving
    // other labels unchanged.
    QPalette warm = m_totals->palette();
    warm.setColor(QPalette::WindowText, Appearance::color(Paper::amber()));
    m_totals->setPalette(warm);
    column->addWidget(m_totals);
    m_clear =
        new PlainButton(QStringLiteral("Clear selection"), ViewText::font(10), ColorRole::accent, content);
    connect(m_clear, &PlainButton::clicked, this, &AgeMapView::clearSelection);
    column->addWidget(m_clear, 0, Qt::AlignLeft);
    m_list = new AgeFileList(m_model, content);
    connect(m_list, &AgeFileList::moreRequested, this, &AgeMapView::showMore);
    column->addWidget(m_list, 1);
    column->addWidget(new Rule(Qt::Horizontal, content));

    m_stagingRow = transparentWidget(content);
    auto* staging = new QHBoxLayout(m_stagingRow);
    staging->setContentsMargins(0, 0, 0, 0);
    staging->addWidget(new BusyIndicator(14, m_stagingRow));
    staging->addWidget(
        plainLabel(ViewText::font(10), ColorRole::ink, m_stagingRow, QStringLiteral("Staging…")));
    staging->addStretch(1);
    m_cancel = new TroveButton(QStringLiteral("Cancel"), {false, true}, m_stagingRow);
    // Cancel reaches the model's staging cancellation, not any query of this view.
    connect(m_cancel, &TroveButton::clicked, this, [this] { m_model.stagingCancellation()->cancel(); });
    staging->addWidget(m_cancel);
    column->addWidget(m_stagingRow);

    // The add area and the staging row are shown alternately: updateState hides this area while
    // the model is staging.
    m_addArea = transparentWidget(content);
    auto* add = new QVBoxLayout(m_addArea);
    add->setContentsMargins(0, 0, 0, 0);
    add->setSpacing(8);
    m_addAll = new TroveButton({true, true}, QStringLiteral("plus.circle"), QString(), m_addArea);
    m_addAll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_addAll, &TroveButton::clicked, this, &AgeMapView::stageAll);
    add->addWidget(m_addAll);
    // The label starts with the saved-scan reason; updateState replaces it with the model's
    // current reason when that differs.
    m_historical = plainLabel(ViewText::font(10), ColorRole::muted, m_addArea,
                              QString::fromUtf8(AppModel::kSavedScanReason));
    m_historical->setWordWrap(true);
    add->addWidget(m_historical);
    column->addWidget(m_addArea);

    m_listCard = new Card(content, page);
    m_listCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The list card owns the effect. It starts disabled and updateState turns on half opacity
    // whenever the list is not ready.
    m_dim = new QGraphicsOpacityEffect(m_listCard);
    m_dim->setOpacity(0.5);
    m_dim->setEnabled(false);
    m_listCard->setGraphicsEffect(m_dim);
}

QWidget* AgeMapView::leftColumn() const {
    return m_left;
}

// The revision goes up with every summary shown, so a listing made from an earlier summary keeps
// an older key even when the query key and choice repeat.
AgeMapView::ListingKey AgeMapView::listingKey() const {
    return ListingKey{m_model.queryKey(QString()), m_revision, m_range, m_month};
}

bool AgeMapView::summaryIsCurrent() const {
    return m_summary.isCurrent(m_model.queryKey(QString()));
}

bool AgeMapView::listIsReady() const {
    return summaryIsCurrent() && m_listing.isCurrent(listingKey());
}

bool AgeMapView::showsCurrentResult() const {
    return listIsReady();
}

bool AgeMapView::isPreparing() const {
    return !m_summary.key().has_value();
}

bool AgeMapView::isListDimmed() const {
    return m_dim->isEnabled();
}

// The pointer is into the shared result held by m_shownSummary, so a caller must not keep it past
// the next summary that replaces it.
const AgeSummary* AgeMapView::summary() const {
    return m_shownSummary ? &m_shownSummary->value : nullptr;
}

const AgeListing* AgeMapView::listing() const {
    return m_shownListing ? &m_shownListing->value : nullptr;
}

// Paths are resolved in the listing's own scan, not the model's, because the listing's node
// indices belong to that scan. The result is empty while no listing is shown.
std::vector<std::string> AgeMapView::listedPaths() const {
    std::vector<std::string> paths;
    if (m_shownListing) {
        paths.reserve(m_shownListing->value.files.size());
        for (const NodeIndex file : m_shownListing->value.files)
            paths.push_back(m_shownListing->scan->nodes.path(file));
    }
    return paths;
}

// Each model change lands here. The choice is cleared only when the summary key is new;
// requestListing then does nothing until that summary is current.
void AgeMapView::refresh() {
    if (requestSummary()) {
        // A new scan, folder or filter starts afresh: nothing is chosen in the new summary.
        m_range.reset();
        m_month.reset();
        showChoice();
    }
    requestListing();
    updateState();
}

// m_asked is set when asking, before any result, so a repeat of the same key (or no scan) returns
// false and starts no second job.
bool AgeMapView::requestSummary() {
    const ExplorerQueryKey key = m_model.queryKey(QString());
    if (!m_model.scan() || (m_asked && *m_asked == key))
        return false;
    m_asked = key;
    // The job captures the scan's shared pointer and the key by value, so it works on that scan
    // even if the model moves on; it also builds the listing for nothing chosen (nullopt, nullopt)
    // in the same pass.
    m_summary.request(key, [scan = m_model.scan(), key](const TaskCancellation& cancellation) {
        AgeSummary summary =
            AgeSummary::make(*scan, key.focus, key.filter, Date::now(), Calendar::current(), cancellation);
        auto untouched = std::make_shared<const OfScan<AgeListing>>(
            OfScan<AgeListing>{scan, summary.listing(std::nullopt, std::nullopt, scan->nodes, cancellation)});
        return Summary(std::make_shared<const SummaryResult>(
            SummaryResult{scan, std::move(summary), std::move(untouched)}));
    });
    return true;
}

// Results that arrive before the widgets are built are left for the constructor's final refresh to
// show.
void AgeMapView::summaryChanged() {
    if (!m_built)
        return;
    const std::optional<Summary>& value = m_summary.value();
    // shared_ptr inequality compares pointers, so a delivery of the same result object again does
    // not bump the revision or rebuild the bars.
    if (value && *value != m_shownSummary) {
        // std::exchange installs the new summary and hands the old one to release in one step.
        release(std::exchange(m_shownSummary, *value));
        // A new revision: a listing of an earlier summary is never taken for one of this summary.
        ++m_revision;
        m_bars->setTotals(m_shownSummary->value.totals);
        m_heatmap->setMonths(m_shownSummary->value.months);
        // The bars caption's trailing text is the sum of the per-range totals, added with
        // Saturating::add.
        std::int64_t total = 0;
        for (std::int64_t bytes : m_shownSummary->value.totals)
            total = Saturating::add(total, bytes);
        m_barsCaption->setTrailing(QString::fromStdString(formattedBytes(total)));
        // The listing of nothing chosen came with the summary.
        if (summaryIsCurrent() && !m_range && !m_month && m_shownSummary->untouched)
            m_listing.store(listingKey(), m_shownSummary->untouched);
        // When the bundled listing was stored under the new key, this asks with that same key.
        requestListing();
    }
    updateState();
}

// Nothing is asked while the shown summary is stale or absent, since the listing is computed from
// it.
void AgeMapView::requestListing() {
    if (!summaryIsCurrent() || !m_shownSummary)
        return;
    const ListingKey key = listingKey();
    // The job holds its own copy of the summary pointer, so it keeps running on that summary even
    // after the view replaces it.
    m_listing.request(key, [summary = m_shownSummary, key](const TaskCancellation& cancellation) {
        return Listing(std::make_shared<const OfScan<AgeListing>>(
            OfScan<AgeListing>{summary->scan, summary->value.listing(key.range, key.month,
                                                                     summary->scan->nodes, cancellation)}));
    });
}

void AgeMapView::listingChanged() {
    if (!m_built)
        return;
    const std::optional<Listing>& value = m_listing.value();
    // A new listing starts again at one page of 40 rows.
    if (value && *value != m_shownListing) {
        release(std::exchange(m_shownListing, *value));
        m_limit = kPage;
        showList();
    }
    updateState();
}

// Tapping the chosen range clears it; tapping another chooses it. Either way the month is cleared.
// The caption changes at once, while the list stays dimmed until the new listing's key is current.
void AgeMapView::tapRange(AgeRange range) {
    m_month.reset();
    m_range = m_range == range ? std::nullopt : std::optional<AgeRange>(range);
    showChoice();
    requestListing();
    updateState();
}

void AgeMapView::tapMonth(const ModificationMonth& month) {
    m_range.reset();
    m_month = m_month == month ? std::nullopt : std::optional<ModificationMonth>(month);
    showChoice();
    requestListing();
    updateState();
}

void AgeMapView::clearSelection() {
    m_range.reset();
    m_month.reset();
    showChoice();
    requestListing();
    updateState();
}

// Only the row count grows, 40 to 80 to 120; the rows come from the listing already held and no
// query runs.
void AgeMapView::showMore() {
    m_limit += kPage;
    showList();
}

// The title is the range's title, or the month's long name in the current locale followed by its
// year, or the default when nothing is chosen.
void AgeMapView::showChoice() {
    m_bars->setSelected(m_range);
    m_heatmap->setSelected(m_month);
    QString title = QStringLiteral("Big & untouched");
    if (m_range)
        title = fromBytes(ambertrove::title(*m_range));
    else if (m_month)
        title = QLocale().monthName(int(m_month->month), QLocale::LongFormat) + QLatin1Char(' ') +
                QString::number(m_month->year);
    m_listCaption->setTitle(title);
    m_list->setAccessibleName(title);
    // The "over a year old" note belongs only to the default list, so any choice clears it.
    m_listCaption->setTrailing(m_range || m_month ? QString() : QStringLiteral("over a year old"));
    m_clear->setVisible(m_range || m_month);
}

// Only the first m_limit files become rows. With 95 files and a limit of 40 there are 40 rows and
// the more flag is set; at 120 all 95 show and it is not.
void AgeMapView::showList() {
    // The rows are the listing's nodes in the scan they belong to: while a new summary is made for a new
    // scan, the earlier listing stays on screen as it was.
    ScanResultPtr scan;
    std::vector<NodeIndex> nodes;
    if (m_shownListing) {
        scan = m_shownListing->scan;
        const std::vector<NodeIndex>& files = m_shownListing->value.files;
        nodes.assign(files.begin(),
                     files.begin() + std::ptrdiff_t(std::min(files.size(), std::size_t(m_limit))));
    }
    const std::size_t total = m_shownListing ? m_shownListing->value.files.size() : 0;
    // The empty text follows the choice the listing was made for.
    const bool chosen = m_listing.key() && (m_listing.key()->range || m_listing.key()->month);
    m_list->setContent(scan, nodes, total > std::size_t(m_limit),
                       chosen
                           ? QStringLiteral("No files in this period.")
                           : QStringLiteral("No files over 40 MB have gone a year without being touched."));
    m_totals->setText(
        QString::fromStdString(formattedBytes(m_shownListing ? m_shownListing->value.bytes : 0)) +
        QStringLiteral(" across ") + ViewText::groupedCount(std::int64_t(total)) + QStringLiteral(" items"));
    // The accessible name spells out the singular for exactly one file and the plural otherwise,
    // including zero.
    const QString count = ViewText::groupedCount(std::int64_t(total));
    m_addAll->setLabel(QStringLiteral("Add ") + count + QStringLiteral(" to Cleanup"));
    m_addAll->setAccessibleName(QStringLiteral("Add all ") + count +
                                (total == 1 ? QStringLiteral(" matching file to Cleanup")
                                            : QStringLiteral(" matching files to Cleanup")));
}

// Every state change ends here, so the enabled, dimmed and visible states are computed from the
// keys each time rather than tracked.
void AgeMapView::updateState() {
    m_pages->setCurrentIndex(isPreparing() ? 0 : 1);
    const bool current = summaryIsCurrent();
    const bool ready = listIsReady();
    // A stale summary disables the bars and heatmap, so no tap builds a listing key on data about
    // to be replaced.
    m_left->setEnabled(current);
    m_listCard->setEnabled(ready);
    m_dim->setEnabled(!ready);
    m_list->setLogical(m_model.logical());
    m_list->setCanClean(m_model.canClean());
    const bool staging = m_model.staging();
    m_stagingRow->setVisible(staging);
    m_addArea->setVisible(!staging);
    // Add is enabled only when the model allows cleaning and the shown listing has at least one
    // file; stageAll checks the same conditions again.
    m_addAll->setEnabled(m_model.canClean() && m_shownListing && !m_shownListing->value.files.empty());
    // Why a historical scan stages nothing: a saved scan, or one from before the last cleanup.
    const std::optional<QString> reason = m_model.historicalReason();
    // The text is set only on change, so an unchanged reason does not reset the label.
    if (reason && m_historical->text() != *reason)
        m_historical->setText(*reason);
    m_historical->setVisible(reason.has_value());
    // The badge appears once the first summary exists, whenever either the summary or the listing
    // lags its current key.
    m_progress->setVisible(!isPreparing() && (!current || !m_listing.isCurrent(listingKey())));
    if (m_progress->isVisible()) {
        placeProgress();
        m_progress->raise();
    }
}

// The badge hugs the top-right corner at its preferred size: in an 800-wide view with a 120×30
// hint it lands at (680, 0, 120, 30).
void AgeMapView::placeProgress() {
    const QSize size = m_progress->sizeHint();
    m_progress->setGeometry(width() - size.width(), 0, size.width(), size.height());
}

void AgeMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A maximum, not a fixed width: the view's own minimum must not follow its current width.
    m_left->setMaximumWidth(int(std::lround(leftWidth(width()))));
    placeProgress();
}

// Nothing is staged without a listing, with an empty one, or when the model cannot clean.
void AgeMapView::stageAll() {
    if (!m_shownListing || m_shownListing->value.files.empty() || !m_model.canClean())
        return;
    // Every listed path at the moment of the tap, copied off the GUI thread: a listing may hold very many.
    m_stageStop.request_stop();
    m_stageStop = std::stop_source();
    m_model.backgroundQuery<std::vector<std::string>>(
        m_stageStop.get_token(),
        [listing = m_shownListing](const TaskCancellation&) {
            std::vector<std::string> paths;
            paths.reserve(listing->value.files.size());
            for (const NodeIndex file : listing->value.files)
                paths.push_back(listing->scan->nodes.path(file));
            return paths;
        },
        [model = &m_model](std::vector<std::string> paths) {
            model->stagePaths(std::move(paths), kStageReason);
        });
}

} // namespace ambertrove
