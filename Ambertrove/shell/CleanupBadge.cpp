/*
 * A clickable badge showing a trash icon and "Cleanup". When the queue count is positive it also
 * shows the count in a tinted pill, then the formatted byte total. setQueue stores the pair and
 * updates the accessible description. Because the width depends on whether the count is shown,
 * setQueue also re-lays out and repaints. sizeHint and paintEvent place the same pieces left to
 * right with the same spacings and padding.
 */
#include "shell/CleanupBadge.hpp"

#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"
#include "widgets/ViewText.hpp"

#include <QPainter>

namespace ambertrove {

namespace {

constexpr int kSpacing = 6;
// Horizontal padding on each side of the count inside its pill.
constexpr int kChipPadding = 5;
constexpr int kSymbolSide = 11;
const QString kTitle = QStringLiteral("Cleanup");

QFont badgeFont() {
    return ViewText::font(10, QFont::DemiBold);
}

} // namespace

CleanupBadge::CleanupBadge(QWidget* parent)
    : QAbstractButton(parent) {
    setText(kTitle);
    setAccessibleName(kTitle);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void CleanupBadge::setQueue(std::int64_t count, std::int64_t bytes) {
    // An unchanged pair does nothing, so repeated reports cause no relayout.
    if (m_count == count && m_bytes == bytes)
        return;
    m_count = count;
    m_bytes = bytes;
    // Readers hear "count · bytes" only while the count is positive; otherwise the description is
    // cleared.
    setAccessibleDescription(count > 0 ? countText() + QStringLiteral(" · ") + bytesText() : QString());
    updateGeometry();
    update();
}

QString CleanupBadge::countText() const {
    // Zero or negative counts give empty text, and bytesText hides the bytes too, whatever m_bytes
    // holds.
    return m_count > 0 ? QString::number(m_count) : QString();
}

QString CleanupBadge::bytesText() const {
    return m_count > 0 ? QString::fromStdString(formattedBytes(m_bytes)) : QString();
}

QSize CleanupBadge::sizeHint() const {
    const QFontMetrics metrics(badgeFont());
    int width = kSymbolSide + kSpacing + metrics.horizontalAdvance(kTitle);
    if (m_count > 0)
        width += kSpacing + metrics.horizontalAdvance(countText()) + 2 * kChipPadding + kSpacing +
                 metrics.horizontalAdvance(bytesText());
    // Room round the content for the focus ring.
    return {width + 2 + 2 * FocusRing::kRoom, metrics.height() + 4 + 2 * FocusRing::kRoom};
}

void CleanupBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = badgeFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    // While pressed, the icon and texts are drawn at 60% alpha.
    const QColor ink = Appearance::role(ColorRole::ink, isDown() ? 0.6 : 1.0);
    double x = 1 + FocusRing::kRoom;
    const double middle = height() / 2.0;
    Icons::paint(painter, QStringLiteral("trash"),
                 QRectF(x, middle - kSymbolSide / 2.0, kSymbolSide, kSymbolSide), ink);
    x += kSymbolSide + kSpacing;
    // Each piece is drawn into a box one pixel wider than its advance, and then x moves on by the
    // advance alone.
    const auto drawText = [&](const QString& text, const QColor& colour) {
        const int advance = metrics.horizontalAdvance(text);
        painter.setPen(colour);
        painter.drawText(QRectF(x, 0, advance + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += advance;
    };
    drawText(kTitle, ink);
    if (m_count > 0) {
        x += kSpacing;
        const QString number = countText();
        const double chipWidth = metrics.horizontalAdvance(number) + 2 * kChipPadding;
        // The pill is as tall as the font and centred vertically like the text.
        const QRectF chip(x, middle - metrics.height() / 2.0, chipWidth, metrics.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Appearance::role(ColorRole::accent, 0.15));
        painter.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter.setPen(ink);
        painter.drawText(chip, Qt::AlignCenter, number);
        // The pill, then kSpacing, then the bytes, in the same order sizeHint measured.
        x += chipWidth + kSpacing;
        drawText(bytesText(), ink);
    }
    if (FocusRing::shown(*this))
        FocusRing::paint(painter, QRectF(rect()), 5);
}

} // namespace ambertrove
