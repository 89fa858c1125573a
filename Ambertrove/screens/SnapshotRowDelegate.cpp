/*
 * Paints each saved snapshot as a card row and places its buttons, finding a row's record by its
 * row number in the app model's snapshot list. The Before callback gives the snapshot chosen as
 * the comparison's starting point, which sets the select button's label and chosen state.
 * buttons() lays out five buttons from the card's trailing inner edge. paintRow calls buttons()
 * again to learn where the size text must end, then draws the title, path and facts lines in the
 * room left of it. Every row has the same height.
 */
#include "screens/SnapshotRowDelegate.hpp"

#include "controller/AppModel.hpp"
#include "controller/ReadablePath.hpp"
#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/Card.hpp"
#include "widgets/Icons.hpp"
#include "widgets/ViewText.hpp"

#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace ambertrove {

namespace {

constexpr int kSpacing = 14;
constexpr int kLineSpacing = 5;
constexpr int kSymbolSize = 21;
// The style of the row's text buttons; rowHeight measures a Browse button in it so the card is
// never shorter than its buttons.
constexpr TroveButtonStyle kCompact{false, true};

QFont titleFont() {
    return ViewText::font(14, QFont::DemiBold);
}
QFont pathFont() {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    return mono;
}
QFont factsFont() {
    return ViewText::font(10);
}
QFont sizeFont() {
    return ViewText::font(15, QFont::DemiBold);
}

using ViewText::fromBytes;

} // namespace

SnapshotRowDelegate::SnapshotRowDelegate(RowListView* view, AppModel& model, Before before)
    : RowDelegate(view)
    , m_model(model)
    , m_before(std::move(before)) {}

QString SnapshotRowDelegate::dateText(Date date) {
    const QLocale locale;
    // createdAt gives seconds as a double, turned into whole milliseconds: 12.5 seconds becomes
    // 12500.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(date.unixSeconds() * 1000.0));
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A two-digit year is widened, so "M/d/yy" becomes "M/d/yyyy"; a format that already has
    // "yyyy" is skipped, since replacing inside it would give eight y's.
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return locale.toString(time.date(), format) + QStringLiteral(", ") +
           locale.toString(time.time(), QLocale::ShortFormat);
}

QString SnapshotRowDelegate::selectionText(const SnapshotRecord& record,
                                           const std::optional<SnapshotRecord>& before) {
    // With no Before chosen every row offers "Select Before"; once one is chosen, that row reads
    // "BEFORE" and every other row offers "Select After".
    if (!before)
        return QStringLiteral("Select Before");
    return before->id == record.id ? QStringLiteral("BEFORE") : QStringLiteral("Select After");
}

QString SnapshotRowDelegate::spokenScan(const SnapshotRecord& record) {
    return fromBytes(record.title) + QStringLiteral(" from ") + dateText(record.createdAt);
}

QString SnapshotRowDelegate::description(const SnapshotRecord& record) {
    // With one file the count reads "1 file"; any other count uses "files".
    return QStringLiteral("Saved ") + dateText(record.createdAt) + QStringLiteral(", ") +
           QString::fromStdString(formattedBytes(record.bytes)) + QStringLiteral(", ") +
           ViewText::groupedCount(record.fileCount) +
           (record.fileCount == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) +
           QStringLiteral(", in ") + readablePath(fromBytes(record.rootPath));
}

const SnapshotRecord* SnapshotRowDelegate::record(int row) const {
    const std::vector<SnapshotRecord>& records = m_model.snapshots();
    // Rows outside the model's snapshot list give null, and callers then draw and place nothing
    // for that row.
    if (row < 0 || std::size_t(row) >= records.size())
        return nullptr;
    return &records[std::size_t(row)];
}

std::vector<RowButton> SnapshotRowDelegate::buttons(const QRect& rect, const QModelIndex& index) const {
    const SnapshotRecord* shown = record(index.row());
    if (!shown)
        return {};
    // While the model is busy with a snapshot, every button but the menu is disabled; Browse is
    // also disabled during a scan.
    const bool busy = m_model.snapshotBusy();
    const QRect inner =
        rect.marginsRemoved(QMargins(Card::kPadding, Card::kPadding, Card::kPadding, Card::kPadding));

    RowButton deleteButton =
        RowButton::bareSymbol(Action::remove, QStringLiteral("xmark.circle"), 14, ColorRole::muted);
    deleteButton.enabled = !busy;
    deleteButton.toolTip = QStringLiteral("Delete saved snapshot");
    RowButton menuButton =
        RowButton::bareSymbol(Action::menu, QStringLiteral("ellipsis.circle"), 15, ColorRole::ink);
    menuButton.accessibleName = QStringLiteral("More");
    RowButton compareButton = RowButton::text(Action::compare, QStringLiteral("Compare"), kCompact);
    compareButton.enabled = !busy;
    RowButton browseButton = RowButton::text(Action::browse, QStringLiteral("Browse"), kCompact);
    browseButton.enabled = !busy && !m_model.scanning();
    // Called once per layout, so each button sees the same Before.
    const std::optional<SnapshotRecord> before = m_before();
    RowButton selectButton = RowButton::text(Action::select, selectionText(*shown, before), kCompact);
    selectButton.enabled = !busy;
    // Every button is named with its scan; the Before's own button says what it stands for, and that it
    // is the one chosen, in place of its capitals.
    selectButton.chosen = before && before->id == shown->id;
    const QString scan = spokenScan(*shown);
    // A button's reader name joins its own name and the scan, for example "Browse — Home from
    // <date>"; the chosen select button says "Before" in place of its label.
    for (RowButton* button : {&selectButton, &browseButton, &compareButton, &menuButton, &deleteButton}) {
        const QString what = button->chosen ? QStringLiteral("Before") : button->spokenName();
        button->accessibleName = what + QStringLiteral(" — ") + scan;
    }

    // Laid out from the trailing edge.
    std::vector<RowButton> row{selectButton, browseButton, compareButton, menuButton, deleteButton};
    // One past right(), because a QRect's right() is its last pixel column, so the last button
    // ends exactly at the inner edge.
    int right = inner.right() + 1;
    // Walks backwards so Delete sits at the trailing edge and Select furthest left. With right at
    // 401, a 14-wide Delete spans 387 to 400, and the next button ends at 373, 14 pixels further
    // left.
    for (auto it = row.rbegin(); it != row.rend(); ++it) {
        it->rect.moveTopLeft(
            QPoint(right - it->rect.width(), inner.center().y() + 1 - it->rect.height() / 2));
        right -= it->rect.width() + kSpacing;
    }
    return row;
}

