/*
 * Paints one group of identical files on a RowCanvas. Row 0 is a header with the count, the
 * per-file size and "Add extras to Cleanup"; each later row is one file, with a keep radio, an
 * icon, its name, a shortened path, a KEEP or EXTRA COPY badge and a reveal button. The kept path
 * comes from the model's keeper map for the group id, else the first file. refresh caches it with
 * the staging permission and reason, and repaints only when one of them changes. stageRect and
 * fileLayout compute the geometry for both painting and hit targets, so clicks land where things
 * are drawn. activate writes a new keeper, reveals a file, or stages the extras.
 */
#include "screens/DuplicateGroupCard.hpp"

#include "base/PlatformWords.hpp"
#include "controller/AppModel.hpp"
#include "controller/ReadablePath.hpp"
#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/Icons.hpp"
#include "widgets/TroveButtonStyle.hpp"
#include "widgets/ViewText.hpp"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <map>
#include <utility>

namespace ambertrove {

namespace {

constexpr TroveButtonStyle kButtonStyle{false, true};
constexpr int kHeaderSpacing = 8;
// The one label is used for measuring, painting and accessible text, so all three agree.
const QString kStageLabel = QStringLiteral("Add extras to Cleanup");
const QString kRevealSymbol = QStringLiteral("arrow.up.forward.square");

QFont countFont() {
    return ViewText::font(14, QFont::DemiBold);
}
QFont eachFont() {
    return ViewText::font(11);
}
QFont nameFont() {
    return ViewText::font(13, QFont::DemiBold);
}
QFont pathFont() {
    return ViewText::font(11);
}
QFont badgeFont() {
    return ViewText::font(9, QFont::DemiBold, 0.6);
}

QString badgeText(bool kept) {
    return kept ? QStringLiteral("KEEP") : QStringLiteral("EXTRA COPY");
}

// The width depends on the text, so a kept row's badge is narrower than an extra copy's. The
// height is the same for both.
QSize badgeSize(bool kept) {
    const QFontMetrics metrics(badgeFont());
    return {metrics.horizontalAdvance(badgeText(kept)) + 16, metrics.height() + 10};
}

int textHeight() {
    return QFontMetrics(nameFont()).height() + DuplicateGroupCard::kTextSpacing +
           QFontMetrics(pathFont()).height();
}

// Every file row has one height: the tallest of radio, icon, two text lines, badge and reveal
// button, plus padding on both sides.
int fileRowHeight() {
    const int content =
        std::max({DuplicateGroupCard::kRadioSize, DuplicateGroupCard::kDocumentSize, textHeight(),
                  badgeSize(false).height(), kButtonStyle.sizeFor(kRevealSymbol, {}).height()});
    return content + 2 * DuplicateGroupCard::kRowPadding;
}

// The header is as tall as the larger of the count text and the stage button.
int headerHeight() {
    return std::max(QFontMetrics(countFont()).height(), kButtonStyle.sizeFor({}, kStageLabel).height());
}

} // namespace

DuplicateGroupCard::DuplicateGroupCard(AppModel& model, std::shared_ptr<const DuplicateReport> report,
                                       std::size_t index, QWidget* parent)
    : RowCanvas(parent)
    , m_model(model)
    , m_report(std::move(report))
    , m_index(index) {
    setObjectName(QStringLiteral("duplicateGroupCard"));
    setRowSpacing(kSpacing);
    // Stays empty when there is no scan, and is passed as the root that readablePath shortens
    // paths against.
    std::optional<QString> root;
    if (const ScanResultPtr& scan = m_model.scan())
        root = QString::fromStdString(scan->rootPath);
    const std::vector<DiskNode>& files = group().files;
    m_names.reserve(qsizetype(files.size()));
    m_shownPaths.reserve(qsizetype(files.size()));
    // Names and shortened paths are built once, in file order, so painting can index them by file
    // number.
    for (const DiskNode& file : files) {
        m_names << QString::fromStdString(file.name());
        m_shownPaths << readablePath(QString::fromStdString(file.path), root);
    }
    // The list is named by its group: a reader hears which copies the keep choice is among.
    setAccessibleName(groupName());
    // One height per file plus the header. For example, 3 files give 4 rows, with row 0 set to
    // headerHeight.
    std::vector<int> heights(files.size() + 1, fileRowHeight());
    heights[0] = headerHeight();
    setRowHeights(std::move(heights));
    refresh();
}

// A keeper stored for the group wins; otherwise the first file's path is used, or an empty string
// when there are no files. The stored path is not checked against the files.
std::string DuplicateGroupCard::keep() const {
    const auto& keepers = m_model.duplicateKeepers();
    if (const auto chosen = keepers.find(group().id); chosen != keepers.end())
        return chosen->second;
    return group().files.empty() ? std::string() : group().files.front().path;
}

QString DuplicateGroupCard::countText() const {
    return QLocale().toString(qlonglong(group().files.size())) + QStringLiteral(" identical files");
}

QString DuplicateGroupCard::sizeText() const {
    return QStringLiteral("·  ") + eachText();
}

QString DuplicateGroupCard::eachText() const {
    // Each copy's size is taken as the first file's logicalSize, or 0 for an empty group.
    const std::int64_t each = group().files.empty() ? 0 : group().files.front().logicalSize;
    return QString::fromStdString(formattedBytes(each)) + QStringLiteral(" each");
}

// For example, 3 files whose first is named a.txt give "3 copies of a.txt, " followed by eachText.
QString DuplicateGroupCard::groupName() const {
    const QString name = m_names.isEmpty() ? QString() : m_names.front();
    return QLocale().toString(qlonglong(group().files.size())) + QStringLiteral(" copies of ") + name +
           QStringLiteral(", ") + eachText();
}

void DuplicateGroupCard::refresh() {
    std::string kept = keep();
    const bool canStage = m_model.canClean();
    QString reason = canStage ? QString() : m_model.historicalReason().value_or(QString());
    // Returning early when nothing changed skips the repaint and the screen-reader announcements.
    if (kept == m_keep && canStage == m_canStage && reason == m_stageReason)
        return;
    const std::string before = std::exchange(m_keep, std::move(kept));
    m_canStage = canStage;
    m_stageReason = std::move(reason);
    update();
    // Announcements are sent only while an accessibility client is active and the kept path
    // actually changed.
    if (QAccessible::isActive() && before != m_keep) {
        // A reader hears the new choice; the old one loses its value.
        const auto choiceOf = [this](const std::string& path) {
            const auto& files = group().files;
            const auto found =
                std::find_if(files.begin(), files.end(), [&](const auto& file) { return file.path == path; });
            // A path not in the group maps to −1.
            return found == files.end()
                       ? -1
                       : accessibleItemOf(rowOfFile(std::size_t(found - files.begin())), chooseTarget);
        };
        accessibleItemChanged(choiceOf(before));
        accessibleItemChanged(choiceOf(m_keep));
        announceAccessibleSelection(choiceOf(m_keep));
    }
}

// The button is right-aligned and centred vertically. QRect::right is left + width − 1, hence the
// +1. For a row at x 0 with width 300 and a 120 px button, the button spans 180 to 299.
QRect DuplicateGroupCard::stageRect(const QRect& rect) const {
    const QSize size = kButtonStyle.sizeFor({}, kStageLabel);
    return {rect.right() + 1 - size.width(), rect.center().y() + 1 - size.height() / 2, size.width(),
            size.height()};
}

// Laid out from both ends: the reveal button at the right edge, the badge left of it, then the
// radio and the icon from the left. The name and path share the width that remains, and the
// two-line block is centred vertically.
DuplicateGroupCard::FileLayout DuplicateGroupCard::fileLayout(std::size_t file, const QRect& rect) const {
    const QRect content = rect.adjusted(kRowPadding, kRowPadding, -kRowPadding, -kRowPadding);
    const int middle = content.center().y() + 1;
    FileLayout layout;
    const QSize reveal = kButtonStyle.sizeFor(kRevealSymbol, {});
    layout.reveal = QRect(content.right() + 1 - reveal.width(), middle - reveal.height() / 2, reveal.width(),
                          reveal.height());
    const QSize badge = badgeSize(group().files[file].path == m_keep);
    layout.badge = QRect(layout.reveal.left() - kSpacing - badge.width(), middle - badge.height() / 2,
                         badge.width(), badge.height());
    layout.radio = QRect(content.left(), middle - kRadioSize / 2, kRadioSize, kRadioSize);
    layout.document =
        QRect(layout.radio.right() + 1 + kSpacing, middle - kDocumentSize / 2, kDocumentSize, kDocumentSize);
    const int left = layout.document.right() + 1 + kSpacing;
    // Clamped at 0, so a narrow row gives the text no room rather than a negative width.
    const int width = std::max(0, layout.badge.left() - kSpacing - left);
    const int nameHeight = QFontMetrics(nameFont()).height();
    const int top = middle - textHeight() / 2;
    layout.name = QRect(left, top, width, nameHeight);
    layout.path = QRect(left, top + nameHeight + kTextSpacing, width, QFontMetrics(pathFont()).height());
    return layout;
}

void DuplicateGroupCard::paintRow(QPainter& painter, int row, const QRect& rect) const {
    if (row == 0)
        paintHeader(painter, rect);
    else
        paintFile(painter, std::size_t(row - 1), rect);
}

void DuplicateGroupCard::paintHeader(QPainter& painter, const QRect& rect) const {
    const QRect button = stageRect(rect);
    const QString count = countText();
    const QFontMetrics countMetrics(countFont());
    const int right = button.left() - kHeaderSpacing;
    // The count is elided to the space left of the button and never wider than its own text.
    const int countWidth = std::min(countMetrics.horizontalAdvance(count), std::max(0, right - rect.left()));
    painter.setFont(countFont());
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.drawText(QRect(rect.left(), rect.top(), countWidth, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                     ViewText::elided(countMetrics, count, Qt::ElideRight, countWidth));
    const int eachLeft = rect.left() + countWidth + kHeaderSpacing;
    // The size text is drawn only when room remains after the count.
    if (right > eachLeft) {
        painter.setFont(eachFont());
        painter.setPen(Appearance::role(ColorRole::muted));
        painter.drawText(
            QRect(eachLeft, rect.top(), right - eachLeft, rect.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
            ViewText::elided(QFontMetrics(eachFont()), sizeText(), Qt::ElideRight, right - eachLeft));
    }
    kButtonStyle.paint(
        painter, button, {}, kStageLabel,
        kButtonStyle.look(m_canStage, isHovered(0, stageTarget) ? 1.0 : 0.0, isPressed(0, stageTarget)));
}

void DuplicateGroupCard::paintFile(QPainter& painter, std::size_t file, const QRect& rect) const {
    const DiskNode& node = group().files[file];
    const bool kept = node.path == m_keep;
    const FileLayout layout = fileLayout(file, rect);
    const QColor accent = Appearance::role(ColorRole::accent);
    const QColor muted = Appearance::role(ColorRole::muted);

    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1 px stroke on pixel centres, so it stays sharp.
    shape.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, kept ? Appearance::role(ColorRole::accent, 0.065)
                                 : Appearance::role(ColorRole::background, 0.5));
    painter.strokePath(shape, QPen(kept ? Appearance::role(ColorRole::accent, 0.25)
                                        : Appearance::role(ColorRole::border, 0.45),
                                   1));

    Icons::paint(painter, kept ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                 QRectF(layout.radio), kept ? accent : muted);
    Icons::paint(painter, QStringLiteral("doc.text"), QRectF(layout.document), muted);

    painter.setFont(nameFont());
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                     ViewText::elided(QFontMetrics(nameFont()), m_names[qsizetype(file)], Qt::ElideRight,
                                      layout.name.width()));
    painter.setFont(pathFont());
    painter.setPen(muted);
    painter.drawText(layout.path, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                     ViewText::elided(QFontMetrics(pathFont()), m_shownPaths[qsizetype(file)],
                                      Qt::ElideMiddle, layout.path.width()));

    const QColor badgeColour = kept ? accent : muted;
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(layout.badge), layout.badge.height() / 2.0, layout.badge.height() / 2.0);
    QColor capsuleFill = badgeColour;
    // The capsule uses the badge colour at a tenth of its own alpha.
    capsuleFill.setAlphaF(badgeColour.alphaF() * 0.1f);
    painter.fillPath(capsule, capsuleFill);
    painter.setFont(badgeFont());
    painter.setPen(badgeColour);
    painter.drawText(layout.badge, Qt::AlignCenter | Qt::TextDontClip, badgeText(kept));

