/*
 * A list view whose rows a RowDelegate paints, with the buttons inside rows found by hit testing
 * rather than made as widgets. A press on a button is tracked through to its release and reported
 * as buttonClicked; other clicks go on to QListView. The keyboard keeps its own target,
 * m_keyboard, a row paired with a button's action or kRowItself, moved by the arrow keys and
 * pressed by Return, Enter or Space. For a screen reader the rows and their buttons are numbered
 * as one flat list, cached in m_firstItemOfRow and dropped on every model change signal. A list
 * built to fit its content sizes itself to its rows and leaves scrolling to an enclosing scroll
 * area.
 */
#include "screens/RowListView.hpp"

#include "screens/RowDelegate.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/ViewText.hpp"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace ambertrove {

RowListView::RowListView(bool fitsContent, QWidget* parent)
    : QListView(parent)
    , m_fits(fitsContent) {
    setFrameShape(QFrame::NoFrame);
    // QListView's selection is unused; rowSelected() on the delegate says which row is chosen.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Focus comes by tabbing only, so clicking a row does not take focus.
    setFocusPolicy(Qt::TabFocus);
    // Tracking sends pointer moves with no button held, which setHover() needs for hover painting.
    setMouseTracking(true);
    // With uniform sizes contentHeight() measures the first row and multiplies, and resizeEvent()
    // refits only in the other cases it lists.
    setUniformItemSizes(true);
    // Rows are drawn on whatever lies behind the list.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    viewport()->setAutoFillBackground(false);
    // A fitting list never scrolls itself, because its fixed height is its whole content.
    if (m_fits) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void RowListView::setModel(QAbstractItemModel* model) {
    // The old model's connections are cut first, so a replaced model no longer refits or renumbers
    // this view.
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QListView::setModel(model);
    if (!model)
        return;
    // Any change that can alter the row count or row heights refits; rowsChanged, connected next,
    // keeps the keyboard target in range and drops the numbering.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &RowListView::fitHeight);
    connect(model, &QAbstractItemModel::modelReset, this, &RowListView::fitHeight);
    connect(model, &QAbstractItemModel::layoutChanged, this, &RowListView::fitHeight);
    connect(model, &QAbstractItemModel::dataChanged, this, &RowListView::fitHeight);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &RowListView::rowsChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &RowListView::rowsChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &RowListView::rowsChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &RowListView::rowsChanged);
    // The connections come after the model is set, so the new model's state is applied here
    // directly.
    fitHeight();
    rowsChanged();
}

void RowListView::rowsChanged() {
    // A target past the end moves to the last row; with no rows this gives -1, meaning no target.
    if (model() && m_keyboard.first >= model()->rowCount())
        m_keyboard = {model()->rowCount() - 1, kRowItself};
    // A button the keyboard is on that can no longer be pressed (the work it started runs) gives the
    // keyboard to its row, which starts nothing: the button may start work again once enabled.
    bool toRow = false;
    if (m_keyboard.first >= 0 && m_keyboard.second != kRowItself) {
        const std::vector<RowButton> buttons = orderedButtons(m_keyboard.first);
        const auto at = std::find_if(buttons.begin(), buttons.end(),
                                     [&](const RowButton& each) { return each.action == m_keyboard.second; });
        toRow = at == buttons.end() || !at->enabled;
    }
    if (toRow) {
        // Both the old ring and the new one are repainted, around the change of target.
        viewport()->update(keyboardRect());
        m_keyboard.second = kRowItself;
        viewport()->update(keyboardRect());
    }
    // The numbering is only dropped here; numberItems() rebuilds it at the next screen-reader
    // query.
    if (m_isNumbered) {
        m_isNumbered = false;
        m_firstItemOfRow.clear();
        accessibleItemsChanged();
    }
    if (toRow && hasFocus() && QAccessible::isActive())
        announceAccessibleFocus(accessibleItemOf(m_keyboard.first, m_keyboard.second));
}

void RowListView::setRowDelegate(RowDelegate* delegate) {
    m_delegate = delegate;
    setItemDelegate(delegate);
    // Row heights come from the delegate, so a new delegate refits the list.
    fitHeight();
}

void RowListView::setEmptyState(QWidget* panel) {
    m_emptyState = panel;
    // As a child of the viewport it shares the rows' coordinates, and fitHeight() sets its
    // geometry there.
    panel->setParent(viewport());
    fitHeight();
}

