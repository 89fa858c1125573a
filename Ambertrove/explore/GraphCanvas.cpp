/*
 * Shows a graph picture made of prerendered images (a marks layer and an optional labels layer),
 * with overlays drawn live from a scene on top: a focus ring or focus outlines, highlight outlines
 * of chosen marks, and a centred caption. setPicture swaps both scene and render and can
 * cross-fade from the old render over kFadeMilliseconds; setRender replaces only the images. The
 * overlay setters compare the new value with the current one and repaint only the changed area,
 * taken from the bounds of the mark paths or the caption. Mouse and resize events become signals
 * for the owner. A render made at a device pixel ratio other than the widget's is reported once
 * through renderOutdated.
 */
#include "explore/GraphCanvas.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/ViewText.hpp"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace ambertrove {

namespace {

// Vertical gap between caption lines.
constexpr double kCaptionSpacing = 4;

QFont nameFont() {
    return ViewText::font(12, QFont::DemiBold);
}
QFont bytesFont() {
    return ViewText::font(13, QFont::DemiBold);
}
QFont shareFont() {
    return ViewText::font(10);
}

} // namespace

GraphCanvas::GraphCanvas(QWidget* parent)
    : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt fills the background before each paint, since the layers cover only the render's size.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(1, 1);
    // The animation drives m_fadeIn from 0 to 1 and repaints at each step; when it finishes, the
    // old render is dropped and the new one is drawn at full opacity.
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(kFadeMilliseconds);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fadeIn = value.toDouble();
        update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        m_fadingOut.reset();
        m_fadeIn = 1;
        update();
    });
}

void GraphCanvas::setPicture(std::shared_ptr<const GraphScene> scene,
                             std::shared_ptr<const GraphRender> render, bool fade) {
    m_fade->stop();
    // The old render is taken before m_render is replaced; with fade set but no previous render
    // there is nothing to fade from, so m_fadeIn is 1 and the new picture appears at once.
    m_fadingOut = fade ? m_render : nullptr;
    m_fadeIn = m_fadingOut ? 0 : 1;
    m_scene = std::move(scene);
    m_render = std::move(render);
    m_outdatedReported = false;
    // Highlights and caption belong to the old scene's marks, so they are cleared with it.
    m_highlighted.clear();
    m_caption.reset();
    if (m_fadingOut)
        m_fade->start();
    update();
}

// Scene, highlights, caption and any running fade are kept; only the images change, and the new
// render gets its own pixel-ratio check.
void GraphCanvas::setRender(std::shared_ptr<const GraphRender> render) {
    m_render = std::move(render);
    m_outdatedReported = false;
    update();
}

void GraphCanvas::setShowLabels(bool show) {
    if (show == m_showLabels)
        return;
    m_showLabels = show;
    update();
}

void GraphCanvas::setHighlighted(std::vector<std::size_t> marks) {
    if (marks == m_highlighted)
        return;
    // Both the old and the new outlines are repainted, so the old highlight is erased and the new
    // one drawn without repainting the whole widget.
    QRegion changed(outlineArea(m_highlighted));
    changed += outlineArea(marks);
    m_highlighted = std::move(marks);
    update(changed);
}

void GraphCanvas::setCaption(std::optional<Caption> caption) {
    if (caption == m_caption)
        return;
    QRegion changed;
    // The old and the new caption bounds, each grown by a pixel for rounding, are both repainted.
    if (m_caption)
        changed += layoutCaption(*m_caption).bounds.toAlignedRect().adjusted(-1, -1, 1, 1);
    if (caption)
        changed += layoutCaption(*caption).bounds.toAlignedRect().adjusted(-1, -1, 1, 1);
    m_caption = std::move(caption);
    update(changed);
}

void GraphCanvas::setFocusMarks(std::vector<std::size_t> marks) {
    if (marks == m_focusMarks)
        return;
    const QRegion before = focusArea();
    m_focusMarks = std::move(marks);
    if (hasFocus())
        update(before + focusArea());
}

// With no focus marks the ring follows the widget edge, so the area is a 4-pixel frame: a 200×100
// canvas gives its whole rectangle minus the inner 192×92.
QRegion GraphCanvas::focusArea() const {
    if (m_focusMarks.empty())
        return QRegion(rect()) - QRegion(rect().adjusted(4, 4, -4, -4));
    return outlineArea(m_focusMarks);
}

void GraphCanvas::updateFocusRing() {
    update(focusArea());
}

QRectF GraphCanvas::captionBounds() const {
    return m_caption ? layoutCaption(*m_caption).bounds : QRectF();
}

// Unites the control-point rectangles of the listed marks, skipping indices past the scene's mark
// list, then grows the result by half the focus width (rounded up) plus 2 pixels so the stroke
// lies inside it.
QRect GraphCanvas::outlineArea(const std::vector<std::size_t>& marks) const {
    QRectF area;
    if (!m_scene)
        return {};
    for (std::size_t i : marks) {
        if (i < m_scene->marks.size())
            area |= m_scene->marks[i].path.controlPointRect();
    }
    const int grow = int(std::ceil(kFocusWidth / 2)) + 2;
    return area.toAlignedRect().adjusted(-grow, -grow, grow, grow);
}

