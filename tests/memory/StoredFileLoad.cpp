// ambertrove-stored-file-load: loads stored files as the program does and tells how much the peak resident
// size grew meanwhile. A process of its own for each measure, started afresh (never a fork of a test that
// has freed memory it still holds, which a load would reuse unseen).
//
//   ambertrove-stored-file-load state FOLDER    the state folder, through StateFiles::load()
//   ambertrove-stored-file-load scan FOLDER     the one saved scan of a Snapshots folder: catalog, then load
//
// Prints one line: the growth in KiB, the bytes the loaded scan's table holds (0 for the state), and what
// the load said. Files that the program refuses are refused here alike; that is an outcome, not a failure.
#include "base/AmbertroveError.hpp"
#include "cleanup/BackupReceipt.hpp"
#include "cleanup/CleanupJson.hpp"
#include "controller/StateFiles.hpp"
#include "model/ScanJson.hpp"
#include "snapshots/SnapshotStore.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ambertrove;

namespace {

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"), or -1.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Sets the peak back to what is resident now; false where the kernel does not let it.
bool resetPeak() {
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (!file)
        return false;
    const bool written = std::fputs("5", file) >= 0;
    return std::fclose(file) == 0 && written;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

const std::string kRecordId = "0FFFFFFF-0000-0000-0000-00000000000A";

std::string loadState(const std::string& folder) {
    StateFiles files(folder, std::make_shared<SystemClock>());
    const StateFiles::Loaded loaded = files.load();
    std::string outcome = std::to_string(loaded.queue.size()) + " queued, " +
                          std::to_string(loaded.receipts.size()) + " receipts, " +
                          std::to_string(loaded.backups.size()) + " backups";
    for (const QString& message : loaded.messages)
        outcome += "; " + message.toStdString();
    return outcome;
}

std::string loadScan(const std::string& folder, std::size_t& tableBytes) {
    const SnapshotStore store(folder);
    const SnapshotCatalog catalog = store.catalog();
    if (catalog.records.empty())
        return "no saved scan listed";
    try {
        const ScanResult scan = store.load(catalog.records.front());
        tableBytes = scan.nodes.memoryBytes();
        return "accepted: " + std::to_string(scan.nodes.recordCount()) + " records, " +
               std::to_string(scan.issues.size()) + " issues";
    } catch (const DecodingError& error) {
        return "refused: " + error.detail();
    } catch (const std::exception& error) {
        return std::string("failed: ") + error.what();
    }
}

// Loads small sound files of the same kind first, so that the code and the allocator's first arenas that
// any load needs are in place before the measure.
void warmUp(const std::string& kind, const std::string& folder) {
    const std::string warm = folder + ".warm";
    ::mkdir(warm.c_str(), 0700);
    if (kind == "state") {
        CleanupEntry entry;
        entry.node.path = "/a";
        entry.node.children = {"/a/b"};
        entry.identities["/a"] = {};
        writeFile(warm + "/cleanup.json", CleanupJson::encodeEntries({entry}));
        TrashReceipt receipt;
        receipt.originalPath = "/a";
        receipt.trashPath = "/t/a";
        writeFile(warm + "/receipts.json", CleanupJson::encodeReceipts({receipt}));
        BackupReceipt backup;
        backup.directory = "/b";
        backup.items = {{"/a", "Files/0001/a", 1}};
        writeFile(warm + "/backups.json", BackupReceipt::encodeList({backup}));
        (void)loadState(warm);
    } else {
        const std::string node =
            R"({"path":"/r","isDirectory":true,"isSymbolicLink":false,"isCloudPlaceholder":false,)"
            R"("logicalSize":0,"allocatedSize":0,"ownLogicalSize":0,"ownAllocatedSize":0,)"
            R"("compressedSavings":0,"fileCount":0,"folderCount":0,"children":["/r/a"],"created":0,)"
            R"("modified":0,"accessed":0,"identity":{"device":0,"inode":0,"size":0,"modifiedSeconds":0,)"
            R"("modifiedNanos":0,"changedSeconds":0,"changedNanos":0,"mode":0,"linkCount":0}})";
        writeFile(warm + "/" + kRecordId + ".json",
                  R"({"id":")" + kRecordId +
                      R"(","rootPath":"/r","scannedAt":0,"duration":0,"nodes":{"/r":)" + node +
                      R"(},"issues":[{"path":"/r","message":"m"}],"skippedCount":0})");
        writeFile(warm + "/" + kRecordId + ".meta",
                  SnapshotRecord{*Uuid::parse(kRecordId), "t", Date{0}, "/r", 0, 0}.encode());
        std::size_t ignored = 0;
        (void)loadScan(warm, ignored);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "state") != 0 && std::strcmp(argv[1], "scan") != 0)) {
        std::fprintf(stderr, "usage: %s state|scan FOLDER\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const std::string folder = argv[2];
    warmUp(kind, folder);
    // What was freed goes back to the system, so that the load cannot reuse it unseen.
    ::malloc_trim(0);
    const long before = resetPeak() ? statusKiB("VmRSS") : statusKiB("VmHWM");
    std::size_t tableBytes = 0;
    const std::string outcome = kind == "state" ? loadState(folder) : loadScan(folder, tableBytes);
    const long peak = statusKiB("VmHWM");
    if (before < 0 || peak < 0) {
        std::fprintf(stderr, "no VmHWM in /proc/self/status\n");
        return 1;
    }
    std::printf("%ld %zu %s\n", peak - before, tableBytes, outcome.c_str());
    return 0;
}
