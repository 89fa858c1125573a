// The keyboard's place is always visible: every control that holds it wears a ring of at least 3:1 against
// what the ring covers, in the light and the dark appearance, from the moment it has the focus however it
// got it, and the ring leaves the control's text alone.
#include "ExplorerTestSupport.hpp"
#include "FocusTestSupport.hpp"
#include "ScreenTestSupport.hpp"

#include "explore/FolderGridView.hpp"
#include "explore/GraphCanvas.hpp"
#include "explore/GraphView.hpp"
#include "explore/InspectorView.hpp"
#include "explore/LargestInsideList.hpp"
#include "platform/PreviewWindow.hpp"
#include "screens/CleanupReviewSheet.hpp"
#include "screens/CleanupView.hpp"
#include "screens/DuplicatesView.hpp"
#include "screens/UninstallButton.hpp"
#include "shell/ScanIssuesSheet.hpp"
#include "shell/SectionTab.hpp"
#include "shell/SettingsWindow.hpp"
#include "shell/ThemePalette.hpp"
#include "shell/TopBar.hpp"
#include "support/ModelFixture.hpp"
#include "widgets/TroveButton.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

namespace ambertrove::test {
namespace {

constexpr double kLeastContrast = 3.0;

// The control's kind and its accessible name, trimmed, in quotes, for failure messages and the
// figures file; with no accessible interface the name is empty. The const_cast is needed because
// queryAccessibleInterface takes a non-const object.
std::string describe(const QWidget& widget) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(&widget));
    return controlKind(widget) + " '" +
           (element ? element->text(QAccessible::Name).trimmed().toStdString() : std::string()) + "'";
}

// Primary TroveButtons get a row of their own in the table, apart from the other TroveButtons;
// every other widget is grouped by controlKind.
std::string kindOf(const QWidget& widget) {
    if (const auto* button = qobject_cast<const TroveButton*>(&widget);
        button && button->buttonStyle().primary)
        return "TroveButton (primary)";
    return controlKind(widget);
}

// The weakest figure met per kind of control, per appearance and way of getting the focus.
class FocusFigures {
public:
    // Keeps the lowest contrast seen per kind and column; a new row starts at infinity in all four
    // cells, so a column never measured stays infinite and prints as "-".
    void add(const std::string& kind, bool dark, bool keyboard, double contrast) {
        constexpr double kNone = std::numeric_limits<double>::infinity();
        auto& row =
            m_least.try_emplace(kind, std::array<double, 4>{kNone, kNone, kNone, kNone}).first->second;
        // Column index dark*2 + keyboard: 0 light given, 1 light by Tab, 2 dark given, 3 dark by
        // Tab, the order of print's header.
        double& least = row[std::size_t(dark) * 2 + std::size_t(keyboard)];
        least = std::min(least, contrast);
    }
    // True the first time a kind is met in an appearance.
    bool firstOf(const std::string& kind, bool dark) { return m_met.insert({kind, dark}).second; }
    // One line per check, e.g. "3.41 ring 120/96 dark Treemap (Tab): ...": contrast to two places,
    // ring or thin from thickEnough, changed/needed pixels, then the stop.
    void list(const std::string& stop, const FocusChange& change) {
        m_lines << QString::asprintf("%.2f %s %d/%d %s", change.contrast,
                                     change.thickEnough() ? "ring" : "thin", change.changed, change.needed,
                                     stop.c_str());
    }
    // Writes every listed line to a text file under AMBERTROVE_TEST_OUTPUT_DIR, replacing any
    // earlier one, then prints the per-kind table to standard output in the map's alphabetical
    // order of kinds.
    void print(const QString& name) const {
        // Every stop's figure, to read beside the pictures.
        QFile file(QStringLiteral(AMBERTROVE_TEST_OUTPUT_DIR "/") + name + QStringLiteral(".txt"));
        // If the file cannot be opened the lines are dropped and only the table is printed.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(m_lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        std::printf("%-40s %14s %14s %14s %14s\n", "control", "light", "light (Tab)", "dark", "dark (Tab)");
        // Infinity marks a column no stop of that kind reached, shown as "-".
        const auto shown = [](double value) {
            return std::isinf(value) ? std::string("-") : QString::number(value, 'f', 2).toStdString();
        };
        for (const auto& [kind, least] : m_least)
            std::printf("%-40s %14s %14s %14s %14s\n", kind.c_str(), shown(least[0]).c_str(),
                        shown(least[1]).c_str(), shown(least[2]).c_str(), shown(least[3]).c_str());
    }

private:
    // Kind to its four minima, in the column order used by add.
    std::map<std::string, std::array<double, 4>> m_least;
    QStringList m_lines;
    // The (kind, dark) pairs that already have a picture saved.
    std::set<std::pair<std::string, bool>> m_met;
};

