#pragma once

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace ambertrove::test {

// One text as a widget drew it: what it says and where it stands (its line's box, in the widget's
// coordinates), in its colour.
struct PaintedText {
    QString text;
    QRectF box;
    QColor colour;
};

// A paint device that keeps only the texts drawn on it, as they are drawn: what a test reads of a painted
// canvas or delegate is what the user sees, not a function the painting may or may not call.
class TextRecorder final : public QPaintDevice {
public:
    explicit TextRecorder(QSize size)
        : m_size(size)
        , m_engine(std::make_unique<Engine>(*this)) {}

    [[nodiscard]] QPaintEngine* paintEngine() const override { return m_engine.get(); }
    [[nodiscard]] const std::vector<PaintedText>& texts() const { return m_texts; }

protected:
    [[nodiscard]] int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(TextRecorder& device)
            : QPaintEngine(QPaintEngine::AllFeatures)
            , m_device(device) {}

        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& changed) override {
            if (changed.state() & QPaintEngine::DirtyTransform)
                m_transform = changed.transform();
            if (changed.state() & QPaintEngine::DirtyPen)
                m_colour = changed.pen().color();
        }
        [[nodiscard]] Type type() const override { return QPaintEngine::User; }

        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            const QFontMetricsF metrics(item.font());
            const QRectF line(at.x(), at.y() - metrics.ascent(), metrics.horizontalAdvance(item.text()),
                              metrics.height());
            const QRectF box = m_transform.mapRect(line);
            std::vector<PaintedText>& texts = m_device.m_texts;
            // A line drawn in several runs (a fallback font for one character) is one text.
            if (!texts.empty() && qAbs(texts.back().box.top() - box.top()) < 0.5 &&
                qAbs(texts.back().box.right() - box.left()) < 1.0 && texts.back().colour == m_colour) {
                texts.back().text += item.text();
                texts.back().box = texts.back().box.united(box);
                return;
            }
            texts.push_back({item.text(), box, m_colour});
        }

        // Nothing else is kept.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawRects(const QRect*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawEllipse(const QRect&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawPoints(const QPoint*, int) override {}

    private:
        TextRecorder& m_device;
        QTransform m_transform;
        QColor m_colour;
    };

    QSize m_size;
    std::vector<PaintedText> m_texts;
    std::unique_ptr<Engine> m_engine;
};

// Every text `widget` and its children draw, in the order they are drawn.
inline std::vector<PaintedText> paintedTexts(QWidget& widget) {
    TextRecorder recorder(widget.size());
    widget.render(&recorder);
    return recorder.texts();
}

// The texts drawn inside `area` (in the widget's coordinates), left to right within a line, top to bottom.
inline QStringList textsIn(const std::vector<PaintedText>& texts, const QRectF& area) {
    std::vector<const PaintedText*> inside;
    for (const PaintedText& text : texts)
        if (area.contains(text.box.center()))
            inside.push_back(&text);
    std::stable_sort(inside.begin(), inside.end(), [](const PaintedText* a, const PaintedText* b) {
        if (qAbs(a->box.center().y() - b->box.center().y()) >= 2)
            return a->box.center().y() < b->box.center().y();
        return a->box.left() < b->box.left();
    });
    QStringList out;
    for (const PaintedText* text : inside)
        out.push_back(text->text);
    return out;
}

} // namespace ambertrove::test
