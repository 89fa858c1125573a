/*
 * Builds the section that lists a comparison's changes and keeps it in step with the controller.
 * The constructor lays out the heading, the "Top level only" switch, the minimum picker, the row
 * list, the "more" button and two notes, then listens to three of the model's signals. Each of
 * those signals runs refresh(), which sets the texts and calls refilter(). refilter() runs
 * filtered() only when the filter or the changes' storage differ, and showRows() then hands the
 * first shownRows() rows to the list's model. m_rows holds positions into m_model.changes(), and
 * the delegate and model callbacks read them lazily, so each callback checks them against the
 * current list.
 */
#include "screens/ChangesSection.hpp"

#include "analysis/NameMatcher.hpp"
#include "base/PathText.hpp"
#include "controller/AppModel.hpp"
#include "controller/ReadablePath.hpp"
#include "screens/ChangeRowDelegate.hpp"
#include "screens/RowListView.hpp"
#include "screens/RowModel.hpp"
#include "screens/SwitchToggle.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/KeyboardLanding.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/Rule.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdint>

namespace ambertrove {

namespace {

constexpr int kPickerWidth = 250;

using ViewText::fromBytes;

} // namespace

// Only the last '/' counts: "/a/b" gives "/a" and "a/b" gives "a". A slash at position 0 keeps it,
// so "/x" gives "/" rather than an empty parent. A path with no slash gives an empty view.
std::string_view ChangesSection::parentOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// "Monday → current scan" becomes "Changes from Monday to the current scan". A title without the
// arrow, including an empty one, becomes "Changes: " plus the title.
QString ChangesSection::listName(const QString& title) {
    static const QString arrow = QStringLiteral(" → ");
    const qsizetype at = title.indexOf(arrow);
    if (at < 0)
        return QStringLiteral("Changes: ") + title;
    QString after = title.mid(at + arrow.size());
    // A comparison with the scan on display names that scan's side "current scan".
    if (after == QStringLiteral("current scan"))
        after.prepend(QStringLiteral("the "));
    return QStringLiteral("Changes from ") + title.left(at) + QStringLiteral(" to ") + after;
}

// The tests run cheapest first (size, then parent, then name), and each survivor's position is
// kept as a 32-bit index in the changes' own order.
std::vector<std::uint32_t> ChangesSection::filtered(const std::vector<SnapshotChange>& changes,
                                                    const Filter& filter) {
    std::vector<std::uint32_t> rows;
    // Listing only the root's children has no meaning without a root, so the result is empty
    // rather than everything.
    if (filter.topLevelOnly && !filter.root)
        return rows;
    // The text is matched in UTF-8 because the change paths are byte strings. The QByteArray must
    // outlive the matcher's view of it.
    const QByteArray needle = filter.text.toUtf8();
    const NameMatcher matcher(std::string_view(needle.constData(), std::size_t(needle.size())));
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const SnapshotChange& change = changes[i];
        // With a 10 MB minimum, a 4 MB change is dropped whether it grew or shrank.
        if (change.magnitude() < filter.minimumChange)
            continue;
        // The parent must equal the root exactly. For root "/r", "/r/a" passes and "/r/a/b" does
        // not; for root "/", "/x" passes.
        if (filter.topLevelOnly && parentOf(change.path) != *filter.root)
            continue;
        // An empty name filter lets every path through.
        if (!matcher.empty() && !matcher.matches(change.path))
            continue;
        rows.push_back(std::uint32_t(i));
    }
    return rows;
}