    const int row = rowOfFile(file);
    kButtonStyle.paint(
        painter, layout.reveal, kRevealSymbol, {},
        kButtonStyle.look(true, isHovered(row, revealTarget) ? 1.0 : 0.0, isPressed(row, revealTarget)));
}

// The header has one target, and its tooltip carries the reason staging is disabled. Each file's
// choice target spans the whole row and shows the full path as its tooltip.
std::vector<RowCanvas::Target> DuplicateGroupCard::targets(int row, const QRect& rect) const {
    if (row == 0)
        return {Target{stageTarget, stageRect(rect), m_canStage, m_stageReason}};
    const std::size_t file = std::size_t(row - 1);
    const FileLayout layout = fileLayout(file, rect);
    // The reveal button first: the rest of the row is the choice.
    return {Target{revealTarget, layout.reveal, true, QString::fromUtf8(PlatformWords::kShowInFileManager)},
            Target{chooseTarget, rect, true, QString::fromStdString(group().files[file].path)}};
}

QString DuplicateGroupCard::accessibleTargetText(int row, const Target& target) const {
    if (target.kind == stageTarget)
        return kStageLabel;
    // The choice reads as the full path, with ", kept" added on the kept row.
    if (target.kind == chooseTarget && row >= 1 && std::size_t(row - 1) < group().files.size()) {
        const std::string& path = group().files[std::size_t(row - 1)].path;
        return QString::fromStdString(path) + (path == m_keep ? QStringLiteral(", kept") : QString());
    }
    return RowCanvas::accessibleTargetText(row, target);
}

