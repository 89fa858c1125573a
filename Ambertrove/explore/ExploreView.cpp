/*
 * Shows one of three screens in the Explore section, scan progress, welcome or the explorer of the
 * focused folder, chosen from the controller whenever it signals a change. refresh() builds the
 * whole screen again only when the chosen screen differs from the one built; on the explorer it
 * otherwise just updates the header texts and, when needed, the body. The explorer is a header
 * (navigation bar, title row with size, counts, rescan and reveal buttons, then the toolbar), a
 * rule and a holder whose body is replaced only when a key made from the visible quick win or the
 * storage view changes. Replaced widgets are hidden at once and deleted later.
 */
#include "explore/ExploreView.hpp"

#include "base/PlatformWords.hpp"
#include "controller/AppModel.hpp"
#include "explore/AgeMapView.hpp"
#include "explore/ExplorationToolbar.hpp"
#include "explore/FileTableView.hpp"
#include "explore/FolderGridView.hpp"
#include "explore/FolderNavigationBar.hpp"
#include "explore/GraphView.hpp"
#include "explore/QuickWinsView.hpp"
#include "explore/ScanProgressView.hpp"
#include "explore/StorageBody.hpp"
#include "explore/TopSizesView.hpp"
#include "explore/WelcomeView.hpp"
#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/Rule.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ambertrove {

namespace {

// The focused folder as the controller resolves it, without its list of children: the header asks for it
// at every change of the display, and a folder may hold very many entries.
std::optional<DiskNode> focusedFolder(const AppModel& model) {
    const ScanResultPtr& scan = model.scan();
    if (!scan)
        return std::nullopt;
    // An unset focus path or one the scan does not hold both fall back to the root.
    NodeIndex index = model.focusPath() ? scan->nodes.find(*model.focusPath()) : kNoNode;
    if (index == kNoNode)
        index = scan->rootIndex();
    if (index == kNoNode)
        return std::nullopt;
    return scan->nodes.makeNode(index, false);
}

QString kindTitle(QuickWinKind kind) {
    const std::string_view title = rawValue(kind);
    return QString::fromUtf8(title.data(), qsizetype(title.size()));
}

} // namespace

// Every change signal goes to refresh(), whose cheap path leaves the screen and the body alone
// when what they depend on is unchanged; the call below makes the view match the controller from
// the start.
ExploreView::ExploreView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&m_model, &AppModel::scanChanged, this, &ExploreView::refresh);
    connect(&m_model, &AppModel::displayChanged, this, &ExploreView::refresh);
    connect(&m_model, &AppModel::messagesChanged, this, &ExploreView::refresh);
    connect(&m_model, &AppModel::snapshotsChanged, this, &ExploreView::refresh);
    refresh();
}

// A running scan comes before everything; otherwise a scan with a resolvable folder gives the
// explorer, and no scan or no folder gives the welcome screen.
ExploreView::Screen ExploreView::chosenScreen() const {
    if (m_model.scanning())
        return Screen::progress;
    return focusedFolder(m_model) ? Screen::explorer : Screen::welcome;
}

// These accessors return null unless the matching screen is current, so the static_cast only runs
// on a widget built for that screen.
ScanProgressView* ExploreView::progressView() const {
    return m_screen == Screen::progress ? static_cast<ScanProgressView*>(m_current) : nullptr;
}

WelcomeView* ExploreView::welcomeView() const {
    return m_screen == Screen::welcome ? static_cast<WelcomeView*>(m_current) : nullptr;
}

QString ExploreView::titleText() const {
    return m_screen == Screen::explorer ? m_title->text() : QString();
}

QString ExploreView::sizeText() const {
    return m_screen == Screen::explorer ? m_size->text() : QString();
}

QString ExploreView::countsText() const {
    // The counts are hidden while a quick win is active, and they read as empty then even though
    // their text is still set.
    return m_screen == Screen::explorer && m_counts->isVisibleTo(this) ? m_counts->text() : QString();
}

