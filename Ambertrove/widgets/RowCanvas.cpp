/*
 * Keeps the row layout (tops from heights plus spacing between rows) and three spots: the hovered,
 * pressed and keyboard targets. Each spot is a (row, kind) pair that is checked against the
 * subclass's targets() whenever it is used, so targets are never stored. Mouse events resolve a
 * point to a spot through rowAt and targets. Keys, focus changes and Tab move the keyboard spot
 * through stepFrom, arrowFrom and landingIn. An accessibility numbering of all targets is built
 * lazily and dropped by targetsChanged, which every relayout calls.
 */
#include "widgets/RowCanvas.hpp"

#include "widgets/FocusRing.hpp"
#include "widgets/ViewText.hpp"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>

#include <algorithm>

namespace ambertrove {

RowCanvas::RowCanvas(QWidget* parent)
    : QWidget(parent) {
    // Mouse tracking lets hover follow the pointer without a button held.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    // The height is fixed by setFixedHeight from the rows, so only the width stretches.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RowCanvas::setRowHeights(std::vector<int> heights) {
    // The rows laid out so far: m_heights may be what is being laid out again.
    const std::size_t before = m_tops.size();
    // Kept to tell afterwards whether the keyboard spot moved and must be announced.
    const Spot keyboard = m_keyboard;
    m_heights = std::move(heights);
    m_tops.resize(m_heights.size());
    int y = 0;
    for (std::size_t i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = y;
        // Spacing goes only between rows: heights {20, 30} with spacing 4 give tops {0, 24} and a
        // total of 54.
        y += m_heights[i] + (i + 1 < m_heights.size() ? m_spacing : 0);
    }
    // True whenever the total height changes, in either direction.
    const bool grew = y != m_height;
    m_height = y;
    if (m_hovered.row >= rowCount())
        m_hovered = {};
    if (m_pressed.row >= rowCount())
        m_pressed = {};
    // Rows came or went: the keyboard's row shows another entry now, or none, and the keyboard does not
    // stay on a button of it (one more key would press what the user never chose). It rests on that row's
    // item, or on the last row's when its own row went.
    if (m_keyboard.row >= 0 && m_heights.size() != before) {
        // With no rows left, itemOf(-1) finds nothing and the check below clears the spot. Without
        // row items the keyboard stays where it was unless its row is gone.
        if (const std::optional<Spot> item = itemOf(std::min(m_keyboard.row, rowCount() - 1)))
            m_keyboard = *item;
    }
    if (m_keyboard.row >= rowCount())
        m_keyboard = {};
    // The accessibility numbering is rebuilt lazily on the next query.
    targetsChanged();
    if (grew) {
        setFixedHeight(m_height);
        updateGeometry();
    }
    update();
    // Announced only when the spot really moved, the canvas has focus and an assistive client is
    // listening.
    if (m_keyboard != keyboard && m_keyboard.row >= 0 && hasFocus() && QAccessible::isActive())
        announceAccessibleFocus(accessibleItemOf(m_keyboard.row, m_keyboard.kind));
}

void RowCanvas::setRowSpacing(int spacing) {
    m_spacing = spacing;
    // Lays the same heights out again. setRowHeights counts the rows laid out so far from m_tops,
    // so handing it m_heights itself is fine.
    setRowHeights(std::move(m_heights));
}

void RowCanvas::setPreferredWidth(int width) {
    m_preferredWidth = width;
    updateGeometry();
}

QRect RowCanvas::rowRect(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    // Rows always span the full width of the canvas.
    return {0, m_tops[std::size_t(row)], width(), m_heights[std::size_t(row)]};
}

int RowCanvas::rowAt(int y) const {
    if (m_tops.empty() || y < 0)
        return -1;
    // Binary search over the ascending tops. With tops {0, 24} and heights {20, 30}, y = 22 finds
    // row 0 but lies past its end at 20, so it gives -1; y = 30 gives row 1.
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    const int row = int(after - m_tops.begin()) - 1;
    if (row < 0 || y >= m_tops[std::size_t(row)] + m_heights[std::size_t(row)])
        return -1;
    return row;
}

// Assumes m_tops is ascending, which setRowHeights ensures for heights of zero or more.
std::pair<int, int> RowCanvas::rowsIn(const QRect& rect) const {
    if (m_heights.empty() || rect.isEmpty())
        return {-1, -1};
    // The last row starting at or above the top, unless it ends above it; then on while rows start above
    // the bottom.
    int first =
        std::max(0, int(std::upper_bound(m_tops.begin(), m_tops.end(), rect.top()) - m_tops.begin()) - 1);
    if (m_tops[std::size_t(first)] + m_heights[std::size_t(first)] <= rect.top())
        ++first;
    // QRect::bottom() is inclusive. With tops {0, 24}, heights {20, 30} and a rect from y 22 to
    // 40, first starts at 0, moves to 1 because row 0 ends at 20, and last is 1, giving {1, 1}.
    const int last = int(std::upper_bound(m_tops.begin(), m_tops.end(), rect.bottom()) - m_tops.begin()) - 1;
    if (first >= rowCount() || last < first)
        return {-1, -1};
    return {first, last};
}

std::optional<RowCanvas::Target> RowCanvas::target(int row, int kind) const {
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    // Asks the subclass afresh on each call; when two targets share a kind, the first listed (the
    // frontmost) wins.
    for (const Target& each : targets(row, rowRect(row))) {
        if (each.kind == kind)
            return each;
    }
    return std::nullopt;
}

std::vector<RowCanvas::Target> RowCanvas::rowTargets(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    return targets(row, rowRect(row));
}

QSize RowCanvas::sizeHint() const {
    return {m_preferredWidth, m_height};
}

QSize RowCanvas::minimumSizeHint() const {
    return {0, m_height};
}

QVariant RowCanvas::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle) {
        if (const std::optional<Target> focused = target(m_keyboard.row, m_keyboard.kind))
            return QRect(focused->rect.center(), QSize(1, 1));
    }
    return QWidget::inputMethodQuery(query);
}

