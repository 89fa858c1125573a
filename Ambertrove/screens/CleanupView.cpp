/*
 * Builds the Cleanup screen: a header with the title, a summary and "Move to Trash…", then a
 * scroll area holding the running panel, the protected-files note with "Remove all", the queue or
 * its empty state, and two history sections. Every shown value is read from AppModel.
 * cleanupChanged runs refresh, which sets the texts and visibility and then calls refreshBusy and
 * refreshHistory. scanChanged and snapshotsChanged only re-check the move button. The trash
 * history keeps only receipt ids and builds each row on demand through trashRow, which looks the
 * receipt up in the model again. Each action re-checks the model's busy flags before handing work
 * to the model.
 */
#include "screens/CleanupView.hpp"

#include "base/PlatformWords.hpp"
#include "controller/AppModel.hpp"
#include "controller/ReadablePath.hpp"
#include "model/Formatting.hpp"
#include "screens/CleanupHistoryList.hpp"
#include "screens/CleanupQueueList.hpp"
#include "screens/ScreenScroll.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/BusyIndicator.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/Rule.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <utility>

namespace ambertrove {

namespace {

// Taken from ScreenScroll so the header's margins and each history section's inner spacing match
// the scrolled stack.
constexpr int kPadding = ScreenScroll::kPadding;
constexpr int kStackSpacing = ScreenScroll::kSpacing;

// The running panel's ground: the surface colour in a rounded rectangle of radius 8.
class SurfacePanel final : public QWidget {
public:
    explicit SurfacePanel(QWidget* parent)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Antialiasing keeps the curved corners from looking jagged.
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, Appearance::role(ColorRole::surface));
    }
};

// Used for the header summary and for each trashed row's size figure.
QString bytesText(std::int64_t bytes) {
    return QString::fromStdString(formattedBytes(bytes));
}

// The locale's short date and time, in local time.
QString dateTimeText(Date date) {
    // unixSeconds is fractional, so it is scaled to milliseconds and rounded: 12.3456 s becomes
    // 12346 ms. QDateTime::fromMSecsSinceEpoch gives local time.
    const auto when = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(date.unixSeconds() * 1000.0)));
    return QLocale().toString(when, QLocale::ShortFormat);
}

// The last component of a path, as a file name ("/" stays "/").
QString lastComponent(const std::string& path) {
    // Trace: "/a/b/" loses its trailing slash to "/a/b", rfind finds the slash at index 2, and "b"
    // is returned. "//" trims to "/" and stays "/". A name with no slash is returned unchanged.
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    const std::size_t slash = trimmed.rfind('/');
    if (slash != std::string_view::npos && trimmed.size() > 1)
        trimmed.remove_prefix(slash + 1);
    return QString::fromUtf8(trimmed.data(), qsizetype(trimmed.size()));
}

} // namespace

