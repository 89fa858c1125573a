/*
 * Places a run of NodeRows one stride apart below a top edge, and routes painting, clicks,
 * tooltips, keys and accessible text to NodeRow for the row under a point. Rows are known only by
 * index: m_nodeAt makes a row's DiskNode when needed, and m_ordered limits which rows take input
 * while the rest paint as placeholders. m_queued copies the controller's queue paths, is remade on
 * cleanupChanged, and reaches NodeRow through context(). Until setRows gives a count, nothing is
 * painted and no point hits a row.
 */
#include "explore/NodeRowSection.hpp"

#include "controller/AppModel.hpp"
#include "controller/ReadablePath.hpp"
#include "explore/ExploreCanvas.hpp"
#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ViewText.hpp"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace ambertrove {

namespace {
// Each row has a one-pixel line under it. The line is part of the stride but not of rowRect, so
// hit tests skip it.
constexpr int kDivider = 1;
} // namespace

NodeRowSection::NodeRowSection(ExploreCanvas& canvas)
    : m_canvas(canvas)
    , m_queued(canvas.model().queue())
    , m_rowHeight(NodeRow::height(false)) {
    // The canvas is the context object, so this connection is dropped when the canvas is
    // destroyed.
    QObject::connect(&canvas.model(), &AppModel::cleanupChanged, &canvas,
                     [this] { m_queued = QueuedPaths(m_canvas.model().queue()); });
}

NodeRow::Context NodeRowSection::context() const {
    NodeRow::Context context = NodeRow::Context::read(m_canvas.model(), &m_queued);
    // A set refusal turns the queue buttons off even when the controller allows cleaning.
    context.canClean = context.canClean && !m_queueRefusal;
    return context;
}

void NodeRowSection::setQueueRefusal(std::optional<QString> refusal) {
    m_queueRefusal = std::move(refusal);
}

// A negative count becomes 0. All rows count as ordered again, and any pending press is forgotten,
// because the old indexes may now name other nodes.
void NodeRowSection::setRows(int count, NodeAt nodeAt, const NodeRow::Options& options) {
    m_count = std::max(0, count);
    m_ordered = m_count;
    m_nodeAt = std::move(nodeAt);
    m_options = options;
    m_rowHeight = NodeRow::height(options.showPath);
    m_pressedIndex = -1;
}

void NodeRowSection::setOrderedCount(int count) {
    // Clamped to [0, m_count]; for example, 12 with 10 rows gives 10.
    m_ordered = std::clamp(count, 0, m_count);
}

void NodeRowSection::setGeometry(int left, int top, int width) {
    m_left = left;
    m_top = top;
    m_width = width;
}

int NodeRowSection::stride() const {
    return m_rowHeight + kDivider;
}

QRect NodeRowSection::rowRect(int index) const {
    return {m_left, m_top + index * stride(), m_width, m_rowHeight};
}

int NodeRowSection::indexAt(const QPoint& point) const {
    // Points above the top are rejected before dividing, because integer division would round a
    // small negative offset to row 0.
    if (m_count == 0 || point.x() < m_left || point.x() >= m_left + m_width || point.y() < m_top)
        return -1;
    // After dividing by the stride, the row rectangle is checked, so a divider gives -1. For
    // example, with a 56-pixel row (stride 57), y = m_top + 56 divides to index 0 but lies on its
    // divider.
    const int index = (point.y() - m_top) / stride();
    if (index >= m_ordered || !rowRect(index).contains(point))
        return -1;
    return index;
}

void NodeRowSection::paint(QPainter& painter, const QRect& exposed) const {
    if (m_count == 0 || exposed.bottom() < m_top || exposed.top() >= m_top + height())
        return;
    const NodeRow::Context context = this->context();
    // Only rows from the exposed top to the exposed bottom are painted, clamped to the rows that
    // exist.
    const int first = std::max(0, (exposed.top() - m_top) / stride());
    const int last = std::min(m_count - 1, (exposed.bottom() - m_top) / stride());
    const QColor divider = Appearance::role(ColorRole::border);
    const QColor placeholder = Appearance::role(ColorRole::border, 0.35);
    for (int index = first; index <= last; ++index) {
        const QRect row = rowRect(index);
        // Unordered rows show a bar across their middle third instead of content, and their node
        // is never made.
        if (index >= m_ordered)
            painter.fillRect(row.adjusted(0, row.height() / 3, 0, -row.height() / 3), placeholder);
        else
            NodeRow::paint(painter, row, m_nodeAt(index), m_options, context);
        painter.fillRect(QRect(m_left, row.bottom() + 1, m_width, kDivider), divider);
    }
}

