/*
 * Lays out, paints and hit-tests a single explorer row for one DiskNode. geometry() is the only
 * source of the row's rectangles: from the left edge come the rank, the icon and the name column;
 * from the right edge come the queue button, the focus button (folders only) and the size column.
 * paint() and partAt() both call geometry(), so what is drawn and what is clicked agree. Context
 * gathers what painting reads from the controller, once per paint. activate() turns the clicked
 * Part into a controller call.
 */
#include "explore/NodeRow.hpp"

#include "controller/AppModel.hpp"
#include "explore/NodeActions.hpp"
#include "explore/QueuedPaths.hpp"
#include "model/Formatting.hpp"
#include "theme/Paper.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/Icons.hpp"
#include "widgets/ViewText.hpp"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ambertrove::NodeRow {

namespace {

// These pixel sizes feed both height() and geometry(), so changing one moves drawing and hit
// testing together.
constexpr int kVerticalPadding = 12;
constexpr int kHorizontalPadding = 10;
constexpr int kSpacing = 12;
constexpr int kRankWidth = 25;
constexpr int kIconWidth = 27;
constexpr int kIconHeight = 32;
constexpr int kIconSymbol = 14;
constexpr int kColumnSpacing = 5;
constexpr int kBarHeight = 3;
constexpr int kTrailingWidth = 95;
constexpr int kFocusButtonWidth = 14;
constexpr int kQueueButtonWidth = 18;
constexpr int kButtonHeight = 22;
constexpr int kQueueSymbol = 15;
constexpr int kFocusSymbol = 10;
constexpr double kDisabledOpacity = 0.38;

QFont nameFont() {
    return ViewText::font(12, QFont::Medium);
}
QFont pathFont() {
    return ViewText::font(9);
}
QFont sizeFont() {
    return ViewText::font(12, QFont::DemiBold);
}
QFont factFont() {
    return ViewText::font(9);
}
// A fixed-width font keeps the two-digit ranks lined up in a column.
QFont rankFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    return font;
}

// The name column's height is the name line, a gap and the bar, plus a path line and another gap
// when paths are shown.
int columnHeight(bool showPath) {
    int height = QFontMetrics(nameFont()).height() + kColumnSpacing + kBarHeight;
    if (showPath)
        height += QFontMetrics(pathFont()).height() + kColumnSpacing;
    return height;
}

} // namespace

// The controller is read once per call. root stays empty when nothing is in focus (focusIndex() ==
// kNoNode). queued is kept only as a pointer, so the QueuedPaths must outlive the context.
Context Context::read(const AppModel& model, const QueuedPaths* queued) {
    Context context;
    context.logical = model.logical();
    context.colorMode = model.colorMode();
    const NodeIndex focus = model.focusIndex();
    if (focus != kNoNode)
        context.root = model.scan()->nodes.path(focus);
    context.now = model.now();
    context.canClean = model.canClean();
    context.selection = model.selection();
    context.queued = queued;
    return context;
}

// Returns the taller of the icon and the name column, plus padding above and below. For example,
// with a name column shorter than 32, the row is 2 * 12 + 32 = 56 pixels.
int height(bool showPath) {
    return 2 * kVerticalPadding + std::max(kIconHeight, columnHeight(showPath));
}

// A maximum below 1 is raised to 1 to avoid dividing by zero, and the result is clamped to [0, 1].
// For example, size 300 with maximum 1200 gives 0.25; a size above the maximum gives 1; a negative
// size gives 0.
double barFraction(std::int64_t size, std::int64_t maximum) {
    const double fraction = double(size) / double(std::max<std::int64_t>(maximum, 1));
    return std::clamp(fraction, 0.0, 1.0);
}

// Zero-padded to two digits: 7 gives "07", while 123 keeps all three digits.
QString rankText(int rank) {
    return QString::asprintf("%02d", rank);
}

// Folders show how many files they hold, and files show their modification date.
QString secondFact(const DiskNode& node) {
    if (node.isDirectory)
        return ViewText::groupedCount(node.fileCount) + QStringLiteral(" files");
    return ViewText::abbreviatedDate(node.modified);
}

// A null queue pointer counts as not queued.
bool isQueued(const DiskNode& node, const Context& context) {
    return context.queued && context.queued->covers(node.path);
}

