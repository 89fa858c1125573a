/*
 * Checks how CleanupService moves staged CleanupEntry items into a freedesktop-style Trash and
 * puts them back from TrashReceipts. Most tests follow one path: write files under the fixture's
 * temporary home, scan, build entries from the scanned nodes, call moveToTrash, then compare the
 * receipts, the per-path error map and what is left on disk. To make something change between the
 * service's checks and the real move, some tests wrap the real FreedesktopTrash in a Trash
 * subclass, and others set a beforeMove hook in its Locations. The restore tests start from
 * Trashed, which has already moved one file, or from receipts built by hand.
 */
#include "cleanup/CleanupService.hpp"
#include "base/AmbertroveError.hpp"
#include "cleanup/CleanupEntry.hpp"
#include "cleanup/CleanupJson.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "platform/PathResolution.hpp"
#include "support/BindMount.hpp"
#include "support/CleanupFixture.hpp"
#include "support/TmpfsMount.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ambertrove {
namespace {

using test::CleanupFixture;
using test::errnoOf;
using test::errorText;
using test::exists;
using test::listing;
using test::TempDir;
using ::testing::MatchesRegex;

// These are the exact messages the service reports. The tests compare whole strings, so any change
// to the wording must also be made here.
const std::string kOccupied = "An item already exists at the original location. Restore from your file "
                              "manager to choose another destination.";
const std::string kChanged = "The item in Trash has changed. Restore it using your file manager.";
const std::string kParentMissing =
    "The original parent folder is missing or moved. Restore using your file manager.";
// kNotInTrash is for an item outside the Trash that serves its original place, and kNoRecord is
// for an item whose info record is missing or names another place.
const std::string kNotInTrash =
    "The item is not in the Trash that serves its original location. Restore it using your file manager.";
const std::string kNoRecord =
    "The Trash has no matching record of this item. Restore it using your file manager.";
// kBatchConflict is set on every entry when a kept copy lies inside another queued entry, and then
// nothing moves at all.
const std::string kBatchConflict = "A duplicate copy marked to keep is also in Cleanup. Remove it or its "
                                   "containing folder first; no files were moved.";
// kOwnConflict is set only on the entry that keeps the copy; the tests show the other entries do
// not get it.
const std::string kOwnConflict =
    "The copy marked to keep is also in Cleanup. Remove it or its containing folder from the queue first.";

// ---- moving entries and restoring receipts -----------------------------------------------------------

TEST(CleanupService, MovesEntriesWithReceiptsAndRestoresThem) {
    CleanupFixture f;
    f.dir.makeFile("home/docs/report.txt", "report");
    f.dir.makeFile("home/docs/box/inner.bin", std::string(5000, 'i'));
    const ScanResult scan = f.scan("docs");
    // An entry takes the scanned node's allocatedSize and identity, and the receipt checks below
    // expect both to be carried over unchanged. The string argument is the reason label shown for
    // the entry.
    const CleanupEntry file(*scan.nodes.node(f.home + "/docs/report.txt"), scan, "Large files", f.policy);
    const CleanupEntry folder(*scan.nodes.node(f.home + "/docs/box"), scan, "Large files", f.policy);

    // The second argument asks for every entry to be valid before anything moves. The
    // changed-entry test shows that false lets the valid entries go alone.
    const CleanupOutcome outcome = f.service.moveToTrash({file, folder}, true);
    EXPECT_TRUE(outcome.errors.empty());
    ASSERT_EQ(outcome.receipts.size(), 2u);
    // Normalized order: shorter path first.
    const TrashReceipt& boxReceipt = outcome.receipts[0];
    const TrashReceipt& fileReceipt = outcome.receipts[1];
    // The folder goes whole to files/box; its content is not moved item by item.
    EXPECT_EQ(boxReceipt.originalPath, f.home + "/docs/box");
    EXPECT_EQ(boxReceipt.trashPath, f.trashFolder + "/files/box");
    EXPECT_EQ(boxReceipt.bytes, folder.node.allocatedSize);
    EXPECT_EQ(boxReceipt.identity, folder.node.identity);
    EXPECT_EQ(fileReceipt.originalPath, f.home + "/docs/report.txt");
    EXPECT_EQ(fileReceipt.trashPath, f.trashFolder + "/files/report.txt");
    EXPECT_EQ(fileReceipt.bytes, file.node.allocatedSize);
    // Each receipt gets its own id, even within one call.
    EXPECT_NE(boxReceipt.id, fileReceipt.id);
    EXPECT_FALSE(exists(f.home + "/docs/box"));
    // The info record is named after the item in files/ with .trashinfo appended, and its contents
    // must match the shared trashinfo pattern.
    EXPECT_THAT(readWholeFile(f.trashFolder + "/info/box.trashinfo"), MatchesRegex(test::kTrashInfoPattern));

    // The file is restored before the folder; either order works because both go back into docs,
    // which never moved.
    f.service.restore(fileReceipt);
    f.service.restore(boxReceipt);
    EXPECT_EQ(readWholeFile(f.home + "/docs/report.txt"), "report");
    EXPECT_EQ(readWholeFile(f.home + "/docs/box/inner.bin"), std::string(5000, 'i'));
    // Both files/ and info/ must be empty afterwards, so a restore removes the item's info record
    // as well as the item.
    EXPECT_TRUE(listing(f.trashFolder + "/files").empty());
    EXPECT_TRUE(listing(f.trashFolder + "/info").empty());
}

TEST(CleanupService, ItemsWhoseNamesAreNotUtf8AreRestoredFromStoredReceiptsToTheirOwnPlace) {
    // "caf\xE9" is not UTF-8; its sibling is literally named with U+FFFD, what the first reads as when bad
    // bytes are replaced.
    CleanupFixture f;
    const std::string latin1 = "caf\xE9";
    const std::string replaced = "caf\xEF\xBF\xBD";
    f.dir.makeFile("home/docs/" + latin1 + ".txt", "one");
    f.dir.makeFile("home/docs/" + latin1 + "/notes.txt", "two");
    // This sibling directory's name is what the non-UTF-8 name becomes after a lossy conversion.
    // It shows that a restore which changed the name would land here by mistake.
    f.dir.makeDir("home/docs/" + replaced);
    const ScanResult scan = f.scan("docs");
    const CleanupEntry file(*scan.nodes.node(f.home + "/docs/" + latin1 + ".txt"), scan, "Old files",
                            f.policy);
    const CleanupEntry inner(*scan.nodes.node(f.home + "/docs/" + latin1 + "/notes.txt"), scan, "Old files",
                             f.policy);
    // The queue is stored and read back before the move.
    const std::vector<CleanupEntry> queue =
        CleanupJson::decodeEntries(CleanupJson::encodeEntries({file, inner}));
    // The JSON round trip must keep the raw 0xE9 byte; otherwise the decoded entries would not
    // equal the originals.
    ASSERT_EQ(queue, (std::vector<CleanupEntry>{file, inner}));

    const CleanupOutcome outcome = f.service.moveToTrash(queue, true);
    ASSERT_TRUE(outcome.errors.empty());
    ASSERT_EQ(outcome.receipts.size(), 2u);
    // The receipts are also round-tripped, and the restores below use only the decoded copies.
    const std::vector<TrashReceipt> stored =
        CleanupJson::decodeReceipts(CleanupJson::encodeReceipts(outcome.receipts));
    ASSERT_EQ(stored, outcome.receipts);
    // The plain .txt path is shorter than the path of notes.txt inside the folder, so in the
    // normalized order it comes first.
    EXPECT_EQ(stored[0].originalPath, f.home + "/docs/" + latin1 + ".txt");

    for (const TrashReceipt& receipt : stored)
        f.service.restore(receipt);
    EXPECT_EQ(readWholeFile(f.home + "/docs/" + latin1 + ".txt"), "one");
    EXPECT_EQ(readWholeFile(f.home + "/docs/" + latin1 + "/notes.txt"), "two");
    // The U+FFFD directory is still empty after both restores, so neither item was restored by a
    // converted name.
    EXPECT_TRUE(listing(f.home + "/docs/" + replaced).empty());
    EXPECT_TRUE(listing(f.trashFolder + "/files").empty());
}

// An empty queue produces no receipts and no errors, and nothing fails on it.
TEST(CleanupService, AnEmptyListMovesNothing) {
    CleanupFixture f;
    const CleanupOutcome outcome = f.service.moveToTrash({}, true);
    EXPECT_TRUE(outcome.receipts.empty());
    EXPECT_TRUE(outcome.errors.empty());
}

TEST(CleanupService, OneChangedEntryStopsTheWholeMoveAndEveryFailureIsListed) {
    CleanupFixture f;
    f.dir.makeFile("home/docs/a.txt", "a");
    f.dir.makeFile("home/docs/b.txt", "b");
    f.dir.makeFile("home/docs/c.txt", "c");
    const ScanResult scan = f.scan("docs");
    std::vector<CleanupEntry> entries;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        entries.emplace_back(*scan.nodes.node(f.home + "/docs/" + name), scan, "r", f.policy);
    // Rewriting a.txt and c.txt after the scan makes them no longer match their entries, while
    // b.txt still matches.
    f.dir.makeFile("home/docs/a.txt", "changed");
    f.dir.makeFile("home/docs/c.txt", "changed");

    const CleanupOutcome outcome = f.service.moveToTrash(entries, true);
    // With true, two stale entries out of three stop the whole call: no receipt is made, and b.txt
    // stays in place.
    EXPECT_TRUE(outcome.receipts.empty());
    // Each error is keyed by the full path, and the message names only the item, so every failure
    // shows up, not just the first.
    EXPECT_EQ(outcome.errors,
              (std::map<std::string, std::string>{
                  {f.home + "/docs/a.txt", "a.txt changed since the scan. Rescan and stage it again."},
                  {f.home + "/docs/c.txt", "c.txt changed since the scan. Rescan and stage it again."}}));
    EXPECT_TRUE(exists(f.home + "/docs/b.txt"));

    // Without the requirement the valid entry goes alone.
    const CleanupOutcome partial = f.service.moveToTrash(entries, false);
    ASSERT_EQ(partial.receipts.size(), 1u);
    EXPECT_EQ(partial.receipts[0].originalPath, f.home + "/docs/b.txt");
    // A partial move still reports both stale entries.
    EXPECT_EQ(partial.errors.size(), 2u);
}

TEST(CleanupService, AProgramRunningFromAnEntryKeepsItInPlaceWhateverTheBatch) {
    CleanupFixture f;
    f.dir.makeFile("home/docs/a.txt", "a");
    f.dir.makeFile("home/docs/box/tool", "b");
    f.dir.makeFile("home/docs/c.txt", "c");
    const ScanResult scan = f.scan("docs");
    std::vector<CleanupEntry> entries;
    for (const char* name : {"a.txt", "box", "c.txt"})
        entries.emplace_back(*scan.nodes.node(f.home + "/docs/" + name), scan, "r", f.policy);
    // The program runs from tool inside box, so the refusal is keyed on the staged box, not on the
    // file the program runs from.
    f.runProgram("4242", f.home + "/docs/box/tool");
    const std::map<std::string, std::string> quit{
        {f.home + "/docs/box", "Quit box before moving it to Trash."}};

    // With true, the running program blocks all three entries. With false, a.txt and c.txt move
    // (two receipts) and box stays with the same single error.
    const CleanupOutcome all = f.service.moveToTrash(entries, true);
    EXPECT_TRUE(all.receipts.empty());
    EXPECT_EQ(all.errors, quit);

    const CleanupOutcome partial = f.service.moveToTrash(entries, false);
    EXPECT_EQ(partial.receipts.size(), 2u);
    EXPECT_EQ(partial.errors, quit);
    EXPECT_TRUE(exists(f.home + "/docs/box/tool"));
    EXPECT_FALSE(exists(f.home + "/docs/a.txt"));
}

TEST(CleanupService, AFolderSwappedBetweenTheCheckAndTheMoveIsPutBackAndNotReportedMoved) {
    CleanupFixture f;
    const std::string box = f.dir.makeDir("home/docs/box");
    f.dir.makeFile("home/docs/box/a.txt", "a");
    const ScanResult scan = f.scan("docs");
    const CleanupEntry folder(*scan.nodes.node(box), scan, "r", f.policy);
    // Locations takes the trash folder and the current user id. beforeMove is set next and runs
    // with the path just before that item is moved.
    FreedesktopTrash::Locations where{f.trashFolder, ::getuid(), {}, {}};
    where.beforeMove = [&](const std::string&) {
        // This swaps folders mid-move: the scanned box goes aside and a new box, holding b.txt,
        // takes its name, so the item that reaches the Trash is not the scanned one.
        ASSERT_EQ(::rename(box.c_str(), (f.home + "/docs/aside").c_str()), 0);
        f.dir.makeFile("home/docs/box/b.txt", "b");
    };
    const CleanupService service(std::make_shared<FreedesktopTrash>(where), [&] { return f.policy; });
    const CleanupOutcome outcome = service.moveToTrash({folder}, true);
    EXPECT_TRUE(outcome.receipts.empty());
    // The service sees the swap after the move and puts the moved folder back. That leaves the new
    // box at the old name, the scanned content under aside, and an empty Trash with no receipt.
    EXPECT_EQ(outcome.errors.at(box),
              "box was replaced while it was being moved to Trash. It was put back; rescan before cleanup.");
    EXPECT_EQ(readWholeFile(box + "/b.txt"), "b");
    EXPECT_EQ(readWholeFile(f.home + "/docs/aside/a.txt"), "a");
    EXPECT_TRUE(listing(f.trashFolder + "/files").empty());
    EXPECT_TRUE(listing(f.trashFolder + "/info").empty());
}

TEST(CleanupService, AFileReplacedAfterItsValidationIsCheckedAgainBeforeTheMove) {
    CleanupFixture f;
    const std::string file = f.dir.makeFile("home/docs/a.txt", "a");
    const ScanResult scan = f.scan("docs");
    const CleanupEntry entry(*scan.nodes.node(file), scan, "r", f.policy);
    // Another file takes the name between the validation and the Trash's own look at the item.
    struct ReplacingTrash final : Trash {
        std::shared_ptr<FreedesktopTrash> real;
        TempDir* dir = nullptr;
        std::optional<std::string> moveToTrash(const std::string& path,
                                               const ItemCheck& check) const override {
            dir->makeFile("home/docs/new.txt", "newcomer");
            // rename replaces the existing a.txt in one step, so the path never stops existing;
            // only its identity changes.
            if (::rename((dir->path() + "/home/docs/new.txt").c_str(), path.c_str()) != 0)
                throw std::system_error(errno, std::generic_category());
            return real->moveToTrash(path, check);
        }
        void restore(const std::string& trashPath, const std::string& originalPath,
                     const ItemCheck& check) const override {
            real->restore(trashPath, originalPath, check);
        }
    };
    auto replacing = std::make_shared<ReplacingTrash>();
    replacing->real = f.trash;
    replacing->dir = &f.dir;
    const CleanupService service(replacing, [&] { return f.policy; });
    const CleanupOutcome outcome = service.moveToTrash({entry}, true);
    EXPECT_TRUE(outcome.receipts.empty());
    // The same stale message as for a pre-move edit comes back, and the newcomer is left where it
    // is rather than trashed.
    EXPECT_EQ(outcome.errors.at(file), "a.txt changed since the scan. Rescan and stage it again.");
    EXPECT_EQ(readWholeFile(file), "newcomer");
    EXPECT_TRUE(listing(f.trashFolder + "/files").empty());
    EXPECT_TRUE(listing(f.trashFolder + "/info").empty());
}

TEST(CleanupService, AnItemShownThroughABindMountIsRefusedInPlainWords) {
    CleanupFixture f;
    const std::string docs = f.dir.makeDir("home/docs");
    f.dir.makeFile("home/docs/a.txt", "a");
    const std::string view = f.dir.makeDir("home/view");
    const test::BindMount bind(docs, view);
    // Making a bind mount can need privileges the runner lacks, so the test is skipped and reports
    // why.
    if (!bind.made())
        GTEST_SKIP() << bind.why();
    // The scan goes through the mounted view, so the entry's path is the view path, not the real
    // docs path.
    const ScanResult scan = f.scan("view");
    const CleanupEntry entry(*scan.nodes.node(view + "/a.txt"), scan, "r", f.policy);
    const CleanupOutcome outcome = f.service.moveToTrash({entry}, true);
    EXPECT_TRUE(outcome.receipts.empty());
    EXPECT_EQ(outcome.errors.at(view + "/a.txt"),
              "a.txt is shown through another mount; move it from its own place.");
    // The file is still reachable at its real place, and nothing reached the Trash.
    EXPECT_EQ(readWholeFile(docs + "/a.txt"), "a");
    EXPECT_TRUE(listing(f.trashFolder + "/files").empty());
    EXPECT_TRUE(listing(f.trashFolder + "/info").empty());
}

TEST(CleanupService, AVolumeMountedInAStagedFolderAfterItsChecksKeepsTheFolderOutOfTheTrash) {
    // privateMountNamespace returns a reason only when it cannot give the test its own mount
    // namespace; the tmpfs mount below needs one.
    if (const std::optional<std::string> why = test::privateMountNamespace())
        GTEST_SKIP() << *why;
    CleanupFixture f;
    const std::string folder = f.dir.makeDir("home/docs/folder");
    f.dir.makeFile("home/docs/folder/a.txt", "a");
    const std::string inner = f.dir.makeDir("home/docs/folder/inner");
    const std::string other = f.dir.makeFile("home/docs/other.txt", "other");
    const ScanResult scan = f.scan("docs");
    const CleanupEntry staged(*scan.nodes.node(folder), scan, "r", f.policy);
    const CleanupEntry beside(*scan.nodes.node(other), scan, "r", f.policy);
    std::optional<test::TmpfsMount> volume;
    FreedesktopTrash::Locations where{f.trashFolder, ::getuid(), {}, {}};
    where.beforeMove = [&](const std::string& path) {
        if (path == folder)
            volume.emplace(inner);
    };
    const CleanupService service(std::make_shared<FreedesktopTrash>(where), [&] { return f.policy; });
    const CleanupOutcome outcome = service.moveToTrash({staged, beside}, true);
    // This assertion keeps the test from passing quietly when the tmpfs mount was never made or
    // failed.
    ASSERT_TRUE(volume && volume->made()) << (volume ? volume->why() : "never mounted");
    // No receipt for the folder, which is back in its place with the volume inside; the other item went.
    ASSERT_EQ(outcome.receipts.size(), 1u);
    EXPECT_EQ(outcome.receipts[0].originalPath, other);
    EXPECT_EQ(outcome.errors, (std::map<std::string, std::string>{
                                  {folder, "Nested volume skipped. Scan this volume separately."}}));
    // The folder is back in place with its files, so the move was undone rather than partly done.
    EXPECT_EQ(readWholeFile(folder + "/a.txt"), "a");
    EXPECT_EQ(listing(f.trashFolder + "/files"), std::vector<std::string>{"other.txt"});
    EXPECT_EQ(listing(f.trashFolder + "/info"), std::vector<std::string>{"other.txt.trashinfo"});
}

// The file inside the staged folder is not moved on its own. Only the folder gets a receipt, the
// file goes with it, and no error is reported for the file.
TEST(CleanupService, AFileStagedTwiceMovesOnceWithItsFolder) {
    CleanupFixture f;
    f.dir.makeFile("home/docs/box/a.txt", "a");
    const ScanResult scan = f.scan("docs");
    const CleanupEntry file(*scan.nodes.node(f.home + "/docs/box/a.txt"), scan, "r", f.policy);
    const CleanupEntry folder(*scan.nodes.node(f.home + "/docs/box"), scan, "r", f.policy);
    const CleanupOutcome outcome = f.service.moveToTrash({file, folder}, true);
    EXPECT_TRUE(outcome.errors.empty());
    ASSERT_EQ(outcome.receipts.size(), 1u);
    EXPECT_EQ(outcome.receipts[0].originalPath, f.home + "/docs/box");
    EXPECT_EQ(listing(f.trashFolder + "/files/box"), std::vector<std::string>{"a.txt"});
}

TEST(CleanupService, EachBatchIsHandedOverAsItLandsAndAStopEndsTheMoveBetweenBatches) {
    CleanupFixture f;
    // 300 files are made here, but each call below gets only half, 150; the test still expects
    // several landings per call.
    constexpr int kFiles = 300; // more than one batch
    for (int i = 0; i < kFiles; ++i)
        f.dir.makeFile("home/docs/f" + std::to_string(i), "x");
    const ScanResult scan = f.scan("docs");
    std::vector<CleanupEntry> entries;
    for (int i = 0; i < kFiles; ++i)
        entries.emplace_back(*scan.nodes.node(f.home + "/docs/f" + std::to_string(i)), scan, "r", f.policy);

    // Without a stop every batch lands, each one's outcome holding all receipts so far.
    std::vector<std::size_t> landed;
    // landed receives the whole outcome so far after each batch, and stop is asked between batches
    // whether to go on.
    CleanupService::Batches batches;
    batches.landed = [&](const CleanupOutcome& sofar) {
        landed.push_back(sofar.receipts.size());
    };
    const std::vector<CleanupEntry> firstHalf(entries.begin(), entries.begin() + kFiles / 2);
    // This overload takes the policy and the batch callbacks as explicit arguments.
    const CleanupOutcome all = f.service.moveToTrash(firstHalf, true, f.policy, batches);
    EXPECT_EQ(all.receipts.size(), std::size_t(kFiles / 2));
    ASSERT_GE(landed.size(), 2u);
    // Each landing reports a running total, so the counts never go down and the last equals the
    // final receipt count.
    EXPECT_TRUE(std::is_sorted(landed.begin(), landed.end()));
    EXPECT_EQ(landed.back(), all.receipts.size());

    // A stop asked for after the first batch: what moved has its receipts, the rest is untouched and
    // neither moved nor failed.
    landed.clear();
    // The stop turns true once one batch has landed, so the move ends after exactly one batch.
    batches.stop = [&] {
        return !landed.empty();
    };
    const std::vector<CleanupEntry> secondHalf(entries.begin() + kFiles / 2, entries.end());
    const CleanupOutcome stopped = f.service.moveToTrash(secondHalf, true, f.policy, batches);
    ASSERT_EQ(landed.size(), 1u);
    // The stopped call returns exactly the receipts of that one batch; the items not reached count
    // neither as moved nor as failed.
    EXPECT_EQ(stopped.receipts.size(), landed.front());
    EXPECT_GT(stopped.receipts.size(), 0u);
    EXPECT_LT(stopped.receipts.size(), secondHalf.size());
    EXPECT_TRUE(stopped.errors.empty());
    std::vector<CleanupEntry> rest;
    for (const CleanupEntry& entry : secondHalf)
        if (exists(entry.node.path))
            rest.push_back(entry);
    // Each entry has either moved or is still at its path; none is lost or left half done.
    EXPECT_EQ(rest.size() + stopped.receipts.size(), secondHalf.size());
    for (const TrashReceipt& receipt : stopped.receipts)
        EXPECT_TRUE(exists(receipt.trashPath)) << receipt.trashPath;

    // A stop asked for before the move moves nothing.
    batches.stop = [] {
        return true;
    };
    // The items still in place, given a stop that is true from the start, produce an empty
    // outcome.
    const CleanupOutcome none = f.service.moveToTrash(rest, true, f.policy, batches);
    EXPECT_TRUE(none.receipts.empty());
    EXPECT_TRUE(none.errors.empty());
}

TEST(CleanupService, AReceiptCountsTheAllocatedSizeTheScanGave) {
    CleanupFixture f;
    f.dir.makeFile("home/docs/one.bin", std::string(10000, 'h'));
    f.dir.makeHardLink("home/docs/two.bin", "home/docs/one.bin");
    const ScanResult scan = f.scan("docs");
    // The scan counts the blocks of a hard-linked file once: one of the two links holds 0.
    const DiskNode one = *scan.nodes.node(f.home + "/docs/one.bin");
    const DiskNode two = *scan.nodes.node(f.home + "/docs/two.bin");
    // Either link may hold the counted blocks, depending on which one the scan reached first, so
    // both cases are handled.
    const DiskNode& counted = one.allocatedSize != 0 ? one : two;
    const DiskNode& free = one.allocatedSize != 0 ? two : one;
    ASSERT_EQ(free.allocatedSize, 0);
    const CleanupEntry entry(free, scan, "r", f.policy);
    const CleanupOutcome outcome = f.service.moveToTrash({entry}, true);
    ASSERT_EQ(outcome.receipts.size(), 1u);
    // The receipt repeats the scan's 0 rather than measuring the file again, even though the file
    // has blocks.
    EXPECT_EQ(outcome.receipts[0].bytes, 0);
    // The nonzero count on the other link shows that 0 comes from counting a shared file once, not
    // from an empty file.
    EXPECT_GT(counted.allocatedSize, 0);
    // The receipt keeps the identity as scanned.
    EXPECT_EQ(outcome.receipts[0].identity, free.identity);
}

TEST(CleanupService, AKeptDuplicateThatIsAlsoQueuedStopsEverything) {
    CleanupFixture f;
    f.dir.makeFile("home/docs/box/keep.txt", "same");
    f.dir.makeFile("home/docs/copy.txt", "same");
    const ScanResult scan = f.scan("docs");
    const CleanupEntry folder(*scan.nodes.node(f.home + "/docs/box"), scan, "r", f.policy);
    CleanupEntry copy(*scan.nodes.node(f.home + "/docs/copy.txt"), scan, "Duplicates", f.policy);
    // The duplicate entry marks keep.txt as the copy to keep, yet keep.txt lies inside the queued
    // folder box.
    copy.retainedCopies[f.home + "/docs/box/keep.txt"] =
        scan.nodes.node(f.home + "/docs/box/keep.txt")->identity;

    EXPECT_TRUE(CleanupService::hasRetainedCopyConflict({folder, copy}));
    // Even with false, a retained-copy conflict stops everything, and both entries get the batch
    // message.
    const CleanupOutcome outcome = f.service.moveToTrash({folder, copy}, false);
    EXPECT_TRUE(outcome.receipts.empty());
    EXPECT_EQ(outcome.errors,
              (std::map<std::string, std::string>{{f.home + "/docs/box", kBatchConflict},
                                                  {f.home + "/docs/copy.txt", kBatchConflict}}));
    EXPECT_TRUE(exists(f.home + "/docs/box/keep.txt"));
    EXPECT_TRUE(exists(f.home + "/docs/copy.txt"));

    // Alone, the duplicate goes and the kept copy stays.
    const CleanupOutcome alone = f.service.moveToTrash({copy}, true);
    EXPECT_TRUE(alone.errors.empty());
    EXPECT_EQ(alone.receipts.size(), 1u);
    EXPECT_TRUE(exists(f.home + "/docs/box/keep.txt"));
}

TEST(CleanupService, RetainedCopiesConflictAcrossPathForms) {
    // entryAt builds a bare entry with just a path and the copies it keeps; no scan is needed for
    // the static check.
    const auto entryAt = [](const std::string& path, std::map<std::string, FileIdentity> kept = {}) {
        CleanupEntry e;
        e.node.path = path;
        e.retainedCopies = std::move(kept);
        return e;
    };
    EXPECT_FALSE(CleanupService::hasRetainedCopyConflict({entryAt("/Users/ann/a"), entryAt("/Users/ann/b")}));
    // The check treats /System/Volumes/Data/Users/... as the same place as /Users/..., so a kept
    // copy under the queued box still conflicts.
    EXPECT_TRUE(CleanupService::hasRetainedCopyConflict(
        {entryAt("/Users/ann/box"),
         entryAt("/Users/ann/c", {{"/System/Volumes/Data/Users/ann/box/k", {}}})}));
    // In the same way, /private/tmp is matched to /tmp, and nesting deeper does not matter.
    EXPECT_TRUE(CleanupService::hasRetainedCopyConflict(
        {entryAt("/tmp/box"), entryAt("/x", {{"/private/tmp/box/deeper/k", {}}})}));
    // The staged path is normalized lexically, so /x/box/../box matches a kept copy at /x/box
    // itself.
    EXPECT_TRUE(
        CleanupService::hasRetainedCopyConflict({entryAt("/x/box/../box"), entryAt("/y", {{"/x/box", {}}})}));
    // Matching goes by whole path components, so /x/boxes is not inside /x/box.
    EXPECT_FALSE(
        CleanupService::hasRetainedCopyConflict({entryAt("/x/box"), entryAt("/y", {{"/x/boxes/k", {}}})}));
    // A queued root contains every kept copy.
    EXPECT_TRUE(CleanupService::hasRetainedCopyConflict({entryAt("/"), entryAt("/y", {{"/anything", {}}})}));
    // An entry may keep a copy that nobody stages.
    EXPECT_FALSE(CleanupService::hasRetainedCopyConflict({entryAt("/a/one", {{"/a/two", {}}})}));
}

TEST(CleanupService, AKeptCopyWrittenAsTextInsideAnotherEntryIsRefusedForThatEntry) {
    CleanupFixture f;
    // Relative spellings have no path forms, so only the plain text comparison sees the overlap.
    CleanupEntry folder;
    folder.node.path = "relative/box";
    CleanupEntry copy;
    copy.node.path = "relative/copy.txt";
    copy.retainedCopies["relative/box/keep.txt"] = {};
    // Relative paths get past the static check, yet moveToTrash still refuses the copy's entry
    // with kOwnConflict.
    EXPECT_FALSE(CleanupService::hasRetainedCopyConflict({folder, copy}));
    const CleanupOutcome outcome = f.service.moveToTrash({folder, copy}, false);
    EXPECT_TRUE(outcome.receipts.empty());
    EXPECT_EQ(outcome.errors.at("relative/copy.txt"), kOwnConflict);
    // The folder fails for some other reason, not with kOwnConflict, because only the entry that
    // keeps the copy gets that message.
    EXPECT_NE(outcome.errors.at("relative/box"), kOwnConflict);
}

TEST(CleanupService, AMoveWithoutALocationIsReportedWithoutAReceipt) {
    CleanupFixture f;
    // SilentTrash really moves the item through the real Trash but returns no trash location, and
    // its restore does nothing.
    struct SilentTrash final : Trash {
        std::shared_ptr<FreedesktopTrash> real;
        std::optional<std::string> moveToTrash(const std::string& path,
                                               const ItemCheck& check) const override {
            (void)real->moveToTrash(path, check);
            return std::nullopt;
        }
        void restore(const std::string&, const std::string&, const ItemCheck&) const override {}
    };
    auto silent = std::make_shared<SilentTrash>();
    silent->real = f.trash;
    const CleanupService service(silent, [&] { return f.policy; });
    f.dir.makeFile("home/docs/a.txt", "a");
    const ScanResult scan = f.scan("docs");
    const CleanupEntry entry(*scan.nodes.node(f.home + "/docs/a.txt"), scan, "r", f.policy);
    const CleanupOutcome outcome = service.moveToTrash({entry}, true);
    EXPECT_TRUE(outcome.receipts.empty());
    // The item did move, yet without a location there is no receipt, so the result is reported as
    // an error that sends the user to the file manager.
    EXPECT_EQ(outcome.errors.at(f.home + "/docs/a.txt"),
              "Moved to Trash. The system did not provide the restore location; use your file manager's "
              "Restore command.");
}

// Trashed is a fixture with home/docs/a.txt already in the Trash and its receipt kept. If the move
// fails, the EXPECT records it and receipt stays default.
struct Trashed {
    CleanupFixture f;
    TrashReceipt receipt;
    Trashed() {
        f.dir.makeFile("home/docs/a.txt", "a");
        const ScanResult scan = f.scan("docs");
        const CleanupEntry entry(*scan.nodes.node(f.home + "/docs/a.txt"), scan, "r", f.policy);
        const CleanupOutcome outcome = f.service.moveToTrash({entry}, true);
        EXPECT_EQ(outcome.receipts.size(), 1u);
        if (!outcome.receipts.empty())
            receipt = outcome.receipts[0];
    }
};

TEST(CleanupService, RestoreRefusesWhenSomethingIsAtTheOriginalPlace) {
    Trashed t;
    t.f.dir.makeFile("home/docs/a.txt", "newcomer");
    // A file at the original place makes restore refuse. It leaves both the newcomer and the
    // trashed item untouched.
    EXPECT_EQ(errorText([&] { t.f.service.restore(t.receipt); }), kOccupied);
    EXPECT_EQ(readWholeFile(t.f.home + "/docs/a.txt"), "newcomer");
    EXPECT_TRUE(exists(t.receipt.trashPath));
}

TEST(CleanupService, RestoreRefusesWhenADanglingLinkIsAtTheOriginalPlace) {
    Trashed t;
    // A link whose target is missing still counts as occupying the original place.
    t.f.dir.makeSymlink("home/docs/a.txt", t.f.home + "/nowhere");
    EXPECT_EQ(errorText([&] { t.f.service.restore(t.receipt); }), kOccupied);
    EXPECT_TRUE(exists(t.receipt.trashPath));
}

TEST(CleanupService, RestoreRefusesAnItemChangedInTheTrash) {
    Trashed t;
    // The trashed copy's content is rewritten, so it no longer matches the receipt and restore
    // refuses.
    t.f.dir.makeFile("home/.local/share/Trash/files/a.txt", "edited");
    EXPECT_EQ(errorText([&] { t.f.service.restore(t.receipt); }), kChanged);
    EXPECT_FALSE(exists(t.f.home + "/docs/a.txt"));
}

TEST(CleanupService, RestoreRefusesAChangedModificationTime) {
    Trashed t;
    // Only the times are changed, with the content unchanged, and this alone makes the item count
    // as changed.
    t.f.dir.setTimes("home/.local/share/Trash/files/a.txt", 1000, 1000);
    EXPECT_EQ(errorText([&] { t.f.service.restore(t.receipt); }), kChanged);
}

TEST(CleanupService, RestoreRefusesWhenTheParentFolderIsGone) {
    Trashed t;
    // rmdir can succeed only because a.txt, the only file in docs, is already in the Trash.
    ASSERT_EQ(::rmdir((t.f.home + "/docs").c_str()), 0);
    EXPECT_EQ(errorText([&] { t.f.service.restore(t.receipt); }), kParentMissing);
    EXPECT_TRUE(exists(t.receipt.trashPath));
}

TEST(CleanupService, RestoreRefusesWhenTheParentIsNowALink) {
    Trashed t;
    ASSERT_EQ(::rename((t.f.home + "/docs").c_str(), (t.f.home + "/moved").c_str()), 0);
    // The parent's name now leads through a link to the real folder, and restore refuses to write
    // through it.
    t.f.dir.makeSymlink("home/docs", t.f.home + "/moved");
    EXPECT_EQ(errorText([&] { t.f.service.restore(t.receipt); }), kParentMissing);
    EXPECT_FALSE(exists(t.f.home + "/moved/a.txt"));
}

TEST(CleanupService, RestoreFailsWithTheStatusErrorWhenTheItemLeftTheTrash) {
    Trashed t;
    ASSERT_EQ(::rename(t.receipt.trashPath.c_str(), (t.f.dir / "taken-out").c_str()), 0);
    // When the trashed item is gone, the status call's error comes out as a system error with
    // ENOENT, not one of the worded refusals.
    EXPECT_EQ(errnoOf([&] { t.f.service.restore(t.receipt); }), ENOENT);
}

// ---- receipts read from disk are data, not commands ------------------------------------------------

TEST(CleanupService, ACraftedReceiptCannotMoveAFileFromOutsideTheTrash) {
    CleanupFixture f;
    // The receipt is made up: its trash path points to a file outside the Trash, and its identity
    // matches that file, so only the Trash-location rules can stop it.
    const std::string key = f.dir.makeFile("home/Downloads/key.pub", "ssh-ed25519 AAAA intruder");
    f.dir.makeDir("home/.ssh");
    TrashReceipt receipt;
    receipt.originalPath = f.home + "/.ssh/authorized_keys";
    receipt.trashPath = key;
    receipt.identity = FileIdentity::read(key).first;
    // Any refusal passes. The real checks are that nothing appears at authorized_keys and the
    // source keeps its content.
    EXPECT_NE(errorText([&] { f.service.restore(receipt); }), "(no error)");
    EXPECT_FALSE(exists(f.home + "/.ssh/authorized_keys"));
    EXPECT_EQ(readWholeFile(key), "ssh-ed25519 AAAA intruder");
}

TEST(CleanupService, ACraftedReceiptCannotMoveAFileFromAFolderShapedLikeATrash) {
    CleanupFixture f;
    // This builds a directory with a files/ and info/ layout and a matching record; it is not the
    // Trash serving home/docs.
    const std::string item = f.dir.makeFile("home/fake/files/a.txt", "a");
    const std::string record =
        f.dir.makeFile("home/fake/info/a.txt.trashinfo", "[Trash Info]\nPath=" + f.home + "/docs/a.txt\n");
    f.dir.makeDir("home/docs");
    TrashReceipt receipt;
    receipt.originalPath = f.home + "/docs/a.txt";
    receipt.trashPath = item;
    receipt.identity = FileIdentity::read(item).first;
    // The layout and the record do not make it count as the Trash, so restore refuses with
    // kNotInTrash and removes nothing.
    EXPECT_EQ(errorText([&] { f.service.restore(receipt); }), kNotInTrash);
    EXPECT_FALSE(exists(f.home + "/docs/a.txt"));
    EXPECT_TRUE(exists(item));
    EXPECT_TRUE(exists(record));
}

TEST(CleanupService, ARestoreIntoAProtectedPlaceIsRefused) {
    Trashed t;
    // The record and the receipt both name a protected place.
    t.f.dir.makeDir("home/.ssh");
    const std::string protectedPlace = t.f.home + "/.ssh/authorized_keys";
    // The real info record is rewritten to name the protected place, so the record and the receipt
    // agree and only the protected-place rule can refuse.
    t.f.dir.makeFile("home/.local/share/Trash/info/a.txt.trashinfo",
                     "[Trash Info]\nPath=" + FreedesktopTrash::percentEncoded(protectedPlace) +
                         "\nDeletionDate=2024-01-01T00:00:00\n");
    TrashReceipt receipt = t.receipt;
    receipt.originalPath = protectedPlace;
    EXPECT_EQ(errorText([&] { t.f.service.restore(receipt); }),
              "The original location is protected. Ambertrove cannot restore the item there.");
    EXPECT_FALSE(exists(protectedPlace));
    EXPECT_EQ(readWholeFile(t.receipt.trashPath), "a");
}

TEST(CleanupService, AReceiptThatDisagreesWithTheTrashRecordIsRefused) {
    Trashed t;
    t.f.dir.makeDir("home/other");
    TrashReceipt receipt = t.receipt;
    receipt.originalPath = t.f.home + "/other/a.txt";
    // A receipt naming a place different from the record is refused. The item and its record both
    // stay in the Trash.
    EXPECT_EQ(errorText([&] { t.f.service.restore(receipt); }), kNoRecord);
    EXPECT_FALSE(exists(receipt.originalPath));
    EXPECT_EQ(readWholeFile(t.receipt.trashPath), "a");
    EXPECT_EQ(listing(t.f.trashFolder + "/info"), std::vector<std::string>{"a.txt.trashinfo"});
}

TEST(CleanupService, AnItemWhoseTrashRecordIsGoneIsNotRestored) {
    Trashed t;
    // With the info record deleted there is nothing to check the receipt against, so restore
    // refuses even though the receipt is genuine.
    ASSERT_EQ(::unlink((t.f.trashFolder + "/info/a.txt.trashinfo").c_str()), 0);
    EXPECT_EQ(errorText([&] { t.f.service.restore(t.receipt); }), kNoRecord);
    EXPECT_FALSE(exists(t.receipt.originalPath));
    EXPECT_EQ(readWholeFile(t.receipt.trashPath), "a");
}

TEST(CleanupService, AnEntryThatAppearsDuringTheRestoreIsLeftAlone) {
    Trashed t;
    // The original place is taken between the checks and the move.
    struct RacingTrash final : Trash {
        std::shared_ptr<FreedesktopTrash> real;
        TempDir* dir = nullptr;
        std::optional<std::string> moveToTrash(const std::string& path,
                                               const ItemCheck& check) const override {
            return real->moveToTrash(path, check);
        }
        void restore(const std::string& trashPath, const std::string& originalPath,
                     const ItemCheck& check) const override {
            dir->makeFile("home/docs/a.txt", "racer");
            real->restore(trashPath, originalPath, check);
        }
    };
    auto racing = std::make_shared<RacingTrash>();
    racing->real = t.f.trash;
    racing->dir = &t.f.dir;
    const CleanupService service(racing, [&] { return t.f.policy; });
    // The refusal matches the pre-check occupied message, and the racer file and the trashed item
    // both keep their content.
    EXPECT_EQ(errorText([&] { service.restore(t.receipt); }), kOccupied);
    EXPECT_EQ(readWholeFile(t.f.home + "/docs/a.txt"), "racer");
    EXPECT_EQ(readWholeFile(t.receipt.trashPath), "a");
}

} // namespace
} // namespace ambertrove