void RowCanvas::paintBackground(QPainter&, const QRect&) const {}

std::vector<RowCanvas::Target> RowCanvas::targets(int, const QRect&) const {
    return {};
}

void RowCanvas::activate(int, int) {}

QString RowCanvas::rowToolTip(int, const QRect&, const QPoint&) const {
    return {};
}

bool RowCanvas::isHovered(int row, int kind) const {
    return m_hovered == Spot{row, kind};
}

bool RowCanvas::isPressed(int row, int kind) const {
    // The pressed look lasts only while the pointer stays over the pressed target, so dragging off
    // shows it released.
    return m_pressed == Spot{row, kind} && m_hovered == m_pressed;
}

void RowCanvas::updateRow(int row) {
    if (row >= 0 && row < rowCount())
        update(rowRect(row));
}

void RowCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect exposed = event->rect();
    paintBackground(painter, exposed);
    // Recorded so lastPaintedRows can report what this paint covered.
    m_painted = rowsIn(exposed);
    for (int row = m_painted.first; row >= 0 && row <= m_painted.second; ++row) {
        // Saving and restoring isolates each row, so pen, brush or clip changes in paintRow do not
        // leak into the next row.
        painter.save();
        paintRow(painter, row, rowRect(row));
        painter.restore();
    }
    // The ring is drawn only with focus, which is why focusOutEvent repaints the keyboard row.
    if (hasFocus() && m_keyboard.row >= m_painted.first && m_keyboard.row <= m_painted.second) {
        if (const std::optional<Target> focused = target(m_keyboard.row, m_keyboard.kind))
            FocusRing::paint(painter, QRectF(focused->rect));
    }
}

std::optional<std::pair<RowCanvas::Spot, RowCanvas::Target>> RowCanvas::targetAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    if (row < 0)
        return std::nullopt;
    // The first target containing the point wins; since targets are listed frontmost first,
    // overlapping targets resolve to the top one.
    for (const Target& each : targets(row, rowRect(row))) {
        if (each.rect.contains(point))
            return std::pair{Spot{row, each.kind}, each};
    }
    return std::nullopt;
}

void RowCanvas::setHovered(Spot spot) {
    if (spot == m_hovered)
        return;
    const Spot old = m_hovered;
    m_hovered = spot;
    // Both rows are repainted; updateRow ignores -1, so entering from or leaving to no target
    // costs nothing extra.
    updateRow(old.row);
    updateRow(spot.row);
}

void RowCanvas::mouseMoveEvent(QMouseEvent* event) {
    const auto found = targetAt(event->position().toPoint());
    setHovered(found ? found->first : Spot{});
    QWidget::mouseMoveEvent(event);
}

void RowCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const auto found = targetAt(event->position().toPoint());
    setHovered(found ? found->first : Spot{});
    // A disabled target takes hover but no press, and the event goes on to QWidget.
    if (found && found->second.enabled) {
        m_pressed = found->first;
        updateRow(m_pressed.row);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void RowCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_pressed.row < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Spot pressed = m_pressed;
    // Cleared before the repaint so the row draws released, and before activate so the subclass
    // sees no pressed target.
    m_pressed = {};
    updateRow(pressed.row);
    const auto found = targetAt(event->position().toPoint());
    event->accept();
    // Asked again: what the click would do may have been refused since the press.
    if (found && found->first == pressed && found->second.enabled)
        activate(pressed.row, pressed.kind);
}

// Without this the last hovered target would stay highlighted after the pointer leaves.
void RowCanvas::leaveEvent(QEvent* event) {
    setHovered({});
    QWidget::leaveEvent(event);
}

std::vector<RowCanvas::Target> RowCanvas::orderedTargets(int row) const {
    std::vector<Target> list = targets(row, rowRect(row));
    // A stable sort by left edge: targets starting at the same x keep their frontmost-first order.
    std::stable_sort(list.begin(), list.end(),
                     [](const Target& a, const Target& b) { return a.rect.left() < b.rect.left(); });
    return list;
}

RowCanvas::Spot RowCanvas::stepFrom(Spot from, int step) const {
    int row = from.row;
    // `at` is end() when the spot has no row or its kind is absent there. Then index starts just
    // outside the list, so the first step lands on the first or last target.
    std::vector<Target> list = row >= 0 ? orderedTargets(row) : std::vector<Target>{};
    auto at = std::find_if(list.begin(), list.end(), [&](const Target& t) { return t.kind == from.kind; });
    // From a target, only its own stop's targets; from none, any.
    const std::optional<int> stop =
        at == list.end() ? std::nullopt : std::optional<int>(tabStopOf(from.row, from.kind));
    int index = at == list.end() ? (step > 0 ? -1 : int(list.size())) : int(at - list.begin());
    // From no spot, the walk starts at the top row going forward or the bottom row going back.
    if (row < 0) {
        row = step > 0 ? 0 : rowCount() - 1;
        list = row >= 0 ? orderedTargets(row) : std::vector<Target>{};
        index = step > 0 ? -1 : int(list.size());
    }
    while (row >= 0 && row < rowCount()) {
        index += step;
        if (index >= 0 && index < int(list.size())) {
            const int kind = list[std::size_t(index)].kind;
            // A target of another stop is skipped by moving the index on. With kinds A (stop 0), B
            // (stop 1) and C (stop 0) left to right, stepping forward from A skips B and returns
            // C.
            if (!stop || tabStopOf(row, kind) == *stop)
                return {row, kind};
            continue;
        }
        row += step;
        if (row < 0 || row >= rowCount())
            break;
        list = orderedTargets(row);
        index = step > 0 ? -1 : int(list.size());
    }
    // At either end, or with no target anywhere, the spot is returned unchanged, so the keyboard
    // stays put.
    return from;
}

int RowCanvas::tabStopOf(int, int) const {
    return 0;
}

std::optional<std::pair<int, int>> RowCanvas::tabStopLanding(int) const {
    return std::nullopt;
}

std::optional<int> RowCanvas::restingTabStop() const {
    return std::nullopt;
}

std::optional<int> RowCanvas::rowItemKind() const {
    return std::nullopt;
}

std::optional<RowCanvas::Spot> RowCanvas::itemOf(int row) const {
    const std::optional<int> kind = rowItemKind();
    // A row whose targets do not include the item kind at present has no item.
    if (!kind || !target(row, *kind))
        return std::nullopt;
    return Spot{row, *kind};
}

RowCanvas::Spot RowCanvas::arrowFrom(Spot from, int rows, int step) const {
    if (rowItemKind() && rowCount() > 0) {
        if (rows != 0) {
            // Down on the last row clamps to that row, so the keyboard goes back to the row's
            // item. From no spot, Down starts at the top row and Up at the bottom.
            const int row = from.row < 0 ? (rows > 0 ? 0 : rowCount() - 1)
                                         : std::clamp(from.row + rows, 0, rowCount() - 1);
            if (const std::optional<Spot> item = itemOf(row))
                return *item;
        } else if (from.row >= 0) {
            // Left and Right stay in the row, as in a list whose rows hold buttons.
            const Spot next = stepFrom(from, step);
            return next.row == from.row ? next : from;
        }
    }
    // Without row items, or when the chosen row lacks its item, Up and Down step one target in
    // reading order rather than a whole row.
    return stepFrom(from, rows != 0 ? rows : step);
}