bool NodeRowSection::press(const QPoint& point) {
    // A press off the rows stores -1, so the following release cannot act.
    m_pressedIndex = indexAt(point);
    if (m_pressedIndex < 0)
        return false;
    m_pressedPart = NodeRow::partAt(rowRect(m_pressedIndex), node(m_pressedIndex), m_options, point);
    return true;
}

bool NodeRowSection::release(const QPoint& point) {
    // The press is cleared whatever happens, so each press acts at most once.
    const int pressed = std::exchange(m_pressedIndex, -1);
    const int index = indexAt(point);
    if (index < 0)
        return false;
    const DiskNode chosen = node(index);
    const NodeRow::Part part = NodeRow::partAt(rowRect(index), chosen, m_options, point);
    // Acts only when the release lands on the same row and part as the press, so dragging off a
    // button cancels it. While a refusal is set, the queue button swallows the click.
    if (index == pressed && part == m_pressedPart && !(part == NodeRow::Part::queueButton && m_queueRefusal))
        NodeRow::activate(part, m_canvas.model(), chosen);
    return true;
}

bool NodeRowSection::showMenu(const QPoint& point, const QPoint& global) {
    const int index = indexAt(point);
    if (index < 0)
        return false;
    m_canvas.showNodeMenu(node(index), global);
    return true;
}

QString NodeRowSection::toolTipAt(const QPoint& point, QRect* area) const {
    const int index = indexAt(point);
    if (index < 0)
        return {};
    const QRect row = rowRect(index);
    const DiskNode shown = node(index);
    const NodeRow::Part part = NodeRow::partAt(row, shown, m_options, point);
    // The reported area is the hovered button, or else the whole row.
    if (area) {
        const NodeRow::Geometry g = NodeRow::geometry(row, shown, m_options);
        *area = part == NodeRow::Part::focusButton   ? g.focusButton
                : part == NodeRow::Part::queueButton ? g.queueButton
                                                     : row;
    }
    // A disabled queue button says why.
    if (part == NodeRow::Part::queueButton) {
        // A refusal set by the view takes precedence over the historical-scan reason. With
        // neither, the plain button tooltip is shown.
        const std::optional<QString> why =
            m_queueRefusal ? m_queueRefusal : m_canvas.model().historicalReason();
        if (why)
            return NodeRow::toolTip(part) + QLatin1Char('\n') + *why;
    }
    return NodeRow::toolTip(part);
}

int NodeRowSection::selectedRow() const {
    const std::optional<std::string>& selection = m_canvas.model().selection();
    if (!selection)
        return -1;
    // A linear search by path over the ordered rows, making each row's node as it goes.
    // Placeholder rows never count as selected.
    for (int index = 0; index < m_ordered; ++index) {
        if (m_nodeAt(index).path == *selection)
            return index;
    }
    return -1;
}

int NodeRowSection::rowAfterKey(int from, int key) const {
    if (m_ordered == 0)
        return -1;
    switch (key) {
    case Qt::Key_Up:
        // With no selection (-1), both arrows go to the first row. Moves stop at the ends rather
        // than wrapping, and other keys return `from` unchanged.
        return from < 0 ? 0 : std::max(0, from - 1);
    case Qt::Key_Down:
        return from < 0 ? 0 : std::min(m_ordered - 1, from + 1);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return m_ordered - 1;
    default:
        return from;
    }
}

void NodeRowSection::open(int index) const {
    // Indexes outside the ordered rows do nothing. A folder row focuses the folder and switches to
    // Explore; a file row becomes the selection.
    if (index < 0 || index >= m_ordered)
        return;
    const DiskNode node = m_nodeAt(index);
    NodeRow::activate(node.isDirectory ? NodeRow::Part::focusButton : NodeRow::Part::row, m_canvas.model(), node);
}

QString NodeRowSection::accessibleText(int index) const {
    // The size is given in the byte measure the controller currently shows.
    const DiskNode node = m_nodeAt(index);
    return ViewText::fromBytes(node.name()) + QStringLiteral(", ") +
           ViewText::fromBytes(formattedBytes(node.bytes(m_canvas.model().logical())));
}

QString NodeRowSection::accessibleFolderText(int index) const {
    return holdingFolderText(m_nodeAt(index).path, m_canvas.model().scan().get());
}

} // namespace ambertrove
