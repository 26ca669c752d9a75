#pragma once

#include "catalog_models.h"

#include <QAbstractListModel>
#include <QList>
#include <qqmlintegration.h>

#include <functional>

namespace orvane {

// The categories of the parental page with their lock state. Loading the same categories again keeps the
// rows, and a lock change updates only the rows whose state moved, so one toggle redraws one row.
class CategoryLockModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ParentalSettingsController")

  public:
    enum Role { CategoryIdRole = Qt::UserRole + 1, NameRole, LockedRole };
    using LockTest = std::function<bool(const MediaCategory &)>;

    using QAbstractListModel::QAbstractListModel;

    // Shows `categories`, each locked as `isLocked` answers.
    void setCategories(QList<MediaCategory> categories, const LockTest &isLocked);
    // Asks `isLocked` again for every row and announces the rows that changed.
    void refreshLocks(const LockTest &isLocked);

    const QList<MediaCategory> &categories() const { return m_categories; }
    bool isLocked(int row) const { return m_locked.value(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    QList<MediaCategory> m_categories;
    QList<bool> m_locked;
};

} // namespace orvane
