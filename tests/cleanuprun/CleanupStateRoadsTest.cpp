// The real program idle over a state folder that changes under it while its lock stays (its files removed,
// an older copy written over them in place), or that goes; then ended by a logout's signal, a closed
// terminal's, or killed after a later start made it look. Whatever the road and the end, the state on disk
// has a receipt for every item the program moved that is in the Trash, and nothing restored comes back.
#include "platform/AtomicFile.hpp"
#include "support/TempDir.hpp"
#include "window/ProbedWindow.hpp"

#include "RunFolders.hpp"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ambertrove {
namespace {

using test::ProbedWindow;

const std::vector<std::string> kStateFiles = {"cleanup.json", "receipts.json", "backups.json"};

// What happens to the state folder while the program is idle.
enum class Road { filesRemoved, olderCopyWrittenInPlace, folderRemoved, fileInItsPlace };
// How the program ends: by a signal, or killed once a later start has handed over to it (the window then
// looks at its folder, as it does when it comes to the front).
enum class End { logout, hangup, killAfterALaterStart };

struct RoadsCase {
    Road road;
    End end;
};

std::string caseName(const RoadsCase& row) {
    const char* road = row.road == Road::filesRemoved              ? "FilesRemoved"
                       : row.road == Road::olderCopyWrittenInPlace ? "OlderCopyWrittenInPlace"
                       : row.road == Road::folderRemoved           ? "FolderRemoved"
                                                                   : "FileInItsPlace";
    const char* end = row.end == End::logout   ? "ThenSigterm"
                      : row.end == End::hangup ? "ThenSighup"
                                               : "ThenALaterStartAndSigkill";
    return std::string(road) + end;
}

[[maybe_unused]] void PrintTo(const RoadsCase& row, std::ostream* out) {
    *out << caseName(row);
}

class CleanupStateRoadsTest : public ::testing::TestWithParam<RoadsCase> {
protected:
    void SetUp() override {
        if (!run.bus)
            GTEST_SKIP() << run.why.toStdString();
        ASSERT_EQ(::mkdir(run.state.c_str(), 0700), 0);
        ASSERT_NO_FATAL_FAILURE(writeState());
    }

    // Three items moved to the Trash with their receipts, and two queued; and an older copy of the state
    // files, from before those moves, that lists a receipt of an item restored since and one queued entry.
    void writeState() {
        std::vector<std::string> paths;
        for (const char* name : {"zero.iso", "one.iso", "two.iso", "three.iso"})
            paths.push_back(folder.makeFile(std::string("home/Downloads/") + name, name));
        receipts = test::trashWithReceipts(run.data, paths);
        const TrashReceipt restored = receipts.front();
        receipts.erase(receipts.begin());
        ASSERT_EQ(::rename(restored.trashPath.c_str(), restored.originalPath.c_str()), 0);
        for (const char* name : {"a.log", "b.log"})
            queued.push_back(test::stagedFile(folder.makeFile(std::string("home/Logs/") + name, name)));
        StateFiles(run.state, std::make_shared<SystemClock>()).save(queued, receipts, {});
        older = folder.makeDir("older");
        StateFiles(older, std::make_shared<SystemClock>()).save({queued.front()}, {restored}, {});
    }

    // The window, once it shows the state written.
    [[nodiscard]] static bool holdsAll(const QJsonObject& report) {
        const QJsonObject model = report[QStringLiteral("model")].toObject();
        return model[QStringLiteral("receipts")].toArray().size() == 3 &&
               model[QStringLiteral("queue")].toArray().size() == 2;
    }

    // Whether the state on disk, as the next start reads it, has every receipt and queued entry and
    // nothing else.
    [[nodiscard]] bool allOnDisk() const {
        const StateFiles::Loaded loaded = test::reloaded(run.state);
        std::set<std::string> moved;
        for (const TrashReceipt& receipt : loaded.receipts)
            moved.insert(receipt.originalPath);
        std::set<std::string> expected;
        for (const TrashReceipt& receipt : receipts)
            expected.insert(receipt.originalPath);
        return loaded.receipts.size() == receipts.size() && moved == expected &&
               loaded.queue.size() == queued.size();
    }

