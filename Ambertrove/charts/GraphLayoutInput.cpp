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
    double width = 0;  // of the box the texts take
    double inked = 0;  // of their widest line, which may be narrower
};

// Where a label's texts are drawn before they are turned, and the box they take together.
struct LabelLayout {
    QRectF titleRect;
    QRectF bytesRect;
    QRectF box;
    QRectF ink; // the part of the box the texts' widest line spans
    Qt::AlignmentFlag alignment = Qt::AlignLeft;
};

// A place a label may take: an area and how its texts sit in it; for a label set apart from its dot, how
// far out from the dot it lies and the leader that joins the two.
struct LabelSpot {
    QRectF area;
    LabelFit fit = LabelFit::leading;
    double distance = 0;
    QPolygonF leader{};
};

// A label set out along its dot's ray moves out by this much at a time, from as near as a label beside the
// dot, and is joined to it by a leader from the second step on.
constexpr double kRayStep = 4;
constexpr double kLeaderFrom = 2 * kRayStep;
// The ray may turn to either side in steps of this many degrees, this many times.
constexpr double kRayTurnDegrees = 12;
constexpr int kRayTurns = 4;
// A deeper dot's label goes out along its ray only this far; past it, it goes round the map's rim, once
// every label near its dot is placed.
constexpr double kNearRay = 32;
// A label may go round the map's rim in this many steps.
constexpr int kRimSpots = 180;
// A bent leader may bend on each road round the map in this many steps.
constexpr int kBends = 90;
// How many times the foremost labels are placed at most, those left out first each time again.
constexpr int kForemostAttempts = 4;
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
    t.inked = measurer.width(t.title, t.fontSize);
    if (t.bytes)
        t.inked = std::max(t.inked, measurer.sizeLineWidth(*t.bytes));
    t.width = t.bytes ? std::max(t.inked, 46.0) : t.inked;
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
    double inkLeft = l.box.left();
    if (spot.fit == LabelFit::trailing)
        inkLeft = l.box.right() - t.inked;
    else if (spot.fit == LabelFit::centred)
        inkLeft = anchor.x() - t.inked / 2;
    l.ink = QRectF(inkLeft, l.box.top(), t.inked, l.box.height());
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

// The spot whose box, as wide as the label's texts, is centred on `centre`: seen from the chart's middle
// along `direction`, its texts start at the side facing the middle on the right of the chart, end there on
// the left, and are centred above and below.
LabelSpot spotAt(const GraphMark& mark, const LabelTexts& texts, QPointF direction, QPointF centre) {
    const bool twoLines = texts.bytes.has_value();
    const double halfWidth = texts.width / 2;
    const double halfHeight = twoLines ? 15.5 : 7;
    LabelSpot spot;
    spot.fit = direction.x() > 0.5    ? LabelFit::leading
               : direction.x() < -0.5 ? LabelFit::trailing
                                      : LabelFit::centred;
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
    return spot;
}

// How far the label's box reaches from its centre along the unit `direction`.
double halfExtent(const LabelTexts& texts, QPointF direction) {
    const double halfWidth = texts.width / 2;
    const double halfHeight = texts.bytes ? 15.5 : 7;
    const double dx = std::abs(direction.x());
    const double dy = std::abs(direction.y());
    return std::min(dx > 1e-9 ? halfWidth / dx : std::numeric_limits<double>::infinity(),
                    dy > 1e-9 ? halfHeight / dy : std::numeric_limits<double>::infinity());
}

// The spot `distance` past the edge of the mark's dot along its ray where the label's box begins.
LabelSpot raySpot(const GraphMark& mark, const LabelTexts& texts, QPointF ray, double distance) {
    const QRectF dot = mark.path.boundingRect();
    const double radius = dot.width() / 2;
    const QPointF edge = dot.center() + ray * (radius + distance);
    LabelSpot spot = spotAt(mark, texts, ray, edge + ray * halfExtent(texts, ray));
    spot.distance = distance;
    if (distance >= kLeaderFrom)
        spot.leader = QPolygonF({dot.center() + ray * (radius + 1.5), edge});
    return spot;
}

