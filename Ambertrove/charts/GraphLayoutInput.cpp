#include "charts/GraphLayoutInput.hpp"

#include "charts/GraphMarks.hpp"

#include "model/Formatting.hpp"
#include "theme/Paper.hpp"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ambertrove {

namespace {

constexpr double kMinimumSide = 32;
constexpr double kGridCell = 64;

Rect toRect(const QRectF& r) {
    return Rect(r.x(), r.y(), r.width(), r.height());
}

// Whether `outer` holds `inner` entirely, edges included.
bool holds(const QRectF& outer, const QRectF& inner) {
    return outer.left() <= inner.left() && inner.right() <= outer.right() && outer.top() <= inner.top() &&
           inner.bottom() <= outer.bottom();
}

// What a label says: the name fitted to its area and, on a two-line label, the size under it.
struct LabelTexts {
    QString title;
    double fontSize = 9;
    std::optional<QString> bytes;
    double width = 0; // of the box the texts take
};

// Where a label's texts are drawn before they are turned, and the box they take together.
struct LabelLayout {
    QRectF titleRect;
    QRectF bytesRect;
    QRectF box;
    Qt::AlignmentFlag alignment = Qt::AlignLeft;
};

// A place a label may take: an area and how its texts sit in it.
struct LabelSpot {
    QRectF area;
    LabelFit fit = LabelFit::leading;
};

// The texts for an area: the name fitted to its width less 10, in 11 pixels when the area is at least 80
// wide, else in 9; the size under it when the area is higher than 38. None for an area of 38 x 17 or less.
std::optional<LabelTexts> textsFor(const QRectF& area, std::string_view name, std::int64_t size,
                                   const TextMeasurer& measurer) {
    const double w = area.width();
    const double h = area.height();
    if (!(w > 38 && h > 17))
        return std::nullopt;
    LabelTexts t;
    t.fontSize = w < 80 ? 9 : 11;
    t.title = ChartText::fit(QString::fromUtf8(name), w - 10, t.fontSize, measurer);
    if (h > 38)
        t.bytes = QString::fromStdString(formattedBytes(size));
    // The box is as wide as the text drawn: an estimate narrower than the font lets labels touch. The size
    // line may be wider than the area; it is drawn whole all the same, so the box spans it too.
    t.width = measurer.width(t.title, t.fontSize);
    if (t.bytes)
        t.width = std::max({t.width, measurer.sizeLineWidth(*t.bytes), 46.0});
    return t;
}

// The texts in a spot of their area's size: from its left edge, against its right one or centred.
LabelLayout layoutIn(const LabelTexts& t, const LabelSpot& spot) {
    const QRectF& area = spot.area;
    const QPointF anchor = area.center();
    const bool twoLines = t.bytes.has_value();
    LabelLayout l;
    double boxLeft = area.left() + 5;
    if (spot.fit == LabelFit::trailing) {
        boxLeft = area.right() - 5 - t.width;
        l.alignment = Qt::AlignRight;
    } else if (spot.fit == LabelFit::centred) {
        boxLeft = anchor.x() - t.width / 2;
        l.alignment = Qt::AlignHCenter;
    }
    l.box = QRectF(boxLeft, anchor.y() - (twoLines ? 17 : 7), t.width, twoLines ? 31 : 14);
    l.titleRect = QRectF(area.left() + 5, l.box.top(), area.width() - 10, 16);
    l.bytesRect = QRectF(area.left() + 5, anchor.y() + 3, area.width() - 10, 14);
    return l;
}

// The places a mark's label may take, the first one free wins: its own area; for a dot's label beside it,
// then above the dot, below it and on its other side, for when other labels or dots lie there.
std::vector<LabelSpot> spotsOf(const GraphMark& mark) {
    std::vector<LabelSpot> spots{{mark.label, mark.labelFit}};
    if (mark.obstacle != LabelObstacle::disc || mark.labelFit == LabelFit::disc)
        return spots;
    const QRectF dot = mark.path.boundingRect();
    const QPointF c = dot.center();
    const double w = mark.label.width();
    const double h = mark.label.height();
    // A two-line box reaches 17 above the area's middle and 14 below it; 4 more keep it off the dot.
    const double gap = 4;
    spots.push_back({QRectF(c.x() - w / 2, dot.top() - gap - 14 - h / 2, w, h), LabelFit::centred});
    spots.push_back({QRectF(c.x() - w / 2, dot.bottom() + gap + 17 - h / 2, w, h), LabelFit::centred});
    if (mark.labelFit == LabelFit::trailing)
        spots.push_back({QRectF(dot.right() + 4, mark.label.top(), w, h), LabelFit::leading});
    else
        spots.push_back({QRectF(dot.left() - 4 - w, mark.label.top(), w, h), LabelFit::trailing});
    return spots;
}

// The texts inside the disc the mark's area bounds (ChartText::fitInDisc).
std::optional<std::pair<LabelTexts, LabelLayout>>
textsInDisc(const GraphMark& mark, std::string_view name, std::int64_t size, const TextMeasurer& measurer) {
    std::optional<ChartText::DiscText> fitted = ChartText::fitInDisc(
        mark.label, QString::fromUtf8(name), QString::fromStdString(formattedBytes(size)), measurer);
    if (!fitted)
        return std::nullopt;
    LabelTexts t;
    t.title = std::move(fitted->title);
    t.fontSize = fitted->fontSize;
    t.bytes = std::move(fitted->bytes);
    t.width = fitted->box.width();
    LabelLayout l;
    l.titleRect = fitted->titleRect;
    l.bytesRect = fitted->bytesRect;
    l.box = fitted->box;
    l.alignment = Qt::AlignHCenter;
    return std::pair(std::move(t), l);
}

// The marks that labels keep off (discs) or clear of where they can (lines), each kind with a grid of
// their boxes.
class Obstacles {
public:
    explicit Obstacles(const std::vector<GraphMark>& marks) {
        for (const GraphMark& mark : marks) {
            if (mark.obstacle == LabelObstacle::disc) {
                const QRectF box = mark.path.boundingRect();
                m_discGrid.insert(toRect(box));
                m_discs.push_back(Disc{box.center(), box.width() / 2});
            } else if (mark.obstacle == LabelObstacle::line) {
                m_lineGrid.insert(toRect(mark.path.boundingRect()));
                m_lines.push_back(&mark.path);
            }
        }
    }

