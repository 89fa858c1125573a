// What a screen reader gets of menus and texts: the menu the keyboard opens on a painted item (the chart, the
// folder grid, a list, the table) is in the reader's tree under the application, named item by item, and
// starts on its first item; every name and description in the window is plain text.
#include "ScreenTestSupport.hpp"

#include "explore/AgeFileList.hpp"
#include "explore/AgeMapView.hpp"
#include "explore/ExploreView.hpp"
#include "explore/FileTableView.hpp"
#include "explore/FolderGridView.hpp"
#include "explore/GraphView.hpp"
#include "explore/QuickWinsView.hpp"
#include "explore/TopSizesView.hpp"
#include "screens/CleanupQueueList.hpp"
#include "screens/CleanupView.hpp"
#include "screens/DuplicatesView.hpp"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>

#include <functional>

namespace ambertrove::test {
namespace {

// Markup that a text made for showing carries (a paragraph, a line break, an escaped character).
const QRegularExpression kMarkup(
    QStringLiteral(R"(<\s*/?\s*(p|br|b|i|u|span|div|qt|html|body|font|a)\b[^>]*>|&(amp|lt|gt|quot|nbsp|#\d+);)"),
    QRegularExpression::CaseInsensitiveOption);

class ReaderTextsTest : public HomeScreenTest {
protected:
    // A window over a scanned home with a folder whose name looks like markup, its view queries and chart
    // layouts run when the test says.
    void showHome() {
        folder.makeFile("home/R&D <draft>/plan.txt", std::string(30000, 'p'));
        folder.makeFile("home/Pictures/a.jpg", std::string(50000, 'a'));
        folder.makeFile("home/Pictures/copy of a.jpg", std::string(50000, 'a'));
        folder.makeFile("home/notes.txt", std::string(2000, 'n'));
        showWindow();
        finishScan(home);
    }

    [[nodiscard]] QWidget* body() const {
        auto* explore = qobject_cast<ExploreView*>(content().sectionView());
        return explore ? explore->body() : nullptr;
    }

    // Every name, description and value in the tree under `element`, as "role: text"; at most `perParent`
    // children of each element are read (a long list is read the same way).
    static void readTree(QAccessibleInterface* element, QStringList& texts, int perParent = 120, int depth = 0) {
        if (!element || !element->isValid() || depth > 40)
            return;
        for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
            const QString text = element->text(kind);
            if (!text.isEmpty())
                texts.push_back(QString::number(int(element->role())) + QStringLiteral(": ") + text);
        }
        const int count = std::min(element->childCount(), perParent);
        for (int i = 0; i < count; ++i)
            readTree(element->child(i), texts, perParent, depth + 1);
    }

    [[nodiscard]] QStringList markupIn(QWidget& root) const {
        QStringList texts;
        readTree(QAccessible::queryAccessibleInterface(&root), texts);
        QStringList found;
        for (const QString& text : texts) {
            if (text.contains(kMarkup))
                found.push_back(text);
        }
        EXPECT_GT(texts.size(), 20);
        return found;
    }
};

// The application's children a reader walks to, beside its windows.
QAccessibleInterface* menuInTheApplication(const QMenu* menu) {
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; application && i < application->childCount(); ++i) {
        QAccessibleInterface* child = application->child(i);
        if (child && child->object() == menu) {
            EXPECT_EQ(application->indexOfChild(child), i);
            EXPECT_EQ(child->parent(), application);
            return child;
        }
    }
    return nullptr;
}

