/*
 * Formats dates for display. relative() picks the largest unit that fits: seconds, minutes and
 * hours come from elapsed seconds, years and months from whole calendar months in local time, and
 * weeks and days again from elapsed seconds. abbreviated() turns the locale's long date format
 * into a shorter one. Both show a dash for a non-finite date or one before kFirstRealUnixSecond.
 */
#include "widgets/DateText.hpp"

#include "platform/FileStatus.hpp"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstdint>

namespace ambertrove::DateText {

namespace {

QDateTime localTime(Date date) {
    // floor() rounds a fractional time toward the earlier millisecond, also before the epoch,
    // where truncation would round toward zero.
    return QDateTime::fromMSecsSinceEpoch(std::int64_t(std::floor(date.unixSeconds() * 1000.0)));
}

// Whole calendar months from `earlier` to `later` (not before it): a month counts once its day and time
// of day are reached.
int wholeMonths(const QDateTime& earlier, const QDateTime& later) {
    const QDate a = earlier.date();
    const QDate b = later.date();
    int months = (b.year() - a.year()) * 12 + (b.month() - a.month());
    // Example: from 31 January to 15 March the month difference is 2, less one because day 15
    // comes before day 31, giving 1.
    if (months > 0 && (b.day() < a.day() || (b.day() == a.day() && later.time() < earlier.time())))
        --months;
    // A later date that is really earlier gives a negative difference, clamped to 0.
    return std::max(0, months);
}

QString phrase(std::int64_t count, const char* unit, bool future) {
    const QString number = QLocale().toString(qlonglong(count));
    const QString words =
        number + QLatin1Char(' ') + QLatin1String(unit) + (count == 1 ? QString() : QStringLiteral("s"));
    return future ? QStringLiteral("in ") + words : words + QStringLiteral(" ago");
}

} // namespace

bool isReal(Date date) {
    const double unix = date.unixSeconds();
    return std::isfinite(unix) && unix >= double(kFirstRealUnixSecond);
}

QString relative(Date date, Date now) {
    if (!isReal(date))
        return QStringLiteral("—");
    const double seconds = now.secondsSince(date);
    if (!std::isfinite(seconds))
        return {};
    const bool future = seconds < 0;
    const double span = std::abs(seconds);
    if (span < 60)
        return phrase(std::int64_t(span), "second", future);
    if (span < 3600)
        return phrase(std::int64_t(span / 60), "minute", future);
    if (span < 86400)
        return phrase(std::int64_t(span / 3600), "hour", future);
    // The earlier of the two moments is always passed first, so wholeMonths() counts forward for
    // past and future dates alike.
    const QDateTime from = localTime(future ? now : date);
    const QDateTime to = localTime(future ? date : now);
    const int months = wholeMonths(from, to);
    if (months >= 12)
        return phrase(months / 12, "year", future);
    if (months >= 1)
        return phrase(months, "month", future);
    // Dates under one calendar month apart fall through to weeks and days of elapsed time; for
    // example, 20 days gives "2 weeks" and 6.9 days gives "6 days".
    const std::int64_t days = std::int64_t(span / 86400);
    if (days >= 7)
        return phrase(days / 7, "week", future);
    return phrase(days, "day", future);
}

QString abbreviated(Date date) {
    if (!isReal(date))
        return QStringLiteral("—");
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The long form without its weekday, its month name shortened.
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy]*"));
    // For a format such as "dddd, MMMM d, yyyy", the weekday and the separator after it are
    // removed, leaving "MMMM d, yyyy", which then becomes "MMM d, yyyy".
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // trimmed() removes whitespace left behind where a weekday stood at either end.
    return locale.toString(localTime(date).date(), format.trimmed());
}

} // namespace ambertrove::DateText
