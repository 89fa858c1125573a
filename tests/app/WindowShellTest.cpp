// The window's shell: top bar, footer, notice, notification, alert, inspector column, theme rebuild and
// the settings window, on the real controller.
#include "WindowTestSupport.hpp"

#include "base/PlatformWords.hpp"
#include "controller/CleanupRequest.hpp"

#include "explore/ExploreView.hpp"
#include "screens/MonitorView.hpp"
#include "shell/CleanupBadge.hpp"
#include "shell/Footer.hpp"
#include "shell/HelpText.hpp"
#include "shell/MenuCommands.hpp"
#include "shell/NoticeBanner.hpp"
#include "shell/SectionTab.hpp"
#include "shell/SettingsWindow.hpp"
#include "shell/ToastCard.hpp"
#include "shell/TopBar.hpp"
#include "support/CaseName.hpp"
#include "widgets/FilterField.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/TroveButton.hpp"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace ambertrove::test {
namespace {

// ---- footer ------------------------------------------------------------------------------------------

struct StatusCase {
    // Used by caseName to name each generated test.
    const char* name;
    bool cleaning;
    // When set, this text is passed to the model as the cleanup progress message.
    std::optional<std::string> cleanupMessage;
    bool scanning;
    bool duplicates;
    bool snapshotBusy;
    const char* snapshotStatus;
    bool apps;
    // The footer text this combination must produce.
    const char* expected;
};

class FooterStatusTable : public WindowTest, public ::testing::WithParamInterface<StatusCase> {};

// The model's flags are set directly with no window. The static statusText and a live footer must
// then agree.
TEST_P(FooterStatusTable, ShowsTheFirstWorkThatRuns) {
    const auto& c = GetParam();
    AppModel& m = makeModel();
    Footer footer(m);
    m.setCleaning(c.cleaning);
    if (c.cleanupMessage) {
        CleanupProgress progress;
        progress.message = *c.cleanupMessage;
        m.setCleanupProgress(progress);
    }
    m.setScanning(c.scanning);
    m.setFindingDuplicates(c.duplicates);
    m.setSnapshotStatus(QString::fromUtf8(c.snapshotStatus));
    m.setSnapshotBusy(c.snapshotBusy);
    m.setInspectingApps(c.apps);
    EXPECT_EQ(Footer::statusText(m), QString::fromUtf8(c.expected));
    EXPECT_EQ(footer.shownStatus(), QString::fromUtf8(c.expected));
}

// In each row, one kind of work is switched on together with the kinds after it, so the expected
// text shows it outranks them. The order is: cleaning (its message, else "Preparing cleanup…"),
// scanning, comparing duplicates, a busy snapshot, reading applications, then "Ready". The
// snapshotEmptyStatus row shows that a busy snapshot wins over applications even when its status
// is empty.
INSTANTIATE_TEST_SUITE_P(
    Precedence, FooterStatusTable,
    ::testing::Values(
        StatusCase{"ready", false, std::nullopt, false, false, false, "", false, "Ready"},
        StatusCase{"cleaningWithMessage", true, "Moving 3 of 9…", true, true, true, "Saving…", true,
                   "Moving 3 of 9…"},
        StatusCase{"cleaningPreparing", true, std::nullopt, true, false, false, "", false,
                   "Preparing cleanup…"},
        StatusCase{"scanning", false, std::nullopt, true, true, true, "Saving…", true, "Scanning…"},
        StatusCase{"duplicates", false, std::nullopt, false, true, true, "Saving…", true, "Comparing files…"},
        StatusCase{"snapshot", false, std::nullopt, false, false, true, "Saving scan…", true, "Saving scan…"},
        StatusCase{"snapshotEmptyStatus", false, std::nullopt, false, false, true, "", true, ""},
        StatusCase{"apps", false, std::nullopt, false, false, false, "", true, "Reading applications…"}),
    caseName<StatusCase>);

class WindowShellTest : public WindowTest {};

TEST_F(WindowShellTest, TheCleanupButtonShowsTheQueueAndOpensCleanupKeepingTheFilter) {
    makeWindow();
    CleanupBadge* badge = content().footer()->cleanupButton();
    // An empty queue shows no count.
    EXPECT_EQ(badge->countText(), QString());
    CleanupEntry entry;
    entry.node.path = folder / "x";
    entry.node.allocatedSize = 1'500'000;
    model->setQueue({entry});
    EXPECT_EQ(badge->countText(), QStringLiteral("1"));
    // One entry of 1,500,000 bytes reads "1.5 MB".
    EXPECT_EQ(badge->bytesText(), QStringLiteral("1.5 MB"));
    model->setFilter(QStringLiteral("log"));
    QTest::mouseClick(badge, Qt::LeftButton);
    EXPECT_EQ(model->section(), AppSection::cleanup);
    // The badge opens Cleanup without clearing the filter, unlike the section tabs.
    EXPECT_EQ(model->filter(), QStringLiteral("log"));
}

// ---- top bar -----------------------------------------------------------------------------------------

struct TitleCase {
    const char* name;
    int width;
    AppSection selected;
};

class TabTitleTable : public WindowTest, public ::testing::WithParamInterface<TitleCase> {};

// At 1320 px or wider every tab shows its title. Below that, only the selected tab and Cleanup do.
// Only the selected tab reports "Selected" as its accessible value.
TEST_P(TabTitleTable, BelowTheWidthOnlyTheSelectedTabAndCleanupShowTitles) {
    const auto& c = GetParam();
    makeModel().setSection(c.selected);
    makeWindow({}, QSize(c.width, 940));
    TopBar& bar = *content().topBar();
    // The window is opened at the case's width, and the bar must span exactly that width for the
    // threshold to be tested.
    ASSERT_EQ(bar.width(), c.width);
    for (const AppSection section : allCases<AppSection>()) {
        const bool expected = c.width >= 1320 || section == c.selected || section == AppSection::cleanup;
        EXPECT_EQ(bar.tab(section)->showsTitle(), expected) << rawValue(section).toStdString();
        EXPECT_EQ(bar.tab(section)->isSelected(), section == c.selected);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(bar.tab(section))->text(QAccessible::Value),
                  section == c.selected ? QStringLiteral("Selected") : QString());
    }
}

