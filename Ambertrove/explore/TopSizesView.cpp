/*
 * A ranked table of the largest items, either under the current focus or across the whole scan as
 * RankingScope chooses, painted row by row with a rank, symbol, proportional name bar, file count
 * or type, share and size. refresh builds a task key from the scope and page limit and hands
 * m_query a task that computes the page from the scan; m_query calls showState back, which shows
 * or hides the progress and more button and lays the rows out again. Until isReady, meaning the
 * held result belongs to the current key, the previous rows stay painted dimmed and take no
 * clicks, keys or accessible presses. The limit grows by kPageStep through the more button and
 * falls back to one step when the reset key changes. The selection lives in the model as a path,
 * and the current row is found by searching the page for it.
 */
#include "explore/TopSizesView.hpp"

#include "controller/ChartSymbol.hpp"
#include "controller/ReadablePath.hpp"
#include "controller/StorageView.hpp"
#include "model/Formatting.hpp"
#include "theme/Paper.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"
#include "widgets/QueryProgress.hpp"
#include "widgets/SegmentedChoices.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ambertrove {

namespace {

// Widths in pixels; the fixed cells are laid out around the name cell, which takes whatever they
// leave.
constexpr int kPickerMaximum = 520;
constexpr int kStatusGap = 12;
constexpr int kCellSpacing = 10;
constexpr int kRankWidth = 20;
constexpr int kSymbolWidth = 16;
constexpr int kFactWidth = 80;
constexpr int kShareWidth = 65;
constexpr int kSizeWidth = 78;
constexpr int kNamePadding = 7;
// Opacity for the picker and the painted table while the ranking shown is not the current one.
constexpr double kDimmed = 0.5;

// Used both as the picker label and as part of the query keys, so each scope gets keys of its own.
QString scopeTitle(RankingScope scope) {
    return ViewText::fromBytes(rawValue(scope));
}

QFont statusFont() {
    return ViewText::font(10);
}
QFont headerFont() {
    return ViewText::font(9, QFont::Medium);
}
QFont smallFont() {
    return ViewText::font(9);
}
QFont nameFont() {
    return ViewText::font(11, QFont::Medium);
}
QFont sizeFont() {
    return ViewText::font(11, QFont::DemiBold);
}
QFont emptyFont() {
    return ViewText::font(11);
}

// The cells of a row (or of the header) left to right: rank, symbol, name, files or type, share, size.
struct Cells {
    QRect rank;
    QRect symbol;
    QRect name;
    QRect fact;
    QRect share;
    QRect size;
};

// Rank and symbol fill from the left, size, share and fact from the right, each followed by
// kCellSpacing; the name takes the middle, never below zero width. For a row at x 22 that is 600
// wide: rank 22 to 42, symbol at 52, name from 78; size at 544, share at 469, fact at 379, so the
// name is 369 − 78 = 291 wide.
Cells cells(const QRect& row) {
    Cells c;
    int x = row.left();
    c.rank = QRect(x, row.top(), kRankWidth, row.height());
    x += kRankWidth + kCellSpacing;
    c.symbol = QRect(x, row.top(), kSymbolWidth, row.height());
    x += kSymbolWidth + kCellSpacing;
    int right = row.left() + row.width();
    c.size = QRect(right - kSizeWidth, row.top(), kSizeWidth, row.height());
    right -= kSizeWidth + kCellSpacing;
    c.share = QRect(right - kShareWidth, row.top(), kShareWidth, row.height());
    right -= kShareWidth + kCellSpacing;
    c.fact = QRect(right - kFactWidth, row.top(), kFactWidth, row.height());
    right -= kFactWidth + kCellSpacing;
    c.name = QRect(x, row.top(), std::max(0, right - x), row.height());
    return c;
}

// Folders show their file count; files show the display name of the class classifyFile gives their
// path.
QString factText(const DiskNode& node) {
    if (node.isDirectory)
        return ViewText::groupedCount(node.fileCount) + QStringLiteral(" files");
    return ViewText::fromBytes(displayName(classifyFile(node.path)));
}

} // namespace

