#pragma once

#include "explore/NodeRow.hpp"
#include "explore/QueuedPaths.hpp"

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace ambertrove {

class ExploreCanvas;

// A run of NodeRows in a painted list, each followed by a divider line. It places the rows from a top
// edge, paints only those an exposed rectangle meets, makes a row's node only when it paints or acts on
// it, and handles the pointer over the rows; its canvas hands it content coordinates. It keeps the queue's
// paths for the queued marks, made again when the queue changes.
class NodeRowSection {
public:
    // The node of row `index`, made when it is needed.
    using NodeAt = std::function<DiskNode(int index)>;

    explicit NodeRowSection(ExploreCanvas& canvas);

    void setRows(int count, NodeAt nodeAt, const NodeRow::Options& options);
    // Only the first `count` rows are known in their place; the others are drawn as placeholders and take
    // no clicks until then. All rows are known unless this is called.
    void setOrderedCount(int count);
    // The first row's top left, and the rows' width.
    void setGeometry(int left, int top, int width);
    // Disables every row's queue button whatever the controller allows, with `refusal` as the reason its
    // tooltip gives (a list whose every item the cleanup policy refuses); nothing lets the controller
    // decide again.
    void setQueueRefusal(std::optional<QString> refusal);

    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] const NodeRow::Options& options() const { return m_options; }
    // One row and its divider.
    [[nodiscard]] int stride() const;
    [[nodiscard]] int height() const { return m_count * stride(); }
    [[nodiscard]] QRect rowRect(int index) const;
    // The row at a content point, or -1.
    [[nodiscard]] int indexAt(const QPoint& point) const;
    [[nodiscard]] DiskNode node(int index) const { return m_nodeAt(index); }

    // Paints the rows `exposed` meets, with what the controller says now.
    void paint(QPainter& painter, const QRect& exposed) const;
    // What the rows read from the controller; the queue buttons work while it allows staging and no
    // refusal was set.
    [[nodiscard]] NodeRow::Context context() const;

    // The pointer over the rows; each returns whether the point was over a row. A click acts on release
    // over the part it was pressed on.
    bool press(const QPoint& point);
    bool release(const QPoint& point);
    bool showMenu(const QPoint& point, const QPoint& global);
    [[nodiscard]] QString toolTipAt(const QPoint& point, QRect* area) const;

    // The keyboard and a screen reader over the rows in their place: the row of the selection (-1 when it
    // is none of them), the row an arrow, Home or End leads to, what Return does (a folder opens, a file
    // becomes the selection), and a row's label, "name, size".
    [[nodiscard]] int selectedRow() const;
    [[nodiscard]] int rowAfterKey(int from, int key) const;
    void open(int index) const;
    [[nodiscard]] QString accessibleText(int index) const;
    // "In " and the row's folder, for lists whose rows come from many folders.
    [[nodiscard]] QString accessibleFolderText(int index) const;
    [[nodiscard]] int orderedCount() const { return m_ordered; }

private:
    ExploreCanvas& m_canvas;
    QueuedPaths m_queued;
    int m_count = 0;
    int m_ordered = 0;
    NodeAt m_nodeAt;
    NodeRow::Options m_options;
    std::optional<QString> m_queueRefusal;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_rowHeight = 0;
    int m_pressedIndex = -1;
    NodeRow::Part m_pressedPart = NodeRow::Part::none;
};

} // namespace ambertrove