// 1319 and 1320 sit on each side of the threshold. narrowCleanup covers the selected tab and
// Cleanup being the same tab.
INSTANTIATE_TEST_SUITE_P(Widths, TabTitleTable,
                         ::testing::Values(TitleCase{"narrowExplore", 1319, AppSection::explore},
                                           TitleCase{"wideExplore", 1320, AppSection::explore},
                                           TitleCase{"narrowCleanup", 1319, AppSection::cleanup},
                                           TitleCase{"narrowMonitor", 1319, AppSection::monitor},
                                           TitleCase{"wideMonitor", 1320, AppSection::monitor}),
                         caseName<TitleCase>);

TEST_F(WindowShellTest, ATabRingsItsFocusHoweverItGotItAndOnlyWhileItHasIt) {
    makeWindow();
    // Makes the window active so that setFocus calls take effect.
    QApplication::setActiveWindow(window.get());
    SectionTab& explore = *content().topBar()->tab(AppSection::explore);
    SectionTab& duplicates = *content().topBar()->tab(AppSection::duplicates);
    // The window gives its first tab the focus when it is activated, and Qt moves the focus on (as by
    // Tab, but without a key) when the focused control of a replaced screen is hidden: the keyboard is
    // there all the same, and the ring says so.
    explore.setFocus(Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(explore.hasFocus());
    EXPECT_TRUE(explore.showsFocusRing());
    duplicates.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(duplicates.hasFocus());
    EXPECT_TRUE(duplicates.showsFocusRing());
    EXPECT_FALSE(explore.showsFocusRing());
    // The Right key moves focus from Duplicates to the next tab, Applications, and the ring
    // follows.
    QTest::keyClick(&duplicates, Qt::Key_Right);
    SectionTab& applications = *content().topBar()->tab(AppSection::applications);
    ASSERT_TRUE(applications.hasFocus());
    EXPECT_TRUE(applications.showsFocusRing());
    EXPECT_FALSE(duplicates.showsFocusRing());
}

TEST_F(WindowShellTest, TheFilterFieldShowsOnlyInExploreAndDuplicates) {
    makeWindow();
    TopBar& bar = *content().topBar();
    for (const AppSection section : allCases<AppSection>()) {
        model->setSection(section);
        const bool filtered = section == AppSection::explore || section == AppSection::duplicates;
        // The filter field shows in Explore and Duplicates. The inspector and size-mode buttons
        // show in Explore alone.
        EXPECT_EQ(bar.filterField()->isVisible(), filtered) << rawValue(section).toStdString();
        EXPECT_EQ(bar.inspectorButton()->isVisible(), section == AppSection::explore);
        EXPECT_EQ(bar.sizeModeButton()->isVisible(), section == AppSection::explore);
    }
}

TEST_F(WindowShellTest, TheFilterFieldIsNarrowBelow1240) {
    makeWindow({}, QSize(1239, 940));
    // 1239 px is one pixel under the width where the field widens.
    EXPECT_EQ(content().topBar()->filterField()->width(), FilterField::kNarrowWidth);
    window->resize(1240, 940);
    settle();
    EXPECT_EQ(content().topBar()->filterField()->width(), FilterField::kWideWidth);
}

TEST_F(WindowShellTest, TypingFiltersAndATabClearsTheFilterEvenWhenSelected) {
    makeWindow();
    FilterField* field = content().topBar()->filterField();
    // Each keystroke goes straight to the model's filter.
    QTest::keyClicks(field->edit(), QStringLiteral("mov"));
    EXPECT_EQ(model->filter(), QStringLiteral("mov"));
    EXPECT_TRUE(field->clearButton()->isVisible());
    // Explore is already the selected tab, yet clicking it still clears the filter.
    QTest::mouseClick(content().topBar()->tab(AppSection::explore), Qt::LeftButton);
    EXPECT_EQ(model->section(), AppSection::explore);
    EXPECT_EQ(model->filter(), QString());
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(field->clearButton()->isVisible());

    model->setFilter(QStringLiteral("x"));
    QTest::mouseClick(content().topBar()->tab(AppSection::duplicates), Qt::LeftButton);
    EXPECT_EQ(model->section(), AppSection::duplicates);
    EXPECT_EQ(model->filter(), QString());
    model->setFilter(QStringLiteral("y"));
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(model->filter(), QString());
}

TEST_F(WindowShellTest, ClearingTheFilterFromTheKeyboardLeavesTheKeyboardInTheField) {
    makeWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    FilterField* field = content().topBar()->filterField();
    model->setFilter(QStringLiteral("mov"));
    settle();
    ASSERT_TRUE(field->clearButton()->isVisible());
    // Focused with the Tab reason and pressed with Space, as a keyboard user would press it.
    field->clearButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field->clearButton(), Qt::Key_Space);
    settle();
    EXPECT_EQ(model->filter(), QString());
    EXPECT_FALSE(field->clearButton()->isVisible());
    // The clear button hides once the filter is empty, so focus goes back into the edit instead of
    // being lost.
    EXPECT_EQ(QApplication::focusWidget(), field->edit());
}