// m_query calls showState back, so a finished task updates the view without another refresh.
TopSizesView::TopSizesView(AppModel& model, QWidget* parent)
    : ExploreCanvas(model, parent)
    , m_query(model, [this] { showState(); }) {
    // The view's accessible name is the raw value of the top sizes storage view.
    setAccessibleName(rawValue(StorageView::topSizes));
    QList<SegmentedChoices::Choice> choices;
    for (const RankingScope scope : kAllRankingScopes)
        choices.push_back({scopeTitle(scope), int(scope)});
    m_picker = new SegmentedChoices(choices, int(m_scope), viewport());
    // The opacity effect lets showState dim the picker, a child widget that paintContent's opacity
    // does not reach.
    m_pickerFade = new QGraphicsOpacityEffect(m_picker);
    m_pickerFade->setOpacity(1);
    m_picker->setGraphicsEffect(m_pickerFade);
    connect(m_picker, &SegmentedChoices::activated, this,
            [this](const QVariant& value) { setScope(RankingScope(value.toInt())); });
    // Each click raises the limit by kPageStep and refreshes; the limit is part of the task key,
    // so a new task starts while the current rows stay shown, dimmed.
    m_more = new TroveButton(QStringLiteral("Show 200 more"), {false, false}, viewport());
    m_more->hide();
    connect(m_more, &TroveButton::clicked, this, [this] {
        m_limit += kPageStep;
        refresh();
    });
    // The progress is a child of the view, not of the viewport, and resizeEvent places it from the
    // viewport's geometry.
    m_progress = new QueryProgress(this);
    m_progress->hide();

    connect(&model, &AppModel::scanChanged, this, &TopSizesView::refresh);
    connect(&model, &AppModel::displayChanged, this, &TopSizesView::refresh);
    refresh();
}

// Choosing the scope already shown does nothing; the picker is set here too, so a scope set from
// code and the picker agree.
void TopSizesView::setScope(RankingScope scope) {
    if (scope == m_scope)
        return;
    m_scope = scope;
    m_picker->setSelection(int(scope));
    refresh();
}

// The model's query key for the scope title with the limit appended, so a new scope or a larger
// page gives a new key.
ExplorerQueryKey TopSizesView::taskKey() const {
    ExplorerQueryKey key = model().queryKey(scopeTitle(m_scope) + QString::number(m_limit));
    // A scan-wide ranking does not depend on the focus.
    if (m_scope != RankingScope::current && model().scan())
        key.focus = model().scan()->rootPath;
    return key;
}

// Unlike taskKey it keeps the focus for every scope and leaves out the limit, so a focus change
// returns even a scan-wide ranking to one page while a larger limit alone does not.
ExplorerQueryKey TopSizesView::resetKey() const {
    return model().queryKey(scopeTitle(m_scope));
}

// True only when m_query holds the result for the key the view wants now; until then page() still
// returns the earlier result.
bool TopSizesView::isReady() const {
    return m_query.isCurrent(taskKey());
}

// Before any result arrives an empty static page is returned, so callers can read rows and count
// at any time.
const RankedPage& TopSizesView::page() const {
    static const RankedPage empty;
    return m_query.value() ? *m_query.value() : empty;
}

void TopSizesView::refresh() {
    // Another scan, focus, filter, size mode or scope starts again at one page.
    const ExplorerQueryKey reset = resetKey();
    // The first refresh has no earlier key, so it only records one.
    if (m_resetKey && *m_resetKey != reset)
        m_limit = kPageStep;
    m_resetKey = reset;
    const ScanResultPtr scan = model().scan();
    if (scan) {
        const ExplorerQueryKey key = taskKey();
        // The task captures the scan pointer, focus, filter, scope and limit by value, and so
        // reads nothing from the view or the model once handed over.
        m_query.request(key, [scan, focus = key.focus, filter = key.filter, scope = m_scope,
                              limit = m_limit](const TaskCancellation& cancellation) {
            const ScanQuery::RankedIndices found =
                filter.rankedIndices(*scan, focus, scope, limit, cancellation);
            RankedPage ranked;
            // count is the total the ranking reports, while rows holds at most the limit;
            // statusText and the more button compare the two.
            ranked.count = found.count;
            ranked.rows.reserve(found.rows.size());
            // The rows need no children lists; a folder's may be very long.
            for (const NodeIndex row : found.rows)
                ranked.rows.push_back(scan->nodes.makeNode(row, false));
            return ranked;
        });
    }
    // showState runs even without a scan, so the dimming and the progress follow isReady in every
    // case.
    showState();
}