bool RowListView::showsEmptyState() const {
    return m_emptyState && (!model() || model()->rowCount() == 0);
}

int RowListView::contentHeight() const {
    // The panel is inset by FocusRing::kRoom on every side, so it is measured at the inset width
    // and the room is added back above and below.
    if (showsEmptyState())
        return m_emptyState->heightForWidth(viewport()->width() - 2 * FocusRing::kRoom) +
               2 * FocusRing::kRoom;
    if (!model() || !m_delegate)
        return 0;
    const int rows = model()->rowCount();
    if (rows == 0)
        return 0;
    const int width = viewport()->width();
    const int gap = m_delegate->gap();
    if (uniformItemSizes())
        return rows * (m_delegate->rowHeight(model()->index(0, 0), width) + gap) - gap;
    int height = 0;
    for (int row = 0; row < rows; ++row)
        height += m_delegate->rowHeight(model()->index(row, 0), width) + gap;
    return height - gap;
}

QSize RowListView::sizeHint() const {
    if (!m_fits)
        return QListView::sizeHint();
    return {QListView::sizeHint().width(), contentHeight()};
}

QSize RowListView::minimumSizeHint() const {
    if (!m_fits)
        return QListView::minimumSizeHint();
    return {0, contentHeight()};
}

void RowListView::fitHeight() {
    if (m_fits) {
        const int height = contentHeight();
        // The fixed height is set only when the current or the minimum height differs, not again
        // on every model signal.
        if (height != this->height() || minimumHeight() != height)
            setFixedHeight(height);
    }
    if (m_emptyState) {
        m_emptyState->setVisible(showsEmptyState());
        // The inset leaves room round the panel for the focus ring that paintEvent() draws on the
        // viewport's edge.
        m_emptyState->setGeometry(viewport()->rect().adjusted(FocusRing::kRoom, FocusRing::kRoom,
                                                              -FocusRing::kRoom, -FocusRing::kRoom));
    }
    // Rows of new heights are laid out again.
    scheduleDelayedItemsLayout();
}

void RowListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // A fitting list shows every row; setKeyboardTarget() asks the enclosing scroll area instead.
    if (!m_fits)
        QListView::scrollTo(index, hint);
}

std::optional<RowButton> RowListView::button(int row, int action) const {
    if (!model() || !m_delegate || row < 0 || row >= model()->rowCount())
        return std::nullopt;
    const QModelIndex index = model()->index(row, 0);
    // Buttons are laid out in the row less its gap, as the delegate paints them.
    const QRect rect = visualRect(index).adjusted(0, 0, 0, -m_delegate->gap());
    for (const RowButton& candidate : m_delegate->buttons(rect, index))
        if (candidate.action == action)
            return candidate;
    return std::nullopt;
}

std::optional<std::pair<QModelIndex, RowButton>> RowListView::buttonAt(const QPoint& position) const {
    if (!m_delegate)
        return std::nullopt;
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return std::nullopt;
    const QRect rect = visualRect(index).adjusted(0, 0, 0, -m_delegate->gap());
    for (const RowButton& candidate : m_delegate->buttons(rect, index))
        if (candidate.rect.contains(position))
            return std::make_pair(index, candidate);
    return std::nullopt;
}

bool RowListView::isPressed(const QModelIndex& index, int action) const {
    // The persistent index follows its row if rows move while the button is held.
    return m_pressedAction && *m_pressedAction == action && m_pressedRow == index;
}

