/*
 * Shows a scrollable list of files from a scan and paints only the rows in view; each row can be
 * selected, previewed, opened in a menu or staged for cleanup through its plus button. setContent
 * rebuilds a cache of rows from node indices and resets hover and keyboard state, then
 * layoutContent sets the scroll range and places the "more" button below the rows. All geometry
 * comes from rowRect, which subtracts the scroll value, so painting, hit testing, tooltips and
 * accessibility share viewport coordinates. Selection and staging go to AppModel. For
 * accessibility each row is two items: an even one for the row and an odd one for its button.
 */
#include "explore/AgeFileList.hpp"

#include "controller/AppModel.hpp"
#include "controller/ChartSymbol.hpp"
#include "controller/ReadablePath.hpp"
#include "explore/NodeActions.hpp"
#include "model/Formatting.hpp"
#include "theme/Paper.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/DateText.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace ambertrove {

namespace {

// rowHeight measures nameFont and dateFont and paintEvent draws with them, so a change here
// changes the row height and the drawing together.
QFont nameFont() {
    return ViewText::font(11);
}

QFont dateFont() {
    return ViewText::font(8);
}

QFont sizeFont() {
    return ViewText::font(10, QFont::Medium);
}

QFont emptyFont() {
    return ViewText::font(11);
}

using ViewText::fromBytes;

} // namespace

AgeFileList::AgeFileList(AppModel& model, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_model(model) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Mouse tracking on the viewport delivers moves without a button held, which the hover
    // highlight needs.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    // The button is a child of the viewport, so it sits among the painted rows; layoutContent
    // places it, scrollContentsBy moves it, and it stays hidden until setContent shows it.
    m_more = new TroveButton(QStringLiteral("Show 40 more"), {false, true}, viewport());
    m_more->hide();
    connect(m_more, &TroveButton::clicked, this, &AgeFileList::moreRequested);
}

void AgeFileList::setContent(const ScanResultPtr& scan, const std::vector<NodeIndex>& nodes, bool more,
                             const QString& empty) {
    m_rows.clear();
    m_rows.reserve(nodes.size());
    // A null scan leaves no root, and accessibleItemDescription receives that.
    m_root = scan ? std::optional<QString>(fromBytes(scan->rootPath)) : std::nullopt;
    for (NodeIndex i : nodes) {
        Row row;
        // Each row keeps its own DiskNode and the texts derived from it, so painting and
        // accessibility never go back to the scan.
        row.node = scan->nodes.makeNode(i, false);
        row.name = fromBytes(row.node.name());
        row.path = fromBytes(row.node.path);
        row.symbol = chartSymbol(row.node);
        // The colour is the entry of Paper::colors() at the category's position in
        // kAllFileCategories; a category missing from the list takes entry 0.
        const auto category =
            std::find(kAllFileCategories.begin(), kAllFileCategories.end(), row.node.category());
        const std::size_t colour =
            category == kAllFileCategories.end() ? 0 : std::size_t(category - kAllFileCategories.begin());
        row.colour = Appearance::color(Paper::colors()[colour]);
        m_rows.push_back(std::move(row));
    }
    m_empty = empty;
    // Without rows, a reader hears the sentence that stands in their place.
    setAccessibleDescription(m_rows.empty() ? m_empty : QString());
    m_more->setVisible(more);
    // The hover and keyboard indices refer to the old rows, so they are reset rather than left
    // pointing at different files.
    m_hovered = -1;
    m_keyRow = -1;
    m_onAdd = false;
    // Runs after the button's visibility is set, since layoutContent reserves room only for a
    // visible button.
    layoutContent();
    viewport()->update();
    // The number of accessible items changed with the rows.
    accessibleItemsChanged();
}

void AgeFileList::setLogical(bool logical) {
    // Sizes are read from each node at paint time, so switching modes only needs a repaint.
    if (m_logical != logical) {
        m_logical = logical;
        viewport()->update();
    }
}

void AgeFileList::setCanClean(bool canClean) {
    if (m_canClean != canClean) {
        m_canClean = canClean;
        viewport()->update();
        // Odd items are the plus buttons, whose enabled state depends on m_canClean, so each one
        // is notified again.
        for (int row = 0; row < count(); ++row)
            accessibleItemChanged(2 * row + 1);
    }
}

int AgeFileList::rowHeight() const {
    // A name line, kLineSpacing, then a date line: heights of 15 and 11 give 29.
    return QFontMetrics(nameFont()).height() + kLineSpacing + QFontMetrics(dateFont()).height();
}

int AgeFileList::rowsHeight() const {
    const int rows = count();
    // Gaps come only between rows: 3 rows of 29 take 87 + 22 = 109, and no rows take 0 without a
    // negative gap.
    return rows == 0 ? 0 : rows * rowHeight() + (rows - 1) * kRowSpacing;
}

