/*
 * Draws a proportional bar of bytes per file category, with a legend of dots, names and sizes
 * beneath it. fileTypeBlocks() turns a category-to-bytes map into ordered blocks with x positions
 * and widths. FileTypeSummary keeps the map and lays the blocks out over its current width to
 * paint the bar. It reuses the same blocks, laid out at width zero, for the legend lines, the
 * preferred height and the accessible description, so the bar, the painted legend and what a
 * reader hears all come from one list.
 */
#include "shell/FileTypeSummary.hpp"

#include "model/Formatting.hpp"
#include "theme/Paper.hpp"
#include "widgets/AccessibleItems.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ViewText.hpp"

#include "platform/Saturating.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ambertrove {

namespace {
constexpr int kLegendGap = 8;

QFont legendFont() {
    return ViewText::font(11);
}

QString text(std::string_view value) {
    // The length is passed explicitly because a string_view need not end in a terminator.
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

QColor dotColor(FileCategory category) {
    // The colour follows the category's place in kAllFileCategories, so a category keeps its
    // colour whatever others are present. A category not in that list, or one past the end of the
    // palette, gets the palette's last colour.
    const auto found = std::find(kAllFileCategories.begin(), kAllFileCategories.end(), category);
    const std::size_t index = found == kAllFileCategories.end()
                                  ? Paper::dots().size() - 1
                                  : std::size_t(found - kAllFileCategories.begin());
    return Paper::dots()[std::min(index, Paper::dots().size() - 1)];
}

const QString& emptyText() {
    // One shared string serves both the painted empty legend and the accessible description.
    static const QString kText = QStringLiteral("No files measured yet");
    return kText;
}
} // namespace

std::vector<FileTypeBlock> fileTypeBlocks(const std::map<FileCategory, std::int64_t>& totals, double width) {
    // Every entry counts toward the total, even one that gets no block below (fewer than 1 byte,
    // or a category absent from kAllFileCategories), so the blocks may not reach the full width.
    std::int64_t sum = 0;
    for (const auto& [category, bytes] : totals)
        sum = Saturating::add(sum, bytes);
    // A total of 0 or 1 divides by 1, so an empty map never divides by zero.
    const double denominator = sum > 1 ? double(sum) : 1.0;
    std::vector<FileTypeBlock> blocks;
    // Blocks follow the order of kAllFileCategories, not the map's order, and only categories with
    // at least one byte get a block.
    for (FileCategory category : kAllFileCategories) {
        const auto found = totals.find(category);
        if (found != totals.end() && found->second >= 1)
            blocks.push_back({category, found->second, 0, 0});
    }
    // Blocks are separated by 1-pixel gaps, which are taken out of the width first. For width 101
    // with totals of 300 and 100 bytes, one gap leaves 100: the blocks are x 0 width 75 and x 76
    // width 25, ending at 101.
    const double gaps = blocks.empty() ? 0.0 : double(blocks.size() - 1);
    // When the widget is narrower than the gaps, every block gets width 0, but x still steps by 1.
    const double shared = std::max(width - gaps, 0.0);
    double x = 0;
    for (FileTypeBlock& block : blocks) {
        block.x = x;
        block.width = shared * double(block.bytes) / denominator;
        x += block.width + 1;
    }
    return blocks;
}

FileTypeSummary::FileTypeSummary(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(legendFont());
    // A reader gets the legend's lines (the bar draws the same figures).
    setAccessibleFigureRole(this, QAccessible::Chart);
    setAccessibleName(QStringLiteral("File types"));
    // Set at construction too, so a reader gets the empty text before any totals arrive.
    setAccessibleDescription(legend().join(QLatin1Char('\n')));
}

void FileTypeSummary::setTotals(const std::map<FileCategory, std::int64_t>& totals) {
    // Unchanged totals return early. Otherwise the number of legend lines, and with it the
    // preferred height, may change, hence updateGeometry().
    if (m_totals == totals)
        return;
    m_totals = totals;
    setAccessibleDescription(legend().join(QLatin1Char('\n')));
    updateGeometry();
    update();
}

std::vector<FileTypeBlock> FileTypeSummary::blocks() const {
    return fileTypeBlocks(m_totals, width());
}

QStringList FileTypeSummary::legend() const {
    QStringList lines;
    // Width 0 because only the categories and byte counts are used here, not the positions.
    for (const FileTypeBlock& block : fileTypeBlocks(m_totals, 0))
        lines << text(displayName(block.category)) + QStringLiteral(": ") +
                     QString::fromStdString(formattedBytes(block.bytes));
    if (lines.isEmpty())
        lines << emptyText();
    return lines;
}

int FileTypeSummary::lineHeight() const {
    // Each line is tall enough for both the text and the dot.
    return std::max(QFontMetrics(legendFont()).height(), kDot);
}

QSize FileTypeSummary::sizeHint() const {
    // At least one line is counted, for the empty text; each line adds kSpacing plus lineHeight()
    // below the bar.
    const qsizetype lines = std::max<qsizetype>(1, fileTypeBlocks(m_totals, 0).size());
    return {160, kBarHeight + int(lines) * (kSpacing + lineHeight())};
}

QSize FileTypeSummary::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void FileTypeSummary::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<FileTypeBlock> laidOut = blocks();

    painter.save();
    QPainterPath capsule;
    // Clipping to a capsule with a radius of half the bar height rounds the outer ends of the
    // first and last blocks; save/restore keeps the legend unclipped.
    capsule.addRoundedRect(QRectF(0, 0, width(), kBarHeight), kBarHeight / 2.0, kBarHeight / 2.0);
    painter.setClipPath(capsule);
    for (const FileTypeBlock& block : laidOut)
        painter.fillRect(QRectF(block.x, 0, block.width, kBarHeight), dotColor(block.category));
    painter.restore();

    const QFontMetrics metrics(legendFont());
    const QColor muted = Appearance::role(ColorRole::muted);
    painter.setFont(legendFont());
    int top = kBarHeight + kSpacing;
    // With no blocks, the muted empty text stands in for the legend below the blank bar area.
    if (laidOut.empty()) {
        painter.setPen(muted);
        painter.drawText(QRect(0, top, width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                         ViewText::elided(metrics, emptyText(), Qt::ElideRight, width()));
        return;
    }
    for (const FileTypeBlock& block : laidOut) {
        const QRect line(0, top, width(), lineHeight());
        painter.setPen(Qt::NoPen);
        painter.setBrush(dotColor(block.category));
        // The dot is centred on the line, nudged down by 1 pixel.
        painter.drawEllipse(QRectF(0, line.center().y() + 1 - kDot / 2.0, kDot, kDot));
        const QString bytes = QString::fromStdString(formattedBytes(block.bytes));
        // The byte figure keeps its width, capped at the widget's. The name gets what remains
        // between the dot and a gap before the figure; it is elided and never given a negative
        // width.
        const int bytesWidth = std::min(width(), metrics.horizontalAdvance(bytes));
        painter.setPen(muted);
        painter.drawText(QRect(width() - bytesWidth, top, bytesWidth, line.height()),
                         Qt::AlignRight | Qt::AlignVCenter, bytes);
        const int nameLeft = kDot + kLegendGap;
        const int nameWidth = std::max(0, width() - bytesWidth - kLegendGap - nameLeft);
        painter.drawText(
            QRect(nameLeft, top, nameWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
            ViewText::elided(metrics, text(displayName(block.category)), Qt::ElideRight, nameWidth));
        top += line.height() + kSpacing;
    }
}

} // namespace ambertrove