void RowListView::mousePressEvent(QMouseEvent* event) {
    if (const auto hit = buttonAt(event->position().toPoint())) {
        // A button takes the press whole: the row is not selected or clicked.
        if (event->button() == Qt::LeftButton && hit->second.enabled) {
            m_pressedRow = hit->first;
            m_pressedAction = hit->second.action;
            viewport()->update(hit->second.rect);
        }
        // Every press on a button, a right press or one on a disabled button too, is accepted so
        // QListView never sees it.
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void RowListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second press on a button is a second press, as on any button.
    if (buttonAt(event->position().toPoint())) {
        mousePressEvent(event);
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void RowListView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pressedAction) {
        const int action = *m_pressedAction;
        // Copied before the pressed state is cleared, since the click is reported after that.
        const QPersistentModelIndex row = m_pressedRow;
        m_pressedAction.reset();
        m_pressedRow = QPersistentModelIndex();
        // The whole viewport repaints, clearing the pressed look wherever the button now is.
        viewport()->update();
        const auto hit = buttonAt(event->position().toPoint());
        // A click counts only when the left button is released over the same button of the same
        // row, still enabled; releasing elsewhere cancels it.
        if (event->button() == Qt::LeftButton && hit && hit->first == row && hit->second.action == action &&
            hit->second.enabled) {
            // The signal carries the button's rectangle in global coordinates.
            const QRect anchor(viewport()->mapToGlobal(hit->second.rect.topLeft()), hit->second.rect.size());
            emit buttonClicked(row.row(), action, anchor);
        }
        event->accept();
        return;
    }
    // A release over a button with no recorded press is swallowed as well.
    if (buttonAt(event->position().toPoint())) {
        event->accept();
        return;
    }
    const QModelIndex under = indexAt(event->position().toPoint());
    // Read before QListView emits clicked, so a reader is told only when the click newly chose the
    // row.
    const bool chosenBefore = under.isValid() && rowChosen(under.row());
    QListView::mouseReleaseEvent(event);
    if (under.isValid() && !chosenBefore)
        announceIfChosen(under.row());
}

bool RowListView::rowChosen(int row) const {
    return m_delegate && model() && row >= 0 && row < model()->rowCount() &&
           m_delegate->rowSelected(model()->index(row, 0));
}

void RowListView::announceIfChosen(int row) {
    // The click (or key) made the row the chosen one: a reader hears it.
    if (rowChosen(row))
        announceAccessibleSelection(accessibleItemOf(row, kRowItself));
}

void RowListView::clickRow(int row) {
    const bool chosenBefore = rowChosen(row);
    // The keyboard's click goes out through the same signal as a mouse click on the row.
    emit clicked(model()->index(row, 0));
    if (!chosenBefore)
        announceIfChosen(row);
}

void RowListView::mouseMoveEvent(QMouseEvent* event) {
    setHover(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

void RowListView::leaveEvent(QEvent* event) {
    setHover(std::nullopt);
    QListView::leaveEvent(event);
}

void RowListView::setHover(std::optional<QPoint> position) {
    if (position == m_hover)
        return;
    // Only the rows the pointer leaves and enters are drawn again.
    if (m_hover)
        viewport()->update(visualRect(indexAt(*m_hover)));
    m_hover = position;
    if (m_hover)
        viewport()->update(visualRect(indexAt(*m_hover)));
}

void RowListView::wheelEvent(QWheelEvent* event) {
    if (m_fits) {
        // The scroll area around the list scrolls.
        event->ignore();
        return;
    }
    QListView::wheelEvent(event);
}

void RowListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Rows of varying heights can change height with the width, a fitting list sets its own
    // height, and the empty panel follows the viewport's size, so each of these refits.
    if (!uniformItemSizes() || m_fits || m_emptyState)
        fitHeight();
}

bool RowListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // A button's tooltip comes before the row's ToolTipRole text; empty text hides any tooltip
        // showing.
        auto* help = static_cast<QHelpEvent*>(event);
        QString text;
        if (const auto hit = buttonAt(help->pos()))
            text = hit->second.toolTip;
        else if (const QModelIndex index = indexAt(help->pos()); index.isValid())
            text = index.data(Qt::ToolTipRole).toString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), ViewText::plainToolTip(text), viewport());
        // Returning true keeps QListView's own tooltip handling out.
        return true;
    }
    return QListView::viewportEvent(event);
}

// ---- the keyboard ---------------------------------------------------------------------------------------

QRect RowListView::rowRect(int row) const {
    if (!model() || row < 0 || row >= model()->rowCount())
        return {};
    // The row as the delegate paints it: its visual rectangle less the gap below.
    return visualRect(model()->index(row, 0)).adjusted(0, 0, 0, m_delegate ? -m_delegate->gap() : 0);
}

std::vector<RowButton> RowListView::orderedButtons(int row) const {
    if (!m_delegate || !model() || row < 0 || row >= model()->rowCount())
        return {};
    std::vector<RowButton> list = m_delegate->buttons(rowRect(row), model()->index(row, 0));
    // Sorting by left edge makes the arrow keys and the reader's numbering follow the screen's
    // order rather than the delegate's; buttons with equal edges keep their order.
    std::stable_sort(list.begin(), list.end(),
                     [](const RowButton& a, const RowButton& b) { return a.rect.left() < b.rect.left(); });
    return list;
}

