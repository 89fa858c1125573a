// The controller's state thread: saves of the cleanup state land in order with the last one winning,
// saved-scan deletions and catalog reads keep their turn among them, failures are still told, and a quit
// waits for a save or a restore that has begun.
#include "QueueFixture.hpp"

#include "base/AmbertroveError.hpp"
#include "cleanup/CleanupJson.hpp"
#include "controller/StateFiles.hpp"
#include "platform/AtomicFile.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace ambertrove {
namespace {

using test::QueueFixture;

// Long enough for any machine; the waits end as soon as the awaited thing happens.
constexpr auto kPatience = std::chrono::seconds(20);

// Builds on QueueFixture and makes kFiles files before each test, so every stage call has a file
// of its own to add. The seams run on the state thread and push to steps, while the test thread
// clears and reads it, so every access goes through stepsLock.
class StateWriterTest : public QueueFixture {
protected:
    StateWriterTest() {
        // Sizes run from 100 to 119 bytes, one for each file f0 to f19.
        for (int i = 0; i < kFiles; ++i)
            folder.makeFileOfSize("home/tree/f" + std::to_string(i), 100 + i);
    }

    // Gives the new model a scan of the "tree" folder, so the tests can stage paths under it.
    AppModel& show() {
        AppModel& m = make();
        m.setScan(scanOf("tree"));
        return m;
    }
    // Reads the queue file from the state folder and decodes it, so a test can compare what
    // reached the disk with the model's queue.
    [[nodiscard]] std::vector<CleanupEntry> storedQueue() const {
        return CleanupJson::decodeEntries(
            readWholeFile(stateDirectory() + "/" + std::string(StateFiles::kQueueFile)));
    }

    // What the state thread did, in order, from the seams it calls.
    void record(const std::string& step) {
        // The lock is needed because record is called from the state thread's seams while the test
        // thread may clear or read steps.
        const std::lock_guard lock(stepsLock);
        steps.push_back(step);
    }