TEST_F(WindowShellTest, TheExploreControlsToggleTheirSettings) {
    makeWindow();
    TopBar& bar = *content().topBar();
    model->setStorageView(StorageView::treemap);
    // The labels button shows for the treemap and reports its state as "On" or "Off" in its
    // accessible description.
    EXPECT_TRUE(bar.labelsButton()->isVisible());
    EXPECT_EQ(bar.labelsButton()->accessibleDescription(), QStringLiteral("On"));
    QTest::mouseClick(bar.labelsButton(), Qt::LeftButton);
    EXPECT_FALSE(model->showLabels());
    EXPECT_EQ(bar.labelsButton()->accessibleDescription(), QStringLiteral("Off"));
    for (const StorageView view :
         {StorageView::folders, StorageView::topSizes, StorageView::ageMap, StorageView::table}) {
        model->setStorageView(view);
        EXPECT_FALSE(bar.labelsButton()->isVisible()) << rawValue(view).toStdString();
        EXPECT_TRUE(bar.sizeModeButton()->isVisible());
    }
    // The default size mode is size on disk. One click switches to logical size, and the tooltip
    // and symbol change with it.
    EXPECT_EQ(bar.sizeModeButton()->toolTip(), QStringLiteral("Showing size on disk"));
    EXPECT_EQ(bar.sizeModeButton()->symbol(), QStringLiteral("internaldrive"));
    QTest::mouseClick(bar.sizeModeButton(), Qt::LeftButton);
    EXPECT_TRUE(model->logical());
    EXPECT_EQ(bar.sizeModeButton()->toolTip(), QStringLiteral("Showing logical size"));
    EXPECT_EQ(bar.sizeModeButton()->symbol(), QStringLiteral("doc"));
}

TEST_F(WindowShellTest, TheThemeMenuNamesTheThemeOrNightAndSetsBoth) {
    makeWindow();
    QToolButton* button = content().topBar()->themeButton();
    EXPECT_EQ(button->text(), QStringLiteral("Paper"));
    QMenu* menu = content().topBar()->themeMenu();
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    // The menu starts with a "Color theme" entry, so index 3 is Sage and index 5 is Slate. The
    // last action toggles the dark appearance.
    EXPECT_EQ(titles, (QStringList{"Color theme", "Paper", "Linen", "Sage", "Mist", "Slate", "-",
                                   "Dark appearance"}));
    menu->actions().at(3)->trigger(); // Sage
    EXPECT_EQ(model->theme(), AppTheme::sage);
    settle();
    // A theme change rebuilds the content, so the top bar and its menu are fetched again after
    // settling.
    menu = content().topBar()->themeMenu();
    EXPECT_EQ(content().topBar()->themeButton()->text(), QStringLiteral("Sage"));
    menu->actions().last()->trigger();
    EXPECT_TRUE(model->dark());
    settle();
    // In the dark appearance the button reads "Night", whatever the theme.
    EXPECT_EQ(content().topBar()->themeButton()->text(), QStringLiteral("Night"));
    content().topBar()->themeMenu()->actions().at(5)->trigger(); // Slate
    EXPECT_TRUE(model->dark()) << "choosing a theme keeps the dark appearance";
    EXPECT_EQ(model->theme(), AppTheme::slate);
}