    // Whether `box` covers part of a disc.
    [[nodiscard]] bool coverDisc(const QRectF& box) const {
        return m_discGrid.intersects(toRect(box), [&](std::int64_t k) {
            const Disc& disc = m_discs[std::size_t(k)];
            const double dx = disc.centre.x() - std::clamp(disc.centre.x(), box.left(), box.right());
            const double dy = disc.centre.y() - std::clamp(disc.centre.y(), box.top(), box.bottom());
            return dx * dx + dy * dy < disc.radius * disc.radius;
        });
    }

    // Whether `box` lies across a line.
    [[nodiscard]] bool crossLine(const QRectF& box) const {
        return m_lineGrid.intersects(
            toRect(box), [&](std::int64_t k) { return m_lines[std::size_t(k)]->intersects(box); });
    }

private:
    struct Disc {
        QPointF centre;
        double radius;
    };
    RectSpatialIndex m_discGrid{kGridCell};
    std::vector<Disc> m_discs;
    RectSpatialIndex m_lineGrid{kGridCell};
    std::vector<const QPainterPath*> m_lines;
};

// Places the labels, the largest node's first, each in the first of its spots where it stays inside the
// chart, overlaps no label already placed, covers no disc and crosses no line, else in the first where it
// only crosses lines; a label without such a spot is left out. Returns false when cancelled.
bool placeLabels(GraphScene& scene, const GraphLayoutInput& input, const QRectF& bounds,
                 const chart_detail::MarkBuilder& sizes, const TaskCancellation& cancellation,
                 const TextMeasurer& measurer) {
    const NodeTable& nodes = input.scan->nodes;
    std::vector<std::size_t> order(scene.marks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return sizes.size(scene.marks[a].node) > sizes.size(scene.marks[b].node);
    });
    RectSpatialIndex placed(kGridCell);
    const Obstacles obstacles(scene.marks);
    const auto add = [&](std::size_t i, LabelTexts&& texts, const LabelLayout& layout, QPointF anchor,
                         const QRectF& taken) {
        placed.insert(toRect(taken));
        const GraphMark& mark = scene.marks[i];
        GraphLabel label;
        label.title = std::move(texts.title);
        label.titleRect = layout.titleRect;
        label.bytes = std::move(texts.bytes);
        label.bytesRect = layout.bytesRect;
        label.fontSize = texts.fontSize;
        label.color = mark.textColor.value_or(input.ink);
        label.rotation = mark.rotation;
        label.anchor = anchor;
        label.alignment = layout.alignment;
        label.mark = i;
        scene.labels.push_back(std::move(label));
    };
    for (std::size_t i : order) {
        if (cancellation.isCancelled())
            return false;
        const GraphMark& mark = scene.marks[i];
        const std::int64_t size = sizes.size(mark.node);
        if (mark.labelFit == LabelFit::disc) {
            // Inside its own disc, drawn over everything before it, it need only keep off other labels.
            auto inDisc = textsInDisc(mark, nodes.name(mark.node), size, measurer);
            if (!inDisc)
                continue;
            const QRectF grown = inDisc->second.box.adjusted(-2, -2, 2, 2);
            if (holds(bounds, grown) && !placed.intersects(toRect(grown)))
                add(i, std::move(inDisc->first), inDisc->second, mark.label.center(), grown);
            continue;
        }
        std::optional<LabelTexts> texts = textsFor(mark.label, nodes.name(mark.node), size, measurer);
        if (!texts)
            continue;
        struct Choice {
            LabelLayout layout;
            QPointF anchor;
            QRectF taken;
        };
        std::optional<Choice> choice;
        for (const LabelSpot& spot : spotsOf(mark)) {
            const LabelLayout layout = layoutIn(*texts, spot);
            const QPointF anchor = spot.area.center();
            QTransform turn;
            turn.translate(anchor.x(), anchor.y());
            turn.rotateRadians(mark.rotation);
            turn.translate(-anchor.x(), -anchor.y());
            const QRectF grown = turn.mapRect(layout.box).adjusted(-2, -2, 2, 2);
            if (!holds(bounds, grown) || placed.intersects(toRect(grown)) || obstacles.coverDisc(grown))
                continue;
            const bool clear = !obstacles.crossLine(grown);
            if (!choice || clear)
                choice = Choice{layout, anchor, grown};
            if (clear)
                break;
        }
        if (choice)
            add(i, std::move(*texts), choice->layout, choice->anchor, choice->taken);
    }
    return true;
}

} // namespace

