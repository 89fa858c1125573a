/*
 * A scrollable detail page for one installed application, built entirely in the constructor. From
 * top to bottom it shows a heading (icon, name, version chip, bundle ID and an uninstall button),
 * a card with the total footprint, a bar and a legend, and a card listing the associated support
 * files with reveal buttons. A warning is added below when the bundle scan skipped paths.
 * Uninstall and reveal requests go to the AppModel. The uninstall button's enabled state is
 * recomputed whenever the model reports a cleanup or policy change. The static helpers compute the
 * byte totals and the texts shown.
 */
#include "screens/ApplicationDetail.hpp"

#include "controller/AppModel.hpp"
#include "model/Formatting.hpp"
#include "screens/ApplicationIcon.hpp"
#include "screens/FootprintBar.hpp"
#include "screens/RowListView.hpp"
#include "screens/RowModel.hpp"
#include "screens/ScrollPage.hpp"
#include "screens/SupportFileDelegate.hpp"
#include "screens/UninstallButton.hpp"
#include "screens/VersionChip.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/Card.hpp"
#include "widgets/Icons.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/SectionCaption.hpp"
#include "widgets/ShrinkingLabel.hpp"
#include "widgets/ViewText.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace ambertrove {

namespace {

// Side length, in pixels, of the square application icon.
constexpr int kIconSize = 55;

using ViewText::fromBytes;

QString bytesText(std::int64_t bytes) {
    return QString::fromStdString(formattedBytes(bytes));
}

// The application's picture at its fixed size; painted again once the bundle's own icon is loaded.
class IconView final : public QWidget {
public:
    // Repaints only when the loaded signal names this widget's own bundle path. The widget is the
    // connection's context, so the connection ends when the widget is destroyed.
    IconView(QString bundlePath, QWidget* parent)
        : QWidget(parent)
        , m_bundlePath(std::move(bundlePath)) {
        setFixedSize(kIconSize, kIconSize);
        connect(&ApplicationIcon::Loader::instance(), &ApplicationIcon::Loader::loaded, this,
                [this](const QString& path) {
                    if (path == m_bundlePath)
                        update();
                });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Draws the bundle's cached image once it is loaded, and the generic package picture until
        // then.
        ApplicationIcon::paint(painter, QRectF(rect()), m_bundlePath);
    }

private:
    QString m_bundlePath;
};

// A legend entry: a small square of `colour` before `text`.
QWidget* legendEntry(const QString& text, const QColor& colour, QWidget* parent) {
    auto* entry = new QWidget(parent);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* square = new QLabel(entry);
    // The parent's pixel ratio is used so the square stays sharp on high-density screens.
    square->setPixmap(Icons::pixmap(QStringLiteral("square.fill"), 10, colour, parent->devicePixelRatioF()));
    row->addWidget(square);
    row->addWidget(plainLabel(ViewText::font(10), colour, entry, text));
    return entry;
}

} // namespace

std::int64_t ApplicationDetail::bundleBytes(const InstalledApplication& app) {
    // With no scan, or a scan with no root node, the bundle counts as zero bytes.
    if (!app.bundleScan)
        return 0;
    const std::optional<DiskNode> root = app.bundleScan->root();
    return root ? root->allocatedSize : 0;
}

std::int64_t ApplicationDetail::supportBytes(const InstalledApplication& app) {
    // Sums the allocated sizes of the support entries; an application with none gives 0.
    std::int64_t total = 0;
    for (const AppSupportFile& file : app.support)
        total += file.node.allocatedSize;
    return total;
}