void ExploreView::refresh() {
    m_screen = chosenScreen();
    // On an unchanged screen only the explorer is updated here; the progress and welcome screens
    // stay as built.
    if (m_screenBuilt != m_screen)
        build();
    else if (m_screen == Screen::explorer) {
        refreshHeader();
        refreshBody();
    }
}

void ExploreView::build() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (m_current) {
        // Later: the change may come from a control inside the screen being replaced.
        m_current->hide();
        m_current->deleteLater();
    }
    // Every pointer into the old screen is cleared so the refresh methods never reach widgets
    // waiting for deletion; the empty body key makes refreshBody() create a body for the new
    // screen.
    m_current = nullptr;
    m_title = nullptr;
    m_size = m_counts = nullptr;
    m_rescan = m_reveal = nullptr;
    m_navigation = nullptr;
    m_toolbar = nullptr;
    m_body = nullptr;
    m_bodyHolder = nullptr;
    m_bodyKey.clear();
    m_screenBuilt = m_screen;
    switch (m_screen) {
    case Screen::progress:
        m_current = new ScanProgressView(m_model, this);
        break;
    case Screen::welcome:
        m_current = new WelcomeView(m_model, this);
        break;
    case Screen::explorer: {
        m_current = new QWidget(this);
        auto* explorer = new QVBoxLayout(m_current);
        explorer->setContentsMargins(0, 0, 0, 0);
        explorer->setSpacing(0);
        buildExplorer(explorer);
        break;
    }
    }
    layout->addWidget(m_current, 1);
    m_current->show();
    if (m_screen == Screen::explorer) {
        refreshHeader();
        refreshBody();
    }
}

void ExploreView::buildExplorer(QVBoxLayout* layout) {
    auto* header = new QWidget(m_current);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(22, 16, 22, 16);
    headerLayout->setSpacing(12);
    m_navigation = new FolderNavigationBar(m_model, header);
    headerLayout->addWidget(m_navigation);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The texts stand on one baseline: each smaller one is raised by the difference of the descents.
    const QFont titleFont = ViewText::font(29, QFont::DemiBold);
    const int titleDescent = QFontMetrics(titleFont).descent();
    m_title = new ElidedLabel(QString(), Qt::ElideRight, header);
    m_title->setFont(titleFont);
    row->addWidget(m_title, 0, Qt::AlignBottom);
    m_size = plainLabel(ViewText::font(14, QFont::DemiBold), ColorRole::ink, header);
    // Example: a title descent of 7 and a size descent of 3 give a bottom margin of 4, which lifts
    // the size text onto the title's baseline under AlignBottom.
    m_size->setContentsMargins(0, 0, 0, titleDescent - m_size->fontMetrics().descent());
    row->addWidget(m_size, 0, Qt::AlignBottom);
    m_counts = plainLabel(ViewText::font(11), ColorRole::muted, header);
    m_counts->setContentsMargins(0, 0, 0, titleDescent - m_counts->fontMetrics().descent());
    row->addWidget(m_counts, 0, Qt::AlignBottom);
    row->addStretch(1);
    m_rescan = new TroveButton(QStringLiteral("Rescan"), {false, true}, header);
    connect(m_rescan, &TroveButton::clicked, this, [this] { m_model.refresh(); });
    row->addWidget(m_rescan);
    m_reveal = new TroveButton({false, true}, QStringLiteral("arrow.up.forward.square"), QString(), header);
    m_reveal->setToolTip(QString::fromUtf8(PlatformWords::kShowInFileManager));
    m_reveal->setAccessibleName(QString::fromUtf8(PlatformWords::kShowInFileManager));
    // The folder is resolved again at click time, so the button reveals the folder focused then,
    // not the one shown when the header was built.
    connect(m_reveal, &TroveButton::clicked, this, [this] {
        if (const auto node = focusedFolder(m_model))
            m_model.reveal(*node);
    });
    row->addWidget(m_reveal);
    headerLayout->addLayout(row);
    m_toolbar = new ExplorationToolbar(m_model, header);
    headerLayout->addWidget(m_toolbar);
    layout->addWidget(header);
    layout->addWidget(new Rule(Qt::Horizontal, m_current));
    m_bodyHolder = new QVBoxLayout;
    m_bodyHolder->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_bodyHolder, 1);
}

