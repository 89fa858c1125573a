/*
 * Shows the focused folder's matching entries in a canvas: subfolders as a grid of painted folder
 * cards, then files as rows handled by m_rows. refresh() rebuilds both lists whenever the scan,
 * focus or query filter changes. For a wide folder it takes only the ordered start of each list at
 * once and asks m_order for the whole order off the GUI thread. Until orderArrived() swaps in the
 * whole lists, unordered cards are painted as placeholders, and keyboard, pointer and
 * screen-reader items stop at the ordered heads. Keyboard and accessibility share one numbering:
 * ordered cards first, then ordered files from m_folderHead on. A change of folder fades in
 * through m_fade unless reduced motion is on.
 */
#include "explore/FolderGridView.hpp"

#include "controller/AppModel.hpp"
#include "controller/StorageView.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/EmptyPanel.hpp"
#include "model/Formatting.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/FolderShape.hpp"
#include "widgets/ViewText.hpp"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <limits>

namespace ambertrove {

namespace {

constexpr int kCapsuleHorizontal = 7;
constexpr int kCapsuleVertical = 3;
constexpr int kHeaderSpacing = 8;

QFont titleFont() {
    return ViewText::font(19, QFont::DemiBold);
}
QFont countFont() {
    return ViewText::font(11, QFont::Medium);
}

int titleHeight() {
    return QFontMetrics(titleFont()).height();
}

} // namespace

// m_order runs the whole-order task and calls orderArrived() when a result lands. m_rows draws and
// hit-tests the file rows inside this canvas.
FolderGridView::FolderGridView(AppModel& model, QWidget* parent)
    : ExploreCanvas(model, parent)
    , m_order(model, [this] { orderArrived(); })
    , m_rows(*this) {
    setAccessibleName(rawValue(StorageView::folders));
    // Parented to the viewport so layoutContent() can place() it within the content. It stays
    // hidden until refresh() finds no entries.
    m_empty = new EmptyPanel(QStringLiteral("folder"), QString(), QString(), false, viewport());
    m_empty->hide();
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(kFadeMilliseconds);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step repaints the whole viewport at the new opacity, which paintContent()
    // applies to headers, cards and rows alike.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        viewport()->update();
    });
    // Both go through refresh(), which only repaints when the key (scan, focus, filter) is
    // unchanged.
    connect(&model, &AppModel::scanChanged, this, &FolderGridView::refresh);
    connect(&model, &AppModel::displayChanged, this, &FolderGridView::refresh);
    // The queue, the jobs and a saved scan change what the rows' queue buttons show.
    connect(&model, &AppModel::cleanupChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&model, &AppModel::messagesChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&model, &AppModel::snapshotsChanged, viewport(), qOverload<>(&QWidget::update));
    // Called last, so m_empty and m_fade exist before refresh() touches them.
    refresh();
}

// The filter also carries the size mode: the background task reads filter.logical.
FolderGridView::Key FolderGridView::currentKey() const {
    return {model().scan().get(), model().focusIndex(), model().queryFilter()};
}

// Also true for a folder with no matching entries, or with no focus, where both heads are 0.
// refresh() then cancels the order request instead of making one.
bool FolderGridView::isComplete() const {
    return m_folderHead == m_lists.folders.size() && m_fileHead == m_lists.files.size();
}

// Incomplete lists still count as current when nothing unordered reaches the viewport. Rows 0 to
// lastRow hold (lastRow + 1) * kColumns card slots; if that exceeds m_folderHead, a placeholder
// may be on screen.
bool FolderGridView::showsCurrentResult() const {
    if (!m_key || !(*m_key == currentKey()))
        return false;
    if (isComplete())
        return true;
    // Only what is in view needs its final order.
    const int top = toContent(QPoint(0, 0)).y();
    const int bottom = top + viewport()->height();
    if (m_lists.folders.size() > m_folderHead) {
        const int lastRow = (bottom - m_gridTop) / (FolderCard::kHeight + kRowSpacing);
        if (bottom >= m_gridTop && std::size_t((lastRow + 1) * kColumns) > m_folderHead)
            return false;
    }
    const int rowsTop = m_rows.rowRect(0).top();
    if (m_lists.files.size() > m_fileHead && bottom >= rowsTop) {
        // The index of the file row at the viewport's bottom. If it reaches m_fileHead, that row
        // is not yet in its final place.
        if (std::size_t((bottom - rowsTop) / m_rows.stride()) >= m_fileHead)
            return false;
    }
    return true;
}