QRect RowListView::keyboardRect() const {
    const auto [row, action] = m_keyboard;
    if (action == kRowItself)
        return rowRect(row);
    for (const RowButton& each : orderedButtons(row)) {
        if (each.action == action)
            return each.rect;
    }
    // A target whose button has gone falls back to its row.
    return rowRect(row);
}

void RowListView::setKeyboardTarget(std::pair<int, int> target) {
    // An out-of-range row leaves the target unchanged.
    if (!model() || target.first < 0 || target.first >= model()->rowCount())
        return;
    // Taken before m_keyboard changes, so the old ring is cleared as well as the new one drawn.
    const QRect before = keyboardRect();
    m_keyboard = target;
    viewport()->update(before);
    const QRect now = keyboardRect();
    viewport()->update(now);
    if (m_fits) {
        // The scroll area around the list brings it into view.
        for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(ancestor); scroll && scroll->widget()) {
                // Mapped into the scroll area's widget, the coordinates ensureVisible takes; a
                // vertical margin of half the target's height plus 8 keeps all of it and a little
                // room in view.
                const QPoint centre = viewport()->mapTo(scroll->widget(), now.center());
                scroll->ensureVisible(centre.x(), centre.y(), 0, now.height() / 2 + 8);
                break;
            }
        }
    } else {
        QListView::scrollTo(model()->index(target.first, 0));
    }
    // Spoken only while the list has focus and an assistive tool is active.
    if (hasFocus() && QAccessible::isActive())
        announceAccessibleFocus(accessibleItemOf(m_keyboard.first, m_keyboard.second));
}

void RowListView::pressKeyboardTarget() {
    const auto [row, action] = m_keyboard;
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    if (action == kRowItself) {
        clickRow(row);
        return;
    }
    for (const RowButton& each : orderedButtons(row)) {
        // A disabled button, or a target with no matching button, emits nothing.
        if (each.action == action && each.enabled) {
            emit buttonClicked(row, action,
                               QRect(viewport()->mapToGlobal(each.rect.topLeft()), each.rect.size()));
            return;
        }
    }
}

void RowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // QListView would tell a reader the focus is on child number `row`, which is not this list's numbering
    // (rows are followed by their buttons): the keyboard's own announcement says where the focus is.
    QAbstractItemView::currentChanged(current, previous);
}

void RowListView::keyPressEvent(QKeyEvent* event) {
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0) {
        event->ignore();
        return;
    }
    const auto [row, action] = m_keyboard;
    // The Menu key or Shift+F10 opens the context menu at the target's centre, sent to the
    // viewport as a keyboard context menu event.
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        const QPoint at = keyboardRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport(), &menu);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Clamped at both ends, so Up on row 0 stays there; a new row always starts at the row
        // itself.
        const int next = std::clamp(row + (event->key() == Qt::Key_Down ? 1 : -1), 0, rows - 1);
        setKeyboardTarget({next, kRowItself});
        // With m_arrowsChoose the arrows also choose the row, unless the clamp left it unchanged.
        if (m_arrowsChoose && next != row)
            clickRow(next);
        return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The row, then its buttons left to right.
        std::vector<int> stops{kRowItself};
        for (const RowButton& each : orderedButtons(row))
            stops.push_back(each.action);
        const auto at = std::find(stops.begin(), stops.end(), action);
        // An unknown action counts as the row, stop 0. With buttons of actions 7 and 3 sorted left
        // to right, the stops are row, 7, 3: Right from 7 goes to 3, and Right again stays on 3.
        const int index = at == stops.end() ? 0 : int(at - stops.begin());
        const int next =
            std::clamp(index + (event->key() == Qt::Key_Right ? 1 : -1), 0, int(stops.size()) - 1);
        setKeyboardTarget({row, stops[std::size_t(next)]});
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        pressKeyboardTarget();
        return;
    default:
        // Not QListView's own keys: its selection is not used, the screen chooses on a click.
        event->ignore();
    }
}

void RowListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    const int rows = model() ? model()->rowCount() : 0;
    // Only an unset or stale target is replaced; a valid one survives the focus leaving and coming
    // back.
    if (rows > 0 && (m_keyboard.first < 0 || m_keyboard.first >= rows)) {
        // Where the chosen row is, else at the first (or, going backwards, the last).
        int start = event->reason() == Qt::BacktabFocusReason ? rows - 1 : 0;
        // A chosen row takes precedence over the start that Tab or Shift+Tab picked.
        for (int each = 0; m_delegate && each < rows; ++each) {
            if (m_delegate->rowSelected(model()->index(each, 0))) {
                start = each;
                break;
            }
        }
        m_keyboard = {start, kRowItself};
    }
    // A reader is told where the keyboard is by the watch every canvas shares.
    viewport()->update(showsEmptyState() ? viewport()->rect() : keyboardRect());
}

void RowListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    // Repaints so the focus ring disappears.
    viewport()->update(showsEmptyState() ? viewport()->rect() : keyboardRect());
}

void RowListView::paintEvent(QPaintEvent* event) {
    // The rows are painted first, so the focus ring lies over them.
    QListView::paintEvent(event);
    if (!hasFocus())
        return;
    if (showsEmptyState()) {
        // Round the empty state, in the room left for it.
        QPainter painter(viewport());
        FocusRing::paint(painter, QRectF(viewport()->rect()));
        return;
    }
    if (m_keyboard.first < 0)
        return;
    QPainter painter(viewport());
    const bool row = m_keyboard.second == kRowItself;
    // A ring round a row passes a radius of 6, and one round a button passes -1.
    FocusRing::paint(painter, QRectF(keyboardRect()), row ? 6.0 : -1.0);
}

QVariant RowListView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle && m_keyboard.first >= 0) {
        // The platform's Menu key opens the context menu at the keyboard's place (in this widget's
        // coordinates, as the platform asks).
        const QPoint centre = viewport()->mapTo(this, keyboardRect().center());
        return QRect(centre, QSize(1, 1));
    }
    return QListView::inputMethodQuery(query);
}

// ---- a screen reader ------------------------------------------------------------------------------------

void RowListView::numberItems() const {
    // Built once after each change; rowsChanged() clears the flag.
    if (m_isNumbered)
        return;
    const int rows = model() ? model()->rowCount() : 0;
    // One extra slot holds the total, so row r's items run from slot r to slot r + 1 minus one:
    // rows with 2, 0 and 1 buttons give 0, 3, 4, 6.
    m_firstItemOfRow.assign(std::size_t(rows) + 1, 0);
    int item = 0;
    for (int row = 0; row < rows; ++row) {
        m_firstItemOfRow[std::size_t(row)] = item;
        item += 1 + int(orderedButtons(row).size());
    }
    m_firstItemOfRow.back() = item;
    m_isNumbered = true;
}

namespace {

// The row of `item` and its place in the row (0: the row itself, then its buttons).
std::pair<int, int> placeOf(const std::vector<int>& firstItemOfRow, int item) {
    // With no rows the total is 0, so every item is rejected.
    if (item < 0 || firstItemOfRow.empty() || item >= firstItemOfRow.back())
        return {-1, -1};
    // The search leaves out the total slot, and the last first-item not above `item` gives its
    // row: with 0, 3, 4, 6 and item 5, nothing in 0, 3, 4 is greater, so the row is 2 and the
    // place is 5 − 4 = 1, its first button.
    const auto after = std::upper_bound(firstItemOfRow.begin(), firstItemOfRow.end() - 1, item);
    const int row = int(after - firstItemOfRow.begin()) - 1;
    return {row, item - firstItemOfRow[std::size_t(row)]};
}

} // namespace

int RowListView::accessibleItemCount() const {
    numberItems();
    return m_firstItemOfRow.empty() ? 0 : m_firstItemOfRow.back();
}

int RowListView::accessibleItemOf(int row, int action) const {
    numberItems();
    // `row + 1` must be a slot of the table, which keeps `row` off the total slot.
    if (row < 0 || row + 1 >= int(m_firstItemOfRow.size()))
        return -1;
    const int first = m_firstItemOfRow[std::size_t(row)];
    if (action == kRowItself)
        return first;
    const std::vector<RowButton> buttons = orderedButtons(row);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].action == action)
            return first + 1 + int(i);
    }
    return -1;
}

QString RowListView::accessibleItemText(int item) const {
    numberItems();
    const auto [row, place] = placeOf(m_firstItemOfRow, item);
    if (row < 0)
        return {};
    if (place == 0) {
        const QModelIndex index = model()->index(row, 0);
        const QString spoken = index.data(Qt::AccessibleTextRole).toString();
        // The row's AccessibleTextRole text is used if there is any, otherwise its DisplayRole
        // text.
        return spoken.isEmpty() ? index.data(Qt::DisplayRole).toString() : spoken;
    }
    const std::vector<RowButton> buttons = orderedButtons(row);
    return std::size_t(place - 1) < buttons.size() ? buttons[std::size_t(place - 1)].spokenName() : QString();
}

