/*
 * Implements the two list models behind the guide grid: a per-row model that exposes only the part
 * of a row's cells overlapping a horizontal pixel range, and an outer model with one entry per
 * channel whose cells role hands QML that row's cell model. setCells replaces a row's cells and
 * recomputes its slice, after which setRange moves the slice by removing and inserting rows at its
 * ends so the delegates in the overlap survive. Focus is kept as an index into the full cell list,
 * and a focus change raises dataChanged only for cells inside the slice.
 */
#include "epg_guide_models.h"

#include <QObject>

namespace orvane {

// Answers [first, end) in full-list indices. first skips cells whose right edge is at or before
// fromX, and end stops at the first cell starting at or after toX. With cells 0–90, 90–180 and
// 180–270 and the range [100, 150), this gives {1, 2}.
std::pair<int, int> GuideRowCells::span(qreal fromX, qreal toX) const
{
    // Cells are sorted by start; overlapping guide data may leave a few extra cells inside the span.
    const int n = int(m_cells.size());
    int first = 0;
    while (first < n && m_cells[first].right() <= fromX)
        ++first;
    // The end scan starts at first, so end is never below first and an empty range gives first ==
    // end.
    int end = first;
    while (end < n && m_cells[end].left < toX)
        ++end;
    return {first, end};
}

void GuideRowCells::setCells(QList<GuideCell> cells, qreal fromX, qreal toX)
{
    beginResetModel();
    m_cells = std::move(cells);
    // A focus index into the previous list would point at an unrelated cell, so the focus is
    // cleared with the data.
    m_focused = -1;
    std::tie(m_first, m_end) = span(fromX, toX);
    endResetModel();
}

void GuideRowCells::setRange(qreal fromX, qreal toX)
{
    const auto [first, end] = span(fromX, toX);
    if (first == m_first && end == m_end)
        return;
    // The new span shares no cell with the shown one, or nothing is shown, so the whole slice is
    // removed and the new one inserted.
    if (first >= m_end || end <= m_first || m_first == m_end) {
        // No cell in common: a jump.
        if (m_end > m_first) {
            beginRemoveRows({}, 0, m_end - m_first - 1);
            m_first = m_end = first;
            endRemoveRows();
        }
        // Set again so that an empty old slice also starts at `first` before the insert.
        m_first = m_end = first;
        if (end > first) {
            beginInsertRows({}, 0, end - first - 1);
            m_end = end;
            endInsertRows();
        }
        return;
    }
    // Cells leave and enter at the two ends only, so the delegates in between stay.
    if (first > m_first) {
        beginRemoveRows({}, 0, first - m_first - 1);
        m_first = first;
        endRemoveRows();
    } else if (first < m_first) {
        beginInsertRows({}, 0, m_first - first - 1);
        m_first = first;
        endInsertRows();
    }
    // The tail offsets use the already moved m_first. For shown [5, 10) and new [7, 12): rows 0–1
    // go, m_first becomes 7, then rows 3–4 are inserted.
    if (end < m_end) {
        beginRemoveRows({}, end - m_first, m_end - m_first - 1);
        m_end = end;
        endRemoveRows();
    } else if (end > m_end) {
        beginInsertRows({}, m_end - m_first, end - m_first - 1);
        m_end = end;
        endInsertRows();
    }
}

void GuideRowCells::notifyCell(int cellIndex)
{
    // Cells outside the slice have no delegate, and the -1 of "no focus" is skipped here.
    if (cellIndex >= m_first && cellIndex < m_end) {
        const QModelIndex i = index(cellIndex - m_first);
        emit dataChanged(i, i, {FocusedRole});
    }
}

void GuideRowCells::setFocused(int cellIndex)
{
    if (cellIndex == m_focused)
        return;
    const int old = m_focused;
    m_focused = cellIndex;
    notifyCell(old);
    notifyCell(cellIndex);
}

int GuideRowCells::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_end - m_first;
}

QVariant GuideRowCells::data(const QModelIndex &index, int role) const
{
    // Maps the view row back to a full-list index, which IndexRole and FocusedRole both use.
    const int i = m_first + index.row();
    if (!index.isValid() || i < m_first || i >= m_end)
        return {};
    const GuideCell &cell = m_cells[i];
    switch (role) {
    case TitleRole:
        return cell.title;
    case LeftRole:
        return cell.left;
    case WidthRole:
        return cell.width;
    case OnAirRole:
        return cell.onAir;
    case TimeRole:
        return cell.timeText;
    case IndexRole:
        return i;
    case FocusedRole:
        return i == m_focused;
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideRowCells::roleNames() const
{
    return {{TitleRole, "title"},        {LeftRole, "cellLeft"}, {WidthRole, "cellWidth"},
            {OnAirRole, "onAir"},        {TimeRole, "timeText"}, {IndexRole, "cellIndex"},
            {FocusedRole, "cellFocused"}};
}

void GuideRowsModel::replace(QList<GuideRow> rows)
{
    beginResetModel();
    // The old rows are moved into a local so that their cell models can still be reached after the
    // reset.
    const QList<GuideRow> old = std::move(m_rows);
    m_rows = std::move(rows);
    // Row indices of the previous list no longer apply, so the channel focus is cleared.
    m_channelFocused = -1;
    endResetModel();
    // Delegates of the old rows may still be torn down in this turn of the event loop.
    for (const GuideRow &row : old)
        row.cells->deleteLater();
}

void GuideRowsModel::setChannelFocused(int row)
{
    if (row == m_channelFocused)
        return;
    const int old = m_channelFocused;
    m_channelFocused = row;
    // Both the row losing and the row gaining the focus are refreshed, and -1 or out-of-range rows
    // are skipped.
    for (int r : {old, row}) {
        if (r >= 0 && r < m_rows.size())
            emit dataChanged(index(r), index(r), {ChannelFocusedRole});
    }
}

int GuideRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GuideRowsModel::data(const QModelIndex &index, int role) const
{
    const GuideRow *row = at(index.row());
    if (!row)
        return {};
    switch (role) {
    case NameRole:
        // Channel names reach the view cut to 200 characters.
        return row->channel.name.left(200);
    case LogoRole:
        return row->channel.logoUrl.value_or(QString());
    case CellsRole:
        return QVariant::fromValue<QObject *>(row->cells);
    case ChannelFocusedRole:
        return index.row() == m_channelFocused;
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideRowsModel::roleNames() const
{
    return {{NameRole, "name"},
            {LogoRole, "logoUrl"},
            {CellsRole, "cells"},
            {ChannelFocusedRole, "channelFocused"}};
}

} // namespace orvane