int RowCanvas::tabStopCount() const {
    return 1;
}

std::optional<RowCanvas::Spot> RowCanvas::landingIn(int stop, bool forward) const {
    // The subclass's landing is used only while it names an existing target that belongs to this
    // stop.
    if (const std::optional<std::pair<int, int>> chosen = tabStopLanding(stop);
        chosen && target(chosen->first, chosen->second) && tabStopOf(chosen->first, chosen->second) == stop)
        return Spot{chosen->first, chosen->second};
    // Rows with items are come to on an item, from either end.
    if (const std::optional<Spot> item = itemOf(forward ? 0 : rowCount() - 1);
        item && tabStopOf(item->row, item->kind) == stop)
        return item;
    const int step = forward ? 1 : -1;
    for (int row = forward ? 0 : rowCount() - 1; row >= 0 && row < rowCount(); row += step) {
        std::vector<Target> list = orderedTargets(row);
        // Going backward, rows are walked from the bottom and each row from its right, so
        // Shift+Tab reaches the last target.
        if (!forward)
            std::reverse(list.begin(), list.end());
        for (const Target& each : list) {
            if (tabStopOf(row, each.kind) == stop)
                return Spot{row, each.kind};
        }
    }
    return std::nullopt;
}

void RowCanvas::setKeyboardTarget(Spot spot) {
    if (spot == m_keyboard)
        return;
    const Spot old = m_keyboard;
    m_keyboard = spot;
    updateRow(old.row);
    updateRow(spot.row);
    if (hasFocus() && QAccessible::isActive())
        announceAccessibleFocus(accessibleItemOf(spot.row, spot.kind));
    // Scrolling happens even without focus, e.g. when keepKeyboardOnEnabledTarget moves the spot.
    bringIntoView(spot);
}

void RowCanvas::bringIntoView(Spot spot) {
    // Brought into view when the list lies in a scroll area.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // Only the nearest scroll area ancestor is used; the search stops there even when the spot
        // has no target.
        if (auto* scroll = qobject_cast<QScrollArea*>(ancestor); scroll && scroll->widget()) {
            if (const std::optional<Target> focused = target(spot.row, spot.kind)) {
                const QPoint centre = mapTo(scroll->widget(), focused->rect.center());
                // No horizontal margin, and a vertical margin of half the target height plus 8: a
                // 20-pixel target keeps 18 pixels clear above and below its centre.
                scroll->ensureVisible(centre.x(), centre.y(), 0, focused->rect.height() / 2 + 8);
            }
            break;
        }
    }
}

void RowCanvas::showMenuAtKeyboardTarget() {
    const std::optional<Target> focused = target(m_keyboard.row, m_keyboard.kind);
    // With no keyboard target the menu opens near the top centre: a canvas 300 wide and 100 high
    // uses (150, 10).
    const QPoint at = focused ? focused->rect.center() : QPoint(width() / 2, std::min(height(), 20) / 2);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
    // Sent synchronously, so the subclass's contextMenuEvent runs before this returns.
    QCoreApplication::sendEvent(this, &menu);
}

void RowCanvas::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        showMenuAtKeyboardTarget();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down:
        setKeyboardTarget(arrowFrom(m_keyboard, 1, 0));
        return;
    case Qt::Key_Up:
        setKeyboardTarget(arrowFrom(m_keyboard, -1, 0));
        return;
    case Qt::Key_Right:
        setKeyboardTarget(arrowFrom(m_keyboard, 0, 1));
        return;
    case Qt::Key_Left:
        setKeyboardTarget(arrowFrom(m_keyboard, 0, -1));
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A disabled target swallows the key without activating anything.
        if (const std::optional<Target> focused = target(m_keyboard.row, m_keyboard.kind);
            focused && focused->enabled)
            activate(m_keyboard.row, m_keyboard.kind);
        return;
    default:
        // Tab, Escape and every other key go to QWidget, which passes Tab to focusNextPrevChild.
        QWidget::keyPressEvent(event);
    }
}

