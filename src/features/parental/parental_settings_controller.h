#pragma once

#include "app_state.h"
#include "catalog_models.h"
#include "category_lock_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qqmlintegration.h>

#include <optional>

namespace orvane {

class ParentalGate;

// The parental settings page: access to the page, PIN creation, change and removal, and the category locks
// of the active playlist for one kind at a time. The view owns it and calls start() once it is shown.
class ParentalSettingsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool accessGranted READ accessGranted NOTIFY changed)
    Q_PROPERTY(bool accessChecked READ accessChecked NOTIFY changed)
    Q_PROPERTY(QString kind READ kindName NOTIFY changed)
    Q_PROPERTY(orvane::CategoryLockModel *categories READ categoryModel CONSTANT)
    Q_PROPERTY(int categoryCount READ categoryCount NOTIFY changed)
    Q_PROPERTY(bool loadingCategories READ loadingCategories NOTIFY changed)

  public:
    explicit ParentalSettingsController(QObject *parent = nullptr);

    // Tests pass their own state and gate; by default the QML AppState and the shared gate are used.
    void setState(AppState *state);
    void setGate(ParentalGate *gate) { m_gate = gate; }

    bool accessGranted() const { return m_accessGranted; }
    bool accessChecked() const { return m_accessChecked; }
    CatalogKind kind() const { return m_kind; }
    QString kindName() const { return catalogKindName(m_kind); }
    const QList<MediaCategory> &categories() const { return m_model.categories(); }
    CategoryLockModel *categoryModel() { return &m_model; }
    int categoryCount() const { return m_model.rowCount(); }
    bool loadingCategories() const { return m_loadingCategories; }

    // First display: decides on access and loads, then follows the state's notifications.
    Q_INVOKABLE void start();
    Q_INVOKABLE void selectKind(const QString &kindName);
    Q_INVOKABLE void createPin();
    Q_INVOKABLE void changePin();
    // Runs after the user confirmed the removal.
    Q_INVOKABLE void removePin();
    Q_INVOKABLE void lockNow();
    Q_INVOKABLE void setCategoryLocked(const QString &categoryId, bool locked);

    QCoro::Task<void> _requestAccess();
    QCoro::Task<void> _loadCategories();
    QCoro::Task<void> _createPin(bool announce);
    QCoro::Task<void> _removePin();

  signals:
    void changed();
    // The page must close: access was refused.
    void closeRequested();
    // A new PIN was stored from the Create button.
    void pinCreated();

  private:
    void onStateChanged();
    CategoryLockModel::LockTest lockTest() const;
    AppState *state() const;
    ParentalGate *gate() const;

    bool m_started = false;
    bool m_accessGranted = false;
    bool m_accessChecked = false;
    CatalogKind m_kind = CatalogKind::live;
    CategoryLockModel m_model;
    bool m_loadingCategories = false;
    std::optional<QString> m_lastSourceId;
    int m_seenCatalogRevision = -1;
    // Drops a load that a newer one superseded.
    quint64 m_loadGeneration = 0;
    QPointer<AppState> m_state;
    QPointer<ParentalGate> m_gate;
};

} // namespace orvane
