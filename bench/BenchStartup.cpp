// ambertrove-bench startup: how long the real program takes from its start to its first painted window, over
// a state folder that holds 20 saved scans of 100,000 entries each and a cleanup queue of 1,000 entries,
// made in a temporary home of its own. One start warms the caches, then the median of the measured starts
// is printed:
//   startup_ms=X
// Each start's time and the best go to stderr.
//
// With --beside N the state folder holds instead N entries stored beside the queue, each listed by a move to
// the Trash that was killed, whose items are neither in their places nor in the Trash (emptied since): the
// start's look into the Trash for them runs on the state thread. Each start is then asked to quit (SIGTERM)
// as soon as it has painted; an orderly quit waits for that look, so the time to its end is the start's
// whole work (the state is written again before each start). One more start is left running until the
// queue file is written again (the entries let go), and one after it shows what a start costs then:
//   beside=N queue_bytes=B startup_ms=X exit_ms=Y written_before_quit=W/R let_go_ms=Z|none
//   queue_bytes_after=B2 next_exit_ms=Y2
// The program reports its first painted frame through
// FirstPaintReport's variable, a test hook: only a program built with them (AMBERTROVE_TEST_HOOKS, as
// `make bench` builds it) can be measured. It runs on the offscreen platform unless the caller chose
// another.
#include "BenchCommand.hpp"
#include "SyntheticScan.hpp"

#include "controller/StateFiles.hpp"
#include "platform/VolumeIdentity.hpp"
#include "snapshots/SnapshotStore.hpp"
#include "storage/AppStorage.hpp"
#include "testprobe/FirstPaintReport.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace ambertrove::bench {

namespace {

constexpr int kSavedScans = 20;
constexpr std::size_t kScanEntries = 100'000;
constexpr std::size_t kQueueEntries = 1'000;
constexpr int kDefaultRuns = 5;
constexpr double kGiveUpSeconds = 60;
// How long a start over entries beside the queue is waited for to write its queue file again.
constexpr double kLetGoSeconds = 20;

namespace fs = std::filesystem;

long long steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The program built beside this one: build/bench/ambertrove-bench and build/Ambertrove/ambertrove.
fs::path defaultProgram() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "Ambertrove" / "ambertrove";
}

