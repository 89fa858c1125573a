// A stored file that grows after it was measured is refused by every reader, streamed or whole, before
// what it grew by is taken.
#include "base/AmbertroveError.hpp"
#include "cleanup/BackupReceipt.hpp"
#include "cleanup/CleanupJson.hpp"
#include "model/ScanJson.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FileDescriptor.hpp"
#include "support/CaseName.hpp"
#include "support/ModelFixture.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

// Each receipt gets a fresh random id and a directory and date that vary with n, so the elements
// of a list differ. Each holds one 5-byte item.
BackupReceipt backup(int n) {
    BackupReceipt b;
    b.id = Uuid::random();
    b.directory = "/home/ann/Backups/Ambertrove Backup " + std::to_string(n);
    b.createdAt = Date{700'000'000.0 + n};
    b.items = {{"/home/ann/a.txt", "Files/0001/a.txt", 5}};
    return b;
}

// Encodes `count` such receipts as one list text. The cases use 101 elements, or 2000 for the
// streamed one.
std::string backupsText(int count) {
    std::vector<BackupReceipt> list;
    for (int n = 0; n < count; ++n)
        list.push_back(backup(n));
    return BackupReceipt::encodeList(list);
}

std::string receiptsText(int count) {
    std::vector<TrashReceipt> list(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        list[static_cast<std::size_t>(n)].id = Uuid::random();
        list[static_cast<std::size_t>(n)].originalPath = "/home/ann/f" + std::to_string(n);
        list[static_cast<std::size_t>(n)].trashPath =
            "/home/ann/.local/share/Trash/files/f" + std::to_string(n);
    }
    return CleanupJson::encodeReceipts(list);
}

// A queue of `count` files staged from one folder.
std::string queueText(int count) {
    std::vector<CleanupEntry> list(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n)
        list[static_cast<std::size_t>(n)].node.path = "/home/ann/f" + std::to_string(n);
    return CleanupJson::encodeEntries(list);
}

// Builds a scan of `files` files under /data and writes it through ScanJson::write. The bytes are
// read back before the temporary folder leaves scope, so the caller only ever holds text.
std::string scanText(int files) {
    test::ModelFixture fixture("/data");
    for (int n = 0; n < files; ++n)
        fixture.file("/data/f" + std::to_string(n), 10, 4096);
    const test::TempDir dir;
    const std::string path = dir / "scan.json";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ScanJson::write(fixture.finish(), out);
    std::fclose(out);
    return readWholeFile(path);
}

// Append mode puts the new bytes after what was measured, so the file grows rather than changes.
// ASSERT_NE returns from this void function at once if the file cannot be opened.
void append(const std::string& path, const std::string& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "ab");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// A stored file that is the start of a sound text, grows into the whole of it after it was measured,
// and how it is read.
struct Case {
    const char* name;
    std::function<std::string()> text;
    // Where the file ends when it is measured.
    std::function<std::size_t(const std::string&)> cut;
    // Read from the file; `grow()` is called once, where the case's file grows.
    std::function<void(std::FILE*, const std::function<void()>& grow)> read;
    // The file's limit is its size when measured (more is refused by the limit), or far more.
    bool limitIsTheSize;
    const char* refusal;
};

// After the first element of a list.
std::size_t afterFirstElement(const std::string& text) {
    // Cuts just after the '}' that closes the first element. The measured file is then `[{...}`:
    // one whole element and a list left open.
    return text.find("},{") + 1;
}
std::size_t half(const std::string& text) {
    // Cuts at the middle, for example a 1000-byte text is measured as its first 500 bytes.
    return text.size() / 2;
}

