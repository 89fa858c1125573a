#pragma once

#include "analysis/ModificationMonth.hpp"
#include "widgets/AccessibleItems.hpp"

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace ambertrove {

// The age map's heat map of months, painted: the month letters, then one row of twelve cells per year
// that has a month with bytes (newest year first), each cell coloured on a seven-step scale by its bytes
// against the busiest month's, and a legend. A click on a cell chooses its month.
class MonthHeatmap final : public QWidget, public AccessibleItems {
    Q_OBJECT

public:
    static constexpr int kYearWidth = 31;
    static constexpr int kCellSpacing = 3;
    static constexpr int kCellHeight = 39;
    static constexpr int kRowSpacing = 5;
    static constexpr int kSpacing = 10;
    static constexpr int kLegendGap = 25;
    static constexpr int kMinimumHeight = 290;

    explicit MonthHeatmap(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MonthHeatmap)

    // 0 for no bytes; else ceil(sqrt(bytes / max(busiest, 1)) * 6), from 1 to 6.
    [[nodiscard]] static int heatLevel(std::int64_t bytes, std::int64_t busiest);
    // The seven colours of the levels, in the dark or the light appearance.
    [[nodiscard]] static std::array<QColor, 7> heatColors(bool dark);
    // Whether a cell shows its bytes: it has some, and at least a quarter of the busiest month's (whole
    // bytes, rounded down).
    [[nodiscard]] static bool showsLabel(std::int64_t bytes, std::int64_t busiest);
    // The colour of a cell's label at `level`.
    [[nodiscard]] static QColor labelColor(int level, bool dark);

    void setMonths(std::map<ModificationMonth, std::int64_t> months);
    void setSelected(std::optional<ModificationMonth> month);
    [[nodiscard]] std::optional<ModificationMonth> selected() const { return m_selected; }
    // The years shown, newest first.
    [[nodiscard]] const std::vector<std::int64_t>& years() const { return m_years; }
    // The busiest month's bytes, at least 1.
    [[nodiscard]] std::int64_t busiest() const { return m_busiest; }
    [[nodiscard]] std::int64_t bytes(const ModificationMonth& month) const;
    [[nodiscard]] QRect cellRect(const ModificationMonth& month) const;
    [[nodiscard]] std::optional<ModificationMonth> cellAt(const QPoint& point) const;
    // The texts of the legend's end: "Busiest month: " and the bytes.
    [[nodiscard]] QString busiestText() const;
    [[nodiscard]] QString toolTipOf(const ModificationMonth& month) const;

    // The cell the keyboard is on: the chosen month's (else the newest year's first month with bytes) when
    // it moves in, then where the arrows take it, by columns (months) and rows (years); Return or Space
    // press it as a click does.
    [[nodiscard]] std::optional<ModificationMonth> current() const { return m_current; }
    void setCurrent(std::optional<ModificationMonth> month);
    // "March 2024, 1.2 MB": what a screen reader says of a cell.
    [[nodiscard]] QString accessibleTextOf(const ModificationMonth& month) const;

    // Each cell an element for a screen reader, year by year (newest first), January to December:
    // "March 2024, 1.2 MB", valued "Selected" when chosen; pressing it chooses it as a click does.
    [[nodiscard]] int accessibleItemCount() const override { return int(m_years.size()) * 12; }
    [[nodiscard]] QString accessibleItemText(int item) const override;
    [[nodiscard]] QString accessibleItemValue(int item) const override;
    // Each cell is a button (it chooses its month); the chosen one's value is "Selected".
    [[nodiscard]] QAccessible::Role accessibleItemRole(int) const override { return QAccessible::Button; }
    [[nodiscard]] QRect accessibleItemRect(int item) const override;
    [[nodiscard]] int accessibleItemAt(const QPoint& point) const override;
    [[nodiscard]] int focusedAccessibleItem() const override;
    [[nodiscard]] bool accessibleItemEnabled(int) const override { return isEnabled(); }
    [[nodiscard]] bool accessibleItemHasMenu(int) const override { return false; }
    bool pressAccessibleItem(int item) override;
    // The month of an element, and the element of a month (-1 when it is not shown).
    [[nodiscard]] ModificationMonth monthOfItem(int item) const;
    [[nodiscard]] int itemOfMonth(const ModificationMonth& month) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void tapped(const ModificationMonth& month);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] int headerHeight() const;
    [[nodiscard]] int rowsTop() const;
    [[nodiscard]] int contentHeight() const;
    [[nodiscard]] double cellWidth() const;

    std::map<ModificationMonth, std::int64_t> m_months;
    std::vector<std::int64_t> m_years;
    std::int64_t m_busiest = 1;
    std::int64_t m_largest = 0;
    std::optional<ModificationMonth> m_selected;
    std::optional<ModificationMonth> m_current;
};

} // namespace ambertrove
