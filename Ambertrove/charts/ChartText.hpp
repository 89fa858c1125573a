#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>

#include <map>
#include <optional>

namespace ambertrove {

namespace ChartText {

// The size line of a two-line label is drawn in QFont::Normal at this pixel size.
inline constexpr double kSizeLinePixels = 10;

} // namespace ChartText

// Measures chart text: titles in the semibold chart font, the size line in its own. Tests give a measurer
// of their own so that fitting is exact and needs no font.
class TextMeasurer {
public:
    TextMeasurer() = default;
    TextMeasurer(const TextMeasurer&) = delete;
    TextMeasurer& operator=(const TextMeasurer&) = delete;
    virtual ~TextMeasurer() = default;

    // The advance width of `text` in the semibold chart font of `fontSize` pixels.
    [[nodiscard]] virtual double width(const QString& text, double fontSize) const = 0;

    // The advance width of `text` in the size line's font. By default its width in the semibold font of
    // the same size, which is never narrower.
    [[nodiscard]] virtual double sizeLineWidth(const QString& text) const {
        return width(text, ChartText::kSizeLinePixels);
    }

    // The height of a line of the semibold chart font of `fontSize` pixels, and of a size line: what a
    // text drawn from the top of its rectangle takes. By default 1.25 times the size.
    [[nodiscard]] virtual double lineHeight(double fontSize) const { return 1.25 * fontSize; }
    [[nodiscard]] virtual double sizeLineHeight() const { return lineHeight(ChartText::kSizeLinePixels); }
};

// Measures with the fonts the chart is drawn with. Made on the thread that uses it (a layout makes one
// per build); a QGuiApplication must exist.
class FontTextMeasurer final : public TextMeasurer {
public:
    FontTextMeasurer() = default;
    [[nodiscard]] double width(const QString& text, double fontSize) const override;
    [[nodiscard]] double sizeLineWidth(const QString& text) const override;
    [[nodiscard]] double lineHeight(double fontSize) const override;
    [[nodiscard]] double sizeLineHeight() const override;

private:
    [[nodiscard]] const QFontMetricsF& titleMetrics(double fontSize) const;
    [[nodiscard]] const QFontMetricsF& sizeLineMetrics() const;

    mutable std::map<int, QFontMetricsF> m_metrics; // semibold, by pixel size
    mutable std::optional<QFontMetricsF> m_sizeLine;
};

namespace ChartText {

// The chart's font: the application's font at `pixelSize` logical pixels (rounded) and `weight`. Titles
// use QFont::DemiBold at 9 or 11, the size line QFont::Normal at 10.
[[nodiscard]] QFont font(double pixelSize, QFont::Weight weight);

// The number of user-perceived characters (grapheme clusters) of `text`.
[[nodiscard]] int characterCount(const QString& text);

// The longest form of `text` that fits `width` in the title font of `fontSize`: `text` itself when it
// fits; else its first and last characters around "…" (the first half rounded up), as many as fit; ""
// when "…" alone is too wide. Characters are grapheme clusters, so an emoji sequence or a letter with its
// combining marks is never split.
[[nodiscard]] QString fit(const QString& text, double width, double fontSize, const TextMeasurer& measurer);

// A name and its size line fitted inside a disc, centred on it.
struct DiscText {
    QString title;
    double fontSize = 11;
    std::optional<QString> bytes;
    // The title's line: as wide as the disc is along the line's edge farthest from the centre.
    QRectF titleRect;
    QRectF bytesRect; // the size line's, as wide as its text
    QRectF box;       // what the texts take together
};

// Every line of a disc's text stays this far inside the disc, clear of the outline drawn along its edge.
inline constexpr double kDiscMargin = 2;

// The texts centred inside the disc that `disc` bounds, each line no wider than the disc is along the line's
// edge farthest from the centre, less kDiscMargin: the name in 11 pixels when it fits whole, else in 9,
// shortened as much as it needs; `bytes` under it when it fits whole, else the name alone. None when not
// even "…" fits.
[[nodiscard]] std::optional<DiscText> fitInDisc(const QRectF& disc, const QString& name, const QString& bytes,
                                                const TextMeasurer& measurer);

} // namespace ChartText

} // namespace ambertrove