void RowCanvas::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const bool tab = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Any reason other than Backtab counts as forward, so mouse or window focus lands from the
    // top.
    const bool forward = event->reason() != Qt::BacktabFocusReason;
    // Tab comes into the first stop, Shift+Tab into the last; the keyboard's target stays where it was
    // when it lies there, or otherwise, when the canvas gets the focus some other way. Without one, it goes
    // to where the canvas rests.
    const bool kept = bool(target(m_keyboard.row, m_keyboard.kind));
    std::optional<int> stop;
    if (tab) {
        const int entry = forward ? 0 : tabStopCount() - 1;
        // Tab keeps the old spot only when it lies in the entry stop; otherwise the spot is placed
        // fresh.
        if (!kept || tabStopOf(m_keyboard.row, m_keyboard.kind) != entry)
            stop = entry;
    } else if (!kept) {
        // Default restingTabStop is nothing, so the spot is then chosen by the fallback below.
        stop = restingTabStop();
    }
    if (stop) {
        if (const std::optional<Spot> landing = landingIn(*stop, forward)) {
            const Spot old = m_keyboard;
            m_keyboard = *landing;
            updateRow(old.row);
        }
    }
    if (!target(m_keyboard.row, m_keyboard.kind))
        m_keyboard = stepFrom({}, forward ? 1 : -1);
    // Put here by the window rather than by the user's Tab or a closing menu (a screen shown, a job's end,
    // an alert closed, the window back at the front): the keyboard rests on its row's item, never on a
    // button where it was left, which may remove or start something.
    const Qt::FocusReason reason = event->reason();
    // Mouse and popup reasons are left out: a click or a closing menu leaves the keyboard where
    // the user put it.
    if (reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason ||
        reason == Qt::ActiveWindowFocusReason) {
        if (const std::optional<Spot> item = itemOf(m_keyboard.row); item && *item != m_keyboard) {
            updateRow(m_keyboard.row);
            m_keyboard = *item;
        }
    }
    // A reader is told where the keyboard is by the watch every canvas shares.
    updateRow(m_keyboard.row);
    bringIntoView(m_keyboard);
}

