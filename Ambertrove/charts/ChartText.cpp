/*
 * Measures, fonts and fits chart text. FontTextMeasurer builds QFontMetricsF on first use and
 * keeps them: title metrics per rounded pixel size, and one for the size line. fit shortens a
 * title around a middle "…" by binary search over grapheme counts. fitInDisc tries an 11-pixel and
 * then a 9-pixel title. For each line it works out the width of the disc's chord at that line's
 * rows. It puts the size line under the title only when that line fits whole.
 */
#include "charts/ChartText.hpp"

#include "controller/Graphemes.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ambertrove {

namespace {

const QString kEllipsis = QStringLiteral("…");

} // namespace

const QFontMetricsF& FontTextMeasurer::titleMetrics(double fontSize) const {
    // Sizes are rounded before lookup, so 10.6 and 11.4 share the 11-pixel entry; the map is
    // mutable so const measuring can fill it.
    const int pixels = int(std::lround(fontSize));
    auto found = m_metrics.find(pixels);
    if (found == m_metrics.end())
        found = m_metrics.emplace(pixels, QFontMetricsF(ChartText::font(pixels, QFont::DemiBold))).first;
    return found->second;
}

const QFontMetricsF& FontTextMeasurer::sizeLineMetrics() const {
    if (!m_sizeLine)
        m_sizeLine.emplace(ChartText::font(ChartText::kSizeLinePixels, QFont::Normal));
    return *m_sizeLine;
}

double FontTextMeasurer::width(const QString& text, double fontSize) const {
    return titleMetrics(fontSize).horizontalAdvance(text);
}

double FontTextMeasurer::sizeLineWidth(const QString& text) const {
    return sizeLineMetrics().horizontalAdvance(text);
}

double FontTextMeasurer::lineHeight(double fontSize) const {
    return titleMetrics(fontSize).height();
}

double FontTextMeasurer::sizeLineHeight() const {
    return sizeLineMetrics().height();
}

namespace ChartText {

QFont font(double pixelSize, QFont::Weight weight) {
    QFont f;
    // Clamped to at least one pixel, so a size such as 0.3 still gives a 1-pixel font.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setWeight(weight);
    return f;
}

int characterCount(const QString& text) {
    // The boundaries include both ends of the text, so n characters give n + 1 entries.
    return text.isEmpty() ? 0 : int(graphemeBoundaries(text).size() - 1);
}

QString fit(const QString& text, double width, double fontSize, const TextMeasurer& measurer) {
    if (measurer.width(text, fontSize) <= width)
        return text;
    if (measurer.width(kEllipsis, fontSize) > width)
        return {};
    const std::vector<qsizetype> bounds = graphemeBoundaries(text);
    const int count = int(bounds.size() - 1);
    const auto shortened = [&](int n) {
        // For n kept characters, the head takes the extra one. On a 10-character text, n = 5 keeps
        // the first 3 and the last 2 (from bounds[8]).
        const int head = (n + 1) / 2;
        const int tail = n / 2;
        return text.left(bounds[std::size_t(head)]) + kEllipsis + text.mid(bounds[std::size_t(count - tail)]);
    };
    // Finds the largest n whose shortened form fits. mid rounds up so that lo = mid always moves.
    // lo = 0 is "…" alone, which already fits.
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (measurer.width(shortened(mid), fontSize) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return shortened(lo);
}

std::optional<DiscText> fitInDisc(const QRectF& disc, const QString& name, const QString& bytes,
                                  const TextMeasurer& measurer) {
    const QPointF centre = disc.center();
    // The radius of the circle inside the bounds, less the margin every line keeps.
    const double room = std::min(disc.width(), disc.height()) / 2 - kDiscMargin;
    // The width a line may take whose text spans the rows from `top` to `top + height`.
    const auto chord = [&](double top, double height) {
        // Uses the line's edge farther from the centre, where the chord is narrowest. With room 20
        // and a line from 5 above the centre to 9 below, reach is 9, giving about 35.7.
        const double reach = std::max(std::abs(top - centre.y()), std::abs(top + height - centre.y()));
        return reach < room ? 2 * std::sqrt(room * room - reach * reach) : 0.0;
    };
    const double bytesWidth = measurer.sizeLineWidth(bytes);
    const double bytesHeight = measurer.sizeLineHeight();
    for (const double fontSize : {11.0, 9.0}) {
        const double titleHeight = measurer.lineHeight(fontSize);
        const double pairTop = centre.y() - (titleHeight + bytesHeight) / 2;
        // The size line is added only if its whole width fits the chord at its own rows. Otherwise
        // the title alone is centred vertically.
        const bool withBytes = bytesWidth <= chord(pairTop + titleHeight, bytesHeight);
        const double top = withBytes ? pairTop : centre.y() - titleHeight / 2;
        const double titleRoom = chord(top, titleHeight);
        // At 11 pixels the name must fit whole; otherwise the loop drops to 9, where fit may
        // shorten it.
        if (fontSize > 9 && measurer.width(name, fontSize) > titleRoom)
            continue;
        DiscText t;
        t.fontSize = fontSize;
        t.title = fit(name, titleRoom, fontSize, measurer);
        // An empty title means even "…" is too wide.
        if (t.title.isEmpty())
            return std::nullopt;
        double width = measurer.width(t.title, fontSize);
        // The title's rectangle spans the whole chord, while box spans only the width actually
        // drawn.
        t.titleRect = QRectF(centre.x() - titleRoom / 2, top, titleRoom, titleHeight);
        double height = titleHeight;
        if (withBytes) {
            t.bytes = bytes;
            width = std::max(width, bytesWidth);
            t.bytesRect = QRectF(centre.x() - bytesWidth / 2, top + titleHeight, bytesWidth, bytesHeight);
            height += bytesHeight;
        }
        t.box = QRectF(centre.x() - width / 2, top, width, height);
        return t;
    }
    return std::nullopt;
}

} // namespace ChartText

} // namespace ambertrove