// Checks the focus of `stop` both ways and adds its figures; `where` names the screen in a failure.
void checkStop(QWidget& stop, bool dark, const std::string& where, FocusFigures& figures, int& pictures) {
    // The given focus first, then the Tab focus; focusLook clears and restores the focus itself,
    // so the two passes do not depend on each other.
    for (const bool keyboard : {false, true}) {
        const FocusLook look = focusLook(stop, keyboard);
        figures.list(where + (keyboard ? " (Tab)" : "") + ": " + describe(stop), look.change);
        // A thin indicator is recorded as 1.0 whatever its pixels' contrast, so a cursor or
        // underline shows in the table as no ring at all.
        figures.add(kindOf(stop), dark, keyboard, look.change.thickEnough() ? look.change.contrast : 1.0);
        const std::string what = where + (keyboard ? ", by Tab: " : ", given: ") + describe(stop);
        // Because of the short-circuit, firstOf is only asked, and so only records, on the given
        // pass; the saved picture is the first control of each kind in each appearance.
        if (!keyboard && figures.firstOf(kindOf(stop), dark)) {
            // One picture of each kind of control with the focus, to look at.
            QString name = QString::fromStdString(kindOf(stop)).toLower();
            // Non-letter runs become single dashes, e.g. "trovebutton (primary)" gives
            // "trovebutton-primary-", and the trailing dash is chopped below.
            name.replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-"));
            if (name.endsWith(QLatin1Char('-')))
                name.chop(1);
            const QImage& with = look.with;
            // Pictures narrower than 400 pixels are saved at three times their size so a thin ring
            // can be seen.
            savePicture(with.width() < 400 ? with.scaled(with.size() * 3) : with,
                        QStringLiteral("focus-") + name +
                            (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        }
        EXPECT_GE(look.change.contrast, kLeastContrast) << what;
        EXPECT_TRUE(look.change.thickEnough())
            << what << ": " << look.change.changed << " pixels changed, a ring needs " << look.change.needed;
        // Failure pictures are saved only for the given pass, and `pictures` is the fixture's
        // counter, so at most 40 pairs are written over the whole test however many stops fail.
        if (!keyboard && (look.change.contrast < kLeastContrast || !look.change.thickEnough()) &&
            pictures < 40) {
            // The pictures of what fails, to look at.
            const QString name = QStringLiteral("focus-fault-%1").arg(pictures++);
            savePicture(look.without, name + QStringLiteral("-without"));
            savePicture(look.with, name + QStringLiteral("-with"));
            std::printf("%s: %s\n", name.toUtf8().constData(), what.c_str());
        }
    }
}

// Fixture whose `figures` and `pictures` gather every stop checked in one test, so the table
// printed at its end covers every screen walked.
class FocusWalkTest : public ExplorerTest {
protected:
    // A home with folders of files, a download and two dependency folders (quick wins), one item queued.
    void showHome() {
        // The scan is built under kHome, the fixture's home path, so the folders, the download and
        // the two node_modules folders all sit in one tree.
        const std::string root = kHome;
        ModelFixture tree(root);
        addHomeFolders(tree, root);
        tree.folder(root + "/Downloads");
        tree.file(root + "/Downloads/setup.zip", 40'000, 40'960);
        // Two projects, each with a node_modules folder holding one 5000-byte file.
        for (const char* project : {"p", "q"}) {
            const std::string modules = root + "/" + project + "/node_modules";
            tree.folder(root + "/" + project);
            tree.folder(modules);
            tree.file(modules + "/x.js", 5000, 8192);
        }
        tree.file(root + "/notes.txt", 2000, 2000);
        makeWindow();
        show(tree.finish());
        // One file is staged, so the screens that show queued items have something to show.
        model->stage({node(root + "/notes.txt")}, nullptr, "Test");
        settle();
        // The Tab walk reads QApplication::focusWidget, which follows the active window, so the
        // test waits until the main window is active.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Lets the views and then the model's queued work finish before a picture is taken.
    void settleAll() {
        settleViews();
        settle();
    }

    // Every Tab stop of the Settings window, opened and closed again.
    void checkSettings(bool dark, const std::string& where) {
        window->openSettings();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->settingsWindow()));
        settle();
        QWidget* settings = window->settingsWindow();
        for (const QPointer<QWidget>& stop :
             tabStopsFrom(settings->focusWidget() ? settings->focusWidget() : settings)) {
            // A QPointer goes null if its stop was deleted during the walk; stops that are hidden
            // now are skipped too.
            if (stop && stop->isVisible())
                checkStop(*stop, dark, where + " Settings", figures, pictures);
        }
        // Closes Settings and gives the main window back the focus, so the next walk starts in it.
        settings->close();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }

    // Every Tab stop of the window as it shows now.
    void checkEveryStop(bool dark, const std::string& where) {
        // The walk starts at the top bar's tab of the current section and goes round to it again.
        SectionTab* first = content().topBar()->tab(model->section());
        const std::vector<QPointer<QWidget>> stops = tabStopsFrom(first);
        // More than three stops, so a walk that lost the focus or stopped at once fails here
        // instead of passing with nothing checked.
        EXPECT_GT(stops.size(), 3u) << where;
        for (const QPointer<QWidget>& stop : stops) {
            if (stop && stop->isVisible())
                checkStop(*stop, dark, where, figures, pictures);
        }
    }

    FocusFigures figures;
    int pictures = 0;
};

// Walks every storage view of Explore and every other listed section, plus Settings, in the light
// then the dark appearance, and prints the table of minima at the end.
TEST_F(FocusWalkTest, EveryTabStopOfEveryScreenShowsTheKeyboardWithARingOfThreeToOne) {
    showHome();
    for (const bool dark : {false, true}) {
        model->setDark(dark);
        settleAll();
        const std::string appearance = dark ? "dark" : "light";
        for (const StorageView view : allCases<StorageView>()) {
            // The section is set again for each view, since the loop below it leaves the model on
            // Cleanup.
            model->setSection(AppSection::explore);
            model->setStorageView(view);
            settleAll();
            checkEveryStop(dark, appearance + " " + rawValue(view).toStdString());
        }
        // Each section other than Explore, walked once per appearance.
        for (const AppSection section : {AppSection::duplicates, AppSection::applications,
                                         AppSection::monitor, AppSection::snapshots, AppSection::cleanup}) {
            model->setSection(section);
            settleAll();
            checkEveryStop(dark, appearance + " " + rawValue(section).toStdString());
        }
        checkSettings(dark, appearance);
    }
    figures.print(QStringLiteral("focus-figures"));
}

// The light appearance of every theme: the accents differ, and the tints of selected rows and choices
// with them.
TEST_F(FocusWalkTest, EveryThemesRingsKeepTheirContrast) {
    // Only the Treemap view and Settings, in the light appearance, once per theme; the figures go
    // to their own file.
    showHome();
    for (const AppTheme theme : allCases<AppTheme>()) {
        const std::string name = rawValue(theme).toStdString();
        model->setTheme(theme);
        model->setSection(AppSection::explore);
        model->setStorageView(StorageView::treemap);
        settleAll();
        checkEveryStop(false, name + " Treemap");
        checkSettings(false, name);
    }
    // Ends on the paper theme after the last theme in the loop.
    model->setTheme(AppTheme::paper);
    figures.print(QStringLiteral("focus-figures-themes"));
}

// The chips of the active filters, which the walk over the screens does not meet.
TEST_F(FocusWalkTest, AFilterChipShowsTheKeyboard) {
    showHome();
    // A category filter makes the section view show a chip with a "Remove filter" control.
    model->setCategoryFilter(FileCategory::document);
    for (const bool dark : {false, true}) {
        model->setDark(dark);
        settleAll();
        int chips = 0;
        // Chips are picked out by their accessible name, among all visible buttons of the section
        // view.
        for (QAbstractButton* chip : content().sectionView()->findChildren<QAbstractButton*>()) {
            if (!chip->isVisible() || !chip->accessibleName().startsWith(QStringLiteral("Remove filter")))
                continue;
            ++chips;
            checkStop(*chip, dark, dark ? "dark filters" : "light filters", figures, pictures);
        }
        // At least one chip per appearance, so the checks above cannot pass on none.
        EXPECT_GT(chips, 0);
    }
}

// The keyboard's item of a chart stands out from the thin outline every selected item has, against
// whatever colours lie round it, in every style of chart.
TEST_F(FocusWalkTest, AChartsKeyboardItemStandsOutFromTheSelectedOutlineInEveryStyle) {
    showHome();
    for (const bool dark : {false, true}) {
        model->setDark(dark);
        for (const StorageView view : {StorageView::treemap, StorageView::sunburst, StorageView::flame,
                                       StorageView::bubbles, StorageView::mindMap}) {
            SCOPED_TRACE(rawValue(view).toStdString() + (dark ? " dark" : " light"));
            model->setStorageView(view);
            // Selecting Music makes the chart draw the thin selected outline in both pictures, so
            // the contrast measured is what the focus adds on top of it.
            model->setSelection(std::string(kHome) + "/Music");
            settleAll();
            auto* chart = body<GraphView>();
            ASSERT_NE(chart, nullptr);
            // The canvas, not the GraphView around it, is what takes the focus.
            const FocusLook look = focusLook(*chart->canvas(), false);
            EXPECT_GE(look.change.contrast, kLeastContrast);
            EXPECT_TRUE(look.change.thickEnough()) << look.change.changed << " of " << look.change.needed;
            // Spaces are removed from the view's name to make the picture's file name.
            savePicture(look.with, QStringLiteral("focus-chart-") + rawValue(view).remove(QLatin1Char(' ')) +
                                       (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        }
    }
}

// The keyboard's folder card wears its ring inside its coloured outline, and it stands out there.
TEST_F(FocusWalkTest, TheKeyboardsFolderCardStandsOut) {
    showHome();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        model->setDark(dark);
        model->setStorageView(StorageView::folders);
        model->setSelection(std::string(kHome) + "/Music");
        settleAll();
        auto* grid = body<FolderGridView>();
        ASSERT_NE(grid, nullptr);
        // Given the focus by program; focusLook gives it once first, so the grid has a current
        // card in both pictures.
        const FocusLook look = focusLook(*grid, false);
        ASSERT_GE(grid->currentItem(), 0);
        EXPECT_GE(look.change.contrast, kLeastContrast);
        EXPECT_TRUE(look.change.thickEnough()) << look.change.changed << " of " << look.change.needed;
        // The changed area is narrower than half the grid, so the ring is round one card and not
        // the whole view.
        EXPECT_LT(look.change.extent.width(), grid->width() / 2)
            << "the ring is round the card, not the view";
        savePicture(look.with, dark ? QStringLiteral("focus-folder-card-dark")
                                    : QStringLiteral("focus-folder-card-light"));
    }
}

// The ring round the keyboard's row of "Largest inside" lies round the row, clear of its name, size and bar.
TEST_F(FocusWalkTest, TheRingOnALargestInsideRowLeavesTheRowAlone) {
    showHome();
    model->setStorageView(StorageView::folders);
    settleAll();
    ASSERT_TRUE(content().inspectorShown());
    auto* inspector = content().inspector()->findChild<InspectorView*>();
    ASSERT_NE(inspector, nullptr);
    // "Largest inside" needs at least two rows so the first and last below are different rows.
    LargestInsideList* largest = inspector->parts().largest;
    ASSERT_NE(largest, nullptr);
    ASSERT_GE(largest->rows().size(), 2u);
    for (const bool dark : {false, true}) {
        model->setDark(dark);
        settleAll();
        // The list is looked up again after the appearance changes instead of reusing the earlier
        // pointer.
        largest = content().inspector()->findChild<InspectorView*>()->parts().largest;
        for (const int row : {0, int(largest->rows().size()) - 1}) {
            SCOPED_TRACE(std::to_string(row) + (dark ? " dark" : " light"));
            largest->setFocus(Qt::OtherFocusReason);
            // Up moves towards row 0 and Down towards the last; at most one press per row,
            // stopping once the keyboard's row is the one wanted.
            for (int i = 0; i < int(largest->rows().size()) && largest->focusedAccessibleItem() != row; ++i)
                QTest::keyClick(largest, row == 0 ? Qt::Key_Up : Qt::Key_Down);
            ASSERT_EQ(largest->focusedAccessibleItem(), row);
            const FocusLook look = focusLook(*largest, false);
            EXPECT_GE(look.change.contrast, kLeastContrast);
            EXPECT_TRUE(look.change.thickEnough());
            // Where the row stands in the picture, which starts a margin above and left of the list.
            const QRect region = regionAround(*largest);
            // The row's rectangle moved from the list's coordinates into the window's, then made
            // relative to the region's top-left, where the picture starts.
            const QRect box = largest->rowRect(row).translated(largest->mapTo(window.get(), QPoint(0, 0)) -
                                                               region.topLeft());
            // What the row draws (its dot, name, size and bar) is all that differs from the ground there.
            const QRgb ground = look.without.pixel(box.center().x(), box.top());
            int drawn = 0;
            int covered = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    // Pixels of the ground colour are background; every other pixel is something
                    // the row draws.
                    if (look.without.pixel(x, y) == ground)
                        continue;
                    ++drawn;
                    // A drawn pixel that differs once the focus is given counts as covered by the
                    // ring.
                    if (look.with.pixel(x, y) != look.without.pixel(x, y))
                        ++covered;
                }
            }
            // More than 50 drawn pixels shows the box really landed on the row's content, so
            // covered == 0 means something.
            EXPECT_GT(drawn, 50);
            EXPECT_EQ(covered, 0) << "pixels of the row's name, size or bar changed by the ring";
            savePicture(look.with.scaled(look.with.size() * 2),
                        QStringLiteral("focus-largest-inside-%1%2").arg(row).arg(dark ? "-dark" : "-light"));
        }
    }
}

