// The Trash record reader: no input makes it do anything but read or refuse, and what it reads, written
// again in this program's own form, reads back as the same path and moment.
#include "FuzzRoundTrip.hpp"
#include "platform/FreedesktopTrash.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace ambertrove;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A zone without changes of the clocks, where every moment has one local time to write back.
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<FreedesktopTrash::RecordFields> record = FreedesktopTrash::readRecord(text);
    if (!record)
        return 0;
    const std::time_t seconds = static_cast<std::time_t>(record->deletedAt);
    std::tm utc{};
    if (!::gmtime_r(&seconds, &utc))
        fuzz::failed("a date read has no calendar form");
    // Four digits of year whatever the year (strftime's "%Y" writes year 23 as "23").
    char date[64];
    const int length = std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900,
                                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    const std::optional<FreedesktopTrash::RecordFields> again = FreedesktopTrash::readRecord(
        FreedesktopTrash::recordText(record->path, std::string_view(date, std::size_t(length))));
    if (!again)
        fuzz::failed("a record written from one read is refused");
    if (again->path != record->path || again->deletedAt != record->deletedAt)
        fuzz::failed("a record written from one read reads otherwise");
    return 0;
}
