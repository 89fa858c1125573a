/*
 * Paints a prepared scene in two passes: marks first, then labels if asked. Each pass saves and
 * restores the painter state. Each label is also wrapped in its own save, so its rotation, pen and
 * font do not carry over to the next one.
 */
#include "charts/GraphDrawing.hpp"

#include "charts/ChartText.hpp"

#include <QPainter>
#include <QPen>

#include <numbers>

namespace ambertrove::GraphDrawing {

void paint(QPainter& painter, const GraphScene& scene, bool showLabels) {
    paintMarks(painter, scene);
    if (showLabels)
        paintLabels(painter, scene);
}

void paintMarks(QPainter& painter, const GraphScene& scene) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // One pen serves every mark's outline.
    QPen outline(scene.border, 0.7);
    for (const GraphMark& mark : scene.marks) {
        painter.fillPath(mark.path, mark.color);
        painter.strokePath(mark.path, outline);
    }
    painter.restore();
}

void paintLabels(QPainter& painter, const GraphScene& scene) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!scene.labels.empty()) {
        // The three fonts are built once per call, and only when there are labels to draw.
        const QFont titleFonts[] = {ChartText::font(9, QFont::DemiBold),
                                    ChartText::font(11, QFont::DemiBold)};
        const QFont bytesFont = ChartText::font(ChartText::kSizeLinePixels, QFont::Normal);
        for (const GraphLabel& label : scene.labels) {
            // Top-aligned because the layout gives each rectangle's top as the line's top.
            const int flags = label.alignment | Qt::AlignTop | Qt::TextSingleLine;
            painter.save();
            if (label.rotation != 0) {
                painter.translate(label.anchor);
                // Rotation is stored in radians, while QPainter::rotate takes degrees. The
                // translate pair makes the turn happen about the anchor.
                painter.rotate(label.rotation * 180.0 / std::numbers::pi);
                painter.translate(-label.anchor);
            }
            if (!label.leader.isEmpty()) {
                QColor faint = label.color;
                faint.setAlphaF(faint.alphaF() * 0.5f);
                painter.setPen(QPen(faint, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawPolyline(label.leader);
            }
            // Any size below 10 gets the 9-pixel font and every other size the 11-pixel one.
            painter.setFont(label.fontSize < 10 ? titleFonts[0] : titleFonts[1]);
            painter.setPen(label.color);
            painter.drawText(label.titleRect, flags, label.title);
            if (label.bytes) {
                QColor faded = label.color;
                faded.setAlphaF(faded.alphaF() * 0.65f);
                painter.setFont(bytesFont);
                painter.setPen(faded);
                painter.drawText(label.bytesRect, flags, *label.bytes);
            }
            painter.restore();
        }
    }
    painter.restore();
}

} // namespace ambertrove::GraphDrawing
