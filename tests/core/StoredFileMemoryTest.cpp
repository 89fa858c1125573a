// The memory that loading the stored files costs, accepted or refused: crafted files of about 16 MB are
// loaded through the program's own loaders (the state folder's, and a saved scan's catalog and load), each in
// a fresh process of its own (ambertrove-stored-file-load) that reports how much its peak resident size grew.
// A fresh process starts from a clean heap: a fork of this one would reuse memory it freed but still holds,
// and read low.
#include "base/AmbertroveError.hpp"
#include "cleanup/BackupReceipt.hpp"
#include "cleanup/CleanupJson.hpp"
#include "model/ScanJson.hpp"
#include "snapshots/SnapshotRecord.hpp"
#include "support/CaseName.hpp"
#include "support/ModelFixture.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

// The state files' names, as the program reads them.
constexpr const char* kQueue = "cleanup.json";
constexpr const char* kReceipts = "receipts.json";
constexpr const char* kBackups = "backups.json";
// A saved scan, under the name its record gives it.
const std::string kScanId = "0FFFFFFF-0000-0000-0000-00000000000A";
const std::string kScanFile = kScanId + ".json";

// The size each crafted file is made about.
constexpr std::size_t kFileBytes = 16'000'000;
// What loading may cost besides four times what it reads: first touches of the readers' buffers and of
// code that the warm-up load of sound files did not run.
constexpr long kAllowanceKiB = 1024;

// Writes `head`, `unit` repeated until the file holds about kFileBytes, then `tail`. A unit may hold "%",
// which becomes the unit's number in hexadecimal, so that each repetition differs.
void writeRepeated(const std::string& path, const std::string& head, const std::string& unit,
                   const std::string& tail) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::string block = head;
    std::size_t written = 0;
    const std::size_t mark = unit.find('%');
    char number[24];
    for (unsigned long n = 0; written + block.size() < kFileBytes; ++n) {
        if (mark == std::string::npos) {
            block += unit;
        } else {
            std::snprintf(number, sizeof number, "%lx", n);
            block.append(unit, 0, mark).append(number).append(unit, mark + 1);
        }
        if (block.size() >= 65536) {
            std::fwrite(block.data(), 1, block.size(), file);
            written += block.size();
            block.clear();
        }
    }
    block += tail;
    std::fwrite(block.data(), 1, block.size(), file);
    std::fclose(file);
}

void writeText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// A crafted file: its name in the folder, and how it is written at a path.
struct CraftedFile {
    std::string name;
    std::function<void(const std::string& path)> write;
};

CraftedFile repeated(const std::string& name, const std::string& head, const std::string& unit,
                     const std::string& tail) {
    return {name, [=](const std::string& path) {
                writeRepeated(path, head, unit, tail);
            }};
}

const std::string kId = "\"id\":\"0FFFFFFF-0000-0000-0000-00000000000A\"";
const std::string kIdentity = R"({"device":1,"inode":2,"size":0,"modifiedSeconds":0,"modifiedNanos":0,)"
                              R"("changedSeconds":0,"changedNanos":0,"mode":16877,"linkCount":1})";

CraftedFile identitiesOfEmptyMembers() {
    return repeated(kQueue, "[{\"identities\":{", "\"\":0,", "\"\":0}}]");
}
CraftedFile backupsWithALongUnknownArray() {
    return repeated(kBackups, "[{" + kId + ",\"later\":[", "0,", "0]}]");
}
// A sound queue entry whose node's children, written last, are many short paths: it is accepted.
const std::string kEntryHead =
    R"([{"identities":{"/a":)" + kIdentity +
    R"(},"stagedAt":0,"reason":"","retainedCopies":{},"node":{"path":"/a","isDirectory":true,)"
    R"("isSymbolicLink":false,"isCloudPlaceholder":false,"logicalSize":0,"allocatedSize":0,)"
    R"("ownLogicalSize":0,"ownAllocatedSize":0,"compressedSavings":0,"fileCount":0,"folderCount":0,)"
    R"("created":0,"modified":0,"accessed":0,"identity":)" +
    kIdentity + R"(,"children":[)";
// A sound backup of many small items: it is accepted.
const std::string kBackupHead = "[{" + kId + R"(,"directory":"/b","createdAt":0,"items":[)";
const std::string kBackupItem = R"({"originalPath":"/a","relativePath":"b","bytes":0})";