// The current stop comes from the keyboard's target, so with none the canvas has no stop to leave
// from and hands the move to Qt.
bool RowCanvas::focusNextPrevChild(bool next) {
    // A hidden or disabled canvas is asked when Qt moves the keyboard away from it: the window decides.
    if (hasFocus() && isVisible() && isEnabled() && tabStopCount() > 1 &&
        target(m_keyboard.row, m_keyboard.kind)) {
        // The next stop that holds a target.
        for (int stop = tabStopOf(m_keyboard.row, m_keyboard.kind) + (next ? 1 : -1);
             stop >= 0 && stop < tabStopCount(); stop += next ? 1 : -1) {
            // Stops with no target are skipped; past the last one the base class moves focus out
            // of the canvas.
            if (const std::optional<Spot> landing = landingIn(stop, next)) {
                setKeyboardTarget(*landing);
                return true;
            }
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void RowCanvas::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Repaints the row so the focus ring, drawn only with focus, disappears.
    updateRow(m_keyboard.row);
}

QString RowCanvas::accessibleTargetText(int, const Target& target) const {
    return target.toolTip;
}

QString RowCanvas::accessibleTargetValue(int, const Target&) const {
    return {};
}

QString RowCanvas::accessibleTargetDescription(int, const Target&) const {
    return {};
}

QAccessible::Role RowCanvas::accessibleTargetRole(int, const Target& target) const {
    // Comparing with an empty optional is false, so without row items every target is a button.
    return target.kind == rowItemKind() ? QAccessible::ListItem : QAccessible::Button;
}

void RowCanvas::targetsChanged() {
    // Nothing to drop when no reader has asked since the last change.
    if (!m_isNumbered)
        return;
    m_isNumbered = false;
    m_numbered.clear();
    m_firstNumberOfRow.clear();
    accessibleItemsChanged();
}

void RowCanvas::keepKeyboardOnEnabledTarget() {
    const std::optional<Target> current = target(m_keyboard.row, m_keyboard.kind);
    if (!current || current->enabled)
        return;
    const int stop = tabStopOf(m_keyboard.row, m_keyboard.kind);
    // Takes the leftmost enabled target of the same row and stop. When none is enabled, the
    // keyboard stays on the disabled one.
    for (const Target& each : orderedTargets(m_keyboard.row)) {
        if (each.enabled && tabStopOf(m_keyboard.row, each.kind) == stop) {
            setKeyboardTarget({m_keyboard.row, each.kind});
            return;
        }
    }
}

void RowCanvas::numberTargets() const {
    if (m_isNumbered)
        return;
    m_numbered.clear();
    // One more entry than rows, so a row's items run from its own entry to the next. Rows holding
    // 2, 0 and 3 targets give {0, 2, 2, 5}.
    m_firstNumberOfRow.assign(std::size_t(rowCount()) + 1, 0);
    for (int row = 0; row < rowCount(); ++row) {
        m_firstNumberOfRow[std::size_t(row)] = int(m_numbered.size());
        for (const Target& each : orderedTargets(row))
            m_numbered.push_back({row, each.kind});
    }
    m_firstNumberOfRow.back() = int(m_numbered.size());
    m_isNumbered = true;
}

std::optional<std::pair<int, RowCanvas::Target>> RowCanvas::accessibleTarget(int item) const {
    numberTargets();
    if (item < 0 || item >= int(m_numbered.size()))
        return std::nullopt;
    const Spot spot = m_numbered[std::size_t(item)];
    // Checked again against the live targets: a target that vanished without targetsChanged gives
    // nothing.
    if (const std::optional<Target> found = target(spot.row, spot.kind))
        return std::pair{spot.row, *found};
    return std::nullopt;
}

int RowCanvas::accessibleItemOf(int row, int kind) const {
    if (row < 0 || row >= rowCount())
        return -1;
    numberTargets();
    // Only the row's own slice of the numbering is scanned.
    for (int item = m_firstNumberOfRow[std::size_t(row)]; item < m_firstNumberOfRow[std::size_t(row) + 1];
         ++item) {
        if (m_numbered[std::size_t(item)].kind == kind)
            return item;
    }
    return -1;
}

int RowCanvas::accessibleItemCount() const {
    numberTargets();
    return int(m_numbered.size());
}

QString RowCanvas::accessibleItemText(int item) const {
    const auto found = accessibleTarget(item);
    return found ? accessibleTargetText(found->first, found->second) : QString();
}

QString RowCanvas::accessibleItemValue(int item) const {
    const auto found = accessibleTarget(item);
    return found ? accessibleTargetValue(found->first, found->second) : QString();
}

QString RowCanvas::accessibleItemDescription(int item) const {
    const auto found = accessibleTarget(item);
    return found ? accessibleTargetDescription(found->first, found->second) : QString();
}

QAccessible::Role RowCanvas::accessibleItemRole(int item) const {
    const auto found = accessibleTarget(item);
    return found ? accessibleTargetRole(found->first, found->second) : QAccessible::NoRole;
}

QRect RowCanvas::accessibleItemRect(int item) const {
    const auto found = accessibleTarget(item);
    return found ? found->second.rect : QRect();
}

bool RowCanvas::accessibleItemEnabled(int item) const {
    const auto found = accessibleTarget(item);
    return found && found->second.enabled;
}

int RowCanvas::accessibleItemAt(const QPoint& point) const {
    const auto found = targetAt(point);
    return found ? accessibleItemOf(found->first.row, found->first.kind) : -1;
}

int RowCanvas::focusedAccessibleItem() const {
    // With no keyboard spot this gives -1.
    return accessibleItemOf(m_keyboard.row, m_keyboard.kind);
}

bool RowCanvas::accessibleItemPressable(int item) const {
    const auto found = accessibleTarget(item);
    // Unknown item numbers count as pressable; only a row's item is refused.
    return !found || found->second.kind != rowItemKind();
}

bool RowCanvas::pressAccessibleItem(int item) {
    const auto found = accessibleTarget(item);
    if (!found || !found->second.enabled)
        return false;
    // Asked again at the press, as a click is.
    activate(found->first, found->second.kind);
    return true;
}

bool RowCanvas::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString text;
        // A target's own tooltip takes precedence; an empty one falls through to the row's
        // tooltip.
        if (const auto found = targetAt(help->pos()); found && !found->second.toolTip.isEmpty()) {
            text = found->second.toolTip;
        } else if (const int row = rowAt(help->pos().y()); row >= 0) {
            text = rowToolTip(row, rowRect(row), help->pos());
        }
        if (text.isEmpty()) {
            QToolTip::hideText();
            // The event is ignored with no text but still reported handled, so QWidget never shows
            // a default tooltip here.
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), ViewText::plainToolTip(text), this);
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace ambertrove