// The singular is used only for exactly 1, so 0 gives "0 items".
QString CleanupView::summaryText(std::int64_t count, std::int64_t bytes) {
    return ViewText::groupedCount(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items")) +
           QStringLiteral(" — ") + bytesText(bytes);
}

// refreshBusy uses this to enable "Move to Trash…". The queue must be non-empty, and no cleanup,
// staging, scan or snapshot work may be running.
bool CleanupView::canReview(const AppModel& model) {
    return !model.queue().empty() && !model.cleaning() && !model.staging() && !model.scanning() &&
           !model.snapshotBusy();
}

CleanupView::CleanupView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("cleanupView"));
    // It holds the keyboard while a run keeps its button disabled: a reader hears where it is.
    setAccessibleName(QStringLiteral("Cleanup"));
    // Zero margins let the header and the rule under it reach the view's edges.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);
    column->addWidget(new Rule(Qt::Horizontal, this));

    // make returns the area, its content widget and the vertical stack. Everything below is
    // parented to content and added to stack in display order.
    const ScreenScroll scroll = ScreenScroll::make(this);
    m_scroll = scroll.area;
    QWidget* content = scroll.content;
    QVBoxLayout* stack = scroll.stack;

    // The running panel.
    m_running = new SurfacePanel(content);
    m_running->setObjectName(QStringLiteral("runningPanel"));
    auto* running = new QHBoxLayout(m_running);
    running->setContentsMargins(14, 14, 14, 14);
    running->setSpacing(10);
    running->addWidget(new BusyIndicator(14, m_running), 0, Qt::AlignVCenter);
    m_runningMessage = plainLabel(ViewText::font(12), ColorRole::ink, m_running);
    // An Ignored width keeps a long progress message from widening the panel. The label takes the
    // stretch, so Cancel keeps its size.
    m_runningMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    running->addWidget(m_runningMessage, 1);
    m_cancel = new TroveButton(QStringLiteral("Cancel"), TroveButtonStyle{false, true}, m_running);
    running->addWidget(m_cancel, 0, Qt::AlignVCenter);
    stack->addWidget(m_running);
    connect(m_cancel, &QAbstractButton::clicked, this, &CleanupView::cancelRun);

    // The protected-items note and "Remove all".
    auto* notes = new QHBoxLayout;
    notes->setSpacing(6);
    notes->addWidget(new SymbolView(QStringLiteral("lock.shield"), 12, ColorRole::muted, content), 0,
                     Qt::AlignVCenter);
    notes->addWidget(plainLabel(ViewText::font(11), ColorRole::muted, content,
                                QStringLiteral("System files are protected")),
                     0, Qt::AlignVCenter);
    notes->addStretch(1);
    m_removeAll =
        new PlainButton(QStringLiteral("Remove all"), ViewText::font(11), ColorRole::muted, content);
    m_removeAll->setToolTip(
        ViewText::plainToolTip(QStringLiteral("Remove all items from Cleanup — files stay in place")));
    notes->addWidget(m_removeAll, 0, Qt::AlignVCenter);
    stack->addLayout(notes);
    connect(m_removeAll, &QAbstractButton::clicked, this, &CleanupView::removeAll);

    // The queue, or its empty state.
    m_empty = new EmptyPanel(QStringLiteral("tray"), QStringLiteral("Cleanup is empty"),
                             QStringLiteral("Right-click a file or choose Add to Cleanup."), false, content);
    stack->addWidget(m_empty);
    m_browse = new TroveButton(QStringLiteral("Browse files"), TroveButtonStyle{false, false}, content);
    stack->addWidget(m_browse, 0, Qt::AlignLeft);
    // The empty state's button only switches the model to the explore section.
    connect(m_browse, &QAbstractButton::clicked, this, [this] { m_model.setSection(AppSection::explore); });
    m_queue = new CleanupQueueList(m_model, content);
    stack->addWidget(m_queue);
    m_restoreNote = plainLabel(ViewText::font(11), ColorRole::muted, content,
                               QStringLiteral("Files can be restored until Trash is emptied."));
    stack->addWidget(m_restoreNote);

    // The histories.
    m_backupList = new CleanupHistoryList(QString::fromUtf8(PlatformWords::kShowInFileManager), 0, content);
    m_backupList->setObjectName(QStringLiteral("backupList"));
    m_backupsSection = buildHistorySection(content, QStringLiteral("File backups"), m_backupList);
    stack->addWidget(m_backupsSection);
    // The row indexes m_backups, the copy refreshHistory built the rows from, so a click maps to
    // the backup that row shows. Out-of-range rows are ignored.
    connect(m_backupList, &CleanupHistoryList::buttonClicked, this, [this](int row) {
        if (row >= 0 && std::size_t(row) < m_backups.size())
            m_model.reveal(m_backups[std::size_t(row)].directory);
    });
    m_trashList = new CleanupHistoryList(QStringLiteral("Restore"), 5, content);
    m_trashList->setObjectName(QStringLiteral("trashList"));
    m_trashSection = buildHistorySection(content, QStringLiteral("Recently trashed"), m_trashList);
    stack->addWidget(m_trashSection);
    connect(m_trashList, &CleanupHistoryList::buttonClicked, this, &CleanupView::restore);
    stack->addStretch(1);

    column->addWidget(m_scroll, 1);

    // The policy is asked about the rows that come into view.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, m_queue, &CleanupQueueList::refreshAnswers);
    connect(bar, &QScrollBar::rangeChanged, m_queue, &CleanupQueueList::refreshAnswers);

    // Any change to the queue, progress or receipts triggers the full refresh.
    connect(&m_model, &AppModel::cleanupChanged, this, &CleanupView::refresh);
    connect(&m_model, &AppModel::scanChanged, this, [this] {
        refreshBusy();
        // Answers are kept per scan: a new scan asks again.
        m_queue->refreshAnswers();
    });
    connect(&m_model, &AppModel::snapshotsChanged, this, &CleanupView::refreshBusy);
    // The first refresh sets the initial texts and visibility before the view is shown.
    refresh();
}