// The start of a saved scan up to its nodes, and a node whose children come last.
const std::string kScanHead =
    R"({"id":")" + kScanId + R"(","rootPath":"/","scannedAt":0,"duration":0,"skippedCount":0,)";
const std::string kScanChildrenHead =
    kScanHead +
    R"("issues":[],"nodes":{"/":{"path":"/","isDirectory":true,"isSymbolicLink":false,)"
    R"("isCloudPlaceholder":false,"logicalSize":0,"allocatedSize":0,"ownLogicalSize":0,"ownAllocatedSize":0,)"
    R"("compressedSavings":0,"fileCount":0,"folderCount":0,"created":0,"modified":0,"accessed":0,)"
    R"("identity":)" +
    kIdentity + R"(,"children":[)";
CraftedFile scanChildren(const std::string& unit, const std::string& last) {
    return repeated(kScanFile, kScanChildrenHead, unit, last + "]}}}");
}
// Nesting closed again, in an unknown key of a scan that has no "issues".
CraftedFile scanClosedNesting() {
    return {kScanFile, [](const std::string& path) {
                const std::size_t depth = kFileBytes / 2;
                writeText(path, kScanHead + R"("nodes":{},"later":)" + std::string(depth, '[') + "0" +
                                    std::string(depth, ']') + "}");
            }};
}
// A sound scan of many files in a few folders, as the program writes it: what a real scan is like.
CraftedFile scanOfManyFiles() {
    return {kScanFile, [](const std::string& path) {
                test::ModelFixture fixture("/data");
                for (int folder = 0; folder < 40; ++folder) {
                    const std::string name = "/data/folder " + std::to_string(folder);
                    fixture.folder(name);
                    for (int file = 0; file < 1000; ++file)
                        fixture.file(name + "/file " + std::to_string(file) + ".txt", 1000 + file, 4096);
                }
                ScanResult scan = fixture.finish();
                scan.id = *Uuid::parse(kScanId);
                writeText(path, ScanJson::encode(scan));
            }};
}

// A saved scan of one node whose key, or whose one child, is a path of as many components as the file holds.
CraftedFile scanPathOfManyComponents(bool asChild) {
    return {kScanFile, [=](const std::string& path) {
                std::string deep;
                deep.reserve(kFileBytes);
                while (deep.size() < kFileBytes)
                    deep += "/a";
                const std::string node =
                    R"({"path":"/","isDirectory":true,"isSymbolicLink":false,"isCloudPlaceholder":false,)"
                    R"("logicalSize":0,"allocatedSize":0,"ownLogicalSize":0,"ownAllocatedSize":0,)"
                    R"("compressedSavings":0,"fileCount":0,"folderCount":0,"created":0,"modified":0,)"
                    R"("accessed":0,"identity":)" +
                    kIdentity + R"(,"children":[)" + (asChild ? "\"" + deep + "\"" : "") + "]}";
                writeText(path, kScanHead + R"("issues":[],"nodes":{")" + (asChild ? "/" : deep) +
                                    "\":" + node + "}}");
            }};
}

struct Shape {
    const char* name;
    std::vector<CraftedFile> files;
};

bool isScan(const Shape& shape) {
    return shape.files.front().name == kScanFile;
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"queue identities table of empty members", {identitiesOfEmptyMembers()}},
        {"queue children of empty texts",
         {repeated(kQueue, "[{\"node\":{\"children\":[", "\"\",", "\"\"]}}]")}},
        // Sound children, each only a few bytes of the file: what holds each one costs more than its text.
        {"queue many short children",
         {repeated(kQueue, "[{\"node\":{\"children\":[", "\"/a\",", "\"/a\"]}}]")}},
        {"queue entry accepted with many short children",
         {repeated(kQueue, kEntryHead, "\"/a\",", "\"/a\"]}}]")}},
        {"queue unknown key with a long array", {repeated(kQueue, "[{\"later\":[", "0,", "0]}]")}},
        {"queue unclosed nesting", {repeated(kQueue, "[{\"later\":", "[", "")}},
        {"receipts unknown key with a long array",
         {repeated(kReceipts, "[{" + kId + ",\"later\":[", "0,", "0]}]")}},
        {"receipts unclosed nesting", {repeated(kReceipts, "[{\"later\":", "[", "")}},
        {"backups unknown key with a long array", {backupsWithALongUnknownArray()}},
        {"backups unclosed nesting", {repeated(kBackups, "[{\"later\":", "[", "")}},
        {"backups items of empty texts", {repeated(kBackups, "[{\"items\":[", "\"\",", "\"\"]}]")}},
        // A backup without its own figures, whose items are many small ones.
        {"backups items of small items", {repeated(kBackups, "[{\"items\":[", kBackupItem + ",", "{}]}]")}},
        {"backups items of nulls",
         {repeated(kBackups, "[{\"items\":[", R"({"originalPath":null,"relativePath":null,"bytes":null},)",
                   "{}]}]")}},
        {"backup accepted with many small items",
         {repeated(kBackups, kBackupHead, kBackupItem + ",", kBackupItem + "]}]")}},
        // One text as long as the file: the reader's copy, the record's and the value kept.
        {"receipts one long path", {repeated(kReceipts, "[{" + kId + ",\"originalPath\":\"/", "a", "\"}]")}},
        {"queue one long child", {repeated(kQueue, "[{\"node\":{\"children\":[\"/", "a", "\"]}}]")}},
        {"queue and backups together", {identitiesOfEmptyMembers(), backupsWithALongUnknownArray()}},
        // Saved scans.
        {"scan children of distinct short paths", {scanChildren("\"/%\",", "\"/z\"")}},
        {"scan children under another folder", {scanChildren("\"/x/%\",", "\"/x/z\"")}},
        {"scan children kept whole", {scanChildren("\"%\",", "\"z\"")}},
        {"scan child of many components", {scanPathOfManyComponents(true)}},
        {"scan node of many components", {scanPathOfManyComponents(false)}},
        {"scan children of empty texts", {scanChildren("\"\",", "\"\"")}},
        {"scan children of one path repeated", {scanChildren("\"/a\",", "\"/a\"")}},
        {"scan unknown key holding unclosed nesting",
         {repeated(kScanFile, kScanHead + "\"later\":", "[", "")}},
        {"scan closed nesting without issues", {scanClosedNesting()}},
        {"scan issues of empty texts",
         {repeated(kScanFile, kScanHead + R"("nodes":{},"issues":[)", R"({"path":"","message":""},)",
                   R"({"path":"","message":""}]})")}},
        {"scan issues of short texts",
         {repeated(kScanFile, kScanHead + R"("nodes":{},"issues":[)",
                   R"({"path":"/%","message":"Permission denied"},)", R"({"path":"/","message":"m"}]})")}},
        {"scan of many files", {scanOfManyFiles()}},
    };
    return all;
}

