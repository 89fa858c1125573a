/*
 * Builds the explorer's navigation bar: Back, Forward and Up buttons, a vertical rule, then a
 * horizontally scrolling trail of crumb buttons for the model's breadcrumb chain, separated by
 * chevrons. The buttons and their Control shortcuts call the model's goBack, goForward and goUp,
 * and a crumb click focuses that crumb's folder. refresh runs on every scanChanged and
 * progressChanged signal. It always updates which buttons are enabled, but rebuilds the trail only
 * when its paths or the current folder changed. For a finished scan already shown, it skips even
 * the breadcrumb query. The static helpers cast buttons back to CrumbButton, so they may only be
 * given crumbs made by refresh.
 */
#include "explore/FolderNavigationBar.hpp"

#include "controller/AppModel.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Rule.hpp"
#include "widgets/ScrollingRow.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>

#include <tuple>

namespace ambertrove {

namespace {

// Height of the vertical rule between the buttons and the trail; kRuleMargin is the spacing added
// on each side of it.
constexpr int kRuleHeight = 18;
constexpr int kRuleMargin = 3;
// Padding above and below a crumb's text, which also leaves the focus ring its room vertically.
constexpr int kCrumbVertical = 5;
// Size passed to each chevron separator between crumbs.
constexpr int kSeparatorSize = 8;

// One folder of the trail: its title, shortened in the middle past 220 pixels, semibold when it is the
// folder shown.
class CrumbButton final : public QAbstractButton {
public:
    CrumbButton(const QString& title, const std::string& path, bool current, QWidget* parent)
        : QAbstractButton(parent)
        , m_title(title)
        , m_current(current) {
        // The visible text goes through withoutMnemonic, while the accessible name keeps the title
        // as given.
        setText(ViewText::withoutMnemonic(title));
        setAccessibleName(title);
        setToolTip(ViewText::plainToolTip(ViewText::fromBytes(path)));
        setCursor(Qt::PointingHandCursor);
        // Tab focus only, so clicking a crumb does not take keyboard focus away from where it was.
        setFocusPolicy(Qt::TabFocus);
        // The trail scrolls rather than squeezing its crumbs.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    [[nodiscard]] bool isCurrent() const { return m_current; }
    [[nodiscard]] QFont textFont() const {
        return ViewText::font(11, m_current ? QFont::DemiBold : QFont::Normal);
    }
    // The title is elided in the middle to the width left inside the focus-ring room on both
    // sides; paintEvent draws exactly this text.
    [[nodiscard]] QString shownText() const {
        return ViewText::elided(QFontMetrics(textFont()), m_title, Qt::ElideMiddle,
                                width() - 2 * FocusRing::kRoom);
    }

    // Width is the full title advance plus ring room, capped at kCrumbMaximum; a capped crumb then
    // shows its title elided by shownText.
    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetrics metrics(textFont());
        // Room at the sides for the focus ring; the vertical padding already leaves it.
        return {std::min(FolderNavigationBar::kCrumbMaximum,
                         metrics.horizontalAdvance(m_title) + 2 * FocusRing::kRoom),
                metrics.height() + 2 * kCrumbVertical};
    }
    // Equal to sizeHint, so together with the fixed size policy a layout never shrinks a crumb.
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(textFont());
        // While the button is held down, the ink colour is taken with a factor of 0.6 instead of
        // 1.0.
        painter.setPen(Appearance::role(ColorRole::ink, isDown() ? 0.6 : 1.0));
        painter.drawText(rect().adjusted(FocusRing::kRoom, 0, -FocusRing::kRoom, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, shownText());
        if (FocusRing::shown(*this))
            FocusRing::paint(painter, QRectF(rect()), 4);
    }

private:
    QString m_title;
    bool m_current;
};

} // namespace

FolderNavigationBar::FolderNavigationBar(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);

