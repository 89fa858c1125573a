/*
 * Builds the review dialog once and then refills it for each cleanup request the model holds. The
 * widgets are made up front: a fixed set of entry rows and a fixed set of lines for refused
 * entries. showRequest fills these from the shared request and hides the ones it does not use. The
 * model's cleanupChanged, scanChanged and snapshotsChanged signals drive refreshSettings and
 * refreshConfirmation, which copy the backup and snapshot flags into the toggles and enable the
 * confirmation only when nothing blocks it. Any line shown or hidden ends in fitHeight, which
 * sizes the dialog to its content; confirm hands the shown request back to the model.
 */
#include "screens/CleanupReviewSheet.hpp"

#include "base/PlatformWords.hpp"
#include "controller/AppModel.hpp"
#include "controller/ReadablePath.hpp"
#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/Icons.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/Rule.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace ambertrove {

namespace {

// QString::fromStdString reads the name's bytes as UTF-8.
QString nameOf(const DiskNode& node) {
    return QString::fromStdString(node.name());
}

// With word wrap on, the label's height depends on its width, which is why fitHeight asks the
// layout for a height at the dialog's width.
QLabel* wrappedLabel(const QFont& font, ColorRole role, QWidget* parent, const QString& text = {}) {
    QLabel* label = plainLabel(font, role, parent, text);
    label->setWordWrap(true);
    return label;
}

// A symbol and a text in one row, the symbol in `colour`.
QWidget* symbolLine(const QString& symbol, const QColor& colour, QLabel* text, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* mark = new QLabel(line);
    // The mark is two pixels taller than the text's pixel font size: with an 11-pixel font it is
    // 13 by 13.
    const int side = text->font().pixelSize() + 2;
    // The pixmap is drawn at the widget's device pixel ratio, so the symbol is not blurred on
    // high-density screens.
    mark->setPixmap(Icons::pixmap(symbol, side, colour, line->devicePixelRatioF()));
    mark->setFixedSize(side, side);
    // Top alignment keeps the mark beside the first line when the text wraps onto several lines.
    row->addWidget(mark, 0, Qt::AlignTop);
    // The text label was created under the panel and moves here so that the line widget owns and
    // lays it out.
    text->setParent(line);
    row->addWidget(text, 1);
    return line;
}

} // namespace

// An uninstall name takes precedence over the count. Otherwise "item" is singular only for a count
// of exactly one, so an empty request reads "Move 0 items to Trash?".
QString CleanupReviewSheet::titleText(const CleanupRequest& request) {
    if (request.uninstallName)
        return QStringLiteral("Uninstall ") + QString::fromStdString(*request.uninstallName) +
               QStringLiteral("?");
    const std::size_t count = request.entries.size();
    return QStringLiteral("Move ") + ViewText::groupedCount(std::int64_t(count)) +
           (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items")) + QStringLiteral(" to Trash?");
}

// The subtraction runs only past the early return, so the unsigned value never wraps. With 7
// entries and 5 listed, this gives "And 2 more".
QString CleanupReviewSheet::remainderText(std::size_t entries) {
    if (entries <= kListedEntries)
        return {};
    return QStringLiteral("And ") + ViewText::groupedCount(std::int64_t(entries - kListedEntries)) +
           QStringLiteral(" more");
}

QString CleanupReviewSheet::confirmTitle(bool backup) {
    return backup ? QStringLiteral("Back up & Move to Trash…") : QStringLiteral("Move to Trash");
}

CleanupReviewSheet::CleanupReviewSheet(AppModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("cleanupReview"));
    setWindowTitle(QStringLiteral("Review Cleanup"));
    // Window modality blocks input to the parent window only, not to the whole application.
    setWindowModality(Qt::WindowModal);
    // Only the width is fixed here; fitHeight sets the height each time the content changes.
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    // Auto-fill paints the palette's Window colour behind every child, so the sheet takes the
    // app's background and ink roles.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Appearance::role(ColorRole::background));
    colours.setColor(QPalette::WindowText, Appearance::role(ColorRole::ink));
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);
    m_title = wrappedLabel(ViewText::font(23, QFont::DemiBold), ColorRole::ink, this);
    layout->addWidget(m_title);
    m_total = plainLabel(ViewText::font(13), ColorRole::muted, this);
    layout->addWidget(m_total);
    buildEntries(layout);
    layout->addWidget(new Rule(Qt::Horizontal, this));
    buildOptions(layout);
    buildBlocked(layout);
    m_wait = wrappedLabel(ViewText::font(11), ColorRole::muted, this);
    m_wait->setAlignment(Qt::AlignRight);
    m_wait->hide();
    layout->addWidget(m_wait);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->addStretch(1);
    m_cancel = new TroveButton(QStringLiteral("Cancel"), TroveButtonStyle{false, false}, this);
    // The confirmation starts with the backup wording; refreshSettings relabels it from the
    // model's setting right after.
    m_confirm = new TroveButton(confirmTitle(true), TroveButtonStyle{true, false}, this);
    // Neither is a default button, so Return confirms nothing; Escape is the dialog's own rejection.
    for (TroveButton* button : {m_cancel, m_confirm}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QAbstractButton::clicked, this, &CleanupReviewSheet::confirm);
    // Every way of dismissing the sheet drops the review it shows.
    connect(this, &QDialog::rejected, this, [this] {
        if (m_request && m_model.cleanupRequest() == m_request)
            m_model.setCleanupRequest(nullptr);
    });

    // Only a new, non-null request replaces the content; when the model clears its request, the
    // sheet keeps showing the old one. The settings and the confirmation are refreshed in every
    // case.
    connect(&m_model, &AppModel::cleanupChanged, this, [this] {
        const std::shared_ptr<const CleanupRequest>& shown = m_model.cleanupRequest();
        if (shown && shown != m_request) {
            m_request = shown;
            showRequest();
        }
        refreshSettings();
        refreshConfirmation();
    });
    // Whether a scan exists decides whether the snapshot toggle is enabled. The cleanup's wait may
    // also change with the scan.
    connect(&m_model, &AppModel::scanChanged, this, [this] {
        refreshSettings();
        refreshConfirmation();
    });
    connect(&m_model, &AppModel::snapshotsChanged, this, &CleanupReviewSheet::refreshConfirmation);

    // Without a request from the model, an empty one stands in, so m_request is never null when
    // showRequest and refreshConfirmation dereference it.
    m_request = m_model.cleanupRequest();
    if (!m_request)
        m_request = std::make_shared<const CleanupRequest>();
    showRequest();
    refreshSettings();
    refreshConfirmation();
    // Focus starts on Cancel, so the first key press lands on the button that removes nothing.
    m_cancel->setFocus();
}

