/*
 * Tests SystemSampler and the readers it draws on (CPU ticks, meminfo, interface counters, mount
 * tables, file-system block figures) by pointing them at files written into a temporary folder.
 * The fixture writes a baseline for each source and gives the sampler a clock that returns the
 * fixture's own `now`, so a test writes new counters, calls advance() and samples again to get an
 * exact interval. Tables of cases run through parameterized suites. A sampler keeps its last
 * successful reading between sample() calls, and several tests use this to show what a failed
 * source leaves behind. A few tests read the real machine and check only ranges.
 */
#include "system/SystemSampler.hpp"
#include "base/AmbertroveError.hpp"
#include "base/PathText.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/CpuTicks.hpp"
#include "platform/MemoryInfo.hpp"
#include "platform/MountTable.hpp"
#include "platform/NetworkTotals.hpp"
#include "platform/PathResolution.hpp"
#include "support/BindMount.hpp"
#include "support/CaseName.hpp"
#include "support/ScriptFile.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ambertrove {

// Found by argument-dependent lookup, hence in the types' namespace; static keeps them to this file.
static void PrintTo(const ProcessInfoRow& row, std::ostream* out) {
    *out << "{" << row.id << ", \"" << row.name << "\", " << row.cpu << ", " << row.memory << "}";
}
// Prints only path, name, total and free, so gtest failure messages show those four fields of a
// volume.
static void PrintTo(const VolumeInfo& volume, std::ostream* out) {
    *out << "{" << volume.path << ", \"" << volume.name << "\", " << volume.total << ", " << volume.free
         << "}";
}

namespace {

using test::makeScript;
using test::TempDir;

// A machine made of fixture files, with a clock the test moves by hand.
class SystemSamplerTest : public ::testing::Test {
protected:
    // Gives each of the five sources a baseline: zero CPU ticks, 16 kB of memory, an empty
    // interface folder, a one-row process listing and an empty mount table. A test then changes
    // just the source it is about.
    SystemSamplerTest() {
        writeStat({0, 0, 0, 0, 0, 0, 0});
        // When a test leaves memory alone, this MemTotal shows up as a memoryTotal of 16 * 1024
        // bytes.
        writeMemInfo("MemTotal: 16 kB\nMemAvailable: 8 kB\n");
        dir.makeDir("net");
        // The columns are id, CPU percent, memory in kB and name. The sorting test shows this: a
        // memory of 1 becomes 1024.
        writeProcessListing("printf '  1 0.0 4 init\\n'\n");
        dir.makeFile("mountinfo", "");
    }

    // Points the five sources the tests control into the temporary folder.
    SystemSampler::Sources sources() {
        SystemSampler::Sources s;
        s.statFile = dir / "proc/stat";
        s.memInfoFile = dir / "proc/meminfo";
        s.interfaceFolder = dir / "net";
        s.mountTable = dir / "mountinfo";
        s.processListingCommand = dir / "ps";
        // Captures this and reads `now` when called, so advance() after the sampler is built still
        // changes the time it sees. The fixture must outlive the sampler.
        s.clock = [this] {
            return now;
        };
        return s;
    }

    // user nice system idle iowait irq softirq, then steal, guest and guest_nice as 0.
    void writeStat(const std::array<std::uint64_t, 7>& ticks) {
        // Once the loop adds its own leading space, two spaces follow "cpu", the layout the kernel
        // prints for the all-CPU line.
        std::string line = "cpu ";
        for (std::uint64_t tick : ticks)
            line += " " + std::to_string(tick);
        // The trailing zeros fill steal, guest and guest_nice. The cpu0 and intr lines carry other
        // numbers, so a reader that took the per-CPU line instead of the all-CPU line would give
        // wrong percentages.
        dir.makeFile("proc/stat", line + " 0 0 0\ncpu0 1 2 3 4 5 6 7 0 0 0\nintr 12345\n");
    }
    void writeMemInfo(const std::string& text) { dir.makeFile("proc/meminfo", text); }
    // An interface folder as sysfs shows it; one of a network device links "device" to the device.
    void writeInterface(const std::string& name, const char* flags, std::uint64_t received,
                        std::uint64_t sent, bool device = true) {
        // Each counter file ends with a newline, as sysfs attribute files do.
        dir.makeFile("net/" + name + "/flags", std::string(flags) + "\n");
        dir.makeFile("net/" + name + "/statistics/rx_bytes", std::to_string(received) + "\n");
        dir.makeFile("net/" + name + "/statistics/tx_bytes", std::to_string(sent) + "\n");
        // Counters can be rewritten for an interface that already exists. This check keeps the
        // existing device link instead of making it a second time.
        if (device && !PathResolution::entryExists(dir / ("net/" + name + "/device"))) {
            dir.makeDir("devices/" + name);
            // The relative target climbs from net/<name> to the folder's root, so the link
            // resolves to devices/<name> inside the same temporary folder.
            dir.makeSymlink("net/" + name + "/device", "../../devices/" + name);
        }
    }
    // The body becomes the script at dir/ps, which sources() names as the process listing command.
    void writeProcessListing(const std::string& body) { makeScript(dir, "ps", body); }
    // Seconds may be negative to move the clock back, as the ClockWentBackwards case does.
    void advance(double seconds) { now.sinceReferenceDate += seconds; }