QString DuplicateGroupCard::accessibleTargetDescription(int row, const Target& target) const {
    if (target.kind == stageTarget)
        return target.toolTip;
    return RowCanvas::accessibleTargetDescription(row, target);
}

// Only the kept row's choice reports "Selected"; every other target has no value.
QString DuplicateGroupCard::accessibleTargetValue(int row, const Target& target) const {
    if (target.kind == chooseTarget && row >= 1 && std::size_t(row - 1) < group().files.size() &&
        group().files[std::size_t(row - 1)].path == m_keep)
        return QStringLiteral("Selected");
    return {};
}

QAccessible::Role DuplicateGroupCard::accessibleTargetRole(int row, const Target& target) const {
    // Each choice is presented as a radio button, so a screen reader treats the copies as one
    // exclusive choice.
    return target.kind == chooseTarget ? QAccessible::RadioButton
                                       : RowCanvas::accessibleTargetRole(row, target);
}

// Returns −1 when m_keep names no file in the group.
int DuplicateGroupCard::keptRow() const {
    const auto& files = group().files;
    const auto kept = std::find_if(files.begin(), files.end(),
                                   [this](const DiskNode& file) { return file.path == m_keep; });
    return kept == files.end() ? -1 : rowOfFile(std::size_t(kept - files.begin()));
}

