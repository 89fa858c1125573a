/*
 * Shows the children of the folder a running scan is browsing as a scrolling grid of painted
 * folder cards. Mouse, keyboard, context-menu and screen-reader actions become activated or
 * menuRequested signals carrying a copy of the card's node. setContent takes a shared progress
 * snapshot and an order of indexes into the browsed children; node() maps grid position i to
 * children[order[i]]. Geometry is recomputed from the viewport width each time: columnCount,
 * columnWidth and cardRect serve painting, hit testing, scrolling and tooltips. m_current and
 * m_hovered reset when the browsed folder's path changes, and m_pressed with m_pressedMenu carry a
 * press to its release.
 */
#include "explore/LiveFolderGrid.hpp"

#include "base/PlatformWords.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/FolderShape.hpp"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace ambertrove {

LiveFolderGrid::LiveFolderGrid(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

void LiveFolderGrid::setContent(std::shared_ptr<const ScanProgress> progress, std::vector<std::size_t> order,
                                bool logical, ColorMode colorMode) {
    // The folder is identified by its path, and a missing progress or browse state counts as no
    // folder.
    const std::string folder =
        progress && progress->browsing ? progress->browsing->folder.path : std::string();
    // Fresh progress for the same folder keeps the keyboard card, hover and scroll position.
    const bool newFolder = folder != m_folder;
    m_progress = std::move(progress);
    m_order = std::move(order);
    m_folder = folder;
    m_logical = logical;
    m_colorMode = colorMode;
    if (newFolder) {
        m_current = -1;
        m_hovered = -1;
    }
    // The keyboard card is capped at the last card, so card 12 with 5 cards becomes 4, and with no
    // cards it becomes -1.
    m_current = std::min(m_current, count() - 1);
    updateScrollRange();
    accessibleItemsChanged();
    // Another folder is another list: it starts at the top.
    if (newFolder)
        verticalScrollBar()->setValue(0);
    viewport()->update();
}

const DiskNode& LiveFolderGrid::node(int index) const {
    // This needs the progress and its browse state to be set, and an index from 0 to count() - 1.
    return m_progress->browsing->children[m_order[std::size_t(index)]];
}

int LiveFolderGrid::columnCount() const {
    const int width = viewport()->width();
    // The formula is (W + S) / (M + S) columns for width W, minimum width M and spacing S, because
    // the last column needs no spacing after it. For example, if M were 200 and S 10, a 630-pixel
    // viewport gives 640 / 210 = 3 columns. There is always at least one column.
    return std::max(1, (width + kColumnSpacing) / (kMinimumColumnWidth + kColumnSpacing));
}

int LiveFolderGrid::columnWidth() const {
    const int columns = columnCount();
    // The columns stretch to share the width left after the gaps; continuing the example, (630 -
    // 20) / 3 = 203.
    return std::max(1, (viewport()->width() - (columns - 1) * kColumnSpacing) / columns);
}

QRect LiveFolderGrid::cardRect(int index) const {
    const int columns = columnCount();
    const int row = index / columns;
    const int column = index % columns;
    const int x = column * (columnWidth() + kColumnSpacing);
    // The y coordinate is in viewport coordinates, so the scroll offset is subtracted.
    const int y = row * (kCardHeight + kRowSpacing) - verticalScrollBar()->value();
    return {x, y, columnWidth(), kCardHeight};
}

int LiveFolderGrid::indexAt(const QPoint& point) const {
    // The point is moved into content coordinates before the row is derived from it.
    const int y = point.y() + verticalScrollBar()->value();
    if (y < 0 || point.x() < 0)
        return -1;
    const int row = y / (kCardHeight + kRowSpacing);
    const int column = point.x() / (columnWidth() + kColumnSpacing);
    if (column >= columnCount())
        return -1;
    const int index = row * columnCount() + column;
    // The row and column arithmetic only picks a candidate; cardRect then rejects points in the
    // gaps between cards and past the last card.
    if (index >= count() || !cardRect(index).contains(point))
        return -1;
    return index;
}

void LiveFolderGrid::updateScrollRange() {
    // Rows are rounded up, so 7 cards in 3 columns make 3 rows; the range is how far the content
    // exceeds the viewport, or zero when it fits.
    const int rows = (count() + columnCount() - 1) / columnCount();
    const int content = rows > 0 ? rows * kCardHeight + (rows - 1) * kRowSpacing : 0;
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void LiveFolderGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The column count follows the width, so a resize changes the number of rows and the scroll
    // range.
    updateScrollRange();
}

void LiveFolderGrid::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    if (count() == 0)
        return;
    const int columns = columnCount();
    const int stride = kCardHeight + kRowSpacing;
    const int top = verticalScrollBar()->value();
    const int firstRow = std::max(0, top / stride);
    // Only rows crossing the viewport are visited; lastRow may lie past the last card.
    const int lastRow = (top + viewport()->height()) / stride;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            // Cards are visited in index order, so the first index past the end ends painting.
            if (index >= count())
                return;
            const QRect rect = cardRect(index);
            const DiskNode& card = node(index);
            FolderCard::paint(painter, rect, card, look(card, index));
            if (FocusRing::shown(*this) && index == m_current) {
                // The keyboard's card: a ring inside the outline, as the finished scan's cards have it.
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(FocusRing::colour(), FocusRing::kWidth));
                painter.drawPath(FolderShape::path(QRectF(rect).adjusted(3, 3, -3, -3)));
            }
        }
}

