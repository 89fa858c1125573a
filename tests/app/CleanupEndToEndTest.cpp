#include "AppModelFixture.hpp"

#include "applications/InstalledApplication.hpp"
#include "base/AmbertroveError.hpp"
#include "cleanup/CleanupJson.hpp"
#include "controller/CleanupRequest.hpp"
#include "controller/StateFiles.hpp"
#include "duplicates/DuplicateReport.hpp"
#include "platform/AtomicFile.hpp"
#include "support/Checks.hpp"
#include "support/ScopedVariable.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ambertrove {
namespace {

using test::AppModelFixture;

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

// A message as a failure shows it: its text, or "(none)".
std::string said(const std::optional<QString>& message) {
    return message ? message->toStdString() : "(none)";
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Answers the backup-folder question with one folder.
class BackupFolderPlatform final : public PlatformServices {
public:
    explicit BackupFolderPlatform(std::string folder)
        : m_folder(std::move(folder)) {}
    void chooseFolder(const std::string&, PathChosen done) override { done(std::nullopt); }
    void chooseBackupFolder(const std::string&, PathChosen done) override {
        ++asked;
        done(m_folder);
    }
    void chooseSaveFile(const QString&, const std::string&, PathChosen done) override { done(std::nullopt); }
    void copyText(const QString&) override {}
    void preview(const std::string&) override {}
    void reveal(const std::string&) override {}

    int asked = 0;

private:
    std::string m_folder;
};

// The real core on a temporary home: its own Trash, its own state folder, nothing of the user's.
class CleanupEndToEndTest : public AppModelFixture {
protected:
    CleanupEndToEndTest()
        : home(folder.makeDir("home"))
        , homeVariable("HOME", home)
        , dataVariable("XDG_DATA_HOME", home + "/.local/share")
        , trash(home + "/.local/share/Trash") {
        first = folder.makeFile("home/Downloads/installer.iso", std::string(5000, 'i'));
        second = folder.makeFile("home/Downloads/archive/old.zip", std::string(3000, 'z'));
        folder.makeFile("home/Downloads/keep.txt", "keep");
        backupParent = folder.makeDir("home/Backups");
        platform = std::make_shared<BackupFolderPlatform>(backupParent);
    }

    AppModel& makeModel(bool threads) {
        AppEnvironment env = environment();
        env.platform = platform;
        if (threads) {
            env.runner.reset();
            runner = nullptr;
        }
        model = std::make_unique<AppModel>(std::move(env));
        AppModel& m = *model;
        const CancellationFlag flag;
        scan = std::make_shared<const ScanResult>(DiskScanner().scan(home + "/Downloads", flag));
        m.setScan(scan);
        m.stage({*scan->nodes.node(first), *scan->nodes.node(second)}, nullptr, "Large file");
        return m;
    }

    // The state files once every write asked for has landed.
    StateFiles::Loaded saved() {
        settle();
        return StateFiles(stateDirectory(), clock).load();
    }

    std::string home;
    test::ScopedVariable homeVariable;
    test::ScopedVariable dataVariable;
    std::string trash;
    std::string first;
    std::string second;
    std::string backupParent;
    std::shared_ptr<BackupFolderPlatform> platform;
    ScanResultPtr scan;
};

TEST_F(CleanupEndToEndTest, StagedFilesGoToTheTrashWithReceiptsAndAVerifiedBackupAndOneComesBack) {
    AppModel& m = makeModel(false);
    ASSERT_EQ(m.queue().size(), 2u);
    ASSERT_TRUE(m.backupBeforeCleanup());

    m.requestCleanup();
    runner->run();
    ASSERT_NE(m.cleanupRequest(), nullptr);
    EXPECT_TRUE(m.cleanupRequest()->blocked.empty());
    ASSERT_EQ(m.cleanupRequest()->entries.size(), 2u);

    m.confirmTrash(*m.cleanupRequest());
    EXPECT_EQ(platform->asked, 1);
    EXPECT_EQ(m.lastBackupParent(), backupParent);
    ASSERT_EQ(runner->pending(), 1u);
    runner->run();
    ASSERT_FALSE(m.cleaning());
    ASSERT_EQ(said(m.error()), "(none)");

    // Both items are in this home's Trash, each with its record and a receipt.
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
    EXPECT_TRUE(exists(home + "/Downloads/keep.txt"));
    EXPECT_EQ(contents(trash + "/files/installer.iso"), std::string(5000, 'i'));
    EXPECT_EQ(contents(trash + "/files/old.zip"), std::string(3000, 'z'));
    EXPECT_TRUE(exists(trash + "/info/installer.iso.trashinfo"));
    EXPECT_TRUE(exists(trash + "/info/old.zip.trashinfo"));
    ASSERT_EQ(m.receipts().size(), 2u);
    std::set<std::string> originals;
    for (const TrashReceipt& receipt : m.receipts())
        originals.insert(receipt.originalPath);
    EXPECT_EQ(originals, (std::set<std::string>{first, second}));
    EXPECT_TRUE(m.queue().empty());
    EXPECT_TRUE(m.isHistorical());
    ASSERT_TRUE(m.toast().has_value());
    EXPECT_EQ(m.toast()->detail, "2 items — Restore is available in Cleanup.");

    // The backup holds verified copies and its manifest.
    ASSERT_EQ(m.backups().size(), 1u);
    const BackupReceipt& backup = m.backups()[0];
    EXPECT_EQ(std::filesystem::path(backup.directory).parent_path(), backupParent);
    EXPECT_TRUE(exists(backup.directory + "/Manifest.json"));
    ASSERT_EQ(backup.items.size(), 2u);
    for (const BackupItem& item : backup.items)
        EXPECT_EQ(contents(backup.directory + "/" + item.relativePath),
                  item.originalPath == first ? std::string(5000, 'i') : std::string(3000, 'z'));

    // The state files hold it all.
    StateFiles::Loaded files = saved();
    EXPECT_TRUE(files.messages.isEmpty());
    EXPECT_EQ(files.receipts, m.receipts());
    EXPECT_EQ(files.backups, m.backups());
    EXPECT_TRUE(files.queue.empty());

    // One comes back.
    const TrashReceipt back = *std::find_if(m.receipts().begin(), m.receipts().end(),
                                            [&](const TrashReceipt& r) { return r.originalPath == first; });
    m.restore(back);
    runner->run();
    EXPECT_EQ(said(m.error()), "(none)");
    EXPECT_EQ(contents(first), std::string(5000, 'i'));
    EXPECT_FALSE(exists(trash + "/files/installer.iso"));
    EXPECT_EQ(said(m.notice()), "Restored installer.iso. Rescan to update storage.");
    ASSERT_EQ(m.receipts().size(), 1u);
    EXPECT_EQ(m.receipts()[0].originalPath, second);
    files = saved();
    EXPECT_EQ(files.receipts, m.receipts());
    EXPECT_EQ(files.backups.size(), 1u);
}

TEST_F(CleanupEndToEndTest, QuittingDuringARunWaitsForItAndSavesItsReceipts) {
    // The run is held until the test has started quitting.
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    services.cleanupRun = [real = services.cleanupRun, &started,
                           gate](const std::vector<CleanupEntry>& entries,
                                 const std::optional<std::string>& parent, const ScanResultPtr& snapshot,
                                 SnapshotStore& store, const CancellationFlag& flag,
                                 const CleanupWorkflow::Progress& progress,
                                 const CleanupWorkflow::Batches& batches) {
        started.set_value();
        gate.wait();
        return real(entries, parent, snapshot, store, flag, progress, batches);
    };
    AppModel& m = makeModel(true);
    ASSERT_EQ(m.queue().size(), 2u);
    auto request = std::make_shared<CleanupRequest>();
    request->entries = m.queue();
    m.setBackupBeforeCleanup(false);
    m.setCleanupRequest(request);
    m.confirmTrash(*request);
    ASSERT_TRUE(m.cleaning());
    started.get_future().wait();

    release.set_value();
    model.reset(); // quits while the run moves the items

    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
    const StateFiles::Loaded files = saved();
    EXPECT_TRUE(files.messages.isEmpty());
    ASSERT_EQ(files.receipts.size(), 2u);
    EXPECT_TRUE(files.queue.empty());
}

// ---- Nothing moves unless a queue naming it is on disk ----

// The ways an item goes to the Trash, each from the moment the user asks for it: the Cleanup queue's run,
// a single item's "Move to Trash…", the extra copies of duplicates, and an application's uninstall.
struct MoveWay {
    const char* name;
    // Asks for the move of `item` (a file of the scan) and confirms it without a backup.
    std::function<void(AppModel&, ManualJobRunner&, const ScanResult&, const std::string& item)> ask;
};

void confirmReview(AppModel& m, ManualJobRunner& runner) {
    runner.run(); // the review's check
    ASSERT_NE(m.cleanupRequest(), nullptr);
    ASSERT_TRUE(m.cleanupRequest()->blocked.empty());
    m.setBackupBeforeCleanup(false);
    m.confirmTrash(*m.cleanupRequest());
    ASSERT_TRUE(m.cleaning());
    ASSERT_EQ(runner.pending(), 1u);
    runner.run(); // the run
}

const MoveWay kMoveWays[] = {
    {"the Cleanup queue",
     [](AppModel& m, ManualJobRunner& runner, const ScanResult& scan, const std::string& item) {
         m.stage({*scan.nodes.node(item)}, nullptr, "Large file");
         m.requestCleanup();
         confirmReview(m, runner);
     }},
    {"a single item",
     [](AppModel& m, ManualJobRunner& runner, const ScanResult& scan, const std::string& item) {
         m.requestTrash(*scan.nodes.node(item));
         confirmReview(m, runner);
     }},
    {"the extra copy of a duplicate",
     [](AppModel& m, ManualJobRunner& runner, const ScanResult& scan, const std::string& item) {
         DuplicateGroup group;
         group.id = std::string(64, 'd');
         const std::string kept = item.substr(0, item.rfind('/')) + "/kept copy.bin";
         group.files = {*scan.nodes.node(kept), *scan.nodes.node(item)};
         m.stageDuplicates(group, kept);
         m.requestCleanup();
         confirmReview(m, runner);
     }},
    {"an uninstall",
     [](AppModel& m, ManualJobRunner& runner, const ScanResult&, const std::string& item) {
         const CancellationFlag flag;
         InstalledApplication app;
         app.path = item;
         app.name = "Editor";
         app.bundleScan = std::make_shared<const ScanResult>(DiskScanner().scan(item, flag));
         m.uninstall(app);
         confirmReview(m, runner);
     }},
};

// Whether the queue on disk names `entry` as it was staged.
bool listedOnDisk(const std::vector<CleanupEntry>& onDisk, const CleanupEntry& entry) {
    return std::any_of(onDisk.begin(), onDisk.end(), [&](const CleanupEntry& listed) {
        return listed.node.path == entry.node.path && listed.node.identity == entry.node.identity;
    });
}

// While the state cannot be saved, no way of moving moves anything: the save of the queue naming the items
// fails first, and the move is refused with that failure and the notice's Retry. Once Retry has saved the
// state, the same move goes ahead, and the queue on disk names every item when the run begins; the item
// moved alone is not left queued.
TEST_F(CleanupEndToEndTest, NoWayOfMovingMovesAnythingUntilAQueueNamingItIsOnDisk) {
    std::atomic<bool> full = false;
    services.saveState = [&](StateFiles& files, const StateFiles::State& state) {
        if (full)
            throw AmbertroveError("“cleanup.json”: No space left on device.");
        files.save(state);
    };
    // What the queue on disk said of each item handed to the run, as the run began.
    std::vector<bool> listedAtStart;
    services.cleanupRun =
        [real = services.cleanupRun, &listedAtStart,
         this](const std::vector<CleanupEntry>& entries, const std::optional<std::string>& parent,
               const ScanResultPtr& snapshot, SnapshotStore& store, const CancellationFlag& flag,
               const CleanupWorkflow::Progress& progress, const CleanupWorkflow::Batches& batches) {
            const std::vector<CleanupEntry> onDisk =
                CleanupJson::decodeEntries(readWholeFile(stateDirectory() + "/cleanup.json"));
            for (const CleanupEntry& entry : entries)
                listedAtStart.push_back(listedOnDisk(onDisk, entry));
            return real(entries, parent, snapshot, store, flag, progress, batches);
        };
    const std::string item = folder.makeFile("home/Downloads/tools/setup.bin", "setup");
    folder.makeFile("home/Downloads/tools/kept copy.bin", "same");
    const std::string copy = folder.makeFile("home/Downloads/tools/copy.bin", "same");
    folder.makeFile("home/Downloads/Editor.app/main", "program");
    const std::string bundle = home + "/Downloads/Editor.app";
    for (const MoveWay& way : kMoveWays) {
        SCOPED_TRACE(way.name);
        const std::string_view name = way.name;
        const std::string moved = name == "an uninstall"                             ? bundle
                                  : name.find("duplicate") != std::string_view::npos ? copy
                                                                                     : item;
        model.reset();
        test::removeTree(stateDirectory());
        AppModel& m = makeModel(false);
        m.setQueue({});
        m.persistState();
        settle();
        full = true;
        way.ask(m, *runner, *scan, moved);
        settle();

        EXPECT_TRUE(exists(moved));
        EXPECT_TRUE(test::listing(trash + "/files").empty()) << "something went to the Trash";
        EXPECT_FALSE(m.cleaning());
        EXPECT_EQ(said(m.error()),
                  "Nothing was moved to Trash, because the cleanup queue could not be saved first: The "
                  "state folder “" + stateDirectory() +
                      "” cannot be written. “cleanup.json”: No space left on device. An item is moved only "
                      "once a saved queue names it, so that an interrupted cleanup can always be put right. "
                      "Retry saves the cleanup state once the folder can be written.");
        EXPECT_TRUE(m.stateUnsaved()) << "the notice offers Retry";
        EXPECT_TRUE(m.stateNotice());
        EXPECT_TRUE(m.receipts().empty());

        full = false;
        m.setError(std::nullopt);
        m.retrySave();
        settle();
        EXPECT_FALSE(m.stateUnsaved());
        listedAtStart.clear();
        way.ask(m, *runner, *scan, moved);
        EXPECT_EQ(said(m.error()), "(none)");
        EXPECT_FALSE(exists(moved));
        EXPECT_FALSE(test::listing(trash + "/files").empty());
        ASSERT_EQ(m.receipts().size(), 1u);
        EXPECT_EQ(m.receipts()[0].originalPath, moved);
        EXPECT_FALSE(listedAtStart.empty());
        EXPECT_EQ(std::count(listedAtStart.begin(), listedAtStart.end(), false), 0)
            << "the run began with an item the queue on disk does not name";
        const StateFiles::Loaded files = saved();
        EXPECT_EQ(files.receipts, m.receipts());
        EXPECT_EQ(files.queue, m.queue());
        for (const CleanupEntry& entry : files.queue)
            EXPECT_NE(entry.node.path, moved);

        // The item is put back for the next way (after an uninstall, the inventory started afresh waits
        // before it).
        m.restore(m.receipts()[0]);
        runner->run(runner->pending() - 1);
        ASSERT_TRUE(exists(moved));
    }
}

} // namespace
} // namespace ambertrove