// The header goes into the outer column above the rule, so it stays fixed while the content
// scrolls.
void CleanupView::buildHeader(QVBoxLayout* column) {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    header->setSpacing(20);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    texts->addWidget(
        plainLabel(ViewText::font(28, QFont::DemiBold), ColorRole::ink, this, QStringLiteral("Cleanup")));
    m_summary = plainLabel(ViewText::font(13), ColorRole::muted, this);
    texts->addWidget(m_summary);
    header->addLayout(texts);
    header->addStretch(1);
    m_move = new TroveButton(TroveButtonStyle{true, false}, QStringLiteral("trash"),
                             QStringLiteral("Move to Trash…"), this);
    header->addWidget(m_move, 0, Qt::AlignVCenter);
    column->addLayout(header);
    // The click is passed straight to the model. The button can be enabled only when canReview
    // holds (see refreshBusy).
    connect(m_move, &QAbstractButton::clicked, this, [this] { m_model.requestCleanup(); });
}

// The list is reparented into the new section. The section is returned so refreshHistory can hide
// the divider, title and list together when the history is empty.
QWidget* CleanupView::buildHistorySection(QWidget* parent, const QString& title, CleanupHistoryList* list) {
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kStackSpacing);
    auto* divider = new QVBoxLayout;
    // 6 px above and below the rule separate the section from the content above it.
    divider->setContentsMargins(0, 6, 0, 6);
    divider->addWidget(new Rule(Qt::Horizontal, section));
    layout->addLayout(divider);
    layout->addWidget(plainLabel(ViewText::font(19, QFont::DemiBold), ColorRole::ink, section, title));
    list->setParent(section);
    // The visible title doubles as the list's accessible name.
    list->setAccessibleName(title);
    layout->addWidget(list);
    return section;
}

void CleanupView::refresh() {
    const std::vector<CleanupEntry>& queue = m_model.queue();
    m_summary->setText(summaryText(std::int64_t(queue.size()), m_model.queueBytes()));

    const bool cleaning = m_model.cleaning();
    m_running->setVisible(cleaning);
    if (cleaning) {
        const std::optional<CleanupProgress>& progress = m_model.cleanupProgress();
        // Before the first progress report arrives, a fixed "Preparing cleanup…" is shown.
        m_runningMessage->setText(progress ? QString::fromStdString(progress->message)
                                           : QStringLiteral("Preparing cleanup…"));
        // Once items are moving, the run can no longer be stopped from here.
        m_cancel->setVisible(!progress || progress->phase != CleanupPhase::movingToTrash);
    }
    // removeAll checks the same flags again, so this only mirrors its rule for the button.
    m_removeAll->setEnabled(!cleaning && !m_model.staging() && !queue.empty());

    m_empty->setVisible(queue.empty());
    m_browse->setVisible(queue.empty());
    m_queue->setVisible(!queue.empty());
    m_restoreNote->setVisible(!queue.empty());
    // The queue list is refreshed even when it is hidden, so it is current when the queue fills
    // again.
    m_queue->refresh();
    refreshBusy();
    refreshHistory();
}

void CleanupView::refreshBusy() {
    m_move->setEnabled(canReview(m_model));
}

void CleanupView::refreshHistory() {
    // The whole receipt vectors are compared, so the rows are rebuilt only when a backup is added,
    // removed or changed.
    if (m_model.backups() != m_backups) {
        m_backups = m_model.backups();
        std::vector<CleanupHistoryList::Row> rows;
        rows.reserve(m_backups.size());
        for (const BackupReceipt& backup : m_backups) {
            const QString directory = QString::fromStdString(backup.directory);
            CleanupHistoryList::Row& row = rows.emplace_back();
            row.symbol = QStringLiteral("externaldrive.badge.checkmark");
            row.title = dateTimeText(backup.createdAt);
            // Backups of one minute have one title: the folder holding the copies tells them apart.
            row.place = directory;
            row.toolTip = directory;
            row.spokenPlace = inFolderText(directory);
        }
        m_backupList->setRows(std::move(rows));
    }
    // Visibility is set on every call, whether or not the rows were rebuilt.
    m_backupsSection->setVisible(!m_backups.empty());

    const std::vector<TrashReceipt>& receipts = m_model.receipts();
    // "Restore" waits while a cleanup or staging runs, and while that item's own restore runs.
    const bool blocked = m_model.cleaning() || m_model.staging();
    // The four-iterator std::equal also compares lengths. Any added, removed or reordered receipt
    // therefore rebuilds the list.
    if (!std::equal(receipts.begin(), receipts.end(), m_receiptIds.begin(), m_receiptIds.end(),
                    [](const TrashReceipt& receipt, const Uuid& id) { return receipt.id == id; })) {
        m_receiptIds.clear();
        m_receiptIds.reserve(receipts.size());
        for (const TrashReceipt& receipt : receipts)
            m_receiptIds.push_back(receipt.id);
        // These snapshots, not the live model, are what canRestore reads. The rows and their
        // buttons therefore stay consistent with each other until the next refresh.
        m_restoreBlocked = blocked;
        m_restoring = m_model.restoringReceipts();
        // A long run leaves many receipts: each row's texts are made when it is shown.
        m_trashList->setRows(
            int(m_receiptIds.size()), [this](int row) { return trashRow(row); },
            [this](int row) { return canRestore(row); });
    } else if (blocked != m_restoreBlocked || m_model.restoringReceipts() != m_restoring) {
        m_restoreBlocked = blocked;
        m_restoring = m_model.restoringReceipts();
        m_trashList->rowsChanged();
    }
    // Based on the ids just stored, so an empty receipt list hides the whole section.
    m_trashSection->setVisible(!m_receiptIds.empty());
}

