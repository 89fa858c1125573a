#include "charts/GraphLayoutInput.hpp"

#include "charts/GraphMarks.hpp"

#include "model/Formatting.hpp"
#include "theme/Paper.hpp"

#include <QLineF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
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

// A place a label may take: an area and how its texts sit in it; for a label set out along its dot's ray,
// how far out from the dot it lies and, beyond a step, the leader that joins the two.
struct LabelSpot {
    QRectF area;
    LabelFit fit = LabelFit::leading;
    double distance = 0;
    std::optional<QLineF> leader{};
};

// A label set out along its dot's ray moves out by this much at a time, from as near as a label beside the
// dot, and is joined to it by a leader from the second step on.
constexpr double kRayStep = 4;
constexpr double kLeaderFrom = 2 * kRayStep;
// The ray may turn to either side in steps of this many degrees, this many times.
constexpr double kRayTurnDegrees = 12;
constexpr int kRayTurns = 4;
// A place across a link is taken over one further out only when that one lies at least this much further.
constexpr double kAcrossLine = 24;
// A name without its size line is taken over a label with it only when that one lies this much further out.
constexpr double kNameAlone = 48;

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

// The places beside its mark a label may take, in the order they are preferred: its own area; for a dot's
// label beside it, then above the dot, below it and on its other side, for when other labels or dots lie
// there.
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

// The spot `distance` past the edge of the mark's dot along its ray where the label's box, as wide as its
// texts, begins: beside the dot's side of it, its texts start at the ray on the right of the chart, end
// there on the left, and are centred on it above and below.
LabelSpot raySpot(const GraphMark& mark, const LabelTexts& texts, QPointF ray, double distance) {
    const QRectF dot = mark.path.boundingRect();
    const double radius = dot.width() / 2;
    const bool twoLines = texts.bytes.has_value();
    const double halfWidth = texts.width / 2;
    const double halfHeight = twoLines ? 15.5 : 7;
    // From the box's centre to its edge along the ray.
    const double dx = std::abs(ray.x());
    const double dy = std::abs(ray.y());
    const double reach = std::min(dx > 1e-9 ? halfWidth / dx : std::numeric_limits<double>::infinity(),
                                  dy > 1e-9 ? halfHeight / dy : std::numeric_limits<double>::infinity());
    const QPointF edge = dot.center() + ray * (radius + distance);
    const QPointF centre = edge + ray * reach;
    LabelSpot spot;
    spot.fit = ray.x() > 0.5 ? LabelFit::leading : ray.x() < -0.5 ? LabelFit::trailing : LabelFit::centred;
    const double w = mark.label.width();
    const double h = mark.label.height();
    double left = centre.x() - w / 2;
    if (spot.fit == LabelFit::leading)
        left = centre.x() - halfWidth - 5;
    else if (spot.fit == LabelFit::trailing)
        left = centre.x() + halfWidth + 5 - w;
    // layoutIn puts the box's top 17 (two lines) or 7 above the area's middle.
    const double middle = centre.y() - halfHeight + (twoLines ? 17 : 7);
    spot.area = QRectF(left, middle - h / 2, w, h);
    spot.distance = distance;
    if (distance >= kLeaderFrom)
        spot.leader = QLineF(dot.center() + ray * (radius + 1.5), edge);
    return spot;
}

// Whether the segment and the rectangle share a point.
bool meets(const QLineF& segment, const QRectF& rect) {
    if (rect.contains(segment.p1()) || rect.contains(segment.p2()))
        return true;
    const QLineF edges[] = {{rect.topLeft(), rect.topRight()},
                            {rect.topRight(), rect.bottomRight()},
                            {rect.bottomRight(), rect.bottomLeft()},
                            {rect.bottomLeft(), rect.topLeft()}};
    return std::any_of(std::begin(edges), std::end(edges), [&](const QLineF& edge) {
        return segment.intersects(edge, nullptr) == QLineF::BoundedIntersection;
    });
}