void TopSizesView::showState() {
    const bool ready = isReady();
    m_pickerFade->setOpacity(ready ? 1.0 : kDimmed);
    // The button shows only when more items match than the limit allows: with a limit of 200 and
    // 450 matches it shows, after one click (assuming a step of 200) the limit is 400 and it still
    // shows, after another it hides.
    m_more->setVisible(ready && page().count > m_limit);
    m_progress->setVisible(!ready);
    // raise keeps the progress above the viewport, which is its sibling.
    m_progress->raise();
    relayout();
    accessibleItemsChanged();
}

// While a task runs the text is "Updating…"; otherwise, with 200 rows out of 450 matches, it reads
// "200 shown of 450", and just "200 shown" when every match is listed.
QString TopSizesView::statusText() const {
    if (!isReady())
        return QStringLiteral("Updating…");
    const std::int64_t shown = std::int64_t(page().rows.size());
    QString text = ViewText::groupedCount(shown) + QStringLiteral(" shown");
    if (shown < page().count)
        text += QStringLiteral(" of ") + ViewText::groupedCount(page().count);
    return text;
}

QString TopSizesView::shareTitle() const {
    return m_scope == RankingScope::current ? QStringLiteral("% of folder") : QStringLiteral("% of scan");
}

bool TopSizesView::emptyTextShown() const {
    return isReady() && page().rows.empty();
}

// The denominator of the share column: the focused node for the current scope, the scan root
// otherwise. It is never below 1, so a missing scan, a missing node or an empty folder gives no
// division by zero.
std::int64_t TopSizesView::referenceSize() const {
    const ScanResultPtr& scan = model().scan();
    if (!scan)
        return 1;
    const NodeIndex node = m_scope == RankingScope::current ? model().focusIndex() : scan->rootIndex();
    const std::int64_t bytes = node == kNoNode ? 1 : scan->nodes[node].bytes(model().logical());
    return std::max<std::int64_t>(bytes, 1);
}

// The first row's bytes, never below 1; barWidth clamps each share to 1, so no bar runs past its
// cell.
std::int64_t TopSizesView::barMaximum() const {
    const std::int64_t bytes = page().rows.empty() ? 1 : page().rows.front().bytes(model().logical());
    return std::max<std::int64_t>(bytes, 1);
}

// Lays out, top to bottom, the picker row, the header, the rows, the more button and the empty
// text, and returns the content height. The picker is kept to at most kPickerMaximum and leaves
// room for the status text, but never drops below its own minimum: with an inner width of 400 and
// a status width of 60 it gets 400 − 12 − 60 = 328.
int TopSizesView::layoutContent(int width) {
    m_width = width;
    const int inner = std::max(0, width - 2 * kPadding);
    int y = kPadding;
    const QFontMetrics status(statusFont());
    // Room is reserved for the width of "Updating…", the same width resizeEvent uses to place the
    // progress.
    const int statusWidth = status.horizontalAdvance(QStringLiteral("Updating…"));
    const int pickerWidth = std::min(kPickerMaximum, inner - kStatusGap - statusWidth);
    const int pickerHeight = m_picker->sizeHint().height();
    m_pickerRow = QRect(kPadding, y, inner, pickerHeight);
    place(m_picker,
          QRect(kPadding, y, std::max(pickerWidth, m_picker->minimumSizeHint().width()), pickerHeight));
    y += pickerHeight + kSpacing;
    const int headerHeight = QFontMetrics(headerFont()).height();
    m_header = QRect(kPadding, y, inner, headerHeight);
    y += headerHeight + kSpacing;
    m_rowsTop = y;
    const int rows = int(page().rows.size());
    if (rows > 0)
        y += rows * kRowHeight + (rows - 1) * kRowSpacing + kSpacing;
    // Cleared first, so paintContent draws the empty text only when this pass set its rectangle.
    m_emptyText = {};
    // isVisibleTo reads the visibility showState set, even while the view itself is not shown.
    if (m_more->isVisibleTo(this)) {
        const QSize size = m_more->sizeHint();
        place(m_more, QRect(kPadding, y, size.width(), size.height()));
        y += size.height() + kSpacing;
    }
    if (emptyTextShown()) {
        const int height = QFontMetrics(emptyFont()).height();
        m_emptyText = QRect(kPadding, y, inner, height);
        y += height + kSpacing;
    }
    // The last block's trailing spacing is taken back and the bottom padding added instead.
    return y - kSpacing + kPadding;
}