void CleanupReviewSheet::buildEntries(QVBoxLayout* layout) {
    auto* entries = new QVBoxLayout;
    entries->setSpacing(8);
    // The rows are made once, as many as kListedEntries; showRequest fills the first ones and
    // hides the rest.
    for (std::size_t i = 0; i < kListedEntries; ++i) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("reviewEntry"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        // The name over the folder that holds it, as the queue's rows show them: entries of one name differ.
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(kEntryLineSpacing);
        auto* name = new ElidedLabel(QString(), Qt::ElideMiddle, row);
        name->setObjectName(QStringLiteral("reviewEntryName"));
        name->setFont(ViewText::font(12));
        // An ignored horizontal size policy keeps a long name from widening the fixed-width
        // dialog; the label elides in the middle instead, keeping both ends visible.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        texts->addWidget(name);
        auto* folder = new ElidedLabel(QString(), Qt::ElideMiddle, row);
        folder->setObjectName(QStringLiteral("reviewEntryFolder"));
        folder->setFont(ViewText::font(11));
        folder->setColor(Appearance::role(ColorRole::muted));
        folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        texts->addWidget(folder);
        line->addLayout(texts, 1);
        // The size label has no object name; showRequest reaches it through findChild<QLabel*>().
        line->addWidget(plainLabel(ViewText::font(12), ColorRole::ink, row), 0, Qt::AlignVCenter);
        entries->addWidget(row);
        m_entryRows << row;
    }
    m_remainder = plainLabel(ViewText::font(11), ColorRole::muted, this);
    entries->addWidget(m_remainder);
    layout->addLayout(entries);
}