FolderCard::Look LiveFolderGrid::look(const DiskNode& card, int index) const {
    FolderCard::Look look;
    look.hovered = index == m_hovered;
    look.logical = m_logical;
    look.colorMode = m_colorMode;
    // While the scan runs a card's colours are relative to its own folder; no type mix is known yet.
    look.root = card.parent ? std::string_view(*card.parent) : std::string_view();
    look.now = Date::now();
    return look;
}

QRect LiveFolderGrid::menuButtonRect(int index) const {
    // The button's place comes from FolderCard, given the card's rectangle and its current look.
    return FolderCard::menuButtonRect(cardRect(index), look(node(index), index));
}

void LiveFolderGrid::mouseMoveEvent(QMouseEvent* event) {
    const int index = indexAt(event->position().toPoint());
    if (index != m_hovered) {
        m_hovered = index;
        // The cursor and the repaint change only when the hovered card changes.
        viewport()->setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void LiveFolderGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        m_pressed = indexAt(at);
        // A menu press must land on the hovered card, so the look used for the button rectangle is
        // the hovered one.
        m_pressedMenu = m_pressed >= 0 && m_pressed == m_hovered && menuButtonRect(m_pressed).contains(at);
        if (m_pressed >= 0) {
            // Pressing a card also makes it the keyboard's card.
            m_current = m_pressed;
            viewport()->update();
        }
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void LiveFolderGrid::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = m_pressed;
    m_pressed = -1;
    // A release counts only over the card that was pressed, so dragging off a card cancels the
    // action.
    if (event->button() == Qt::LeftButton && pressed >= 0 &&
        pressed == indexAt(event->position().toPoint())) {
        // Copied: the activation may replace the content this node lives in.
        const DiskNode chosen = node(pressed);
        if (m_pressedMenu)
            emit menuRequested(chosen, viewport()->mapToGlobal(menuButtonRect(pressed).bottomLeft()));
        else
            emit activated(chosen);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void LiveFolderGrid::contextMenuEvent(QContextMenuEvent* event) {
    // A keyboard-invoked context menu uses the keyboard's card, not the pointer position.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        showCurrentMenu();
        return;
    }
    const int index = indexAt(event->pos());
    if (index >= 0) {
        // The node is copied for the same reason as on release.
        const DiskNode chosen = node(index);
        emit menuRequested(chosen, event->globalPos());
    }
}

void LiveFolderGrid::leaveEvent(QEvent* event) {
    if (m_hovered >= 0) {
        m_hovered = -1;
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}

QString LiveFolderGrid::accessibleItemText(int item) const {
    return FolderCard::accessibleText(node(item), m_logical);
}

bool LiveFolderGrid::pressAccessibleItem(int item) {
    if (item < 0 || item >= count())
        return false;
    const DiskNode chosen = node(item);
    emit activated(chosen);
    return true;
}

bool LiveFolderGrid::showAccessibleItemMenu(int item) {
    if (item < 0 || item >= count())
        return false;
    const DiskNode chosen = node(item);
    // Without a pointer position, the menu opens at the card's centre.
    emit menuRequested(chosen, viewport()->mapToGlobal(cardRect(item).center()));
    return true;
}

void LiveFolderGrid::showCurrentMenu() {
    if (m_current < 0 || m_current >= count())
        return;
    const DiskNode chosen = node(m_current);
    emit menuRequested(chosen, viewport()->mapToGlobal(cardRect(m_current).center()));
}

void LiveFolderGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The focus ring depends on focus, so the grid repaints on gaining and losing it.
    viewport()->update();
}

void LiveFolderGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LiveFolderGrid::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // The Menu key and Shift+F10 are checked before the modifier test below, which would otherwise
    // pass Shift+F10 on.
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        showCurrentMenu();
        return;
    }
    if (count() == 0 || modifiers != Qt::NoModifier) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int columns = columnCount();
    // With no keyboard card, every move key lands on card 0. Otherwise Down from card 5 in 4
    // columns goes to 9, capped at the last card.
    int next = m_current < 0 ? 0 : m_current;
    switch (event->key()) {
    case Qt::Key_Left:
        next = std::max(0, next - 1);
        break;
    case Qt::Key_Right:
        next = std::min(count() - 1, m_current < 0 ? 0 : next + 1);
        break;
    case Qt::Key_Up:
        next = std::max(0, next - columns);
        break;
    case Qt::Key_Down:
        next = std::min(count() - 1, m_current < 0 ? 0 : next + columns);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count() - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Return, Enter and Space activate the current card without moving it.
        if (m_current >= 0) {
            const DiskNode chosen = node(m_current);
            emit activated(chosen);
        }
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Only a real move is announced, but scrolling and repainting still happen.
    const bool moved = next != m_current;
    m_current = next;
    if (moved)
        announceAccessibleFocus(m_current);
    // Keep the current card in sight.
    const QRect card = cardRect(m_current);
    // The view scrolls by just the card's overshoot above the top or below the bottom.
    if (card.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + card.top());
    else if (card.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + card.bottom() - viewport()->height());
    viewport()->update();
}

bool LiveFolderGrid::viewportEvent(QEvent* event) {
    // Tooltips are per card: "Open folder" for a folder that is not a symbolic link, else the
    // platform's preview word. Passing the card's rectangle keeps the tip only while the pointer
    // stays on that card.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAt(help->pos());
        if (index >= 0) {
            const DiskNode& card = node(index);
            const bool folder = card.isDirectory && !card.isSymbolicLink;
            QToolTip::showText(help->globalPos(),
                               folder ? QStringLiteral("Open folder")
                                      : QString::fromUtf8(PlatformWords::kPreview),
                               viewport(), cardRect(index));
        } else {
            QToolTip::hideText();
        }
        // Returning true stops the base class from handling the tooltip too.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace ambertrove
