/*
 * Draws memory as four segments in a bar with rounded ends: wired, compressed, other memory in
 * use, and free, left to right with kSpacing between them. setMemory stores the four figures,
 * rewrites the accessible description and schedules a repaint. paintEvent works the widths out
 * again with segments each time.
 */
#include "screens/MemoryBar.hpp"

#include "base/PlatformWords.hpp"
#include "model/Formatting.hpp"
#include "theme/Paper.hpp"
#include "widgets/AccessibleItems.hpp"
#include "widgets/Appearance.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ambertrove {

MemoryBar::MemoryBar(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleFigureRole(this, QAccessible::Chart);
    setAccessibleName(QStringLiteral("Memory composition"));
}

// Each part wants a width in proportion to its bytes over the total. The parts take, in order,
// from a budget of the width less three gaps, so a later part is cut short once the budget runs
// out, and free gets whatever remains. Example: on a 200-wide bar with a total of 8, wired 2 and
// compressed 2 each want 50.
MemoryBar::Segments MemoryBar::segments(double width, std::int64_t wired, std::int64_t compressed,
                                        std::int64_t used, std::int64_t total) {
    // A total of 0 or less counts as 1, so the division is always defined.
    const double whole = double(std::max<std::int64_t>(total, 1));
    double free = std::max(width - 3 * kSpacing, 0.0);
    const auto take = [&](double bytes) {
        const double wanted = std::max(width * bytes / whole, 0.0);
        const double given = std::min(wanted, free);
        free -= given;
        return given;
    };
    // Figures below 0 mean nothing and count as 0.
    const double wiredBytes = std::max(double(wired), 0.0);
    const double compressedBytes = std::max(double(compressed), 0.0);
    Segments out;
    out.wired = take(wiredBytes);
    out.compressed = take(compressedBytes);
    // The rest of the memory in use: what is neither wired nor compressed, never below 0.
    out.used = take(std::max(double(used) - wiredBytes - compressedBytes, 0.0));
    out.free = free;
    return out;
}

void MemoryBar::setMemory(std::int64_t wired, std::int64_t compressed, std::int64_t used,
                          std::int64_t total) {
    m_wired = wired;
    m_compressed = compressed;
    m_used = used;
    m_total = total;
    // What a reader gets of the bar: each part's bytes, as the bar measures them.
    const auto bytes = [](std::int64_t count) {
        return QString::fromStdString(formattedBytes(std::max<std::int64_t>(count, 0)));
    };
    // The other-in-use and free figures are plain differences of the inputs; the bytes lambda
    // holds a negative difference at 0.
    const QString figures = QString::fromUtf8(PlatformWords::kWiredMemory) + QLatin1Char(' ') + bytes(wired) +
                            QStringLiteral(", ") + QString::fromUtf8(PlatformWords::kCompressedMemory) +
                            QLatin1Char(' ') + bytes(compressed) + QStringLiteral(", other in use ") +
                            bytes(used - wired - compressed) + QStringLiteral(", free ") +
                            bytes(total - used);
    // The description is set only when its text changes, so a repeated reading leaves it as it is.
    if (figures != accessibleDescription())
        setAccessibleDescription(figures);
    update();
}

void MemoryBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clipping to one rounded rect rounds just the outer ends; the inner edges of the segments
    // stay square.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 3, 3);
    painter.setClipPath(clip);
    const Segments parts = segments(width(), m_wired, m_compressed, m_used, m_total);
    double x = 0;
    const auto segment = [&](double w, const QColor& colour) {
        if (w > 0)
            painter.fillRect(QRectF(x, 0, w, height()), colour);
        // x moves past every segment, even an empty one, so each of the three gaps the budget set
        // aside is still left.
        x += w + kSpacing;
    };
    segment(parts.wired, Appearance::color(Paper::systemRed(), 0.65));
    segment(parts.compressed, Appearance::color(Paper::systemPurple(), 0.4));
    segment(parts.used, Appearance::color(Paper::amber()));
    segment(parts.free, Appearance::role(ColorRole::border));
}

} // namespace ambertrove