void ExploreView::refreshHeader() {
    const std::optional<DiskNode> node = focusedFolder(m_model);
    if (!node)
        return;
    const auto& quickWin = m_model.activeQuickWin();
    // The quick win's list is copied out: asked for only when one is active.
    const std::optional<QuickWin> visible = quickWin ? m_model.visibleWin() : std::nullopt;
    // With a quick win active, the title is the raw value of its kind, not the folder's name.
    const QString title = quickWin ? kindTitle(*quickWin) : m_model.displayName(*node);
    // Shown whole in its tooltip where it is shortened.
    if (m_title->text() != title)
        m_title->setText(title);
    // The size is the visible quick win's total when there is one, else the folder's bytes as
    // model.logical() chooses them.
    const std::int64_t bytes = visible ? visible->bytes() : node->bytes(m_model.logical());
    m_size->setText(QString::fromStdString(formattedBytes(bytes)));
    m_counts->setVisible(!quickWin);
    m_counts->setText(QStringLiteral("·  ") + ViewText::groupedCount(node->fileCount) +
                      QStringLiteral(" files  ·  ") + ViewText::groupedCount(node->folderCount) +
                      QStringLiteral(" folders"));
    // Rescan is offered only when the controller reports a historical result.
    m_rescan->setVisible(m_model.isHistorical());
}

void ExploreView::refreshBody() {
    // The quick win's list, or the view the storage choice names; a body is made again only when that
    // choice changes. The five charts are one body, which keeps its recent charts across them.
    const std::optional<QuickWin> visible = m_model.activeQuickWin() ? m_model.visibleWin() : std::nullopt;
    const StorageView view = m_model.storageView();
    // Example: a quick win gives "win:" plus its kind title; any of the five charts gives
    // "view:chart", so going from treemap to sunburst keeps the same GraphView; the table gives
    // "view:" plus its raw value. An active quick win without a visible list falls back to the
    // storage view's key.
    const QString key = visible         ? QStringLiteral("win:") + kindTitle(visible->kind)
                        : isGraph(view) ? QStringLiteral("view:chart")
                                        : QStringLiteral("view:") + rawValue(view);
    if (key == m_bodyKey)
        return;
    m_bodyKey = key;
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = visible ? makeQuickWinBody(*visible) : makeStorageBody(m_model.storageView());
    m_bodyHolder->addWidget(m_body, 1);
}

QWidget* ExploreView::makeQuickWinBody(const QuickWin& win) {
    return new QuickWinsView(m_model, win.kind, m_current);
}

// Each storage view maps to one body class; the five chart views share a GraphView in explore
// mode.
QWidget* ExploreView::makeStorageBody(StorageView view) {
    switch (view) {
    case StorageView::folders:
        return new FolderGridView(m_model, m_current);

    case StorageView::topSizes:
        return new TopSizesView(m_model, m_current);

    case StorageView::ageMap:
        return new AgeMapView(m_model, m_current);

    case StorageView::table:
        return new FileTableView(m_model, m_current);

    case StorageView::treemap:
    case StorageView::sunburst:
    case StorageView::flame:
    case StorageView::bubbles:
    case StorageView::mindMap:
        return new GraphView(m_model, GraphView::Mode::explore, m_current);
    }
    Q_UNREACHABLE();
    return nullptr;
}

// The welcome screen offers no list to land on, so it gives null.
QWidget* ExploreView::keyboardLanding() const {
    switch (m_screen) {
    case Screen::explorer:
        return KeyboardLanding::firstList(m_body);
    case Screen::progress:
        return KeyboardLanding::firstList(m_current);
    case Screen::welcome:
        break;
    }
    return nullptr;
}

// True only on the explorer when the body is a StorageBody that does not show the current result
// yet; any other body gives false.
bool ExploreView::keyboardLandingComing() const {
    const auto* body = dynamic_cast<const StorageBody*>(m_body);
    return m_screen == Screen::explorer && body && !body->showsCurrentResult();
}

} // namespace ambertrove
