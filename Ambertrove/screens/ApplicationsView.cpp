/*
 * Builds the Applications screen as a fixed-width left pane beside a holder for the right-hand
 * pane. The left pane is a heading row (search, options menu, rescan and cancel) over a stacked
 * body that shows progress, the list, or a rescan button. The model's applicationsChanged signal
 * drives refresh, which chooses the body page and then calls refreshList and refreshPane.
 * refreshList turns the report into indices (m_rows) and resets the RowModel only when they
 * change. refreshPane rebuilds the right-hand widget only when its PaneKey changes. The delegate's
 * callbacks read m_report and m_rows to map list rows back to report entries, so those two must
 * always change together.
 */
#include "screens/ApplicationsView.hpp"

#include "analysis/NameMatcher.hpp"
#include "base/PlatformWords.hpp"
#include "controller/AppModel.hpp"
#include "screens/ApplicationDetail.hpp"
#include "screens/ApplicationIcon.hpp"
#include "screens/ApplicationRowDelegate.hpp"
#include "screens/LeftoversPane.hpp"
#include "screens/RowListView.hpp"
#include "screens/RowModel.hpp"
#include "widgets/BusyIndicator.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/FilterField.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/Rule.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ambertrove {

namespace {

// The label counts every issue, but the tooltip lists at most this many.
constexpr std::size_t kIssuesInToolTip = 15;
// A plain, case-sensitive byte prefix on the bundle path; a path matches only if it begins with
// exactly these eight characters.
constexpr std::string_view kSystemPrefix = "/System/";

// These values are the insertion indices of m_body's pages, and body() casts the current index
// straight to Body. The order therefore has to match the Body enum, and the pages have to be
// inserted in this order.
enum BodyPage { progressPage, listPage, rescanPage };
// Page indices of m_listPages, inserted in this order.
enum ListPage { rowsPage, noMatchPage };

using ViewText::fromBytes;

// Returns an empty widget whose layout is a QVBoxLayout with no margins or spacing. Callers cast
// layout() back to QVBoxLayout and rely on that.
QWidget* filling(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return holder;
}

} // namespace

// Returns indices into report.apps rather than copies, so they stay meaningful only together with
// the same report. The filter is turned into UTF-8 for the byte-based NameMatcher, and an empty
// matcher lets every name through. Example: given /System/Applications/A.app and
// /Applications/B.app, showSystem false and an empty filter, only B's index is returned.
std::vector<std::size_t> ApplicationsView::visibleApps(const ApplicationReport& report, const QString& filter,
                                                       bool showSystem) {
    const QByteArray needle = filter.toUtf8();
    const NameMatcher matcher(std::string_view(needle.constData(), std::size_t(needle.size())));
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < report.apps.size(); ++i) {
        const InstalledApplication& app = report.apps[i];
        if (!showSystem && app.path.starts_with(kSystemPrefix))
            continue;
        if (!matcher.empty() && !matcher.matches(app.name))
            continue;
        rows.push_back(i);
    }
    return rows;
}

// Only a count of exactly 1 takes the singular, so 0 gives "0 access notes".
QString ApplicationsView::issuesText(std::size_t count) {
    return QString::number(count) + QStringLiteral(" access ") +
           (count == 1 ? QStringLiteral("note") : QStringLiteral("notes"));
}

// Stops at whichever comes first, the end of the list or kIssuesInToolTip. With 20 issues the
// tooltip holds 15 lines, and no line says that five were left out.
QString ApplicationsView::issuesToolTip(const std::vector<std::string>& issues) {
    QStringList lines;
    for (std::size_t i = 0; i < issues.size() && i < kIssuesInToolTip; ++i)
        lines.push_back(fromBytes(issues[i]));
    return lines.join(QLatin1Char('\n'));
}