    m_back = new TroveButton({false, true}, QStringLiteral("chevron.left"), QStringLiteral("Back"), this);
    m_forward = new TroveButton({false, true}, QStringLiteral("chevron.right"), QString(), this);
    m_forward->setAccessibleName(QStringLiteral("Forward"));
    m_up = new TroveButton({false, true}, QStringLiteral("arrow.up"), QStringLiteral("Up"), this);
    connect(m_back, &TroveButton::clicked, this, [this] { m_model.goBack(); });
    connect(m_forward, &TroveButton::clicked, this, [this] { m_model.goForward(); });
    connect(m_up, &TroveButton::clicked, this, [this] { m_model.goUp(); });
    // The command key of the shortcuts is Control here. Each tooltip names the key its shortcut is bound to.
    const std::tuple<TroveButton*, const char*, QKeySequence> shortcuts[] = {
        {m_back, "Back", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
        {m_forward, "Forward", QKeySequence(Qt::CTRL | Qt::Key_BracketRight)},
        {m_up, "Parent folder", QKeySequence(Qt::CTRL | Qt::Key_Up)}};
    // Each button gets a window-wide shortcut whose tooltip is built from its name and key; the
    // shortcut clicks the button only while it is enabled, so Back with an empty history does
    // nothing.
    for (const auto& [button, name, keys] : shortcuts) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        button->setToolTip(ViewText::withShortcut(QString::fromLatin1(name), shortcut->key()));
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    }
    layout->addWidget(m_back);
    layout->addWidget(m_forward);
    layout->addWidget(m_up);

    auto* rule = new Rule(Qt::Vertical, this);
    rule->setFixedSize(1, kRuleHeight);
    layout->addSpacing(kRuleMargin);
    layout->addWidget(rule, 0, Qt::AlignVCenter);
    layout->addSpacing(kRuleMargin);

    // The end of the trail stays in view as the trail or the bar changes width.
    m_trail = new ScrollingRow(kCrumbSpacing, this);
    m_trail->setKeepsEndInView(true);
    layout->addWidget(m_trail, 1);

    // Progress signals arrive often during a scan; the early returns in refresh keep most of them
    // from rebuilding the trail.
    connect(&m_model, &AppModel::scanChanged, this, &FolderNavigationBar::refresh);
    connect(&m_model, &AppModel::progressChanged, this, &FolderNavigationBar::refresh);
    refresh();
}

// The static cast does not check the type, so the button must be a CrumbButton created by refresh.
bool FolderNavigationBar::isCurrent(const QAbstractButton* crumb) {
    return static_cast<const CrumbButton*>(crumb)->isCurrent();
}

QString FolderNavigationBar::shownText(const QAbstractButton* crumb) {
    return static_cast<const CrumbButton*>(crumb)->shownText();
}

void FolderNavigationBar::refresh() {
    const FolderNavigationHistory& history = m_model.displayedNavigation();
    // The buttons are updated before the trail checks, because history can change while the trail
    // stays the same.
    m_back->setEnabled(!history.back.empty());
    m_forward->setEnabled(!history.forward.empty());
    m_up->setEnabled(m_model.canGoUp());

    const bool live = m_model.scanning();
    std::optional<std::string> current = m_model.displayedFolderPath();
    // A finished scan's trail changes only with the scan and the folder shown.
    if (!live && !m_trailLive && m_trailScan == m_model.scan().get() && current == m_current)
        return;
    // m_trailScan is cleared while scanning and m_trailLive set, so the first refresh after a scan
    // ends never takes the early return above and rebuilds from the finished scan.
    m_trailLive = live;
    m_trailScan = live ? nullptr : m_model.scan().get();
    const std::vector<DiskNode> chain = m_model.navigationBreadcrumbs();
    std::vector<std::string> paths;
    paths.reserve(chain.size());
    for (const DiskNode& node : chain)
        paths.push_back(node.path);
    // While live, the breadcrumbs are queried each time, but the trail is rebuilt only when the
    // path list or the current folder differs.
    if (paths == m_paths && current == m_current)
        return;
    m_paths = std::move(paths);
    m_current = std::move(current);

    // A crumb pressed may be among those replaced: the row deletes its old crumbs later.
    m_trail->clear();
    // m_crumbs holds only the new trail's crumbs, in trail order.
    m_crumbs.clear();
    QWidget* content = m_trail->content();
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const DiskNode& node = chain[i];
        // A chevron precedes every crumb but the first, so n folders give n crumbs and n-1
        // separators.
        if (i > 0)
            m_trail->append(
                new SymbolView(QStringLiteral("chevron.right"), kSeparatorSize, ColorRole::muted, content));
        // A crumb is current only when the displayed folder path equals its path; with no
        // displayed folder, none is.
        auto* crumb = new CrumbButton(m_model.displayName(node), node.path,
                                      m_current && *m_current == node.path, content);
        // The node is captured by value, so the click still focuses it after chain is gone.
        connect(crumb, &QAbstractButton::clicked, this, [this, node] { m_model.focus(node); });
        m_trail->append(crumb);
        m_crumbs.push_back(crumb);
    }
}

} // namespace ambertrove
