// The file a window leaves in a state folder that another start holds: what it holds, and which files are
// taken for one.
#include "CleanupRecordsTestSupport.hpp"

#include "base/Uuid.hpp"
#include "controller/HandIns.hpp"
#include "support/Checks.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

using test::entryAt;
using test::pathsOf;
using test::receiptFor;

// Gives each test a new state folder and a descriptor open on it. The HandIns calls take that
// descriptor rather than a path.
class HandInsTest : public ::testing::Test {
protected:
    // Opens the folder read-only as a directory. state is declared before m_folder, so it is set
    // before this initializer reads it; reordering the fields would open an empty path.
    HandInsTest()
        : m_folder(::open(state.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    // The fixture owns the descriptor and closes it after each test.
    ~HandInsTest() override { ::close(m_folder); }

    [[nodiscard]] int folder() const { return m_folder; }

    test::TempDir dir;
    const std::string state = dir.makeDir("state");

private:
    int m_folder;
};

TEST_F(HandInsTest, WhatIsWrittenReadsBackAsTheStateFilesWouldHoldIt) {
    // An entry marked unqueued, which must come back in besideQueue rather than in the queue.
    CleanupEntry moving = entryAt("/data/f/x");
    moving.unqueued = true;
    BackupReceipt backup;
    backup.directory = "/backups/Ambertrove Backup";
    backup.items.push_back(BackupItem{"/data/a", "Files/0001/a", 10});
    // Six parts in the order of StateFiles::State. The checks below cover the queue, besideQueue,
    // receipts and backups.
    const StateFiles::State lists{{entryAt("/data/a"), entryAt("/data/f")},
                                  std::nullopt,
                                  {receiptFor("/data/moved")},
                                  {backup},
                                  std::nullopt,
                                  {moving}};

    const std::string name = HandIns::write(folder(), lists);
    EXPECT_TRUE(HandIns::isHandIn(name)) << name;
    // Written whole under its own name: nothing else is left in the folder.
    EXPECT_EQ(test::listing(state), std::vector<std::string>{name});
    // Owner read and write only.
    EXPECT_EQ(test::permissionsOf(state + "/" + name), 0600);
    EXPECT_EQ(HandIns::names(folder()), std::vector<std::string>{name});

    // Reading back uses the same descriptor and the name that write returned.
    const StateFiles::Loaded read = HandIns::read(folder(), name);
    EXPECT_EQ(pathsOf(read.queue), (std::vector<std::string>{"/data/a", "/data/f"}));
    EXPECT_EQ(read.besideQueue, std::vector<CleanupEntry>{moving});
    EXPECT_EQ(read.receipts, lists.receipts);
    EXPECT_EQ(read.backups, lists.backups);
    // A sound hand-in loads with no messages.
    EXPECT_TRUE(read.messages.isEmpty());

    // Each hand-in has a name of its own.
    const std::string second = HandIns::write(folder(), lists);
    EXPECT_NE(second, name);
    EXPECT_EQ(HandIns::names(folder()).size(), 2U);
}

TEST_F(HandInsTest, OnlyAWholeSoundHandInIsRead) {
    // Each text below is a hand-in with one flaw, and read must throw for every one of them.
    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"empty", ""},
        {"two lines", "[]\n[]\n"},
        {"no end to its last line", "[]\n[]\n[]"},
        {"four lines", "[]\n[]\n[]\n[]\n"},
        {"a queue that is no list", "{}\n[]\n[]\n"},
        {"a receipt without its fields", "[]\n[{\"bytes\":1}]\n[]\n"},
        {"backups that do not parse", "[]\n[]\n[{\n"},
    };
    // Each case gets a name in the hand-in form, so the content is what gets refused, not the
    // name.
    for (const auto& c : refused) {
        const std::string name = "handed-in-" + Uuid::random().text() + ".jsonl";
        dir.makeFile("state/" + name, c.text);
        EXPECT_ANY_THROW((void)HandIns::read(folder(), name)) << c.name;
    }
    // A pipe in its place is never waited on.
    const std::string pipe = "handed-in-" + Uuid::random().text() + ".jsonl";
    // Opening a FIFO for reading would block until a writer came; read must fail instead.
    ASSERT_EQ(::mkfifo((state + "/" + pipe).c_str(), 0600), 0);
    EXPECT_ANY_THROW((void)HandIns::read(folder(), pipe));

    const std::string empty = "handed-in-" + Uuid::random().text() + ".jsonl";
    // Three lines, each an empty list and each ending in a newline, is the smallest content that
    // reads without error.
    dir.makeFile("state/" + empty, "[]\n[]\n[]\n");
    const StateFiles::Loaded read = HandIns::read(folder(), empty);
    EXPECT_TRUE(read.queue.empty() && read.receipts.empty() && read.backups.empty());
}

TEST_F(HandInsTest, OnlyHandInsAreTakenForOne) {
    const std::string id = Uuid::random().text();
    const std::string handIn = "handed-in-" + id + ".jsonl";
    // Only the first name has the form handed-in-<id>.jsonl. The others are an id that is no id, a
    // hidden temporary copy, a name with a suffix added, another state file, and the wrong
    // extension.
    for (const std::string& name :
         {handIn, std::string("handed-in-x.jsonl"), "." + handIn + "." + Uuid::random().text() + ".tmp",
          handIn + ".unreadable-20240301-120000", std::string("cleanup.json"), "handed-in-" + id + ".json"})
        dir.makeFile("state/" + name, "[]\n[]\n[]\n");
    EXPECT_EQ(HandIns::names(folder()), std::vector<std::string>{handIn});
}

} // namespace
} // namespace ambertrove