void FolderGridView::refresh() {
    const Key key = currentKey();
    // The key is unchanged, e.g. after a display change that leaves scan, focus and filter alone:
    // the lists stay and only the painting updates.
    if (m_key && *m_key == key) {
        viewport()->update();
        return;
    }
    // Another folder replaces the whole grid: it fades in.
    const bool anotherFolder = m_key && (m_key->scan != key.scan || m_key->focus != key.focus);
    m_key = key;
    m_scan = model().scan();
    m_lists = {};
    if (m_scan && key.focus != kNoNode) {
        const NodeTable& nodes = m_scan->nodes;
        const bool logical = model().logical();
        const ScanQueryFilter test(model().queryFilter(), model().now());
        // A wide folder gets the start of each list at once, its whole order later.
        const std::size_t head =
            nodes.childCount(key.focus) <= kWholeLimit ? std::numeric_limits<std::size_t>::max() : kHead;
        m_lists.folders = m_scan->childIndices(
            key.focus, logical, [&](NodeIndex c) { return nodes[c].isDirectory() && test.matches(nodes, c); },
            head);
        m_lists.files = m_scan->childIndices(
            key.focus, logical,
            [&](NodeIndex c) { return !nodes[c].isDirectory() && test.matches(nodes, c); }, head);
        // min() because a list shorter than kHead is already whole.
        m_folderHead = std::min(head, m_lists.folders.size());
        m_fileHead = std::min(head, m_lists.files.size());
    } else {
        m_folderHead = m_fileHead = 0;
    }
    if (isComplete()) {
        m_order.cancel();
    } else {
        // Everything the task needs is captured by value, because it runs off the GUI thread after
        // refresh() returns. Without a head argument, childIndices returns each list in its whole
        // order.
        m_order.request(key, [scan = m_scan, focus = key.focus, filter = key.filter,
                              now = model().now()](const TaskCancellation&) {
            const ScanQueryFilter test(filter, now);
            const NodeTable& nodes = scan->nodes;
            Lists whole;
            whole.folders = scan->childIndices(focus, filter.logical, [&](NodeIndex c) {
                return nodes[c].isDirectory() && test.matches(nodes, c);
            });
            whole.files = scan->childIndices(focus, filter.logical, [&](NodeIndex c) {
                return !nodes[c].isDirectory() && test.matches(nodes, c);
            });
            return whole;
        });
    }
    // 0 when there are no files, so front() is never read from an empty list. The row count, a
    // getter by index and the first file's bytes in the current size mode go to the rows.
    const std::int64_t largestFile =
        m_lists.files.empty() ? 0 : m_scan->nodes[m_lists.files.front()].bytes(model().logical());
    m_rows.setRows(int(m_lists.files.size()), [this](int index) { return file(index); },
                   {std::nullopt, largestFile, false});
    // Tells the rows how many of them are already in their final place.
    m_rows.setOrderedCount(int(m_fileHead));
    const bool empty = m_lists.folders.empty() && m_lists.files.empty();
    if (empty) {
        const bool filtered = !model().activeFilters().empty();
        m_empty->setTitle(filtered ? QStringLiteral("No matching items") : QStringLiteral("Nothing here"));
        m_empty->setSubtitle(filtered
                                 ? QStringLiteral("Clear filters to see the other items.")
                                 : QStringLiteral("This folder is empty or contains no readable items."));
    }
    m_empty->setVisible(empty);
    // Indices into the old lists would now point at other entries, so hover and press are cleared.
    m_hovered = -1;
    m_pressedCard = -1;
    // A running fade stops at full opacity. Only a change of scan or focus, not of the filter
    // alone, restarts it from 0.
    m_fade->stop();
    m_opacity = 1;
    if (anotherFolder && !Appearance::reducedMotion()) {
        m_opacity = 0;
        m_fade->start();
    }
    // Another folder (or another listing of it) starts at the top.
    scrollToTop();
    // Heights and header rects are recomputed from the new lists before screen readers hear of the
    // new items.
    relayout();
    accessibleItemsChanged();
}

void FolderGridView::orderArrived() {
    // A result for an earlier key, or no result, is ignored, so a slow task cannot overwrite newer
    // lists.
    if (!m_key || !m_order.isCurrent(*m_key) || !m_order.value())
        return;
    // The same entries in their whole order; the start, already shown, stays as it was.
    m_lists = *m_order.value();
    // The lists are now complete: placeholders become cards, and every entry joins the keyboard
    // and screen-reader items.
    m_folderHead = m_lists.folders.size();
    m_fileHead = m_lists.files.size();
    m_rows.setOrderedCount(int(m_fileHead));
    viewport()->update();
    accessibleItemsChanged();
}

