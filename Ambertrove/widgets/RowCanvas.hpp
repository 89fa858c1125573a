#pragma once

#include "widgets/AccessibleItems.hpp"

#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace ambertrove {

// A column of painted rows, each with painted buttons ("targets"): how a long list is shown without a
// widget per row. Only the rows that meet the paint region are painted, so inside a scroll area only what
// is visible is drawn. Subclasses give the rows' heights, paint a row, and name its targets; the canvas
// tracks hover and presses, activates a target on a click released over it while it is enabled (asked
// again at the release), and shows the tooltips of targets and rows. From the keyboard, the arrow keys
// move between the targets in reading order, Space or Return activates the one with the focus ring, and
// the Menu key or Shift+F10 opens the context menu at it. A subclass may group its targets into several
// Tab stops: Tab and Shift+Tab then go from stop to stop before they leave the canvas, and the arrows move
// only between the targets of one stop, as in a group of radio buttons. For a screen reader every target
// is one element (a button unless the subclass says otherwise), labelled by its tooltip unless the
// subclass gives a fuller label.
//
// Rows may each have an item of their own, a target that stands for the row and starts nothing
// (rowItemKind()): then the keyboard comes to a row on its item and reaches the row's buttons a step
// further, as in a list. Up and Down go from item to item, Left and Right along the row. Wherever the
// keyboard is put rather than moved (the canvas given the focus by the window, a row removed under it),
// it rests on a row's item: one key there never removes, moves or starts anything. A reader finds a row's
// item as a list item offering no press.
class RowCanvas : public QWidget, public AccessibleItems {
    Q_OBJECT

public:
    explicit RowCanvas(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(RowCanvas)

    struct Target {
        int kind = 0;
        QRect rect;
        bool enabled = true;
        // Plain text.
        QString toolTip;
    };

    [[nodiscard]] int rowCount() const { return int(m_heights.size()); }
    [[nodiscard]] QRect rowRect(int row) const;
    // The row under `y`, or -1 (the spacing between rows belongs to none).
    [[nodiscard]] int rowAt(int y) const;
    // The target of `kind` in `row` as it is now; nothing when the row has none.
    [[nodiscard]] std::optional<Target> target(int row, int kind) const;
    // Every target of `row` as it is now, frontmost first; none for a row out of range.
    [[nodiscard]] std::vector<Target> rowTargets(int row) const;
    // The first and last rows that meet `rect` (-1, -1 when none does).
    [[nodiscard]] std::pair<int, int> rowsIn(const QRect& rect) const;
    // The target the keyboard is on, as (row, kind); (-1, 0) when none.
    [[nodiscard]] std::pair<int, int> keyboardTarget() const { return {m_keyboard.row, m_keyboard.kind}; }
    // The rows the last paint event painted, first and last (-1, -1 when none).
    [[nodiscard]] std::pair<int, int> lastPaintedRows() const { return m_painted; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    // The keyboard's target is the cursor: the platform's Menu key opens the context menu there.
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // The targets as accessible items, rows in order and each row's targets in reading order.
    [[nodiscard]] int accessibleItemCount() const override;
    [[nodiscard]] QString accessibleItemText(int item) const override;
    [[nodiscard]] QString accessibleItemValue(int item) const override;
    [[nodiscard]] QString accessibleItemDescription(int item) const override;
    [[nodiscard]] QAccessible::Role accessibleItemRole(int item) const override;
    [[nodiscard]] QRect accessibleItemRect(int item) const override;
    [[nodiscard]] bool accessibleItemEnabled(int item) const override;
    [[nodiscard]] int accessibleItemAt(const QPoint& point) const override;
    [[nodiscard]] int focusedAccessibleItem() const override;
    // A row's item does nothing when pressed: a reader is offered no press there.
    [[nodiscard]] bool accessibleItemPressable(int item) const override;
    bool pressAccessibleItem(int item) override;
    // The item of the target of `kind` in `row`, or -1.
    [[nodiscard]] int accessibleItemOf(int row, int kind) const;

protected:
    // Lays the rows out again with these heights (one per row), in order.
    void setRowHeights(std::vector<int> heights);
    void setRowSpacing(int spacing);
    // The width the canvas asks for; its height is always the rows'.
    void setPreferredWidth(int width);

    virtual void paintRow(QPainter& painter, int row, const QRect& rect) const = 0;
    // Painted under the rows, clipped to `exposed`.
    virtual void paintBackground(QPainter& painter, const QRect& exposed) const;
    // The targets of `row` laid out in `rect`, frontmost first.
    [[nodiscard]] virtual std::vector<Target> targets(int row, const QRect& rect) const;
    // A click released over an enabled target.
    virtual void activate(int row, int kind);
    // The tooltip of `row` at `point` where no target with a tooltip is; plain text.
    [[nodiscard]] virtual QString rowToolTip(int row, const QRect& rect, const QPoint& point) const;
    // What a screen reader is told about a target: its label (the tooltip by default), its value ("Selected"
    // on a chosen one), its description (none by default) and its role (by default a list item for a row's
    // item, else a button).
    [[nodiscard]] virtual QString accessibleTargetText(int row, const Target& target) const;
    [[nodiscard]] virtual QString accessibleTargetValue(int row, const Target& target) const;
    [[nodiscard]] virtual QString accessibleTargetDescription(int row, const Target& target) const;
    [[nodiscard]] virtual QAccessible::Role accessibleTargetRole(int row, const Target& target) const;
    // Call when the targets of a row appear or go without the rows' heights changing.
    void targetsChanged();
    // Call when targets may have been disabled: a keyboard on one that can no longer be pressed (the work it
    // started runs) goes to the first target of its row and stop that can, when there is one.
    void keepKeyboardOnEnabledTarget();

    // How many Tab stops the canvas holds, numbered from 0 in the order Tab takes them, and the one a
    // target belongs to. All targets are one stop (0) unless the subclass says otherwise.
    [[nodiscard]] virtual int tabStopCount() const;
    [[nodiscard]] virtual int tabStopOf(int row, int kind) const;
    // The target the keyboard lands on in `stop`, as (row, kind); nothing for the stop's first target in
    // reading order (its last when Shift+Tab comes into it).
    [[nodiscard]] virtual std::optional<std::pair<int, int>> tabStopLanding(int stop) const;
    // The stop the keyboard lands in when the canvas gets the focus neither by Tab nor by Shift+Tab and has
    // no target of its own yet; the first stop unless the subclass says otherwise.
    [[nodiscard]] virtual std::optional<int> restingTabStop() const;
    // The kind of the target every row has that stands for the row itself and does nothing when pressed;
    // nothing when the rows have no such item (the default).
    [[nodiscard]] virtual std::optional<int> rowItemKind() const;

    [[nodiscard]] bool isHovered(int row, int kind) const;
    [[nodiscard]] bool isPressed(int row, int kind) const;
    // Repaints one row.
    void updateRow(int row);

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab and Shift+Tab go to the next or the previous stop of the canvas while there is one.
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;

private:
    struct Spot {
        int row = -1;
        int kind = 0;
        friend bool operator==(const Spot&, const Spot&) = default;
    };
    [[nodiscard]] std::optional<std::pair<Spot, Target>> targetAt(const QPoint& point) const;
    void setHovered(Spot spot);
    // The targets of `row` in reading order (left to right).
    [[nodiscard]] std::vector<Target> orderedTargets(int row) const;
    // The target `step` places after (or before) `from` in reading order, rows without targets and the
    // targets of other Tab stops skipped.
    [[nodiscard]] Spot stepFrom(Spot from, int step) const;
    // Where the keyboard lands in `stop` coming forward (or backward), or nothing when it holds no target.
    [[nodiscard]] std::optional<Spot> landingIn(int stop, bool forward) const;
    // The item of `row` when the rows have items and the row is there.
    [[nodiscard]] std::optional<Spot> itemOf(int row) const;
    // Where an arrow key moves the keyboard: `rows` rows on for Up and Down, `step` targets along the row
    // for Left and Right.
    [[nodiscard]] Spot arrowFrom(Spot from, int rows, int step) const;
    void setKeyboardTarget(Spot spot);
    // Scrolls the scroll area the canvas lies in, if any, to show the target.
    void bringIntoView(Spot spot);
    // Opens the context menu at the target the keyboard is on, as a keyboard context menu event.
    void showMenuAtKeyboardTarget();
    // Numbers the targets for a screen reader, once after each change of the rows.
    void numberTargets() const;
    [[nodiscard]] std::optional<std::pair<int, Target>> accessibleTarget(int item) const;

    std::vector<int> m_heights;
    std::vector<int> m_tops;
    int m_spacing = 0;
    int m_height = 0;
    int m_preferredWidth = 0;
    Spot m_hovered;
    Spot m_pressed;
    Spot m_keyboard;
    std::pair<int, int> m_painted{-1, -1};
    // Every target as (row, kind) in reading order, and where each row's targets start in it; made when a
    // screen reader first asks.
    mutable std::vector<Spot> m_numbered;
    mutable std::vector<int> m_firstNumberOfRow;
    mutable bool m_isNumbered = false;
};

} // namespace ambertrove