ApplicationsView::ApplicationsView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The left pane: heading row, then the progress, the list or the rescan button.
    auto* left = new QWidget(this);
    left->setFixedWidth(kListWidth);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 12);
    leftLayout->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(13, 16, 13, 0);
    heading->setSpacing(10);
    m_search = new FilterField(QStringLiteral("Search apps..."),
                               QStringLiteral("Shows only the apps whose names contain the text."),
                               QStringLiteral("Clear app search"), left);
    // The field starts from the model's filter, and edits go to the model. refreshList reads
    // m_model.filter(), not the field's text, and the displayChanged handler writes the model's
    // filter back into the field.
    m_search->setText(m_model.filter());
    connect(m_search, &FilterField::edited, this, [this](const QString& text) { m_model.setFilter(text); });
    heading->addWidget(m_search, 1);

    m_options = new PlainButton(QStringLiteral("gearshape.fill"), 14, ColorRole::muted, left);
    m_options->setToolTip(QStringLiteral("Options"));
    m_options->setAccessibleName(QStringLiteral("Options"));
    m_menu = new QMenu(this);
    m_systemAction = m_menu->addAction(QString::fromUtf8(PlatformWords::kShowSystemApps));
    m_systemAction->setCheckable(true);
    // The checked state starts from the member. The toggled signal reaches the setters, which
    // return early when the value is unchanged, so their own setChecked calls do not loop.
    m_systemAction->setChecked(m_showSystem);
    connect(m_systemAction, &QAction::toggled, this, &ApplicationsView::setShowSystem);
    m_orphansAction = m_menu->addAction(QStringLiteral("Leftovers from removed apps"));
    m_orphansAction->setCheckable(true);
    m_orphansAction->setChecked(m_showOrphans);
    connect(m_orphansAction, &QAction::toggled, this, &ApplicationsView::setShowOrphans);
    // The menu opens at the button's bottom-left corner, mapped to screen coordinates.
    connect(m_options, &PlainButton::clicked, this,
            [this] { m_menu->popup(m_options->mapToGlobal(QPoint(0, m_options->height()))); });
    heading->addWidget(m_options);

    m_refresh = new PlainButton(QStringLiteral("arrow.clockwise"), 14, ColorRole::ink, left);
    m_refresh->setToolTip(QStringLiteral("Rescan applications"));
    m_refresh->setAccessibleName(QStringLiteral("Rescan applications"));
    // refresh() shows only one of the rescan and cancel buttons at a time, depending on whether an
    // inventory is running.
    connect(m_refresh, &PlainButton::clicked, this, [this] { m_model.inspectApplications(); });
    heading->addWidget(m_refresh);
    m_cancel = new PlainButton(QStringLiteral("xmark"), 14, ColorRole::ink, left);
    m_cancel->setToolTip(QStringLiteral("Cancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    connect(m_cancel, &PlainButton::clicked, this, [this] { m_model.cancelApplications(); });
    heading->addWidget(m_cancel);
    leftLayout->addLayout(heading);

    m_body = new QStackedWidget(left);

    auto* progress = filling(m_body);
    auto* progressLayout = static_cast<QVBoxLayout*>(progress->layout());
    progressLayout->setSpacing(12);
    progressLayout->addStretch(1);
    progressLayout->addWidget(new BusyIndicator(14, progress), 0, Qt::AlignHCenter);
    auto* measuring =
        plainLabel(ViewText::font(10), ColorRole::muted, progress, QStringLiteral("Measuring apps…"));
    progressLayout->addWidget(measuring, 0, Qt::AlignHCenter);
    m_progress = plainLabel(ViewText::font(9), ColorRole::muted, progress);
    m_progress->setAlignment(Qt::AlignHCenter);
    m_progress->setContentsMargins(12, 0, 12, 0);
    // An Ignored horizontal policy lets the layout, not the length of the progress text, decide
    // the label's width.
    m_progress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progressLayout->addWidget(m_progress);
    progressLayout->addStretch(1);
    // insertWidget appends when the index is past the end, so the three body pages must be
    // inserted in enum order to land on their indices.
    m_body->insertWidget(progressPage, progress);

    auto* listPageWidget = filling(m_body);
    auto* listLayout = static_cast<QVBoxLayout*>(listPageWidget->layout());
    listLayout->setSpacing(8);
    auto* caption = new QHBoxLayout;
    caption->setContentsMargins(15, 0, 15, 0);
    caption->addWidget(plainLabel(ViewText::font(10, QFont::DemiBold, 0.8), ColorRole::muted, listPageWidget,
                                  QStringLiteral("APPLICATIONS")));
    caption->addStretch(1);
    m_count = plainLabel(ViewText::font(10, QFont::DemiBold), ColorRole::muted, listPageWidget);
    caption->addWidget(m_count);
    listLayout->addLayout(caption);

    m_listPages = new QStackedWidget(listPageWidget);
    auto* rows = filling(m_listPages);
    rows->layout()->setContentsMargins(6, 0, 6, 0);
    m_list = new RowListView(false, rows);
    m_listModel = new RowModel(m_list);
    // The first callback maps a list row through m_rows to its report entry. It returns null when
    // there is no report or the row is out of range; the delegate then paints nothing for that
    // row.
    m_list->setRowDelegate(new ApplicationRowDelegate(
        m_list,
        [this](int row) -> const InstalledApplication* {
            if (!m_report || row < 0 || std::size_t(row) >= m_rows.size())
                return nullptr;
            return &m_report->apps[m_rows[std::size_t(row)]];
        },
        [this](int row) {
            const std::optional<std::string>& selected = m_model.selectedApp();
            return !m_showOrphans && selected && m_report && row >= 0 && std::size_t(row) < m_rows.size() &&
                   m_report->apps[m_rows[std::size_t(row)]].path == *selected;
        }));
    m_list->setModel(m_listModel);
    m_list->setArrowsChoose(true);
    // A row is a button that chooses its application; the chosen one's value is "Selected".
    m_list->setRowRole(QAccessible::Button);
    // A bundle's own icon arrives after its row was first painted.
    connect(&ApplicationIcon::Loader::instance(), &ApplicationIcon::Loader::loaded, m_list->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_list, &RowListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    rows->layout()->addWidget(m_list);
    m_listPages->insertWidget(rowsPage, rows);

    m_noMatch = new QWidget(m_listPages);
    auto* noMatchLayout = new QVBoxLayout(m_noMatch);
    noMatchLayout->setContentsMargins(0, 36, 0, 36);
    noMatchLayout->setSpacing(12);
    noMatchLayout->addWidget(
        new SymbolView(QStringLiteral("magnifyingglass"), 24, ColorRole::muted, m_noMatch), 0,
        Qt::AlignHCenter);
    m_noMatchText = plainLabel(ViewText::font(12, QFont::Medium), ColorRole::ink, m_noMatch);
    m_noMatchText->setWordWrap(true);
    m_noMatchText->setAlignment(Qt::AlignHCenter);
    m_noMatchText->setContentsMargins(15, 0, 15, 0);
    noMatchLayout->addWidget(m_noMatchText);
    m_noBundlesText = plainLabel(ViewText::font(11), ColorRole::muted, m_noMatch);
    m_noBundlesText->setWordWrap(true);
    m_noBundlesText->setAlignment(Qt::AlignHCenter);
    m_noBundlesText->setContentsMargins(15, 0, 15, 0);
    // The sentence is set once here; refreshList decides whether it is visible.
    m_noBundlesText->setText(QString::fromUtf8(PlatformWords::kNoApplicationBundles));
    noMatchLayout->addWidget(m_noBundlesText);
    m_clearSearch = new TroveButton(QStringLiteral("Clear search"), {false, true}, m_noMatch);
    // Clearing goes through the model, and the search field follows through the displayChanged
    // handler below.
    connect(m_clearSearch, &TroveButton::clicked, this, [this] { m_model.setFilter(QString()); });
    noMatchLayout->addWidget(m_clearSearch, 0, Qt::AlignHCenter);
    noMatchLayout->addStretch(1);
    m_listPages->insertWidget(noMatchPage, m_noMatch);
    listLayout->addWidget(m_listPages, 1);

    m_issues = plainLabel(ViewText::font(10), ColorRole::muted, listPageWidget);
    m_issues->setContentsMargins(15, 0, 15, 0);
    listLayout->addWidget(m_issues);
    m_body->insertWidget(listPage, listPageWidget);

    auto* rescan = filling(m_body);
    auto* rescanLayout = static_cast<QVBoxLayout*>(rescan->layout());
    rescanLayout->addStretch(1);
    m_rescan = new TroveButton(QStringLiteral("Rescan applications"), {false, false}, rescan);
    connect(m_rescan, &TroveButton::clicked, this, [this] { m_model.inspectApplications(); });
    rescanLayout->addWidget(m_rescan, 0, Qt::AlignHCenter);
    rescanLayout->addStretch(1);
    m_body->insertWidget(rescanPage, rescan);
    leftLayout->addWidget(m_body, 1);
    layout->addWidget(left);

    layout->addWidget(new Rule(Qt::Vertical, this));

    m_paneHolder = filling(this);
    layout->addWidget(m_paneHolder, 1);

    connect(&m_model, &AppModel::applicationsChanged, this, &ApplicationsView::refresh);
    // displayChanged refreshes only the search text and the list; the right-hand pane is left as
    // it was.
    connect(&m_model, &AppModel::displayChanged, this, [this] {
        m_search->setText(m_model.filter());
        refreshList();
    });
    // Called only after every widget exists, because refresh and its helpers touch them all.
    refresh();

    // Starts an inventory only when there is neither a report nor one already running, so
    // rebuilding the screen does not restart a scan.
    if (!m_model.appReport() && !m_model.inspectingApps())
        m_model.inspectApplications();
}

// The equality check ends the round trip: setChecked makes the action emit toggled, which calls
// back here with the same value and returns at once.
void ApplicationsView::setShowSystem(bool on) {
    if (m_showSystem == on)
        return;
    m_showSystem = on;
    m_systemAction->setChecked(on);
    refreshList();
}

// Leftovers mode changes only the pane and the selection highlight, since the Selected callback
// hides the highlight in this mode. A repaint is enough, with no list rebuild.
void ApplicationsView::setShowOrphans(bool on) {
    if (m_showOrphans == on)
        return;
    m_showOrphans = on;
    m_orphansAction->setChecked(on);
    m_list->viewport()->update();
    refreshPane();
}

// Relies on the page insertion order matching the Body enum.
ApplicationsView::Body ApplicationsView::body() const {
    return Body(m_body->currentIndex());
}

// A linear search by path. It returns null when there is no report, no selection, or the selected
// path is not in the current report.
const InstalledApplication* ApplicationsView::selectedApplication() const {
    const std::shared_ptr<const ApplicationReport>& report = m_model.appReport();
    const std::optional<std::string>& selected = m_model.selectedApp();
    if (!report || !selected)
        return nullptr;
    for (const InstalledApplication& app : report->apps)
        if (app.path == *selected)
            return &app;
    return nullptr;
}

void ApplicationsView::refresh() {
    const bool running = m_model.inspectingApps();
    m_refresh->setVisible(!running);
    m_cancel->setVisible(running);
    m_progress->setText(m_model.appProgress());
    // A running inventory shows progress even if an older report exists; otherwise the list shows
    // when there is a report and the rescan button when there is not.
    m_body->setCurrentIndex(running ? progressPage : m_model.appReport() ? listPage : rescanPage);
    refreshList();
    refreshPane();
}

// When the report is null the rows are empty, so the name callback is never given a row to look up
// through a null m_report.
void ApplicationsView::refreshList() {
    const std::shared_ptr<const ApplicationReport>& report = m_model.appReport();
    std::vector<std::size_t> rows =
        report ? visibleApps(*report, m_model.filter(), m_showSystem) : std::vector<std::size_t>();
    // The report comparison is by pointer identity. For example, typing one more letter that
    // leaves the same apps visible skips the reset and only repaints. A reset would return the
    // list to the top.
    if (report == m_report && rows == m_rows && m_listModel->rowCount() == int(rows.size())) {
        // The same rows: only the selection may have changed, and the list keeps its scroll position.
        m_list->viewport()->update();
    } else {
        // m_report and m_rows are stored before the reset because both the reset's name callback
        // and the delegate read them.
        m_report = report;
        m_rows = std::move(rows);
        m_listModel->reset(int(m_rows.size()), [this](int row) {
            return fromBytes(m_report->apps[m_rows[std::size_t(row)]].name);
        });
    }
    // Counts the visible rows, not every app in the report.
    m_count->setText(ViewText::groupedCount(std::int64_t(m_rows.size())));
    // The no-match page appears for any empty result: a filter with no hits, hidden system apps,
    // or a report with no apps at all.
    m_listPages->setCurrentIndex(m_rows.empty() ? noMatchPage : rowsPage);
    // A list that is empty because the system has no application bundles at all says why beneath.
    m_noMatchText->setText(QStringLiteral("No matching applications"));
    m_noBundlesText->setVisible(m_report && m_report->apps.empty());
    // With an empty filter there is nothing to clear, so an empty list caused only by hidden
    // system apps shows the title without the button.
    m_clearSearch->setVisible(!m_model.filter().isEmpty());
    const bool issues = m_report && !m_report->issues.empty();
    m_issues->setVisible(issues);
    // The text and tooltip are rewritten only while the label is shown; otherwise they keep their
    // old values but stay hidden.
    if (issues) {
        m_issues->setText(issuesText(m_report->issues.size()));
        m_issues->setToolTip(ViewText::plainToolTip(issuesToolTip(m_report->issues)));
    }
}

// Leftovers mode wins when there is a report, then a selected application; otherwise the key keeps
// its default, the choose invitation. The key compares raw pointers, so a new report from a rescan
// rebuilds the pane even for the same path. An equal key keeps the current pane and its state.
// m_paneKey starts empty, so the first call always builds a pane.
void ApplicationsView::refreshPane() {
    const std::shared_ptr<const ApplicationReport>& report = m_model.appReport();
    PaneKey key;
    if (m_showOrphans && report) {
        key = {Pane::leftovers, report.get(), nullptr};
    } else if (const InstalledApplication* app = selectedApplication()) {
        key = {Pane::detail, report.get(), app};
    }
    if (m_paneKey && *m_paneKey == key)
        return;
    m_paneKey = key;
    m_paneKind = key.kind;
    // deleteLater frees the old pane only when control returns to the event loop. Hiding it now
    // keeps it from showing beside the new one in the meantime.
    if (m_pane) {
        m_pane->hide();
        m_pane->deleteLater();
    }
    switch (key.kind) {
    case Pane::leftovers:
        m_pane = new LeftoversPane(m_model, report, m_paneHolder);
        break;
    case Pane::detail:
        m_pane = new ApplicationDetail(m_model, report, *key.app, m_paneHolder);
        break;
    case Pane::choose:
        m_pane = new EmptyPanel(QStringLiteral("square.stack.3d.up"), QStringLiteral("Select an app"),
                                QStringLiteral("View its size and associated files."), false, m_paneHolder);
        break;
    }
    auto* holder = static_cast<QVBoxLayout*>(m_paneHolder->layout());
    // Only the invitation panel is centred at its own size; the other panes stretch to fill the
    // holder.
    if (key.kind == Pane::choose) {
        // The panel keeps its own size, in the middle of the pane.
        m_pane->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        holder->addWidget(m_pane, 1, Qt::AlignCenter);
    } else {
        holder->addWidget(m_pane, 1);
    }
}

// Rows are resolved through m_rows, because list positions differ from report indices whenever a
// filter or hidden system apps apply.
void ApplicationsView::choose(int row) {
    if (!m_report || row < 0 || std::size_t(row) >= m_rows.size())
        return;
    m_model.setSelectedApp(m_report->apps[m_rows[std::size_t(row)]].path);
    // Rebuilds the pane only when leftovers were showing; otherwise it returns at once.
    setShowOrphans(false);
    m_list->viewport()->update();
}

// The list is offered only when it can take focus and has at least one row; otherwise the search
// field's edit, if it can land; otherwise null.
QWidget* ApplicationsView::keyboardLanding() const {
    if (KeyboardLanding::canLand(m_list) && m_list->model() && m_list->model()->rowCount() > 0)
        return m_list;
    return KeyboardLanding::canLand(m_search->edit()) ? m_search->edit() : nullptr;
}

} // namespace ambertrove
