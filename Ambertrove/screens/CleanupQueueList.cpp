/*
 * Shows the cleanup queue as painted rows on a RowCanvas, each with a symbol, name, path, an
 * optional note, a size and a remove button. refresh() rebuilds m_rows from the model's queue only
 * when the entries differ, then relays out the heights and asks the model to recheck rejections
 * for the rows near the view. refreshAnswers() pulls the model's answers for those same rows into
 * each row's rejection, updating only rows that changed and relaying out when a note changes a
 * row's height. m_removable, from whether the model is cleaning or staging, decides whether remove
 * buttons respond. Removal and "Copy Path" both go back to the model by path.
 */
#include "screens/CleanupQueueList.hpp"

#include "controller/AppModel.hpp"
#include "controller/ReadablePath.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/Icons.hpp"
#include "widgets/ViewText.hpp"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace ambertrove {

namespace {

QFont nameFont() {
    return ViewText::font(13, QFont::DemiBold);
}
QFont pathFont() {
    return ViewText::font(11);
}
QFont noteFont(CleanupEntryRow::Note note) {
    // A rejection note is set a point larger than a kept-copy note, so the two heights differ.
    return ViewText::font(note == CleanupEntryRow::Note::rejection ? 11 : 10);
}
QFont sizeFont() {
    return ViewText::font(13, QFont::Medium);
}

// The row count at and above which the old rows are freed on a worker thread instead of the GUI
// thread.
constexpr std::size_t kRowsFreedAside = 2000;

// Two entries count as the same when path, allocated size, directory flag and whether retained
// copies exist all match. A queue that passes keeps its rows, including the rejections they show.
bool sameEntry(const CleanupEntryRow& row, const CleanupEntry& entry) {
    return row.path == entry.node.path && row.bytes == entry.node.allocatedSize &&
           row.isDirectory == entry.node.isDirectory &&
           row.hasRetainedCopies == !entry.retainedCopies.empty();
}

// A single elided line, vertically centred in its rect. TextDontClip lets a glyph reach past the
// rect's edge.
void drawLine(QPainter& painter, const QRect& rect, const QFont& font, const QColor& color,
              const QString& text, Qt::TextElideMode mode) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                     ViewText::elided(QFontMetrics(font), text, mode, rect.width()));
}

} // namespace

CleanupQueueList::CleanupQueueList(AppModel& model, QWidget* parent)
    : RowCanvas(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("cleanupQueue"));
    setAccessibleName(QStringLiteral("Items in Cleanup"));
    connect(&m_model, &AppModel::policyAnswered, this, &CleanupQueueList::refreshAnswers);
    // Its first rows are the queue changing: their answers are asked of the disk as it is now.
    refresh();
}

void CleanupQueueList::refresh() {
    const std::vector<CleanupEntry>& queue = m_model.queue();
    const bool same =
        queue.size() == m_rows.size() && std::equal(m_rows.begin(), m_rows.end(), queue.begin(), sameEntry);
    if (!same) {
        // A long list's rows are freed on a worker: tens of thousands take the GUI thread a while.
        if (m_rows.size() >= kRowsFreedAside)
            QThreadPool::globalInstance()->start([rows = std::exchange(m_rows, {})]() mutable { rows = {}; });
        // For a short list the old rows are freed here, on the GUI thread.
        m_rows.clear();
        m_rows.reserve(queue.size());
        for (const CleanupEntry& entry : queue)
            m_rows.push_back(CleanupEntryRow::of(entry));
        relayout();
        // The new rows have no answers yet, so the model is asked to check the ones near the view.
        recheck();
    }
    // Remove buttons respond only while the model is neither cleaning nor staging.
    const bool removable = !m_model.cleaning() && !m_model.staging();
    if (removable != m_removable) {
        m_removable = removable;
        // A keyboard on a remove button that now waits goes to its row's item.
        keepKeyboardOnEnabledTarget();
        update();
    }
    // Runs on every refresh, so answers found since the last one show even when the rows were
    // kept.
    refreshAnswers();
}