// Controls the window or a sheet gives the focus without a key show it at once.
class FocusOnOpeningTest : public HomeScreenTest {
protected:
    // The focused control's picture as it is now, and without the focus.
    static FocusChange asShownNow(QWidget& focused) {
        // The reverse of focusLook: the picture with the focus is taken first, as the opening left
        // it, then the focus is cleared for the other picture and given back so the control ends
        // focused.
        QWidget* top = focused.window();
        const QRect region = regionAround(focused);
        const QImage with = top->grab(region).toImage();
        focused.clearFocus();
        settleEvents();
        const QImage without = top->grab(region).toImage();
        focused.setFocus(Qt::OtherFocusReason);
        settleEvents();
        return focusChange(without, with);
    }

    void expectRing(QWidget& focused, const std::string& what) {
        // WA_KeyboardFocusChange unset confirms the focus came with no key pressed, so the ring
        // must show without one.
        EXPECT_FALSE(focused.window()->testAttribute(Qt::WA_KeyboardFocusChange))
            << what << ": no key was pressed";
        const FocusChange change = asShownNow(focused);
        EXPECT_GE(change.contrast, kLeastContrast) << what;
        EXPECT_TRUE(change.thickEnough()) << what << ": " << change.changed << " of " << change.needed;
    }
};