// The box a segment spans, grown by a pixel so that a level or upright one still covers grid cells.
Rect boxOf(const QLineF& segment) {
    return toRect(QRectF(segment.p1(), segment.p2()).normalized().adjusted(-1, -1, 1, 1));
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

    // Whether the segment passes over a disc or within a pixel of its edge.
    [[nodiscard]] bool meetDisc(const QLineF& segment) const {
        return m_discGrid.intersects(boxOf(segment), [&](std::int64_t k) {
            const Disc& disc = m_discs[std::size_t(k)];
            const QPointF along = segment.p2() - segment.p1();
            const double length = QPointF::dotProduct(along, along);
            const double t =
                length > 0
                    ? std::clamp(QPointF::dotProduct(disc.centre - segment.p1(), along) / length, 0.0, 1.0)
                    : 0.0;
            const QPointF gap = disc.centre - (segment.p1() + t * along);
            const double reach = disc.radius + 1;
            return QPointF::dotProduct(gap, gap) < reach * reach;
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

// The labels placed so far and the leaders joining some of them to their dots: a later label covers
// neither, and a later leader crosses neither.
class PlacedLabels {
public:
    [[nodiscard]] bool take(const QRectF& box) const {
        return m_boxes.intersects(toRect(box)) || m_leaderGrid.intersects(toRect(box), [&](std::int64_t k) {
            return meets(m_leaders[std::size_t(k)], box);
        });
    }

    [[nodiscard]] bool cross(const QLineF& leader) const {
        const Rect span = boxOf(leader);
        return m_boxes.intersects(span, [&](std::int64_t k) {
            const Rect& r = m_boxes.rectangles()[std::size_t(k)];
            return meets(leader, QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height));
        }) || m_leaderGrid.intersects(span, [&](std::int64_t k) {
            return leader.intersects(m_leaders[std::size_t(k)], nullptr) == QLineF::BoundedIntersection;
        });
    }

    void add(const QRectF& box, const std::optional<QLineF>& leader) {
        m_boxes.insert(toRect(box));
        if (leader) {
            m_leaderGrid.insert(boxOf(*leader));
            m_leaders.push_back(*leader);
        }
    }

private:
    RectSpatialIndex m_boxes{kGridCell};
    RectSpatialIndex m_leaderGrid{kGridCell};
    std::vector<QLineF> m_leaders;
};

// Places the labels, the largest node's first, so that the largest nodes win the room. Each takes a spot
// where it stays inside the chart, overlaps no label or leader already placed and covers no disc: the
// first of its own spots clear of the lines; else, for a mind-map dot, the nearest spot out along its ray
// clear of them, when it lies nearer than a place across a line; else the first across a line. A dot's
// label that finds no such spot is tried as its name alone. A label without a spot is left out. Returns
// false when cancelled.
bool placeLabels(GraphScene& scene, const GraphLayoutInput& input, const QRectF& bounds,
                 const chart_detail::MarkBuilder& sizes, const TaskCancellation& cancellation,
                 const TextMeasurer& measurer) {
    const NodeTable& nodes = input.scan->nodes;
    std::vector<std::size_t> order(scene.marks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return sizes.size(scene.marks[a].node) > sizes.size(scene.marks[b].node);
    });
    PlacedLabels placed;
    const Obstacles obstacles(scene.marks);
    const auto add = [&](std::size_t i, LabelTexts&& texts, const LabelLayout& layout, QPointF anchor,
                         const QRectF& taken, const std::optional<QLineF>& leader) {
        placed.add(taken, leader);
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
        label.leader = leader;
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
            if (holds(bounds, grown) && !placed.take(grown))
                add(i, std::move(inDisc->first), inDisc->second, mark.label.center(), grown, std::nullopt);
            continue;
        }
        std::optional<LabelTexts> texts = textsFor(mark.label, nodes.name(mark.node), size, measurer);
        if (!texts)
            continue;
        struct Choice {
            LabelLayout layout;
            QPointF anchor;
            QRectF taken;
            std::optional<QLineF> leader;
            double cost = 0;
            const LabelTexts* texts = nullptr; // with the size line or the name alone
        };
        std::optional<Choice> choice;
        // Whether a spot that far out, or further, can no longer beat the choice made.
        const auto settled = [&](double cost) {
            return choice && cost >= choice->cost;
        };
        // Takes the spot when it is free and better than the choice so far; false when it leaves the chart.
        const auto consider = [&](const LabelTexts& t, const LabelSpot& spot, double extra) {
            const LabelLayout layout = layoutIn(t, spot);
            const QPointF anchor = spot.area.center();
            QTransform turn;
            turn.translate(anchor.x(), anchor.y());
            turn.rotateRadians(mark.rotation);
            turn.translate(-anchor.x(), -anchor.y());
            const QRectF grown = turn.mapRect(layout.box).adjusted(-2, -2, 2, 2);
            if (!holds(bounds, grown))
                return false;
            if (placed.take(grown) || obstacles.coverDisc(grown))
                return true;
            if (spot.leader && (obstacles.meetDisc(*spot.leader) || placed.cross(*spot.leader)))
                return true;
            double cost = spot.distance + extra;
            if (settled(cost))
                return true;
            if (obstacles.crossLine(grown))
                cost += kAcrossLine;
            if (!settled(cost))
                choice = Choice{layout, anchor, grown, spot.leader, cost, &t};
            return true;
        };
        const auto search = [&](const LabelTexts& t, double extra) {
            for (const LabelSpot& spot : spotsOf(mark)) {
                if (settled(extra))
                    return;
                consider(t, spot, extra);
            }
            if (mark.outward.isNull())
                return;
            // The ray itself, then rays turned from it by more and more to either side, for when the dot's
            // own children lie on it; each degree of turn counts as half a pixel further out. A ray is
            // followed out step by step, all rays together, until it leaves the chart or the mark's reach.
            struct Ray {
                QPointF direction;
                double turn = 0; // its cost
                bool open = true;
            };
            std::array<Ray, 2 * kRayTurns + 1> rays;
            for (int k = 0; k <= 2 * kRayTurns; ++k) {
                const double degrees = kRayTurnDegrees * double((k + 1) / 2) * (k % 2 == 0 ? 1 : -1);
                const double radians = degrees * std::numbers::pi / 180;
                const QPointF& u = mark.outward;
                rays[std::size_t(k)].direction =
                    QPointF(u.x() * std::cos(radians) - u.y() * std::sin(radians),
                            u.x() * std::sin(radians) + u.y() * std::cos(radians));
                rays[std::size_t(k)].turn = std::abs(degrees) / 2;
            }
            for (double distance = kRayStep; distance <= mark.reach && !settled(distance + extra);
                 distance += kRayStep) {
                for (Ray& ray : rays) {
                    if (ray.open && !settled(distance + extra + ray.turn))
                        ray.open = consider(t, raySpot(mark, t, ray.direction, distance), extra + ray.turn);
                }
                if (std::none_of(rays.begin(), rays.end(), [](const Ray& r) { return r.open; }))
                    return;
            }
        };
        search(*texts, 0);
        std::optional<LabelTexts> alone;
        if (texts->bytes && !mark.outward.isNull() && !settled(kNameAlone)) {
            alone = LabelTexts{texts->title, texts->fontSize, std::nullopt,
                               measurer.width(texts->title, texts->fontSize)};
            search(*alone, kNameAlone);
        }
        if (choice)
            add(i, LabelTexts(*choice->texts), choice->layout, choice->anchor, choice->taken, choice->leader);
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