const std::vector<Case>& cases() {
    // Wraps a whole-file decoder so the file grows after readStoredFile has measured it, but
    // before any byte is decoded.
    const auto growFirst = [](const auto& decode) {
        return [decode](std::FILE* f, const std::function<void()>& grow) {
            grow();
            (void)decode(f);
        };
    };
    const auto backups = [](std::FILE* f) {
        return BackupReceipt::decodeList(f);
    };
    const auto receipts = [](std::FILE* f) {
        return CleanupJson::decodeReceipts(f);
    };
    const auto queue = [](std::FILE* f) {
        return CleanupJson::decodeEntries(f);
    };
    const auto scan = [](std::FILE* f) {
        return ScanJson::read(f);
    };
    static const std::vector<Case> all = {
        {"backups grown after the check", [] { return backupsText(101); }, afterFirstElement,
         growFirst(backups), false, "It grew while it was read."},
        {"backups grown past the limit after the check", [] { return backupsText(101); }, afterFirstElement,
         growFirst(backups), true, nullptr},
        {"receipts grown after the check", [] { return receiptsText(101); }, afterFirstElement,
         growFirst(receipts), false, "It grew while it was read."},
        {"queue grown after the check", [] { return queueText(3); }, afterFirstElement, growFirst(queue),
         false, "It grew while it was read."},
        {"backups grown while read", [] { return backupsText(2000); }, half,
         [](std::FILE* f, const std::function<void()>& grow) {
             // The streamed case grows the file only once, at the first element delivered, so the
             // growth lands while later elements are still to be read. std::exchange yields false
             // only on that first call.
             bool grown = false;
             forEachJsonArrayElement(f, "not a list", [&](const rapidjson::Value&) {
                 if (!std::exchange(grown, true))
                     grow();
             });
         },
         false, "It grew while it was read."},
        {"scan grown after the check", [] { return scanText(3); }, half, growFirst(scan), false,
         "It grew while it was read."},
        {"large scan grown after the check", [] { return scanText(3000); }, half, growFirst(scan), false,
         "It grew while it was read."},
        {"large scan grown past the limit after the check", [] { return scanText(3000); }, half,
         growFirst(scan), true, nullptr},
    };
    return all;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class StoredFileGrowth : public testing::TestWithParam<Case> {};

TEST_P(StoredFileGrowth, IsRefusedBeforeWhatItGrewByIsRead) {
    const Case& c = GetParam();
    test::TempDir dir;
    const std::string whole = c.text();
    const std::string text = whole.substr(0, c.cut(whole));
    const std::string path = dir.makeFile("stored.json", text);
    // With limitIsTheSize the limit is exactly the measured size, so the grown bytes also break
    // the limit and that refusal is expected. Otherwise the limit of 1,000,000,000 is far beyond
    // any case, so only the growth check can refuse.
    const std::uint64_t limit = c.limitIsTheSize ? text.size() : 1'000'000'000;
    // readStoredFile takes the file's name relative to this directory descriptor.
    const FileDescriptor folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string outcome = "accepted";
    try {
        readStoredFile(folder.get(), "stored.json", limit, [&](std::FILE* f) {
            // The appended bytes are the rest of the sound text, so the grown file would decode
            // without fault. Only the check on its size can refuse it.
            c.read(f, [&] { append(path, whole.substr(text.size())); });
            return 0;
        });
    } catch (const AmbertroveError& e) {
        // A DecodingError would mean the reader parsed the measured, cut text. The "unreadable:"
        // prefix makes that show as a mismatch rather than pass.
        outcome = e.message();
    } catch (const DecodingError& e) {
        outcome = "unreadable: " + e.detail();
    }
    // With no refusal given, the limit message names the measured size. For a 500-byte text it
    // reads "It is larger than 500 bytes, the most such a file may hold."
    const std::string expected = c.refusal ? c.refusal
                                           : "It is larger than " + std::to_string(text.size()) +
                                                 " bytes, the most such a file may hold.";
    EXPECT_EQ(outcome, expected);
}

INSTANTIATE_TEST_SUITE_P(Readers, StoredFileGrowth, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& row) {
                             // Test names come from each case's name, so a failure names the case.
                             return test::testName(row.param.name);
                         });

TEST(StoredFileGrowth, AFileThatDidNotGrowIsReadWhole) {
    test::TempDir dir;
    // 2000 backups make the streamed reader go through many elements.
    const std::string text = backupsText(2000);
    dir.makeFile("backups.json", text);
    const FileDescriptor folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Exactly at its limit, streamed and whole.
    EXPECT_EQ(readStoredFile(folder.get(), "backups.json", text.size(),
                             [](std::FILE* f) { return BackupReceipt::decodeList(f).size(); }),
              2000u);
    // Without a callback the whole file comes back as text, and a file exactly at its limit is
    // accepted.
    EXPECT_EQ(readStoredFile(folder.get(), "backups.json", text.size()), text);
    dir.makeFile("scan.json", scanText(3000));
    // The expected 3001 is one more node than the 3000 files.
    EXPECT_EQ(readStoredFile(folder.get(), "scan.json", 1'000'000'000,
                             [](std::FILE* f) { return ScanJson::read(f).nodes.size(); }),
              3001u);
}

} // namespace
} // namespace ambertrove

namespace ambertrove {
namespace {

// Room set aside for what a file holds is measured by the budget too: a file that became enormous after
// the check (here a sparse one) is refused as grown, never taken for a list of billions of entries.
TEST(StoredFileGrowth, AFileThatBecameEnormousIsRefusedAsGrown) {
    test::TempDir dir;
    // The path is kept so the loop can truncate the file by name while a reader holds it open.
    const std::string path = dir.makeFile("stored.json", queueText(1));
    const FileDescriptor folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Each of these readers sets aside room according to what the file holds. A file that is
    // measured small but read huge must be refused rather than trusted.
    const std::vector<std::pair<const char*, std::function<void(std::FILE*)>>> readers = {
        {"queue",
         [](std::FILE* f) {
             (void)CleanupJson::decodeEntries(f);
         }},
        {"receipts",
         [](std::FILE* f) {
             (void)CleanupJson::decodeReceipts(f);
         }},
        {"scan",
         [](std::FILE* f) {
             (void)ScanJson::read(f);
         }},
    };
    for (const auto& [name, read] : readers) {
        const std::string text = queueText(1);
        // The file is written afresh on each pass because the previous truncate left it enormous.
        dir.makeFile("stored.json", text);
        std::string outcome = "accepted";
        try {
            readStoredFile(folder.get(), "stored.json", 1'000'000'000, [&](std::FILE* f) {
                // Extending to 100,000,000,000 bytes makes a sparse file without writing data. It
                // is larger than the 1,000,000,000 limit, yet it must be refused as grown, since
                // it grew after the check.
                EXPECT_EQ(::truncate(path.c_str(), 100'000'000'000), 0);
                read(f);
                return 0;
            });
        } catch (const AmbertroveError& e) {
            outcome = e.message();
        }
        // Streaming the reader's name shows which of the three failed.
        EXPECT_EQ(outcome, "It grew while it was read.") << name;
    }
}

} // namespace
} // namespace ambertrove