    TempDir dir;
    // A fixed start makes sample.date comparable with ==.
    Date now = Date::fromUnixSeconds(1'700'000'000);
};

// CPU use over the interval between two readings.
struct CpuCase {
    const char* name;
    std::array<std::uint64_t, 7> before, after;
    // Percentages of the ticks that passed between the two readings, not of wall time. The test
    // advances 2 seconds, yet the expected figures come from tick counts alone.
    double user, system, cpu;
};

class SystemSamplerCpu : public SystemSamplerTest, public ::testing::WithParamInterface<CpuCase> {};

// The first reading has nothing to compare with, so its percentages are zero whatever the counters
// hold. The second reading measures the difference from it.
TEST_P(SystemSamplerCpu, MeasuresTheIntervalBetweenReadings) {
    const CpuCase& c = GetParam();
    SystemSampler sampler(sources());
    writeStat(c.before);
    const MonitorSample first = sampler.sample();
    EXPECT_EQ(first.cpu, 0);
    EXPECT_EQ(first.userCPU, 0);
    EXPECT_EQ(first.systemCPU, 0);
    writeStat(c.after);
    advance(2);
    const MonitorSample second = sampler.sample();
    EXPECT_NEAR(second.userCPU, c.user, 1e-9);
    EXPECT_NEAR(second.systemCPU, c.system, 1e-9);
    EXPECT_NEAR(second.cpu, c.cpu, 1e-9);
    EXPECT_TRUE(second.issues.empty());
}

// 2^32, which puts the user counter just below the point where a 32-bit counter wraps.
constexpr std::uint64_t k32 = 4294967296;

// In CounterWrapsPast32Bits, user falls from k32 - 6 to 10, which is read as a rise of 16 modulo
// 2^32. With system up 4 and idle unchanged, the interval is 20 ticks: user 80, system 20, cpu
// 100. SixtyFourBitCounters has the same rise of 16 without wrapping, plus 4 idle ticks, so cpu is
// 80. NothingChanged has zero ticks in the interval and reads 0 instead of dividing by zero.
// AllIdle adds 100 idle ticks and reads 0.
INSTANTIATE_TEST_SUITE_P(
    Ticks, SystemSamplerCpu,
    ::testing::Values(
        // user 40 (30 user + 10 nice), system 20 (10 + 5 irq + 5 softirq), idle 120 (100 + 20 iowait).
        CpuCase{"UserSystemIdle",
                {100, 0, 50, 1000, 0, 0, 0},
                {130, 10, 60, 1100, 20, 5, 5},
                40.0 / 180 * 100,
                20.0 / 180 * 100,
                60.0 / 180 * 100},
        CpuCase{"CounterWrapsPast32Bits", {k32 - 6, 0, 0, 0, 0, 0, 0}, {10, 0, 4, 0, 0, 0, 0}, 80, 20, 100},
        CpuCase{"SixtyFourBitCounters", {k32 - 6, 0, 0, 0, 0, 0, 0}, {k32 + 10, 0, 0, 4, 0, 0, 0}, 80, 0, 80},
        CpuCase{"NothingChanged", {5, 6, 7, 8, 9, 10, 11}, {5, 6, 7, 8, 9, 10, 11}, 0, 0, 0},
        CpuCase{"AllIdle", {5, 6, 7, 8, 9, 10, 11}, {5, 6, 7, 108, 9, 10, 11}, 0, 0, 0}),
    test::caseName<CpuCase>);

// When the stat file is gone, the reading reports one issue and zero CPU, but the earlier ticks
// stay as the baseline.
TEST_F(SystemSamplerTest, UnreadableCpuCountersKeepThePreviousReading) {
    SystemSampler sampler(sources());
    writeStat({100, 0, 0, 100, 0, 0, 0});
    (void)sampler.sample();
    ::unlink((dir / "proc/stat").c_str());
    const MonitorSample missing = sampler.sample();
    EXPECT_EQ(missing.issues, std::vector<std::string>{"CPU statistics are unavailable."});
    EXPECT_EQ(missing.cpu, 0);
    // The next reading is measured from the last one that succeeded.
    writeStat({130, 0, 0, 130, 0, 0, 0});
    const MonitorSample next = sampler.sample();
    EXPECT_TRUE(next.issues.empty());
    // From {100, 100} to {130, 130} there are 30 user ticks out of 60 in all, so user and cpu are
    // both 50.
    EXPECT_NEAR(next.userCPU, 50, 1e-9);
    EXPECT_NEAR(next.cpu, 50, 1e-9);
}

// One stat file text and the ticks readCpuTicks should return for it, or nullopt where there is no
// usable all-CPU line.
struct StatCase {
    const char* name;
    const char* text;
    std::optional<CpuTicks> ticks;
};

class CpuTicksFile : public ::testing::TestWithParam<StatCase> {};

TEST_P(CpuTicksFile, ReadsTheAllCpuLine) {
    TempDir dir;
    EXPECT_EQ(readCpuTicks(dir.makeFile("stat", GetParam().text)), GetParam().ticks);
}

// Full, "cpu 1 2 3 4 5 6 7 8 9 10", gives 1 + 2 = 3 user, 3 + 6 + 7 = 16 system and 4 + 5 = 9
// idle; columns 8, 9 and 10 add to none of these. FourColumns shows that four columns suffice,
// with the absent ones taken as zero, while TooFewColumns shows that three do not. AfterOtherLines
// picks the "cpu" line that comes after the intr and cpu0 lines.
INSTANTIATE_TEST_SUITE_P(
    Lines, CpuTicksFile,
    ::testing::Values(StatCase{"Full", "cpu  1 2 3 4 5 6 7 8 9 10\n", CpuTicks{3, 16, 9, 0}},
                      StatCase{"FourColumns", "cpu 1 2 3 4\n", CpuTicks{3, 3, 4, 0}},
                      StatCase{"AfterOtherLines", "intr 1\ncpu0 9 9 9 9\ncpu 1 1 1 1\n",
                               CpuTicks{2, 1, 1, 0}},
                      StatCase{"OnlyPerCpuLines", "cpu0 1 2 3 4\ncpu1 1 2 3 4\n", std::nullopt},
                      StatCase{"TooFewColumns", "cpu 1 2 3\n", std::nullopt},
                      StatCase{"NotANumber", "cpu 1 2 x 4\n", std::nullopt},
                      StatCase{"Empty", "", std::nullopt}),
    test::caseName<StatCase>);

// A file that cannot be opened gives nullopt, not an exception.
TEST(CpuTicksFile, MissingFileGivesNothing) {
    TempDir dir;
    EXPECT_EQ(readCpuTicks(dir / "none"), std::nullopt);
}

// Memory figures from meminfo.
struct MemoryCase {
    const char* name;
    const char* meminfo;
    // All five expected figures are in bytes.
    std::int64_t used, total, wired, compressed, cached;
};

class SystemSamplerMemory : public SystemSamplerTest, public ::testing::WithParamInterface<MemoryCase> {};

// A fresh sampler suffices here, because memory figures come from one reading, not from a
// difference between two.
TEST_P(SystemSamplerMemory, ReadsTheFigures) {
    const MemoryCase& c = GetParam();
    writeMemInfo(c.meminfo);
    const MonitorSample sample = SystemSampler(sources()).sample();
    EXPECT_EQ(sample.memoryUsed, c.used);
    EXPECT_EQ(sample.memoryTotal, c.total);
    EXPECT_EQ(sample.wired, c.wired);
    EXPECT_EQ(sample.compressed, c.compressed);
    EXPECT_EQ(sample.cached, c.cached);
    EXPECT_TRUE(sample.issues.empty());
}

// AllFigures: used is MemTotal minus MemAvailable, 16384 - 4096 = 12288 kB. Wired comes from
// Unevictable, compressed from Zswap (not Zswapped) and cached from Cached; MemFree is unused.
// AvailableAboveTotal clamps used at 0 instead of letting it go negative. ValuesWithoutUnit takes
// bare numbers as bytes, so 100 - 40 gives 60 with no factor of 1024, and the HugePages_Total line
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, SystemSamplerMemory,
    ::testing::Values(
        MemoryCase{
            "AllFigures",
            "MemTotal:       16384 kB\nMemFree:        1000 kB\nMemAvailable:    4096 kB\n"
            "Cached:          2048 kB\nUnevictable:       64 kB\nZswap:     128 kB\nZswapped: 512 kB\n",
            12288 * 1024, 16384 * 1024, 64 * 1024, 128 * 1024, 2048 * 1024},
        MemoryCase{"NoZswap", "MemTotal: 100 kB\nMemAvailable: 40 kB\nCached: 10 kB\nUnevictable: 1 kB\n",
                   60 * 1024, 100 * 1024, 1024, 0, 10 * 1024},
        MemoryCase{"AvailableAboveTotal", "MemTotal: 100 kB\nMemAvailable: 140 kB\n", 0, 100 * 1024, 0, 0, 0},
        MemoryCase{"NothingAvailable", "MemTotal: 100 kB\nMemAvailable: 0 kB\n", 100 * 1024, 100 * 1024, 0, 0,
                   0},
        MemoryCase{"ValuesWithoutUnit", "MemTotal: 100\nMemAvailable: 40\nHugePages_Total: 7\n", 60, 100, 0,
                   0, 0}),
    test::caseName<MemoryCase>);

// The three texts lack both keys, MemAvailable, and MemTotal respectively. Each yields the memory
// issue, the total from physicalMemory() and zero for the other figures, so both MemTotal and
// MemAvailable are required.
TEST_F(SystemSamplerTest, UnreadableMemoryStatisticsKeepThePhysicalMemory) {
    for (const char* meminfo : {"", "MemTotal: 100 kB\n", "MemFree: 1 kB\nMemAvailable: 40 kB\n"}) {
        writeMemInfo(meminfo);
        const MonitorSample sample = SystemSampler(sources()).sample();
        EXPECT_EQ(sample.issues, std::vector<std::string>{"Memory statistics are unavailable."}) << meminfo;
        EXPECT_EQ(sample.memoryTotal, physicalMemory());
        EXPECT_GT(sample.memoryTotal, 0);
        EXPECT_EQ(sample.memoryUsed, 0);
        EXPECT_EQ(sample.wired, 0);
        EXPECT_EQ(sample.compressed, 0);
        EXPECT_EQ(sample.cached, 0);
    }
}

// Network rates and running totals.
TEST_F(SystemSamplerTest, FirstSampleHasZeroRatesAndTotals) {
    // Counters of 5000 and 7000 already exist, yet with no earlier reading both the rates and the
    // running totals start at zero.
    writeInterface("eth0", "0x1003", 5000, 7000);
    const MonitorSample sample = SystemSampler(sources()).sample();
    EXPECT_EQ(sample.download, 0);
    EXPECT_EQ(sample.upload, 0);
    EXPECT_EQ(sample.received, 0);
    EXPECT_EQ(sample.sent, 0);
    EXPECT_EQ(sample.cpu, 0);
    // The sample is stamped with the injected clock's time.
    EXPECT_EQ(sample.date, now);
    EXPECT_TRUE(sample.issues.empty());
}

TEST_F(SystemSamplerTest, SumsTheInterfacesOfNetworkDevicesOnly) {
    // Traffic through a bridge, a veth pair or a tunnel is counted again on the device it leaves by; only
    // the interfaces of devices (Ethernet and Wi-Fi) are summed.
    struct Interface {
        const char* name;
        const char* flags;
        bool device;
        bool counted;
    };
    const Interface interfaces[] = {
        {"eth0", "0x1003", true, true},         {"wlan0", "0x1003", true, true},
        {"enp0s31f6", "0x1003", true, true},    {"lo", "0x9", false, false},
        {"docker0", "0x1003", false, false},    {"br0", "0x1003", false, false},
        {"veth1a2b3c", "0x1003", false, false}, {"tun0", "0x1091", false, false},
        {"wg0", "0x91", false, false},          {"virbr0", "0x1003", false, false},
    };
    std::uint64_t received = 0, sent = 0;
    // Doubling the byte count for each interface gives every interface a distinct share. Counting
    // any interface that should be skipped would therefore change the sums.
    std::uint64_t bytes = 1000;
    for (const Interface& i : interfaces) {
        // docker0 and eth0 share flags 0x1003 and differ only in the device link, so here that
        // link, not the flags, decides which interfaces are summed.
        writeInterface(i.name, i.flags, bytes, bytes / 10, i.device);
        if (i.counted) {
            received += bytes;
            sent += bytes / 10;
        }
        bytes *= 2;
    }
    EXPECT_EQ(readNetworkTotals(dir / "net"), (NetworkTotals{received, sent}));
    // An interface whose rx_bytes vanished mid-read is passed over without failing the whole
    // reading.
    writeInterface("gone", "0x1003", 0, 0);
    ::unlink((dir / "net/gone/statistics/rx_bytes").c_str());
    EXPECT_EQ(readNetworkTotals(dir / "net"), (NetworkTotals{received, sent}))
        << "an interface that went away";
    // A folder that does not exist is the failure case and gives nullopt.
    EXPECT_EQ(readNetworkTotals(dir / "none"), std::nullopt);
}

// Two seconds apart, eth0 gains 600 and wlan0 400 bytes received, 1000 in all, so download is 500
// per second. Sent gains 50 + 50 = 100, so upload is 50. The large changes on lo and docker0 leave
// no trace.
TEST_F(SystemSamplerTest, RatesAndTotalsCountTheDevicesOnly) {
    writeInterface("eth0", "0x1003", 1000, 100);
    writeInterface("wlan0", "0x1003", 2000, 200);
    writeInterface("lo", "0x9", 50000, 50000, false);
    writeInterface("docker0", "0x1003", 70000, 70000, false);
    SystemSampler sampler(sources());
    (void)sampler.sample();
    writeInterface("eth0", "0x1003", 1600, 150);
    writeInterface("wlan0", "0x1003", 2400, 250);
    writeInterface("lo", "0x9", 90000, 90000, false);
    writeInterface("docker0", "0x1003", 90000, 90000, false);
    advance(2);
    const MonitorSample sample = sampler.sample();
    EXPECT_EQ(sample.download, 500);
    EXPECT_EQ(sample.upload, 50);
    EXPECT_EQ(sample.received, 1000);
    EXPECT_EQ(sample.sent, 100);
}

// Received totals at successive readings, with the seconds since the previous one, and what each reading
// shows.
struct NetworkStep {
    // The received counter written to eth0; sent is set to half of it and is not checked.
    std::uint64_t total;
    // Seconds advanced before this step's reading; zero on a first step.
    double seconds;
    // download is in bytes per second; received is the running total since the first reading.
    std::int64_t download, received;
};

struct NetworkCase {
    const char* name;
    std::vector<NetworkStep> steps;
};

class SystemSamplerNetwork : public SystemSamplerTest, public ::testing::WithParamInterface<NetworkCase> {};

// One sampler carries its baseline across the steps, so each step's figures depend on the step
// before.
TEST_P(SystemSamplerNetwork, MeasuresRatesAndCountsTotals) {
    SystemSampler sampler(sources());
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const NetworkStep& step = GetParam().steps[i];
        writeInterface("eth0", "0x1003", step.total, step.total / 2);
        // Steps of 0.001 s and of -5 s are both measured as 0.01 s: 1000 bytes give 100000 per
        // second, and 10 bytes give 1000.
        advance(step.seconds);
        const MonitorSample sample = sampler.sample();
        EXPECT_EQ(sample.download, step.download) << "step " << i;
        EXPECT_EQ(sample.received, step.received) << "step " << i;
    }
}