// First tries the same position in the model's list; if ids differ there, it searches by id. It
// returns nullptr for a row out of range or a receipt the model no longer holds. The pointer
// points into the model's vector.
const TrashReceipt* CleanupView::receiptAt(int row) const {
    if (row < 0 || std::size_t(row) >= m_receiptIds.size())
        return nullptr;
    // The controller's list is the one shown whenever it has announced its last change.
    const std::vector<TrashReceipt>& receipts = m_model.receipts();
    const Uuid& id = m_receiptIds[std::size_t(row)];
    if (std::size_t(row) < receipts.size() && receipts[std::size_t(row)].id == id)
        return &receipts[std::size_t(row)];
    const auto it = std::find_if(receipts.begin(), receipts.end(),
                                 [&](const TrashReceipt& receipt) { return receipt.id == id; });
    return it == receipts.end() ? nullptr : &*it;
}

bool CleanupView::canRestore(int row) const {
    // Reads the snapshots taken in refreshHistory. A row is restorable when it is in range,
    // nothing blocks restores, and its own restore is not already running.
    return row >= 0 && std::size_t(row) < m_receiptIds.size() && !m_restoreBlocked &&
           !m_restoring.contains(m_receiptIds[std::size_t(row)]);
}

// Called by the list when a row is shown. A receipt that is gone yields a default Row.
CleanupHistoryList::Row CleanupView::trashRow(int row) const {
    const TrashReceipt* receipt = receiptAt(row);
    if (!receipt)
        return {};
    CleanupHistoryList::Row shown;
    shown.title = lastComponent(receipt->originalPath);
    shown.toolTip = QString::fromStdString(receipt->originalPath);
    // Items of one name trashed from two folders are told apart by the folder they came from.
    shown.place = holdingFolder(shown.toolTip);
    shown.spokenPlace = holdingFolderText(shown.toolTip);
    shown.subtitle = dateTimeText(receipt->date);
    shown.figure = bytesText(receipt->bytes);
    // Uses the same rule the list's enabled callback uses, so a freshly built row agrees with it.
    shown.buttonEnabled = canRestore(row);
    return shown;
}

// Checked here as well as by hiding the button: during movingToTrash the cancellation token is
// never signalled.
void CleanupView::cancelRun() {
    const std::optional<CleanupProgress>& progress = m_model.cleanupProgress();
    if (progress && progress->phase == CleanupPhase::movingToTrash)
        return;
    m_model.cleanupCancellation()->cancel();
}

// Refused while staging or cleaning, matching the button's enabled state.
void CleanupView::removeAll() {
    if (m_model.staging() || m_model.cleaning())
        return;
    // Only the queue is emptied: no file is touched.
    m_model.setQueue({});
    // The emptied queue is saved right away.
    m_model.persistState();
}

void CleanupView::restore(int row) {
    // The row's receipt as the controller holds it: by its place when the lists agree, else by its id.
    const TrashReceipt* found = receiptAt(row);
    // Every condition that disables the button is checked again, including a restore of this same
    // receipt that is already running.
    if (!found || m_model.cleaning() || m_model.staging() || m_model.restoringReceipts().contains(found->id))
        return;
    // A copy is passed, so the argument is not an element of the model's own receipts vector.
    const TrashReceipt receipt = *found;
    m_model.restore(receipt);
}

// Candidates are tried in order, and the first that KeyboardLanding::canLand accepts wins. Returns
// nullptr when none can take focus.
QWidget* CleanupView::keyboardLanding() const {
    for (QWidget* candidate : std::initializer_list<QWidget*>{m_queue, m_trashList, m_backupList, m_browse}) {
        if (KeyboardLanding::canLand(candidate))
            return candidate;
    }
    return nullptr;
}

} // namespace ambertrove
