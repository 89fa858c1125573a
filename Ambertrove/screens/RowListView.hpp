#pragma once

#include "screens/RowButton.hpp"
#include "widgets/AccessibleItems.hpp"

#include <QListView>

#include <optional>
#include <utility>
#include <vector>

namespace ambertrove {

class RowDelegate;

// A list of painted rows (a model with a RowDelegate), with buttons inside the rows. Either it scrolls
// by itself, or it fits its content: as tall as all its rows, no scroll bars, wheel events left to the
// scroll area around it. The pointer's position is kept for hover; a press and release on one enabled
// button reports it (and does not select the row); a click elsewhere on a row is QListView's clicked().
// From the keyboard (it takes focus with Tab) Up and Down move between rows, Left and Right between a
// row and its buttons, Return, Enter or Space press what the focus ring is on (a row as a click on it),
// and the Menu key or Shift+F10 open the context menu there. For a screen reader each row is a list item
// named by its display text and described by its accessible description, followed by its buttons, each with
// its own name and description.
class RowListView final : public QListView, public AccessibleItems {
    Q_OBJECT

public:
    explicit RowListView(bool fitsContent, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(RowListView)

    // Follows the model's rows (a list that fits its content changes its height with them).
    void setModel(QAbstractItemModel* model) override;
    void setRowDelegate(RowDelegate* delegate);
    [[nodiscard]] RowDelegate* rowDelegate() const { return m_delegate; }
    [[nodiscard]] bool fitsContent() const { return m_fits; }

    // The rectangle (viewport coordinates) of the button of `action` in `row`, when the row has it.
    [[nodiscard]] std::optional<RowButton> button(int row, int action) const;
    // The row and the button under `position` (viewport coordinates).
    [[nodiscard]] std::optional<std::pair<QModelIndex, RowButton>> buttonAt(const QPoint& position) const;
    [[nodiscard]] std::optional<QPoint> hoverPosition() const { return m_hover; }
    // Whether the button of `action` in the row of `index` is held down by the pointer.
    [[nodiscard]] bool isPressed(const QModelIndex& index, int action) const;
    // The content's height: every row with its gap, but for the gap below the last row.
    [[nodiscard]] int contentHeight() const;
    // A list that fits its content never scrolls itself: the scroll area around it does.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // Shows `panel` (an empty state) in the list while it has no rows, the list as tall as the panel and a
    // ring's room round it. The list still takes the keyboard then, and draws its ring round the panel;
    // a reader hears the list's name and description, which its owner sets to say it is empty.
    void setEmptyState(QWidget* panel);
    [[nodiscard]] bool showsEmptyState() const;

    // Up and Down also choose the row they move to, as a click on it does (a list of choices).
    void setArrowsChoose(bool choose) { m_arrowsChoose = choose; }
    // What a row is to a reader: a list item unless it is, say, a button that chooses.
    void setRowRole(QAccessible::Role role) { m_rowRole = role; }
    // Where the keyboard is: a row and a button's action, or kRowItself for the row; (-1, kRowItself)
    // when nowhere.
    static constexpr int kRowItself = -1;
    [[nodiscard]] std::pair<int, int> keyboardTarget() const { return m_keyboard; }
    // Puts the keyboard's place on `target` (nothing happens for a row the list does not have), brings it
    // into view and, while the list has the focus, tells a reader.
    void setKeyboardTarget(std::pair<int, int> target);
    // Presses what the keyboard is on, as a click would.
    void pressKeyboardTarget();

    [[nodiscard]] int accessibleItemCount() const override;
    [[nodiscard]] QString accessibleItemText(int item) const override;
    [[nodiscard]] QString accessibleItemValue(int item) const override;
    [[nodiscard]] QString accessibleItemDescription(int item) const override;
    [[nodiscard]] QAccessible::Role accessibleItemRole(int item) const override;
    [[nodiscard]] QRect accessibleItemRect(int item) const override;
    [[nodiscard]] QWidget* accessibleItemSurface() const override;
    [[nodiscard]] bool accessibleItemEnabled(int item) const override;
    [[nodiscard]] int accessibleItemAt(const QPoint& point) const override;
    [[nodiscard]] int focusedAccessibleItem() const override;
    bool pressAccessibleItem(int item) override;
    // A row has a context menu only where the list's owner gives it one.
    [[nodiscard]] bool accessibleItemHasMenu(int item) const override;
    // The item of `action` in `row` (kRowItself: the row), or -1.
    [[nodiscard]] int accessibleItemOf(int row, int action) const;
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // `anchor` is the button's rectangle in global coordinates (a menu opens below it).
    void buttonClicked(int row, int action, const QRect& anchor);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Takes the height of the content again (a list that fits its content), and shows the empty state
    // when there are no rows.
    void fitHeight();
    void setHover(std::optional<QPoint> position);
    // The row's rectangle less its gap (viewport coordinates), and its buttons in reading order.
    [[nodiscard]] QRect rowRect(int row) const;
    [[nodiscard]] std::vector<RowButton> orderedButtons(int row) const;
    // The rectangle of what the keyboard is on (viewport coordinates).
    [[nodiscard]] QRect keyboardRect() const;
    // Whether the delegate draws `row` as the chosen one.
    [[nodiscard]] bool rowChosen(int row) const;
    void announceIfChosen(int row);
    // Reports a click on `row` (the keyboard's), and tells a reader when it chose the row.
    void clickRow(int row);
    void rowsChanged();
    void numberItems() const;

    bool m_fits;
    RowDelegate* m_delegate = nullptr;
    QWidget* m_emptyState = nullptr;
    std::optional<QPoint> m_hover;
    QPersistentModelIndex m_pressedRow;
    std::optional<int> m_pressedAction;
    bool m_arrowsChoose = false;
    QAccessible::Role m_rowRole = QAccessible::ListItem;
    std::pair<int, int> m_keyboard{-1, kRowItself};
    // Each row's first item number (a row, then its buttons); made when a screen reader first asks.
    mutable std::vector<int> m_firstItemOfRow;
    mutable bool m_isNumbered = false;
};

} // namespace ambertrove