// RateIsCutTowardZero: 1001 / 2 = 500.5 shows as 500. TotalWentDown: a drop from 4294967000 to 500
// counts as no traffic and becomes the new baseline, so the rise to 1500 counts 1000.
// TotalsAccumulate: 200 per second over 1 s, then 300 bytes over 2 s at 150, with received 200 +
// 300 = 500. HugeRateIsCapped: a rise of UINT64_MAX saturates both figures at INT64_MAX.
INSTANTIATE_TEST_SUITE_P(
    Steps, SystemSamplerNetwork,
    ::testing::Values(
        NetworkCase{"OneMillisecondCountsAsTenMilliseconds", {{0, 0, 0, 0}, {1000, 0.001, 100000, 1000}}},
        NetworkCase{"RateIsCutTowardZero", {{0, 0, 0, 0}, {1001, 2, 500, 1001}}},
        NetworkCase{"ClockWentBackwards", {{0, 0, 0, 0}, {10, -5, 1000, 10}}},
        NetworkCase{"TotalWentDown", {{4294967000, 0, 0, 0}, {500, 1, 0, 0}, {1500, 1, 1000, 1000}}},
        NetworkCase{"TotalsAccumulate", {{100, 0, 0, 0}, {300, 1, 200, 200}, {600, 2, 150, 500}}},
        NetworkCase{"HugeRateIsCapped", {{0, 0, 0, 0}, {18446744073709551615ull, 0, INT64_MAX, INT64_MAX}}}),
    test::caseName<NetworkCase>);

