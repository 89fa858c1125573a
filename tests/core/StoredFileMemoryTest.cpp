// The memory that loading the state files costs, accepted or refused: crafted files of a few megabytes are
// loaded as the application loads them at start-up, each in a child process of its own whose peak resident
// size is measured (the peak only ever grows, so one process per file keeps the figures apart).
#include "base/AmbertroveError.hpp"
#include "cleanup/BackupReceipt.hpp"
#include "cleanup/CleanupJson.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FileDescriptor.hpp"
#include "support/CaseName.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

// The state files' names and limits, as the application reads them.
constexpr const char* kQueue = "cleanup.json";
constexpr const char* kReceipts = "receipts.json";
constexpr const char* kBackups = "backups.json";
constexpr std::uint64_t kQueueLimit = 1'000'000'000;
constexpr std::uint64_t kListLimit = 256'000'000;

// The size each crafted file is made about.
constexpr std::size_t kFileBytes = 4'000'000;
// What loading may cost besides four times what it reads: first touches of code and of the readers'
// buffers.
constexpr long kAllowanceKiB = 4096;

// Writes `head`, `unit` repeated until the file holds about kFileBytes, then `tail`.
void writeRepeated(const std::string& path, const std::string& head, const std::string& unit,
                   const std::string& tail) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(head.data(), 1, head.size(), file);
    std::string block;
    while (block.size() < 65536)
        block += unit;
    for (std::size_t written = head.size(); written < kFileBytes; written += block.size())
        std::fwrite(block.data(), 1, block.size(), file);
    std::fwrite(tail.data(), 1, tail.size(), file);
    std::fclose(file);
}

struct CraftedFile {
    const char* name;
    std::string head;
    std::string unit;
    std::string tail;
};

const std::string kId = "\"id\":\"0FFFFFFF-0000-0000-0000-00000000000A\"";

CraftedFile identitiesOfEmptyMembers() {
    return {kQueue, "[{\"identities\":{", "\"\":0,", "\"\":0}}]"};
}
CraftedFile backupsWithALongUnknownArray() {
    return {kBackups, "[{" + kId + ",\"later\":[", "0,", "0]}]"};
}
// A sound queue entry whose node's children, written last, are many short paths: it is accepted.
CraftedFile entryWithManyShortChildren() {
    const std::string identity = R"({"device":1,"inode":2,"size":0,"modifiedSeconds":0,"modifiedNanos":0,)"
                                 R"("changedSeconds":0,"changedNanos":0,"mode":16877,"linkCount":1})";
    return {
        kQueue,
        R"([{"identities":{"/a":)" + identity +
            R"(},"stagedAt":0,"reason":"","retainedCopies":{},"node":{"path":"/a","isDirectory":true,)"
            R"("isSymbolicLink":false,"isCloudPlaceholder":false,"logicalSize":0,"allocatedSize":0,)"
            R"("ownLogicalSize":0,"ownAllocatedSize":0,"compressedSavings":0,"fileCount":0,"folderCount":0,)"
            R"("created":0,"modified":0,"accessed":0,"identity":)" +
            identity + R"(,"children":[)",
        "\"/a\",", "\"/a\"]}}]"};
}