// Places parts from both edges toward the middle, centring each on the inner area's vertical
// middle. The name column gets what is left between the two sides, never a negative width. For a
// file, focusButton stays a default empty QRect, which paint() and partAt() test for.
Geometry geometry(const QRect& row, const DiskNode& node, const Options& options) {
    Geometry g;
    const int top = row.top() + kVerticalPadding;
    const int inner = row.height() - 2 * kVerticalPadding;
    const int middle = top + inner / 2;
    int x = row.left() + kHorizontalPadding;
    if (options.rank) {
        g.rank = QRect(x, top, kRankWidth, inner);
        x += kRankWidth + kSpacing;
    }
    g.icon = QRect(x, middle - kIconHeight / 2, kIconWidth, kIconHeight);
    x += kIconWidth + kSpacing;

    // The right side works leftward: the queue button, a gap, the focus button for folders and
    // another gap, then the size column.
    int right = row.left() + row.width() - kHorizontalPadding;
    g.queueButton =
        QRect(right - kQueueButtonWidth, middle - kButtonHeight / 2, kQueueButtonWidth, kButtonHeight);
    right = g.queueButton.left() - kSpacing;
    if (node.isDirectory) {
        g.focusButton =
            QRect(right - kFocusButtonWidth, middle - kButtonHeight / 2, kFocusButtonWidth, kButtonHeight);
        right = g.focusButton.left() - kSpacing;
    }
    const QFontMetrics sizeMetrics(sizeFont());
    const QFontMetrics factMetrics(factFont());
    const int trailingHeight = sizeMetrics.height() + kColumnSpacing + factMetrics.height();
    const int trailingTop = middle - trailingHeight / 2;
    g.size = QRect(right - kTrailingWidth, trailingTop, kTrailingWidth, sizeMetrics.height());
    // bottom() is the size line's last pixel row, hence the +1 before the gap.
    g.fact = QRect(right - kTrailingWidth, g.size.bottom() + 1 + kColumnSpacing, kTrailingWidth,
                   factMetrics.height());
    // The spacer between the name column and the trailing column keeps its two gaps.
    const int columnRight = right - kTrailingWidth - 2 * kSpacing;
    const int width = std::max(0, columnRight - x);
    // The name column's full height, bar included, is centred on the middle.
    int y = middle - columnHeight(options.showPath) / 2;
    const int nameHeight = QFontMetrics(nameFont()).height();
    g.name = QRect(x, y, width, nameHeight);
    y += nameHeight + kColumnSpacing;
    if (options.showPath) {
        const int pathHeight = QFontMetrics(pathFont()).height();
        g.path = QRect(x, y, width, pathHeight);
        y += pathHeight + kColumnSpacing;
    }
    g.barTrack = QRect(x, y, width, kBarHeight);
    return g;
}