QRect AgeFileList::rowRect(int row) const {
    // Content position minus the scroll value: row 2 with height 29 at scroll 50 starts at kRoom +
    // 80 - 50.
    return {kRoom, kRoom + row * (rowHeight() + kRowSpacing) - verticalScrollBar()->value(),
            viewport()->width() - 2 * kRoom, rowHeight()};
}

QRect AgeFileList::addRect(int row) const {
    const QRect box = rowRect(row);
    // A kAddButton square flush with the row's right edge and centred on it vertically.
    return {box.right() + 1 - kAddButton, box.center().y() - kAddButton / 2, kAddButton, kAddButton};
}

int AgeFileList::rowAt(const QPoint& point) const {
    // Converts to content coordinates, then divides by the stride to find a candidate row.
    const int y = point.y() + verticalScrollBar()->value() - kRoom;
    if (y < 0)
        return -1;
    const int row = y / (rowHeight() + kRowSpacing);
    // The contains check rejects points in the gaps and side margins: with stride 40 and height
    // 29, content y 35 gives row 0 but lies below its rectangle, so the result is -1.
    if (row >= count() || !rowRect(row).contains(point))
        return -1;
    return row;
}

void AgeFileList::layoutContent() {
    int content = kRoom + (m_rows.empty() ? QFontMetrics(emptyFont()).height() : rowsHeight());
    // isVisibleTo(this) rather than isVisible, so the button counts even while the list itself is
    // not shown.
    if (m_more->isVisibleTo(this)) {
        const QSize button = m_more->sizeHint();
        const int top = content + kRowSpacing;
        // Placed kRowSpacing below the rows and offset by the scroll value, because it scrolls
        // with the content.
        m_more->setGeometry(kRoom, top - verticalScrollBar()->value(), button.width(), button.height());
        content = top + button.height();
    }
    content += kRoom;
    // The range is the content height beyond the viewport and never negative: content of 500 in a
    // 200-pixel viewport gives 0..300.
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void AgeFileList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutContent();
}

void AgeFileList::scrollContentsBy(int, int dy) {
    // Rows are painted from the scroll value, so only the button, a real widget, needs moving; dx
    // is ignored because the horizontal bar is off.
    m_more->move(m_more->x(), m_more->y() + dy);
    viewport()->update();
}

void AgeFileList::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor muted = Appearance::role(ColorRole::muted);
    const QColor ink = Appearance::role(ColorRole::ink);
    if (m_rows.empty()) {
        painter.setFont(emptyFont());
        painter.setPen(muted);
        // The empty text scrolls with the content like the rows, inset by kRoom and wrapped.
        painter.drawText(QRect(0, -verticalScrollBar()->value(), viewport()->width(), viewport()->height())
                             .adjusted(kRoom, kRoom, -kRoom, -kRoom),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_empty);
        // With no rows, the focus ring surrounds the whole viewport.
        if (hasFocus())
            FocusRing::paint(painter, viewport()->rect());
        return;
    }
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics dateMetrics(dateFont());
    const QFontMetrics sizeMetrics(sizeFont());
    const int stride = rowHeight() + kRowSpacing;
    const int first = std::max(0, verticalScrollBar()->value() / stride);
    // Only rows in view are painted: at scroll 100 with stride 40 and a 200-pixel viewport, rows 2
    // to 7, capped at the last row.
    const int last = std::min(count() - 1, (verticalScrollBar()->value() + viewport()->height()) / stride);
    // One now per paint, so every row's relative date is measured against the same moment.
    const Date now = Date::now();
    for (int i = first; i <= last; ++i) {
        const Row& row = m_rows[std::size_t(i)];
        const QRect box = rowRect(i);
        if (i == m_hovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Appearance::role(ColorRole::ink, 0.05));
            painter.drawRoundedRect(QRectF(box).adjusted(-4, -4, 4, 4), 6, 6);
        }
        Icons::paint(
            painter, row.symbol,
            QRectF(box.left() + (kIconWidth - kIcon) / 2.0, box.center().y() - kIcon / 2.0, kIcon, kIcon),
            row.colour);
        // The plus button, then the size, from the right.
        const QRect add = addRect(i);
        Icons::paint(painter, QStringLiteral("plus.circle"), QRectF(add).adjusted(3, 3, -3, -3),
                     Appearance::role(ColorRole::ink, m_canClean ? 1.0 : 0.38));
        const QString size = QString::fromStdString(formattedBytes(row.node.bytes(m_logical)));
        const int sizeWidth = sizeMetrics.horizontalAdvance(size);
        const int sizeRight = add.left() - kSpacing;
        painter.setFont(sizeFont());
        painter.setPen(ink);
        painter.drawText(QRect(sizeRight - sizeWidth, box.top(), sizeWidth, box.height()),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, size);
        const int textLeft = box.left() + kIconWidth + kSpacing;
        // The name and date get whatever width is left between the icon and the size, at least 0.
        const int textWidth = std::max(0, sizeRight - sizeWidth - kSpacing - textLeft);
        painter.setFont(nameFont());
        // Middle elision keeps both the start and the end of a long name visible.
        painter.drawText(QRect(textLeft, box.top(), textWidth, nameMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         ViewText::elided(nameMetrics, row.name, Qt::ElideMiddle, textWidth));
        painter.setFont(dateFont());
        painter.setPen(muted);
        painter.drawText(
            QRect(textLeft, box.top() + nameMetrics.height() + kLineSpacing, textWidth, dateMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
            ViewText::elided(dateMetrics, DateText::relative(row.node.modified, now), Qt::ElideRight,
                             textWidth));
    }
    if (hasFocus()) {
        // The ring marks the keyboard's row or its plus button; with focus but no row, it
        // surrounds the viewport.
        const int row = currentRow();
        if (row < 0)
            FocusRing::paint(painter, viewport()->rect());
        else if (m_onAdd)
            FocusRing::paint(painter, addRect(row));
        else
            FocusRing::paint(painter, QRectF(rowRect(row)).adjusted(-kRoom, -kRoom, kRoom, kRoom), 6);
    }
}