TEST_F(FocusOnOpeningTest, TheReviewSheetOpensWithARingOnCancel) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // A fresh window and model for each appearance, so the sheet opens from the start each
        // time.
        window.reset();
        model.reset();
        showWindow();
        model->setDark(dark);
        folder.makeFile("home/Downloads/old.zip", std::string(4000, 'x'));
        finishScan(home + "/Downloads");
        // The 4000-byte file is staged for cleanup, so the Cleanup screen's move button has
        // something to review.
        model->stage({*model->scan()->nodes.node(home + "/Downloads/old.zip")}, nullptr, "Test");
        runner->runAll();
        settle();
        auto& view = showSection<CleanupView>(AppSection::cleanup);
        QTest::mouseClick(view.moveButton(), Qt::LeftButton);
        // Six rounds of running the queued tasks and settling, to let the click open the review
        // sheet.
        for (int i = 0; i < 6; ++i) {
            runner->runAll();
            settle();
        }
        auto* sheet = qobject_cast<CleanupReviewSheet*>(content().reviewSheet());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        settle();
        // On opening, Cancel holds the focus and nothing else.
        ASSERT_EQ(QApplication::focusWidget(), sheet->cancelButton());
        expectRing(*sheet->cancelButton(), "Cancel");
        savePicture(*sheet, dark ? QStringLiteral("focus-review-sheet-dark")
                                 : QStringLiteral("focus-review-sheet-light"));
    }
}