    static constexpr int kFiles = 20;
    std::mutex stepsLock;
    std::vector<std::string> steps;
};

// Each stage call asks for a save, so the save for the k-th call carries k entries; a save that a
// later one replaced while it waited never reaches the seam.
TEST_F(StateWriterTest, SavesIssuedInABurstLandInOrderAndTheLastWins) {
    // Only the seam pushes to this vector, and the test reads it only after settle().
    std::vector<std::size_t> written; // the queue's length in each save that was written
    // The seam notes the queue length and then calls the real save, so the file on disk still
    // follows the saves that ran.
    services.saveState = [&written](StateFiles& files, const StateFiles::State& state) {
        written.push_back(state.queue.size());
        files.save(state);
    };
    AppModel& m = show();
    for (int i = 0; i < kFiles; ++i)
        m.stage(nodes({"tree/f" + std::to_string(i)}), nullptr, "One at a time");
    ASSERT_EQ(m.queue().size(), std::size_t(kFiles));
    settle();

    // Saves still waiting when a later one comes are replaced by it; none is ever written after a later one.
    ASSERT_FALSE(written.empty());
    // Strictly growing lengths prove the order. For example, {1, 2, 20} can happen if saves 3 to
    // 19 were replaced while save 2 was writing, but {1, 20, 5} cannot pass.
    for (std::size_t k = 1; k < written.size(); ++k)
        EXPECT_LT(written[k - 1], written[k]) << k;
    // The last save always carries all 20 entries, so the final state is written whatever was
    // dropped before it.
    EXPECT_EQ(written.back(), std::size_t(kFiles));
    EXPECT_EQ(storedQueue(), m.queue());
}

TEST_F(StateWriterTest, DeletionsAndCatalogReadsKeepTheirTurnAmongSavesAndNeverHoldTheWindow) {
    std::promise<void> removalStarted;
    std::promise<void> letRemovalGo;
    // A shared_future lets the lambda hold its own copy of the gate while the test keeps the
    // promise that opens it.
    std::shared_future<void> removalGate = letRemovalGo.get_future().share();
    services.saveState = [this](StateFiles& files, const StateFiles::State& state) {
        record("save " + std::to_string(state.queue.size()));
        files.save(state);
    };
    // The removal announces that it began and then blocks on the gate, which keeps the state
    // thread busy while the test issues more calls.
    services.removeSnapshot = [this, &removalStarted, removalGate](const SnapshotStore& store,
                                                                   const SnapshotRecord& record) {
        this->record("remove");
        removalStarted.set_value();
        removalGate.wait();
        store.remove(record);
    };
    services.snapshotCatalog = [this](const SnapshotStore& store) {
        record("catalog");
        return store.catalog();
    };
    AppModel& m = show();
    SnapshotStore store = m.store();
    const SnapshotRecord kept = store.save(*m.scan(), "kept");
    const SnapshotRecord gone = store.save(*m.scan(), "gone");
    // Both records are listed and settled first, and then steps is cleared, so only the jobs
    // issued after this point are checked.
    m.refreshSnapshots();
    settle();
    ASSERT_EQ(m.snapshots().size(), 2u);
    {
        const std::lock_guard lock(stepsLock);
        steps.clear();
    }

    // The calls are issued in this order: a stage, the deletion of "gone", a refresh, and then a
    // second stage, all while the first removal is still blocked.
    m.stage(nodes({"tree/f0"}), nullptr, "First");
    m.deleteSnapshot(gone);
    // The window goes on while the disk is busy.
    ASSERT_EQ(removalStarted.get_future().wait_for(kPatience), std::future_status::ready);
    // The call returned and the model still lists both records while the removal waits, so the
    // window thread was not held by the disk work.
    EXPECT_EQ(m.snapshots().size(), 2u);
    m.refreshSnapshots();
    m.stage(nodes({"tree/f1"}), nullptr, "Second");
    letRemovalGo.set_value();
    settle();

    // The jobs ran in the order they were issued: the save with one entry, the removal, two
    // catalog reads, and then the save with two entries.
    EXPECT_EQ(steps, (std::vector<std::string>{"save 1", "remove", "catalog", "catalog", "save 2"}));
    // Once the removal finished, the catalog no longer holds "gone", so only "kept" is left.
    EXPECT_EQ(m.snapshots(), std::vector<SnapshotRecord>{kept});
    EXPECT_EQ(storedQueue(), m.queue());
    // Neither the removal nor the saves produced an error line.
    EXPECT_EQ(m.error(), std::nullopt);
}

// Every save throws, so the only thing the test can see is the message added to the model's error.
TEST_F(StateWriterTest, AFailingWriteStillReportsItsErrorLine) {
    services.saveState = [](StateFiles&, const StateFiles::State&) {
        throw AmbertroveError("The disk is full.");
    };
    AppModel& m = show();
    // An earlier error is set first, to show that the new failure is added on a line of its own
    // instead of replacing it.
    m.setError(QStringLiteral("An earlier problem."));
    m.stage(nodes({"tree/f0"}), nullptr, "Large");
    // The change to the queue in memory stands even though writing it fails.
    EXPECT_EQ(m.queue().size(), 1u);
    settle();
    // The expected text is the earlier line, a newline, and then the save failure, which names the
    // state folder, quotes the thrown text and ends with the Retry hint.
    EXPECT_EQ(m.error(),
              QString::fromStdString("An earlier problem.\nCould not save cleanup state: The state "
                                     "folder “" +
                                     stateDirectory() +
                                     "” cannot be written. The disk is full. Retry saves the cleanup "
                                     "state once the folder can be written."));
}

TEST_F(StateWriterTest, AQuitDuringASaveWaitsForIt) {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // This flag is atomic because the state thread sets it while the test thread reads it.
    std::atomic<bool> finished = false;
    services.saveState = [&started, gate, &finished](StateFiles& files, const StateFiles::State& state) {
        started.set_value();
        gate.wait();
        files.save(state);
        finished = true;
    };
    AppModel& m = show();
    m.stage(nodes({"tree/f0", "tree/f1"}), nullptr, "Large");
    const std::vector<CleanupEntry> queue = m.queue();
    // The save has begun but is held at the gate, so finished must still be false.
    ASSERT_EQ(started.get_future().wait_for(kPatience), std::future_status::ready);
    EXPECT_FALSE(finished);

    release.set_value();
    // Destroying the model quits it, and finished is already true when the next line runs, so the
    // quit waited for the running save to complete.
    model.reset(); // quits while the save writes
    EXPECT_TRUE(finished);
    // The file holds the queue that was staged, so the save that had begun was not cut short.
    EXPECT_EQ(storedQueue(), queue);
}

TEST_F(StateWriterTest, AQuitDuringARestoreWaitsForItAndForgetsTheReceipt) {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::vector<std::string> restored;
    // The restore seam blocks on the gate after it starts, and it records which receipt it brought
    // back.
    services.restore = [&started, gate, &restored](const TrashReceipt& receipt) {
        started.set_value();
        gate.wait();
        restored.push_back(receipt.originalPath);
    };
    AppEnvironment env = environment();
    env.runner.reset(); // threads of its own
    runner = nullptr;
    model = std::make_unique<AppModel>(std::move(env));
    AppModel& m = *model;
    TrashReceipt a;
    a.originalPath = inHome("tree/a");
    a.trashPath = "files/a";
    TrashReceipt b;
    b.originalPath = inHome("tree/b");
    b.trashPath = "files/b";
    // Both receipts are persisted and settled, so the state file lists a and b before the restore
    // begins.
    m.setReceipts({a, b});
    m.persistState();
    settle();

    m.restore(a);
    ASSERT_EQ(started.get_future().wait_for(kPatience), std::future_status::ready);
    release.set_value();
    // The model is destroyed while the restore of a is released but may still be running.
    model.reset(); // quits while the item comes back

    // Only a came back; the quit did not start b or repeat a.
    EXPECT_EQ(restored, std::vector<std::string>{a.originalPath});
    const StateFiles::Loaded files = StateFiles(stateDirectory(), clock).load();
    // A fresh StateFiles loads the folder and reports no messages.
    EXPECT_TRUE(files.messages.isEmpty());
    // Only b is still stored, so the receipt of the restore that finished during the quit was
    // removed from the file.
    EXPECT_EQ(files.receipts, std::vector<TrashReceipt>{b});
}

} // namespace
} // namespace ambertrove