std::pair<int, int> CleanupQueueList::askedRows() const {
    const QRect seen = visibleRegion().boundingRect();
    std::pair<int, int> range = rowsIn(seen);
    // With no row in view (for example, while the list is hidden), the first 2 * kAskMargin rows
    // are asked for.
    if (range.first < 0)
        range = {0, std::min(rowCount(), 2 * kAskMargin) - 1};
    // The visible rows are widened by kAskMargin on each side and clamped to the list. Callers
    // return early when there are no rows.
    return {std::max(0, range.first - kAskMargin), std::min(rowCount() - 1, range.second + kAskMargin)};
}

void CleanupQueueList::recheck() {
    if (m_rows.empty())
        return;
    const auto [first, last] = askedRows();
    std::vector<std::string> paths;
    paths.reserve(std::size_t(last - first + 1));
    // Only the paths near the view are sent, so a long queue is not checked all at once.
    for (int i = first; i <= last; ++i)
        paths.push_back(m_rows[std::size_t(i)].path);
    m_model.recheckCleanupRejections(paths);
}

bool CleanupQueueList::event(QEvent* event) {
    // The window came to the front: what changed on the disk meanwhile shows.
    if (event->type() == QEvent::WindowActivate)
        recheck();
    return RowCanvas::event(event);
}

void CleanupQueueList::refreshAnswers() {
    // With no rows there is nothing to ask about.
    if (m_rows.empty())
        return;
    const auto [first, last] = askedRows();
    bool heightsChanged = false;
    for (int i = first; i <= last; ++i) {
        CleanupEntryRow& row = m_rows[std::size_t(i)];
        // While an answer is being found again (after a new scan), the row keeps the one it shows.
        const std::optional<std::optional<QString>> answer = m_model.cleanupRejection(row.path);
        if (!answer || *answer == row.rejection)
            continue;
        const std::optional<QString>& rejection = *answer;
        const int before = textHeight(row);
        row.rejection = rejection;
        // A rejection appearing or going changes the row's note, and so possibly its height.
        // Unchanged heights only repaint the row.
        heightsChanged = heightsChanged || textHeight(row) != before;
        updateRow(i);
    }
    // The list is laid out once after the whole loop, rather than once for each changed row.
    if (heightsChanged)
        relayout();
}

namespace {

// The text heights of a row by its note, measured once for a whole list rather than for each row.
struct TextHeights {
    int plain;
    int rejection;
    int keptCopy;

    // plain is the name, spacing and path stacked. The other two heights add another spacing and
    // that note's line.
    TextHeights()
        : plain(QFontMetrics(nameFont()).height() + CleanupQueueList::kTextSpacing +
                QFontMetrics(pathFont()).height())
        , rejection(plain + CleanupQueueList::kTextSpacing +
                    QFontMetrics(noteFont(CleanupEntryRow::Note::rejection)).height())
        , keptCopy(plain + CleanupQueueList::kTextSpacing +
                   QFontMetrics(noteFont(CleanupEntryRow::Note::keptCopy)).height()) {}

    [[nodiscard]] int of(const CleanupEntryRow& row) const {
        switch (row.note()) {
        case CleanupEntryRow::Note::none:
            return plain;
        case CleanupEntryRow::Note::rejection:
            return rejection;
        case CleanupEntryRow::Note::keptCopy:
            return keptCopy;
        }
        // Reached only for a value outside the enum, which gets the plain height.
        return plain;
    }
};

} // namespace

int CleanupQueueList::textHeight(const CleanupEntryRow& row) const {
    // The font metrics are measured again on each call. relayout() builds one TextHeights for the
    // whole list instead.
    return TextHeights().of(row);
}

void CleanupQueueList::relayout() {
    const TextHeights text;
    std::vector<int> heights;
    heights.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // A row is as tall as the tallest of its text stack, the remove button and the symbol.
        const int content = std::max({text.of(m_rows[i]), kRemoveHeight, kSymbolSize});
        // Every row but the last ends with its one-pixel rule.
        heights.push_back(2 * kPadding + content + (i + 1 < m_rows.size() ? 1 : 0));
    }
    setRowHeights(std::move(heights));
}