// ---- inspector column --------------------------------------------------------------------------------

TEST_F(WindowShellTest, TheInspectorShowsOnlyInExploreWithAFinishedScan) {
    makeWindow();
    // The inspector needs a finished scan, and it stays hidden while one runs.
    EXPECT_FALSE(content().inspectorShown()) << "no scan";
    const std::string root = makeTree();
    model->startScan(root, false);
    settle();
    EXPECT_FALSE(content().inspectorShown()) << "scanning";
    // The toggle is already visible in Explore during the scan, even though the column is not yet
    // shown.
    EXPECT_TRUE(content().topBar()->inspectorButton()->isVisible());
    runner->runAll();
    settle();
    EXPECT_TRUE(content().inspectorShown());
    // The column is one pixel wider than kInspectorWidth.
    EXPECT_EQ(content().inspector()->width(), ContentView::kInspectorWidth + 1);
    QTest::mouseClick(content().topBar()->inspectorButton(), Qt::LeftButton);
    EXPECT_FALSE(model->showInspector());
    EXPECT_FALSE(content().inspectorShown());
    QTest::mouseClick(content().topBar()->inspectorButton(), Qt::LeftButton);
    EXPECT_TRUE(content().inspectorShown());
    model->setSection(AppSection::duplicates);
    EXPECT_FALSE(content().inspectorShown());
    // Hiding the inspector leaves the sidebar at its fixed width.
    EXPECT_EQ(content().sidebar()->width(), ContentView::kSidebarWidth);
}

// ---- sections ----------------------------------------------------------------------------------------

TEST_F(WindowShellTest, EachSectionIsBuiltAfreshWhenEntered) {
    makeWindow();
    QWidget* first = content().sectionView();
    EXPECT_NE(qobject_cast<ExploreView*>(first), nullptr);
    // The guarded pointer turns null when the old view is deleted, which proves that leaving a
    // section destroys its view.
    const QPointer<QWidget> watched(first);
    model->setSection(AppSection::monitor);
    settle();
    EXPECT_TRUE(watched.isNull());
    EXPECT_NE(qobject_cast<MonitorView*>(content().sectionView()), nullptr);
    model->setSection(AppSection::explore);
    settle();
    EXPECT_NE(qobject_cast<ExploreView*>(content().sectionView()), nullptr);
    // Coming back builds a new view instead of reusing the first.
    EXPECT_NE(content().sectionView(), first);
}

TEST_F(WindowShellTest, TheShellHostsWhateverBuildersItIsGiven) {
    // The shell alone, with screens of the test's own: it knows no screen, only the table.
    ScreenTable table;
    // Each section gets a plain label named "test:" plus the section's raw value. The shell can
    // therefore show only what the table builds.
    for (const AppSection section : EnumTexts<AppSection>::cases)
        table.section(section) = [section](AppModel&, QWidget* parent) {
            auto* label = new QLabel(parent);
            label->setObjectName(QStringLiteral("test:") + rawValue(section));
            return label;
        };
    table.inspector = [](AppModel&, QWidget* parent) {
        auto* label = new QLabel(parent);
        label->setObjectName(QStringLiteral("test:inspector"));
        return label;
    };
    table.review = [](AppModel&, QWidget* parent) {
        return new QDialog(parent);
    };
    // The table must have every builder filled before the shell takes it.
    ASSERT_TRUE(table.complete());
    makeModel();
    // The argument list holds only the program name, so no scan is asked for.
    MainWindow shell(*model, std::move(table), {QStringLiteral("ambertrove")});
    shell.show();
    settle();
    for (const AppSection section : {AppSection::monitor, AppSection::cleanup, AppSection::explore}) {
        model->setSection(section);
        settle();
        ASSERT_NE(shell.content()->sectionView(), nullptr);
        EXPECT_EQ(shell.content()->sectionView()->objectName(), QStringLiteral("test:") + rawValue(section));
    }
    EXPECT_NE(shell.findChild<QLabel*>(QStringLiteral("test:inspector")), nullptr);
    // Setting a cleanup request makes the shell build a sheet from the table's review builder.
    model->setCleanupRequest(std::make_shared<const CleanupRequest>());
    settle();
    EXPECT_NE(shell.content()->reviewSheet(), nullptr);
}

// ---- notice, toast and alert -------------------------------------------------------------------------