void TopSizesView::resizeEvent(QResizeEvent* event) {
    ExploreCanvas::resizeEvent(event);
    // In the top-trailing corner, just before the status text ("Updating…") so that both can be read.
    const QSize size = m_progress->sizeHint();
    const QRect area = viewport()->geometry();
    const int statusWidth = QFontMetrics(statusFont()).horizontalAdvance(QStringLiteral("Updating…"));
    // The progress is centred on the picker row's height, which layoutContent records in
    // m_pickerRow.
    m_progress->setGeometry(
        area.right() + 1 - kPadding - statusWidth - size.width() + QueryProgress::kOuterPadding,
        area.top() + m_pickerRow.center().y() - size.height() / 2, size.width(), size.height());
}

// In content coordinates: row n starts n strides of kRowHeight plus kRowSpacing below m_rowsTop.
QRect TopSizesView::rowRect(int index) const {
    return {kPadding, m_rowsTop + index * (kRowHeight + kRowSpacing), std::max(0, m_width - 2 * kPadding),
            kRowHeight};
}

int TopSizesView::rowAt(const QPoint& point) const {
    const int rows = int(page().rows.size());
    if (rows == 0 || point.y() < m_rowsTop)
        return -1;
    // The division finds the candidate row; the contains test then rejects points in the gap below
    // a row or outside the side padding.
    const int index = (point.y() - m_rowsTop) / (kRowHeight + kRowSpacing);
    if (index >= rows || !rowRect(index).contains(point))
        return -1;
    return index;
}

QRect TopSizesView::nameBar(const QRect& row) const {
    return cells(row).name;
}

int TopSizesView::barWidth(int index) const {
    const QRect bar = nameBar(rowRect(index));
    const DiskNode& node = page().rows[std::size_t(index)];
    // The share of barMaximum, clamped to 0..1, scales the name cell: in a 291-wide cell a node
    // half the size of the first row gets lround(145.5) = 146, and no bar is shorter than
    // kMinimumBar or longer than the cell.
    const double share = std::clamp(double(node.bytes(model().logical())) / double(barMaximum()), 0.0, 1.0);
    return std::min(bar.width(), std::max(kMinimumBar, int(std::lround(bar.width() * share))));
}

QStringList TopSizesView::rowTexts(int index) const {
    const DiskNode& node = page().rows[std::size_t(index)];
    const std::int64_t bytes = node.bytes(model().logical());
    // Rank is one-based; share is against referenceSize, so it follows the scope's folder or scan
    // root rather than the largest row.
    return {QString::number(index + 1), factText(node),
            QString::fromStdString(formattedShare(bytes, referenceSize())),
            QString::fromStdString(formattedBytes(bytes))};
}

