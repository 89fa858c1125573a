/*
 * Paints every cell of the file table by hand instead of through the style: the row's backing
 * (selection tint or alternate shading), a folder or document symbol before names, the cell's text
 * shortened to fit and, for listings that reach below the focused folder, the muted folder after
 * the name. All content comes from the FileTableModel behind the index, through text(),
 * folderText() and isDirectory(). The dimmed flag set by the table view halves the opacity of
 * everything except the focus ring. Rows have one fixed height, matching the view's fixed vertical
 * header.
 */
#include "explore/FileTableDelegate.hpp"

#include "explore/FileTableModel.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"
#include "widgets/ViewText.hpp"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>

namespace ambertrove {

namespace {
QFont cellFont() {
    return ViewText::font(11);
}
} // namespace

FileTableDelegate::FileTableDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

// Width 0 leaves column widths to the header; the fixed height means rows are never measured.
QSize FileTableDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, kRowHeight};
}

void FileTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // Cells of any other model are left unpainted.
    const auto* model = qobject_cast<const FileTableModel*>(index.model());
    if (!model)
        return;
    // Saving and restoring keeps the opacity, pen, font and antialiasing of this cell from leaking
    // into the next one painted with the same painter.
    painter->save();
    if (m_dimmed)
        painter->setOpacity(0.5);
    const bool selected = option.state & QStyle::State_Selected;
    // The selection tint wins over the shading; the odd rows (1, 3, 5 …) get the panel shade.
    if (selected)
        painter->fillRect(option.rect, Appearance::role(ColorRole::accent, 0.28));
    else if (index.row() % 2 == 1)
        painter->fillRect(option.rect, Appearance::role(ColorRole::panel, 0.6));
    const QColor ink = Appearance::role(ColorRole::ink);
    // The text box loses 4 pixels on each side: a 100-pixel cell gives a 92-pixel box.
    QRect box = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    if (index.column() == FileTableModel::name) {
        const QString symbol =
            model->isDirectory(index.row()) ? QStringLiteral("folder.fill") : QStringLiteral("doc");
        const QRectF icon(box.left(), box.center().y() - kIcon / 2.0 + 0.5, kIcon, kIcon);
        painter->setRenderHint(QPainter::Antialiasing);
        Icons::paint(*painter, symbol, icon, ink);
        // The name starts 18 pixels into the box: the 13-pixel symbol plus a 5-pixel gap.
        box.setLeft(box.left() + kIcon + 5);
    }
    const bool number = index.column() == FileTableModel::size || index.column() == FileTableModel::items;
    painter->setFont(cellFont());
    painter->setPen(ink);
    const QFontMetrics metrics(cellFont());
    constexpr int kLine = Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine;
    const QString text = model->text(index.row(), index.column());
    const QString folder =
        index.column() == FileTableModel::name ? model->folderText(index.row()) : QString();
    if (folder.isEmpty()) {
        // Names are shortened in the middle so both ends stay readable; other texts lose their
        // end.
        painter->drawText(
            box, (number ? Qt::AlignRight : Qt::AlignLeft) | kLine,
            ViewText::elided(metrics, text,
                             index.column() == FileTableModel::name ? Qt::ElideMiddle : Qt::ElideRight,
                             box.width()));
    } else {
        // The name comes first and keeps its whole text where it can; the folder keeps at least a third
        // of the cell (its start and its own name, when shortened in its middle).
        const int nameWidth = metrics.horizontalAdvance(text);
        const int folderWidth = metrics.horizontalAdvance(folder);
        // Example: a 300-pixel box, a 150-pixel name and a 200-pixel folder: the folder reserves
        // min(200, 100) = 100, so the name may take 300 − 10 − 100 = 190 and keeps all 150; the
        // folder starts at 160 and is shortened to 140. A 250-pixel name would be cut to 190,
        // leaving the folder its 100.
        const int nameRoom = std::max(
            0, std::min(nameWidth, box.width() - kFolderGap - std::min(folderWidth, box.width() / 3)));
        const QString name = ViewText::elided(metrics, text, Qt::ElideMiddle, nameRoom);
        painter->drawText(box, Qt::AlignLeft | kLine, name);
        const QRect folderBox =
            box.adjusted(std::min(box.width(), metrics.horizontalAdvance(name) + kFolderGap), 0, 0, 0);
        painter->setPen(Appearance::role(ColorRole::muted));
        painter->drawText(folderBox, Qt::AlignLeft | kLine,
                          ViewText::elided(metrics, folder, Qt::ElideMiddle, folderBox.width()));
    }
    // The keyboard's row wears the focus ring, drawn cell by cell: its top and bottom, and its ends in the
    // first and last columns.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view && view->hasFocus() && view->currentIndex().row() == index.row()) {
        // Half the pen width inward, so the lines lie inside the cell and are not covered by
        // neighbouring rows.
        const QRectF cell = QRectF(option.rect).adjusted(0, FocusRing::kWidth / 2, 0, -FocusRing::kWidth / 2);
        // The ring is drawn at full strength even in a dimmed table.
        painter->setOpacity(1.0);
        painter->setPen(QPen(FocusRing::colour(), FocusRing::kWidth));
        painter->drawLine(cell.topLeft(), cell.topRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        const qreal inset = FocusRing::kWidth / 2;
        if (index.column() == 0)
            painter->drawLine(cell.topLeft() + QPointF(inset, 0), cell.bottomLeft() + QPointF(inset, 0));
        if (index.column() == model->columnCount() - 1)
            painter->drawLine(cell.topRight() - QPointF(inset, 0), cell.bottomRight() - QPointF(inset, 0));
    }
    painter->restore();
}

} // namespace ambertrove