// Renaming the interface folder away makes the network reading fail. The failed reading reports
// its issue with zero rate and total and does not replace the 1000-byte baseline.
TEST_F(SystemSamplerTest, UnreadableInterfaceListKeepsThePreviousReading) {
    SystemSampler sampler(sources());
    writeInterface("eth0", "0x1003", 1000, 0);
    (void)sampler.sample();
    ::rename((dir / "net").c_str(), (dir / "net-away").c_str());
    advance(1);
    const MonitorSample missing = sampler.sample();
    EXPECT_EQ(missing.issues, std::vector<std::string>{"Network statistics are unavailable."});
    EXPECT_EQ(missing.download, 0);
    EXPECT_EQ(missing.received, 0);
    ::rename((dir / "net-away").c_str(), (dir / "net").c_str());
    writeInterface("eth0", "0x1003", 3000, 0);
    advance(1);
    // Two seconds since the last reading that succeeded.
    const MonitorSample next = sampler.sample();
    EXPECT_TRUE(next.issues.empty());
    // (3000 - 1000) bytes over 2 s.
    EXPECT_EQ(next.download, 1000);
    EXPECT_EQ(next.received, 2000);
}

// The process list and its failure.
TEST_F(SystemSamplerTest, ProcessesAreSortedByCpuKeepingTheListingOrderForTies) {
    // Expected order: d at 7.5, then b and e, tied at 5.0, in listing order, then a and c, tied at
    // 0.0. " bad line" has no numeric columns and is dropped.
    writeProcessListing(
        "printf ' 1 0.0 1 a\\n 2 5.0 1 b\\n 3 0.0 1 c\\n 4 7.5 1 d\\n 5 5.0 1 e\\n bad line\\n'\n");
    const MonitorSample sample = SystemSampler(sources()).sample();
    std::vector<std::int64_t> ids;
    for (const ProcessInfoRow& row : sample.processes)
        ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 2, 5, 1, 3}));
    // The memory column of 1 becomes 1024, kB turned into bytes.
    EXPECT_EQ(sample.processes.front(), (ProcessInfoRow{4, "d", 7.5, 1024}));
}

