/*
 * Paints one row per support file: its category in a fixed column, its name elided, a note under
 * shared files, its size right-aligned, and a reveal button at the right edge, over a hairline.
 * rowHeight and paintRow both ignore rows outside the file list, giving height 0 and painting
 * nothing. buttons places the single reveal button, and paintRow keeps the size clear of the width
 * that button takes.
 */
#include "screens/SupportFileDelegate.hpp"

#include "applications/AppSupportFile.hpp"
#include "base/PlatformWords.hpp"
#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ViewText.hpp"

#include <QFontMetrics>
#include <QPainter>

namespace ambertrove {

namespace {

constexpr int kPadding = 7;
constexpr int kSpacing = 10;
constexpr int kLineSpacing = 3;
constexpr int kRevealSize = 10;

QFont categoryFont() {
    return ViewText::font(10);
}
QFont nameFont() {
    return ViewText::font(11);
}
QFont sharedFont() {
    return ViewText::font(9);
}
// The desktop's fonts draw their digits at one width.
QFont sizeFont() {
    return ViewText::font(11, QFont::DemiBold);
}

// Built once and reused on each paint.
const QString& sharedText() {
    static const QString text = QStringLiteral("Shared — kept during uninstall");
    return text;
}

} // namespace

SupportFileDelegate::SupportFileDelegate(RowListView* view, const std::vector<AppSupportFile>& files)
    : RowDelegate(view)
    , m_files(files) {}

std::vector<RowButton> SupportFileDelegate::buttons(const QRect& rect, const QModelIndex&) const {
    RowButton button =
        RowButton::bareSymbol(reveal, QStringLiteral("arrow.up.forward.square"), kRevealSize, ColorRole::ink);
    button.toolTip = QString::fromUtf8(PlatformWords::kShowInFileManager);
    // Worked: for a row from x 0 to 299 and a 10-pixel button, the button starts at x 290, so its
    // right edge meets the row's, and it is centered vertically.
    button.rect.moveTopLeft(
        QPoint(rect.right() + 1 - button.rect.width(), rect.center().y() + 1 - button.rect.height() / 2));
    return {button};
}

int SupportFileDelegate::rowHeight(const QModelIndex& index, int) const {
    if (index.row() < 0 || std::size_t(index.row()) >= m_files.size())
        return 0;
    // Worked: a 14-pixel name line and an 11-pixel shared line give 7 + 14 + 3 + 11 + 7 = 42;
    // without the note, 28.
    int texts = QFontMetrics(nameFont()).height();
    if (m_files[std::size_t(index.row())].isShared)
        texts += kLineSpacing + QFontMetrics(sharedFont()).height();
    return kPadding + texts + kPadding;
}

void SupportFileDelegate::paintRow(QPainter& painter, const QRect& rect, const QModelIndex& index,
                                   bool) const {
    if (index.row() < 0 || std::size_t(index.row()) >= m_files.size())
        return;
    const AppSupportFile& file = m_files[std::size_t(index.row())];
    const QRect inner = rect.adjusted(0, kPadding, 0, -kPadding);

    const QFontMetrics categoryMetrics(categoryFont());
    painter.setFont(categoryFont());
    painter.setPen(Appearance::role(ColorRole::muted));
    painter.drawText(QRect(inner.left(), inner.top(), kCategoryWidth, inner.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                     ViewText::elided(categoryMetrics, QString::fromStdString(file.category), Qt::ElideRight,
                                      kCategoryWidth));

    // Room kept for the reveal button and a margin, so the size ends before it.
    const int revealWidth = kRevealSize + 8;
    const QString size = QString::fromStdString(formattedBytes(file.node.allocatedSize));
    const QFontMetrics sizeMetrics(sizeFont());
    const int sizeWidth = sizeMetrics.horizontalAdvance(size);
    // The size's right edge: the inner right edge less that room and the spacing.
    const int sizeRight = inner.right() + 1 - revealWidth - kSpacing;
    painter.setFont(sizeFont());
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.drawText(QRect(sizeRight - sizeWidth, inner.top(), sizeWidth, inner.height()),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, size);

    const int left = inner.left() + kCategoryWidth + kSpacing;
    // On narrow rows the name gets no width rather than a negative one.
    const int width = std::max(0, sizeRight - sizeWidth - kSpacing - left);
    const QFontMetrics nameMetrics(nameFont());
    painter.setFont(nameFont());
    painter.drawText(
        QRect(left, inner.top(), width, nameMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
        ViewText::elided(nameMetrics, QString::fromStdString(file.node.name()), Qt::ElideRight, width));
    // The note goes below the name, in the same column and width.
    if (file.isShared) {
        const QFontMetrics sharedMetrics(sharedFont());
        painter.setFont(sharedFont());
        painter.setPen(Appearance::color(Paper::amber()));
        painter.drawText(
            QRect(left, inner.top() + nameMetrics.height() + kLineSpacing, width, sharedMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
            ViewText::elided(sharedMetrics, sharedText(), Qt::ElideRight, width));
    }

    // The hairline lies over the row's bottom edge.
    painter.fillRect(QRectF(rect.left(), rect.bottom(), rect.width(), 1),
                     Appearance::role(ColorRole::border, 0.5));
}

} // namespace ambertrove