void CleanupReviewSheet::buildOptions(QVBoxLayout* layout) {
    m_options = new QWidget(this);
    auto* options = new QVBoxLayout(m_options);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(kSpacing);
    options->addWidget(plainLabel(ViewText::font(16, QFont::DemiBold), ColorRole::ink, m_options,
                                  QStringLiteral("Create a backup?")));
    m_backup =
        new QCheckBox(ViewText::withoutMnemonic(QStringLiteral("Back up files before cleanup")), m_options);
    m_backup->setFont(ViewText::font(12));
    options->addWidget(m_backup);
    m_folderNote = wrappedLabel(
        ViewText::font(11), ColorRole::muted, m_options,
        QStringLiteral("Choose a folder for a verified copy. Use another drive to free space on ") +
            QString::fromUtf8(PlatformWords::kThisComputer) + u'.');
    options->addWidget(m_folderNote);
    m_snapshot = new QCheckBox(ViewText::withoutMnemonic(QStringLiteral("Save a scan snapshot")), m_options);
    m_snapshot->setFont(ViewText::font(13));
    options->addWidget(m_snapshot);
    options->addWidget(wrappedLabel(
        ViewText::font(11), ColorRole::muted, m_options,
        QStringLiteral("Snapshots save sizes and paths for comparison — they do not back up files.")));
    options->addWidget(symbolLine(
        QStringLiteral("lock.shield"), Appearance::role(ColorRole::muted),
        wrappedLabel(ViewText::font(11), ColorRole::muted, m_options,
                     QStringLiteral("System files are protected. Trash can be restored until emptied.")),
        m_options));
    layout->addWidget(m_options);
    // Each toggle writes straight to the model. refreshSettings sets the toggles back with signals
    // blocked, so mirroring the model never writes to it again.
    connect(m_backup, &QCheckBox::toggled, this, [this](bool on) { m_model.setBackupBeforeCleanup(on); });
    connect(m_snapshot, &QCheckBox::toggled, this, [this](bool on) { m_model.setSnapshotsEnabled(on); });
}

void CleanupReviewSheet::buildBlocked(QVBoxLayout* layout) {
    m_blocked = new QWidget(this);
    auto* blocked = new QVBoxLayout(m_blocked);
    blocked->setContentsMargins(0, 0, 0, 0);
    blocked->setSpacing(kSpacing);
    // The heading text and its lock symbol share one amber colour, set through the heading's
    // palette.
    const QColor amber = Appearance::color(Paper::amber());
    QLabel* heading = wrappedLabel(ViewText::font(13, QFont::DemiBold), ColorRole::ink, m_blocked,
                                   QStringLiteral("Protected items cannot be moved to Trash"));
    QPalette warning = heading->palette();
    warning.setColor(QPalette::WindowText, amber);
    heading->setPalette(warning);
    blocked->addWidget(symbolLine(QStringLiteral("lock.shield"), amber, heading, m_blocked));
    // A fixed number of lines, kNamedBlocked, is prebuilt here and filled in showRequest.
    for (std::size_t i = 0; i < kNamedBlocked; ++i) {
        QLabel* line = wrappedLabel(ViewText::font(11), ColorRole::muted, m_blocked);
        blocked->addWidget(line);
        m_blockedLines << line;
    }
    blocked->addWidget(wrappedLabel(ViewText::font(12), ColorRole::ink, m_blocked,
                                    QStringLiteral("Remove these items from Cleanup to continue.")));
    layout->addWidget(m_blocked);
}

// This is the smaller of the entry count and kListedEntries: 12 entries give 5, and 3 entries give
// 3.
int CleanupReviewSheet::listedCount() const {
    return int(std::min(m_request->entries.size(), kListedEntries));
}

// isHidden reflects only each line's own hide, so the count holds even while the panel or the
// whole sheet is hidden.
int CleanupReviewSheet::namedBlockedCount() const {
    int named = 0;
    for (QLabel* line : m_blockedLines)
        named += line->isHidden() ? 0 : 1;
    return named;
}