TEST_F(WindowShellTest, TheNoticeStaysUntilClosedAndOffersDetailsOnlyForSkippedPaths) {
    makeWindow();
    NoticeBanner* banner = content().noticeBanner();
    EXPECT_FALSE(banner->isVisible());
    // The markup is kept as literal text, and the banner shows it unchanged.
    model->setNotice(QStringLiteral("Scan complete <b>&</b>"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), QStringLiteral("Scan complete <b>&</b>"));
    // Details is offered only for skipped paths, and with no scan there are none.
    EXPECT_FALSE(banner->detailsButton()->isVisible()) << "no scan";
    QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(model->notice());
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(WindowShellTest, TheToastShowsItsPartsAndItsButtonsAct) {
    // With reduced motion the card appears and leaves at once, so its state can be checked
    // straight after each change.
    Appearance::setReducedMotion(true);
    makeWindow();
    ToastCard* card = content().toastCard();
    EXPECT_FALSE(card->isVisible());
    model->setToast(TroveToast{Uuid::random(), QStringLiteral("Moved 3 items"), QString(),
                               TroveToastAction::cleanup, QStringLiteral("Review & clean")});
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->actionButton()->label(), QStringLiteral("Review & clean")) << "painted as plain text";
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Moved 3 items"));
    // An empty detail hides its label.
    EXPECT_FALSE(card->detailLabel()->isVisible());
    EXPECT_TRUE(card->actionButton()->isVisible());
    // The accessible name adds " — open review" to the visible label.
    EXPECT_EQ(card->actionButton()->accessibleName(), QStringLiteral("Review & clean — open review"));
    const QRect geometry = card->cardGeometry();
    EXPECT_EQ(geometry.width(), ToastCard::kWidth);
    // QRect::bottom is inclusive, hence the -1. For example, a content height of 900 and a card
    // bottom of 875 leave a gap of 900 - 875 - 1 = 24 px.
    EXPECT_EQ(content().height() - geometry.bottom() - 1, ToastCard::kBottomMargin);
    // Equal gaps on the left and right mean the card is centred.
    EXPECT_EQ(geometry.left(), content().width() - geometry.right() - 1) << "centred";
    QTest::mouseClick(card->actionButton(), Qt::LeftButton);
    EXPECT_EQ(model->section(), AppSection::cleanup);
    EXPECT_FALSE(model->toast());
    EXPECT_FALSE(card->isVisible());

    model->setToast(
        TroveToast{Uuid::random(), QStringLiteral("Saved"), QStringLiteral("in Snapshots"), {}, {}});
    // A toast with no action hides the action button and shows its detail.
    EXPECT_FALSE(card->actionButton()->isVisible());
    EXPECT_TRUE(card->detailLabel()->isVisible());
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(model->toast());
}

// The toast's action opens Cleanup: on the Cleanup screen (where a cleanup's own toast appears) it would
// only close the card, so it is offered on every other screen alone, and the card keeps its place.
TEST_F(WindowShellTest, TheToastOffersToOpenCleanupOnlyWhereCleanupIsNotShown) {
    Appearance::setReducedMotion(true);
    makeWindow();
    model->setSection(AppSection::cleanup);
    settle();
    model->setToast(TroveToast{Uuid::random(), QStringLiteral("Moved to Trash"),
                               QStringLiteral("1 item — Restore is available in Cleanup."),
                               TroveToastAction::cleanup, QStringLiteral("View Cleanup")});
    ToastCard* card = content().toastCard();
    ASSERT_TRUE(card->isVisible());
    // The list starts and ends on Cleanup, so the button must also hide again after being shown.
    for (const AppSection section :
         {AppSection::cleanup, AppSection::explore, AppSection::duplicates, AppSection::cleanup}) {
        SCOPED_TRACE(rawValue(section).toStdString());
        model->setSection(section);
        settle();
        EXPECT_TRUE(card->isVisible());
        EXPECT_EQ(card->actionButton()->isVisible(), section != AppSection::cleanup);
        // The card stays at the same bottom margin on every screen.
        EXPECT_EQ(content().height() - card->cardGeometry().bottom() - 1, ToastCard::kBottomMargin);
    }
    EXPECT_EQ(model->toast()->title, QStringLiteral("Moved to Trash")) << "still shown";
}

TEST_F(WindowShellTest, TheToastStaysOverEveryScreenBuiltWhileItShows) {
    Appearance::setReducedMotion(true);
    makeWindow();
    model->setToast(
        TroveToast{Uuid::random(), QStringLiteral("Moved to Trash"), QStringLiteral("1 item"), {}, {}});
    ToastCard* card = content().toastCard();
    ASSERT_TRUE(card->isVisible());
    for (const AppSection section : {AppSection::cleanup, AppSection::monitor, AppSection::explore}) {
        model->setSection(section);
        settle();
        ASSERT_EQ(content().shownSection(), section);
        // The widget under the card's centre must be the card or one of its children. A section
        // view built after the toast must therefore sit beneath it.
        const QWidget* top = content().childAt(card->cardGeometry().center());
        EXPECT_TRUE(top == card || card->isAncestorOf(top))
            << rawValue(section).toStdString() << ": " << (top ? top->metaObject()->className() : "nothing");
    }
}