ChangesSection::ChangesSection(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto* divider = new QWidget(this);
    auto* dividerLayout = new QVBoxLayout(divider);
    dividerLayout->setContentsMargins(0, 4, 0, 4);
    dividerLayout->addWidget(new Rule(Qt::Horizontal, divider));
    layout->addWidget(divider);

    auto* heading = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(
        plainLabel(ViewText::font(22, QFont::DemiBold), ColorRole::ink, this, QStringLiteral("Changes")));
    m_comparison = plainLabel(ViewText::font(11), ColorRole::muted, this);
    titles->addWidget(m_comparison);
    heading->addLayout(titles, 1);
    m_topLevel = new SwitchToggle(QStringLiteral("Top level only"), SwitchToggle::Size::mini, 11, this);
    // The switch starts from the section's own default, so a new screen starts with top level
    // only.
    m_topLevel->setChecked(m_topLevelOnly);
    // setTopLevelOnly() returns early on an unchanged value. Because of that, its own setChecked()
    // does not loop back through this signal.
    connect(m_topLevel, &SwitchToggle::toggled, this, &ChangesSection::setTopLevelOnly);
    heading->addWidget(m_topLevel);
    layout->addLayout(heading);

    m_note = plainLabel(ViewText::font(10), ColorRole::muted, this);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    auto* pickerRow = new QWidget(this);
    pickerRow->setFixedWidth(kPickerWidth);
    auto* pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* pickerLabel =
        plainLabel(ViewText::font(12), ColorRole::ink, pickerRow, QStringLiteral("Minimum change"));
    pickerLayout->addWidget(pickerLabel);
    m_picker = new QComboBox(pickerRow);
    // The label names the box for a reader (never the choice it shows).
    pickerLabel->setBuddy(m_picker);
    // Each item carries its byte threshold as data. The activation handler reads it back, and
    // setMinimumChange() uses it to find the item to select.
    for (const Minimum& minimum : kMinimums)
        m_picker->addItem(QString::fromLatin1(minimum.title), QVariant::fromValue<qlonglong>(minimum.bytes));
    // QComboBox::activated fires only on a user's choice. setMinimumChange()'s own
    // setCurrentIndex() therefore does not re-enter here.
    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { setMinimumChange(m_picker->itemData(index).toLongLong()); });
    pickerLayout->addWidget(m_picker, 1);
    layout->addWidget(pickerRow);

    // The rows and what follows them lie closer together than the section's parts.
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    m_list = new RowListView(true, this);
    // Both the row and the stored position are bounds-checked. If the controller has swapped the
    // changes before refilter() runs, the delegate gets null instead of a stale element.
    m_list->setRowDelegate(new ChangeRowDelegate(m_list, [this](int row) -> const SnapshotChange* {
        const std::vector<SnapshotChange>& changes = m_model.changes();
        if (row < 0 || std::size_t(row) >= m_rows.size() || m_rows[std::size_t(row)] >= changes.size())
            return nullptr;
        return &changes[m_rows[std::size_t(row)]];
    }));
    m_listModel = new RowModel(m_list);
    m_list->setModel(m_listModel);
    rows->addWidget(m_list);
    // The button's text must match kPage, which showMore() adds.
    m_more = new TroveButton(QStringLiteral("Show 300 more changes"), {false, false}, this);
    connect(m_more, &TroveButton::clicked, this, &ChangesSection::showMore);
    rows->addWidget(m_more, 0, Qt::AlignLeft);
    m_noChanges = plainLabel(ViewText::font(12), ColorRole::muted, this,
                             QStringLiteral("No size changes in this view."));
    m_noChanges->setContentsMargins(0, 8, 0, 8);
    rows->addWidget(m_noChanges);
    m_incomplete = plainLabel(ViewText::font(11), Appearance::color(Paper::amber()), this,
                              QStringLiteral("The current scan is incomplete. Some apparent removals may be "
                                             "inaccessible paths."));
    m_incomplete->setWordWrap(true);
    rows->addWidget(m_incomplete);
    layout->addLayout(rows);

    // A new comparison, a display change (logical or allocated bytes) and a scan change all
    // rebuild the texts. refilter() then skips the filter itself when nothing it depends on
    // changed.
    connect(&m_model, &AppModel::snapshotsChanged, this, &ChangesSection::refresh);
    connect(&m_model, &AppModel::displayChanged, this, &ChangesSection::refresh);
    connect(&m_model, &AppModel::scanChanged, this, &ChangesSection::refresh);
    // The first refresh fills the title, note and rows before the section is shown.
    refresh();
}

void ChangesSection::setTopLevelOnly(bool on) {
    if (m_topLevelOnly == on)
        return;
    m_topLevelOnly = on;
    // The switch is set here too, so a call from code keeps the control in step.
    m_topLevel->setChecked(on);
    refilter();
}

void ChangesSection::setMinimumChange(std::int64_t bytes) {
    if (m_minimumChange == bytes)
        return;
    m_minimumChange = bytes;
    // Picks the item whose data equals the new minimum. A value not in kMinimums leaves the
    // picker's choice as it was but still filters.
    for (int i = 0; i < m_picker->count(); ++i)
        if (m_picker->itemData(i).toLongLong() == bytes)
            m_picker->setCurrentIndex(i);
    refilter();
}

