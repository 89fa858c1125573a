#pragma once

#include "analysis/RectSpatialIndex.hpp"
#include "base/Uuid.hpp"
#include "model/NodeTable.hpp"
#include "model/ScanResult.hpp"

#include <QColor>
#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ambertrove {

// How a mark's label sits in its area.
enum class LabelFit : std::uint8_t {
    leading,  // the texts start at the area's left edge
    trailing, // they end at its right edge: a mind-map dot left of the centre has its label on its left, so
              // the label stays beside what it names
    centred,  // they are centred in it: a mind-map dot's label moved above or below the dot
    disc,     // they are centred in the disc the area bounds, kept off its edge: in the larger title size
              // when the name fits whole, else in the smaller one, shortened as much as it needs
};

// What the labels of other marks make of a mark lying under them.
enum class LabelObstacle : std::uint8_t {
    none, // they may lie over it
    line, // never across it: a mind map's links, which a label across reads as struck through
    disc, // never: the circle inscribed in its path's box, a mind map's dots, which a label would hide
};

// One drawn shape of a chart. Geometry is in the chart's logical pixels, y growing downwards.
struct GraphMark {
    NodeIndex node = kNoNode;        // the entry it stands for, in the scene's scan
    QPainterPath path;               // its outline, with Qt::WindingFill
    QRectF label;                    // the area offered to its label; an empty rectangle offers none
    QColor color;                    // fill
    std::optional<QColor> textColor; // label colour; none means the scene's ink
    double rotation = 0; // radians the label turns about the centre of `label` (clockwise on screen)
    LabelFit labelFit = LabelFit::leading;
    // A disc's label beside it in its area moves above the disc, below it or to its other side when its
    // place is taken.
    LabelObstacle obstacle = LabelObstacle::none;
    // A mind-map dot's way out: its direction away from the chart's centre (unit length) and how far past
    // the dot its label may sit, joined to the dot by a leader no longer than that, when the places beside
    // the dot are taken. Null and 0 for every other mark.
    QPointF outward{};
    double reach = 0;
    // Its label is placed before those of the other marks, whatever their sizes, and keeps its size line
    // wherever it has to go for it: a mind map's centre and first ring, what the chart is about.
    bool foremost = false;
};

// One placed label: the title, and under it the size line of a two-line label. Drawn turned by `rotation`
// about `anchor`.
struct GraphLabel {
    QString title; // fitted name, in the semibold font of fontSize
    QRectF titleRect;
    std::optional<QString> bytes; // the formatted size, only for a two-line label
    QRectF bytesRect;
    double fontSize = 9; // 9 or 11
    QColor color;
    double rotation = 0;
    QPointF anchor;
    Qt::AlignmentFlag alignment = Qt::AlignLeft; // of the texts in their rectangles
    std::size_t mark = 0;                        // the index of the mark it names
    // The line from the mark's dot to a label set apart from it: straight, or bent where a straight one
    // would cross a dot; empty for a label beside its mark.
    QPolygonF leader;
};

// A finished chart: immutable once built, safe to hand from the layout's thread to the GUI thread. It
// keeps the scan it was laid out from alive, and names entries by their index in that scan.
struct GraphScene {
    Uuid id = Uuid::random();       // new for every scene built
    ScanResultPtr scan;             // none for an empty scene of bad input
    std::vector<GraphMark> marks;   // in drawing order: later marks lie over earlier ones
    std::vector<GraphLabel> labels; // in placement order, drawn after all marks
    RectSpatialIndex hitIndex{64};  // entry i is the bounding box of marks[i].path
    // A node's index to the indexes of all its marks, ascending (the node stands for its path).
    std::unordered_map<NodeIndex, std::vector<std::size_t>> pathsByNode;
    // The root's children that pass the view filters, zero-size ones included, largest first.
    std::vector<NodeIndex> items;
    QColor border = Qt::transparent; // stroke of every mark
    QColor ink = Qt::black;          // outline of the highlighted marks
    std::optional<QRectF> center;    // the sunburst's centre disc; none for the other kinds

    // The topmost mark whose shape holds the point (non-zero winding), found through the grid.
    [[nodiscard]] std::optional<std::size_t> markAt(QPointF point) const;
    // The marks of the node at `path` in the scene's scan; none when the scene draws no such node.
    [[nodiscard]] const std::vector<std::size_t>* marksOf(std::string_view path) const;
};

} // namespace ambertrove