// The row is ignored: Tab moves from the stage button (0) to the choices (1) to the reveal buttons
// (2).
int DuplicateGroupCard::tabStopOf(int, int kind) const {
    switch (kind) {
    case stageTarget:
        return 0;
    case chooseTarget:
        return 1;
    default:
        return 2;
    }
}

// Entering the choices or reveal stops lands on the kept row. Stop 0, or a group with no kept row,
// gives no landing.
std::optional<std::pair<int, int>> DuplicateGroupCard::tabStopLanding(int stop) const {
    const int row = keptRow();
    if (row < 0 || stop == 0)
        return std::nullopt;
    return std::pair{row, stop == 1 ? int(chooseTarget) : int(revealTarget)};
}

std::optional<int> DuplicateGroupCard::restingTabStop() const {
    // Tab rests on the choices.
    return 1;
}

void DuplicateGroupCard::activate(int row, int kind) {
    if (row == 0) {
        // The controller stages only while cleaning is allowed.
        if (kind == stageTarget && m_model.canClean())
            m_model.stageDuplicates(group(), keep());
        return;
    }
    const std::size_t file = std::size_t(row - 1);
    // Rows beyond the group's files are ignored.
    if (file >= group().files.size())
        return;
    const std::string path = group().files[file].path;
    if (kind == revealTarget) {
        m_model.reveal(path);
    } else if (kind == chooseTarget) {
        // The whole map is copied, this group's entry is replaced, and the map is written back.
        // refresh then updates m_keep and announces the change.
        std::map<std::string, std::string> keepers = m_model.duplicateKeepers();
        keepers[group().id] = path;
        m_model.setDuplicateKeepers(std::move(keepers));
        refresh();
    }
}

} // namespace ambertrove