void paint(QPainter& painter, const QRect& row, const DiskNode& node, const Options& options,
           const Context& context) {
    // save() and restore() keep this row's font, pen and antialiasing from leaking into the next
    // row.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometry(row, node, options);
    // The selection is matched by path, and the selected row gets a faint rounded accent
    // background.
    if (context.selection && *context.selection == node.path) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(row), 9, 9);
        painter.fillPath(shape, Appearance::role(ColorRole::accent, 0.06));
    }
    if (options.rank) {
        painter.setFont(rankFont());
        painter.setPen(Appearance::role(ColorRole::muted));
        // TextDontClip lets a three-digit rank spill past the narrow rank box instead of being
        // cut.
        painter.drawText(g.rank, Qt::AlignCenter | Qt::TextDontClip, rankText(*options.rank));
    }
    QPainterPath tile;
    tile.addRoundedRect(QRectF(g.icon), 7, 7);
    painter.fillPath(tile, Appearance::role(ColorRole::accent, 0.06));
    Icons::paint(painter, node.isDirectory ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"),
                 QRectF(g.icon.center().x() - kIconSymbol / 2.0 + 0.5,
                        g.icon.center().y() - kIconSymbol / 2.0 + 0.5, kIconSymbol, kIconSymbol),
                 Appearance::role(ColorRole::accent, 0.7));

    const QFontMetrics nameMetrics(nameFont());
    painter.setFont(nameFont());
    painter.setPen(Appearance::role(ColorRole::ink));
    // Names are elided on the right, while paths are elided in the middle so that both their start
    // and their last component stay visible.
    painter.drawText(
        g.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
        ViewText::elided(nameMetrics, ViewText::fromBytes(node.name()), Qt::ElideRight, g.name.width()));
    if (options.showPath) {
        painter.setFont(pathFont());
        painter.setPen(Appearance::role(ColorRole::muted));
        painter.drawText(g.path, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         ViewText::elided(QFontMetrics(pathFont()), ViewText::fromBytes(node.path),
                                          Qt::ElideMiddle, g.path.width()));
    }
    // The bar length follows the node's bytes in the measure the controller shows, relative to
    // options.maximum. For example, a 250-pixel track at fraction 0.25 gives 62.5 pixels. A
    // zero-length bar is not drawn at all.
    const double barWidth = g.barTrack.width() * barFraction(node.bytes(context.logical), options.maximum);
    if (barWidth > 0) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(g.barTrack.left(), g.barTrack.top(), barWidth, g.barTrack.height()),
                           std::min(2.0, barWidth / 2), 1.5);
        painter.fillPath(bar,
                         Appearance::color(Paper::color(node, context.colorMode, context.root, context.now)));
    }

    painter.setFont(sizeFont());
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.drawText(g.size, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
                     QString::fromStdString(formattedBytes(node.bytes(context.logical))));
    painter.setFont(factFont());
    painter.setPen(Appearance::role(ColorRole::muted));
    painter.drawText(g.fact, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, secondFact(node));

    // An empty focusButton rect means the node is a file, which has no focus button.
    if (!g.focusButton.isEmpty())
        Icons::paint(painter, QStringLiteral("chevron.right"),
                     QRectF(g.focusButton.center().x() - kFocusSymbol / 2.0 + 0.5,
                            g.focusButton.center().y() - kFocusSymbol / 2.0 + 0.5, kFocusSymbol,
                            kFocusSymbol),
                     Appearance::role(ColorRole::ink, 0.75));
    const bool queued = isQueued(node, context);
    // The checkmark shows when the queue covers the node's path. The symbol is dimmed, but still
    // drawn, while the controller does not allow cleaning.
    Icons::paint(painter, queued ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("plus.circle"),
                 QRectF(g.queueButton.center().x() - kQueueSymbol / 2.0 + 0.5,
                        g.queueButton.center().y() - kQueueSymbol / 2.0 + 0.5, kQueueSymbol, kQueueSymbol),
                 Appearance::role(ColorRole::accent, context.canClean ? 1.0 : kDisabledOpacity));
    painter.restore();
}

// Button hit areas are enlarged by 4 pixels on each side and tested queue button first. Any other
// point in the row is Part::row, and points outside the row are Part::none.
Part partAt(const QRect& row, const DiskNode& node, const Options& options, const QPoint& point) {
    if (!row.contains(point))
        return Part::none;
    const Geometry g = geometry(row, node, options);
    if (g.queueButton.adjusted(-4, -4, 4, 4).contains(point))
        return Part::queueButton;
    if (!g.focusButton.isEmpty() && g.focusButton.adjusted(-4, -4, 4, 4).contains(point))
        return Part::focusButton;
    return Part::row;
}

// Only the two buttons have tooltips; the row itself and none give an empty string.
QString toolTip(Part part) {
    switch (part) {
    case Part::focusButton:
        return QStringLiteral("Focus on folder");
    case Part::queueButton:
        return QStringLiteral("Add to Cleanup");
    case Part::none:
    case Part::row:
        break;
    }
    return {};
}

// row selects the node by path. focusButton focuses the node and switches to the Explore section.
// queueButton stages the node only while the controller allows cleaning; otherwise the click does
// nothing.
void activate(Part part, AppModel& model, const DiskNode& node) {
    switch (part) {
    case Part::none:
        return;
    case Part::row:
        model.setSelection(node.path);
        return;
    case Part::focusButton:
        model.focus(node);
        model.setSection(AppSection::explore);
        return;
    case Part::queueButton:
        if (model.canClean())
            model.stage({node}, nullptr, NodeActions::kStageReason.toStdString());
        return;
    }
}

} // namespace ambertrove::NodeRow
