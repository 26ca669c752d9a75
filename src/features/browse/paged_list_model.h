#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>

#include <utility>

namespace orvane {

// A list model filled page by page: a first page replaces the rows, every further page is inserted at the
// end, so a view keeps its delegates and scroll position while it pages. `Roles` provides
// `static QHash<int, QByteArray> names()` and `static QVariant data(const T &row, int role)`.
template <typename T, typename Roles> class PagedListModel : public QAbstractListModel
{
  public:
    using QAbstractListModel::QAbstractListModel;

    void replace(QList<T> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    void append(QList<T> rows)
    {
        if (rows.isEmpty())
            return;
        const int first = int(m_rows.size());
        beginInsertRows({}, first, first + int(rows.size()) - 1);
        m_rows.append(std::move(rows));
        endInsertRows();
    }
    void clear()
    {
        if (!m_rows.isEmpty())
            replace({});
    }
    // Tells views that `roles` of every row may have changed (data held outside the rows).
    void refreshRoles(const QList<int> &roles)
    {
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1), roles);
    }

    const QList<T> &rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }
    const T *at(int row) const { return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const T *row = at(index.row());
        return row ? Roles::data(*row, role) : QVariant();
    }
    QHash<int, QByteArray> roleNames() const override { return Roles::names(); }

  private:
    QList<T> m_rows;
};

} // namespace orvane