void ChangesSection::showMore() {
    // Only the limit grows, and the filtered rows stay as they are. With 750 rows, the limit goes
    // 300, then 600, then 900, and the button hides once it reaches 900.
    m_changeLimit += kPage;
    showRows();
}

int ChangesSection::shownRows() const {
    // A limit of 300 over 120 passing rows lists 120.
    return int(std::min<std::size_t>(std::size_t(m_changeLimit), m_rows.size()));
}

void ChangesSection::refresh() {
    // With no comparison the title is empty, and listName() then gives "Changes: ".
    const QString title = m_model.comparisonTitle().value_or(QString());
    m_comparison->setText(title);
    m_list->setAccessibleName(listName(title));
    m_note->setText(
        (m_model.logical() ? QStringLiteral("Logical") : QStringLiteral("Allocated")) +
        QStringLiteral(" bytes. Parent rows include child changes; do not add all rows together."));
    const ScanResultPtr& scan = m_model.scan();
    // The warning shows only when there is a scan and it skipped at least one path.
    m_incomplete->setVisible(scan && scan->skippedCount > 0);
    refilter();
}

void ChangesSection::refilter() {
    const std::vector<SnapshotChange>& changes = m_model.changes();
    // The filter takes the section's minimum and switch together with the controller's compared
    // root and name filter. A change in any of them refilters.
    Filter filter{m_minimumChange, m_topLevelOnly, m_model.comparisonRoot(), m_model.filter()};
    // A comparison replaces the controller's list whole, so its storage tells a new list from the old one.
    if (m_filter && *m_filter == filter && m_filteredData == changes.data() &&
        m_filteredSize == changes.size())
        return;
    // The paging limit is left as it is, so rows already paged in stay listed after a refilter.
    m_rows = filtered(changes, filter);
    m_filter = std::move(filter);
    m_filteredData = changes.data();
    m_filteredSize = changes.size();
    showRows();
}

// The list's model is rebuilt with the shown count, and its texts are asked for row by row when
// needed.
void ChangesSection::showRows() {
    const int shown = shownRows();
    const auto change = [this](int row) -> const SnapshotChange* {
        const std::vector<SnapshotChange>& changes = m_model.changes();
        // The position is read from m_rows at call time, so the callbacks follow the latest
        // filtering.
        const std::uint32_t at = m_rows[std::size_t(row)];
        return at < changes.size() ? &changes[at] : nullptr;
    };
    // A reader hears the item's name, then what changed and by how much, and where it lies (the row's
    // whole path on screen).
    m_listModel->reset(
        shown,
        [change](int row) {
            const SnapshotChange* shownChange = change(row);
            // The name read is the path's last component, and empty when the change is gone.
            return shownChange ? fromBytes(PathText::name(shownChange->path)) : QString();
        },
        {},
        [this, change](int row) {
            const SnapshotChange* shownChange = change(row);
            if (!shownChange)
                return QString();
            const std::optional<std::string>& root = m_model.comparisonRoot();
            // The folder is worked out relative to the compared root when there is one.
            const QString folder = holdingFolder(
                fromBytes(shownChange->path), root ? std::optional<QString>(fromBytes(*root)) : std::nullopt);
            const QString spoken = ChangeRowDelegate::spokenChange(*shownChange);
            // With no folder, the spoken change stands alone; otherwise ", in " and the folder
            // follow it.
            return folder.isEmpty() ? spoken : spoken + QStringLiteral(", in ") + folder;
        });
    m_list->setVisible(shown > 0);
    // The button shows only while passing rows remain beyond the limit.
    m_more->setVisible(std::size_t(m_changeLimit) < m_rows.size());
    // The empty note follows the filtered rows, not the shown count; the two differ only when the
    // limit is 0.
    m_noChanges->setVisible(m_rows.empty());
}

QWidget* ChangesSection::keyboardLanding() const {
    if (!isVisible())
        return nullptr;
    // The list takes the keyboard only when it has rows to land on.
    if (KeyboardLanding::canLand(m_list) && m_listModel->rowCount() > 0)
        return m_list;
    return KeyboardLanding::canLand(m_topLevel) ? m_topLevel : nullptr;
}

void ChangesSection::takeKeyboard() {
    QWidget* target = keyboardLanding();
    if (!target)
        return;
    // Moved for the keyboard: the control shows where it is.
    target->setFocus(Qt::ShortcutFocusReason);
    // A new result is read from its first change.
    if (target == m_list)
        m_list->setKeyboardTarget({0, RowListView::kRowItself});
}

} // namespace ambertrove