// A mind map's hub, the middle of its centre disc; the radius about it within which all its dots lie; and
// the roads, circles about the hub midway between its rings of dots and just outside the rim, which the
// dots, never wider than a little over a quarter of the space between rings, leave free.
struct Rim {
    QPointF hub;
    double radius = 0;
    std::vector<double> roads;
};

std::optional<Rim> rimOf(const std::vector<GraphMark>& marks) {
    const auto disc = std::find_if(marks.begin(), marks.end(),
                                   [](const GraphMark& mark) { return mark.labelFit == LabelFit::disc; });
    if (disc == marks.end())
        return std::nullopt;
    Rim rim{disc->path.boundingRect().center(), 0, {}};
    std::vector<double> rings;
    for (const GraphMark& mark : marks) {
        if (mark.obstacle != LabelObstacle::disc || &mark == &*disc)
            continue;
        const QRectF box = mark.path.boundingRect();
        const double distance = QLineF(rim.hub, box.center()).length();
        rim.radius = std::max(rim.radius, distance + box.width() / 2);
        rings.push_back(distance);
    }
    std::sort(rings.begin(), rings.end());
    // Dots of one ring lie at one distance from the hub, give or take the rounding of their boxes.
    for (std::size_t k = 1; k < rings.size(); ++k) {
        if (rings[k] - rings[k - 1] > 1)
            rim.roads.push_back((rings[k] + rings[k - 1]) / 2);
    }
    rim.roads.push_back(rim.radius + kRayStep);
    return rim;
}

// The spot just outside the rim, seen from the hub at `angle`, joined to the mark's dot by a leader that
// runs straight from the dot's edge to the nearest point of the label's box; its distance is the leader's
// length.
LabelSpot rimSpot(const GraphMark& mark, const LabelTexts& texts, const Rim& rim, double angle) {
    const QPointF direction(std::cos(angle), std::sin(angle));
    const double past = rim.radius + kRayStep;
    LabelSpot spot = spotAt(mark, texts, direction, rim.hub + direction * (past + halfExtent(texts, direction)));
    const QRectF box = layoutIn(texts, spot).ink;
    const QRectF dot = mark.path.boundingRect();
    const QPointF c = dot.center();
    const QPointF nearest(std::clamp(c.x(), box.left(), box.right()), std::clamp(c.y(), box.top(), box.bottom()));
    const QLineF towards(c, nearest);
    const double start = dot.width() / 2 + 1.5;
    if (towards.length() <= start) {
        spot.distance = 0;
        return spot;
    }
    spot.leader = QPolygonF({c + (nearest - c) * (start / towards.length()), nearest});
    spot.distance = towards.length() - start;
    return spot;
}

