/*
 * Turns a volume's figures into what the disk meter draws, and paints them. meterFigures() reduces
 * a VolumeInfo to used bytes, a ring share clamped to 0..1 and a percentage text. DiskMeterRing
 * stores those figures and paints the ring with the text centred inside it. DiskLine paints one
 * row, a title on the left and a byte figure on the right. Both widgets compare a new value with
 * the stored one and return early when nothing changed, so repeated updates neither repaint nor
 * relayout.
 */
#include "shell/DiskMeter.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/ViewText.hpp"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ambertrove {

MeterFigures meterFigures(const VolumeInfo& volume) {
    MeterFigures figures;
    figures.used = volume.used();
    // Clamped so the arc never runs past one full turn; the percentage text comes from
    // percentUsed() and is not clamped.
    figures.fraction = std::clamp(volume.fraction(), 0.0, 1.0);
    figures.percentText = QString::number(volume.percentUsed()) + QLatin1Char('%');
    return figures;
}

DiskMeterRing::DiskMeterRing(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(kSide, kSide);
    // Empty until the sidebar has a volume to show (it hides the ring meanwhile).
    setFigures(meterFigures(VolumeInfo{}));
}

void DiskMeterRing::setFigures(const MeterFigures& figures) {
    // Equal figures stop here, so the accessible name and the repaint are redone only on a real
    // change.
    if (m_figures == figures)
        return;
    m_figures = figures;
    // A screen reader gets, for example, "42% used".
    setAccessibleName(QStringLiteral("%1 used").arg(figures.percentText));
    update();
}

void DiskMeterRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the circle, so the circle sits half a line inside the frame.
    const QRectF circle =
        QRectF(rect()).adjusted(kLineWidth / 2, kLineWidth / 2, -kLineWidth / 2, -kLineWidth / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Appearance::role(ColorRole::border), kLineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(circle);
    // With nothing used, no amber arc is drawn; only the border circle shows.
    if (m_figures.fraction > 0) {
        painter.setPen(QPen(Appearance::color(Paper::amber()), kLineWidth, Qt::SolidLine, Qt::RoundCap));
        // Qt's angles run counter-clockwise from three o'clock in sixteenths of a degree.
        const int span = -int(std::lround(m_figures.fraction * 360 * 16));
        // The start angle 90 × 16 is twelve o'clock, and a negative span runs clockwise. A
        // fraction of 0.25 gives -lround(0.25 × 5760) = -1440, a quarter turn ending at three
        // o'clock.
        painter.drawArc(circle, 90 * 16, span);
    }

    const QFont percentFont = ViewText::font(20, QFont::DemiBold);
    const QFont usedFont = ViewText::font(8, QFont::DemiBold);
    const QFontMetrics percentMetrics(percentFont);
    const QFontMetrics usedMetrics(usedFont);
    constexpr int kSpacing = 1;
    // The percentage, a 1-pixel gap and "USED" form one stack, and the whole stack is centred
    // vertically; top is the y of its first line.
    const int stack = percentMetrics.height() + kSpacing + usedMetrics.height();
    const int top = (height() - stack) / 2;
    painter.setFont(percentFont);
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.drawText(QRect(0, top, width(), percentMetrics.height()), Qt::AlignCenter, m_figures.percentText);
    painter.setFont(usedFont);
    painter.setPen(Appearance::role(ColorRole::muted));
    painter.drawText(QRect(0, top + percentMetrics.height() + kSpacing, width(), usedMetrics.height()),
                     Qt::AlignCenter, QStringLiteral("USED"));
}

namespace {
QFont lineFont() {
    return ViewText::font(10);
}
QFont lineBytesFont() {
    return ViewText::font(10, QFont::DemiBold);
}
constexpr int kLineMinimumGap = 4;
} // namespace

DiskLine::DiskLine(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title) {
    // The row expands horizontally but keeps a fixed height: it takes the width its column gives
    // and the height of its taller font.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void DiskLine::setValue(const QString& bytesText, const AdaptiveColor& color) {
    if (m_bytes == bytesText && m_color == color)
        return;
    m_bytes = bytesText;
    m_color = color;
    setAccessibleDescription(bytesText);
    // The bytes text changes the preferred width, so the layout is told as well as the widget
    // repainted.
    updateGeometry();
    update();
}

QSize DiskLine::sizeHint() const {
    const QFontMetrics title(lineFont());
    const QFontMetrics bytes(lineBytesFont());
    // The preferred width fits the title, a 4-pixel gap and the bytes side by side; a 50-pixel
    // title and 40-pixel bytes ask for 94.
    return {title.horizontalAdvance(m_title) + kLineMinimumGap + bytes.horizontalAdvance(m_bytes),
            std::max(title.height(), bytes.height())};
}

QSize DiskLine::minimumSizeHint() const {
    // A zero minimum width lets a layout squeeze the line; paintEvent then elides the text instead
    // of letting it overflow.
    return {0, sizeHint().height()};
}

void DiskLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics titleMetrics(lineFont());
    const QFontMetrics bytesMetrics(lineBytesFont());
    // The figure keeps its width; the title gives way when the line is narrow.
    const int bytesWidth = std::min(width(), bytesMetrics.horizontalAdvance(m_bytes));
    painter.setFont(lineBytesFont());
    painter.setPen(Appearance::color(m_color));
    painter.drawText(QRect(width() - bytesWidth, 0, bytesWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
                     ViewText::elided(bytesMetrics, m_bytes, Qt::ElideRight, bytesWidth));
    // The title takes what is left after the bytes and the gap: a 100-pixel line with 40-pixel
    // bytes leaves 56. At zero or less, the title is not drawn at all.
    const int titleWidth = width() - bytesWidth - kLineMinimumGap;
    if (titleWidth > 0) {
        painter.setFont(lineFont());
        painter.setPen(Appearance::role(ColorRole::muted));
        painter.drawText(QRect(0, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         ViewText::elided(titleMetrics, m_title, Qt::ElideRight, titleWidth));
    }
}

} // namespace ambertrove
