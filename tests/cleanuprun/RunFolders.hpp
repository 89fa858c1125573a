#pragma once

// What the tests that end the real program during a cleanup run look at: the Trash's folders, the state
// files as the next start reads them, and the environment the program runs in.
#include "cleanup/CleanupBatch.hpp"
#include "cleanup/CleanupPolicy.hpp"
#include "controller/Clock.hpp"
#include "controller/StateFiles.hpp"
#include "model/FileIdentity.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "scan/DiskScanner.hpp"
#include "session/ProgramEnvironment.hpp"
#include "session/SessionBus.hpp"
#include "support/Checks.hpp"
#include "support/Printers.hpp"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ambertrove::test {

// The original place a Trash record names (the test's names need no decoding).
inline std::string recordedPath(const std::string& infoFile) {
    std::ifstream in(infoFile);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("Path="))
            return line.substr(5);
    return {};
}

// The state as the next start reads it.
inline StateFiles::Loaded reloaded(const std::string& state) {
    StateFiles files(state, std::make_shared<SystemClock>());
    return files.load();
}

// `count` small files in `docs` (made here), staged into the queue of `state` with their identities.
inline void stageFiles(const std::string& docs, int count, const std::string& home, const std::string& data,
                       const std::string& state, const std::vector<TrashReceipt>& receipts = {}) {
    ::mkdir(docs.c_str(), 0755);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const std::string path = docs + "/file-" + std::to_string(i) + ".txt";
        std::ofstream(path) << "small file\n";
        paths.push_back(path);
    }
    CancellationFlag flag;
    const ScanResult scan = DiskScanner().scan(docs, flag);
    const CleanupBatch batch =
        CleanupBatch::prepare(paths, scan, "Test", flag, {}, [&] { return CleanupPolicy(home, data); });
    ASSERT_EQ(batch.entries.size(), std::size_t(count));
    StateFiles(state, std::make_shared<SystemClock>()).save(batch.entries, receipts, {});
}

// Every item in the Trash of `data` has one receipt in `loaded`, and the queue holds exactly the staged
// items still in their place: nothing is lost and nothing is both moved and queued.
inline void expectEveryTrashedItemReceipted(const StateFiles::Loaded& loaded, const std::string& data,
                                            const std::string& docs, std::size_t staged,
                                            std::size_t earlierReceipts = 0) {
    const std::string files = data + "/Trash/files";
    const std::vector<std::string> trashed = listing(files);
    std::set<std::string> receipted;
    std::set<std::string> movedFrom;
    for (const TrashReceipt& receipt : loaded.receipts) {
        if (!receipt.trashPath.starts_with(files + "/"))
            continue;
        EXPECT_TRUE(exists(receipt.trashPath)) << receipt.trashPath;
        EXPECT_FALSE(exists(receipt.originalPath)) << receipt.originalPath;
        receipted.insert(receipt.trashPath);
        movedFrom.insert(receipt.originalPath);
    }
    EXPECT_EQ(loaded.receipts.size(), trashed.size() + earlierReceipts);
    for (const std::string& name : trashed)
        EXPECT_TRUE(receipted.contains(files + "/" + name)) << name << " has no receipt";
    EXPECT_EQ(loaded.queue.size() + trashed.size(), staged);
    for (const CleanupEntry& entry : loaded.queue) {
        EXPECT_FALSE(movedFrom.contains(entry.node.path)) << entry.node.path << " is moved and still queued";
        EXPECT_TRUE(exists(entry.node.path)) << entry.node.path;
    }
    EXPECT_EQ(listing(docs).size(), loaded.queue.size());
}

// The environment of the program: everything of the user's inside the test's folders, and the test's own
// session bus.
inline QProcessEnvironment programEnvironment(const std::string& home, const std::string& data,
                                              const std::string& runtime, const std::string& state,
                                              const SessionBus& bus) {
    const auto q = [](const std::string& path) {
        return QString::fromStdString(path);
    };
    return programEnvironment({q(home), q(data), q(runtime + "/config"), q(runtime + "/cache"),
                               q(runtime + "/state-home"), q(runtime), q(state)},
                              QStringLiteral("offscreen"), bus);
}

// A home, its Trash and the state folder of the program's own, in `root`.
struct RunFolderSet {
    explicit RunFolderSet(const std::string& root, const std::string& runFolder)
        : home(root + "/home")
        , data(home + "/.local/share")
        , docs(home + "/docs")
        , state(root + "/state")
        , runtime(runFolder) {
        ::mkdir(home.c_str(), 0755);
        ::mkdir((home + "/.local").c_str(), 0755);
        ::mkdir(data.c_str(), 0755);
        ::mkdir(runtime.c_str(), 0700);
        if (SessionBus::available(&why))
            bus = std::make_unique<SessionBus>(QString::fromStdString(root), 30000);
    }

    [[nodiscard]] QProcessEnvironment environment(bool run) const {
        QProcessEnvironment e = programEnvironment(home, data, runtime, state, *bus);
        if (run)
            e.insert(QStringLiteral("AmbertroveTestCleanupRun"), QStringLiteral("queue"));
        return e;
    }
    [[nodiscard]] std::size_t trashed() const { return listing(data + "/Trash/files").size(); }

    std::string home, data, docs, state, runtime;
    // The program's own session bus; none (and `why`) where dbus-daemon is missing.
    std::unique_ptr<SessionBus> bus;
    QString why;
};

// Moves each of `paths` to the Trash of `data` and gives back their receipts, in that order.
inline std::vector<TrashReceipt> trashWithReceipts(const std::string& data,
                                                   const std::vector<std::string>& paths) {
    const FreedesktopTrash trash({data + "/Trash", ::getuid(), {}, {}});
    std::vector<TrashReceipt> receipts;
    for (const std::string& path : paths) {
        TrashReceipt receipt;
        receipt.originalPath = path;
        receipt.identity = FileIdentity::read(path).first;
        const std::optional<std::string> trashed = trash.moveToTrash(path);
        EXPECT_TRUE(trashed) << path;
        receipt.trashPath = trashed.value_or(std::string());
        receipts.push_back(receipt);
    }
    return receipts;
}

// The entry of the file at `path` as staging makes it, staged a minute ago.
inline CleanupEntry stagedFile(const std::string& path) {
    CleanupEntry entry;
    entry.node.path = path;
    entry.node.parent = path.substr(0, path.rfind('/'));
    entry.node.identity = FileIdentity::read(path).first;
    entry.identities[path] = entry.node.identity;
    entry.stagedAt = Date{Date::now().sinceReferenceDate - 60};
    entry.reason = "Test";
    return entry;
}

} // namespace ambertrove::test