void AgeFileList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at);
    if (row != m_hovered) {
        m_hovered = row;
        viewport()->update();
    }
    // The hand cursor shows exactly where a release would select or add.
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AgeFileList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at);
    if (row < 0)
        return;
    // The plus button lies inside its row, so it is tested first.
    if (addRect(row).contains(at))
        addRow(row);
    else
        selectRow(row);
}

int AgeFileList::currentRow() const {
    // Bounds are checked, so a stale m_keyRow reads as no row.
    if (m_keyRow < 0 || m_keyRow >= count())
        return -1;
    return m_keyRow;
}

void AgeFileList::selectRow(int row) {
    if (row < 0 || row >= count())
        return;
    m_keyRow = row;
    // Also leaves the plus button, so moving between rows always lands on the row itself.
    m_onAdd = false;
    // The selection is stored in the model by path, and accessibleItemValue reads it back from
    // there.
    m_model.setSelection(node(row).path);
    viewport()->update();
    // Even item 2 * row is the row's own accessible element.
    announceAccessibleFocus(2 * row);
    announceAccessibleSelection(2 * row);
}

QString AgeFileList::accessibleItemText(int item) const {
    // Items alternate: 2 * row is the row and 2 * row + 1 is its plus button, so item 5 is row 2's
    // button.
    const int row = item / 2;
    if (item % 2 == 1)
        return addButtonText(row);
    return m_rows[std::size_t(row)].name + QStringLiteral(", ") +
           QString::fromStdString(formattedBytes(node(row).bytes(m_logical)));
}

QString AgeFileList::accessibleItemValue(int item) const {
    // Only row items can read "Selected"; a button item never does.
    return item % 2 == 0 && m_model.selection() == node(item / 2).path ? QStringLiteral("Selected")
                                                                       : QString();
}

QString AgeFileList::accessibleItemDescription(int item) const {
    // A row and its button share one description, built from the row's path and the scanned root.
    return holdingFolderText(m_rows[std::size_t(item / 2)].path, m_root);
}

QAccessible::Role AgeFileList::accessibleItemRole(int item) const {
    return item % 2 == 1 ? QAccessible::Button : QAccessible::ListItem;
}

QRect AgeFileList::accessibleItemRect(int item) const {
    const int row = item / 2;
    if (item % 2 == 1)
        return addRect(row);
    // The row up to its plus button, which is an element of its own.
    QRect box = rowRect(row);
    // Ends one pixel before the plus button, so the two elements don't overlap.
    box.setRight(addRect(row).left() - 1);
    return box;
}

int AgeFileList::accessibleItemAt(const QPoint& point) const {
    const int row = rowAt(point);
    if (row < 0)
        return -1;
    return addRect(row).contains(point) ? 2 * row + 1 : 2 * row;
}

bool AgeFileList::accessibleItemEnabled(int item) const {
    // Rows follow the widget's enabled state; plus buttons also need cleanup to be allowed.
    return isEnabled() && (item % 2 == 0 || m_canClean);
}

int AgeFileList::focusedAccessibleItem() const {
    const int row = currentRow();
    // Row 3 with its plus button focused gives 7; no row gives -1.
    return row < 0 ? -1 : 2 * row + int(m_onAdd);
}

bool AgeFileList::pressAccessibleItem(int item) {
    const int row = item / 2;
    // The item < 0 check matters because -1 / 2 is 0 in C++, which would otherwise pass as row 0.
    if (item < 0 || row >= count() || !accessibleItemEnabled(item))
        return false;
    if (item % 2 == 1)
        addRow(row);
    else
        selectRow(row);
    return true;
}

