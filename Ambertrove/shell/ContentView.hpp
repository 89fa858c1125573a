#pragma once

#include "controller/AppSection.hpp"
#include "shell/ScanIssuesSheet.hpp"
#include "shell/ScreenTable.hpp"
#include "shell/Sidebar.hpp"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace ambertrove {

class AppModel;
class Footer;
class NoticeBanner;
class ToastCard;
class TopBar;

// The main window's content: the top bar, the main row (sidebar, the section's screen, and the inspector
// after a finished scan in Explore), the footer, the notification card over the bottom, the error alert
// and the issues and review sheets. It shows what the controller holds and owns no state of its own: a
// new ContentView shows the same window. The section's screen is built afresh each time the section is
// entered. The screens come from the table it is given.
//
// The keyboard goes through it in this order: the top bar, the section's screen (after the notice), the
// inspector, the sidebar, the footer and the notification card; within each part, in the order its
// controls stand. F6 and Shift+F6 move between the three columns, the sidebar, the section and the
// inspector, to the control last used in each, else its first. When the control holding the keyboard goes
// or is disabled (a job ended, its screen changed), the keyboard lands in the content of the section shown.
// A scan, however started, takes the keyboard into its screen, and the chart it ends in takes it from there.
class ContentView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSidebarWidth = 226;
    static constexpr int kInspectorWidth = 260;

    // The control the keyboard is on, by the way down to it from the content: each widget's class and its
    // place among its parent's child widgets of that class. A content built anew over the same controller
    // (a theme change) has the same controls in the same places. Empty: the keyboard is not in the content.
    struct KeyboardPlace {
        std::vector<std::pair<const QMetaObject*, int>> steps;
    };

    ContentView(AppModel& model, ScreenTable screens, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ContentView)

    [[nodiscard]] TopBar* topBar() const { return m_topBar; }
    [[nodiscard]] Footer* footer() const { return m_footer; }
    [[nodiscard]] NoticeBanner* noticeBanner() const { return m_notice; }
    [[nodiscard]] ToastCard* toastCard() const { return m_toast; }
    [[nodiscard]] Sidebar* sidebar() const { return m_sidebar; }
    // The section's screen and the section it shows.
    [[nodiscard]] QWidget* sectionView() const { return m_section; }
    [[nodiscard]] AppSection shownSection() const { return m_shownSection; }
    // The inspector column (its rule and pane), shown only in Explore with a finished scan.
    [[nodiscard]] QWidget* inspector() const { return m_inspector; }
    [[nodiscard]] bool inspectorShown() const;
    [[nodiscard]] QMessageBox* errorAlert() const { return m_alert; }
    [[nodiscard]] ScanIssuesSheet* issuesSheet() const { return m_issues; }
    [[nodiscard]] QDialog* reviewSheet() const { return m_review; }

    // Stops showing the controller: closes the alert and the sheets without answering them (a new content
    // shows them again) and listens no more. Called on a content that is being replaced.
    void retire();

    // The controls Tab reaches, in the order it reaches them (shown or not).
    [[nodiscard]] QList<QWidget*> tabStops() const;
    // Moves the focus to the next column (or the previous one with `forward` false), as F6 and Shift+F6
    // do; false when no column has a control to take it.
    bool focusNextColumn(bool forward);
    // Puts the keyboard in the section's content: where its screen says (its list, or a control that starts
    // nothing), else on the section's tab. Done when a command opens a section.
    void focusSection();
    // Where the window's keyboard is in this content, or will be when the window is active again.
    [[nodiscard]] KeyboardPlace keyboardPlace() const;
    // Puts the window's keyboard back on the control at `place` of the content this one replaces, once this
    // one is shown; where that control cannot take it now (its chart is still being laid out) or is not
    // there, the keyboard goes to the section's content. The window's keyboard is set even while another
    // window is in front, so that it is there when the window comes back.
    void restoreKeyboard(KeyboardPlace place);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Tab and Shift+Tab in the window's order. Qt also asks here for the next control when the one holding
    // the keyboard is hidden or disabled: the keyboard then stays in the section instead.
    bool focusNextPrevChild(bool next) override;
    // The window coming back to the front gives the keyboard back; one whose control went meanwhile (while
    // an alert or a sheet was in front) lands in the section, not on the window's first Tab stop.
    bool event(QEvent* event) override;
    // While the section's screen holds the keyboard for its coming list: a control of the screen shown or
    // enabled may be the list, and one hidden may have been waiting for it (a busy indicator).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the keyboard where the section's screen says, else on `fallback`, or holds it on the screen
    // while its list is being made.
    void land(QWidget* fallback);
    // The control holding the keyboard went (hidden, disabled, deleted, or with its screen). The keyboard
    // goes to the content of the section shown, never on to the next control in the window (the sidebar's
    // whole-computer scan) nor to the window's first Tab stop, each one Space from starting work: the screen
    // holds it at once, and once the screen has settled (its new result shown) it lands where the screen
    // says, else stays on the screen.
    void keepKeyboardInSection();
    void queueLanding();
    void landLostKeyboard();
    // A scan started: its screen takes the keyboard, unless the keyboard is in it already.
    void followScanStart();
    void landInScan();
    void landAtPlace();
    // The widget at `place` in this content, or null.
    [[nodiscard]] QWidget* widgetAt(const KeyboardPlace& place) const;
    // Whether the window's keyboard is on nothing, or on a control that is hidden or disabled.
    [[nodiscard]] bool keyboardLost() const;
    void stopWaitingForLanding();
    void refreshSection();
    void refreshInspector();
    void refreshAlert();
    void refreshIssues();
    void refreshReview();
    // A review closed without a run (cancelled): the control that asked for it (the inspector's "Move to
    // Trash…") would ask again at the next Return or Space, so the keyboard goes to the screen's list or
    // chart, on the item when the review was for one item of the scan shown, unless it is on a list already.
    void landAfterReview();
    // Puts the window's chain of Tab stops in the order tabStops() gives; widgets made later (a screen,
    // the cards of a result) are first put at the chain's end by Qt.
    void orderTabChain();
    // The parts of the window in the keyboard's order, and the columns F6 moves between.
    [[nodiscard]] QList<QWidget*> tabParts() const;
    [[nodiscard]] QList<QWidget*> columns() const;
    // The column `widget` is in, or nothing.
    [[nodiscard]] QWidget* columnOf(const QWidget* widget) const;

    AppModel& m_model;
    ScreenTable m_screens;
    TopBar* m_topBar = nullptr;
    Footer* m_footer = nullptr;
    Sidebar* m_sidebar = nullptr;
    NoticeBanner* m_notice = nullptr;
    QVBoxLayout* m_detail = nullptr;
    QWidget* m_section = nullptr;
    AppSection m_shownSection = AppSection::explore;
    bool m_sectionBuilt = false;
    // The screen holds the keyboard until its list is there, then it goes to the list, else to this.
    bool m_waitingForLanding = false;
    bool m_landingRetryQueued = false;
    QPointer<QWidget> m_landingFallback;
    // A control of the screen that the keyboard is put back on once it can take it.
    QPointer<QWidget> m_landingWanted;
    bool m_lostLandingQueued = false;
    // Whether the keyboard was in the window yet: before, the window puts it where it likes.
    bool m_keyboardSeen = false;
    // The place restoreKeyboard() puts the keyboard on once this content is shown.
    std::optional<KeyboardPlace> m_placeToRestore;
    // Whether a scan ran at the last change of the scan, to see one start.
    bool m_scanRunning = false;
    bool m_retired = false;
    QWidget* m_inspector = nullptr;
    ToastCard* m_toast = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<ScanIssuesSheet> m_issues;
    QPointer<QDialog> m_review;
    // The path of the one item the review shown is for, if it is for one.
    std::optional<std::string> m_reviewItem;
    // The control the keyboard last used in each column, by column.
    QHash<QWidget*, QPointer<QWidget>> m_lastInColumn;
};

} // namespace ambertrove
