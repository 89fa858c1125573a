// The inspector: what it shows of the selected node or the focused folder, its largest children, the
// enabling of its actions by the controller's gate and the cleanup policy, and when it is made again.
#include "ViewQueryTestSupport.hpp"

#include "controller/CleanupRequest.hpp"
#include "explore/InspectorChips.hpp"
#include "explore/InspectorView.hpp"
#include "explore/LargestInsideList.hpp"
#include "shell/ThemePalette.hpp"
#include "widgets/ClampedLabel.hpp"
#include "widgets/DateText.hpp"
#include "widgets/DisclosureButton.hpp"
#include "widgets/SectionCaption.hpp"
#include "widgets/SelectablePath.hpp"
#include "widgets/ShrinkingLabel.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QAccessible>
#include <QLabel>

#include <algorithm>

namespace ambertrove::test {
namespace {

constexpr std::int64_t kSeptember2020 = 1'600'000'000; // 2020-09-13 12:26:40 UTC

// /r: a.mp3 (logical 1,500,000, allocated 4,096,000), Tools.app/ with bin, x/ with g.png 500 and y/ with
// f.txt 1,000, a symbolic link, a cloud placeholder, and big/ with 25 files (one hidden).
ScanResult inspectorScan() {
    ModelFixture tree("/r");
    tree.file("/r/a.mp3", 1'500'000, 4'096'000);
    tree.folder("/r/Tools.app");
    tree.file("/r/Tools.app/bin", 20, 20);
    tree.folder("/r/x");
    tree.file("/r/x/g.png", 500, 500);
    tree.folder("/r/x/y");
    tree.file("/r/x/y/f.txt", 1000, 1000);
    // The link and the placeholder are built by hand, because they need flags that file does not
    // set.
    NodeData link;
    link.isSymbolicLink = true;
    link.logicalSize = link.ownLogicalSize = 9;
    link.fileCount = 1;
    link.identity.mode = S_IFLNK | 0777;
    tree.add("/r/link", link);
    NodeData cloud;
    cloud.isCloudPlaceholder = true;
    cloud.logicalSize = cloud.ownLogicalSize = 70;
    cloud.fileCount = 1;
    cloud.identity.mode = S_IFREG | 0644;
    tree.add("/r/c.txt", cloud);
    tree.folder("/r/big");
    tree.file("/r/big/.hidden", 900'000, 900'000);
    for (int i = 0; i < 24; ++i) {
        // n100 to n111 get 1,000 to 12,000 bytes, and n112 to n123 all get 3,000, tying with n102.
        const std::int64_t size = i < 12 ? (i + 1) * 1000 : 3000; // ties at 3,000
        tree.file("/r/big/n" + std::to_string(100 + i), size, size);
    }
    // An empty folder, for the case where there are no items inside.
    tree.folder("/r/empty");
    return tree.finish();
}

class InspectorTest : public ViewQueryTest {
protected:
    // Shown through the fixture's show at 260 by 1,000, the pane width that the picture tests
    // below also use.
    InspectorView& makeInspector() { return show(new InspectorView(*model), QSize(260, 1000)); }
    // The inspector kept for the test and shown at its own size, before the queries it starts are answered.
    InspectorView& makeUnansweredInspector() {
        auto* view = new InspectorView(*model);
        // held owns the view, so it is deleted with the fixture, and inspector() reads it back
        // from there.
        held.reset(view);
        view->show();
        settle();
        return *view;
    }
    // An unchecked cast, so held must hold an InspectorView when this is called.
    [[nodiscard]] InspectorView& inspector() const { return *static_cast<InspectorView*>(held.get()); }
    [[nodiscard]] const InspectorView::Parts& parts() const { return inspector().parts(); }

    void select(const std::string& path) {
        model->setSelection(path);
        // A selection starts queries, and running them lets the view rebuild before the checks.
        runQueries();
    }