// The spots just outside the rim all the way round (rimSpot), in the order of their angles.
std::vector<LabelSpot> rimSpots(const GraphMark& mark, const LabelTexts& texts, const Rim& rim) {
    std::vector<LabelSpot> spots;
    spots.reserve(kRimSpots);
    for (int k = 0; k < kRimSpots; ++k)
        spots.push_back(rimSpot(mark, texts, rim, 2 * std::numbers::pi * k / kRimSpots));
    return spots;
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

// Whether `test` holds for some segment of the leader.
template <typename Test> bool anySegment(const QPolygonF& leader, Test&& test) {
    for (qsizetype k = 0; k + 1 < leader.size(); ++k) {
        if (test(QLineF(leader[k], leader[k + 1])))
            return true;
    }
    return false;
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
    t.inked = t.width;
    LabelLayout l;
    l.titleRect = fitted->titleRect;
    l.bytesRect = fitted->bytesRect;
    l.box = fitted->box;
    l.alignment = Qt::AlignHCenter;
    l.ink = l.box;
    return std::pair(std::move(t), l);
}

// The marks that labels keep off, discs and lines, each kind with a grid of their boxes.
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

    // Whether some segment of the leader passes over a disc or within a pixel of its edge.
    [[nodiscard]] bool meetDisc(const QPolygonF& leader) const {
        return anySegment(leader, [&](const QLineF& segment) { return meetDisc(segment); });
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

    // Whether some segment of the leader crosses a label or leader placed.
    [[nodiscard]] bool cross(const QPolygonF& leader) const {
        return anySegment(leader, [&](const QLineF& segment) { return cross(segment); });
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

    void add(const QRectF& box, const QPolygonF& leader) {
        m_boxes.insert(toRect(box));
        for (qsizetype k = 0; k + 1 < leader.size(); ++k) {
            const QLineF segment(leader[k], leader[k + 1]);
            m_leaderGrid.insert(boxOf(segment));
            m_leaders.push_back(segment);
        }
    }

private:
    RectSpatialIndex m_boxes{kGridCell};
    RectSpatialIndex m_leaderGrid{kGridCell};
    std::vector<QLineF> m_leaders;
};

// Places the labels, the foremost marks' first and then the largest node's first, so that what the chart
// is about and then the largest nodes win the room. Each takes a spot where it stays inside the chart and
// overlaps no label or leader already placed, no disc and no line: the first of its own spots that is
// free; else, for a mind-map dot, the nearest free spot out along its ray or a ray turned a little from it.
// A dot's label that finds no such spot, or finds one only far out, is tried as its name alone, unless it
// is foremost and has a spot at all. A foremost label also tries the spots round the map's rim; a deeper
// one tries them only after every deeper label near its dot is placed. A label without a spot is left out.
// Returns false when cancelled.
bool placeLabels(GraphScene& scene, const GraphLayoutInput& input, const QRectF& bounds,
                 const chart_detail::MarkBuilder& sizes, const TaskCancellation& cancellation,
                 const TextMeasurer& measurer) {
    const NodeTable& nodes = input.scan->nodes;
    std::vector<std::size_t> order(scene.marks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const GraphMark& first = scene.marks[a];
        const GraphMark& second = scene.marks[b];
        if (first.foremost != second.foremost)
            return first.foremost;
        return sizes.size(first.node) > sizes.size(second.node);
    });
    PlacedLabels placed;
    const Obstacles obstacles(scene.marks);
    const std::optional<Rim> rim = rimOf(scene.marks);
    const auto add = [&](std::size_t i, LabelTexts&& texts, const LabelLayout& layout, QPointF anchor,
                         const QRectF& taken, const QPolygonF& leader) {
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
    // Which spots a label tries: those near its dot (beside it and out along its ray), those round the
    // map's rim, or both.
    enum class Spots { nearDot, roundRim, all };
    // Places the mark's label where it finds a spot; false when the mark offers a label that finds none.
    const auto placeOne = [&](std::size_t i, Spots tried) {
        const GraphMark& mark = scene.marks[i];
        const std::int64_t size = sizes.size(mark.node);
        if (mark.labelFit == LabelFit::disc) {
            // Inside its own disc, drawn over everything before it, it need only keep off other labels.
            auto inDisc = textsInDisc(mark, nodes.name(mark.node), size, measurer);
            if (!inDisc)
                return true;
            const QRectF grown = inDisc->second.box.adjusted(-2, -2, 2, 2);
            if (!holds(bounds, grown) || placed.take(grown))
                return false;
            add(i, std::move(inDisc->first), inDisc->second, mark.label.center(), grown, QPolygonF());
            return true;
        }
        std::optional<LabelTexts> texts = textsFor(mark.label, nodes.name(mark.node), size, measurer);
        if (!texts)
            return true;
        struct Choice {
            LabelLayout layout;
            QPointF anchor;
            QRectF taken;
            QPolygonF leader;
            double cost = 0;
            const LabelTexts* texts = nullptr; // with the size line or the name alone
        };
        std::optional<Choice> choice;
        // Whether a spot that far out, or further, can no longer beat the choice made.
        const auto settled = [&](double cost) {
            return choice && cost >= choice->cost;
        };
        // The box a label laid out so takes: turned with its mark, grown by 2 on every side.
        const auto takenBy = [&](const LabelLayout& layout, QPointF anchor) {
            QTransform turn;
            turn.translate(anchor.x(), anchor.y());
            turn.rotateRadians(mark.rotation);
            turn.translate(-anchor.x(), -anchor.y());
            return turn.mapRect(layout.box).adjusted(-2, -2, 2, 2);
        };
        // Whether a label may take the box: nothing placed, no disc and no line lies under it.
        const auto clear = [&](const QRectF& taken) {
            return !placed.take(taken) && !obstacles.coverDisc(taken) && !obstacles.crossLine(taken);
        };
        // Takes the spot when it is free and better than the choice so far; false when it leaves the chart.
        const auto consider = [&](const LabelTexts& t, const LabelSpot& spot, double extra) {
            const LabelLayout layout = layoutIn(t, spot);
            const QPointF anchor = spot.area.center();
            const QRectF grown = takenBy(layout, anchor);
            if (!holds(bounds, grown))
                return false;
            const double cost = spot.distance + extra;
            if (settled(cost) || !clear(grown))
                return true;
            if (obstacles.meetDisc(spot.leader) || placed.cross(spot.leader))
                return true;
            choice = Choice{layout, anchor, grown, spot.leader, cost, &t};
            return true;
        };
        // Where every straight leader would cross a dot, as from a dot hemmed in by its children's children,
        // the leader bends once: from the dot out to a point on one of the rim's roads, and from there to a
        // free spot of those just outside the rim (`around`). The shortest such leader wins.
        const auto bend = [&](const LabelTexts& t, const std::vector<LabelSpot>& around, double extra) {
            struct Free {
                LabelLayout layout;
                QPointF anchor;
                QRectF taken;
            };
            std::vector<Free> spots;
            for (const LabelSpot& spot : around) {
                const LabelLayout layout = layoutIn(t, spot);
                const QRectF taken = takenBy(layout, spot.area.center());
                if (holds(bounds, taken) && clear(taken))
                    spots.push_back({layout, spot.area.center(), taken});
            }
            if (spots.empty())
                return;
            const QRectF dot = mark.path.boundingRect();
            const QPointF c = dot.center();
            const double start = dot.width() / 2 + 1.5;
            struct Bend {
                QPointF from; // on the dot's edge
                QPointF at;
                double length = 0;
            };
            std::vector<Bend> bends;
            for (double road : rim->roads) {
                for (int k = 0; k < kBends; ++k) {
                    const double angle = 2 * std::numbers::pi * k / kBends;
                    const QPointF at = rim->hub + QPointF(std::cos(angle), std::sin(angle)) * road;
                    const double length = QLineF(c, at).length();
                    if (length <= start + kRayStep)
                        continue;
                    const QLineF first(c + (at - c) * (start / length), at);
                    if (!obstacles.meetDisc(first) && !placed.cross(first))
                        bends.push_back({first.p1(), at, length - start});
                }
            }
            struct Route {
                const Bend* bend;
                const Free* spot;
                QPointF end;
                double length;
            };
            std::vector<Route> routes;
            for (const Bend& b : bends) {
                for (const Free& f : spots) {
                    const QRectF& ink = f.layout.ink;
                    const QPointF end(std::clamp(b.at.x(), ink.left(), ink.right()),
                                      std::clamp(b.at.y(), ink.top(), ink.bottom()));
                    // Onwards from the bend, never back towards the dot, and not through its own label.
                    if (QPointF::dotProduct(b.at - c, end - b.at) <= 0 || meets(QLineF(b.from, b.at), f.taken))
                        continue;
                    routes.push_back({&b, &f, end, b.length + QLineF(b.at, end).length()});
                }
            }
            std::sort(routes.begin(), routes.end(),
                      [](const Route& a, const Route& b) { return a.length < b.length; });
            for (const Route& r : routes) {
                const QLineF second(r.bend->at, r.end);
                if (obstacles.meetDisc(second) || placed.cross(second))
                    continue;
                choice = Choice{r.spot->layout, r.spot->anchor, r.spot->taken,
                                QPolygonF({r.bend->from, r.bend->at, r.end}), r.length + extra, &t};
                return;
            }
        };
        // The spots round the map's rim, the nearest first, each as far as its leader is long; then bent
        // leaders.
        const auto aroundRim = [&](const LabelTexts& t, double extra) {
            const std::vector<LabelSpot> around = rimSpots(mark, t, *rim);
            std::vector<const LabelSpot*> nearest;
            nearest.reserve(around.size());
            for (const LabelSpot& spot : around)
                nearest.push_back(&spot);
            std::sort(nearest.begin(), nearest.end(),
                      [](const LabelSpot* a, const LabelSpot* b) { return a->distance < b->distance; });
            for (const LabelSpot* spot : nearest) {
                if (settled(spot->distance + extra))
                    return;
                consider(t, *spot, extra);
            }
            if (!choice)
                bend(t, around, extra);
        };
        const auto search = [&](const LabelTexts& t, double extra) {
            if (tried == Spots::roundRim) {
                if (rim && !mark.outward.isNull())
                    aroundRim(t, extra);
                return;
            }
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
            // Past the rim, the spots round it take over.
            const double furthest = !mark.foremost ? std::min(mark.reach, kNearRay)
                                    : rim          ? std::min(mark.reach, rim->radius)
                                                   : mark.reach;
            for (double distance = kRayStep; distance <= furthest && !settled(distance + extra);
                 distance += kRayStep) {
                for (Ray& ray : rays) {
                    if (ray.open && !settled(distance + extra + ray.turn))
                        ray.open = consider(t, raySpot(mark, t, ray.direction, distance), extra + ray.turn);
                }
                if (std::none_of(rays.begin(), rays.end(), [](const Ray& r) { return r.open; }))
                    break;
            }
            // The chart's free space around the map, all the way round, for a label whose dot lies among
            // the rings.
            if (tried == Spots::all && rim)
                aroundRim(t, extra);
        };
        search(*texts, 0);
        std::optional<LabelTexts> alone;
        if (texts->bytes && !mark.outward.isNull() && !(mark.foremost && choice) && !settled(kNameAlone)) {
            const double width = measurer.width(texts->title, texts->fontSize);
            alone = LabelTexts{texts->title, texts->fontSize, std::nullopt, width, width};
            search(*alone, kNameAlone);
        }
        if (!choice)
            return false;
        add(i, LabelTexts(*choice->texts), choice->layout, choice->anchor, choice->taken, choice->leader);
        return true;
    };

    // The foremost labels are few, and each should have its place: when some find none, they are all
    // placed again with those left out first, so that a label placed before them no longer takes the only
    // room they had. The attempt that leaves out the fewest stands.
    const auto othersBegin = std::partition_point(order.begin(), order.end(),
                                                  [&](std::size_t i) { return scene.marks[i].foremost; });
    std::vector<std::size_t> foremost(order.begin(), othersBegin);
    std::optional<std::pair<std::vector<GraphLabel>, PlacedLabels>> best;
    std::size_t fewestMissed = std::numeric_limits<std::size_t>::max();
    for (int attempt = 0; attempt < kForemostAttempts; ++attempt) {
        std::vector<std::size_t> missed;
        for (std::size_t i : foremost) {
            if (cancellation.isCancelled())
                return false;
            if (!placeOne(i, Spots::all))
                missed.push_back(i);
        }
        if (missed.size() < fewestMissed) {
            fewestMissed = missed.size();
            best.emplace(scene.labels, placed);
        }
        if (missed.empty())
            break;
        std::stable_partition(foremost.begin(), foremost.end(), [&](std::size_t i) {
            return std::find(missed.begin(), missed.end(), i) != missed.end();
        });
        scene.labels.clear();
        placed = PlacedLabels();
    }
    if (best) {
        scene.labels = std::move(best->first);
        placed = std::move(best->second);
    }
    // The deeper labels near their dots first, largest first; then those left out round the rim, so that a
    // long leader out to it takes no room a label near its own dot would have had.
    std::vector<std::size_t> apart;
    for (auto it = othersBegin; it != order.end(); ++it) {
        if (cancellation.isCancelled())
            return false;
        if (!placeOne(*it, Spots::nearDot))
            apart.push_back(*it);
    }
    for (std::size_t i : apart) {
        if (cancellation.isCancelled())
            return false;
        placeOne(i, Spots::roundRim);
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
