/*
 * Turns strings into what the widgets show: fonts, tooltips, labels without mnemonics, shortcut
 * captions, elided text, and dates and counts in the current locale. Wrapping is done by one
 * QTextLayout pass in wrappedLines, which wrappedLineCount and middleElidedLines both go through,
 * so a line count and an elided text agree on where lines break. middleElidedLines cuts only at
 * the offsets graphemeBoundaries gives. The functions keep no state except one static regular
 * expression.
 */
#include "widgets/ViewText.hpp"

#include "widgets/DateText.hpp"

#include "controller/Graphemes.hpp"

#include <QAction>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace ambertrove::ViewText {

QStringList wrappedLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // A width of zero or less is laid out as 1 pixel, so each line still gets a positive width.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        // Each line is cut from the original by its start and length, so spaces left at a break
        // stay in the line; middleElidedLines trims them.
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

namespace {
QStringList wrapped(const QString& text, const QFont& font, int width) {
    return wrappedLines(text, font, width);
}
} // namespace

QFont font(int pixelSize, QFont::Weight weight, double tracking) {
    QFont f;
    // A pixel size of zero or less becomes 1, since QFont does not take non-positive pixel sizes.
    f.setPixelSize(std::max(1, pixelSize));
    f.setWeight(weight);
    // Zero tracking leaves the font's own spacing alone rather than setting an absolute spacing of
    // 0.
    if (tracking != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

QString fromBytes(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QString plainToolTip(const QString& text) {
    // Empty text gives an empty string, so no tooltip shows at all.
    if (text.isEmpty())
        return {};
    // pre-wrap keeps the escaped text's runs of spaces and its line breaks as they are.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString withoutMnemonic(const QString& text) {
    QString doubled = text;
    doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return doubled;
}

QString withoutMnemonicMarks(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "a&&b" becomes "a&b" and "&File" becomes "File"; an "&" at the very end has nothing
        // after it and is kept.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

QString withShortcut(const QString& name, const QKeySequence& keys) {
    if (keys.isEmpty())
        return name;
    return name + QStringLiteral(" — ") + keys.toString(QKeySequence::NativeText);
}

QString withShortcut(const QAction& action) {
    return withShortcut(withoutMnemonicMarks(action.text()), action.shortcut());
}

QString elided(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode, int width) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    return metrics.elidedText(text, mode, width);
}

QString elided(const QFontMetricsF& metrics, const QString& text, Qt::TextElideMode mode, double width) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    return metrics.elidedText(text, mode, width);
}

QString abbreviatedDate(Date date) {
    if (!DateText::isReal(date))
        return QStringLiteral("—");
    // The locale's long date with the weekday dropped and the month's name shortened.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Removing the weekday with its separator turns, for example, "dddd, MMMM d, yyyy" into "MMMM
    // d, yyyy", and the next line makes it "MMM d, yyyy"; trimming removes any space left where
    // the weekday stood.
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Seconds are rounded to whole milliseconds; fromMSecsSinceEpoch gives local time, so the day
    // shown is the local one.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(date.unixSeconds() * 1000.0)));
    return locale.toString(time.date(), format.trimmed());
}

QString groupedCount(std::int64_t count) {
    return QLocale().toString(qlonglong(count));
}

int wrappedLineCount(const QString& text, const QFont& font, int width) {
    return std::max<int>(1, int(wrapped(text, font, width).size()));
}

QString middleElidedLines(const QString& text, const QFont& font, int width, int maxLines) {
    // A limit below 1 counts as 1.
    maxLines = std::max(1, maxLines);
    // Gives the wrapped candidate with each line trimmed and joined by newlines, or nothing when
    // it needs more than maxLines lines.
    const auto joined = [&](const QString& candidate) -> std::optional<QString> {
        const QStringList lines = wrapped(candidate, font, width);
        if (lines.size() > maxLines)
            return std::nullopt;
        QStringList trimmed;
        for (const QString& line : lines)
            trimmed << line.trimmed();
        return trimmed.join(QLatin1Char('\n'));
    };
    if (auto whole = joined(text))
        return *whole;
    const std::vector<qsizetype> bounds = graphemeBoundaries(text);
    // The number of whole characters is one less than the number of boundary offsets.
    const int count = int(bounds.size() - 1);
    // Keeps n characters around the "…", with the extra one at the head when n is odd: n = 5 keeps
    // the first 3 and the last 2.
    const auto shortened = [&](int n) {
        const int head = (n + 1) / 2;
        const int tail = n / 2;
        return text.left(bounds[std::size_t(head)]) + QStringLiteral("…") +
               text.mid(bounds[std::size_t(count - tail)]);
    };
    // The longest shortened form that still fits (more characters rarely take fewer lines).
    int lo = 0;
    // All count characters plus "…" are longer than the whole text, which already failed, so the
    // search stops one below.
    int hi = count - 1;
    // Kept when no shortened form fits, not even the one with n = 0.
    QString best = QStringLiteral("…");
    // With count 10: mid 4 fits (lo 5), mid 7 fails (hi 6), mid 5 fits (lo 6), mid 6 fails (hi 5),
    // and the result is the form that keeps 5 characters.
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (auto fits = joined(shortened(mid))) {
            best = *fits;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

} // namespace ambertrove::ViewText
