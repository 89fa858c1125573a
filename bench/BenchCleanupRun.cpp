// ambertrove-bench cleanup-run: stages N fresh small files of a temporary home through the real controller
// (scan, then the background staging of their paths), then moves them to that home's Trash as the window
// does (review, then the run, no backup), offscreen with the main window shown on the Cleanup screen. It
// prints
//   files=N run_seconds=X apply_ms=Y max_stall_ms=Z
// run_seconds: from the confirmation until the run's result is applied; apply_ms: the GUI thread's work
// that applied it (from waking up to waiting again); max_stall_ms: the longest time the window could not
// answer during the run and the second after it.
#include "BenchCommand.hpp"
#include "BenchHome.hpp"
#include "BenchWindow.hpp"

#include "controller/AppModel.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace ambertrove::bench {

namespace {

int runCleanupRun(const std::vector<std::string>& args) {
    const std::optional<std::size_t> files = filesArgument(args, 1000);
    if (!files) {
        std::fprintf(stderr, "usage: ambertrove-bench cleanup-run [--files N]\n");
        return 2;
    }
    const std::size_t count = *files;
    const BenchHome made("cleanup", count);
    const std::string& home = made.home;
    const std::vector<std::string>& paths = made.files;
    // The controller's policy and Trash are the current user's: this home's.
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", made.data.c_str(), 1);
    int status = 1;
    {
        BenchWindow bench("cleanup-run", false);
        AppModel& model = bench.model();
        model.setBackupBeforeCleanup(false);
        if (!bench.scan(home + "/docs", "cleanup-run"))
            return 1;
        model.stagePaths(paths, "bench");
        waitFor([&] { return !model.staging(); });
        if (model.queue().size() != count) {
            std::fprintf(stderr, "ambertrove-bench cleanup-run: %zu of %zu files staged\n",
                         model.queue().size(), count);
            return 1;
        }
        // As a person does: the Cleanup screen shows the queue, and its button asks for the review.
        model.setSection(AppSection::cleanup);
        waitFor([&] { return false; }, 0.5);
        model.requestCleanup();
        waitFor([&] { return model.cleanupRequest() != nullptr || (!model.cleaning() && model.error()); });
        if (!model.cleanupRequest()) {
            std::fprintf(stderr, "ambertrove-bench cleanup-run: no review\n");
            return 1;
        }

        // The GUI thread's work that applied the result: from the last tick of a 1 ms timer before the run
        // was seen to end (inside the apply) to the first tick after it.
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        double lastTick = nowSeconds();
        double endSeen = 0;
        bool armed = false; // once the run began
        double applyMs = -1;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double now = nowSeconds();
            if (endSeen > 0 && applyMs < 0)
                applyMs = (now - lastTick) * 1000;
            lastTick = now;
        });
        QObject::connect(&model, &AppModel::cleanupChanged, [&] {
            if (armed && endSeen == 0 && !model.cleaning())
                endSeen = nowSeconds();
        });
        ticker.start(1);

        StallMeter meter;
        const double start = nowSeconds();
        // AMBERTROVE_BENCH_TRACE names each long stall and when it happened.
        if (std::getenv("AMBERTROVE_BENCH_TRACE"))
            meter.onLongStall = [&](double stall) {
                std::fprintf(stderr, "stall %.1f ms (%.1f ms working) at %.3f s, cleaning=%d\n", stall,
                             meter.lastTickCpuMs(), secondsSince(start), int(model.cleaning()));
            };
        meter.start();
        model.confirmTrash(*model.cleanupRequest());
        if (std::getenv("AMBERTROVE_BENCH_TRACE"))
            std::fprintf(stderr, "confirmed in %.1f ms\n", secondsSince(start) * 1000);
        armed = model.cleaning();
        // As a window waits: a thread spinning here would take a processor from the run.
        waitIdly([&] { return !model.cleaning(); });
        const double runSeconds = secondsSince(start);
        // The window after the result: the rows of what was moved are laid out.
        const double after = nowSeconds();
        waitIdly([&] { return secondsSince(after) >= 1; });
        meter.stop();

        std::printf("files=%zu run_seconds=%.3f apply_ms=%.1f max_stall_ms=%.1f\n", count, runSeconds,
                    applyMs, meter.maxStallMs());
        if (model.receipts().size() != count)
            std::fprintf(stderr, "ambertrove-bench cleanup-run: %zu of %zu files moved%s%s\n",
                         model.receipts().size(), count, model.error() ? ": " : "",
                         model.error() ? model.error()->toStdString().c_str() : "");
        else
            status = 0;
    }
    return status;
}

} // namespace

// The command's name holds a dash, which the registration macro cannot spell.
const Registration cleanupRunCommand("cleanup-run", "cleanup-run [--files N]", runCleanupRun);

} // namespace ambertrove::bench