void CleanupReviewSheet::showRequest() {
    const CleanupRequest& request = *m_request;
    m_title->setText(titleText(request));
    std::int64_t total = 0;
    for (const CleanupEntry& entry : request.entries)
        total = saturatingAdd(total, entry.node.allocatedSize);
    m_total->setText(QString::fromStdString(formattedBytes(total)));

    for (int i = 0; i < m_entryRows.size(); ++i) {
        QWidget* row = m_entryRows[i];
        // Rows past the request's entries are hidden. With two entries, rows 0 and 1 show and rows
        // 2 to 4 hide.
        const bool used = std::size_t(i) < request.entries.size();
        row->setVisible(used);
        if (!used)
            continue;
        const DiskNode& node = request.entries[std::size_t(i)].node;
        const QString path = QString::fromStdString(node.path);
        row->findChild<ElidedLabel*>(QStringLiteral("reviewEntryName"))->setText(nameOf(node));
        auto* folder = row->findChild<ElidedLabel*>(QStringLiteral("reviewEntryFolder"));
        folder->setText(holdingFolder(path));
        // A reader hears where the item is in words ("In ~/Documents").
        folder->setAccessibleName(holdingFolderText(path));
        // When holdingFolder returns an empty string, the folder line is hidden rather than left
        // as a blank gap.
        folder->setVisible(!folder->text().isEmpty());
        row->findChild<QLabel*>()->setText(QString::fromStdString(formattedBytes(node.allocatedSize)));
        // Both labels may be elided, so the row's tooltip carries the full path.
        row->setToolTip(ViewText::plainToolTip(path));
    }
    m_remainder->setText(remainderText(request.entries.size()));
    m_remainder->setVisible(request.entries.size() > kListedEntries);

    // The refused entries in the request's order; only the first few are named.
    std::size_t named = 0;
    // The walk follows the entries rather than the blocked map, so the named items keep the
    // request's order. For entries A to E with B and D refused, the lines read B and D with their
    // reasons, and the third line hides.
    for (const CleanupEntry& entry : request.entries) {
        if (named == kNamedBlocked)
            break;
        const auto refusal = request.blocked.find(entry.node.path);
        if (refusal == request.blocked.end())
            continue;
        m_blockedLines[qsizetype(named)]->setText(nameOf(entry.node) + QStringLiteral(" — ") +
                                                  QString::fromStdString(refusal->second));
        ++named;
    }
    for (qsizetype i = 0; i < m_blockedLines.size(); ++i)
        m_blockedLines[i]->setVisible(std::size_t(i) < named);
    // The panels exclude each other: any refused entry hides the backup options.
    m_options->setVisible(request.blocked.empty());
    m_blocked->setVisible(!request.blocked.empty());
    // The blocked state may have changed, so the confirmation is refreshed; fitHeight comes last,
    // after every visibility change.
    refreshConfirmation();
    fitHeight();
}

void CleanupReviewSheet::refreshSettings() {
    const bool backup = m_model.backupBeforeCleanup();
    if (m_backup->isChecked() != backup) {
        // Blocking the signal stops toggled from writing the same value back into the model.
        const QSignalBlocker quiet(m_backup);
        m_backup->setChecked(backup);
    }
    if (m_snapshot->isChecked() != m_model.snapshotsEnabled()) {
        const QSignalBlocker quiet(m_snapshot);
        m_snapshot->setChecked(m_model.snapshotsEnabled());
    }
    m_snapshot->setEnabled(m_model.scan() != nullptr);
    m_confirm->setLabel(confirmTitle(backup));
    // The note shows only with backup on. When isHidden() equals backup, the note's visibility is
    // wrong, so it is set, and the dialog is refitted only on that change.
    if (m_folderNote->isHidden() == backup) {
        m_folderNote->setVisible(backup);
        fitHeight();
    }
}

void CleanupReviewSheet::refreshConfirmation() {
    // The button does what a click would: nothing while refused entries block it (the panel says so),
    // nothing while another job holds the cleanup (the line says which).
    const std::optional<QString> wait = m_request->blocked.empty() ? m_model.cleanupWait() : std::nullopt;
    m_confirm->setEnabled(m_request->blocked.empty() && !wait);
    // A screen reader on the disabled button hears what it waits for; the description is emptied
    // when nothing is waited for.
    m_confirm->setAccessibleDescription(wait.value_or(QString()));
    m_wait->setText(wait.value_or(QString()));
    // The line's visibility, and the fit, change only when the wait appears or goes.
    if (m_wait->isHidden() == wait.has_value()) {
        m_wait->setVisible(wait.has_value());
        fitHeight();
    }
}

void CleanupReviewSheet::fitHeight() {
    // As tall as the content at the fixed width: wrapped lines decide.
    // The panels' cached heights go first: a line shown or hidden inside them changes them.
    for (QWidget* panel : {m_options, m_blocked}) {
        panel->layout()->invalidate();
        panel->updateGeometry();
    }
    QLayout* content = layout();
    content->invalidate();
    // The fixed height keeps the user from resizing the sheet. The layout's height at kWidth
    // includes its margins, and the size hint is used when no height depends on width.
    setFixedHeight(content->hasHeightForWidth() ? content->totalHeightForWidth(kWidth)
                                                : content->totalSizeHint().height());
}

void CleanupReviewSheet::confirm() {
    // The controller checks that this is still the review on screen, and may close the sheet.
    const std::shared_ptr<const CleanupRequest> shown = m_request;
    // The local copy keeps the request alive while confirmTrash runs, even if the model replaces
    // m_request during the call. canConfirm is checked again here, so a click that arrives before
    // the button is disabled does nothing.
    if (shown && shown->canConfirm())
        m_model.confirmTrash(*shown);
}

} // namespace ambertrove
