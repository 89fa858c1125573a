/*
 * Gives subclasses a vertically scrolling, painted surface in which they work only in content
 * coordinates: each mouse, tooltip and menu event on the viewport is shifted down by the scroll
 * bar's value and passed to a virtual hook. Layout follows the width: relayout() asks
 * layoutContent() for the content height, sets the scroll range from it and moves the placed
 * widgets, and paintEvent() lays out first whenever the viewport width differs from the width last
 * laid out. Placed widgets are held as guarded pointers with content rectangles, so a scroll only
 * moves them, and destroyed ones drop out at the next move.
 */
#include "explore/ExploreCanvas.hpp"

#include "explore/NodeActions.hpp"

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
// Pixels scrolled by one arrow step of the scroll bar.
constexpr int kScrollStep = 24;
} // namespace

ExploreCanvas::ExploreCanvas(AppModel& model, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_model(model) {
    setFrameShape(QFrame::NoFrame);
    // Only vertical scrolling exists, so the conversions below shift along y alone and content is
    // laid out to the viewport's width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, pointerMoved() would arrive only while a button is held, which would leave
    // no hover.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kScrollStep);
}

// Example: with the bar at 120, the viewport point (10, 30) is the content point (10, 150).
QPoint ExploreCanvas::toContent(const QPoint& viewportPoint) const {
    return viewportPoint + QPoint(0, verticalScrollBar()->value());
}

QRect ExploreCanvas::toViewport(const QRect& contentRect) const {
    return contentRect.translated(0, -verticalScrollBar()->value());
}

// Closing the previous menu first keeps at most one node menu open from this canvas; m_menu is a
// QPointer, so it reads null once the menu has deleted itself.
QMenu* ExploreCanvas::showNodeMenu(const DiskNode& node, const QPoint& global) {
    if (m_menu)
        m_menu->close();
    m_menu = NodeActions::popup(this, m_model, node, global);
    return m_menu;
}

QMenu* ExploreCanvas::nodeMenu() const {
    return m_menu;
}

void ExploreCanvas::scrollToTop() {
    verticalScrollBar()->setValue(0);
}

// The width is recorded so paintEvent() does not lay out again; the range is set before the
// widgets move, so they use the scroll value after any clamping.
void ExploreCanvas::relayout() {
    m_contentHeight = layoutContent(viewport()->width());
    m_laidOutWidth = viewport()->width();
    updateScrollRange();
    movePlaced();
    viewport()->update();
}

// Example: with a 300-high viewport and the bar at 100, a rectangle from 380 to 429 ends past 399,
// so the bar goes to 429 + 1 - 300 = 130.
void ExploreCanvas::ensureVisible(const QRect& contentRect) {
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    const int height = viewport()->height();
    if (contentRect.top() < top || contentRect.height() > height)
        bar->setValue(contentRect.top());
    else if (contentRect.bottom() >= top + height)
        bar->setValue(contentRect.bottom() + 1 - height);
}

// A widget placed before only gets its rectangle updated, so each widget has one entry.
void ExploreCanvas::place(QWidget* widget, const QRect& rect) {
    const auto found = std::find_if(m_placed.begin(), m_placed.end(),
                                    [widget](const Placed& placed) { return placed.widget == widget; });
    if (found != m_placed.end())
        found->rect = rect;
    else
        m_placed.push_back({widget, rect});
    widget->setGeometry(toViewport(rect));
}

// Example: content 1000 high in a 300-high viewport gives a range of 0 to 700; content shorter
// than the viewport gives 0 to 0, so nothing scrolls.
void ExploreCanvas::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
}

void ExploreCanvas::movePlaced() {
    std::erase_if(m_placed, [](const Placed& placed) { return placed.widget.isNull(); });
    for (const Placed& placed : m_placed)
        placed.widget->setGeometry(toViewport(placed.rect));
}

// The exposed rectangle comes in viewport coordinates; shifting it by the scroll value, like the
// painter, gives the content area to paint.
void ExploreCanvas::paintEvent(QPaintEvent* event) {
    if (m_laidOutWidth != viewport()->width())
        relayout();
    QPainter painter(viewport());
    const int top = verticalScrollBar()->value();
    painter.translate(0, -top);
    paintContent(painter, event->rect().translated(0, top));
}

void ExploreCanvas::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The content may change its height with the width (the grid's rows, wrapped text).
    relayout();
}

// The deltas are not needed: every position is recomputed from the scroll bar's current value.
void ExploreCanvas::scrollContentsBy(int, int) {
    movePlaced();
    viewport()->update();
}

void ExploreCanvas::mouseMoveEvent(QMouseEvent* event) {
    pointerMoved(toContent(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ExploreCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pressed(toContent(event->position().toPoint()));
    QAbstractScrollArea::mousePressEvent(event);
}

void ExploreCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        released(toContent(event->position().toPoint()));
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ExploreCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        doubleClicked(toContent(event->position().toPoint()));
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void ExploreCanvas::contextMenuEvent(QContextMenuEvent* event) {
    // A menu asked for from the keyboard has no pointer position, so it goes to menuKey() and
    // never to menuRequested().
    if (event->reason() == QContextMenuEvent::Keyboard) {
        menuKey();
        return;
    }
    // Delivered through the viewport: the position is the viewport's.
    menuRequested(toContent(event->pos()), event->globalPos());
}

void ExploreCanvas::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked so that Shift+F10 still matches the exact Shift comparison below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        menuKey();
        return;
    }
    // Keys the subclass leaves unused reach the base class, which scrolls.
    if (keyPressed(*event))
        return;
    QAbstractScrollArea::keyPressEvent(event);
}

void ExploreCanvas::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The focus ring.
    viewport()->update();
}

void ExploreCanvas::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool ExploreCanvas::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QRect area;
        // A null area from the subclass leaves the tooltip tied to no region; returning true keeps
        // the base class from showing a tooltip of its own.
        const QString text = toolTipAt(toContent(help->pos()), &area);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(),
                               area.isNull() ? QRect() : toViewport(area));
        return true;
    }
    if (event->type() == QEvent::Leave)
        pointerLeft();
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace ambertrove
