#pragma once

#include "catalog_models.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>

namespace orvane {

// One drawable programme of a guide row, laid out in grid coordinates (the channel column included).
struct GuideCell
{
    EpgProgram program;
    QString title; // clamped: a 64 KiB title must not reach the text layout
    qreal left = 0;
    qreal width = 0;
    bool onAir = false;
    QString timeText;

    qreal right() const { return left + width; }
};

// The cells of one row that lie in the grid's current horizontal range: as the range moves, cells leave
// and enter at the ends, so a row only ever instantiates what is around the visible time.
class GuideRowCells : public QAbstractListModel
{
    Q_OBJECT

  public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        LeftRole,
        WidthRole,
        OnAirRole,
        TimeRole,
        IndexRole,
        FocusedRole
    };

    using QAbstractListModel::QAbstractListModel;

    void setCells(QList<GuideCell> cells, qreal fromX, qreal toX);
    void setRange(qreal fromX, qreal toX);
    void setFocused(int cellIndex);

    const QList<GuideCell> &cells() const { return m_cells; }
    // The cells the model shows now: [first, end).
    int first() const { return m_first; }
    int end() const { return m_end; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    std::pair<int, int> span(qreal fromX, qreal toX) const;
    void notifyCell(int cellIndex);

    QList<GuideCell> m_cells; // by start time
    int m_first = 0;
    int m_end = 0;
    int m_focused = -1;
};

struct GuideRow
{
    ChannelItem channel;
    QString normalizedId;
    GuideRowCells *cells = nullptr; // owned by the rows model
};

// The channels of the guide, one row each.
class GuideRowsModel : public QAbstractListModel
{
    Q_OBJECT

  public:
    enum Role { NameRole = Qt::UserRole + 1, LogoRole, CellsRole, ChannelFocusedRole };

    using QAbstractListModel::QAbstractListModel;

    void replace(QList<GuideRow> rows);
    void setChannelFocused(int row);
    const QList<GuideRow> &rows() const { return m_rows; }
    const GuideRow *at(int row) const { return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    QList<GuideRow> m_rows;
    int m_channelFocused = -1;
};

} // namespace orvane
