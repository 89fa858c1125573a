#pragma once

#include "analysis/QuickWinKind.hpp"
#include "explore/ExploreCanvas.hpp"
#include "explore/NodeRowSection.hpp"
#include "widgets/AccessibleItems.hpp"
#include "explore/StorageBody.hpp"

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;

namespace ambertrove {

class EmptyPanel;
class TroveButton;
struct QuickWin;

// The candidates of one quick win, in place of the storage view while it is active: the kind's caution,
// the candidates that pass the explorer filters as rows (painted, only those in view), and one button
// that stages exactly the rows listed, with the kind's title as the reason. The quick win is read from
// the controller, so a new scan's candidates replace the old ones.
//
// From the keyboard the arrows move the selection by rows, Return opens a folder or selects a file, Space
// previews and the Menu key opens the row's menu; for a screen reader each row is a list item.
class QuickWinsView final : public ExploreCanvas, public StorageBody, public AccessibleItems {
    Q_OBJECT

public:
    static constexpr int kPadding = 22;
    static constexpr int kSpacing = 18;
    static constexpr int kRefusalSpacing = 8;
    static constexpr int kRefusalSymbol = 12;

    QuickWinsView(AppModel& model, QuickWinKind kind, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(QuickWinsView)

    // The list follows the controller at once: it always shows the current candidates.
    [[nodiscard]] bool showsCurrentResult() const override { return true; }

    [[nodiscard]] QuickWinKind kind() const { return m_kind; }
    [[nodiscard]] QString explanationText() const;
    [[nodiscard]] TroveButton* stageButton() const { return m_stage; }
    // Beside the button when the cleanup rules keep every listed candidate out of Cleanup: why.
    [[nodiscard]] QWidget* refusalNote() const { return m_refusal; }
    [[nodiscard]] QString refusalText() const;
    [[nodiscard]] const NodeRowSection& rows() const { return m_rows; }
    // Shown when nothing is listed: no candidates at all, or none passing the filters.
    [[nodiscard]] EmptyPanel* emptyPanel() const { return m_empty; }
    [[nodiscard]] QRect headingRect() const { return m_heading; }

    [[nodiscard]] int accessibleItemCount() const override { return m_rows.orderedCount(); }
    [[nodiscard]] QString accessibleItemText(int item) const override { return m_rows.accessibleText(item); }
    [[nodiscard]] QString accessibleItemValue(int item) const override;
    // A row's folder: candidates come from every folder, where names repeat.
    [[nodiscard]] QString accessibleItemDescription(int item) const override {
        return m_rows.accessibleFolderText(item);
    }
    [[nodiscard]] QAccessible::Role accessibleItemRole(int) const override { return QAccessible::ListItem; }
    [[nodiscard]] QRect accessibleItemRect(int item) const override { return toViewport(m_rows.rowRect(item)); }
    [[nodiscard]] QWidget* accessibleItemSurface() const override { return viewport(); }
    [[nodiscard]] int accessibleItemAt(const QPoint& point) const override {
        return m_rows.indexAt(toContent(point));
    }
    [[nodiscard]] int focusedAccessibleItem() const override { return m_rows.selectedRow(); }
    bool pressAccessibleItem(int item) override;
    bool showAccessibleItemMenu(int item) override;
    // Press selects a row, as a click does; Return does so for a file only, and opens a folder.
    [[nodiscard]] QKeySequence accessibleItemPressKey(int item) const override;

protected:
    int layoutContent(int width) override;
    void paintContent(QPainter& painter, const QRect& exposed) override;
    void pressed(const QPoint& point) override;
    void released(const QPoint& point) override;
    void menuRequested(const QPoint& point, const QPoint& global) override;
    [[nodiscard]] QString toolTipAt(const QPoint& point, QRect* area) override;
    bool keyPressed(const QKeyEvent& event) override;
    void menuKey() override;

private:
    // The quick win of the kind in the controller's list; nothing when the scan has none.
    [[nodiscard]] const QuickWin* win() const;
    void refresh();
    void refreshButton();
    // The cleanup rules' objections (each sentence once) when they keep every listed candidate out of
    // Cleanup; nothing while one may go or an answer is awaited, and nothing for a long list. The answers
    // come from the controller's cache, found off the GUI thread; candidates are asked about in order until
    // one may go, so a list without objections costs one question.
    [[nodiscard]] std::optional<QString> refusalOfAll() const;
    void stage();
    void selectRow(int row);
    void showRowMenu(int row);

    QuickWinKind m_kind;
    // The positions in the quick win's nodes of the candidates passing the filters, in its order.
    std::vector<std::size_t> m_shown;
    NodeRowSection m_rows;
    QWidget* m_header = nullptr;
    QLabel* m_explanation = nullptr;
    TroveButton* m_stage = nullptr;
    QWidget* m_refusal = nullptr;
    QLabel* m_refusalText = nullptr;
    EmptyPanel* m_empty = nullptr;
    QRect m_heading;
};

} // namespace ambertrove
