#pragma once

#include "analysis/AgeRange.hpp"
#include "widgets/AccessibleItems.hpp"
#include "widgets/FocusRing.hpp"

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

namespace ambertrove {

// The age map's six bars, one per age range, painted: the range's title, a bar as long as its bytes are
// against the largest range's, its bytes and its share of all. A click on a row chooses its range.
class AgeBars final : public QWidget, public AccessibleItems {
    Q_OBJECT

public:
    static constexpr int kTitleWidth = 82;
    static constexpr int kBarHeight = 13;
    static constexpr int kBytesWidth = 61;
    static constexpr int kShareWidth = 45;
    static constexpr int kSpacing = 8;
    static constexpr int kRowSpacing = 9;
    static constexpr int kRowPadding = 2;
    // Room round each row for the keyboard's ring, which is drawn outside the row so that it never
    // crosses the texts that reach the row's ends.
    static constexpr int kRoom = FocusRing::kRoom;

    explicit AgeBars(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AgeBars)

    // The bar colour of each range.
    [[nodiscard]] static QColor color(AgeRange range);
    // How much of the track a range's bar fills: its bytes over the largest range's (at least 1).
    [[nodiscard]] static double barFraction(std::int64_t bytes, std::int64_t largest);

    void setTotals(const std::array<std::int64_t, 6>& totals);
    void setSelected(std::optional<AgeRange> range);
    [[nodiscard]] std::optional<AgeRange> selected() const { return m_selected; }
    // The texts of a row: its bytes and its share.
    [[nodiscard]] QString bytesText(AgeRange range) const;
    [[nodiscard]] QString shareText(AgeRange range) const;
    // A row: inside the widget by kRoom on every side, the rows kRowSpacing apart.
    [[nodiscard]] QRect rowRect(AgeRange range) const;
    // Where the keyboard's ring is drawn round a row: kRoom outside it.
    [[nodiscard]] QRect focusRect(AgeRange range) const;
    // Where a row's title and its share are drawn.
    [[nodiscard]] QRect titleRect(AgeRange range) const;
    [[nodiscard]] QRect shareRect(AgeRange range) const;
    // The bar's track in a row, and the part of it that is filled.
    [[nodiscard]] QRectF trackRect(AgeRange range) const;
    [[nodiscard]] QRectF barRect(AgeRange range) const;

    // The bar the keyboard is on: the one chosen when it moves in, then where the arrows take it; Return
    // or Space press it as a click does.
    [[nodiscard]] std::optional<AgeRange> current() const { return m_current; }
    void setCurrent(std::optional<AgeRange> range);

    // Each bar a button for a screen reader: "Last 7 days, 1.2 MB, 12.5%", valued "Selected" when chosen.
    [[nodiscard]] int accessibleItemCount() const override { return int(kAllAgeRanges.size()); }
    [[nodiscard]] QString accessibleItemText(int item) const override;
    [[nodiscard]] QString accessibleItemValue(int item) const override;
    [[nodiscard]] QAccessible::Role accessibleItemRole(int) const override { return QAccessible::Button; }
    [[nodiscard]] QRect accessibleItemRect(int item) const override;
    [[nodiscard]] int focusedAccessibleItem() const override;
    [[nodiscard]] bool accessibleItemEnabled(int) const override { return isEnabled(); }
    [[nodiscard]] bool accessibleItemHasMenu(int) const override { return false; }
    bool pressAccessibleItem(int item) override;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void tapped(AgeRange range);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] int rowHeight() const;
    [[nodiscard]] std::int64_t total() const;
    [[nodiscard]] std::int64_t largest() const;

    std::array<std::int64_t, 6> m_totals{};
    std::optional<AgeRange> m_selected;
    std::optional<AgeRange> m_current;
};

} // namespace ambertrove