struct Shape {
    const char* name;
    std::vector<CraftedFile> files;
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"queue identities table of empty members", {identitiesOfEmptyMembers()}},
        {"queue children of empty texts", {{kQueue, "[{\"node\":{\"children\":[", "\"\",", "\"\"]}}]"}}},
        // Sound children, each only a few bytes of the file: what holds each one costs more than its text.
        {"queue many short children", {{kQueue, "[{\"node\":{\"children\":[", "\"/a\",", "\"/a\"]}}]"}}},
        {"queue entry accepted with many short children", {entryWithManyShortChildren()}},
        {"queue unknown key with a long array", {{kQueue, "[{\"later\":[", "0,", "0]}]"}}},
        {"queue unclosed nesting", {{kQueue, "[{\"later\":", "[", ""}}},
        {"receipts unknown key with a long array", {{kReceipts, "[{" + kId + ",\"later\":[", "0,", "0]}]"}}},
        {"receipts unclosed nesting", {{kReceipts, "[{\"later\":", "[", ""}}},
        {"backups unknown key with a long array", {backupsWithALongUnknownArray()}},
        {"backups unclosed nesting", {{kBackups, "[{\"later\":", "[", ""}}},
        {"backups items of empty texts", {{kBackups, "[{\"items\":[", "\"\",", "\"\"]}]"}}},
        // Lists that are read whole: their elements are judged only once they are built.
        {"backups items of small items",
         {{kBackups, "[{\"items\":[", R"({"originalPath":"/a","relativePath":"b","bytes":0},)", "{}]}]"}}},
        {"backups items of nulls",
         {{kBackups, "[{\"items\":[", R"({"originalPath":null,"relativePath":null,"bytes":null},)",
           "{}]}]"}}},
        // One text as long as the file: the reader's copy, the record's and the value kept.
        {"receipts one long path", {{kReceipts, "[{" + kId + ",\"originalPath\":\"/", "a", "\"}]"}}},
        {"queue one long child", {{kQueue, "[{\"node\":{\"children\":[\"/", "a", "\"]}}]"}}},
        {"queue and backups together", {identitiesOfEmptyMembers(), backupsWithALongUnknownArray()}},
    };
    return all;
}

// Loads the three state files of `folder` as the application does at start-up, each kept only when it
// was read whole; a refusal is what such a file gets, and is not a failure here.
void loadStateFiles(const std::string& folder) {
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto load = [&](const char* name, std::uint64_t limit, const auto& decode) {
        try {
            (void)readStoredFile(dir.get(), name, limit, decode);
        } catch (const std::exception&) {
        }
    };
    load(kQueue, kQueueLimit, [](std::FILE* f) { return CleanupJson::decodeEntries(f).size(); });
    load(kReceipts, kListLimit, [](std::FILE* f) { return CleanupJson::decodeReceipts(f).size(); });
    load(kBackups, kListLimit, [](std::FILE* f) { return BackupReceipt::decodeList(f).size(); });
}

long peakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// How much the peak resident size of a child process grows while it loads `folder`, in KiB; -1 when the
// child failed.
long peakGrowthOfLoading(const std::string& folder) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const long before = peakKiB();
        loadStateFiles(folder);
        const long growth = peakKiB() - before;
        const bool written = ::write(pipeEnds[1], &growth, sizeof growth) == sizeof growth;
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    long growth = -1;
    if (child < 0 || ::read(pipeEnds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    ::close(pipeEnds[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return growth;
}

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

class StoredFileMemory : public testing::TestWithParam<Shape> {};

TEST_P(StoredFileMemory, LoadingCostsAtMostFourTimesTheFile) {
    const Shape& shape = GetParam();
    const test::TempDir dir;
    long totalBytes = 0;
    for (const CraftedFile& file : shape.files) {
        writeRepeated(dir / file.name, file.head, file.unit, file.tail);
        struct stat status {};
        ASSERT_EQ(::stat((dir / file.name).c_str(), &status), 0);
        totalBytes += static_cast<long>(status.st_size);
    }
    const long growth = peakGrowthOfLoading(dir.path());
    ASSERT_GE(growth, 0) << "the loading child failed";
    std::printf("[ memory   ] %s: %ld KiB read, peak grew by %ld KiB (%.1fx)\n", shape.name,
                totalBytes / 1024, growth, double(growth) * 1024 / double(totalBytes));
    EXPECT_LE(growth, 4 * totalBytes / 1024 + kAllowanceKiB) << shape.name;
}

// The accepted shape above is indeed accepted, so that its figure is what a sound queue costs.
TEST(StoredFileMemoryShapes, TheEntryWithManyShortChildrenIsSound) {
    const CraftedFile file = entryWithManyShortChildren();
    std::string text = file.head;
    for (int i = 0; i < 999; ++i)
        text += file.unit;
    text += file.tail;
    const std::vector<CleanupEntry> entries = CleanupJson::decodeEntries(text);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].node.children.size(), 1000u);
    EXPECT_EQ(entries[0].node.children.bytes(), 2000u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, StoredFileMemory, testing::ValuesIn(shapes()),
                         [](const testing::TestParamInfo<Shape>& row) {
                             return test::testName(row.param.name);
                         });

} // namespace
} // namespace ambertrove
