// ambertrove-bench trash: stages small files in a temporary home, moves them to that home's Trash through
// the cleanup service and restores them all in one call, with a policy for each job as the application
// makes them: one for the staging, one for the move, one for the restore. The policy reads this system's
// own processes, as the application's does: a check of an entry looks for programs running from it.
#include "BenchCommand.hpp"
#include "BenchHome.hpp"

#include "cleanup/CleanupBatch.hpp"
#include "cleanup/CleanupEntry.hpp"
#include "cleanup/CleanupPolicy.hpp"
#include "cleanup/CleanupService.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "scan/DiskScanner.hpp"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace ambertrove::bench {

namespace {

int runTrash(const std::vector<std::string>& args) {
    const std::optional<std::size_t> files = filesArgument(args, 1000);
    if (!files) {
        std::fprintf(stderr, "usage: ambertrove-bench trash [--files N]\n");
        return 2;
    }
    const std::size_t count = *files;
    const BenchHome made("trash", count);
    const std::string& home = made.home;
    const std::string& data = made.data;

    CancellationFlag flag;
    const ScanResult scan = DiskScanner().scan(home + "/docs", flag);
    const auto policy = [&] {
        return CleanupPolicy(home, data);
    };
    const std::vector<std::string>& paths = made.files;
    double start = nowSeconds();
    const std::vector<CleanupEntry> entries =
        CleanupBatch::prepare(paths, scan, "bench", flag, {}, policy).entries;
    const double stageSeconds = secondsSince(start);

    // The policy alone: one made for the job and asked about every entry.
    start = nowSeconds();
    std::size_t allowed = 0;
    const CleanupPolicy jobPolicy = policy();
    for (const CleanupEntry& entry : entries)
        allowed += jobPolicy.rejection(entry.node.path) ? 0 : 1;
    const double policySeconds = secondsSince(start);

    FreedesktopTrash::Locations where;
    where.homeTrash = data + "/Trash";
    where.uid = ::getuid();
    const CleanupService service(std::make_shared<FreedesktopTrash>(where), policy);
    start = nowSeconds();
    const CleanupOutcome outcome = service.moveToTrash(entries, true);
    const double trashSeconds = secondsSince(start);

    start = nowSeconds();
    std::size_t restored = 0;
    for (const std::exception_ptr& failure : service.restoreAll(outcome.receipts))
        restored += failure ? 0 : 1;
    const double restoreSeconds = secondsSince(start);

    std::printf("files=%zu staged_seconds=%.3f allowed=%zu policy_seconds=%.3f trashed=%zu refused=%zu "
                "trash_seconds=%.3f restored=%zu restore_seconds=%.3f\n",
                count, stageSeconds, allowed, policySeconds, outcome.receipts.size(), outcome.errors.size(),
                trashSeconds, restored, restoreSeconds);
    return 0;
}

} // namespace

AMBERTROVE_BENCH_COMMAND(trash, "trash [--files N]", runTrash);

} // namespace ambertrove::bench
