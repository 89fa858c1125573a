/*
 * Checks PathList, a list of path strings that keeps its own copy of their bytes. One
 * parameterized scenario runs over tables ranging from no paths to 100,000 short ones, including
 * embedded NUL and high bytes, one 200,000-byte path and lengths growing from 0 to 599. It checks
 * indexing, iteration, bytes(), reserve, shrink_to_fit, copy, move and clear. Two plain tests pin
 * down equality and show that pushed text is copied in, not referenced.
 */
#include "model/PathList.hpp"

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace ambertrove {
namespace {

// Random access is needed for the end() minus begin() and begin() plus n arithmetic below.
static_assert(std::random_access_iterator<PathList::const_iterator>);
// An empty list, as most nodes' are, costs two pointers and no allocation.
static_assert(sizeof(PathList) == 2 * sizeof(void*));

std::vector<std::string> textsOf(const PathList& list) {
    return {list.begin(), list.end()};
}

PathList listOf(const std::vector<std::string>& paths) {
    PathList list;
    for (const std::string& path : paths)
        list.push_back(path);
    return list;
}

struct Paths {
    const char* name;
    std::vector<std::string> paths;
};

// Empty strings among other paths check that a zero-length entry still counts and shifts nothing
// after it.
std::vector<Paths> pathTables() {
    std::vector<Paths> tables = {
        {"none", {}},
        {"one", {"/home/ann"}},
        {"empty texts among others", {"", "/a", "", "", "/b", ""}},
        {"only empty texts", {"", "", ""}},
        {"bytes of every kind", {std::string("/a\0b", 4), "/caf\xE9", "/\xFF\xFE", "/\xF0\x9F\x93\x81"}},
        {"one long path", {"/" + std::string(200'000, 'x')}},
    };
    Paths many{"many short paths", {}};
    for (int i = 0; i < 100'000; ++i)
        many.paths.push_back("/" + std::to_string(i % 7));
    tables.push_back(std::move(many));
    Paths growing{"paths of growing length", {}};
    for (std::size_t n = 0; n < 600; ++n)
        growing.paths.push_back(std::string(n, 'p'));
    tables.push_back(std::move(growing));
    return tables;
}

// Prints only the table's name, so a failure does not dump every path of the large tables.
void PrintTo(const Paths& table, std::ostream* out) {
    *out << table.name;
}

class PathListHolds : public testing::TestWithParam<Paths> {};

TEST_P(PathListHolds, EachPathAsPushed) {
    const std::vector<std::string>& paths = GetParam().paths;
    PathList list = listOf(paths);
    ASSERT_EQ(list.size(), paths.size());
    EXPECT_EQ(list.empty(), paths.empty());
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        ASSERT_EQ(list[i], paths[i]) << i;
        bytes += paths[i].size();
    }
    // bytes() is the plain sum of path lengths with nothing counted between them, so three empty
    // texts give size 3 and 0 bytes.
    EXPECT_EQ(list.bytes(), bytes);
    EXPECT_EQ(textsOf(list), paths);
    if (!paths.empty()) {
        EXPECT_EQ(list.front(), paths.front());
        EXPECT_EQ(list.back(), paths.back());
        EXPECT_EQ(list.end() - list.begin(), std::ptrdiff_t(paths.size()));
        EXPECT_EQ(*(list.begin() + std::ptrdiff_t(paths.size() - 1)), paths.back());
    }

    // Room given back or reserved beforehand changes nothing of what is held.
    list.shrink_to_fit();
    EXPECT_EQ(textsOf(list), paths);
    PathList reserved;
    // reserve takes both a path count and a total byte count.
    reserved.reserve(paths.size(), bytes);
    for (const std::string& path : paths)
        reserved.push_back(path);
    EXPECT_EQ(reserved, list);

    // Copies are equal and apart; a move leaves the source empty.
    const PathList copy = list;
    EXPECT_EQ(copy, list);
    // Assignment over a list that already holds a path must replace it, not append.
    PathList assigned{"/before"};
    assigned = copy;
    EXPECT_EQ(assigned, list);
    PathList moved = std::move(list);
    EXPECT_EQ(textsOf(moved), paths);
    EXPECT_TRUE(list.empty()); // NOLINT(bugprone-use-after-move): a moved-from list is empty
    moved.push_back("/after");
    EXPECT_EQ(textsOf(copy), paths);
    EXPECT_EQ(moved.size(), paths.size() + 1);
    EXPECT_EQ(moved.back(), "/after");

    // Emptied, the list is like a new one and takes paths again.
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.bytes(), 0u);
    EXPECT_EQ(moved, PathList());
    for (const std::string& path : paths)
        moved.push_back(path);
    EXPECT_EQ(moved, copy);
}

INSTANTIATE_TEST_SUITE_P(Tables, PathListHolds, testing::ValuesIn(pathTables()),
                         [](const testing::TestParamInfo<Paths>& row) {
                             return test::testName(row.param.name);
                         });

TEST(PathList, EqualOnlyWithTheSamePathsInTheSameOrder) {
    struct Case {
        std::vector<std::string> a;
        std::vector<std::string> b;
        bool equal;
    };
    // Lists compare entry by entry, so an extra empty path breaks equality just as a different
    // order does.
    const std::vector<Case> cases = {
        {{}, {}, true},
        {{"/a", "/b"}, {"/a", "/b"}, true},
        {{"/ab", "/c"}, {"/a", "/bc"}, false}, // the same bytes split elsewhere
        {{"/a"}, {"/a", ""}, false},
        {{""}, {}, false},
        {{"/a", "/b"}, {"/b", "/a"}, false},
        {{"/a"}, {"/b"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listOf(c.a) == listOf(c.b), c.equal)
            << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b);
        EXPECT_EQ(listOf(c.b) == listOf(c.a), c.equal);
    }
    // Room alone makes no difference.
    PathList roomy;
    roomy.reserve(1000, 100'000);
    EXPECT_EQ(roomy, PathList());
    roomy.push_back("/a");
    EXPECT_EQ(roomy, PathList{"/a"});
}

TEST(PathList, AViewIntoTheListReadsWhatWasPushedAfterTheSourceIsGone) {
    PathList list;
    {
        std::string source = "/home/ann/a.txt";
        list.push_back(source);
        // Overwriting the source after push_back shows the list holds its own copy of the bytes.
        source.assign(source.size(), '#');
    }
    EXPECT_EQ(list[0], "/home/ann/a.txt");
    PathList self = list;
    self = *&self; // assigned to itself, it keeps its paths
    EXPECT_EQ(self, list);
}

} // namespace
} // namespace ambertrove