TEST_F(FocusOnOpeningTest, TheScanIssuesSheetOpensWithARingOnItsFocusedControl) {
    showWindow();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        model->setDark(dark);
        settle();
        model->setShowIssues(true);
        settle();
        ScanIssuesSheet* sheet = content().issuesSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        settle();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        ASSERT_EQ(focused->window(), sheet);
        // Whatever control the sheet focused on opening, named by describe in a failure.
        expectRing(*focused, describe(*focused));
        savePicture(*sheet, dark ? QStringLiteral("focus-issues-sheet-dark")
                                 : QStringLiteral("focus-issues-sheet-light"));
        // The sheet is closed and the main window made active again before the next appearance.
        model->setShowIssues(false);
        settle();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
}

TEST_F(FocusOnOpeningTest, ThePreviewsTextShowsTheKeyboard) {
    const std::string file = folder.makeFile("notes.txt", "A line of text\nand another\n");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // No window or model here, so the palette is set directly.
        ThemePalette::apply(dark);
        PreviewWindow preview;
        QSignalSpy shown(&preview, &PreviewWindow::contentShown);
        preview.preview(QString::fromStdString(file));
        // Waits up to 10 s for the preview to show its content, which must be the text page.
        ASSERT_TRUE(shown.wait(10000));
        ASSERT_EQ(preview.shownPage(), PreviewContent::Kind::text);
        preview.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
        auto* text = preview.findChild<QPlainTextEdit*>();
        ASSERT_NE(text, nullptr);
        const FocusLook look = focusLook(*text, false);
        EXPECT_GE(look.change.contrast, kLeastContrast);
        EXPECT_TRUE(look.change.thickEnough()) << look.change.changed << " of " << look.change.needed;
        savePicture(look.with, dark ? QStringLiteral("focus-preview-text-dark")
                                    : QStringLiteral("focus-preview-text-light"));
    }
    // Puts the light palette back so the tests after this one start light.
    ThemePalette::apply(false);
}