TEST_F(SystemSamplerTest, FailedProcessListingIsOneIssueAndTheRestStays) {
    // The script writes to stderr and exits 1. That text, without echo's newline, becomes the
    // sample's one issue.
    writeProcessListing("echo 'ps: cannot read the process table' >&2; exit 1\n");
    writeStat({10, 0, 10, 10, 0, 0, 0});
    writeInterface("eth0", "0x1003", 10, 10);
    dir.makeDir("vol");
    // A one-line mountinfo with an ext4 device mounted on the vol folder, which becomes the
    // sample's single volume.
    dir.makeFile("mountinfo", "30 1 8:1 / " + (dir / "vol") + " rw - ext4 /dev/sda1 rw\n");
    SystemSampler sampler(sources());
    (void)sampler.sample();
    writeStat({20, 0, 10, 20, 0, 0, 0});
    writeInterface("eth0", "0x1003", 110, 10);
    advance(1);
    const MonitorSample sample = sampler.sample();
    EXPECT_EQ(sample.issues, std::vector<std::string>{"ps: cannot read the process table"});
    EXPECT_TRUE(sample.processes.empty());
    // From {10, 0, 10, 10} to {20, 0, 10, 20} there are 10 user ticks out of 20, giving 50.
    // Download is (110 - 10) / 1 = 100, and memoryTotal is the fixture's 16 kB.
    EXPECT_NEAR(sample.cpu, 50, 1e-9);
    EXPECT_EQ(sample.memoryTotal, 16 * 1024);
    EXPECT_EQ(sample.download, 100);
    ASSERT_EQ(sample.volumes.size(), 1u);
    EXPECT_EQ(sample.volumes[0].path, dir / "vol");
}

// The launch failure's text is the command path followed by the system message for ENOENT.
TEST_F(SystemSamplerTest, MissingProcessListingCommandIsReportedByItsLaunchError) {
    SystemSampler::Sources s = sources();
    s.processListingCommand = dir / "no-such-command";
    const MonitorSample sample = SystemSampler(s).sample();
    EXPECT_EQ(sample.issues,
              std::vector<std::string>{s.processListingCommand + ": No such file or directory"});
}

// The expected list holds four issues: CPU, memory and network in that order, then an empty string
// from the listing that exited 1 without writing to stderr. The absent mount table adds no issue
// and just leaves volumes empty.
TEST_F(SystemSamplerTest, EveryReadingFailingGivesOneIssueEachInStepOrder) {
    SystemSampler::Sources s = sources();
    s.statFile = dir / "none/stat";
    s.memInfoFile = dir / "none/meminfo";
    s.interfaceFolder = dir / "none/net";
    s.mountTable = dir / "none/mountinfo";
    writeProcessListing("exit 1\n");
    const MonitorSample sample = SystemSampler(s).sample();
    EXPECT_EQ(sample.issues, (std::vector<std::string>{"CPU statistics are unavailable.",
                                                       "Memory statistics are unavailable.",
                                                       "Network statistics are unavailable.", ""}));
    EXPECT_TRUE(sample.volumes.empty());
}

// Volumes from a mount table.
// As df counts them: the total is the file system's size (df's Size), free what the user may write (Avail).
std::int64_t statvfsBytes(const std::string& path, bool total) {
    // Zero-initialized, so a failed statvfs, recorded by the EXPECT, yields 0 instead of garbage.
    struct statvfs values {};
    EXPECT_EQ(::statvfs(path.c_str(), &values), 0) << path;
    // Block counts are in f_frsize units. The total uses all blocks; free uses only those
    // available to unprivileged users.
    return static_cast<std::int64_t>((total ? values.f_blocks : values.f_bavail) * values.f_frsize);
}

// Total must match statvfs exactly and be positive, and importantAvailable must equal free.
void expectCapacityOf(const VolumeInfo& volume, const std::string& folder) {
    EXPECT_EQ(volume.total, statvfsBytes(folder, true));
    EXPECT_GT(volume.total, 0);
    // Free space moves while other tests write; it is checked loosely.
    EXPECT_NEAR(double(volume.free), double(statvfsBytes(folder, false)), 256.0 * 1024 * 1024);
    EXPECT_EQ(volume.importantAvailable, volume.free);
}

class VolumeMountTable : public ::testing::TestWithParam<const char*> {};

// Builds five mount lines from the format, one per device letter and minor number, then a line
// that is not a mount. Only the ext4 and xfs entries survive: proc and tmpfs are left out although
// their folders exist, and "missing" is left out because its folder was never made.
TEST_P(VolumeMountTable, ListsRealFileSystemsInTableOrder) {
    TempDir dir;
    dir.makeDir("vol one");
    dir.makeDir("data");
    dir.makeDir("proc");
    dir.makeDir("tmp");
    std::string table;
    std::string format = GetParam();
    char device = 'a';
    for (const auto& [target, type] :
         std::vector<std::pair<std::string, std::string>>{{"vol\\040one", "ext4"},
                                                          {"proc", "proc"},
                                                          {"missing", "ext4"},
                                                          {"data", "xfs"},
                                                          {"tmp", "tmpfs"}}) {
        // Each on a device of its own: one file system each.
        std::string line = format;
        // Each placeholder appears once per format line. The lengths 6, 4, 3 and 5 are those of
        // TARGET, TYPE, DEV and MINOR.
        line.replace(line.find("TARGET"), 6, dir.path() + "/" + target);
        line.replace(line.find("TYPE"), 4, type);
        // Distinct device letters and minor numbers keep the entries from being merged as one file
        // system.
        line.replace(line.find("DEV"), 3, std::string(1, device));
        line.replace(line.find("MINOR"), 5, std::to_string(device - 'a'));
        ++device;
        table += line + "\n";
    }
    table += "a line that is not a mount\n";
    const std::vector<VolumeInfo> volumes = VolumeInfo::mounted(dir.makeFile("table", table));
    ASSERT_EQ(volumes.size(), 2u);
    // The \040 octal escape in the table's target is decoded to a space, for both the path and the
    // name.
    EXPECT_EQ(volumes[0].path, dir / "vol one");
    EXPECT_EQ(volumes[0].name, "vol one");
    expectCapacityOf(volumes[0], dir / "vol one");
    EXPECT_EQ(volumes[1].path, dir / "data");
    EXPECT_EQ(volumes[1].name, "data");
    expectCapacityOf(volumes[1], dir / "data");
}

