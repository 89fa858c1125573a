// Birth times the file system does not give, or gives as 0, fall back to the smaller of mtime and ctime.
#include "platform/FileStatus.hpp"
#include "support/TempDir.hpp"
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <vector>

namespace ambertrove::test {
namespace {

// known says whether the file system supplied a birth time, and kept is the seconds value
// birthSecondsOf is expected to return.
struct BirthCase {
    const char* name;
    bool known;
    std::int64_t birth, modified, changed;
    std::int64_t kept;
};

TEST(BirthTime, FallsBackToTheSmallerOfModifiedAndChanged) {
    constexpr std::int64_t kMay2021 = 1'620'000'000;
    constexpr std::int64_t kJan2024 = 1'704'067'200;
    // A birth time before 86,400 or below zero counts as absent even when known is set. When known
    // is false the birth field is ignored even if it holds a plausible value. A real birth time
    // later than mtime and ctime is kept as it is.
    for (const BirthCase& c : std::vector<BirthCase>{
             {"a real birth time is kept", true, kMay2021, kJan2024, kJan2024 + 5, kMay2021},
             {"a birth time after both is still kept", true, kJan2024, kMay2021, kMay2021, kJan2024},
             {"no birth time: mtime is smaller", false, 0, kMay2021, kJan2024, kMay2021},
             {"no birth time: ctime is smaller", false, 0, kJan2024, kMay2021, kMay2021},
             {"a birth time of 0 is no birth time", true, 0, kJan2024, kMay2021, kMay2021},
             {"a birth time on the epoch's first day is no birth time", true, 86'399, kMay2021, kJan2024,
              kMay2021},
             {"the epoch's second day is real", true, 86'400, kMay2021, kJan2024, 86'400},
             {"a negative birth time is no birth time", true, -1, kMay2021, kJan2024, kMay2021},
             {"an unknown birth's stale field is ignored", false, kMay2021, kJan2024, kJan2024 + 9, kJan2024},
             {"equal mtime and ctime", false, 0, kMay2021, kMay2021, kMay2021},
         })
        EXPECT_EQ(birthSecondsOf(c.known, c.birth, c.modified, c.changed), c.kept) << c.name;
}

TEST(BirthTime, AFileMadeNowHasARealBirthTime) {
    TempDir dir;
    const std::string file = dir.makeFile("new.txt", "x");
    FileStatus status;
    // A return of 0 means the status was read. AT_FDCWD makes a relative path resolve against the
    // current directory.
    ASSERT_EQ(readFileStatus(AT_FDCWD, file.c_str(), status), 0);
    EXPECT_GE(status.birthSeconds, kFirstRealUnixSecond);
    // The one-second allowance lets the birth and modification times land in neighbouring seconds.
    EXPECT_LE(status.birthSeconds, status.modifiedSeconds + 1);
}

} // namespace
} // namespace ambertrove::test
