// The file table: its listing and paging, the sort orders (one column through the core, several here),
// the header clicks, the size mode, the export of every row, and what a superseded query leaves.
#include "PaintedTexts.hpp"
#include "ViewQueryTestSupport.hpp"

#include "base/AmbertroveError.hpp"
#include "explore/ExploreView.hpp"
#include "explore/FileTableSort.hpp"
#include "explore/FileTableView.hpp"
#include "shell/ThemePalette.hpp"
#include "widgets/QueryProgress.hpp"
#include "widgets/TroveButton.hpp"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace ambertrove::test {
namespace {

using Keys = std::vector<TableSortKey>;
using Paths = std::vector<std::string>;

// `count` files in /r, f0000 to f(count-1), each of (index mod 7) + 1 kilobytes.
ScanResult filesScan(int count) {
    // Sizes cycle from 1000 to 7000 bytes (file 0 has 1000, file 6 has 7000, file 7 is back at
    // 1000), so many rows share a size and the tiebreak by path decides their order; the logical
    // and allocated sizes are equal, so the size mode never changes the order.
    ModelFixture tree("/r");
    for (int i = 0; i < count; ++i) {
        const std::int64_t size = (i % 7 + 1) * 1000;
        // Names are padded to four digits (i = 42 gives /r/f0042), so name order matches index
        // order for up to 10000 files; the export test rebuilds each expected path from its index
        // on the strength of this.
        tree.file(QStringLiteral("/r/f%1").arg(i, 4, 10, QLatin1Char('0')).toStdString(), size, size);
    }
    return tree.finish();
}

// Files whose sizes tie in pairs and whose kinds and dates differ, and a folder with one file.
//   /r/b.txt 100, /r/a.txt 100, /r/d.mp3 300 (logical 50), /r/c.mp3 300 (logical 60), /r/e 20,
//   /r/sub/, /r/sub/inner.txt 7
ScanResult tiesScan() {
    ModelFixture tree("/r");
    // b.txt and a.txt tie on both sizes, but b.txt is the older (1000 against 3000), so a date key
    // puts b.txt first while the path tiebreak puts a.txt first.
    tree.file("/r/b.txt", 100, 100, 1000);
    tree.file("/r/a.txt", 100, 100, 3000);
    // d.mp3 and c.mp3 tie on allocated size and date but differ on logical size (50 against 60),
    // so only the logical mode can order them other than by path.
    tree.file("/r/d.mp3", 50, 300, 2000);
    tree.file("/r/c.mp3", 60, 300, 2000);
    tree.file("/r/e", 20, 20, 500);
    tree.folder("/r/sub", 100);
    // This file lies one level below the focus: it is listed only when the table lists everything
    // below.
    tree.file("/r/sub/inner.txt", 7, 7, 100);
    return tree.finish();
}

// Each test keeps one table in `held`, made over whatever scan was installed last; table() is
// usable only after makeTable.
class FileTableTest : public ViewQueryTest {
protected:
    FileTableView& makeTable(QSize size = {900, 600}) { return show(new FileTableView(*model), size); }
    // The cast is unchecked: it holds only while the last view shown is a FileTableView.
    [[nodiscard]] FileTableView& table() const { return *static_cast<FileTableView*>(held.get()); }

    // The rows shown, by name.
    [[nodiscard]] QStringList names() const {
        // Reads the model's rows, not the painted cells, so rows scrolled out of view count too,
        // but only those of the pages loaded.
        QStringList out;
        for (int row = 0; row < table().tableModel()->rowCount(); ++row)
            out << table().tableModel()->text(row, FileTableModel::name);
        return out;
    }