// The first format is a mountinfo line: major:minor, root, target, and the type after the " - "
// separator. The second is an mtab line of device, target, type and options, where MINOR only
// lands inside an option.
INSTANTIATE_TEST_SUITE_P(Formats, VolumeMountTable,
                         ::testing::Values("36 25 8:MINOR / TARGET rw,relatime shared:1 - TYPE /dev/sdDEV rw",
                                           "/dev/sdDEV TARGET TYPE rw,relatime,x-minor=MINOR 0 0"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             // Names the two instances by index, since the format strings contain
                             // spaces and cannot serve as test names.
                             return param.index == 0 ? std::string("MountInfo") : std::string("Mtab");
                         });

// One volume per file system: a file system mounted again, one of its folders mounted elsewhere (a bind
// mount) and the subvolumes of one btrfs device are the volume already listed.
TEST(VolumeInfo, AFileSystemIsListedOnceWhereverItIsMounted) {
    TempDir dir;
    std::string table;
    // Appends one mountinfo line with fixed mount and parent ids. A target other than "/" is
    // created under the temporary folder, and its full path is used.
    const auto add = [&](const std::string& device, const std::string& root, const std::string& target,
                         const std::string& type, const std::string& source) {
        const std::string at = target == "/" ? target : dir.makeDir(target);
        table +=
            "40 21 " + device + " " + root + " " + at + " rw,relatime - " + type + " " + source + " rw\n";
    };
    add("8:1", "/", "/", "ext4", "/dev/sda1");
    add("8:1", "/srv/www", "www", "ext4", "/dev/sda1"); // a bind mount of a folder of "/"
    add("8:17", "/", "data", "xfs", "/dev/sdb1");
    add("8:17", "/", "data-again", "xfs", "/dev/sdb1"); // the same device mounted twice
    add("0:45", "/@", "pool", "btrfs", "/dev/sdc1");    // subvolumes of one btrfs file system
    add("0:46", "/@home", "pool-home", "btrfs", "/dev/sdc1");
    add("8:49", "/photos", "early", "ext4", "/dev/sdd1"); // a folder bound before its whole volume
    add("8:49", "/", "whole", "ext4", "/dev/sdd1");
    add("0:52", "/", "share", "nfs4", "server:/export"); // without a block device: its number
    add("0:52", "/music", "music", "nfs4", "server:/export");
    add("0:53", "/", "other-share", "nfs4", "server:/export2");
    add("0:30", "/", "run", "tmpfs", "tmpfs");
    const std::optional<std::vector<std::string>> paths =
        MountTable::volumePaths(dir.makeFile("table", table));
    ASSERT_TRUE(paths);
    // Expected, in the order of each file system's first line: "/" for 8:1 without the www bind;
    // one data for 8:17; one pool for both btrfs subvolumes of /dev/sdc1 despite their numbers
    // 0:45 and 0:46; whole rather than early for 8:49, the mount of its root being kept over the
    // folder bound first; and share and other-share for the nfs numbers 0:52 and 0:53. The tmpfs
    // at run is not listed.
    EXPECT_EQ(*paths, (std::vector<std::string>{"/", dir / "data", dir / "pool", dir / "whole", dir / "share",
                                                dir / "other-share"}));
    const std::vector<VolumeInfo> volumes = VolumeInfo::mounted(dir / "table");
    ASSERT_EQ(volumes.size(), paths->size());
    // "/" is named Computer; the others take their folder's name.
    EXPECT_EQ(volumes[0].name, "Computer");
    EXPECT_EQ(volumes[3].name, "whole");
}

TEST(VolumeInfo, ABindMountIsNotAnotherVolume) {
    // Collects the paths of the volumes from this machine's default mount table.
    const auto paths = [] {
        std::vector<std::string> out;
        for (const VolumeInfo& v : VolumeInfo::mounted())
            out.push_back(v.path);
        return out;
    };
    TempDir dir;
    const std::string source = dir.makeDir("source");
    const std::string view = dir.makeDir("view");
    const std::vector<std::string> before = paths();
    // If the bind mount cannot be made, the test is skipped and reports why.
    const test::BindMount bind(source, view);
    if (!bind.made())
        GTEST_SKIP() << bind.why();
    const std::vector<MountTable::Mount> mounts =
        MountTable::mounts(MountTable::kOwnMounts).value_or(std::vector<MountTable::Mount>{});
    // Confirms the bind is in effect in the own mounts table before checking that the volume list
    // did not change.
    ASSERT_TRUE(std::any_of(mounts.begin(), mounts.end(), [&](const auto& m) { return m.target == view; }))
        << "the folder is a mount point now";
    EXPECT_EQ(paths(), before);
}

TEST(VolumeInfo, UnreadableMountTableGivesNoVolumes) {
    TempDir dir;
    EXPECT_TRUE(VolumeInfo::mounted(dir / "missing").empty());
    // The "x" default tells an empty list apart from nullopt: an empty table is a readable table
    // with no volumes.
    EXPECT_TRUE(
        MountTable::volumePaths(dir.makeFile("empty", "")).value_or(std::vector<std::string>{"x"}).empty());
}

TEST(VolumeInfo, ReadsTheVolumeHoldingAnyPath) {
    TempDir dir;
    const std::string folder = dir.makeDir("some/folder");
    // read() keeps the folder itself as the path, not its mount point, while the name comes from
    // the mount point.
    const std::optional<VolumeInfo> volume = VolumeInfo::read(folder);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->path, folder);
    const std::optional<std::string> mountPoint = MountTable::mountPointOf(folder);
    ASSERT_TRUE(mountPoint);
    // A temporary folder on the root's own file system is on the computer's volume.
    EXPECT_EQ(volume->name,
              *mountPoint == "/" ? std::string("Computer") : std::string(PathText::name(*mountPoint)));
    expectCapacityOf(*volume, folder);
    EXPECT_EQ(VolumeInfo::read(dir / "missing"), std::nullopt);
}