int SnapshotRowDelegate::rowHeight(const QModelIndex&, int) const {
    const int texts = QFontMetrics(titleFont()).height() + kLineSpacing + QFontMetrics(pathFont()).height() +
                      kLineSpacing + QFontMetrics(factsFont()).height();
    // The three text lines with their gaps, or a compact button if that is taller, plus the card's
    // padding above and below.
    return 2 * Card::kPadding + std::max(texts, kCompact.sizeFor({}, QStringLiteral("Browse")).height());
}

void SnapshotRowDelegate::paintRow(QPainter& painter, const QRect& rect, const QModelIndex& index,
                                   bool) const {
    const SnapshotRecord* shown = record(index.row());
    if (!shown)
        return;
    // The card.
    QPainterPath card;
    // Inset by half a pixel so the 1-pixel border stroke lands on whole pixels inside the row.
    card.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), Card::kCornerRadius,
                        Card::kCornerRadius);
    painter.fillPath(card, Appearance::role(ColorRole::surface));
    painter.strokePath(card, QPen(Appearance::role(ColorRole::border), 1));

    const QRect inner =
        rect.marginsRemoved(QMargins(Card::kPadding, Card::kPadding, Card::kPadding, Card::kPadding));
    // The symbol sits at the leading edge, centered one pixel below the inner middle like the
    // buttons.
    Icons::paint(painter, QStringLiteral("clock.arrow.circlepath"),
                 QRectF(inner.left(), inner.center().y() + 1 - kSymbolSize / 2.0, kSymbolSize, kSymbolSize),
                 Appearance::role(ColorRole::accent));

    const std::vector<RowButton> controls = buttons(rect, index);
    // The size text ends one spacing before the first button in the list, which is the leftmost
    // one.
    int right = controls.empty() ? inner.right() + 1 : controls.front().rect.left() - kSpacing;
    const QString size = QString::fromStdString(formattedBytes(shown->bytes));
    const QFontMetrics sizeMetrics(sizeFont());
    const int sizeWidth = sizeMetrics.horizontalAdvance(size);
    painter.setFont(sizeFont());
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.drawText(QRect(right - sizeWidth, inner.top(), sizeWidth, inner.height()),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, size);
    right -= sizeWidth + kSpacing;

    const int left = inner.left() + kSymbolSize + kSpacing;
    // When the buttons and size take all the room, the text lines get zero width.
    const int width = std::max(0, right - left);
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics pathMetrics(pathFont());
    const QFontMetrics factsMetrics(factsFont());
    const int height =
        titleMetrics.height() + kLineSpacing + pathMetrics.height() + kLineSpacing + factsMetrics.height();
    // Centers the three-line block in the card's inner height.
    int y = inner.top() + (inner.height() - height) / 2;
    // Draws one line of text elided to the shared width, then moves y down by that line's height
    // and the line spacing.
    const auto line = [&](const QFont& font, const QFontMetrics& metrics, ColorRole role, const QString& text,
                          Qt::TextElideMode mode) {
        painter.setFont(font);
        painter.setPen(Appearance::role(role));
        painter.drawText(QRect(left, y, width, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         ViewText::elided(metrics, text, mode, width));
        y += metrics.height() + kLineSpacing;
    };
    line(titleFont(), titleMetrics, ColorRole::ink, fromBytes(shown->title), Qt::ElideRight);
    // The path is elided in the middle so both its start and its last folder stay visible.
    line(pathFont(), pathMetrics, ColorRole::muted, fromBytes(shown->rootPath), Qt::ElideMiddle);
    line(factsFont(), factsMetrics, ColorRole::muted,
         dateText(shown->createdAt) + QStringLiteral(" · ") + ViewText::groupedCount(shown->fileCount) +
             QStringLiteral(" files"),
         Qt::ElideRight);
}

} // namespace ambertrove
