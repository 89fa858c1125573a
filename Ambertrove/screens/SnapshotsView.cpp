/*
 * Builds the Snapshots screen and keeps it in step with the controller, which does all the work.
 * The constructor lays out the heading buttons, then a scroll page with the setting toggle, busy
 * row, group of unreadable scans, saved-scan list, Before hint, changes section and Time Machine
 * card. Three controller signals all run refresh, which rewrites every widget from the model. Row
 * clicks reach rowButton, which dispatches by delegate action. A comparison started here is
 * remembered by the controller's comparison count, and followComparison, called again on each
 * refresh, queues showComparison once a new result is published.
 */
#include "screens/SnapshotsView.hpp"

#include "controller/AppModel.hpp"
#include "screens/ChangesSection.hpp"
#include "screens/DisclosureGroup.hpp"
#include "screens/RowListView.hpp"
#include "screens/RowModel.hpp"
#include "screens/ScrollPage.hpp"
#include "screens/SnapshotIssueList.hpp"
#include "screens/SnapshotRowDelegate.hpp"
#include "screens/SwitchToggle.hpp"
#include "screens/TimeMachineCard.hpp"
#include "screens/ToolHeading.hpp"
#include "widgets/BusyIndicator.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/Rule.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ambertrove {

namespace {

using ViewText::fromBytes;

} // namespace

// Worked: 1 gives "1 saved scan is unavailable", 2 gives "2 saved scans are unavailable"; 0 would
// read "0 saved scans are unavailable", but refresh hides the group then.
QString SnapshotsView::issuesTitle(std::size_t count) {
    return QString::number(count) + QStringLiteral(" saved scan") +
           (count == 1 ? QStringLiteral(" is") : QStringLiteral("s are")) + QStringLiteral(" unavailable");
}

// The title says "No available snapshots" when unreadable scans exist, since the catalog is not
// truly empty; the subtitle points to saving or to enabling snapshots, depending on the setting.
SnapshotsView::EmptyTexts SnapshotsView::emptyTexts(bool hasIssues, bool snapshotsEnabled) {
    return {hasIssues ? QStringLiteral("No available snapshots") : QStringLiteral("No saved scans"),
            snapshotsEnabled ? QStringLiteral("Save a scan, then compare it with a later scan.")
                             : QStringLiteral("Enable snapshots to save scans for comparison.")};
}