CleanupQueueList::Layout CleanupQueueList::layoutOf(int row, const QRect& rect) const {
    const CleanupEntryRow& entry = m_rows[std::size_t(row)];
    const bool last = row + 1 == rowCount();
    // The one pixel of the rule is kept out of the content, so the row's parts are centred above
    // it.
    const QRect content = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding - (last ? 0 : 1));
    const int middle = content.center().y();
    Layout layout;
    // The symbol's frame is kSymbolFrame wide, and paintRow centres the kSymbolSize icon within
    // it.
    layout.symbol = QRect(content.left(), middle - kSymbolSize / 2, kSymbolFrame, kSymbolSize);
    layout.remove =
        QRect(content.right() + 1 - kRemoveWidth, middle - kRemoveHeight / 2, kRemoveWidth, kRemoveHeight);
    layout.size =
        QRect(layout.remove.left() - kSpacing - kSizeWidth, content.top(), kSizeWidth, content.height());
    const int textLeft = layout.symbol.right() + 1 + kSpacing;
    // The texts end kSpacing + kMinimumGap + kSpacing before the size, which keeps a fixed gap
    // before the size column.
    const int textRight = layout.size.left() - kSpacing - kMinimumGap - kSpacing;
    const int textWidth = std::max(0, textRight - textLeft);
    // The text block is centred using the row's own height, so a row with a note starts higher
    // than one without.
    int y = middle - textHeight(entry) / 2;
    const int nameHeight = QFontMetrics(nameFont()).height();
    layout.name = QRect(textLeft, y, textWidth, nameHeight);
    y += nameHeight + kTextSpacing;
    const int pathHeight = QFontMetrics(pathFont()).height();
    layout.path = QRect(textLeft, y, textWidth, pathHeight);
    y += pathHeight + kTextSpacing;
    // The note rect stays empty without a note, and paintRow and rowToolTip rely on that
    // emptiness.
    if (entry.note() != CleanupEntryRow::Note::none)
        layout.note = QRect(textLeft, y, textWidth, QFontMetrics(noteFont(entry.note())).height());
    layout.item =
        QRect(QPoint(layout.symbol.left(), content.top()), QPoint(layout.size.right(), content.bottom()))
            .adjusted(-kRingRoom, -kRingRoom, kRingRoom, kRingRoom);
    return layout;
}

void CleanupQueueList::paintBackground(QPainter& painter, const QRect&) const {
    // An empty queue draws no frame.
    if (m_rows.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the one-pixel stroke on whole pixels inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, Appearance::role(ColorRole::surface));
    painter.strokePath(shape, QPen(Appearance::role(ColorRole::border), 1));
    painter.restore();
}

void CleanupQueueList::paintRow(QPainter& painter, int row, const QRect& rect) const {
    const CleanupEntryRow& entry = m_rows[std::size_t(row)];
    const Layout layout = layoutOf(row, rect);
    const QColor amber = Appearance::color(Paper::amber());

    Icons::paint(painter, entry.symbol(),
                 QRectF(layout.symbol.center().x() + 0.5 - kSymbolSize / 2.0, layout.symbol.top(),
                        kSymbolSize, kSymbolSize),
                 entry.isProtected() ? amber : Appearance::role(ColorRole::accent));
    drawLine(painter, layout.name, nameFont(), Appearance::role(ColorRole::ink), entry.name, Qt::ElideMiddle);
    drawLine(painter, layout.path, pathFont(), Appearance::role(ColorRole::muted), entry.shownPath,
             Qt::ElideMiddle);
    if (!layout.note.isEmpty()) {
        const bool rejected = entry.note() == CleanupEntryRow::Note::rejection;
        drawLine(painter, layout.note, noteFont(entry.note()),
                 rejected ? amber : Appearance::role(ColorRole::muted), entry.noteText(), Qt::ElideRight);
    }

    painter.setFont(sizeFont());
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.drawText(layout.size, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                     ViewText::elided(QFontMetrics(sizeFont()), entry.size, Qt::ElideRight, kSizeWidth));

    // The cross is at full strength while removable, faded to 0.4 while waiting, and at 0.6 while
    // pressed.
    double opacity = m_removable ? 1.0 : 0.4;
    if (isPressed(row, removeTarget))
        opacity = 0.6;
    const QColor remove = Appearance::role(
        isHovered(row, removeTarget) && m_removable ? ColorRole::ink : ColorRole::muted, opacity);
    Icons::paint(painter, QStringLiteral("xmark"),
                 QRectF(layout.remove.center().x() + 0.5 - kRemoveSymbol / 2.0,
                        layout.remove.center().y() + 0.5 - kRemoveSymbol / 2.0, kRemoveSymbol, kRemoveSymbol),
                 remove);

    if (row + 1 < rowCount()) {
        // Up to the list's border line, not over it.
        painter.fillRect(
            QRect(rect.left() + kDividerInset, rect.bottom(), rect.width() - kDividerInset - 1, 1),
            Appearance::role(ColorRole::border));
    }
}