// The program that loads stored files and reports the growth of its peak.
constexpr const char* kLoader = AMBERTROVE_STORED_FILE_LOAD;

struct Load {
    long growthKiB = -1;
    long tableKiB = 0;
    std::string outcome;
};

// Runs the loader on `folder` as `kind` ("state" or "scan") and reads its line.
Load load(const std::string& kind, const std::string& folder) {
    Load result;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::execl(kLoader, kLoader, kind.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    std::string line;
    char buffer[4096];
    for (ssize_t got; child > 0 && (got = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result;
    long growth = -1;
    unsigned long long table = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%ld %llu %n", &growth, &table, &used) >= 2) {
        result.growthKiB = growth;
        result.tableKiB = static_cast<long>(table / 1024);
        result.outcome = line.substr(static_cast<std::size_t>(used));
        if (!result.outcome.empty() && result.outcome.back() == '\n')
            result.outcome.pop_back();
    }
    return result;
}

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

class StoredFileMemory : public testing::TestWithParam<Shape> {};

TEST_P(StoredFileMemory, LoadingCostsAtMostFourTimesTheFile) {
    const Shape& shape = GetParam();
    test::TempDir dir;
    const bool scan = isScan(shape);
    const std::string folder = dir.makeDir(scan ? "Snapshots" : "state");
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    long totalBytes = 0;
    for (const CraftedFile& file : shape.files) {
        file.write(folder + "/" + file.name);
        struct stat status {};
        ASSERT_EQ(::stat((folder + "/" + file.name).c_str(), &status), 0);
        totalBytes += static_cast<long>(status.st_size);
    }
    if (scan) {
        const SnapshotRecord record{*Uuid::parse(kScanId), "Crafted", Date{0}, "/", 0, 0};
        dir.makeFile("Snapshots/" + kScanId + ".meta", record.encode());
    }
    const Load loaded = load(scan ? "scan" : "state", folder);
    ASSERT_GE(loaded.growthKiB, 0) << "the loader failed";
    std::printf("[ memory   ] %s: %ld KiB read, peak grew by %ld KiB (%.2fx), the table holds %ld KiB: %s\n",
                shape.name, totalBytes / 1024, loaded.growthKiB,
                double(loaded.growthKiB) * 1024 / double(totalBytes), loaded.tableKiB,
                loaded.outcome.c_str());
    EXPECT_LE(loaded.growthKiB, 4 * totalBytes / 1024 + kAllowanceKiB) << shape.name;
}

// The accepted shapes above are indeed accepted, so that their figures are what sound files cost.
TEST(StoredFileMemoryShapes, TheAcceptedShapesAreSound) {
    // 999 units and the last one.
    const auto small = [](const std::string& head, const std::string& unit, const std::string& tail) {
        std::string text = head;
        for (int i = 0; i < 999; ++i)
            text += unit;
        return text + tail;
    };
    const std::vector<CleanupEntry> entries =
        CleanupJson::decodeEntries(small(kEntryHead, "\"/a\",", "\"/a\"]}}]"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].node.children.size(), 1000u);
    EXPECT_EQ(entries[0].node.children.bytes(), 2000u);
    const std::vector<BackupReceipt> backups =
        BackupReceipt::decodeList(small(kBackupHead, kBackupItem + ",", kBackupItem + "]}]"));
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].items.size(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, StoredFileMemory, testing::ValuesIn(shapes()),
                         [](const testing::TestParamInfo<Shape>& row) {
                             return test::testName(row.param.name);
                         });

} // namespace
} // namespace ambertrove