GraphCanvas::CaptionLayout GraphCanvas::layoutCaption(const Caption& caption) const {
    CaptionLayout layout;
    const QRectF& frame = caption.frame;
    // Written as a negation so that NaN sizes fail too; a frame with zero, negative or NaN size
    // gives an empty layout.
    if (!(frame.width() > 0 && frame.height() > 0))
        return layout;
    const QFontMetricsF nameMetrics(nameFont());
    const QFontMetricsF bytesMetrics(bytesFont());
    const QFontMetricsF shareMetrics(shareFont());
    // Only the name is elided to the frame width; the bytes and share lines can be wider than the
    // frame.
    const QString name = ViewText::elided(nameMetrics, caption.name, Qt::ElideMiddle, frame.width());
    std::vector<std::pair<QString, const QFontMetricsF*>> lines = {{name, &nameMetrics},
                                                                   {caption.bytes, &bytesMetrics}};
    if (!caption.share.isEmpty())
        lines.emplace_back(caption.share, &shareMetrics);
    // Gaps come between lines only: three lines give two gaps of 4, so 8 pixels plus the three
    // line heights.
    double height = kCaptionSpacing * double(lines.size() - 1);
    double width = 0;
    for (const auto& [text, metrics] : lines) {
        height += metrics->height();
        width = std::max(width, metrics->horizontalAdvance(text));
    }
    // The block is centred vertically on the frame, and each line is centred horizontally at its
    // own width; the bounds use the widest line.
    double y = frame.center().y() - height / 2;
    for (const auto& [text, metrics] : lines) {
        const double w = metrics->horizontalAdvance(text);
        layout.lines.emplace_back(QRectF(frame.center().x() - w / 2, y, w, metrics->height()), text);
        y += metrics->height() + kCaptionSpacing;
    }
    layout.bounds = QRectF(frame.center().x() - width / 2, frame.center().y() - height / 2, width, height);
    return layout;
}

void GraphCanvas::paintLayers(QPainter& painter, const GraphRender& render, const QRegion& region) const {
    const QRect picture(QPoint(0, 0), render.size);
    const qreal ratio = render.devicePixelRatio;
    // Each exposed rectangle is clipped to the picture in logical pixels, and the source is scaled
    // by the render's ratio: at ratio 2, target (10,10,50,20) reads (20,20,100,40) from the
    // images.
    for (const QRect& rect : region) {
        const QRect target = rect & picture;
        if (target.isEmpty())
            continue;
        const QRectF source(target.x() * ratio, target.y() * ratio, target.width() * ratio,
                            target.height() * ratio);
        if (!render.marks.isNull())
            painter.drawImage(QRectF(target), render.marks, source);
        if (m_showLabels && !render.labels.isNull())
            painter.drawImage(QRectF(target), render.labels, source);
    }
}

void GraphCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRegion& region = event->region();
    // During a fade the old render is drawn at 1 - m_fadeIn beneath the new one at m_fadeIn; at
    // 0.25 the old shows at 0.75.
    if (m_fadingOut) {
        painter.setOpacity(1 - m_fadeIn);
        paintLayers(painter, *m_fadingOut, region);
    }
    if (m_render) {
        painter.setOpacity(m_fadingOut ? m_fadeIn : 1.0);
        paintLayers(painter, *m_render, region);
        // The flag limits the report to one per render, and empty renders are never reported; the
        // call is queued, so the owner reacts after this paint has finished.
        if (!m_outdatedReported && !m_render->size.isEmpty() &&
            m_render->devicePixelRatio != devicePixelRatioF()) {
            m_outdatedReported = true;
            QMetaObject::invokeMethod(this, &GraphCanvas::renderOutdated, Qt::QueuedConnection);
        }
    }
    painter.setOpacity(1);
    // Without a scene there are no marks to outline, so no ring, highlights or caption are drawn.
    if (!m_scene)
        return;
    const bool ring = FocusRing::shown(*this);
    if (ring && m_focusMarks.empty())
        FocusRing::paint(painter, QRectF(rect()), 6);
    if (ring && !m_focusMarks.empty()) {
        for (std::size_t i : m_focusMarks) {
            if (i < m_scene->marks.size())
                FocusRing::paintOutline(painter, m_scene->marks[i].path);
        }
    }
    if (!m_highlighted.empty()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QPen outline(m_scene->ink, kHighlightWidth);
        for (std::size_t i : m_highlighted) {
            if (i < m_scene->marks.size())
                painter.strokePath(m_scene->marks[i].path, outline);
        }
    }
    if (m_caption) {
        const CaptionLayout layout = layoutCaption(*m_caption);
        // Fonts and colours are indexed by line: name, bytes, then the optional share line.
        const QFont fonts[] = {nameFont(), bytesFont(), shareFont()};
        const QColor colours[] = {Appearance::role(ColorRole::ink), Appearance::role(ColorRole::ink),
                                  Appearance::role(ColorRole::muted)};
        for (std::size_t i = 0; i < layout.lines.size(); ++i) {
            painter.setFont(fonts[i]);
            painter.setPen(colours[i]);
            painter.drawText(layout.lines[i].first, Qt::AlignCenter | Qt::TextSingleLine,
                             layout.lines[i].second);
        }
    }
}

void GraphCanvas::mousePressEvent(QMouseEvent* event) {
    // A right click, or a left click with Control, requests the menu and never starts a click.
    const bool menu = event->button() == Qt::RightButton ||
                      (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier));
    m_pressed = false;
    if (menu) {
        emit menuRequested(event->position(), event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    event->accept();
}

void GraphCanvas::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press that was not a menu press, followed by a left release inside the
    // canvas; releasing outside cancels it.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit clicked(event->position());
    event->accept();
}

void GraphCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    // Clearing the press here keeps the release that follows a double click from also emitting
    // clicked.
    m_pressed = false;
    if (event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier))) {
        // A second quick right press or Control-click opens the menu as the first did.
        mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton)
        emit doubleClicked(event->position());
    event->accept();
}

void GraphCanvas::mouseMoveEvent(QMouseEvent* event) {
    emit pointerMoved(event->position());
}

void GraphCanvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit pointerLeft();
}

void GraphCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit resized();
}

} // namespace ambertrove
