/*
 * Keeps a list of categories with one lock flag per row, each flag asked of a test the caller
 * supplies. setCategories resets the model only when the list differs from the one shown. An equal
 * list goes through refreshLocks instead, which asks the test again and emits dataChanged for
 * LockedRole on just the rows whose flag moved.
 */
#include "category_lock_model.h"

namespace orvane {

void CategoryLockModel::setCategories(QList<MediaCategory> categories, const LockTest &isLocked)
{
    // An equal list causes no model reset, so the view keeps its rows and delegates, and only lock
    // flags can differ.
    if (categories == m_categories) {
        refreshLocks(isLocked);
        return;
    }
    beginResetModel();
    m_categories = std::move(categories);
    m_locked.clear();
    // m_locked stays aligned with m_categories, one flag per row in the same order, which data()
    // and refreshLocks both rely on.
    m_locked.reserve(m_categories.size());
    for (const MediaCategory &category : std::as_const(m_categories))
        m_locked.append(isLocked(category));
    endResetModel();
}

void CategoryLockModel::refreshLocks(const LockTest &isLocked)
{
    const QList<int> roles{LockedRole};
    for (int row = 0; row < m_categories.size(); ++row) {
        const bool locked = isLocked(m_categories.at(row));
        // Unchanged rows emit nothing; toggling one category among 50 emits a single dataChanged
        // for that row.
        if (locked == m_locked.at(row))
            continue;
        m_locked[row] = locked;
        emit dataChanged(index(row), index(row), roles);
    }
}

int CategoryLockModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_categories.size());
}

QVariant CategoryLockModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MediaCategory &category = m_categories.at(index.row());
    switch (role) {
    case CategoryIdRole:
        return category.categoryId;
    case NameRole:
        return category.name;
    case LockedRole:
        return m_locked.at(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> CategoryLockModel::roleNames() const
{
    return {{CategoryIdRole, "categoryId"}, {NameRole, "name"}, {LockedRole, "locked"}};
}

} // namespace orvane
