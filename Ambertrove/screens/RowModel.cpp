/*
 * Serves a flat list from a row count and three per-row text callbacks; reset replaces all four
 * inside a model reset, so views drop every index and ask again, and a callback left empty makes
 * its role answer nothing.
 */
#include "screens/RowModel.hpp"

namespace ambertrove {

RowModel::RowModel(QObject* parent)
    : QAbstractListModel(parent) {}

void RowModel::reset(int rows, Text display, Text toolTip, Text description) {
    beginResetModel();
    m_rows = rows;
    m_display = std::move(display);
    m_toolTip = std::move(toolTip);
    m_description = std::move(description);
    endResetModel();
}

int RowModel::rowCount(const QModelIndex& parent) const {
    // Any valid parent gets zero rows, which keeps the model a flat list with no children.
    return parent.isValid() ? 0 : m_rows;
}

QVariant RowModel::data(const QModelIndex& index, int role) const {
    // Invalid indexes and rows at or past the count answer an empty value.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    if (role == Qt::DisplayRole && m_display)
        return m_display(index.row());
    if (role == Qt::ToolTipRole && m_toolTip)
        return m_toolTip(index.row());
    if (role == Qt::AccessibleDescriptionRole && m_description)
        return m_description(index.row());
    return {};
}

} // namespace ambertrove