    void clickHeader(int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QHeaderView* header = table().table()->horizontalHeader();
        // The point is the middle of the section in viewport coordinates; sectionViewportPosition
        // already subtracts any sideways scroll.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, at);
        // A header click only asks for a new listing; the rows and names change once the query has
        // run and delivered.
        runQueries();
    }
};

// 500 rows is one page: 500 matches fit and need no button, while 501 show the first 500 and the
// hint tells that the export is larger.
TEST_F(FileTableTest, FiveHundredMatchesShowAllAndOneMoreShowsAPageWithAButton) {
    struct Case {
        int files;
        int rows;
        QString hint;
        bool more;
    };
    const std::vector<Case> cases{
        {500, 500, QStringLiteral("Double-click a folder to open it."), false},
        {501, 500, QStringLiteral("Showing 500 of 501 — export includes all rows."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        // A fresh query model for each case keeps the second case from starting with the first
        // case's listing or paging.
        makeQueryModel();
        install(filesScan(c.files));
        FileTableView& view = makeTable();
        ASSERT_TRUE(view.showsCurrentResult());
        EXPECT_EQ(view.tableModel()->rowCount(), c.rows);
        // The count is of every match, not of the rows loaded: 501 rows while only 500 are shown.
        EXPECT_EQ(view.countLabel()->text(), QString::number(c.files) + QStringLiteral(" rows"));
        EXPECT_EQ(view.hintLabel()->text(), c.hint);
        EXPECT_EQ(view.moreButton()->isVisible(), c.more);
        if (c.more) {
            // One click on More loads the next page; the single remaining row fits in it, so the
            // button hides and the hint returns to its usual text.
            QTest::mouseClick(view.moreButton(), Qt::LeftButton);
            EXPECT_EQ(view.tableModel()->rowCount(), 501);
            EXPECT_EQ(view.hintLabel()->text(), QStringLiteral("Double-click a folder to open it."));
            EXPECT_FALSE(view.moreButton()->isVisible());
        }
    }
}

TEST_F(FileTableTest, CountsAreGroupedAndAnEmptyFolderHasNothingToExport) {
    install(filesScan(1234));
    // The count is grouped by thousands: 1234 shows as 1,234.
    EXPECT_EQ(makeTable().countLabel()->text(), QStringLiteral("1,234 rows"));

    // A new query model before the second scan, so the empty listing is not confused with the
    // earlier one.
    makeQueryModel();
    ModelFixture tree("/r");
    tree.folder("/r/empty");
    install(tree.finish(), "/r/empty");
    FileTableView& empty = makeTable();
    ASSERT_TRUE(empty.showsCurrentResult());
    EXPECT_EQ(empty.countLabel()->text(), QStringLiteral("0 rows"));
    EXPECT_EQ(empty.tableModel()->rowCount(), 0);
    EXPECT_EQ(empty.hintLabel()->text(), QStringLiteral("Double-click a folder to open it."));
    // With no rows there is nothing to export, so the button is disabled; with 0 matches no page
    // is cut short and More stays hidden.
    EXPECT_FALSE(empty.exportButton()->isEnabled());
    EXPECT_FALSE(empty.moreButton()->isVisible());
}

TEST_F(FileTableTest, UntilTheFirstListingLandsTheTableWaitsDimmed) {
    install(tiesScan());
    // Made and shown by hand with only settle() afterwards, so the first listing stays pending and
    // the waiting state can be seen.
    auto* table = new FileTableView(*model);
    held.reset(table);
    table->show();
    settle();
    EXPECT_FALSE(table->showsCurrentResult());
    EXPECT_EQ(table->countLabel()->text(), QStringLiteral("Updating…"));
    EXPECT_FALSE(table->exportButton()->isEnabled());
    EXPECT_TRUE(table->isDimmed());
    EXPECT_FALSE(table->table()->isEnabled());
    EXPECT_TRUE(table->progress()->isVisible());
    EXPECT_EQ(table->hintLabel()->text(), QStringLiteral("Double-click a folder to open it."));
    // Runs the pending listing; once it is delivered the table is undimmed, enabled and the
    // progress hides.
    runQueries();
    EXPECT_TRUE(table->showsCurrentResult());
    EXPECT_FALSE(table->isDimmed());
    EXPECT_TRUE(table->table()->isEnabled());
    EXPECT_FALSE(table->progress()->isVisible());
}

// Only the size column reads the size mode: it maps to the allocated or logical field, and the
// other columns give the same field whatever the flag.
TEST_F(FileTableTest, EachColumnSortsByItsFieldAndTheSizeFollowsTheSizeMode) {
    struct Case {
        int column;
        bool logical;
        ScanSortField field;
        QString title;
    };
    const std::vector<Case> cases{
        {FileTableModel::name, false, ScanSortField::name, QStringLiteral("Name")},
        {FileTableModel::size, false, ScanSortField::allocatedSize, QStringLiteral("Size")},
        {FileTableModel::size, true, ScanSortField::logicalSize, QStringLiteral("Size")},
        {FileTableModel::items, false, ScanSortField::itemCount, QStringLiteral("Items")},
        {FileTableModel::kind, true, ScanSortField::kindName, QStringLiteral("Kind")},
        {FileTableModel::modified, false, ScanSortField::modified, QStringLiteral("Modified")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // Column to field and field back to column must round-trip for every case, or a sort set
        // in code would light the wrong header.
        EXPECT_EQ(FileTableModel::sortField(c.column, c.logical), c.field);
        EXPECT_EQ(FileTableModel::columnOf(c.field), c.column);
        EXPECT_EQ(FileTableModel::title(c.column), c.title);
    }
}

TEST_F(FileTableTest, HeaderClicksSortByOneColumnAndShiftAddsAKey) {
    install(tiesScan());
    FileTableView& view = makeTable();
    // The starting order is the largest allocated size first.
    EXPECT_EQ(view.sort(), (Keys{{ScanSortField::allocatedSize, false}}));
    // c.mp3 and d.mp3 tie at 300, as do a.txt and b.txt at 100, so each pair falls back to path
    // order.
    EXPECT_EQ(names(), (QStringList{"c.mp3", "d.mp3", "a.txt", "b.txt", "e", "sub"}))
        << "largest first at first, ties by path";

    // A click on a column not yet sorted sorts it ascending; a second click on the same column
    // flips it to descending.
    clickHeader(FileTableModel::name);
    EXPECT_EQ(view.sort(), (Keys{{ScanSortField::name, true}}));
    EXPECT_EQ(names(), (QStringList{"a.txt", "b.txt", "c.mp3", "d.mp3", "e", "sub"}));
    clickHeader(FileTableModel::name);
    EXPECT_EQ(view.sort(), (Keys{{ScanSortField::name, false}}));
    EXPECT_EQ(names(), (QStringList{"sub", "e", "d.mp3", "c.mp3", "b.txt", "a.txt"}));
    // The header's indicator follows the view's first key, here descending by name.
    EXPECT_EQ(view.table()->horizontalHeader()->sortIndicatorSection(), int(FileTableModel::name));
    EXPECT_EQ(view.table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // A plain click replaces all keys; the Shift click then appends a second key, ascending.
    clickHeader(FileTableModel::kind);
    clickHeader(FileTableModel::modified, Qt::ShiftModifier);
    EXPECT_EQ(view.sort(), (Keys{{ScanSortField::kindName, true}, {ScanSortField::modified, true}}));
    // Audio, Document, Folder, Other; within Document the older first.
    EXPECT_EQ(names(), (QStringList{"c.mp3", "d.mp3", "b.txt", "a.txt", "sub", "e"}));
    // Shift-clicking a column already among the keys flips its direction in place instead of
    // adding it again.
    clickHeader(FileTableModel::modified, Qt::ShiftModifier);
    EXPECT_EQ(view.sort(), (Keys{{ScanSortField::kindName, true}, {ScanSortField::modified, false}}));
    // Descending by date, a.txt (3000) now precedes b.txt (1000); c.mp3 and d.mp3 share kind and
    // date, so they keep path order.
    EXPECT_EQ(names(), (QStringList{"c.mp3", "d.mp3", "a.txt", "b.txt", "sub", "e"}))
        << "equal kinds and dates stay in path order whatever the direction";
}

// One key and several keys take different routes to the answer, and both must break ties by
// ascending path whether the keys ascend or descend.
TEST_F(FileTableTest, TiesGoByPathInBothDirectionsOnBothRoutes) {
    install(tiesScan());
    FileTableView& view = makeTable();
    const std::vector<std::pair<Keys, QStringList>> cases{
        {{{ScanSortField::allocatedSize, true}}, {"sub", "e", "a.txt", "b.txt", "c.mp3", "d.mp3"}},
        {{{ScanSortField::allocatedSize, false}}, {"c.mp3", "d.mp3", "a.txt", "b.txt", "e", "sub"}},
        {{{ScanSortField::itemCount, true}, {ScanSortField::allocatedSize, true}},
         {"sub", "e", "a.txt", "b.txt", "c.mp3", "d.mp3"}},
        {{{ScanSortField::itemCount, false}, {ScanSortField::allocatedSize, false}},
         {"c.mp3", "d.mp3", "a.txt", "b.txt", "e", "sub"}},
        {{}, {"a.txt", "b.txt", "c.mp3", "d.mp3", "e", "sub"}},
    };
    for (const auto& [keys, expected] : cases) {
        SCOPED_TRACE(keys.size());
        // Each new sort starts a query; the rows are compared only after it has run and delivered.
        view.setSort(keys);
        runQueries();
        ASSERT_TRUE(view.showsCurrentResult());
        EXPECT_EQ(names(), expected);
    }
}

// Paths absent from the scan go after every present one, themselves in path order: a-missing
// before zz-missing.
TEST_F(FileTableTest, AMultiKeySortIsAStrictOrderWithMissingPathsLastByPath) {
    const ScanResult scan = tiesScan();
    const Paths paths{"/r/zz-missing", "/r/b.txt",         "/r/a-missing", "/r/e",
                      "/r/a.txt",      "/r/sub/inner.txt", "/r/c.mp3",     "/r/d.mp3"};
    const Keys keys{{ScanSortField::allocatedSize, false}, {ScanSortField::kindName, true}};
    // By allocated size descending: c.mp3 and d.mp3 at 300, then the 100-byte pair, then e (20),
    // then inner.txt (7); equal sizes share a kind here, so the path decides.
    EXPECT_EQ(FileTableSort::sorted(scan, paths, keys),
              (Paths{"/r/c.mp3", "/r/d.mp3", "/r/a.txt", "/r/b.txt", "/r/e", "/r/sub/inner.txt",
                     "/r/a-missing", "/r/zz-missing"}));
    // Every order of the same rows gives the one answer.
    Paths shuffled = paths;
    // Reversed input must give the same output, as it would not if equal elements kept their input
    // order.
    std::reverse(shuffled.begin(), shuffled.end());
    EXPECT_EQ(FileTableSort::sorted(scan, shuffled, keys), FileTableSort::sorted(scan, paths, keys));
}

TEST_F(FileTableTest, CancellationDuringASortThrowsAndNeverChangesTheAnswer) {
    const ScanResult scan = filesScan(3000);
    // Name descending first, so the rows come out from f2999 down to f0000; the size key never
    // decides, since names are unique.
    const Keys keys{{ScanSortField::name, false}, {ScanSortField::allocatedSize, true}};
    const ScanQuery everything;
    // Lists the direct children of /r (not recursive) with no filter, then sorts them by the keys.
    const std::vector<NodeIndex> whole = FileTableSort::rows(scan, everything, "/r", false, keys);
    ASSERT_EQ(whole.size(), 3000U);
    EXPECT_EQ(scan.nodes.name(whole.front()), "f2999");

    int polls = 0;
    // This cancellation never stops the work; it only counts how often the sort polls it.
    const TaskCancellation counted([&] {
        ++polls;
        return false;
    });
    // Polling must not change the answer: the counted run returns exactly the uncancelled rows.
    EXPECT_EQ(FileTableSort::rows(scan, everything, "/r", false, keys, counted), whole);
    // At least one poll per 1024 of the sort's (more than 3000 * 11) comparisons.
    ASSERT_GT(polls, 3000 * 11 / 1024);

    // Stopped at the first poll, in the listing, in the keys, amid the comparisons and at the last poll.
    for (const int stopAt : {1, 5, 12, polls / 2, polls - 1, polls}) {
        SCOPED_TRACE(stopAt);
        int seen = 0;
        // Returns true from the stopAt-th poll on: with stopAt 5, polls one to four pass and the
        // fifth throws; stopAt equal to polls stops at the very last poll the run makes.
        const TaskCancellation cancellation([&] { return ++seen >= stopAt; });
        EXPECT_THROW((void)FileTableSort::rows(scan, everything, "/r", false, keys, cancellation),
                     CancellationError);
    }
}

// Two pages are loaded first, so the test can see whether a late result resets the paging.
TEST_F(FileTableTest, AQueryResultThatLandsAfterItsKeyChangedPublishesNothing) {
    install(filesScan(1200));
    FileTableView& view = makeTable();
    QTest::mouseClick(view.moreButton(), Qt::LeftButton);
    // 1200 matches in pages of 500: one click on More gives 1000 rows.
    ASSERT_EQ(view.tableModel()->rowCount(), 1000);
    const auto before = view.tableModel()->listing();

    // This sort starts a query that settle() leaves pending, as the assert on the runner checks.
    view.setSort({{ScanSortField::name, true}});
    settle();
    ASSERT_EQ(runner->pending(), 1U);
    // The first query computes its result but holds it back; the sort then changes again, so by
    // the time the result is delivered its key is stale.
    runner->runWithoutDelivering();
    view.setSort({{ScanSortField::name, false}});
    runner->deliver();
    settle();
    EXPECT_EQ(view.tableModel()->listing(), before) << "the superseded result is dropped";
    EXPECT_EQ(view.tableModel()->rowCount(), 1000) << "nor does it reset the page";
    // A newer query is still pending, so the table does not claim to show the current result.
    EXPECT_FALSE(view.showsCurrentResult());

    runQueries();
    EXPECT_TRUE(view.showsCurrentResult());
    EXPECT_NE(view.tableModel()->listing(), before);
    // The fresh result starts again at the first page of 500, and name descending puts f1199 on
    // top.
    EXPECT_EQ(view.tableModel()->rowCount(), 500) << "a new result returns to the first page";
    EXPECT_EQ(names().front(), QStringLiteral("f1199"));
}

TEST_F(FileTableTest, ASizeModeSwitchSortsByTheNewSizeLargestFirst) {
    install(tiesScan());
    FileTableView& view = makeTable();
    // The name sort is chosen first, to show that a mode switch replaces it rather than keeping
    // it.
    clickHeader(FileTableModel::name);
    model->setLogical(true);
    runQueries();
    EXPECT_EQ(view.sort(), (Keys{{ScanSortField::logicalSize, false}}));
    // Logical sizes: a.txt and b.txt 100, c.mp3 60, d.mp3 50, e 20, then sub; the 100-byte pair
    // ties and goes by path.
    EXPECT_EQ(names(), (QStringList{"a.txt", "b.txt", "c.mp3", "d.mp3", "e", "sub"}));
    // Row 2 is c.mp3, shown by its logical size.
    EXPECT_EQ(view.tableModel()->text(2, FileTableModel::size), QStringLiteral("60 bytes"));
    model->setLogical(false);
    runQueries();
    EXPECT_EQ(view.sort(), (Keys{{ScanSortField::allocatedSize, false}}));
    // Back in allocated mode the sort follows, and the first row, c.mp3, shows its allocated 300
    // bytes.
    EXPECT_EQ(view.tableModel()->text(0, FileTableModel::size), QStringLiteral("300 bytes"));
}

TEST_F(FileTableTest, ATableOpenedWithLogicalSizesSortsByTheAllocatedSizeAtFirst) {
    install(tiesScan());
    model->setLogical(true);
    FileTableView& view = makeTable();
    // The starting sort ignores the mode, so rows follow allocated sizes while the size cells show
    // logical ones: c.mp3 first, showing 60 bytes.
    EXPECT_EQ(view.sort(), (Keys{{ScanSortField::allocatedSize, false}}));
    EXPECT_EQ(names(), (QStringList{"c.mp3", "d.mp3", "a.txt", "b.txt", "e", "sub"}));
    EXPECT_EQ(view.tableModel()->text(0, FileTableModel::size), QStringLiteral("60 bytes"))
        << "shown logical";
}

TEST_F(FileTableTest, CellsShowNameSizeItemsKindAndTheAbbreviatedDate) {
    ModelFixture tree("/r");
    // The ampersand and angle brackets check that names are shown as written, not read as markup.
    tree.file("/r/Tom & <b>.mp3", 1'500'000, 1'503'232, 1'709'294'400); // 2024-03-01 12:00 UTC
    tree.folder("/r/box", 1'700'000'000);
    tree.file("/r/box/x", 1, 1);
    tree.file("/r/box/y", 1, 1);
    install(tree.finish());
    FileTableView& view = makeTable();
    const FileTableModel& rows = *view.tableModel();
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.text(0, FileTableModel::name), QStringLiteral("Tom & <b>.mp3"));
    EXPECT_EQ(rows.text(0, FileTableModel::size), QStringLiteral("1.5 MB"));
    // A file counts as one item; the folder below counts its two files.
    EXPECT_EQ(rows.text(0, FileTableModel::items), QStringLiteral("1"));
    EXPECT_EQ(rows.text(0, FileTableModel::kind), QStringLiteral("Audio"));
    EXPECT_EQ(rows.text(0, FileTableModel::modified), QStringLiteral("Mar 1, 2024"));
    // The folder is row 1, as its two 1-byte files make it smaller than the audio file.
    EXPECT_EQ(rows.text(1, FileTableModel::items), QStringLiteral("2"));
    EXPECT_EQ(rows.text(1, FileTableModel::kind), QStringLiteral("Folder"));
    EXPECT_EQ(rows.headerData(FileTableModel::modified, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Modified"));
}

TEST_F(FileTableTest, EverythingBelowListsTheWholeSubtreeButNeverTheFocus) {
    install(tiesScan());
    FileTableView& view = makeTable();
    view.recursiveToggle()->click();
    runQueries();
    EXPECT_TRUE(view.recursive());
    EXPECT_EQ(names(), (QStringList{"c.mp3", "d.mp3", "a.txt", "b.txt", "e", "sub", "inner.txt"}));
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("7 rows"));
}

// Listing everything below, the table holds items of many folders: each row shows its folder after its
// name, so that two files of one name, size, kind and date differ on screen as they do to a reader. A listing
// of one folder's items shows no folder.
TEST_F(FileTableTest, EverythingBelowShowsEachRowsFolderAfterItsName) {
    ModelFixture tree("/r");
    tree.folder("/r/Documents");
    for (const std::string place : {"/r/Documents/work", "/r/Documents/personal"}) {
        tree.folder(place);
        tree.file(place + "/notes.txt", 4000, 4096, 1'797'163'200);
    }
    install(tree.finish(), "/r/Documents");
    FileTableView& view = makeTable();
    QTableView& table = *view.table();
    // The texts painted in a row's name cell, and in the whole row.
    const auto painted = [&](int row, bool nameOnly) {
        table.doItemsLayout();
        const QRect name = table.visualRect(view.tableModel()->index(row, FileTableModel::name));
        const QRect whole(0, name.top(), table.viewport()->width(), name.height());
        return textsIn(paintedTexts(*table.viewport()), nameOnly ? name : whole);
    };
    // Both folders have equal sizes, so they fall into path order.
    ASSERT_EQ(names(), (QStringList{"personal", "work"}));
    // Listing one folder's items, the name cell holds only the name.
    EXPECT_EQ(painted(0, true), QStringList{"personal"}) << "the items of one folder";

    view.recursiveToggle()->click();
    runQueries();
    // All four rows tie on size, so path order puts each folder just before the file inside it.
    ASSERT_EQ(names(), (QStringList{"personal", "notes.txt", "work", "notes.txt"}));
    const QString muted = Appearance::role(ColorRole::muted).name();
    struct Row {
        int row;
        QStringList name;
        QString description;
    };
    // The folder beside each name is its path from the scan root; the accessible description reads
    // it as "In" followed by that path.
    for (const Row& row : {Row{0, {"personal", "Documents"}, "In Documents"},
                           Row{1, {"notes.txt", "Documents/personal"}, "In Documents/personal"},
                           Row{3, {"notes.txt", "Documents/work"}, "In Documents/work"}}) {
        EXPECT_EQ(painted(row.row, true), row.name) << row.row;
        EXPECT_EQ(view.tableModel()
                      ->index(row.row, FileTableModel::name)
                      .data(Qt::AccessibleDescriptionRole)
                      .toString(),
                  row.description);
    }
    // Rows 1 and 3 agree on every column but the folder, which alone tells them apart on screen.
    EXPECT_NE(painted(1, false), painted(3, false)) << "two rows of one name, size, kind and date";
    EXPECT_EQ(painted(1, false),
              (QStringList{"notes.txt", "Documents/personal", "4 KB", "1", "Document", "Dec 13, 2026"}));
    // Any painted text starting with Documents is a folder shown beside a name, and each must use
    // the muted colour.
    for (const PaintedText& text : paintedTexts(*table.viewport())) {
        if (text.text.startsWith(QStringLiteral("Documents"))) {
            EXPECT_EQ(text.colour.name(), muted) << "the folder is muted beside the name";
        }
    }

    // In a narrow table the name stays whole; the folder gives up its middle, keeping its start and its own
    // name.
    ModelFixture deep("/r");
    // Builds five nested folders, so that the folder text is too long for a narrow name column.
    std::string path = "/r";
    for (const std::string part : {"Documents", "projects", "2023", "quarterly reports", "work"}) {
        path += "/" + part;
        deep.folder(path);
    }
    deep.file(path + "/notes.txt", 4000, 4096);
    makeQueryModel();
    install(deep.finish());
    // A fresh query model and a narrower table, so the folder has to be shortened.
    FileTableView& narrow = makeTable({640, 300});
    narrow.recursiveToggle()->click();
    runQueries();
    const int row = int(names().indexOf(QStringLiteral("notes.txt")));
    ASSERT_GE(row, 0);
    const QStringList shown = [&] {
        QTableView& t = *narrow.table();
        t.doItemsLayout();
        // Only the texts painted inside the name cell of the notes.txt row.
        return textsIn(paintedTexts(*t.viewport()), t.visualRect(narrow.tableModel()->index(row, 0)));
    }();
    ASSERT_EQ(shown.size(), 2) << shown.join(u'|').toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("notes.txt"));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Docu"))) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("/work"))) << shown[1].toStdString();
    // The ellipsis marks where the middle of the folder was dropped, between its kept start and
    // its last part.
    EXPECT_TRUE(shown[1].contains(QChar(0x2026))) << shown[1].toStdString();
}

TEST_F(FileTableTest, ClicksSelectAndADoubleClickOpensAFolderOrSelectsAFile) {
    install(tiesScan());
    // The filter keeps names containing a dot, so e and sub drop out of the listing.
    model->setFilter(QStringLiteral("."));
    runQueries();
    FileTableView& view = makeTable();
    ASSERT_EQ(names(), (QStringList{"c.mp3", "d.mp3", "a.txt", "b.txt"}));
    QTableView* table = view.table();
    const auto rowCentre = [&](int row) {
        return table->visualRect(view.tableModel()->index(row, 1)).center();
    };
    // A double click as the window system sends it: a click, then the double click on the same row.
    const auto doubleClick = [&](int row) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(row));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rowCentre(row));
    };
    // A single click selects the row's node in the model: row 2 is a.txt.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(model->selection(), std::optional<std::string>("/r/a.txt"));
    // A double click on a file selects it and leaves the focus where it was.
    doubleClick(1);
    EXPECT_EQ(model->selection(), std::optional<std::string>("/r/d.mp3"));
    EXPECT_EQ(model->focusPath(), std::optional<std::string>("/r")) << "a file leaves the focus";

    // The filter is cleared only to find sub's row; a filter of "u" then leaves sub alone, as no
    // other name at this level has a u.
    model->setFilter(QString());
    runQueries();
    const int sub = int(names().indexOf(QStringLiteral("sub")));
    ASSERT_GE(sub, 0);
    model->setFilter(QStringLiteral("u"));
    runQueries();
    ASSERT_EQ(names(), (QStringList{"sub"}));
    // A double click on a folder focuses it and clears the name filter.
    doubleClick(0);
    EXPECT_EQ(model->focusPath(), std::optional<std::string>("/r/sub"));
    EXPECT_EQ(model->filter(), QString()) << "focusing clears the name filter";

    // The controller's selection shows in the table.
    runQueries();
    model->setSelection(std::string("/r/sub/inner.txt"));
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(view.tableModel()->path(selected.front().row()), "/r/sub/inner.txt");
}

TEST_F(FileTableTest, ARowsMenuIsTheNodesActions) {
    install(tiesScan());
    FileTableView& view = makeTable();
    QTableView* table = view.table();
    const QPoint at = table->visualRect(view.tableModel()->index(0, 0)).center();
    // The signal is emitted directly at the first row's centre, standing in for a right click
    // there.
    emit table->customContextMenuRequested(at);
    auto* menu = view.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The first entry names the row's node (c.mp3, the largest); separators appear as "-".
    EXPECT_EQ(titles, (QStringList{"c.mp3", "Show in File Manager", "Preview", "Copy Path", "-",
                                   "Add to Cleanup", "Move to Trash…"}));
    // Closes the menu so it does not stay open past the test.
    menu->close();
}

// Answers the save panel with a file and records what the export is asked to write.
class SavingPlatform final : public PlatformServices {
public:
    // Folder choices answer as if cancelled; only the save panel is answered in this test.
    void chooseFolder(const std::string&, PathChosen done) override { done(std::nullopt); }
    void chooseBackupFolder(const std::string&, PathChosen done) override { done(std::nullopt); }
    // The export itself is the test's: nothing is written to the answered file.
    void chooseSaveFile(const QString& proposed, const std::string&, PathChosen done) override {
        proposals.push_back(proposed);
        // Each proposed name is recorded, then the panel answers with a fixed path.
        done(std::string("/nonexistent/table.csv"));
    }
    void copyText(const QString&) override {}
    void preview(const std::string&) override {}
    void reveal(const std::string&) override {}

    // The file names proposed to the save panel, one entry per export asked for.
    std::vector<QString> proposals;
};

TEST_F(FileTableTest, ExportHandsEveryPathInTheTablesOrderToTheController) {
    auto saving = std::make_shared<SavingPlatform>();
    Paths written;
    // Replaces the export with a recorder of the paths it is given, in their order.
    services.exportCSV = [&](std::span<const std::string> paths, const ScanResult&, const std::string&,
                             const TaskCancellation&) {
        written.assign(paths.begin(), paths.end());
    };
    // A new model with the saving platform, and no query pause as in the fixture's own setup.
    AppEnvironment env = environment(false);
    env.timing.queryPause = std::chrono::milliseconds(0);
    env.platform = saving;
    model = std::make_unique<AppModel>(std::move(env));
    install(filesScan(1200));
    FileTableView& view = makeTable();
    // Ascending by name, so the export order is f0000 to f1199, matching each index.
    clickHeader(FileTableModel::name);
    // Only the first page is loaded, yet the export must hold all 1200 rows.
    ASSERT_EQ(view.tableModel()->rowCount(), 500);
    QTest::mouseClick(view.exportButton(), Qt::LeftButton);
    // Lets the export task run and report back before its results are checked.
    runQueries();
    ASSERT_EQ(saving->proposals, (std::vector<QString>{QStringLiteral("Ambertrove-files.csv")}));
    ASSERT_EQ(written.size(), 1200U) << "all rows, not only those shown";
    for (std::size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(written[i], QStringLiteral("/r/f%1").arg(int(i), 4, 10, QLatin1Char('0')).toStdString())
            << i;
    EXPECT_EQ(model->notice(), std::optional<QString>(QStringLiteral("CSV exported.")));
}

TEST_F(FileTableTest, TheStorageViewTableIsThisView) {
    install(tiesScan());
    makeWindow();
    // Choosing the table storage view makes this view the explorer's body.
    model->setStorageView(StorageView::table);
    runQueries();
    auto* explore = qobject_cast<ExploreView*>(content().sectionView());
    ASSERT_NE(explore, nullptr);
    auto* table = qobject_cast<FileTableView*>(explore->body());
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->showsCurrentResult());
    model->setSelection(std::string("/r/a.txt"));
    settle();
    savePicture(*window, QStringLiteral("window-table-light"));
}

// Each column has its own least width (Name 130, Size 70, Items 45, Kind 75, Modified 85): a drag never
// makes one narrower, and the name takes what the others leave, never less than its least, the table then
// scrolling sideways.
TEST_F(FileTableTest, EachColumnKeepsItsOwnLeastWidthAndTheNameTakesWhatIsLeft) {
    install(tiesScan());
    FileTableView& view = makeTable({900, 600});
    runQueries();
    QHeaderView* header = view.table()->horizontalHeader();
    const auto others = [&] {
        return header->sectionSize(FileTableModel::size) + header->sectionSize(FileTableModel::items) +
               header->sectionSize(FileTableModel::kind) + header->sectionSize(FileTableModel::modified);
    };
    // The starting widths of the four other columns add to 355.
    EXPECT_EQ(others(), 95 + 65 + 95 + 100) << "the ideal widths at first";
    // The name column takes the viewport's width less the others, filling the row exactly.
    EXPECT_EQ(header->sectionSize(FileTableModel::name), view.table()->viewport()->width() - others());

    const int least[] = {130, 70, 45, 75, 85};
    for (int c = 0; c < FileTableModel::columnCount_; ++c) {
        EXPECT_EQ(FileTableView::minimumColumnWidth(c), least[c]) << c;
        if (c == FileTableModel::name)
            continue;
        // A drag below the least width stops at it, and the name column widens to keep the row
        // filled.
        header->resizeSection(c, 20);
        EXPECT_EQ(header->sectionSize(c), least[c]) << c;
        EXPECT_EQ(header->sectionSize(FileTableModel::name), view.table()->viewport()->width() - others())
            << c;
        // Widening is not capped: 300 holds.
        header->resizeSection(c, 300);
        EXPECT_EQ(header->sectionSize(c), 300) << c;
        // Each column is left at its least, so the sum of the others shrinks as the loop goes on,
        // and the name must follow each time.
        header->resizeSection(c, least[c]);
    }
    EXPECT_EQ(header->sectionResizeMode(FileTableModel::name), QHeaderView::Fixed)
        << "sized by the view only";

    // Narrower than every least width together: the name keeps its own and the rest scrolls into view.
    view.resize(360, 600);
    settle();
    EXPECT_EQ(header->sectionSize(FileTableModel::name), 130);
    EXPECT_GT(view.table()->horizontalScrollBar()->maximum(), 0);
    // Widened again, the name column fills the rest once more.
    view.resize(900, 600);
    settle();
    EXPECT_EQ(header->sectionSize(FileTableModel::name), view.table()->viewport()->width() - others());
}

TEST_F(FileTableTest, PicturesInBothAppearances) {
    ModelFixture tree("/r");
    const std::vector<std::pair<const char*, std::int64_t>> files{
        {"/r/Holiday film.mp4", 1'820'000'000},
        {"/r/archive-2019.tar.gz", 640'000'000},
        {"/r/notes.md", 12'000},
        {"/r/a very long name of a report that goes on and on.pdf", 3'400'000},
        {"/r/song.flac", 41'000'000},
        {"/r/main.cpp", 18'000}};
    for (const auto& [path, size] : files)
        tree.file(path, size, size, 1'700'000'000);
    tree.folder("/r/Projects", 1'650'000'000);
    // Thirty similar object files give the Projects folder a size of many megabytes and enough
    // rows to fill the picture.
    for (int i = 0; i < 30; ++i)
        tree.file("/r/Projects/part" + std::to_string(i) + ".o", 900'000 + i, 901'120 + i);
    install(tree.finish());
    // The same table is drawn once in the light and once in the dark palette.
    for (const bool dark : {false, true}) {
        setCurrentTheme(AppTheme::paper);
        ThemePalette::apply(dark);
        auto* table = new FileTableView(*model);
        auto* backdrop = new Backdrop(table, 0);
        show(backdrop, QSize(820, 420));
        table->recursiveToggle()->click();
        runQueries();
        model->setSelection(std::string("/r/song.flac"));
        settle();
        savePicture(*backdrop, dark ? QStringLiteral("file-table-dark") : QStringLiteral("file-table-light"));
        const QImage picture = backdrop->grab().toImage();
        // The top-left corner must be the paper background of the palette in use, in both modes.
        EXPECT_TRUE(near(picture.pixelColor(3, 3), Paper::background().resolved(dark)));
    }
    // Restores the light palette, so tests after this one do not start dark.
    ThemePalette::apply(false);
}

} // namespace
} // namespace ambertrove::test