bool AgeFileList::showAccessibleItemMenu(int item) {
    const int row = item / 2;
    if (item < 0 || row >= count() || !isEnabled())
        return false;
    // The menu opens at the row's centre, because a reader's request carries no pointer position.
    showRowMenu(row, viewport()->mapToGlobal(rowRect(row).center()));
    return true;
}

void AgeFileList::addRow(int row) {
    if (row < 0 || row >= count() || !m_canClean)
        return;
    // Copied: staging may change the rows.
    const DiskNode chosen = node(row);
    m_model.stage({chosen}, nullptr, NodeActions::kStageReason.toStdString());
}

void AgeFileList::quickLookRow(int row) {
    if (row >= 0 && row < count())
        m_model.quickLook(node(row));
}

void AgeFileList::showRowMenu(int row, const QPoint& global) {
    if (row < 0 || row >= count() || !isEnabled())
        return;
    auto* menu = new QMenu(this);
    // Each menu frees itself when closed, and popup returns at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    NodeActions::fill(*menu, m_model, node(row));
    menu->popup(global);
}

QString AgeFileList::addButtonText(int row) const {
    return QStringLiteral("Add ") + m_rows[std::size_t(row)].name + QStringLiteral(" to Cleanup");
}

void AgeFileList::ensureRowVisible(int row) {
    const QRect box = rowRect(row).adjusted(0, -kRoom, 0, kRoom);
    QScrollBar* bar = verticalScrollBar();
    // The row grown by kRoom must fit so that its ring shows: a bottom at 230 in a 200-pixel
    // viewport scrolls down by 31.
    if (box.top() < 0)
        bar->setValue(bar->value() + box.top());
    else if (box.bottom() >= viewport()->height())
        bar->setValue(bar->value() + box.bottom() + 1 - viewport()->height());
}

void AgeFileList::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const int row = currentRow();
    // Checked before the modifier test, because Shift+F10 carries a modifier.
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        if (row >= 0)
            showRowMenu(row, viewport()->mapToGlobal(rowRect(row).center()));
        return;
    }
    // Other modified keys, and every key on an empty list, go to the scroll area.
    if (modifiers != Qt::NoModifier || m_rows.empty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    int next = row;
    switch (key) {
    case Qt::Key_Up:
        // Without a keyboard row, both Up and Down start at row 0.
        next = row < 0 ? 0 : std::max(0, row - 1);
        break;
    case Qt::Key_Down:
        next = row < 0 ? 0 : std::min(count() - 1, row + 1);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count() - 1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Left:
        // Left and Right only move between a row and its plus button, never between rows, and they
        // skip the scrolling and selection below.
        if (row >= 0 && m_onAdd != (key == Qt::Key_Right)) {
            m_onAdd = key == Qt::Key_Right;
            viewport()->update();
            announceAccessibleFocus(2 * row + int(m_onAdd));
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The plus button takes Return, Enter and Space alike; on the row, Space previews and
        // Return or Enter selects.
        if (row >= 0 && m_onAdd)
            addRow(row);
        else if (row >= 0 && key == Qt::Key_Space)
            quickLookRow(row);
        else if (row >= 0)
            selectRow(row);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Scrolls before selecting, so the row is already in view when selectRow repaints and
    // announces it.
    ensureRowVisible(next);
    selectRow(next);
}

void AgeFileList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Repaints so the ring appears; focusOutEvent repaints so it goes.
    viewport()->update();
}

void AgeFileList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void AgeFileList::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    if (m_hovered >= 0) {
        m_hovered = -1;
        viewport()->update();
    }
}

void AgeFileList::contextMenuEvent(QContextMenuEvent* event) {
    // A menu raised from the keyboard opens at the keyboard's row; one raised by the pointer uses
    // the row under it, and showRowMenu ignores the -1 of empty space.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const int row = currentRow();
        if (row >= 0)
            showRowMenu(row, viewport()->mapToGlobal(rowRect(row).center()));
        return;
    }
    showRowMenu(rowAt(event->pos()), event->globalPos());
}

bool AgeFileList::viewportEvent(QEvent* event) {
    // On a plus button the tip is "Add to Cleanup", tied to its rectangle so it goes when the
    // pointer leaves; on a row it is the full path, and elsewhere any tip is hidden.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        if (row < 0) {
            QToolTip::hideText();
        } else if (addRect(row).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Add to Cleanup"), viewport(), addRect(row));
        } else {
            QToolTip::showText(help->globalPos(), ViewText::plainToolTip(m_rows[std::size_t(row)].path),
                               viewport(), rowRect(row));
        }
        // Consumed, so the base class shows no tooltip of its own.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace ambertrove