SnapshotsView::SnapshotsView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* controls = new QWidget;
    auto* controlsLayout = new QHBoxLayout(controls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    // An icon-only button, so the tooltip and accessible name carry its text.
    m_refresh = new TroveButton({false, false}, QStringLiteral("arrow.clockwise"), QString(), controls);
    m_refresh->setToolTip(QStringLiteral("Refresh saved scans"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh saved scans"));
    connect(m_refresh, &TroveButton::clicked, this, [this] { m_model.refreshSnapshots(); });
    controlsLayout->addWidget(m_refresh);
    m_export = new TroveButton(QStringLiteral("Export scan…"), {false, false}, controls);
    connect(m_export, &TroveButton::clicked, this, [this] { m_model.exportScan(); });
    controlsLayout->addWidget(m_export);
    m_save =
        new TroveButton({true, false}, QStringLiteral("plus"), QStringLiteral("Save current scan"), controls);
    connect(m_save, &TroveButton::clicked, this, [this] { m_model.saveSnapshot(); });
    controlsLayout->addWidget(m_save);
    layout->addWidget(new ToolHeading(QStringLiteral("Snapshots"),
                                      QStringLiteral("Compare saved scans to see what changed."), controls,
                                      this));
    layout->addWidget(new Rule(Qt::Horizontal, this));

    m_scroll = new QScrollArea(this);
    // Widgets below are parented to the page, the widget that owns the layout returned by fill.
    QVBoxLayout* content = ScrollPage::fill(*m_scroll, 24, 20);
    QWidget* page = content->parentWidget();

    auto* setting = new QVBoxLayout;
    setting->setSpacing(7);
    m_toggle = new SwitchToggle(QStringLiteral("Save scan snapshots"), SwitchToggle::Size::small, 12, page);
    // Only user changes reach the controller; refresh sets the checked state with signals blocked.
    connect(m_toggle, &SwitchToggle::toggled, this, [this](bool on) { m_model.setSnapshotsEnabled(on); });
    setting->addWidget(m_toggle, 0, Qt::AlignLeft);
    auto* settingNote =
        plainLabel(ViewText::font(11), ColorRole::muted, page,
                   QStringLiteral("Sizes and paths for comparison — no file contents. File backups "
                                  "are offered separately before cleanup."));
    settingNote->setWordWrap(true);
    setting->addWidget(settingNote);
    content->addLayout(setting);

    m_busy = new QWidget(page);
    auto* busy = new QHBoxLayout(m_busy);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->addWidget(new BusyIndicator(12, m_busy));
    m_busyText = plainLabel(ViewText::font(11), ColorRole::muted, m_busy);
    busy->addWidget(m_busyText, 1);
    content->addWidget(m_busy);

    m_issueList = new SnapshotIssueList;
    m_issues = new DisclosureGroup(QString(), m_issueList, ViewText::font(12), ColorRole::accent, 8, page);
    content->addWidget(m_issues);

    // Not added to the content layout: the list shows it through setEmptyState.
    m_empty = new EmptyPanel(QStringLiteral("clock.arrow.circlepath"), QString(), QString(), false, page);

    m_listHeader = new QWidget(page);
    auto* header = new QVBoxLayout(m_listHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    header->addWidget(plainLabel(ViewText::font(18, QFont::DemiBold), ColorRole::ink, m_listHeader,
                                 QStringLiteral("Compare snapshots")));
    header->addWidget(plainLabel(ViewText::font(11), ColorRole::muted, m_listHeader,
                                 QStringLiteral("Select Before, then After.")));
    content->addWidget(m_listHeader);

    m_list = new RowListView(true, page);
    m_list->setObjectName(QStringLiteral("savedScans"));
    m_list->setAccessibleName(QStringLiteral("Saved scans"));
    // The delegate asks this screen's before(), so rows never mark a Before that the catalog no
    // longer lists.
    m_list->setRowDelegate(new SnapshotRowDelegate(m_list, m_model, [this] { return before(); }));
    m_listModel = new RowModel(m_list);
    m_list->setModel(m_listModel);
    // With no saved scans the list shows the empty state and still takes the keyboard, which lands there
    // rather than on a heading button that starts work.
    m_list->setEmptyState(m_empty);
    connect(m_list, &RowListView::buttonClicked, this, &SnapshotsView::rowButton);
    content->addWidget(m_list);

    m_beforeHint = plainLabel(ViewText::font(11), ColorRole::accent, page);
    m_beforeHint->setWordWrap(true);
    content->addWidget(m_beforeHint);

    m_changes = new ChangesSection(m_model, page);
    content->addWidget(m_changes);
    m_timeMachine = new TimeMachineCard(m_model, page);
    content->addWidget(m_timeMachine);
    content->addStretch(1);
    layout->addWidget(m_scroll, 1);

    // Every one of these signals reruns the whole refresh; the call below fills the first state.
    connect(&m_model, &AppModel::snapshotsChanged, this, &SnapshotsView::refresh);
    connect(&m_model, &AppModel::scanChanged, this, &SnapshotsView::refresh);
    connect(&m_model, &AppModel::cleanupChanged, this, &SnapshotsView::refresh);
    refresh();
}

// Worked: with Before id 7 and no listed record of id 7, this returns nullopt, so rows offer
// "Select Before" again and "Compare with Before" is disabled.
std::optional<SnapshotRecord> SnapshotsView::before() const {
    const std::optional<SnapshotRecord>& chosen = m_model.beforeSnapshot();
    if (!chosen)
        return std::nullopt;
    // A Before whose saved scan is gone could only make every comparison fail.
    const std::vector<SnapshotRecord>& records = m_model.snapshots();
    const bool listed = std::any_of(records.begin(), records.end(),
                                    [&](const SnapshotRecord& record) { return record.id == chosen->id; });
    return listed ? chosen : std::nullopt;
}

// Worked: with Before id 3, pressing the button of record 5 compares them; with no Before, or when
// pressing record 3's own button, record becomes the Before.
void SnapshotsView::select(const SnapshotRecord& record) {
    const std::optional<SnapshotRecord> current = before();
    if (current && current->id != record.id)
        compare([this, &record] { m_model.compareSavedSnapshots(record); });
    else
        m_model.setBeforeSnapshot(record);
}

// Worked: made is 4 and nothing runs; after start, either a job runs or the count became 5, and 4
// is awaited. When the count stays 4 with nothing running, the controller refused and nothing is
// awaited.
void SnapshotsView::compare(const std::function<void()>& start) {
    const bool busy = m_model.snapshotBusy();
    const std::uint64_t made = m_model.comparisonsMade();
    start();
    // Nothing started while another saved-scan job ran (or the controller refused): nothing to show.
    if (busy || (!m_model.snapshotBusy() && m_model.comparisonsMade() == made))
        return;
    m_comparisonAwaited = made;
    // Handles a comparison that already finished inside start; otherwise a later refresh calls
    // this again when the job ends.
    followComparison();
}

void SnapshotsView::followComparison() {
    // Nothing awaited, or the job still runs: wait for the next refresh. The exchange below clears
    // the awaited count in every outcome.
    if (!m_comparisonAwaited || m_model.snapshotBusy())
        return;
    // A failed or stopped comparison publishes nothing: the screen stays as it was, the keyboard too.
    const bool arrived = m_model.comparisonsMade() != *std::exchange(m_comparisonAwaited, std::nullopt) &&
                         m_model.comparisonTitle().has_value();
    // Later, once every part of the window has followed the controller.
    if (arrived)
        QMetaObject::invokeMethod(this, &SnapshotsView::showComparison, Qt::QueuedConnection);
}

void SnapshotsView::showComparison() {
    // refresh hides the section when there is no comparison title, and then there is nothing to
    // scroll to.
    if (!m_changes->isVisible())
        return;
    // The section was just shown or given new rows: its place and the page's height are known once the
    // layouts have run, which would otherwise wait for events still to come.
    if (QLayout* section = m_changes->layout())
        section->activate();
    if (QLayout* page = m_scroll->widget()->layout())
        page->activate();
    // The whole section when it fits in the view, else its top at the view's top: the heading that names
    // the comparison, then as many changes as fit.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int top = m_changes->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
    const int bottom = top + m_changes->height();
    // Worked with the section at 600, height 300, viewport 400, bar at 100: max(100, 500) is 500,
    // min(600, 500) is 500, so the whole section shows. With height 700: max(100, 900) is 900,
    // min(600, 900) is 600, so its top is at the view's top.
    bar->setValue(std::min(top, std::max(bar->value(), bottom - m_scroll->viewport()->height())));
    // The keyboard follows when it was in this screen (or nowhere), not when it went elsewhere meanwhile.
    const QWidget* focused = window()->focusWidget();
    if (!focused || focused == this || isAncestorOf(focused))
        m_changes->takeKeyboard();
}

void SnapshotsView::confirmDelete(const SnapshotRecord& record) {
    // Set before the check, so a second request while the alert is open replaces the scan that the
    // open alert deletes.
    m_deleting = record;
    // At most one alert at a time; the QPointer turns null once WA_DeleteOnClose destroys it.
    if (m_alert)
        return;
    auto* alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Delete saved scan?"));
    alert->setText(QStringLiteral("Delete saved scan?"));
    alert->setInformativeText(
        QStringLiteral("Only Ambertrove's saved metadata is removed. Your scanned files are unaffected."));
    QPushButton* remove = alert->addButton(QStringLiteral("Delete snapshot"), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is the default and escape button and Delete is never auto-default, so Return and
    // Escape both cancel.
    remove->setAutoDefault(false);
    remove->setDefault(false);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
        // The keyboard comes back to the row, not to its delete button, which would ask again.
        if (const auto [row, action] = m_list->keyboardTarget(); action == SnapshotRowDelegate::remove)
            m_list->setKeyboardTarget({row, RowListView::kRowItself});
        // Any way out of the alert ends the deletion's wait; only its button deletes.
        const std::optional<SnapshotRecord> waiting = std::exchange(m_deleting, std::nullopt);
        // Only the Delete button with a record still waiting deletes; Cancel, Escape or closing
        // only clear the wait.
        if (alert->clickedButton() == remove && waiting)
            m_model.deleteSnapshot(*waiting);
    });
    m_alert = alert;
    // open() does not block: the answer arrives through finished.
    alert->open();
}

void SnapshotsView::rowButton(int row, int action, const QRect& anchor) {
    const std::vector<SnapshotRecord>& records = m_model.snapshots();
    // Clicks for rows outside the controller's list are ignored.
    if (row < 0 || std::size_t(row) >= records.size())
        return;
    // A copy, so it stays valid if the controller's list changes during the calls below.
    const SnapshotRecord record = records[std::size_t(row)];
    switch (action) {
    case SnapshotRowDelegate::select:
        select(record);
        // The button the keyboard is on now stands for the Before: a reader hears what it became.
        if (const std::optional<SnapshotRecord> chosen = before();
            chosen && chosen->id == record.id && m_list->hasFocus())
            m_list->announceAccessibleFocus(m_list->focusedAccessibleItem());
        break;
    case SnapshotRowDelegate::browse:
        m_model.openSnapshot(record);
        break;
    case SnapshotRowDelegate::compare:
        // Compares the current scan with this saved scan.
        compare([this, &record] { m_model.compareSnapshot(record); });
        break;
    case SnapshotRowDelegate::remove:
        confirmDelete(record);
        break;
    case SnapshotRowDelegate::menu: {
        // The previous menu goes before a new one is made; the QPointer is null if it was already
        // closed and deleted.
        if (m_menu)
            m_menu->deleteLater();
        m_menu = new QMenu(this);
        m_menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_menu->addAction(QStringLiteral("Use as Before")), &QAction::triggered, this,
                [this, record] { m_model.setBeforeSnapshot(record); });
        QAction* compareWithBefore = m_menu->addAction(QStringLiteral("Compare with Before"));
        const std::optional<SnapshotRecord> current = before();
        // Enabled only when a listed Before exists and is a different scan.
        compareWithBefore->setEnabled(current && current->id != record.id);
        connect(compareWithBefore, &QAction::triggered, this,
                [this, record] { compare([this, &record] { m_model.compareSavedSnapshots(record); }); });
        m_menu->popup(anchor.bottomLeft());
        break;
    }
    default:
        break;
    }
}

// Rewrites every widget from the controller's state, so it can run any number of times in any
// order.
void SnapshotsView::refresh() {
    const bool busy = m_model.snapshotBusy();
    const bool scan = m_model.scan() != nullptr;
    m_refresh->setEnabled(!busy);
    m_export->setEnabled(scan);
    // Saving needs the setting on, a scan loaded, no scan under way and no saved-scan job running.
    m_save->setEnabled(m_model.snapshotsEnabled() && scan && !m_model.scanning() && !busy);
    {
        // Without the blocker, setChecked would emit toggled and write the setting back to the
        // controller.
        const QSignalBlocker quiet(m_toggle);
        m_toggle->setChecked(m_model.snapshotsEnabled());
    }
    m_busy->setVisible(busy);
    m_busyText->setText(m_model.snapshotStatus());

    const std::vector<SnapshotCatalogIssue>& issues = m_model.snapshotIssues();
    m_issues->setVisible(!issues.empty());
    m_issues->setTitle(issuesTitle(issues.size()));
    m_issueList->setIssues(issues);

    const std::vector<SnapshotRecord>& records = m_model.snapshots();
    const EmptyTexts texts = emptyTexts(!issues.empty(), m_model.snapshotsEnabled());
    m_empty->setTitle(texts.title);
    m_empty->setSubtitle(texts.subtitle);
    m_listHeader->setVisible(!records.empty());
    // Worked: with no scans and saving on, the list is described as "No saved scans. Save a scan,
    // then compare it with a later scan."; with scans it has no description.
    m_list->setAccessibleDescription(records.empty() ? texts.title + QStringLiteral(". ") + texts.subtitle
                                                     : QString());
    // Saved scans of one folder have one title: a reader tells them apart by the time, size and files.
    m_listModel->reset(
        int(records.size()),
        [this](int row) {
            // The lambdas read the list at call time and give an empty text for a row past its
            // end, as they may run after the list changed and before the next reset.
            const std::vector<SnapshotRecord>& shown = m_model.snapshots();
            return std::size_t(row) < shown.size() ? fromBytes(shown[std::size_t(row)].title) : QString();
        },
        {},
        [this](int row) {
            const std::vector<SnapshotRecord>& shown = m_model.snapshots();
            return std::size_t(row) < shown.size() ? SnapshotRowDelegate::description(shown[std::size_t(row)])
                                                   : QString();
        });

    // The hint follows the filtered Before, so it disappears with the Before's saved scan.
    const std::optional<SnapshotRecord> current = before();
    m_beforeHint->setVisible(current.has_value());
    if (current)
        m_beforeHint->setText(QStringLiteral("Before snapshot: ") + fromBytes(current->title) +
                              QStringLiteral(" · ") + SnapshotRowDelegate::dateText(current->createdAt) +
                              QStringLiteral(". Choose Compare with Before on another snapshot."));
    // Set before followComparison, so a queued showComparison finds the section visible.
    m_changes->setVisible(m_model.comparisonTitle().has_value());
    followComparison();
}

// The list when KeyboardLanding allows it, else no landing.
QWidget* SnapshotsView::keyboardLanding() const {
    return KeyboardLanding::canLand(m_list) ? m_list : nullptr;
}

} // namespace ambertrove
