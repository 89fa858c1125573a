/*
 * Checks queueWithout, a parameterized case at a time. Each case builds a queue of CleanupEntry
 * values from its queued paths and TrashReceipt values from its moved paths, then compares the
 * surviving paths in order. The cases show the rule: a moved path drops every queued entry equal
 * to it or below it at a '/' boundary. Paths are compared as text, so "." and ".." are never
 * resolved. Duplicate receipts change nothing, and every copy of a matching queued path goes.
 */
#include "controller/QueueRemoval.hpp"
#include "support/Printers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ambertrove {
namespace {

// One row: `queued` fills the queue in order, `moved` becomes the receipts' original paths, and
// `left` is the expected surviving paths in their queue order.
struct RemovalCase {
    const char* name;
    std::vector<std::string> queued;
    std::vector<std::string> moved;
    std::vector<std::string> left;
};

class QueueRemovalTest : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(QueueRemovalTest, DropsExactlyTheEntriesAtOrInsideAMovedPath) {
    const RemovalCase& c = GetParam();
    std::vector<CleanupEntry> queue;
    for (const std::string& path : c.queued) {
        CleanupEntry entry;
        entry.node.path = path;
        queue.push_back(entry);
    }
    std::vector<TrashReceipt> moved;
    for (const std::string& path : c.moved) {
        TrashReceipt receipt;
        receipt.originalPath = path;
        moved.push_back(receipt);
    }
    std::vector<std::string> left;
    // Only each entry's node path is filled in, so the result is judged by path and order alone.
    for (const CleanupEntry& entry : queueWithout(queue, moved))
        left.push_back(entry.node.path);
    EXPECT_EQ(left, c.left);
}

// Each case's `name` becomes its test name, so names must be unique and use only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueRemovalTest,
    ::testing::Values(
        RemovalCase{"NothingMoved", {"/a", "/b"}, {}, {"/a", "/b"}},
        RemovalCase{"TheMovedEntryGoesTheOthersKeepTheirOrder", {"/c", "/a", "/b"}, {"/a"}, {"/c", "/b"}},
        RemovalCase{"AFolderTakesWhatLiesInsideButNotASiblingThatSharesItsName",
                    {"/a/b", "/a/b/c", "/a/bc", "/a/b/c/d"},
                    {"/a/b"},
                    {"/a/bc"}},
        RemovalCase{"TwoReceiptsOfOnePathCountOnce", {"/x/one", "/x/two"}, {"/x/one", "/x/one"}, {"/x/two"}},
        RemovalCase{"AQueuedPathTwiceGoesTwice", {"/x/one", "/x/two", "/x/one"}, {"/x/one"}, {"/x/two"}},
        RemovalCase{"TheRootTakesEverything", {"/a", "/b/c"}, {"/"}, {}},
        RemovalCase{"AnInnerMoveLeavesItsFolder", {"/a", "/a/b"}, {"/a/b"}, {"/a"}},
        RemovalCase{"DotAndDotDotPiecesAreCutAsText",
                    {"/a/./b", "/a/../a/b", "/a/b"},
                    {"/a/."},
                    {"/a/../a/b", "/a/b"}},
        RemovalCase{"ManyMovedAgainstManyQueued",
                    {"/d/1", "/d/2", "/d/3", "/d/4", "/e/1"},
                    {"/d/4", "/d/2", "/e", "/f"},
                    {"/d/1", "/d/3"}}),
    [](const ::testing::TestParamInfo<RemovalCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace ambertrove