DiskNode FolderGridView::folder(int index) const {
    return m_scan->nodes.makeNode(m_lists.folders[std::size_t(index)], false);
}

DiskNode FolderGridView::file(int index) const {
    return m_scan->nodes.makeNode(m_lists.files[std::size_t(index)], false);
}

// Equal columns share the width left after both paddings and the kColumns - 1 gaps. Integer
// division leaves any remainder at the right, and on narrow views kMinimumColumnWidth takes over
// even if the grid overflows.
int FolderGridView::columnWidth() const {
    return std::max(kMinimumColumnWidth,
                    (m_width - 2 * kPadding - (kColumns - 1) * kColumnSpacing) / kColumns);
}

QRect FolderGridView::cardRect(int index) const {
    // Row-major order: index / kColumns gives the row, the remainder the column.
    const int row = index / kColumns;
    const int column = index % kColumns;
    return {kPadding + column * (columnWidth() + kColumnSpacing),
            m_gridTop + row * (FolderCard::kHeight + kRowSpacing), columnWidth(), FolderCard::kHeight};
}

int FolderGridView::cardAt(const QPoint& point) const {
    // Nothing above or left of the grid can be hit. m_gridTop is only set while folders exist,
    // hence the empty check first.
    if (m_lists.folders.empty() || point.y() < m_gridTop || point.x() < kPadding)
        return -1;
    // A placeholder is not a card yet.
    const int row = (point.y() - m_gridTop) / (FolderCard::kHeight + kRowSpacing);
    // The division picks the cell, including its trailing gap, that holds the point. A result of
    // kColumns or more means the right padding.
    const int column = (point.x() - kPadding) / (columnWidth() + kColumnSpacing);
    if (column >= kColumns)
        return -1;
    const int index = row * kColumns + column;
    // A point past the last card, on a placeholder, or in a gap between cards (which contains()
    // rejects) gives -1.
    if (index >= folderCount() || std::size_t(index) >= m_folderHead || !cardRect(index).contains(point))
        return -1;
    return index;
}

std::vector<FolderCard::TypeShare> FolderGridView::typeMix(int index) const {
    // A folder without totals passes a null pointer, and so gets no dots.
    const auto& types = model().folderTypes();
    const auto found = types.find(m_scan->nodes.path(m_lists.folders[std::size_t(index)]));
    return FolderCard::typeMix(found == types.end() ? nullptr : &found->second, model().logical());
}

int FolderGridView::layoutContent(int width) {
    m_width = width;
    const int inner = std::max(0, width - 2 * kPadding);
    // Items stack top to bottom: folders header, empty panel, card grid, files header, file rows.
    // A part that is absent takes no space.
    int y = kPadding;
    // Each item is kSpacing below the one before.
    const auto next = [&](int height) {
        const int top = y;
        y += height + kSpacing;
        return top;
    };
    // Reset so that paintContent() skips the header of an empty list.
    m_foldersHeader = {};
    m_filesHeader = {};
    if (!m_lists.folders.empty()) {
        // Tall enough for the title or for the count capsule, whichever is higher.
        const int height = std::max(titleHeight(), QFontMetrics(countFont()).height() + 2 * kCapsuleVertical);
        m_foldersHeader = QRect(kPadding, next(height), inner, height);
    }
    if (m_lists.folders.empty() && m_lists.files.empty()) {
        const int height = m_empty->heightForWidth(inner);
        place(m_empty, QRect(kPadding, next(height), inner, height));
    }
    if (!m_lists.folders.empty()) {
        // Ceiling division: a partial last row still takes a full row.
        const int rows = (folderCount() + kColumns - 1) / kColumns;
        m_gridTop = next(rows * FolderCard::kHeight + (rows - 1) * kRowSpacing);
    }
    if (!m_lists.files.empty()) {
        m_filesHeader = QRect(kPadding, next(titleHeight()), inner, titleHeight());
        m_rows.setGeometry(kPadding, next(m_rows.height()), inner);
    }
    // next() left a kSpacing after the last item; here it is swapped for the bottom padding. With
    // only the empty panel of height h, the content height is kPadding + h + kPadding.
    return y - kSpacing + kPadding;
}