QString RowListView::accessibleItemValue(int item) const {
    numberItems();
    const auto [row, place] = placeOf(m_firstItemOfRow, item);
    if (row < 0 || !m_delegate)
        return {};
    if (place != 0) {
        const std::vector<RowButton> buttons = orderedButtons(row);
        // A button is "Selected" when it stands for the row's present choice, and a row when the
        // delegate says it is chosen.
        return std::size_t(place - 1) < buttons.size() && buttons[std::size_t(place - 1)].chosen
                   ? QStringLiteral("Selected")
                   : QString();
    }
    return m_delegate->rowSelected(model()->index(row, 0)) ? QStringLiteral("Selected") : QString();
}

QString RowListView::accessibleItemDescription(int item) const {
    numberItems();
    const auto [row, place] = placeOf(m_firstItemOfRow, item);
    if (row < 0)
        return {};
    if (place == 0)
        return model()->index(row, 0).data(Qt::AccessibleDescriptionRole).toString();
    const std::vector<RowButton> buttons = orderedButtons(row);
    return std::size_t(place - 1) < buttons.size() ? buttons[std::size_t(place - 1)].accessibleDescription
                                                   : QString();
}

QAccessible::Role RowListView::accessibleItemRole(int item) const {
    numberItems();
    const auto [row, place] = placeOf(m_firstItemOfRow, item);
    if (row < 0)
        return QAccessible::NoRole;
    // Rows report m_rowRole and buttons report Button.
    return place == 0 ? m_rowRole : QAccessible::Button;
}

QRect RowListView::accessibleItemRect(int item) const {
    numberItems();
    const auto [row, place] = placeOf(m_firstItemOfRow, item);
    if (row < 0)
        return {};
    if (place == 0)
        return rowRect(row);
    const std::vector<RowButton> buttons = orderedButtons(row);
    return std::size_t(place - 1) < buttons.size() ? buttons[std::size_t(place - 1)].rect : QRect();
}

QWidget* RowListView::accessibleItemSurface() const {
    return viewport();
}

bool RowListView::accessibleItemEnabled(int item) const {
    numberItems();
    const auto [row, place] = placeOf(m_firstItemOfRow, item);
    if (row < 0)
        return false;
    // The row itself always reports enabled; only its buttons can be disabled.
    if (place == 0)
        return true;
    const std::vector<RowButton> buttons = orderedButtons(row);
    return std::size_t(place - 1) < buttons.size() && buttons[std::size_t(place - 1)].enabled;
}

int RowListView::accessibleItemAt(const QPoint& point) const {
    if (const auto hit = buttonAt(point))
        return accessibleItemOf(hit->first.row(), hit->second.action);
    const QModelIndex index = indexAt(point);
    return index.isValid() ? accessibleItemOf(index.row(), kRowItself) : -1;
}

int RowListView::focusedAccessibleItem() const {
    return m_keyboard.first < 0 ? -1 : accessibleItemOf(m_keyboard.first, m_keyboard.second);
}

bool RowListView::accessibleItemHasMenu(int) const {
    // A menu exists when it is custom, or when it is built from actions and at least one has been
    // added.
    return contextMenuPolicy() == Qt::CustomContextMenu ||
           (contextMenuPolicy() == Qt::ActionsContextMenu && !actions().isEmpty());
}

bool RowListView::pressAccessibleItem(int item) {
    numberItems();
    const auto [row, place] = placeOf(m_firstItemOfRow, item);
    if (row < 0)
        return false;
    // The target is saved, then set only so that pressKeyboardTarget() acts on the pressed item.
    const std::pair<int, int> keyboard = m_keyboard;
    if (place == 0) {
        m_keyboard = {row, kRowItself};
    } else {
        const std::vector<RowButton> buttons = orderedButtons(row);
        if (std::size_t(place - 1) >= buttons.size() || !buttons[std::size_t(place - 1)].enabled)
            return false;
        m_keyboard = {row, buttons[std::size_t(place - 1)].action};
    }
    // Pressed as a click presses it; the keyboard stays where it was.
    pressKeyboardTarget();
    // Restored unless the press left the saved row past the end; a saved -1 is restored as it was.
    if (model() && keyboard.first < model()->rowCount())
        m_keyboard = keyboard;
    return true;
}

} // namespace ambertrove
