// The real program moving a few thousand staged files to the Trash, ended halfway: by a kill, and by the
// signal a logout sends. It runs offscreen over a home folder of the test's own (its Trash included) and a
// state folder of its own; a test hook reviews and confirms its queue as it starts.
#include "cleanup/CleanupJson.hpp"
#include "session/ProgramEnvironment.hpp"
#include "session/SessionBus.hpp"
#include "support/TempDir.hpp"

#include "RunFolders.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <signal.h>
#include <string>
#include <vector>

namespace ambertrove {
namespace {

// Enough for many batches of the move, so that a stop lands halfway.
constexpr int kFiles = 4000;
// The program is ended once this many items are in the Trash.
constexpr std::size_t kEndAfter = 400;

using test::exists;
using test::listing;
using test::recordedPath;

class CleanupRunEndingTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (!test::SessionBus::available(&why))
            GTEST_SKIP() << why.toStdString();
        bus = std::make_unique<test::SessionBus>(QString::fromStdString(folder.path()), 30000);
        home = folder.makeDir("home");
        data = folder.makeDir("home/.local/share");
        state = folder / "state";
        docs = folder / "home/docs";
        ::chmod(folder.makeDir("run").c_str(), 0700);
        ASSERT_NO_FATAL_FAILURE(test::stageFiles(docs, kFiles, home, data, state));
    }

    // Starts the program, waits until kEndAfter items are in the Trash (and, with `afterASave`, until a
    // save has written receipts), then sends `signal`.
    void runAndEndWith(int signal, bool afterASave = false) {
        QProcessEnvironment environment = programEnvironment();
        environment.insert(QStringLiteral("AmbertroveTestCleanupRun"), QStringLiteral("queue"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(AMBERTROVE_EXECUTABLE), {});
        ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

        const bool halfway = QTest::qWaitFor(
            [&] {
                if (program.state() != QProcess::Running)
                    return true;
                struct stat receipts {};
                const bool saved =
                    ::stat((state + "/receipts.json").c_str(), &receipts) == 0 && receipts.st_size > 2;
                return listing(trashFiles()).size() >= kEndAfter && (!afterASave || saved);
            },
            60000);
        ASSERT_TRUE(halfway) << "The run did not begin.";
        ASSERT_EQ(program.state(), QProcess::Running) << "The program ended before it was stopped.";
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(30000)) << "The program did not end.";
    }

    [[nodiscard]] QProcessEnvironment programEnvironment() const {
        const auto q = [](const std::string& path) { return QString::fromStdString(path); };
        return test::programEnvironment({q(home), q(data), q(home + "/.config"), q(home + "/.cache"),
                                         q(home + "/.local/state"), q(folder / "run"), q(state)},
                                        QStringLiteral("offscreen"), *bus);
    }

    [[nodiscard]] std::string trashFiles() const { return data + "/Trash/files"; }

    // The state as the next start reads it.
    [[nodiscard]] StateFiles::Loaded reloaded() const { return test::reloaded(state); }

    test::TempDir folder;
    std::unique_ptr<test::SessionBus> bus;
    std::string home, data, state, docs;
    QProcess program;
};

// SIGTERM as a logout sends it, SIGINT as Ctrl+C does, SIGHUP as a closed terminal does.
class CleanupRunSignalTest : public CleanupRunEndingTest, public ::testing::WithParamInterface<int> {};

TEST_P(CleanupRunSignalTest, StopsTheRunAtABatchWithEveryMovedItemReceiptedAndTheRestQueued) {
    ASSERT_NO_FATAL_FAILURE(runAndEndWith(GetParam()));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    const std::vector<std::string> trashed = listing(trashFiles());
    ASSERT_GE(trashed.size(), kEndAfter);
    EXPECT_LT(trashed.size(), std::size_t(kFiles)) << "The run went on to its end.";

    const StateFiles::Loaded loaded = reloaded();
    EXPECT_TRUE(loaded.messages.isEmpty()) << loaded.messages.join(u'\n').toStdString();
    std::set<std::string> receipted;
    std::set<std::string> movedFrom;
    for (const TrashReceipt& receipt : loaded.receipts) {
        EXPECT_TRUE(exists(receipt.trashPath)) << receipt.trashPath;
        EXPECT_FALSE(exists(receipt.originalPath)) << receipt.originalPath;
        receipted.insert(receipt.trashPath);
        movedFrom.insert(receipt.originalPath);
    }
    // A receipt for every item in the Trash, and one each.
    EXPECT_EQ(loaded.receipts.size(), trashed.size());
    for (const std::string& name : trashed)
        EXPECT_TRUE(receipted.contains(trashFiles() + "/" + name)) << name;
    // The rest is still queued, and nothing moved is.
    EXPECT_EQ(loaded.queue.size() + trashed.size(), std::size_t(kFiles));
    for (const CleanupEntry& entry : loaded.queue) {
        EXPECT_FALSE(movedFrom.contains(entry.node.path)) << entry.node.path;
        EXPECT_TRUE(exists(entry.node.path)) << entry.node.path;
    }
    // The queue file itself holds no moved item: the orderly quit saved it, nothing was left to the load.
    std::ifstream queueFile(state + "/cleanup.json");
    const std::string queueText{std::istreambuf_iterator<char>(queueFile), std::istreambuf_iterator<char>()};
    EXPECT_EQ(CleanupJson::decodeEntries(queueText).size(), loaded.queue.size());
}