FolderCard::Look FolderGridView::look(const DiskNode& node, int index) const {
    FolderCard::Look look;
    // The optional selection is compared with the path, so no selection never matches.
    look.selected = model().selection() == node.path;
    look.hovered = index == m_hovered;
    look.logical = model().logical();
    look.colorMode = model().colorMode();
    look.now = model().now();
    // root stays empty here. paintContent() sets it from a string that outlives the Look, since
    // root is a string_view.
    look.typeMix = typeMix(index);
    return look;
}

void FolderGridView::paintContent(QPainter& painter, const QRect& exposed) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The fade's opacity applies to everything drawn below. It is reset before the focus ring, so
    // the ring is not faded.
    painter.setOpacity(m_opacity);
    if (!m_foldersHeader.isNull() && m_foldersHeader.intersects(exposed)) {
        const QString title = QStringLiteral("Folders");
        const QFontMetrics titleMetrics(titleFont());
        painter.setFont(titleFont());
        painter.setPen(Appearance::role(ColorRole::ink));
        const int titleWidth = titleMetrics.horizontalAdvance(title);
        painter.drawText(
            QRect(m_foldersHeader.left(), m_foldersHeader.top(), titleWidth, m_foldersHeader.height()),
            Qt::AlignLeft | Qt::AlignVCenter, title);
        // Counts every folder, placeholders included.
        const QString count = QString::number(folderCount());
        const QFontMetrics countMetrics(countFont());
        const QRect capsule(m_foldersHeader.left() + titleWidth + kHeaderSpacing,
                            m_foldersHeader.center().y() - (countMetrics.height() + 2 * kCapsuleVertical) / 2,
                            countMetrics.horizontalAdvance(count) + 2 * kCapsuleHorizontal,
                            countMetrics.height() + 2 * kCapsuleVertical);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(capsule), capsule.height() / 2.0, capsule.height() / 2.0);
        painter.fillPath(shape, Appearance::role(ColorRole::border, 0.5));
        painter.setFont(countFont());
        painter.drawText(capsule, Qt::AlignCenter, count);
    }
    if (!m_lists.folders.empty()) {
        // The rows of cards the exposed band meets.
        const int stride = FolderCard::kHeight + kRowSpacing;
        // firstRow is clamped to 0 when the exposed band starts above the grid. lastRow may pass
        // the last row; the index check below stops there.
        const int firstRow = std::max(0, (exposed.top() - m_gridTop) / stride);
        const int lastRow = (exposed.bottom() - m_gridTop) / stride;
        // Kept in a local string so that each card's string_view root stays valid through the
        // loop. With no focus, the colours have no root.
        const std::string root =
            model().focusIndex() != kNoNode ? m_scan->nodes.path(model().focusIndex()) : "";
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const int index = row * kColumns + column;
                if (index >= folderCount())
                    break;
                // A folder not yet in its final place is painted as a faint outline.
                if (std::size_t(index) >= m_folderHead) {
                    FolderCard::paintPlaceholder(painter, cardRect(index));
                    continue;
                }
                const DiskNode node = folder(index);
                FolderCard::Look cardLook = look(node, index);
                cardLook.root = root;
                FolderCard::paint(painter, cardRect(index), node, cardLook);
            }
        }
    }
    if (!m_filesHeader.isNull() && m_filesHeader.intersects(exposed)) {
        painter.setFont(titleFont());
        painter.setPen(Appearance::role(ColorRole::ink));
        painter.drawText(m_filesHeader, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Files"));
    }
    m_rows.paint(painter, exposed);
    painter.setOpacity(1);
    if (hasFocus())
        paintFocusRing(painter);
}

// ---- Keyboard ----

int FolderGridView::currentItem() const {
    const std::optional<std::string>& selection = model().selection();
    if (!selection || !m_scan)
        return -1;
    const NodeIndex index = m_scan->nodes.find(*selection);
    if (index == kNoNode)
        return -1;
    // Only the entries in their final place can be reached.
    const auto folders = m_lists.folders.begin();
    // Linear searches over the ordered heads only. A file's item number comes after all ordered
    // cards.
    if (const auto found = std::find(folders, folders + std::ptrdiff_t(m_folderHead), index);
        found != folders + std::ptrdiff_t(m_folderHead))
        return int(found - folders);
    const auto files = m_lists.files.begin();
    if (const auto found = std::find(files, files + std::ptrdiff_t(m_fileHead), index);
        found != files + std::ptrdiff_t(m_fileHead))
        return int(m_folderHead) + int(found - files);
    return -1;
}

DiskNode FolderGridView::itemNode(int item) const {
    // Items below m_folderHead are cards; the rest are file rows, offset by m_folderHead.
    return item < int(m_folderHead) ? folder(item) : file(item - int(m_folderHead));
}