// Example: lastUsed 90000 s ago picks "day" (90000 ≥ 86400 but below a week) and gives "Used 1 day
// ago". A time 7200 s in the future gives "Used in 2 hours". A magnitude below one second falls to
// the seconds default: "Used 0 seconds ago".
QString ApplicationDetail::usedText(Date lastUsed, Date now) {
    const double seconds = now.secondsSince(lastUsed);
    const double magnitude = std::abs(seconds);
    struct Unit {
        double seconds;
        const char* singular;
        const char* plural;
    };
    static constexpr Unit kUnits[] = {{365.0 * 86400, "year", "years"}, {30.44 * 86400, "month", "months"},
                                      {7.0 * 86400, "week", "weeks"},   {86400, "day", "days"},
                                      {3600, "hour", "hours"},          {60, "minute", "minutes"},
                                      {1, "second", "seconds"}};
    // The largest unit of which at least one has passed, in whole units.
    const Unit* chosen = &kUnits[std::size(kUnits) - 1];
    // The units run from largest to smallest, so the first one reached is the largest that fits.
    for (const Unit& unit : kUnits) {
        if (magnitude >= unit.seconds) {
            chosen = &unit;
            break;
        }
    }
    // floor truncates the count, so 1.9 days reads as 1 day. A month counts as 30.44 days.
    const auto count = std::int64_t(std::floor(magnitude / chosen->seconds));
    const QString amount = QString::number(count) + QLatin1Char(' ') +
                           QLatin1String(count == 1 ? chosen->singular : chosen->plural);
    return QStringLiteral("Used ") +
           (seconds < 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago"));
}

QString ApplicationDetail::incompleteText(std::int64_t skipped) {
    return QString::number(skipped) +
           QStringLiteral(" bundle paths could not be read. This footprint is incomplete.");
}

// Builds the whole page at once. The constructor's app argument is used for the initial layout,
// while the lambdas index m_app so that they read the member this page holds.
ApplicationDetail::ApplicationDetail(AppModel& model, std::shared_ptr<const ApplicationReport> report,
                                     const InstalledApplication& app, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_report(std::move(report))
    , m_app(app) {
    QVBoxLayout* layout = ScrollPage::fill(*this, 23, 19);
    QWidget* page = layout->parentWidget();

    // Heading.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    heading->addWidget(new IconView(fromBytes(app.path), page));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* name = new ShrinkingLabel(fromBytes(app.name), 0.7, page);
    name->setFont(ViewText::font(24, QFont::Bold));
    titles->addWidget(name);
    m_chip = new VersionChip(fromBytes(app.version),
                             app.lastUsed ? usedText(*app.lastUsed, Date::now()) : QString(), page);
    titles->addWidget(m_chip);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    titles->addWidget(plainLabel(mono, ColorRole::muted, page, fromBytes(app.bundleID)));
    heading->addLayout(titles, 1);
    m_uninstall = new UninstallButton(page);
    connect(m_uninstall, &UninstallButton::clicked, this, [this] { m_model.uninstall(m_app); });
    heading->addWidget(m_uninstall);
    layout->addLayout(heading);

    // Footprint.
    const std::int64_t bundle = bundleBytes(app);
    const std::int64_t support = supportBytes(app);
    auto* footprint = new QWidget;
    auto* footprintLayout = new QVBoxLayout(footprint);
    footprintLayout->setContentsMargins(0, 0, 0, 0);
    footprintLayout->setSpacing(12);
    footprintLayout->addWidget(
        new SectionCaption(QStringLiteral("Total footprint"), bytesText(app.bytes()), footprint));
    // The bar receives the bundle's bytes and the total; the support share is shown in the legend,
    // not passed to the bar.
    m_bar = new FootprintBar(bundle, app.bytes(), footprint);
    footprintLayout->addWidget(m_bar);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(16);
    legend->addWidget(legendEntry(QStringLiteral("Bundle  ") + bytesText(bundle),
                                  Appearance::role(ColorRole::ink), footprint));
    legend->addWidget(legendEntry(QStringLiteral("Support files  ") + bytesText(support),
                                  Appearance::color(Paper::amber()), footprint));
    legend->addStretch(1);
    footprintLayout->addLayout(legend);
    layout->addWidget(new Card(footprint, page));

    // Associated files.
    auto* files = new QWidget;
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->setSpacing(13);
    filesLayout->addWidget(
        new SectionCaption(QStringLiteral("Associated files"), QString::number(app.support.size()), files));
    // An application with no support files gets a plain label instead of a list, so m_files,
    // m_fileRows and the delegate are created only in the else branch.
    if (app.support.empty()) {
        m_noFiles = plainLabel(ViewText::font(11), ColorRole::muted, files,
                               QStringLiteral("No associated files found."));
        filesLayout->addWidget(m_noFiles);
    } else {
        m_files = new RowListView(true, files);
        m_files->setRowDelegate(new SupportFileDelegate(m_files, app.support));
        m_fileRows = new RowModel(m_files);
        m_files->setModel(m_fileRows);
        // A row number indexes m_app.support in the same order the delegate was given, so row n
        // always describes the same entry.
        const auto path = [this](int row) {
            return fromBytes(m_app.support[std::size_t(row)].node.path);
        };
        // The row count is the number of support entries. The first function gives each row's
        // name; the second gives the full path and the match text on two lines.
        m_fileRows->reset(
            int(app.support.size()),
            [this](int row) { return fromBytes(m_app.support[std::size_t(row)].node.name()); },
            [this, path](int row) {
                return path(row) + QLatin1Char('\n') + fromBytes(m_app.support[std::size_t(row)].match);
            });
        connect(m_files, &RowListView::buttonClicked, this, [this](int row, int action) {
            // Only the delegate's reveal action is handled, and the row is bounds-checked before
            // it indexes the support list.
            if (action == SupportFileDelegate::reveal && row >= 0 && std::size_t(row) < m_app.support.size())
                m_model.reveal(m_app.support[std::size_t(row)].node);
        });
        filesLayout->addWidget(m_files);
    }
    layout->addWidget(new Card(files, page));

    // With no scan there is nothing to report as skipped, so the warning appears only for a count
    // of one or more.
    const std::int64_t skipped = app.bundleScan ? app.bundleScan->skippedCount : 0;
    if (skipped >= 1) {
        m_warning = plainLabel(ViewText::font(10), Appearance::color(Paper::amber()), page, incompleteText(skipped));
        m_warning->setWordWrap(true);
        layout->addWidget(m_warning);
    }
    layout->addStretch(1);

    // Both signals can change the answer, so each one triggers a recomputation; the direct call
    // sets the initial state.
    connect(&m_model, &AppModel::cleanupChanged, this, &ApplicationDetail::refreshUninstall);
    connect(&m_model, &AppModel::policyAnswered, this, &ApplicationDetail::refreshUninstall);
    refreshUninstall();
}

void ApplicationDetail::refreshUninstall() {
    // Uninstalling stays off while the model is cleaning or staging, whatever the policy says.
    bool enabled = !m_model.cleaning() && !m_model.staging();
    if (enabled) {
        // No answer yet counts as an objection: nothing is offered before it was checked.
        const std::optional<std::optional<QString>> answer = m_model.cleanupRejection(m_app.path);
        // The outer optional is empty until the policy has answered, which disables the button. An
        // inner value is a rejection reason, which also disables it. Only an answer with an empty
        // inner value enables it.
        enabled = answer && !answer->has_value();
    }
    m_uninstall->setEnabled(enabled);
}

} // namespace ambertrove