INSTANTIATE_TEST_SUITE_P(Signals, CleanupRunSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return std::string(row.param == SIGTERM  ? "Logout"
                                                : row.param == SIGINT ? "Interrupt"
                                                                      : "Hangup");
                         });

TEST_F(CleanupRunEndingTest, AKillHalfwayLosesNoItem) {
    ASSERT_NO_FATAL_FAILURE(runAndEndWith(SIGKILL, true));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);

    const std::vector<std::string> trashed = listing(trashFiles());
    ASSERT_GE(trashed.size(), kEndAfter);
    EXPECT_LT(trashed.size(), std::size_t(kFiles)) << "The run went on to its end.";

    const StateFiles::Loaded loaded = reloaded();
    EXPECT_TRUE(loaded.messages.isEmpty()) << loaded.messages.join(u'\n').toStdString();
    std::map<std::string, std::string> receiptFor; // Trash path -> original path
    for (const TrashReceipt& receipt : loaded.receipts) {
        EXPECT_TRUE(exists(receipt.trashPath)) << receipt.trashPath;
        receiptFor.emplace(receipt.trashPath, receipt.originalPath);
    }
    std::set<std::string> queued;
    for (const CleanupEntry& entry : loaded.queue)
        queued.insert(entry.node.path);
    // The batches saved before the kill keep their receipts.
    EXPECT_GT(loaded.receipts.size(), 0u);
    // Every item in the Trash has its receipt, or (moved after the last save) is still queued, so that its
    // Trash record gives it back; none is both receipted and queued.
    for (const std::string& name : trashed) {
        const std::string original = recordedPath(data + "/Trash/info/" + name + ".trashinfo");
        ASSERT_FALSE(original.empty()) << name;
        const auto receipt = receiptFor.find(trashFiles() + "/" + name);
        if (receipt != receiptFor.end()) {
            EXPECT_EQ(receipt->second, original);
            EXPECT_FALSE(queued.contains(original)) << original;
        } else {
            EXPECT_TRUE(queued.contains(original)) << original << " is neither receipted nor queued";
        }
    }
    // Every file not moved is still queued.
    for (const std::string& name : listing(docs))
        EXPECT_TRUE(queued.contains(docs + "/" + name)) << name;
    EXPECT_EQ(listing(docs).size() + trashed.size(), std::size_t(kFiles));

    // The next start gives the items moved after the last save their receipts back from the Trash's records:
    // then every item in the Trash has a receipt and none of them is queued.
    QProcess next;
    next.setProcessEnvironment(programEnvironment());
    next.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    next.start(QStringLiteral(AMBERTROVE_EXECUTABLE), {});
    ASSERT_TRUE(next.waitForStarted(10000)) << next.errorString().toStdString();
    const bool recovered = QTest::qWaitFor(
        [&] { return next.state() != QProcess::Running || reloaded().receipts.size() >= trashed.size(); }, 60000);
    ASSERT_EQ(next.state(), QProcess::Running) << "The next start ended by itself.";
    ::kill(pid_t(next.processId()), SIGTERM);
    ASSERT_TRUE(next.waitForFinished(30000)) << "The next start did not end.";
    EXPECT_TRUE(recovered) << "The next start did not recover the receipts.";
    EXPECT_EQ(next.exitCode(), 0);

    const StateFiles::Loaded after = reloaded();
    std::set<std::string> receiptedAfter;
    std::set<std::string> movedFrom;
    for (const TrashReceipt& receipt : after.receipts) {
        receiptedAfter.insert(receipt.trashPath);
        movedFrom.insert(receipt.originalPath);
    }
    std::cout << "The next start recovered " << after.receipts.size() - loaded.receipts.size() << " of "
              << trashed.size() << " receipts." << std::endl;
    EXPECT_EQ(after.receipts.size(), trashed.size());
    for (const std::string& name : trashed)
        EXPECT_TRUE(receiptedAfter.contains(trashFiles() + "/" + name)) << name << " has no receipt";
    EXPECT_EQ(after.queue.size() + trashed.size(), std::size_t(kFiles));
    for (const CleanupEntry& entry : after.queue)
        EXPECT_FALSE(movedFrom.contains(entry.node.path)) << entry.node.path << " is moved and still queued";
}

} // namespace
} // namespace ambertrove

int main(int argc, char** argv) {
    // In the locale and time zone of the program it starts: both read the state files' dates.
    ambertrove::test::pinLocaleAndTimeZone();
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
