#pragma once

#include <QColor>
#include <QWidget>

#include "widgets/AccessibleItems.hpp"
#include "widgets/FocusRing.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ambertrove {

// The inspector's "Largest inside" rows, painted: per child a dot in its folder colour, its name, its size,
// and under them a thin bar of its share of the folder. A click on a row chooses the child.
class LargestInsideList final : public QWidget, public AccessibleItems {
    Q_OBJECT

public:
    struct Row {
        std::string path;
        QString name;
        std::int64_t bytes = 0;
        QColor colour;
    };

    static constexpr int kDot = 5;
    static constexpr int kLineSpacing = 5;
    static constexpr int kBarHeight = 3;
    static constexpr int kRowSpacing = 12;
    // Round every row, for the focus ring: the rows stand this far inside the list.
    static constexpr int kRoom = FocusRing::kRoom;

    explicit LargestInsideList(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LargestInsideList)

    // The rows, and the size of the folder they are inside (bars are their share of it).
    void setRows(std::vector<Row> rows, std::int64_t folderBytes);
    [[nodiscard]] const std::vector<Row>& rows() const { return m_rows; }

    // A row's bar, from 0 (none) to 1 (the whole width): its size over the folder's (at least 1), clamped.
    [[nodiscard]] static double barFraction(std::int64_t bytes, std::int64_t folderBytes);
    [[nodiscard]] QRect rowRect(int index) const;
    [[nodiscard]] int rowAt(const QPoint& point) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // Each row a button for a screen reader, "name, size"; the keyboard's row (Up and Down move it, Return
    // and Space choose it).
    [[nodiscard]] int accessibleItemCount() const override { return int(m_rows.size()); }
    [[nodiscard]] QString accessibleItemText(int item) const override;
    [[nodiscard]] QAccessible::Role accessibleItemRole(int) const override { return QAccessible::Button; }
    [[nodiscard]] QRect accessibleItemRect(int item) const override { return rowRect(item); }
    [[nodiscard]] int focusedAccessibleItem() const override { return m_current; }
    bool pressAccessibleItem(int item) override;
    [[nodiscard]] bool accessibleItemHasMenu(int) const override { return false; }

signals:
    void chosen(const std::string& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] int rowHeight() const;

    std::vector<Row> m_rows;
    int m_current = -1;
    std::int64_t m_folderBytes = 0;
    int m_hovered = -1;
};

} // namespace ambertrove