void TopSizesView::paintContent(QPainter& painter, const QRect& exposed) {
    painter.setRenderHint(QPainter::Antialiasing);
    const bool ready = isReady();
    // Everything painted here is dimmed while not ready; only the focus ring is restored to full
    // opacity at the end.
    painter.setOpacity(ready ? 1.0 : kDimmed);

    painter.setFont(statusFont());
    painter.setPen(Appearance::role(ColorRole::muted));
    painter.drawText(m_pickerRow, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, statusText());

    const Cells header = cells(m_header);
    painter.setFont(headerFont());
    painter.drawText(header.rank, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, QStringLiteral("#"));
    painter.drawText(header.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                     QStringLiteral("Name"));
    painter.drawText(header.fact, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
                     QStringLiteral("Files / type"));
    painter.drawText(header.share, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, shareTitle());
    painter.drawText(header.size, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
                     QStringLiteral("Size"));

    const int rows = int(page().rows.size());
    const int stride = kRowHeight + kRowSpacing;
    // Only rows that meet the exposed area are painted. Areas above the rows give a negative
    // quotient that is clamped to 0, and on an empty page last is −1, so the loop does not run.
    const int first = std::max(0, (exposed.top() - m_rowsTop) / stride);
    const int last = std::min(rows - 1, (exposed.bottom() - m_rowsTop) / stride);
    const std::string root =
        model().focusIndex() != kNoNode ? model().scan()->nodes.path(model().focusIndex()) : std::string();
    const Date now = model().now();
    const QColor muted = Appearance::role(ColorRole::muted);
    const QColor ink = Appearance::role(ColorRole::ink);
    for (int index = first; index <= last; ++index) {
        const DiskNode& node = page().rows[std::size_t(index)];
        const QRect row = rowRect(index);
        const Cells c = cells(row);
        const QStringList texts = rowTexts(index);
        painter.setFont(smallFont());
        painter.setPen(muted);
        painter.drawText(c.rank, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, texts[0]);
        Icons::paint(painter, chartSymbol(node),
                     QRectF(c.symbol.left() + 2, c.symbol.center().y() - 5.5, 12, 12), muted);
        QPainterPath track;
        // The full-width track is filled first, then the coloured bar over its left part.
        track.addRoundedRect(QRectF(c.name), 5, 5);
        painter.fillPath(track, Appearance::role(ColorRole::border, 0.35));
        QPainterPath fill;
        fill.addRoundedRect(QRectF(c.name.left(), c.name.top(), barWidth(index), c.name.height()), 5, 5);
        painter.fillPath(fill, Appearance::color(Paper::color(node, model().colorMode(), root, now)));
        painter.setFont(nameFont());
        painter.setPen(ink);
        // The name is elided in the middle to fit the cell less its padding on both sides.
        const QRect text = c.name.adjusted(kNamePadding, 0, -kNamePadding, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         ViewText::elided(QFontMetrics(nameFont()), ViewText::fromBytes(node.name()),
                                          Qt::ElideMiddle, text.width()));
        painter.setFont(smallFont());
        painter.setPen(muted);
        painter.drawText(c.fact, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, texts[1]);
        painter.drawText(c.share, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, texts[2]);
        painter.setFont(sizeFont());
        painter.setPen(ink);
        painter.drawText(c.size, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, texts[3]);
    }
    if (!m_emptyText.isNull()) {
        painter.setFont(emptyFont());
        painter.setPen(muted);
        painter.drawText(m_emptyText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         QStringLiteral("No matching items"));
    }
    // The ring goes around the selected row when it is on this page, or around the whole visible
    // area when it is not.
    if (hasFocus()) {
        painter.setOpacity(1);
        const int row = currentRow();
        FocusRing::paint(painter, row >= 0 ? QRectF(rowRect(row)).adjusted(-4, -3, 4, 3)
                                           : QRectF(toContent(QPoint(0, 0)), viewport()->size()),
                         row >= 0 ? 6 : -1);
    }
}

void TopSizesView::released(const QPoint& point) {
    // While a new ranking runs the rows shown are the old ones: they take no clicks.
    const int row = isReady() ? rowAt(point) : -1;
    if (row >= 0)
        model().setSelection(page().rows[std::size_t(row)].path);
}

void TopSizesView::doubleClicked(const QPoint& point) {
    const int row = isReady() ? rowAt(point) : -1;
    if (row >= 0) {
        // The row is copied before the call, so the node passed stays valid even if the page is
        // replaced while focus runs.
        const DiskNode node = page().rows[std::size_t(row)];
        model().focus(node);
    }
}

void TopSizesView::menuRequested(const QPoint& point, const QPoint& global) {
    const int row = isReady() ? rowAt(point) : -1;
    if (row >= 0)
        showNodeMenu(page().rows[std::size_t(row)], global);
}

// ---- Keyboard and screen reader ----

int TopSizesView::currentRow() const {
    // -1 when there is no selection or the selected path is not among the rows of this page; the
    // search is linear.
    const std::optional<std::string>& selection = model().selection();
    if (!selection)
        return -1;
    const std::vector<DiskNode>& rows = page().rows;
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const DiskNode& node) { return node.path == *selection; });
    return found == rows.end() ? -1 : int(found - rows.begin());
}