    test::TempDir folder;
    test::RunFolderSet run{folder.path(), folder / "run"};
    std::string older;
    std::vector<TrashReceipt> receipts;
    std::vector<CleanupEntry> queued;
};

TEST_P(CleanupStateRoadsTest, EveryMovedItemKeepsItsReceiptAndNothingRestoredComesBack) {
    const RoadsCase row = GetParam();
    ProbedWindow program(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run.environment(false));
    program.waitFor(QStringLiteral("the window to show the state"), holdsAll);

    const std::string& state = run.state;
    switch (row.road) {
    case Road::filesRemoved:
        for (const std::string& name : kStateFiles)
            ASSERT_EQ(::unlink((state + "/" + name).c_str()), 0);
        break;
    case Road::olderCopyWrittenInPlace:
        // As `cp -a OLD/. FOLDER/` writes them: the lock file stays as it is.
        for (const std::string& name : kStateFiles)
            ASSERT_TRUE(test::copyOverInPlace(older + "/" + name, state + "/" + name));
        break;
    case Road::folderRemoved:
        test::removeTree(state);
        break;
    case Road::fileInItsPlace:
        test::removeTree(state);
        std::ofstream(state) << "not a folder";
        break;
    }
    ASSERT_FALSE(allOnDisk());

    if (row.end == End::killAfterALaterStart) {
        QProcess later;
        later.setProcessEnvironment(run.environment(false));
        later.start(QStringLiteral(AMBERTROVE_EXECUTABLE), {});
        ASSERT_TRUE(later.waitForFinished(20000)) << "the later start did not hand over";
        EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
        // Written at once: nothing waits for Retry or the quit.
        const QDeadlineTimer deadline(20000);
        while (!allOnDisk() && !deadline.hasExpired())
            QThread::msleep(20);
        EXPECT_TRUE(allOnDisk()) << "the window did not write its state at once";
        program.send(SIGKILL);
        EXPECT_EQ(program.waitForExit(20000), std::optional<int>(-1));
    } else {
        program.send(row.end == End::logout ? SIGTERM : SIGHUP);
        EXPECT_EQ(program.waitForExit(20000), std::optional<int>(0)) << program.errors().toStdString();
    }

    if (row.road == Road::fileInItsPlace) {
        // Nothing can be written there: the program says what stays on no disk as it ends.
        EXPECT_EQ(readWholeFile(state), "not a folder");
        const std::string errors = program.errors().toStdString();
        EXPECT_NE(errors.find("Ambertrove quit without saving its cleanup state."), std::string::npos)
            << errors;
        EXPECT_NE(errors.find("Not saved: 3 receipts and 2 queued items."), std::string::npos) << errors;
        return;
    }
    EXPECT_TRUE(allOnDisk());
    const StateFiles::Loaded loaded = test::reloaded(state);
    EXPECT_TRUE(loaded.messages.isEmpty()) << loaded.messages.join(u'\n').toStdString();
    EXPECT_EQ(run.trashed(), receipts.size());
    EXPECT_EQ(test::permissionsOf(state), 0700);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, CleanupStateRoadsTest,
    ::testing::Values(RoadsCase{Road::filesRemoved, End::logout}, RoadsCase{Road::filesRemoved, End::hangup},
                      RoadsCase{Road::filesRemoved, End::killAfterALaterStart},
                      RoadsCase{Road::olderCopyWrittenInPlace, End::logout},
                      RoadsCase{Road::olderCopyWrittenInPlace, End::hangup},
                      RoadsCase{Road::olderCopyWrittenInPlace, End::killAfterALaterStart},
                      RoadsCase{Road::folderRemoved, End::killAfterALaterStart},
                      RoadsCase{Road::fileInItsPlace, End::logout}),
    [](const ::testing::TestParamInfo<RoadsCase>& row) { return caseName(row.param); });

} // namespace
} // namespace ambertrove
