/*
 * Builds a benchmark harness around the real application: BenchWindow owns a QApplication, a
 * controller whose state files live in a temporary folder named for the benchmark and process, and
 * a shown main window, and on destruction releases them window first, then model, then deletes the
 * folder. waitFor and waitIdly run the event loop until a condition holds, and each flushes
 * deferred deletions after every pass. StallMeter fires a precise 5 ms timer on the GUI thread;
 * each tick records how late it came and the thread's CPU and run-queue time since the previous
 * tick, and start() sets the baselines those readings are measured from.
 */
#include "BenchWindow.hpp"

#include "BenchCommand.hpp"

#include "AppScreens.hpp"
#include "storage/MemoryPreferenceStore.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace ambertrove::bench {

namespace {

// QApplication takes argc by reference and keeps argv, so both live at namespace scope and outlive
// it rather than sitting on a caller's stack.
int g_argc = 1;
char g_name[] = "ambertrove-bench";
char* g_argv[] = {g_name, nullptr};

// The offscreen platform unless the caller chose one.
int& offscreenArguments() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // setenv's last argument 0 keeps a QT_QPA_PLATFORM already set, and this runs in the member
    // initializer so the variable exists before QApplication reads it.
    return g_argc;
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // For example, tv_sec 2 and tv_nsec 500000000 give 2000 + 500 = 2500 ms.
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// How long the calling thread has waited on a run queue, ready to run, in milliseconds (0 where the
// system does not tell).
double threadQueuedMs() {
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return 0;
    unsigned long long running = 0, waiting = 0;
    // The file's first two fields are time on a processor and time waiting on the run queue, in
    // nanoseconds; only the second is used, and only when both parsed (3000000 gives 3 ms).
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    return read == 2 ? double(waiting) / 1e6 : 0;
}

} // namespace

// Members initialise in declaration order, so the QApplication exists before the model and window
// that need it.
BenchWindow::BenchWindow(const char* name, bool monitor)
    : m_application(offscreenArguments(), g_argv)
    , m_state(std::filesystem::temp_directory_path() /
              ("ambertrove-bench-" + std::string(name) + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(m_state);
    AppEnvironment environment(SnapshotStore::inStateFolder(m_state.string()), m_state.string(), monitor,
                               std::make_shared<MemoryPreferenceStore>());
    m_model = std::make_unique<AppModel>(std::move(environment));
    m_window =
        std::make_unique<MainWindow>(*m_model, appScreens(), QStringList{QStringLiteral("ambertrove")});
    m_window->show();
}

// The window goes before the model it refers to; the error_code overload keeps a failed removal
// from throwing out of the destructor.
BenchWindow::~BenchWindow() {
    m_window.reset();
    m_model.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_state, ignored);
}

bool BenchWindow::scan(const std::string& path, const char* command) {
    m_model->startScan(std::filesystem::absolute(path).string(), false);
    // Waits until scanning stops with a result or an error; if neither appears, waitFor gives up
    // after its default 600 s and the message reads "no result".
    waitFor([&] { return !m_model->scanning() && (m_model->scan() || m_model->error()); });
    if (m_model->scan())
        return true;
    std::fprintf(stderr, "ambertrove-bench %s: the scan failed: %s\n", command,
                 m_model->error() ? m_model->error()->toStdString().c_str() : "no result");
    return false;
}

static void deleteLeftObjects() {
    // The window's event loop deletes what was left with deleteLater() once the event that left it is
    // handled; processEvents() never does, and a view left so would go on answering every change.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// done is checked before each pass, so a condition already true returns at once, and the time
// limit is only checked between passes.
bool waitFor(const std::function<bool()>& done, double giveUpSeconds) {
    const double start = nowSeconds();
    while (!done()) {
        if (secondsSince(start) > giveUpSeconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        deleteLeftObjects();
    }
    return true;
}

bool waitIdly(const std::function<bool()>& done, double giveUpSeconds) {
    const double start = nowSeconds();
    QTimer wake;
    wake.setSingleShot(true);
    while (!done()) {
        if (secondsSince(start) > giveUpSeconds)
            return false;
        // Restarting the single-shot timer each pass guarantees an event within about 5 ms, so a
        // blocking WaitForMoreEvents wakes to check done again.
        wake.start(5);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        deleteLeftObjects();
    }
    return true;
}

StallMeter::StallMeter() {
    m_clock.start();
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(kTickMilliseconds);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        // Readings become per-tick differences, so the last-tick values cover only the interval
        // that just ended.
        m_lastTickCpuMs = cpu - m_lastCpuMs;
        m_lastCpuMs = cpu;
        const double queued = threadQueuedMs();
        m_lastTickQueuedMs = queued - m_lastQueuedMs;
        m_lastQueuedMs = queued;
        // Stall is the gap between ticks minus the 5 ms interval: ticks 27 ms apart give 22, which
        // exceeds 15 and reaches onLongStall.
        const double stall = double(now - m_lastTick) / 1e6 - kTickMilliseconds;
        if (stall > 15 && onLongStall)
            onLongStall(stall);
        // A tick that comes early gives a negative stall, which cannot lift the maximum above the
        // 0 that start() sets.
        m_maxStallMs = std::max(m_maxStallMs, stall);
        m_lastTick = now;
    });
}

// Resetting the baselines here makes the first tick measure from this call, not from construction
// or an earlier run.
void StallMeter::start() {
    m_maxStallMs = 0;
    m_lastTick = m_clock.nsecsElapsed();
    m_lastCpuMs = threadCpuMs();
    m_lastQueuedMs = threadQueuedMs();
    m_ticker.start();
}

void StallMeter::stop() {
    // Stopping keeps maxStallMs and the last readings for the caller to read afterwards.
    m_ticker.stop();
}

} // namespace ambertrove::bench