void TopSizesView::selectRow(int row) {
    // Calls while not ready or out of range are ignored; that covers End and Down on an empty
    // page, which pass −1.
    if (!isReady() || row < 0 || row >= int(page().rows.size()))
        return;
    // The margin of one row spacing above and below keeps a little of the neighbouring gap in
    // view.
    ensureVisible(rowRect(row).adjusted(0, -kRowSpacing, 0, kRowSpacing));
    model().setSelection(page().rows[std::size_t(row)].path);
    viewport()->update();
    announceAccessibleFocus(row);
    announceAccessibleSelection(row);
}

void TopSizesView::showRowMenu(int row) {
    if (!isReady() || row < 0 || row >= int(page().rows.size()))
        return;
    ensureVisible(rowRect(row));
    showNodeMenu(page().rows[std::size_t(row)], viewport()->mapToGlobal(toViewport(rowRect(row)).center()));
}

bool TopSizesView::keyPressed(const QKeyEvent& event) {
    // Any modifier besides the keypad flag leaves the key to the base class.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const int rows = int(page().rows.size());
    const int row = currentRow();
    switch (event.key()) {
    case Qt::Key_Up:
        // With no current row Up and Down both start at the first row; at either end the selection
        // stays put.
        selectRow(row < 0 ? 0 : std::max(0, row - 1));
        return true;
    case Qt::Key_Down:
        selectRow(row < 0 ? 0 : std::min(rows - 1, row + 1));
        return true;
    case Qt::Key_Home:
        selectRow(0);
        return true;
    case Qt::Key_End:
        selectRow(rows - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // As a double click: a folder opens, a file stays the selection.
        if (isReady() && row >= 0) {
            const DiskNode node = page().rows[std::size_t(row)];
            model().focus(node);
        }
        // The key is consumed even when nothing happens, as it is for the arrows and Space.
        return true;
    case Qt::Key_Space:
        if (isReady() && row >= 0)
            model().quickLook(page().rows[std::size_t(row)]);
        return true;
    default:
        return false;
    }
}

// Without a current row showRowMenu gets −1 and shows nothing.
void TopSizesView::menuKey() {
    showRowMenu(currentRow());
}

int TopSizesView::accessibleItemCount() const {
    return int(page().rows.size());
}

QString TopSizesView::accessibleItemText(int item) const {
    const DiskNode& node = page().rows[std::size_t(item)];
    // Read as the name and the formatted size, in the current size mode.
    return ViewText::fromBytes(node.name()) + QStringLiteral(", ") +
           QString::fromStdString(formattedBytes(node.bytes(model().logical())));
}

QString TopSizesView::accessibleItemValue(int item) const {
    return model().selection() == page().rows[std::size_t(item)].path ? QStringLiteral("Selected") : QString();
}

QString TopSizesView::accessibleItemDescription(int item) const {
    // Rows come from many folders, so the holding folder tells apart items that share a name.
    return holdingFolderText(page().rows[std::size_t(item)].path, model().scan().get());
}

// Does what a click does: selects the row, and only for a current ranking.
bool TopSizesView::pressAccessibleItem(int item) {
    if (!isReady() || item < 0 || item >= accessibleItemCount())
        return false;
    model().setSelection(page().rows[std::size_t(item)].path);
    return true;
}

QKeySequence TopSizesView::accessibleItemPressKey(int item) const {
    // Return is offered only for files, because for a folder it focuses the folder instead of
    // selecting it.
    return item >= 0 && item < accessibleItemCount() && !page().rows[std::size_t(item)].isDirectory
               ? QKeySequence(Qt::Key_Return)
               : QKeySequence();
}

bool TopSizesView::showAccessibleItemMenu(int item) {
    if (!isReady() || item < 0 || item >= accessibleItemCount())
        return false;
    showRowMenu(item);
    return true;
}

// Tips show only over a row's name bar, with the full path; area is set to that bar.
QString TopSizesView::toolTipAt(const QPoint& point, QRect* area) {
    const int row = isReady() ? rowAt(point) : -1;
    if (row < 0)
        return {};
    const QRect name = nameBar(rowRect(row));
    if (!name.contains(point))
        return {};
    *area = name;
    return ViewText::plainToolTip(ViewText::fromBytes(page().rows[std::size_t(row)].path));
}

} // namespace ambertrove