std::vector<RowCanvas::Target> CleanupQueueList::targets(int row, const QRect& rect) const {
    const Layout layout = layoutOf(row, rect);
    return {Target{itemTarget, layout.item, true, {}},
            Target{removeTarget, layout.remove, m_removable, QStringLiteral("Remove from Cleanup")}};
}

void CleanupQueueList::activate(int row, int kind) {
    if (kind != removeTarget || row < 0 || row >= rowCount())
        return;
    // The controller refuses while staging or cleaning.
    const std::string path = m_rows[std::size_t(row)].path;
    m_model.removeFromQueue(path);
}

QString CleanupQueueList::rowToolTip(int row, const QRect& rect, const QPoint& point) const {
    const Layout layout = layoutOf(row, rect);
    const CleanupEntryRow& entry = m_rows[std::size_t(row)];
    // The path is checked first, then the note, then the name; the symbol, size and button show no
    // tooltip.
    if (layout.path.contains(point))
        return entry.shownPath;
    if (layout.note.contains(point))
        return entry.noteText();
    if (layout.name.contains(point))
        return entry.name;
    return {};
}

QString CleanupQueueList::accessibleTargetText(int row, const Target& target) const {
    if (row < 0 || row >= rowCount())
        return RowCanvas::accessibleTargetText(row, target);
    const QString& name = m_rows[std::size_t(row)].name;
    if (target.kind == itemTarget)
        return name;
    // The button names its row, as in "Remove report.pdf from Cleanup".
    return QStringLiteral("Remove ") + name + QStringLiteral(" from Cleanup");
}

QString CleanupQueueList::accessibleTargetDescription(int row, const Target& target) const {
    if (row < 0 || row >= rowCount())
        return {};
    const CleanupEntryRow& entry = m_rows[std::size_t(row)];
    // The folder is given without a root.
    const QString folder = holdingFolderText(entry.path, nullptr);
    if (target.kind != itemTarget)
        return folder;
    QStringList parts;
    // The item reads its folder, size and note, joined with commas, and empty parts are left out.
    for (const QString& part : {folder, entry.size, entry.noteText()})
        if (!part.isEmpty())
            parts.push_back(part);
    return parts.join(QStringLiteral(", "));
}

void CleanupQueueList::contextMenuEvent(QContextMenuEvent* event) {
    const int row = rowAt(event->pos().y());
    // A press below the last row opens no menu.
    if (row < 0)
        return;
    // The path is painted, so it cannot be selected: it is copied from here instead.
    const std::string path = m_rows[std::size_t(row)].path;
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed, so each right-click leaves nothing behind.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Copy Path"), this, [this, path] {
        // The queue is searched again when the action runs, so an entry removed while the menu was
        // open copies nothing.
        for (const CleanupEntry& entry : m_model.queue()) {
            if (entry.node.path == path) {
                m_model.copyPath(entry.node);
                return;
            }
        }
    });
    // popup() returns at once, which is why the menu is a heap object that deletes itself.
    menu->popup(event->globalPos());
}

} // namespace ambertrove