void GraphLayoutInput::useThemeColors(bool darkAppearance) {
    ink = Paper::ink().resolved(darkAppearance);
    surface = Paper::surface().resolved(darkAppearance);
    background = Paper::background().resolved(darkAppearance);
    border = Paper::border().resolved(darkAppearance);
    border.setAlphaF(0.8f);
    palette.clear();
    for (const AdaptiveColor& c : Paper::colors())
        palette.push_back(c.resolved(darkAppearance));
    dark = darkAppearance;
}

ScanQuery GraphLayoutInput::query() const {
    ScanQuery q;
    q.text = filter;
    q.showHidden = showHidden;
    q.minimumBytes = minimumBytes;
    q.category = categoryFilter;
    q.modifiedBeforeDays = modifiedBeforeDays;
    q.logical = logical;
    return q;
}

GraphScene GraphLayoutInput::build(const QRectF& bounds, const TaskCancellation& cancellation,
                                   const TextMeasurer* measurer) const {
    const bool usable = std::isfinite(bounds.x()) && std::isfinite(bounds.y()) &&
                        std::isfinite(bounds.width()) && std::isfinite(bounds.height()) &&
                        bounds.width() >= kMinimumSide && bounds.height() >= kMinimumSide;
    if (!usable || !scan || !scan->nodes.isNode(root) || cancellation.isCancelled())
        return GraphScene{};

    chart_detail::MarkBuilder builder(*this, bounds, cancellation);
    GraphScene scene;
    scene.scan = scan;
    scene.marks = builder.makeMarks();
    if (cancellation.isCancelled())
        return GraphScene{};
    scene.items = builder.items();
    scene.border = border;
    scene.ink = ink;
    if (storageView == StorageView::sunburst && !scene.marks.empty())
        scene.center = scene.marks.front().path.boundingRect();
    for (std::size_t i = 0; i < scene.marks.size(); ++i) {
        scene.hitIndex.insert(toRect(scene.marks[i].path.boundingRect()));
        scene.pathsByNode[scene.marks[i].node].push_back(i);
    }

    std::unique_ptr<FontTextMeasurer> fonts;
    if (!measurer) {
        fonts = std::make_unique<FontTextMeasurer>();
        measurer = fonts.get();
    }
    if (!placeLabels(scene, *this, bounds, builder, cancellation, *measurer))
        return GraphScene{};
    return scene;
}

} // namespace ambertrove