// "//" still counts as the root, a trailing slash is ignored, and "/mnt/Computer" gets the name
// Computer only from its last folder.
TEST(VolumeInfo, TheRootIsTheComputerAndEveryOtherVolumeItsFolderName) {
    struct Case {
        const char* mountPath;
        const char* name;
    };
    for (const Case& c : std::vector<Case>{{"/", "Computer"},
                                           {"//", "Computer"},
                                           {"/home", "home"},
                                           {"/media/usb stick/", "usb stick"},
                                           {"/mnt/Computer", "Computer"},
                                           {"/run/media/me/disk", "disk"}})
        EXPECT_EQ(VolumeInfo::nameOf(c.mountPath), c.name) << c.mountPath;

    // Read on its own, as the sidebar's meter does before any sample.
    const std::optional<VolumeInfo> root = VolumeInfo::read("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->path, "/");
    EXPECT_EQ(root->name, "Computer");
    expectCapacityOf(*root, "/");

    // Listed in a mount table, as the monitor and the volumes menu see it.
    TempDir dir;
    dir.makeDir("data");
    // An mtab-style table with "/" on the first line, so the root volume comes first.
    const std::string table =
        dir.makeFile("table", "/dev/sda1 / ext4 rw 0 0\n/dev/sda2 " + (dir / "data") + " xfs rw 0 0\n");
    const std::vector<VolumeInfo> volumes = VolumeInfo::mounted(table);
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].path, "/");
    EXPECT_EQ(volumes[0].name, "Computer");
    EXPECT_EQ(volumes[1].path, dir / "data");
    EXPECT_EQ(volumes[1].name, "data");
}

struct CapacityCase {
    std::int64_t total, free, used;
    double fraction;
};

TEST(VolumeInfo, UsedAndFraction) {
    // used is total minus free, but at least 0; fraction is used over total, and 0 when total is
    // 0. So {100, 150} gives 0 and 0, and {1, 0} gives 1 and 1.
    for (const CapacityCase& c : std::vector<CapacityCase>{{100, 25, 75, 0.75},
                                                           {0, 0, 0, 0},
                                                           {0, 10, 0, 0},
                                                           {100, 150, 0, 0},
                                                           {100, 0, 100, 1},
                                                           {1, 0, 1, 1}}) {
        VolumeInfo volume;
        volume.total = c.total;
        volume.free = c.free;
        EXPECT_EQ(volume.used(), c.used) << c.total << " " << c.free;
        EXPECT_DOUBLE_EQ(volume.fraction(), c.fraction) << c.total << " " << c.free;
    }
}

struct BlockCase {
    const char* name;
    std::uint64_t blocks, freeBlocks, available, blockSize;
    std::int64_t total, free, used;
    int percent;
};

TEST(VolumeInfo, BlocksAreMeasuredAsDfDoes) {
    // Size is the whole file system; the blocks reserved for root are neither used nor available, and the
    // percentage is used / (used + available) rounded up (df's Use%).
    for (const BlockCase& c : std::vector<BlockCase>{
             {"reserved blocks kept in the size", 1000, 300, 250, 4096, 1000 * 4096, 250 * 4096, 700 * 4096,
              74},
             {"nothing reserved", 1000, 300, 300, 4096, 1000 * 4096, 300 * 4096, 700 * 4096, 70},
             {"full for the user, room for root", 1000, 50, 0, 4096, 1000 * 4096, 0, 950 * 4096, 100},
             {"empty volume", 0, 0, 0, 4096, 0, 0, 0, 0},
             {"more available than free is taken as free", 1000, 100, 400, 512, 1000 * 512, 100 * 512,
              900 * 512, 90},
             {"free above the size", 1000, 2000, 2000, 4096, 1000 * 4096, 1000 * 4096, 0, 0},
         }) {
        // In the first case, used is 1000 - 300 = 700 blocks and available is 250, so 700 / 950 =
        // 73.7 %, rounded up to 74; free counts the 250 available blocks, not the 300 free ones.
        // When available exceeds the free blocks, free is capped at the 100 free blocks, giving
        // used 900 and 90 %. When the free blocks exceed the size, free is capped at 1000 and used
        // is 0.
        const VolumeInfo volume =
            VolumeInfo::fromBlocks("/v", "v", c.blocks, c.freeBlocks, c.available, c.blockSize);
        EXPECT_EQ(volume.total, c.total) << c.name;
        EXPECT_EQ(volume.free, c.free) << c.name;
        EXPECT_EQ(volume.used(), c.used) << c.name;
        EXPECT_EQ(volume.percentUsed(), c.percent) << c.name;
    }
}

struct StatvfsRow {
    const char* name;
    FileSystemBlocks values;
    DiskFigures df; // Size, Used, Avail and Use% as df prints them for these values
};

TEST(DiskFigures, MatchDfColumns) {
    constexpr std::int64_t kBlock = 4096;
    for (const StatvfsRow& c : std::vector<StatvfsRow>{
             // ext4 with its default 5 % root reserve: 66,052,000 blocks of 4 KiB, 25,088,000 available.
             {"ext4 with a 5 % reserve",
              {66'052'000, 28'390'600, 25'088'000, 4096},
              {66'052'000 * kBlock, 37'661'400 * kBlock, 25'088'000 * kBlock, 61}},
             {"no reserve", {1000, 400, 400, 4096}, {1000 * kBlock, 600 * kBlock, 400 * kBlock, 60}},
             {"a reserve rounds the percentage up",
              {1000, 100, 50, 1024},
              {1000 * 1024, 900 * 1024, 50 * 1024, 95}},
             {"a sliver used reads 1 %",
              {100'000, 99'999, 99'999, 4096},
              {100'000 * kBlock, kBlock, 99'999 * kBlock, 1}},
             {"nothing used", {1000, 1000, 950, 4096}, {1000 * kBlock, 0, 950 * kBlock, 0}},
             {"full for the user", {1000, 50, 0, 4096}, {1000 * kBlock, 950 * kBlock, 0, 100}},
             {"an empty file system", {0, 0, 0, 4096}, {0, 0, 0, 0}},
             {"a zero block size", {1000, 300, 250, 0}, {0, 0, 0, 0}},
             {"sizes past the signed range saturate",
              {std::uint64_t(1) << 62, 0, 0, 4096},
              {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), 0, 100}},
         }) {
        // ext4 case: used is 66,052,000 - 28,390,600 = 37,661,400 blocks, and 37,661,400 /
        // (37,661,400 + 25,088,000) = 60.02 %, rounded up to 61. One block used in 100,000 reads 1
        // %. A zero block size gives all zeros. 2^62 blocks of 4096 bytes is 2^74 bytes, past
        // int64, so size and used saturate at its maximum and the percent is 100.
        const DiskFigures figures = diskFigures(c.values);
        EXPECT_EQ(figures.total, c.df.total) << c.name;
        EXPECT_EQ(figures.used, c.df.used) << c.name;
        EXPECT_EQ(figures.available, c.df.available) << c.name;
        EXPECT_EQ(figures.percent, c.df.percent) << c.name;
        // A volume read from the same values shows the same columns.
        const VolumeInfo volume = VolumeInfo::fromBlocks("/v", "v", c.values);
        EXPECT_EQ(volume.total, c.df.total) << c.name;
        EXPECT_EQ(volume.used(), c.df.used) << c.name;
        EXPECT_EQ(volume.free, c.df.available) << c.name;
        EXPECT_EQ(volume.percentUsed(), c.df.percent) << c.name;
    }
}