QRect FolderGridView::itemRect(int item) const {
    return item < int(m_folderHead) ? cardRect(item) : m_rows.rowRect(item - int(m_folderHead));
}

int FolderGridView::itemAfterKey(int from, int key) const {
    const int cards = int(m_folderHead);
    const int count = keyboardItemCount();
    if (count == 0)
        return -1;
    // With no current item, End picks the last item and any other key the first.
    if (from < 0)
        return key == Qt::Key_End ? count - 1 : 0;
    const bool onCard = from < cards;
    switch (key) {
    case Qt::Key_Left:
        // Left and Right move only among cards and stop at the ends. On a file row they do
        // nothing.
        return onCard ? std::max(0, from - 1) : from;
    case Qt::Key_Right:
        return onCard ? std::min(cards - 1, from + 1) : from;
    case Qt::Key_Up:
        if (!onCard)
            return from == cards ? std::max(0, cards - 1 - (cards - 1) % kColumns) : from - 1;
        return from >= kColumns ? from - kColumns : from;
    case Qt::Key_Down:
        if (!onCard)
            return std::min(count - 1, from + 1);
        // From the last row of cards, down to the first file.
        if (from + kColumns < cards)
            return from + kColumns;
        // With no card directly below, a card above the last row goes to the last card of the
        // partial last row. From the last row it goes to the first file, or to the last card when
        // there are no files.
        return from / kColumns < (cards - 1) / kColumns ? cards - 1 : std::min(count - 1, cards);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    default:
        return from;
    }
}

void FolderGridView::selectItem(int item) {
    if (item < 0 || item >= keyboardItemCount())
        return;
    // Half a row gap above and below, so the item does not end flush with the viewport's edge.
    ensureVisible(itemRect(item).adjusted(0, -kRowSpacing / 2, 0, kRowSpacing / 2));
    // The model's selection drives currentItem(), and through it the focus ring.
    model().setSelection(itemNode(item).path);
    viewport()->update();
    announceAccessibleFocus(item);
    announceAccessibleSelection(item);
}

// ---- Screen reader ----

QString FolderGridView::accessibleItemText(int item) const {
    const DiskNode node = itemNode(item);
    // Cards are described by FolderCard; file rows by the rows, counted from 0 after the cards.
    if (item < int(m_folderHead))
        return FolderCard::accessibleText(node, model().logical());
    return m_rows.accessibleText(item - int(m_folderHead));
}

QString FolderGridView::accessibleItemValue(int item) const {
    return model().selection() == itemNode(item).path ? QStringLiteral("Selected") : QString();
}

QAccessible::Role FolderGridView::accessibleItemRole(int item) const {
    // Cards act like buttons that open their folder; files are list items.
    return item < int(m_folderHead) ? QAccessible::Button : QAccessible::ListItem;
}

QRect FolderGridView::accessibleItemRect(int item) const {
    return toViewport(itemRect(item));
}

int FolderGridView::accessibleItemAt(const QPoint& point) const {
    const QPoint content = toContent(point);
    if (const int card = cardAt(content); card >= 0)
        return card;
    // File rows count only within the ordered head, matching the numbering currentItem() uses.
    const int row = m_rows.indexAt(content);
    return row >= 0 && row < int(m_fileHead) ? int(m_folderHead) + row : -1;
}

bool FolderGridView::pressAccessibleItem(int item) {
    if (item < 0 || item >= keyboardItemCount())
        return false;
    pressItem(item);
    return true;
}

bool FolderGridView::showAccessibleItemMenu(int item) {
    if (item < 0 || item >= keyboardItemCount())
        return false;
    showItemMenu(item);
    return true;
}

void FolderGridView::pressItem(int item) {
    if (item < 0 || item >= keyboardItemCount())
        return;
    // A card focuses its folder, as a click does. A file is activated as a click on its row part
    // would be.
    if (item < int(m_folderHead))
        model().focus(folder(item));
    else
        NodeRow::activate(NodeRow::Part::row, model(), file(item - int(m_folderHead)));
}

void FolderGridView::quickLookItem(int item) {
    if (item >= 0 && item < keyboardItemCount())
        model().quickLook(itemNode(item));
}

void FolderGridView::showItemMenu(int item) {
    if (item < 0 || item >= keyboardItemCount())
        return;
    const QRect rect = itemRect(item);
    // Scrolled into view first, so the menu opens where the item is after scrolling, mapped from
    // viewport coordinates.
    ensureVisible(rect);
    showNodeMenu(itemNode(item), viewport()->mapToGlobal(toViewport(rect).center()));
}