TEST_F(FocusOnOpeningTest, SettingsOpenWithARingOnDarkAppearance) {
    showWindow();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        model->setDark(dark);
        settle();
        window->openSettings();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->settingsWindow()));
        settle();
        auto* first = qobject_cast<QCheckBox*>(QApplication::focusWidget());
        ASSERT_NE(first, nullptr);
        // Settings opens with the "Dark appearance" box holding the focus.
        ASSERT_EQ(first->text(), QStringLiteral("Dark appearance"));
        expectRing(*first, "Dark appearance");
        savePicture(*window->settingsWindow(),
                    dark ? QStringLiteral("focus-settings-dark") : QStringLiteral("focus-settings-light"));
        window->settingsWindow()->close();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
}

TEST_F(FocusOnOpeningTest, TheSizeChoiceShowsItsRingWhenASearchThatFoundNothingGivesItTheKeyboard) {
    showWindow();
    folder.makeFile("dups/a.bin", std::string(1000, 'a'));
    folder.makeFile("dups/c.bin", std::string(1000, 'c'));
    finishScan(folder.makeDir("dups"));
    // A minimum of 0 MB lets the two 1000-byte files be compared; their contents differ, so the
    // search finds nothing.
    model->setDuplicateMinimumMB(0);
    auto& view = showSection<DuplicatesView>(AppSection::duplicates);
    // The search is started from the keyboard: Tab focus on the button, then Space.
    view.currentScanButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.currentScanButton(), Qt::Key_Space);
    for (int i = 0; i < 6; ++i) {
        runner->runAll();
        settle();
    }
    // Nothing found: the keyboard is in the screen's content, on the size choice (never back on the button,
    // one Space from another search).
    ASSERT_EQ(QApplication::focusWidget(), view.sizePicker());
    // A key was pressed, so expectRing's check of WA_KeyboardFocusChange would not hold; only the
    // ring itself is checked.
    const FocusChange change = asShownNow(*view.sizePicker());
    EXPECT_GE(change.contrast, kLeastContrast);
    EXPECT_TRUE(change.thickEnough()) << change.changed << " of " << change.needed;
}

// A control shown on its own, in a window of the background colour with a button to take the focus away.
TEST_F(FocusOnOpeningTest, TheUninstallButtonShowsTheKeyboard) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ThemePalette::apply(dark);
        // The button alone in a Backdrop with a 16-pixel margin, so the region round it holds only
        // the background colour.
        auto* button = new UninstallButton;
        Backdrop backdrop(button, 16);
        backdrop.show();
        backdrop.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&backdrop));
        const FocusLook look = focusLook(*button, false);
        EXPECT_GE(look.change.contrast, kLeastContrast);
        EXPECT_TRUE(look.change.thickEnough()) << look.change.changed << " of " << look.change.needed;
        // Saved at three times its size, to look at.
        savePicture(look.with.scaled(look.with.size() * 3),
                    dark ? QStringLiteral("focus-uninstall-dark") : QStringLiteral("focus-uninstall-light"));
    }
    // Puts the light palette back for the tests after this one.
    ThemePalette::apply(false);
}

} // namespace
} // namespace ambertrove::test