// Checks against this machine's live statvfs for "/": total is all blocks, used is all blocks
// minus free blocks, and available is f_bavail, each times f_frsize.
TEST(DiskFigures, PercentOfThisMachineMatchesStatvfs) {
    struct statvfs values {};
    ASSERT_EQ(::statvfs("/", &values), 0);
    const DiskFigures figures =
        diskFigures(FileSystemBlocks{values.f_blocks, values.f_bfree, values.f_bavail, values.f_frsize});
    EXPECT_EQ(figures.total, std::int64_t(values.f_blocks * values.f_frsize));
    EXPECT_EQ(figures.used, std::int64_t((values.f_blocks - values.f_bfree) * values.f_frsize));
    EXPECT_EQ(figures.available, std::int64_t(values.f_bavail * values.f_frsize));
}

TEST(MonitorSample, EmptySampleIsNow) {
    const Date before = Date::now();
    const MonitorSample sample;
    // A default-constructed sample takes the current time.
    EXPECT_GE(sample.date, before);
    EXPECT_LE(sample.date, Date::now());
    EXPECT_EQ(sample.cpu + sample.userCPU + sample.systemCPU + sample.uptime, 0);
    // ORing the integer figures checks them all for zero in one expectation.
    EXPECT_EQ(sample.memoryUsed | sample.memoryTotal | sample.wired | sample.compressed | sample.cached, 0);
    EXPECT_EQ(sample.download | sample.upload | sample.received | sample.sent, 0);
    EXPECT_TRUE(sample.loadAverages.empty() && sample.processes.empty() && sample.volumes.empty() &&
                sample.issues.empty());
}

// One real reading of this machine: only sanity, its figures are the machine's.
TEST(SystemSampler, SamplesThisMachine) {
    // The first sample is discarded so the second has an interval for rates and CPU percentages.
    SystemSampler sampler;
    (void)sampler.sample();
    const MonitorSample sample = sampler.sample();
    EXPECT_GT(sample.uptime, 0);
    EXPECT_GT(sample.memoryTotal, 0);
    EXPECT_GE(sample.memoryUsed, 0);
    EXPECT_LE(sample.memoryUsed, sample.memoryTotal);
    EXPECT_FALSE(sample.loadAverages.empty());
    for (const double value : {sample.cpu, sample.userCPU, sample.systemCPU}) {
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 100);
    }
    EXPECT_LE(sample.userCPU + sample.systemCPU, sample.cpu + 1e-9);
    EXPECT_GE(sample.download, 0);
    EXPECT_GE(sample.received, 0);
    EXPECT_FALSE(sample.volumes.empty());
    for (const VolumeInfo& volume : sample.volumes) {
        EXPECT_GE(volume.fraction(), 0) << volume.path;
        EXPECT_LE(volume.fraction(), 1) << volume.path;
        EXPECT_FALSE(volume.name.empty());
    }
    // Process checks run only where the default listing command is executable.
    if (::access(SystemSampler::kProcessListingCommand, X_OK) == 0) {
        EXPECT_TRUE(sample.issues.empty()) << sample.issues.front();
        EXPECT_FALSE(sample.processes.empty());
        for (std::size_t i = 1; i < sample.processes.size(); ++i)
            EXPECT_GE(sample.processes[i - 1].cpu, sample.processes[i].cpu);
    }
}

// A reading whose process listing hangs ends once its task is cancelled, here as soon as the listing has
// started: it throws instead of waiting for the listing's time-out, and the listing is gone.
TEST_F(SystemSamplerTest, ACancelledReadingStopsWaitingForItsListingAndKillsIt) {
    const std::string pidFile = dir / "listing.pid";
    // The script records its shell's pid and then execs sleep, so the recorded pid is the listing
    // process itself.
    writeProcessListing("echo $$ > '" + pidFile + "'; exec sleep 300\n");
    SystemSampler sampler(sources());
    const auto listingPid = [&]() -> pid_t {
        try {
            const std::string text = readWholeFile(pidFile);
            // Returns 0 until the file ends with a newline, so a half-written pid is never parsed.
            // A file that does not exist yet throws system_error, which also reads as 0.
            if (!text.empty() && text.back() == '\n')
                return std::stoi(text);
        } catch (const std::system_error&) {
        }
        return 0;
    };
    // Reports cancellation once the listing has written its pid, that is, after it has started.
    const TaskCancellation listingStarted([&] { return listingPid() != 0; });
    EXPECT_THROW((void)sampler.sample(listingStarted), CancellationError);
    const pid_t pid = listingPid();
    ASSERT_NE(pid, 0);
    // Reaped before the reading returned: no such process any more.
    const int signalled = ::kill(pid, 0);
    const int error = errno;
    EXPECT_EQ(signalled, -1);
    EXPECT_EQ(error, ESRCH);
}

TEST_F(SystemSamplerTest, ACancelledReadingRunsNothing) {
    const std::string marker = dir / "listed";
    writeProcessListing("touch '" + marker + "'\n");
    SystemSampler sampler(sources());
    // A cancellation already set before sample() throws at once, and the absent marker shows the
    // listing script never ran.
    EXPECT_THROW((void)sampler.sample(TaskCancellation([] { return true; })), CancellationError);
    EXPECT_FALSE(PathResolution::entryExists(marker));
}

} // namespace
} // namespace ambertrove