TEST_F(WindowShellTest, TheToastSlidesInAndOutWhenMotionIsAllowed) {
    Appearance::setReducedMotion(false);
    makeWindow();
    ToastCard* card = content().toastCard();
    QSignalSpy settled(card, &ToastCard::settled);
    model->setToast(TroveToast{Uuid::random(), QStringLiteral("One"), QString(), {}, {}});
    // With motion allowed, the card animates in, and settled marks the end of each slide. Each
    // wait allows 10 s.
    EXPECT_TRUE(card->isAnimating());
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_EQ(content().height() - card->cardGeometry().bottom() - 1, ToastCard::kBottomMargin);
    // Another toast (a new id) arrives anew.
    model->setToast(TroveToast{Uuid::random(), QStringLiteral("Two"), QString(), {}, {}});
    // A new id makes the card slide in again even though it is already shown.
    EXPECT_TRUE(card->isAnimating());
    ASSERT_TRUE(settled.wait(10000));
    model->setToast(std::nullopt);
    // Clearing the toast slides it out, and it is hidden once settled.
    EXPECT_TRUE(card->isAnimating());
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_FALSE(card->isVisible());
}

TEST_F(WindowShellTest, TheErrorAlertShowsTheTextPlainlyAndOkClearsIt) {
    makeWindow();
    EXPECT_EQ(content().errorAlert(), nullptr);
    model->setError(
        QStringLiteral("Ambertrove could not scan “/nonexistent/<i>x</i>”. No such file or directory."));
    QMessageBox* alert = content().errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Ambertrove"));
    EXPECT_EQ(
        alert->text(),
        QStringLiteral("Ambertrove could not scan “/nonexistent/<i>x</i>”. No such file or directory."));
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert->icon(), QMessageBox::Warning) << "the look of a standard alert";
    savePicture(*alert, QStringLiteral("window-error-alert"));
    QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(model->error());
    settle();
    // The alert is destroyed after settling once OK clears the error.
    EXPECT_EQ(content().errorAlert(), nullptr);

    // Closing it another way clears the error too.
    model->setError(QStringLiteral("Again"));
    // Rejecting the alert, as closing or Escape would, clears the error too.
    content().errorAlert()->reject();
    EXPECT_FALSE(model->error());
}

// Sentences of every length are shown whole: a short one in an alert of some width, one a little wider than
// that on one line (the alert's least width never cuts it, whatever width the screen lets a line take), a
// long one wrapped.
TEST_F(WindowShellTest, TheErrorAlertShowsEverySentenceWhole) {
    makeWindow();
    for (const QString& sentence :
         {QStringLiteral("Again."),
          QStringLiteral("The data couldn’t be read because it isn’t in the correct format."),
          QStringLiteral("The data couldn’t be read because it isn’t in the correct format. Try again."),
          QStringLiteral("Ambertrove could not scan “/nonexistent/folder/with/a/rather/long/path/in/it”. No "
                         "such file or directory.")}) {
        SCOPED_TRACE(sentence.toStdString());
        model->setError(sentence);
        QMessageBox* alert = content().errorAlert();
        ASSERT_NE(alert, nullptr);
        settle();
        // QMessageBox names its text label "qt_msgbox_label".
        const auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        const QRect room = label->contentsRect();
        // Measured with the label's own alignment, and with word wrap when the label wraps, so the
        // result is the space the sentence really needs.
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(0, 0, room.width(), 100000),
            int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0), sentence);
        EXPECT_LE(needed.width(), room.width());
        EXPECT_LE(needed.height(), room.height());
        EXPECT_GE(alert->width(), 380);
        const QMargins padding = label->contentsMargins();
        // The label's least width, less its margins, must hold the whole sentence on one line,
        // capped at 520 px. Sentences up to 520 px wide are therefore never wrapped.
        EXPECT_GE(label->minimumWidth() - padding.left() - padding.right(),
                  std::min(label->fontMetrics().horizontalAdvance(sentence), 520));
        // Pictures are named by sentence length, so each sentence gets its own file.
        savePicture(*alert, QStringLiteral("window-error-alert-%1").arg(sentence.size()));
        // Accepted and settled so each round starts without an alert.
        alert->accept();
        settle();
    }
}