// A staged file as the cleanup queue keeps it.
CleanupEntry queuedFile(const std::string& home, std::size_t i) {
    CleanupEntry e;
    const std::string folder = home + "/Projects/archive-" + std::to_string(i / 100);
    e.node.path = folder + "/build output " + std::to_string(i) + ".o";
    e.node.parent = folder;
    e.node.logicalSize = 40'000 + std::int64_t(i % 977) * 131;
    e.node.allocatedSize = (e.node.logicalSize + 4095) / 4096 * 4096;
    e.node.ownLogicalSize = e.node.logicalSize;
    e.node.ownAllocatedSize = e.node.allocatedSize;
    e.node.fileCount = 1;
    e.node.modified = Date::fromUnixSeconds(1'600'000'100 + std::int64_t(i));
    e.node.created = e.node.modified;
    e.node.accessed = e.node.modified;
    e.node.identity = FileIdentity{2049,
                                   1'000'000 + i,
                                   e.node.logicalSize,
                                   1'600'000'100 + std::int64_t(i),
                                   0,
                                   1'600'000'300 + std::int64_t(i),
                                   0,
                                   0100644,
                                   1};
    e.identities.emplace(e.node.path, e.node.identity);
    e.stagedAt = Date::fromUnixSeconds(1'700'000'000);
    e.reason = "Not opened for over a year";
    return e;
}

// The state folder of the measured program, where the program looks for it.
std::string stateFolderOf(const std::string& home) {
    return AppStorage::resolve(AppStorage::applicationSupport(home + "/.local/share", home));
}

// The home of the measured program: its state folder with `beside` entries stored beside the queue, listed
// by a move that was killed, whose items are in no place and no Trash: their folders are there, on the
// home's file system, and so is the home's Trash, emptied.
void prepareBesideHome(const std::string& home, std::size_t beside) {
    const std::string state = stateFolderOf(home);
    (void)AppStorage::openPrivateFolder(state, 1, true);
    for (const char* folder :
         {"/.local/share/Trash", "/.local/share/Trash/files", "/.local/share/Trash/info"})
        fs::create_directories(home + folder);
    fs::permissions(home + "/.local/share/Trash", fs::perms::owner_all, fs::perm_options::replace);
    const std::int32_t device = FileIdentity::read(home).first.device;
    // As staging records it, so that the look compares it as it does for the program's own entries.
    const std::optional<std::string> volume = VolumeIdentity::of(home, device);
    std::vector<CleanupEntry> entries;
    entries.reserve(beside);
    for (std::size_t i = 0; i < beside; ++i) {
        CleanupEntry e = queuedFile(home, i);
        e.node.identity.device = device;
        e.identities.clear();
        e.identities.emplace(e.node.path, e.node.identity);
        e.reason = "Move to Trash";
        e.unqueued = true;
        e.volume = volume;
        fs::create_directories(*e.node.parent);
        entries.push_back(std::move(e));
    }
    StateFiles(state, std::make_shared<SystemClock>())
        .save(StateFiles::State{{}, std::nullopt, {}, {}, std::nullopt, std::move(entries)});
}

// The home of the measured program: its state folder where the program looks for it, with the saved scans
// and the queue.
void prepareHome(const std::string& home) {
    const std::string state = stateFolderOf(home);
    (void)AppStorage::openPrivateFolder(state, 1, true);
    const double start = nowSeconds();
    const ScanResult scan = syntheticScan(kScanEntries, true);
    SnapshotStore store = SnapshotStore::inStateFolder(state);
    for (int i = 0; i < kSavedScans; ++i)
        (void)store.save(scan, "Saved scan " + std::to_string(i + 1));
    std::vector<CleanupEntry> queue;
    queue.reserve(kQueueEntries);
    for (std::size_t i = 0; i < kQueueEntries; ++i)
        queue.push_back(queuedFile(home, i));
    StateFiles(state, std::make_shared<SystemClock>()).save(queue, {}, {});
    std::fprintf(stderr, "state folder %s: %d saved scans of %zu entries, %zu queued, made in %.1f s\n",
                 state.c_str(), kSavedScans, scan.nodes.size(), kQueueEntries, secondsSince(start));
}

// The caller's environment with the home and the report's file replaced.
std::vector<std::string> childEnvironment(const std::string& home, const std::string& report) {
    std::vector<std::string> out;
    const auto replaced = [](std::string_view entry) {
        for (const char* name : {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=",
                                 "AmbertroveTestStateDirectory=", "AmbertroveFirstPaintFile="})
            if (entry.starts_with(name))
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e))
            out.emplace_back(*e);
    out.push_back("HOME=" + home);
    out.push_back("XDG_DATA_HOME=" + home + "/.local/share");
    out.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    out.push_back("XDG_CACHE_HOME=" + home + "/.cache");
    out.push_back(std::string(FirstPaintReport::kVariable) + "=" + report);
    if (!std::getenv("QT_QPA_PLATFORM"))
        out.emplace_back("QT_QPA_PLATFORM=offscreen");
    return out;
}

// The monotonic time the report holds, or -1 while it is not there.
long long reportedPaint(const std::string& report) {
    std::ifstream in(report);
    std::string line;
    if (!std::getline(in, line) || !line.starts_with("first_paint_ns="))
        return -1;
    return std::stoll(line.substr(std::strlen("first_paint_ns=")));
}

// What one start took, in milliseconds from its start.
struct StartTimes {
    double paint = 0;
    // To the end of an orderly quit asked for once it painted (or once the queue file was written again).
    double exit = 0;
    // To the queue file written again, when the start waited for it and it was.
    std::optional<double> saved;
    // The queue file was written again before the program ended.
    bool written = false;
};

// How a start is ended once it has painted.
enum class Ending {
    // Killed at once.
    kill,
    // Asked to quit (SIGTERM), which waits for the state thread.
    quit,
    // Asked to quit once the queue file is written again, or after kLetGoSeconds.
    quitOnceSaved,
};

// The identity of the queue file: it changes when the file is written again.
std::optional<std::pair<std::uintmax_t, std::uintmax_t>> queueFileIdentity(const std::string& home) {
    struct stat st {};
    if (::stat((stateFolderOf(home) + "/" + std::string(StateFiles::kQueueFile)).c_str(), &st) != 0)
        return std::nullopt;
    return std::pair<std::uintmax_t, std::uintmax_t>(st.st_ino, std::uintmax_t(st.st_size));
}

// One start of the program, ended as `ending` says once it has painted.
StartTimes startOnce(const std::string& program, const std::string& home, Ending ending = Ending::kill) {
    const std::string report = home + "/first-paint";
    const std::string log = home + "/program.log";
    fs::remove(report);
    const std::vector<std::string> environment = childEnvironment(home, report);
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::string programCopy = program;
    char* argv[] = {programCopy.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    const auto queueBefore = queueFileIdentity(home);
    pid_t child = 0;
    const long long started = steadyNanoseconds();
    const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));

    long long painted = -1;
    bool ended = false;
    int status = 0;
    const double giveUp = nowSeconds() + kGiveUpSeconds;
    while (painted < 0 && !ended && nowSeconds() < giveUp) {
        ::usleep(1000);
        painted = reportedPaint(report);
        ended = ::waitpid(child, &status, WNOHANG) == child;
    }
    StartTimes times;
    if (!ended && painted >= 0 && ending == Ending::quitOnceSaved) {
        const double waitUntil = nowSeconds() + kLetGoSeconds;
        while (queueFileIdentity(home) == queueBefore && nowSeconds() < waitUntil &&
               ::waitpid(child, &status, WNOHANG) == 0)
            ::usleep(1000);
        if (queueFileIdentity(home) != queueBefore)
            times.saved = double(steadyNanoseconds() - started) / 1e6;
    }
    if (!ended && painted >= 0 && ending != Ending::kill) {
        ::kill(child, SIGTERM);
        const double waitUntil = nowSeconds() + kGiveUpSeconds;
        while (!ended && nowSeconds() < waitUntil) {
            ended = ::waitpid(child, &status, WNOHANG) == child;
            if (!ended)
                ::usleep(1000);
        }
        times.exit = double(steadyNanoseconds() - started) / 1e6;
        if (!ended)
            std::fprintf(stderr, "the program did not end within %.0f s of being asked to quit\n",
                         kGiveUpSeconds);
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    times.written = queueFileIdentity(home) != queueBefore;
    if (painted < 0) {
        std::ifstream in(log);
        std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
        throw std::runtime_error(ended ? "the program ended without painting its window"
                                       : "the program reported no painted window in time (a program built "
                                         "without the test hooks never reports it)");
    }
    times.paint = double(painted - started) / 1e6;
    return times;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.size() % 2 ? times[times.size() / 2]
                            : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
}

// The starts over a state folder with `beside` entries beside the queue whose items are gone for good.
int runBesideStarts(const std::string& program, const std::string& home, std::size_t beside, int runs) {
    std::vector<double> paints, exits;
    int written = 0;
    std::uintmax_t bytes = 0;
    // The first start warms the caches; each meets the whole state, written again before it.
    for (int i = 0; i <= runs; ++i) {
        prepareBesideHome(home, beside);
        bytes = queueFileIdentity(home).value_or(std::pair<std::uintmax_t, std::uintmax_t>()).second;
        const StartTimes times = startOnce(program, home, Ending::quit);
        std::fprintf(stderr, "%s: painted %.1f ms, ended %.1f ms%s\n",
                     i == 0 ? "warm-up start" : ("start " + std::to_string(i)).c_str(), times.paint,
                     times.exit, times.written ? ", the queue file written before the quit" : "");
        if (i == 0)
            continue;
        paints.push_back(times.paint);
        exits.push_back(times.exit);
        written += times.written ? 1 : 0;
    }
    prepareBesideHome(home, beside);
    const StartTimes settling = startOnce(program, home, Ending::quitOnceSaved);
    std::fprintf(stderr, "a start left running: painted %.1f ms, queue file written %s, ended %.1f ms\n",
                 settling.paint, settling.saved ? (std::to_string(*settling.saved) + " ms").c_str() : "never",
                 settling.exit);
    const auto bytesAfter = queueFileIdentity(home);
    const StartTimes next = startOnce(program, home, Ending::quit);
    std::fprintf(stderr, "the start after it: painted %.1f ms, ended %.1f ms\n", next.paint, next.exit);
    std::printf(
        "beside=%zu queue_bytes=%ju startup_ms=%.1f exit_ms=%.1f written_before_quit=%d/%d let_go_ms=%s "
        "queue_bytes_after=%ju next_exit_ms=%.1f\n",
        beside, bytes, median(paints), median(exits), written, runs,
        settling.saved ? std::to_string(int(*settling.saved)).c_str() : "none",
        bytesAfter ? bytesAfter->second : 0, next.exit);
    return 0;
}

int runStartup(const std::vector<std::string>& args) {
    std::string program = defaultProgram().string();
    int runs = kDefaultRuns;
    bool keep = false;
    std::size_t beside = 0;
    bool understood = true;
    for (std::size_t k = 0; k < args.size() && understood; ++k) {
        if (args[k] == "--program" && k + 1 < args.size())
            program = args[++k];
        else if (args[k] == "--runs" && k + 1 < args.size())
            runs = std::max(1, std::atoi(args[++k].c_str()));
        else if (args[k] == "--beside" && k + 1 < args.size())
            beside = std::size_t(std::max(1L, std::atol(args[++k].c_str())));
        else if (args[k] == "--keep")
            keep = true;
        else
            understood = false;
    }
    if (!understood) {
        std::fprintf(stderr,
                     "usage: ambertrove-bench startup [--program PATH] [--runs N] [--beside N] [--keep]\n");
        return 2;
    }
#ifndef AMBERTROVE_TEST_HOOKS
    // The program built beside this one has no first paint's report to read.
    if (program == defaultProgram().string()) {
        std::fprintf(stderr, "ambertrove-bench startup: the program is built without its test hooks, so it "
                             "does not report its first paint (configure with -DAMBERTROVE_TEST_HOOKS=ON, "
                             "as `make bench` does)\n");
        return 1;
    }
#endif
    if (::access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "ambertrove-bench startup: no program at %s (--program PATH names it)\n",
                     program.c_str());
        return 1;
    }
    const char* base = std::getenv("TMPDIR");
    std::string home = std::string(base && *base ? base : "/tmp") + "/ambertrove-bench-startup-XXXXXX";
    if (!::mkdtemp(home.data()))
        throw std::runtime_error("cannot make a temporary folder");
    struct Cleanup {
        std::string home;
        bool keep;
        ~Cleanup() {
            if (keep) {
                std::fprintf(stderr, "the home is kept: %s\n", home.c_str());
                return;
            }
            std::error_code ignored;
            fs::remove_all(home, ignored);
        }
    } cleanup{home, keep};

    if (beside > 0)
        return runBesideStarts(program, home, beside, runs);
    prepareHome(home);
    const double warm = startOnce(program, home).paint;
    std::fprintf(stderr, "warm-up start: %.1f ms\n", warm);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(startOnce(program, home).paint);
        std::fprintf(stderr, "start %d: %.1f ms\n", i + 1, times.back());
    }
    const double middle = median(times);
    std::fprintf(stderr, "median of %d starts (printed): %.1f ms, best %.1f ms\n", runs, middle,
                 *std::min_element(times.begin(), times.end()));
    std::printf("startup_ms=%.1f\n", middle);
    return 0;
}

} // namespace

AMBERTROVE_BENCH_COMMAND(startup, "startup [--program PATH] [--runs N] [--beside N] [--keep]", runStartup);

} // namespace ambertrove::bench
