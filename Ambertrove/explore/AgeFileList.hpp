#pragma once

#include "base/Date.hpp"
#include "model/DiskNode.hpp"
#include "model/ScanResult.hpp"
#include "widgets/AccessibleItems.hpp"
#include "widgets/FocusRing.hpp"

#include <QAbstractScrollArea>
#include <QColor>

#include <optional>
#include <vector>

namespace ambertrove {

class AppModel;
class TroveButton;

// The age map's list of files, painted, only the rows in view: per file its kind's symbol, its name and
// how long ago it was modified, its size and a button that adds it to Cleanup. A click selects the file,
// a right click opens its node actions; a button after the rows asks for more of them.
class AgeFileList final : public QAbstractScrollArea, public AccessibleItems {
    Q_OBJECT

public:
    static constexpr int kIconWidth = 17;
    static constexpr int kIcon = 13;
    static constexpr int kSpacing = 7;
    static constexpr int kLineSpacing = 3;
    static constexpr int kRowSpacing = 11;
    static constexpr int kAddButton = 20;
    // Room between the viewport's edges and the rows for the keyboard's ring, which is drawn outside its
    // row so that it never crosses the row's texts.
    static constexpr int kRoom = FocusRing::kRoom;

    AgeFileList(AppModel& model, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AgeFileList)

    // The rows; `more` shows the button after them; `empty` is the text shown without rows.
    void setContent(const ScanResultPtr& scan, const std::vector<NodeIndex>& nodes, bool more,
                    const QString& empty);
    // Sizes follow the size mode; the add buttons the gate of cleanup.
    void setLogical(bool logical);
    void setCanClean(bool canClean);

    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] const DiskNode& node(int row) const { return m_rows[std::size_t(row)].node; }
    [[nodiscard]] QString emptyText() const { return m_rows.empty() ? m_empty : QString(); }
    [[nodiscard]] TroveButton* moreButton() const { return m_more; }
    // Rectangles in the viewport.
    [[nodiscard]] QRect rowRect(int row) const;
    [[nodiscard]] QRect addRect(int row) const;
    [[nodiscard]] int rowAt(const QPoint& viewportPoint) const;

    // The row the keyboard is on (the selected file's row once the arrows chose it), and whether it is on
    // the row's plus button rather than the row: Up and Down move the selection by rows, Right and Left go
    // to the plus button and back; Return selects the row's file or presses the button, Space previews the
    // file or presses the button, and the Menu key opens the file's menu at its row.
    [[nodiscard]] int currentRow() const;
    [[nodiscard]] bool onAddButton() const { return m_onAdd; }
    // What a click on a row and on its plus button, a right click and Space do.
    void selectRow(int row);
    void addRow(int row);
    void showRowMenu(int row, const QPoint& global);
    void quickLookRow(int row);
    // "Add name to Cleanup": what a screen reader says of a row's plus button.
    [[nodiscard]] QString addButtonText(int row) const;
    [[nodiscard]] bool canClean() const { return m_canClean; }

    // For a screen reader each row is two elements: the row ("name, size", a list item valued "Selected"
    // when its file is the selection) and its plus button ("Add name to Cleanup").
    [[nodiscard]] int accessibleItemCount() const override { return 2 * count(); }
    [[nodiscard]] QString accessibleItemText(int item) const override;
    [[nodiscard]] QString accessibleItemValue(int item) const override;
    // A row's folder, and its plus button's: the files come from every folder, where names repeat.
    [[nodiscard]] QString accessibleItemDescription(int item) const override;
    [[nodiscard]] QAccessible::Role accessibleItemRole(int item) const override;
    [[nodiscard]] QRect accessibleItemRect(int item) const override;
    [[nodiscard]] QWidget* accessibleItemSurface() const override { return viewport(); }
    [[nodiscard]] int accessibleItemAt(const QPoint& point) const override;
    [[nodiscard]] bool accessibleItemEnabled(int item) const override;
    [[nodiscard]] int focusedAccessibleItem() const override;
    [[nodiscard]] bool accessibleItemHasMenu(int item) const override { return item % 2 == 0; }
    bool pressAccessibleItem(int item) override;
    bool showAccessibleItemMenu(int item) override;

signals:
    void moreRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Row {
        DiskNode node;
        QString name;
        QString path;
        QString symbol;
        QColor colour;
    };

    [[nodiscard]] int rowHeight() const;
    [[nodiscard]] int rowsHeight() const;
    void layoutContent();
    void ensureRowVisible(int row);

    AppModel& m_model;
    std::vector<Row> m_rows;
    // The folder scanned, which the rows' folders are read below.
    std::optional<QString> m_root;
    QString m_empty;
    bool m_logical = false;
    bool m_canClean = false;
    int m_hovered = -1;
    int m_keyRow = -1;
    bool m_onAdd = false;
    TroveButton* m_more = nullptr;
};

} // namespace ambertrove