TEST_F(WindowShellTest, StartUpLoadFailuresAreShownOnceTheWindowIsUp) {
    // The unreadable cleanup state is written before the window starts, so loading it fails during
    // start-up.
    folder.makeFile("state/cleanup.json", "not json");
    makeWindow();
    ASSERT_NE(content().errorAlert(), nullptr);
    // The load failure waits until the window exists and then shows as an alert, with its source
    // named first.
    EXPECT_TRUE(content().errorAlert()->text().startsWith(QStringLiteral("Cleanup queue: ")));
}

TEST_F(WindowShellTest, TheReviewSheetFollowsTheCleanupRequest) {
    makeWindow();
    EXPECT_EQ(content().reviewSheet(), nullptr);
    model->setCleanupRequest(std::make_shared<const CleanupRequest>());
    settle();
    QDialog* sheet = content().reviewSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // Rejecting the sheet clears the model's request.
    sheet->reject();
    EXPECT_EQ(model->cleanupRequest(), nullptr) << "closing the sheet clears the request";
    model->setCleanupRequest(std::make_shared<const CleanupRequest>());
    settle();
    ASSERT_NE(content().reviewSheet(), nullptr);
    model->setCleanupRequest(nullptr);
    settle();
    EXPECT_EQ(content().reviewSheet(), nullptr) << "the controller closes it";
}

TEST_F(WindowShellTest, TheWindowOpensAt1440By940AndShrinksTo1100By720) {
    EXPECT_EQ(MainWindow::kDefaultSize, QSize(1440, 940));
    EXPECT_EQ(MainWindow::kMinimumSize, QSize(1100, 720));
    // On a screen that holds it with its title bar the window opens at its default size.
    EXPECT_EQ(MainWindow::firstSize(QRect(0, 0, 1920, 1080), MainWindow::kFrameAllowance), QSize(1440, 940));
    makeModel();
    MainWindow fresh(*model, appScreens(), {QStringLiteral("ambertrove")});
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(fresh.size(), MainWindow::firstSize(available, MainWindow::kFrameAllowance));
    // The minimum is bounded by the size the window opened at, so a small screen never gets a
    // minimum larger than the window.
    EXPECT_EQ(fresh.minimumSize(), QSize(1100, 720).boundedTo(fresh.size()));
    // The exact default is required only on a screen with room for 1440×940 plus 40 px of height.
    if (available.width() >= 1440 && available.height() >= 980) {
        EXPECT_EQ(fresh.size(), QSize(1440, 940));
        EXPECT_EQ(fresh.minimumSize(), QSize(1100, 720));
    }
}

// ---- theme rebuild -----------------------------------------------------------------------------------

TEST_F(WindowShellTest, AThemeChangeRebuildsTheContentAndKeepsTheControllersState) {
    makeWindow();
    const std::string root = makeTree();
    finishScan(root);
    model->setSection(AppSection::explore);
    model->setFilter(QStringLiteral("doc"));
    model->setError(QStringLiteral("Kept"));
    const ScanResultPtr scan = model->scan();
    const QPointer<ContentView> old(&content());
    // The spy counts each time the content is rebuilt.
    QSignalSpy rebuilt(window.get(), &MainWindow::contentRebuilt);

    model->setTheme(AppTheme::mist);
    settle();
    EXPECT_EQ(rebuilt.count(), 1);
    // The old content is destroyed while the model keeps the scan, filter and error. The new
    // content shows them again, including the alert.
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(model->scan(), scan);
    EXPECT_EQ(model->filter(), QStringLiteral("doc"));
    EXPECT_EQ(content().topBar()->filterField()->text(), QStringLiteral("doc"));
    EXPECT_EQ(content().topBar()->themeButton()->text(), QStringLiteral("Mist"));
    ASSERT_NE(content().errorAlert(), nullptr) << "the alert is shown again over the new content";
    EXPECT_EQ(content().errorAlert()->text(), QStringLiteral("Kept"));
    auto* explore = qobject_cast<ExploreView*>(content().sectionView());
    ASSERT_NE(explore, nullptr);
    EXPECT_EQ(explore->screen(), ExploreView::Screen::explorer);
    // After the rebuild, the application palette's window colour comes from the first of Mist's
    // tokens.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              QColor::fromRgb(Paper::tokens(AppTheme::mist)[0]));

    // The scan asked for with "--scan" is not asked again by the new content.
    EXPECT_FALSE(model->scanning());
    model->setDark(true);
    settle();
    // A dark switch is a second rebuild.
    EXPECT_EQ(rebuilt.count(), 2);
    EXPECT_TRUE(Appearance::dark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Paper::background().resolved(true));
}

// ---- settings window ---------------------------------------------------------------------------------