bool FolderGridView::keyPressed(const QKeyEvent& event) {
    // Any modifier other than the keypad flag leaves the key unhandled, so Shift or Ctrl with an
    // arrow is not taken here.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Returns true even when there is no item to move to, so the arrow counts as handled.
        if (const int next = itemAfterKey(currentItem(), event.key()); next >= 0)
            selectItem(next);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressItem(currentItem());
        return true;
    case Qt::Key_Space:
        quickLookItem(currentItem());
        return true;
    default:
        return false;
    }
}

void FolderGridView::menuKey() {
    showItemMenu(currentItem());
}

void FolderGridView::paintFocusRing(QPainter& painter) const {
    const int item = currentItem();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(FocusRing::colour(), FocusRing::kWidth));
    painter.setBrush(Qt::NoBrush);
    // Without a current item, the ring outlines the whole visible part of the content.
    if (item < 0)
        FocusRing::paint(painter, QRectF(toContent(QPoint(0, 0)), viewport()->size()));
    else if (item < int(m_folderHead)) // a ring inside the card's outline, as the live cards have it
        painter.drawPath(FolderShape::path(QRectF(itemRect(item)).adjusted(3, 3, -3, -3)));
    else
        FocusRing::paint(painter, QRectF(itemRect(item)).adjusted(-4, 0, 4, 0), 6);
}

// Only the previously hovered card and the new one are repainted, in viewport coordinates.
void FolderGridView::setHovered(int index) {
    if (index == m_hovered)
        return;
    if (m_hovered >= 0)
        viewport()->update(toViewport(cardRect(m_hovered)));
    m_hovered = index;
    if (m_hovered >= 0)
        viewport()->update(toViewport(cardRect(m_hovered)));
    viewport()->setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void FolderGridView::pointerMoved(const QPoint& point) {
    setHovered(cardAt(point));
}

void FolderGridView::pointerLeft() {
    setHovered(-1);
}

void FolderGridView::pressed(const QPoint& point) {
    m_pressedCard = cardAt(point);
    // The menu button counts only on the hovered card, where it is drawn. Its place depends on the
    // card's selection, hence the Look.
    m_pressedMenu =
        m_pressedCard >= 0 && m_pressedCard == m_hovered &&
        FolderCard::menuButtonRect(cardRect(m_pressedCard), look(folder(m_pressedCard), m_pressedCard))
            .contains(point);
    // Presses outside any card go to the file rows.
    if (m_pressedCard < 0)
        m_rows.press(point);
}

void FolderGridView::released(const QPoint& point) {
    const int pressed = std::exchange(m_pressedCard, -1);
    if (pressed < 0) {
        m_rows.release(point);
        return;
    }
    // Releasing over another card, or off the cards, drops the click. The menu choice was made at
    // press time, so a release anywhere on the same card opens the menu.
    if (cardAt(point) != pressed)
        return;
    const DiskNode node = folder(pressed);
    if (m_pressedMenu) {
        const QRect button = FolderCard::menuButtonRect(cardRect(pressed), look(node, pressed));
        // The menu opens at the button's bottom-left corner.
        showNodeMenu(node, viewport()->mapToGlobal(toViewport(button).bottomLeft()));
        return;
    }
    model().focus(node);
}

void FolderGridView::menuRequested(const QPoint& point, const QPoint& global) {
    const int card = cardAt(point);
    // A card opens its folder's menu. Anywhere else, the rows decide whether a file row was hit.
    if (card >= 0)
        showNodeMenu(folder(card), global);
    else
        m_rows.showMenu(point, global);
}

QString FolderGridView::toolTipAt(const QPoint& point, QRect* area) {
    const int card = cardAt(point);
    if (card < 0)
        return m_rows.toolTipAt(point, area);
    const QRect rect = cardRect(card);
    const std::vector<FolderCard::TypeShare> mix = typeMix(card);
    for (std::size_t i = 0; i < mix.size(); ++i) {
        const QRect dot = FolderCard::dotRect(rect, i);
        // The tooltip area is the dot itself, so moving off the dot asks again. Elsewhere on the
        // card the area is the whole card.
        if (dot.contains(point)) {
            *area = dot;
            return FolderCard::dotToolTip(mix[i]);
        }
    }
    *area = rect;
    return QStringLiteral("Open folder");
}

} // namespace ambertrove