TEST_F(ReaderTextsTest, TheMenuTheKeyboardOpensOnAnItemIsAReadersMenuThatStartsOnItsFirstItem) {
    showHome();
    model->stage({*model->scan()->nodes.node(home + "/notes.txt")}, nullptr, "Test");
    runner->runAll();
    settle();

    struct Case {
        const char* name;
        std::function<QWidget*()> open;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // An item the menu has.
        const char* item;
    };
    const std::vector<Case> cases{
        {"the chart",
         [&]() -> QWidget* {
             model->setStorageView(StorageView::treemap);
             settleViews();
             return dynamic_cast<GraphView*>(body());
         },
         Qt::Key_F10, Qt::ShiftModifier, "Add to Cleanup"},
        {"the folder grid",
         [&]() -> QWidget* {
             model->setStorageView(StorageView::folders);
             settleViews();
             return dynamic_cast<FolderGridView*>(body());
         },
         Qt::Key_Menu, Qt::NoModifier, "Add to Cleanup"},
        {"the table",
         [&]() -> QWidget* {
             model->setStorageView(StorageView::table);
             settleViews();
             auto* table = dynamic_cast<FileTableView*>(body());
             return table ? table->table() : nullptr;
         },
         Qt::Key_F10, Qt::ShiftModifier, "Add to Cleanup"},
        {"the cleanup queue",
         [&]() -> QWidget* {
             model->setSection(AppSection::cleanup);
             settleViews();
             auto* view = qobject_cast<CleanupView*>(content().sectionView());
             return view ? view->queueList() : nullptr;
         },
         Qt::Key_Menu, Qt::NoModifier, "Copy Path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* canvas = c.open();
        ASSERT_NE(canvas, nullptr);
        canvas->setFocus(Qt::TabFocusReason);
        settle();
        QTest::keyClick(canvas, Qt::Key_Down);
        settle();
        QTest::keyClick(canvas, c.key, c.modifiers);
        const QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        settle();

        // On its first item that can be chosen.
        QAction* first = nullptr;
        for (QAction* action : menu->actions()) {
            if (!first && action->isEnabled() && !action->isSeparator())
                first = action;
        }
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(menu->activeAction(), first);
        const int index = int(menu->actions().indexOf(first));

        // In the tree a reader walks: a popup menu under the application, each item named.
        QAccessibleInterface* element = menuInTheApplication(menu);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::PopupMenu);
        QStringList names;
        for (int i = 0; i < element->childCount(); ++i) {
            QAccessibleInterface* item = element->child(i);
            if (item->role() != QAccessible::Separator) {
                EXPECT_FALSE(item->text(QAccessible::Name).isEmpty()) << i;
                names.push_back(item->text(QAccessible::Name));
            }
        }
        EXPECT_TRUE(names.contains(QString::fromUtf8(c.item))) << names.join(u'|').toStdString();
        // What the platform's bridge passes on as the focused item.
        EXPECT_TRUE(element->child(index)->state().focused);

        menu->close();
        settle();
        EXPECT_EQ(menuInTheApplication(menu), nullptr) << "a closed menu leaves the tree";
    }

    // A menu the mouse opens waits for the mouse.
    model->setSection(AppSection::explore);
    model->setStorageView(StorageView::folders);
    settleViews();
    auto* grid = dynamic_cast<FolderGridView*>(body());
    ASSERT_NE(grid, nullptr);
    const QPoint card = grid->toViewport(grid->cardRect(0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, card, grid->viewport()->mapToGlobal(card));
    QCoreApplication::sendEvent(grid->viewport(), &click);
    const QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    settle();
    EXPECT_EQ(menu->activeAction(), nullptr);
    menu->close();
    settle();
}

TEST_F(ReaderTextsTest, NoNameOrDescriptionAnywhereInTheWindowIsMarkup) {
    showHome();
    model->stage({*model->scan()->nodes.node(home + "/notes.txt")}, nullptr, "Test");
    runner->runAll();
    model->setDuplicateMinimumMB(0);
    model->findDuplicates();
    runner->runAll();
    settle();
    // A folder whose name looks like markup is read as it is named.
    model->focus(*model->scan()->nodes.node(home + "/R&D <draft>"));
    for (const StorageView view : {StorageView::treemap, StorageView::folders, StorageView::topSizes,
                                   StorageView::ageMap, StorageView::table}) {
        model->setStorageView(view);
        settleViews();
        EXPECT_EQ(markupIn(*window), QStringList()) << rawValue(view).toStdString();
    }
    QStringList texts;
    readTree(QAccessible::queryAccessibleInterface(window.get()), texts);
    EXPECT_TRUE(texts.contains(QStringLiteral("%1: %2/R&D <draft>")
                                   .arg(int(QAccessible::Button))
                                   .arg(QString::fromStdString(home))) ||
                std::any_of(texts.begin(), texts.end(),
                            [&](const QString& text) { return text.endsWith(QStringLiteral("/R&D <draft>")); }))
        << "the folder's path, plainly";
    for (const AppSection section : {AppSection::duplicates, AppSection::applications, AppSection::monitor,
                                     AppSection::snapshots, AppSection::cleanup}) {
        model->setSection(section);
        settleViews();
        EXPECT_EQ(markupIn(*window), QStringList()) << rawValue(section).toStdString();
    }
}

// The description of each element under `element` named `name` (alone or followed by ", " and a size).
void descriptionsOf(QAccessibleInterface* element, const QString& name, QStringList& found, int depth = 0) {
    if (!element || !element->isValid() || depth > 8)
        return;
    const QString text = element->text(QAccessible::Name);
    if (text == name || text.startsWith(name + QStringLiteral(", ")))
        found.push_back(element->text(QAccessible::Description));
    for (int i = 0; i < std::min(element->childCount(), 400); ++i)
        descriptionsOf(element->child(i), name, found, depth + 1);
}

// Two files of one name and size in two folders sound alike by name and size: the item of each, wherever a
// reader meets it (every chart style, the ranked list, the age list, a quick win's list, the table), says in
// its description which folder holds it, as the folder is shown below the scanned one.
TEST_F(ReaderTextsTest, ItemsOfOneNameAndSizeAreToldApartByTheFolderHoldingThem) {
    for (const auto& [file, size] : {std::pair{"home/Pictures/IMG_101.jpg", 1'400'000},
                                     {"home/Downloads/IMG_101.jpg", 1'400'000},
                                     {"home/Pictures/disk.iso", 5000},
                                     {"home/Backups/disk.iso", 5000}})
        folder.makeFileOfSize(file, size);
    showWindow();
    finishScan(home);

    const auto shownBody = [&](StorageView view) -> QWidget* {
        model->setStorageView(view);
        settleViews();
        return body();
    };
    const QString images = QStringLiteral("IMG_101.jpg");
    const QStringList imageFolders{QStringLiteral("In Downloads"), QStringLiteral("In Pictures")};
    struct Case {
        std::string name;
        std::function<QWidget*()> show;
        QString item;
        QStringList folders;
    };
    std::vector<Case> cases;
    for (const StorageView style : {StorageView::treemap, StorageView::sunburst, StorageView::flame,
                                    StorageView::bubbles, StorageView::mindMap})
        cases.push_back(
            {rawValue(style).toStdString(), [=] { return shownBody(style); }, images, imageFolders});
    cases.push_back({"the largest files",
                     [&]() -> QWidget* {
                         auto* ranked = dynamic_cast<TopSizesView*>(shownBody(StorageView::topSizes));
                         if (ranked) {
                             ranked->setScope(RankingScope::files);
                             settleViews();
                         }
                         return ranked;
                     },
                     images, imageFolders});
    cases.push_back({"the age list",
                     [&]() -> QWidget* {
                         auto* map = dynamic_cast<AgeMapView*>(shownBody(StorageView::ageMap));
                         if (!map)
                             return nullptr;
                         // The files of this week.
                         map->tapRange(AgeRange::week);
                         settleViews();
                         return map->list();
                     },
                     images, imageFolders});
    cases.push_back({"the whole table",
                     [&]() -> QWidget* {
                         auto* table = dynamic_cast<FileTableView*>(shownBody(StorageView::table));
                         if (!table)
                             return nullptr;
                         table->setRecursive(true);
                         settleViews();
                         return table->table();
                     },
                     images, imageFolders});
    cases.push_back({"a quick win",
                     [&]() -> QWidget* {
                         shownBody(StorageView::folders);
                         model->setActiveQuickWin(QuickWinKind::installers);
                         settleViews();
                         return dynamic_cast<QuickWinsView*>(body());
                     },
                     QStringLiteral("disk.iso"),
                     {QStringLiteral("In Backups"), QStringLiteral("In Pictures")}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* items = c.show();
        ASSERT_NE(items, nullptr);
        QStringList found;
        descriptionsOf(QAccessible::queryAccessibleInterface(items), c.item, found);
        found.sort();
        EXPECT_EQ(found.join(u'|').toStdString(), c.folders.join(u'|').toStdString());
        model->setActiveQuickWin(std::nullopt);
        settle();
    }
}

} // namespace
} // namespace ambertrove::test