TEST_F(WindowShellTest, SettingsTogglesChangeTheControllerAndFollowIt) {
    makeWindow();
    window->commands()->action(QStringLiteral("Settings…"))->trigger();
    SettingsWindow* settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->size(), QSize(SettingsWindow::kWidth, SettingsWindow::kHeight));

    struct Toggle {
        QCheckBox* box;
        std::function<bool()> read;
        bool initially;
    };
    // Initial values: dark off, hidden files shown, sizes on disk (not logical), labels on, backup
    // on, snapshots off.
    const std::vector<Toggle> toggles = {
        {settings->darkToggle(), [&] { return model->dark(); }, false},
        {settings->hiddenToggle(), [&] { return model->showHidden(); }, true},
        {settings->allocatedToggle(), [&] { return !model->logical(); }, true},
        {settings->labelsToggle(), [&] { return model->showLabels(); }, true},
        {settings->backupToggle(), [&] { return model->backupBeforeCleanup(); }, true},
        {settings->snapshotsToggle(), [&] { return model->snapshotsEnabled(); }, false},
    };
    for (const Toggle& toggle : toggles) {
        const std::string name = toggle.box->text().toStdString();
        EXPECT_EQ(toggle.box->isChecked(), toggle.initially) << name;
        EXPECT_EQ(toggle.read(), toggle.initially) << name;
        // Each toggle is clicked twice, flipping the model's setting and then restoring it. The
        // settle in between lets a rebuild, such as from the dark toggle, finish.
        toggle.box->click();
        EXPECT_EQ(toggle.read(), !toggle.initially) << name;
        settle();
        toggle.box->click();
        EXPECT_EQ(toggle.read(), toggle.initially) << name;
        settle();
    }
    // The controller's changes show in the form.
    model->setLogical(true);
    // The form follows changes made through the model as well as clicks.
    EXPECT_FALSE(settings->allocatedToggle()->isChecked());
    model->setSnapshotsEnabled(true);
    EXPECT_TRUE(settings->snapshotsToggle()->isChecked());

    QComboBox* picker = settings->themePicker();
    EXPECT_EQ(picker->count(), 5);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Paper"));
    // A programmatic index change does not emit activated, so the test emits it itself. Index 4 is
    // Slate.
    picker->setCurrentIndex(4);
    emit picker->activated(4);
    EXPECT_EQ(model->theme(), AppTheme::slate);
    settle();
    EXPECT_EQ(content().topBar()->themeButton()->text(), QStringLiteral("Slate"));
    EXPECT_TRUE(settings->versionLabel()->text().startsWith(QStringLiteral("Version 1.1.0 · Linux\n")));
    // The window is reused.
    window->openSettings();
    // Opening the settings again returns the same window.
    EXPECT_EQ(window->settingsWindow(), settings);
}

TEST_F(WindowShellTest, ThePrivacySettingsLinkIsHelpThatSaysWhatTakesItsPlace) {
    makeWindow();
    window->openSettings();
    SettingsWindow* settings = window->settingsWindow();
    const QString text = QStringLiteral("Folder Access");
    // No button may carry the text, so nothing looks like a working link.
    for (const QAbstractButton* button : settings->findChildren<QAbstractButton*>())
        EXPECT_FALSE(button->text().contains(text)) << "nothing that looks live";
    const QLabel* help = nullptr;
    for (const QLabel* label : settings->findChildren<QLabel*>()) {
        if (label->text().startsWith(text))
            help = label;
    }
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), QStringLiteral("Folder Access: Ambertrove reads what your user account may read; "
                                           "folders it cannot read are listed in the scan's details."));
    // Said once: nothing else in the settings points at a privacy pane that is not there.
    for (const QLabel* label : settings->findChildren<QLabel*>()) {
        // Exactly one label explains folder access. No other label mentions it or a privacy pane.
        if (label != help) {
            EXPECT_FALSE(label->text().contains(QStringLiteral("Privacy"))) << label->text().toStdString();
            EXPECT_FALSE(label->text().contains(QStringLiteral("Folder Access")))
                << label->text().toStdString();
        }
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    savePicture(*settings, QStringLiteral("settings"));
}

TEST_F(WindowShellTest, EscapeAndCtrlWCloseTheSettingsWhichScrollOnlyWhenTheyMust) {
    makeWindow();
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        window->openSettings();
        SettingsWindow* settings = window->settingsWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
        // The form fits in its window, so the scroll area's vertical bar stays hidden.
        EXPECT_FALSE(settings->findChild<QScrollArea*>()->verticalScrollBar()->isVisible())
            << "the form fits: nothing to scroll";
        // Sent where a key goes: the focused control, which leaves it to the window.
        QTest::keySequence(settings->darkToggle(), keys);
        // The key is sent to the focused checkbox, which does not handle it. It reaches the
        // settings window, and both Escape and Ctrl+W close it.
        EXPECT_FALSE(settings->isVisible());
    }
}

} // namespace
} // namespace ambertrove::test