    // The details as "label: value".
    [[nodiscard]] QStringList details() const {
        QStringList out;
        // Each detail pairs a label widget with its value widget.
        for (const auto& [label, value] : parts().details)
            out << label->text() + QStringLiteral(": ") + value->text();
        return out;
    }

    [[nodiscard]] QStringList largestNames() const {
        QStringList out;
        // largest is null for a file or an empty folder, which gives an empty list here.
        if (parts().largest) {
            for (const LargestInsideList::Row& row : parts().largest->rows())
                out << row.name;
        }
        return out;
    }
};

TEST_F(InspectorTest, SharesAreAPercentWithOneDecimalOrADash) {
    struct Case {
        std::int64_t part;
        std::optional<std::int64_t> reference;
        const char* text;
    };
    // A missing, zero or negative reference gives a dash. Otherwise the result is part / reference
    // as a percent rounded to one decimal: 1 of 3 is 33.3%, 2 of 3 is 66.7%, and 1 of 4,000
    // (0.025%) is 0.0%. Parts above the reference or below zero are not clamped.
    const std::vector<Case> cases{
        {5, std::nullopt, "—"}, {5, 0, "—"},      {5, -3, "—"},         {1, 2, "50.0%"},
        {2, 2, "100.0%"},       {3, 2, "150.0%"}, {1, 4000, "0.0%"},    {0, 10, "0.0%"},
        {1, 3, "33.3%"},        {2, 3, "66.7%"},  {999, 1000, "99.9%"}, {-5, 10, "-50.0%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InspectorView::share(c.part, c.reference), QString::fromUtf8(c.text)) << c.part;
}

TEST_F(InspectorTest, DatesReadAsTheirLargestWholeUnitAgoOrAhead) {
    const std::int64_t now = 1'709'294'400; // 2024-03-01 12:00 UTC
    // The largest whole unit wins. Six days stays in days and 7 becomes 1 week; 28 days is 4 weeks
    // and 29 is 1 month; 2,000 days is 5 years, counting whole years only. Positive offsets read
    // as "in".
    const std::vector<std::pair<std::int64_t, const char*>> cases{
        {0, "0 seconds ago"},          {-59, "59 seconds ago"},         {-60, "1 minute ago"},
        {-7200, "2 hours ago"},        {-86'400, "1 day ago"},          {-6 * 86'400, "6 days ago"},
        {-7 * 86'400, "1 week ago"},   {-28 * 86'400, "4 weeks ago"},   {-29 * 86'400, "1 month ago"},
        {-400 * 86'400, "1 year ago"}, {-2000 * 86'400, "5 years ago"}, {3 * 3600, "in 3 hours"},
        {2 * 86'400, "in 2 days"},     {40 * 86'400, "in 1 month"},
    };
    for (const auto& [offset, text] : cases)
        EXPECT_EQ(DateText::relative(Date::fromUnixSeconds(now + offset), Date::fromUnixSeconds(now)),
                  QString::fromUtf8(text))
            << offset;
    EXPECT_EQ(DateText::abbreviated(Date::fromUnixSeconds(now)), QStringLiteral("Mar 1, 2024"));
}

TEST_F(InspectorTest, DatesBeforeTheEpochsSecondDayAreNeverShownAsRealDates) {
    const Date now = Date::fromUnixSeconds(1'709'294'400);
    // Times from 86,399 seconds down, negatives included, count as unknown and read as a dash;
    // 86,400 is the first time shown as a date.
    for (const std::int64_t unknown :
         {std::int64_t(0), std::int64_t(1), std::int64_t(86'399), std::int64_t(-5)}) {
        EXPECT_EQ(DateText::relative(Date::fromUnixSeconds(unknown), now), QStringLiteral("—")) << unknown;
        EXPECT_EQ(DateText::abbreviated(Date::fromUnixSeconds(unknown)), QStringLiteral("—")) << unknown;
        EXPECT_EQ(ViewText::abbreviatedDate(Date::fromUnixSeconds(unknown)), QStringLiteral("—")) << unknown;
    }
    EXPECT_EQ(DateText::abbreviated(Date::fromUnixSeconds(86'400)), QStringLiteral("Jan 2, 1970"));

    // A folder and a file whose times read 0, as a file system without birth times and a zeroed archive
    // give them: no "56 years ago".
    ModelFixture tree("/z");
    // The last argument sets the time, here 0, for the folder and the file.
    tree.folder("/z/usr", 0);
    tree.file("/z/usr/zero.bin", 10, 10, 0);
    install(tree.finish());
    InspectorView& view = makeInspector();
    (void)view;
    select("/z/usr");
    EXPECT_TRUE(details().contains(QStringLiteral("Created: —"))) << details().join(u'|').toStdString();
    EXPECT_TRUE(details().contains(QStringLiteral("Modified: —")));
    select("/z/usr/zero.bin");
    EXPECT_TRUE(details().contains(QStringLiteral("Created: —")));
    EXPECT_TRUE(details().contains(QStringLiteral("Last accessed: —")));
}

TEST_F(InspectorTest, WithoutAScanItIsEmptyAndHasNoActions) {
    InspectorView& view = makeInspector();
    EXPECT_EQ(view.inspectedPath(), std::nullopt);
    EXPECT_EQ(view.parts().title, nullptr);
    EXPECT_EQ(view.parts().actionBar, nullptr);
}

TEST_F(InspectorTest, ItShowsTheSelectionElseTheFocusedFolder) {
    install(inspectorScan());
    InspectorView& view = makeInspector();
    EXPECT_EQ(view.inspectedPath(), std::optional<std::string>("/r"));
    EXPECT_EQ(view.parts().title->text(), QStringLiteral("r"));
    select("/r/x/g.png");
    EXPECT_EQ(view.inspectedPath(), std::optional<std::string>("/r/x/g.png"));
    EXPECT_EQ(view.parts().path->path(), QStringLiteral("/r/x/g.png"));
    select("/r/not-scanned");
    // A path that is not in the scan falls back to the focused folder, here the root.
    EXPECT_EQ(view.inspectedPath(), std::optional<std::string>("/r")) << "a selection not in the scan";
    model->focus(*model->scan()->nodes.node("/r/x"));
    // With no selection, the inspector shows the focused folder.
    model->setSelection(std::nullopt);
    runQueries();
    EXPECT_EQ(view.inspectedPath(), std::optional<std::string>("/r/x"));
}

TEST_F(InspectorTest, ChipsNameTheKindAndMarkPackagesAndCloudPlaceholders) {
    install(inspectorScan());
    InspectorView& view = makeInspector();
    // Chips come from the node and its name: .mp3 is Audio, a .app folder is Application plus
    // Package, and .txt is Document. The placeholder adds Cloud and the cloud note.
    const std::vector<std::pair<std::string, QStringList>> cases{
        {"/r/x", {"Folder"}},
        {"/r/a.mp3", {"Audio"}},
        {"/r/Tools.app", {"Application", "Package"}},
        {"/r/link", {"Symbolic link"}},
        {"/r/c.txt", {"Document", "Cloud"}},
    };
    for (const auto& [path, chips] : cases) {
        SCOPED_TRACE(path);
        select(path);
        EXPECT_EQ(view.parts().chips->texts(), chips);
        EXPECT_EQ(view.parts().cloudNote != nullptr, path == "/r/c.txt") << "the cloud note";
    }
}

TEST_F(InspectorTest, AFileShowsWhenItWasOpenedAndAFolderItsLargestChildren) {
    install(inspectorScan());
    InspectorView& view = makeInspector();
    select("/r/a.mp3");
    const Date modified = Date::fromUnixSeconds(kSeptember2020);
    QStringList file = details();
    // A file has nine detail rows: two sizes, the compression, two counts, the share of its
    // parent, then three dates.
    ASSERT_EQ(file.size(), 9);
    // The scan holds 4,096,000 + 1,520 + 1,014,000 allocated bytes.
    EXPECT_EQ(file.mid(0, 6),
              (QStringList{"Size on disk: 4.1 MB", "Logical size: 1.5 MB", "Compressed by: 0 bytes",
                           "Files: 1", "Folders: 0", "Of parent: 80.1%"}));
    // Modified and Created are relative to the current time, so only their form is checked. Last
    // accessed is an absolute date.
    EXPECT_TRUE(file[6].startsWith(QStringLiteral("Modified: ")) &&
                file[6].endsWith(QStringLiteral("years ago")))
        << file[6].toStdString();
    EXPECT_TRUE(file[7].startsWith(QStringLiteral("Created: ")) && file[7].endsWith(QStringLiteral(" ago")));
    EXPECT_EQ(file[8], QStringLiteral("Last accessed: ") + DateText::abbreviated(modified));
    EXPECT_EQ(file[8], QStringLiteral("Last accessed: Sep 13, 2020"));
    EXPECT_EQ(view.parts().size->text(), QStringLiteral("4.1 MB"));
    EXPECT_EQ(view.parts().share->text(), QStringLiteral("80.1% of scan"));
    // A file has no largest-children section, and focusing it is disabled.
    EXPECT_EQ(view.parts().largestCaption, nullptr) << "no largest children for a file";
    EXPECT_FALSE(view.parts().focus->isEnabled()) << "a file cannot be focused";

    select("/r");
    const QStringList root = details();
    // The root has no parent, so its share of parent is a dash while its share of the scan is
    // 100%.
    ASSERT_EQ(root.size(), 8) << "no opening date for a folder";
    EXPECT_EQ(root[5], QStringLiteral("Of parent: —"));
    EXPECT_EQ(view.parts().share->text(), QStringLiteral("100.0% of scan"));
    EXPECT_TRUE(view.parts().focus->isEnabled());
}

TEST_F(InspectorTest, LargestInsideListsTenChildrenWhateverTheFiltersSay) {
    install(inspectorScan());
    // Hiding hidden files with a 1,000,000 byte minimum would remove every child of big; the list
    // must ignore both filters.
    model->setShowHidden(false);
    model->setMinimumBytes(1'000'000);
    InspectorView& view = makeInspector();
    select("/r/big");
    // The count covers the 24 numbered files plus the hidden one.
    EXPECT_EQ(view.parts().largestCaption->trailing(), QStringLiteral("25 items"));
    // .hidden (900,000) leads, then n111 (12,000) down to n103 (4,000). That makes ten rows, so
    // the 3,000 ties never reach the list.
    EXPECT_EQ(largestNames(), (QStringList{".hidden", "n111", "n110", "n109", "n108", "n107", "n106", "n105",
                                           "n104", "n103"}));
    EXPECT_EQ(view.parts().emptyInside, nullptr);
    // Ties by path, and the bars are shares of the folder.
    select("/r/x");
    // y holds 1,000 bytes and g.png 500, so y comes first; the bar of y is a share of the folder's
    // 1,500.
    EXPECT_EQ(largestNames(), (QStringList{"y", "g.png"}));
    EXPECT_DOUBLE_EQ(LargestInsideList::barFraction(1000, 1500), 1000.0 / 1500.0);

    select("/r/empty");
    // An empty folder shows 0 items and a text in place of the list.
    EXPECT_EQ(view.parts().largestCaption->trailing(), QStringLiteral("0 items"));
    EXPECT_EQ(view.parts().largest, nullptr);
    ASSERT_NE(view.parts().emptyInside, nullptr);
    EXPECT_EQ(view.parts().emptyInside->text(), QStringLiteral("No readable items inside."));
}

TEST_F(InspectorTest, LargestInsideOfAWideFolderListsItsTenLargestInOrder) {
    ModelFixture tree("/w");
    tree.folder("/w/wide");
    // Sizes in a scrambled order, many of them tied: ties go by name.
    std::vector<std::pair<std::int64_t, std::string>> children;
    for (int i = 0; i < 400; ++i) {
        // This parses as ((i * 7919) % 97) * 10, so sizes run from 1,000 to 1,960 in steps of 10,
        // and 400 files spread over 97 values tie often. For example, i = 1 gives 7919 % 97 = 62,
        // so 1,620 bytes.
        const std::int64_t size = 1000 + std::int64_t(i) * 7919 % 97 * 10;
        const std::string name = "f" + std::to_string(i);
        tree.file("/w/wide/" + name, size, size);
        children.emplace_back(size, name);
    }
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        // Size descending, then name ascending by string, so f10 sorts before f9. This is the
        // order the list must give.
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QStringList expected;
    // Only the first kLargestCount names are expected.
    for (std::size_t k = 0; k < std::size_t(InspectorView::kLargestCount); ++k)
        expected << QString::fromStdString(children[k].second);
    install(tree.finish());
    InspectorView& view = makeInspector();
    select("/w/wide");
    EXPECT_EQ(view.parts().largestCaption->trailing(), QStringLiteral("400 items"));
    EXPECT_EQ(largestNames(), expected);
}

TEST_F(InspectorTest, BarsAreClampedToTheTrack) {
    // Each case is bytes, inside, and the expected fraction: the ratio clamped to 0..1. An inside
    // of zero or less gives 1 for positive bytes and 0 for zero bytes.
    const std::vector<std::tuple<std::int64_t, std::int64_t, double>> cases{
        {0, 0, 0.0}, {5, 0, 1.0}, {5, 10, 0.5}, {10, 10, 1.0}, {30, 10, 1.0}, {-4, 10, 0.0}, {1, -1, 1.0},
    };
    for (const auto& [bytes, inside, fraction] : cases)
        EXPECT_DOUBLE_EQ(LargestInsideList::barFraction(bytes, inside), fraction)
            << bytes << " of " << inside;
}

TEST_F(InspectorTest, TheSizeModeChangesTheLargeSizeAndOrderButNotTheDetails) {
    ModelFixture tree("/r");
    // sparse is large logically but small on disk, and dense is the opposite, so the two size
    // modes order them oppositely.
    tree.file("/r/sparse", 9'100'000, 10);
    tree.file("/r/dense", 100, 4'096'000);
    install(tree.finish());
    InspectorView& view = makeInspector();
    // The default mode uses allocated size, so dense (4,096,000 on disk) leads and the large size
    // reads 4.1 MB.
    EXPECT_EQ(largestNames(), (QStringList{"dense", "sparse"}));
    EXPECT_EQ(view.parts().size->text(), QStringLiteral("4.1 MB"));
    const QStringList allocated = details();
    model->setLogical(true);
    runQueries();
    EXPECT_EQ(largestNames(), (QStringList{"sparse", "dense"}));
    EXPECT_EQ(view.parts().size->text(), QStringLiteral("9.1 MB"));
    // The first two rows, size on disk and logical size, stay the same in either mode.
    EXPECT_EQ(details().mid(0, 2), allocated.mid(0, 2)) << "both sizes stay";
}

TEST_F(InspectorTest, ALargestRowSelectsTheChildAndLeavesTheFocus) {
    install(inspectorScan());
    InspectorView& view = makeInspector();
    select("/r/x");
    LargestInsideList* list = view.parts().largest;
    ASSERT_NE(list, nullptr);
    // Row 1 is g.png, the second largest child of x.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(1).center());
    runQueries();
    EXPECT_EQ(model->selection(), std::optional<std::string>("/r/x/g.png"));
    // Selecting a child through the list leaves the focus on the root.
    EXPECT_EQ(model->focusPath(), std::optional<std::string>("/r"));
    EXPECT_EQ(view.inspectedPath(), std::optional<std::string>("/r/x/g.png"));
}

TEST_F(InspectorTest, TheCleanupButtonsFollowTheGateAndThePolicysAnswer) {
    const std::string root = makeTree();
    finishScan(root);
    // Made without answering its queries, so the cleanup policy has not been read yet.
    InspectorView& view = makeUnansweredInspector();
    // Before the policy has answered nothing may be staged.
    EXPECT_FALSE(view.parts().addToCleanup->isEnabled());
    EXPECT_FALSE(view.parts().trash->isEnabled());
    runQueries();
    EXPECT_TRUE(view.parts().addToCleanup->isEnabled());
    EXPECT_TRUE(view.parts().trash->isEnabled());
    // The policy raised no objection, so the protection line stays hidden.
    EXPECT_FALSE(view.parts().protection->isVisibleTo(&view));

    select(root + "/big.bin");
    EXPECT_TRUE(view.parts().addToCleanup->isEnabled());
    QTest::mouseClick(view.parts().quickLook, Qt::LeftButton);
    // The platform fake records each path it was asked to preview.
    EXPECT_EQ(platform->previewed, (std::vector<std::string>{root + "/big.bin"}));
    QTest::mouseClick(view.parts().copyPath, Qt::LeftButton);
    EXPECT_EQ(model->notice(), std::optional<QString>(QStringLiteral("Path copied.")));
    QTest::mouseClick(view.parts().addToCleanup, Qt::LeftButton);
    ASSERT_EQ(model->queue().size(), 1U);
    EXPECT_EQ(model->queue().front().node.path, root + "/big.bin");
    // The reason string records where the entry was added from.
    EXPECT_EQ(model->queue().front().reason, "Selected in Explore");

    // A historical scan blocks staging and trashing, while reveal, preview and copy stay usable.
    model->setIsHistorical(true);
    runQueries();
    EXPECT_FALSE(view.parts().addToCleanup->isEnabled());
    EXPECT_FALSE(view.parts().trash->isEnabled());
    for (TroveButton* button : {view.parts().reveal, view.parts().quickLook, view.parts().copyPath})
        EXPECT_TRUE(button->isEnabled()) << button->label().toStdString();
    EXPECT_FALSE(view.parts().protection->isVisibleTo(&view)) << "no objection to show";
}

TEST_F(InspectorTest, APolicyObjectionDisablesCleanupAndShowsItsSentence) {
    // A policy that throws has its message shown in the pane as the objection.
    services.policy = []() -> CleanupPolicy {
        throw AmbertroveError("The home folder could not be read.");
    };
    // Made after services.policy is set, so the model gets the throwing policy.
    makeQueryModel();
    finishScan(makeTree());
    InspectorView& view = makeInspector();
    // The controller's gate allows cleaning, so only the policy's objection disables the buttons.
    ASSERT_TRUE(model->canClean());
    EXPECT_FALSE(view.parts().addToCleanup->isEnabled());
    EXPECT_FALSE(view.parts().trash->isEnabled());
    EXPECT_TRUE(view.parts().protection->isVisibleTo(&view));
    EXPECT_EQ(view.parts().protectionText->text(), QStringLiteral("The home folder could not be read."));
}

TEST_F(InspectorTest, ItIsMadeAgainOnlyWhenWhatItShowsChanges) {
    install(inspectorScan());
    InspectorView& view = makeInspector();
    const int built = view.buildCount();
    // None of these changes what the inspector shows. That includes a selection outside the scan,
    // which falls back to the same folder.
    model->setStorageView(StorageView::table);
    model->setColorMode(ColorMode::type);
    model->setFilter(QStringLiteral("x"));
    model->setShowHidden(false);
    model->setNotice(QStringLiteral("Hello"));
    model->setSelection(std::string("/r/not-scanned"));
    runQueries();
    EXPECT_EQ(view.buildCount(), built) << "nothing it shows changed";

    // Each change below alters what the pane shows and must rebuild it exactly once.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"selection",
         [&] {
             model->setSelection(std::string("/r/a.mp3"));
         }},
        {"size mode",
         [&] {
             model->setLogical(true);
         }},
        {"a job",
         [&] {
             model->setStaging(true);
         }},
        {"the job's end",
         [&] {
             model->setStaging(false);
         }},
        {"no selection",
         [&] {
             model->setSelection(std::nullopt);
         }},
        {"focus",
         [&] {
             model->setFocusPath(std::string("/r/x"));
         }},
    };
    int expected = built;
    for (const auto& [name, change] : changes) {
        change();
        runQueries();
        EXPECT_EQ(view.buildCount(), ++expected) << name;
    }
    // The About group keeps how the user left it.
    view.parts().aboutToggle->click();
    EXPECT_TRUE(view.parts().aboutText->isVisibleTo(&view));
    select("/r/x/g.png");
    EXPECT_TRUE(view.parts().aboutToggle->isChecked());
    EXPECT_TRUE(view.parts().aboutText->isVisibleTo(&view));
}

TEST_F(InspectorTest, TheEndOfACleanupRunMakesItAgainAtMostOnce) {
    // The run is faked to return one trash receipt for a.mp3; the test then expects the run over
    // and the scan historical.
    services.cleanupRun = [](const std::vector<CleanupEntry>&, const std::optional<std::string>&,
                             const ScanResultPtr&, SnapshotStore&, const CancellationFlag&,
                             const CleanupWorkflow::Progress&, const CleanupWorkflow::Batches&) {
        CleanupRunResult result;
        TrashReceipt receipt;
        receipt.originalPath = "/r/a.mp3";
        receipt.trashPath = "/trash/files/a.mp3";
        result.outcome.receipts = {receipt};
        return result;
    };
    makeQueryModel();
    install(inspectorScan());
    InspectorView& view = makeInspector();
    select("/r/big");
    auto request = std::make_shared<CleanupRequest>();
    request->entries.emplace_back();
    request->entries.back().node.path = "/r/a.mp3";
    model->setBackupBeforeCleanup(false);
    model->setCleanupRequest(request);
    // The run starts here, and cleaning() stays true until runQueries below lets it finish.
    model->confirmTrash(*request);
    ASSERT_TRUE(model->cleaning());
    const int running = view.buildCount();
    // A running cleanup disables the actions for its while: no reason line.
    EXPECT_FALSE(view.parts().cleanupReason->isVisibleTo(&view));

    runQueries();
    EXPECT_FALSE(model->cleaning());
    EXPECT_TRUE(model->isHistorical());
    // The run's end and the scan becoming historical change the actions once between them.
    EXPECT_LE(view.buildCount() - running, 1);
    EXPECT_EQ(view.inspectedPath(), std::optional<std::string>("/r/big"));
    EXPECT_FALSE(view.parts().addToCleanup->isEnabled());
    EXPECT_FALSE(view.parts().trash->isEnabled());
    // Where the user looks, the actions say why they wait: the line under them, their tooltips and what a
    // reader hears of them.
    const QString why = QString::fromUtf8(AppModel::kScanBeforeCleanupReason);
    // The same sentence must appear in the line, the tooltips and the accessible descriptions.
    EXPECT_TRUE(view.parts().cleanupReason->isVisibleTo(&view));
    EXPECT_EQ(view.parts().cleanupReason->text(), why);
    EXPECT_EQ(view.parts().addToCleanup->toolTip(), why);
    // The trash tooltip keeps the button's name on its first line and adds the reason after a
    // newline.
    EXPECT_EQ(view.parts().trash->toolTip(), QStringLiteral("Move to Trash…\n") + why);
    for (QWidget* button :
         {static_cast<QWidget*>(view.parts().addToCleanup), static_cast<QWidget*>(view.parts().trash)}) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(element->state().disabled);
        EXPECT_EQ(element->text(QAccessible::Description), why)
            << element->text(QAccessible::Name).toStdString();
    }
    // The line stands under the buttons in the pane's width, in both appearances.
    for (const bool dark : {false, true}) {
        // Theme and palette are set before the view is made, so it is built in that appearance.
        setCurrentTheme(AppTheme::paper);
        ThemePalette::apply(dark);
        auto* shown = new InspectorView(*model);
        shown->setFixedWidth(260);
        // Backdrop paints behind the view so the picture shows the pane as it sits in the window.
        auto* backdrop = new Backdrop(shown, 0);
        show(backdrop, QSize(260, 700));
        runQueries();
        ASSERT_TRUE(shown->parts().cleanupReason->isVisibleTo(shown));
        // The reason line's top must be at or below the trash button's bottom.
        EXPECT_GE(shown->parts().cleanupReason->geometry().top(), shown->parts().trash->geometry().bottom());
        savePicture(*backdrop, dark ? QStringLiteral("inspector-scan-before-cleanup-dark")
                                    : QStringLiteral("inspector-scan-before-cleanup-light"));
    }
    // The light palette is restored, so later tests start in the light appearance.
    ThemePalette::apply(false);
}

// While the actions may act, the trash button is read by its name once: its tooltip, which says only its
// name, is not also its description; and no reason line shows.
TEST_F(InspectorTest, TheActionsSayNoReasonWhileTheyMayActAndTheTrashButtonIsNamedOnce) {
    const std::string root = makeTree();
    finishScan(root);
    InspectorView& view = makeUnansweredInspector();
    select(root + "/big.bin");
    runQueries();
    ASSERT_TRUE(view.parts().trash->isEnabled());
    EXPECT_FALSE(view.parts().cleanupReason->isVisibleTo(&view));
    // The tooltip is only the name, so the description stays empty and a screen reader does not
    // read the name twice.
    EXPECT_EQ(view.parts().trash->toolTip(), QStringLiteral("Move to Trash…"));
    QAccessibleInterface* trash = QAccessible::queryAccessibleInterface(view.parts().trash);
    ASSERT_NE(trash, nullptr);
    EXPECT_EQ(trash->text(QAccessible::Name), QStringLiteral("Move to Trash…"));
    EXPECT_EQ(trash->text(QAccessible::Description), QString());
}

TEST_F(InspectorTest, PicturesInBothAppearances) {
    ModelFixture tree("/home/user");
    tree.folder("/home/user/Projects");
    tree.folder("/home/user/Projects/Ambertrove notes & drafts");
    const std::vector<std::pair<std::string, std::int64_t>> files{
        {"render-final-4k.mov", 2'400'000'000},
        {"dataset.parquet", 812'000'000},
        {"thesis.pdf", 24'000'000},
        {"backup-2021.tar.gz", 640'000'000},
        {"song.flac", 41'000'000},
        {"main.cpp", 18'000},
        {"a rather long file name that will not fit in the column.txt", 3'400'000},
    };
    // Every file gets kSeptember2020 as its time.
    for (const auto& [name, size] : files)
        tree.file("/home/user/Projects/Ambertrove notes & drafts/" + name, size, size, kSeptember2020);
    install(tree.finish(), "/home/user/Projects");
    for (const bool dark : {false, true}) {
        setCurrentTheme(AppTheme::paper);
        ThemePalette::apply(dark);
        auto* view = new InspectorView(*model);
        view->setFixedWidth(260);
        auto* backdrop = new Backdrop(view, 0);
        show(backdrop, QSize(260, 940));
        select("/home/user/Projects/Ambertrove notes & drafts");
        view->parts().aboutToggle->click();
        settle();
        savePicture(*backdrop, dark ? QStringLiteral("inspector-dark") : QStringLiteral("inspector-light"));
        // No button's text is cut in the pane's width.
        for (TroveButton* button : view->parts().actionBar->findChildren<TroveButton*>())
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->label().toStdString();
        const QImage picture = backdrop->grab().toImage();
        // The top left must be the panel colour at 45% alpha over the background. The bottom left
        // must be the opaque panel of the action bar.
        QColor tint = Paper::panel().resolved(dark);
        tint.setAlphaF(0.45f);
        EXPECT_TRUE(near(picture.pixelColor(5, 5), over(tint, Paper::background().resolved(dark))));
        EXPECT_TRUE(near(picture.pixelColor(5, picture.height() - 5), Paper::panel().resolved(dark)))
            << "the action bar";
    }
    ThemePalette::apply(false);
}

} // namespace
} // namespace ambertrove::test
