/*
 * Drives the parental settings page. start() subscribes to the AppState's changed signal.
 * onStateChanged decides access once, reloads categories when the active source or catalog
 * revision moves, and refreshes lock flags. Access is granted at once without a PIN or with an
 * unlocked session; otherwise it waits for a verify dialog. Loads carry a generation number, so
 * only the newest one fills the model. PIN creation, change and removal and category locks go
 * through the AppState and the ParentalGate, with QPointer guards for a controller destroyed
 * during an await.
 */
#include "parental_settings_controller.h"

#include "app_database.h"
#include "app_state.h"
#include "app_state_qml.h"
#include "detached_task.h"
#include "parental_gate.h"

#include <QCoro/QCoroFuture>
#include <QTimer>

namespace orvane {

ParentalSettingsController::ParentalSettingsController(QObject *parent) : QObject(parent) {}

void ParentalSettingsController::setState(AppState *state)
{
    m_state = state;
}

AppState *ParentalSettingsController::state() const
{
    return m_state ? m_state.data() : AppStateForeign::instance;
}

ParentalGate *ParentalSettingsController::gate() const
{
    return m_gate ? m_gate.data() : ParentalGate::instance();
}

void ParentalSettingsController::start()
{
    // A second call is ignored, and without any state nothing is connected.
    if (m_started || !state())
        return;
    m_started = true;
    connect(state(), &AppState::changed, this, &ParentalSettingsController::onStateChanged);
    // Run once directly, so the first access check and load happen without waiting for a state
    // change.
    onStateChanged();
}

void ParentalSettingsController::onStateChanged()
{
    AppState *appState = state();
    // Access is decided only on the first pass; later notifications only reload and refresh locks.
    if (!m_accessChecked) {
        m_accessChecked = true;
        if (!appState->hasPin() || appState->parentalUnlocked()) {
            m_accessGranted = true;
        } else {
            // After the first frame, so that the page is on screen under the dialog.
            QTimer::singleShot(0, this, [this] { detach(_requestAccess()); });
        }
        emit changed();
    }
    // Compared with the last loaded source and revision: a change from revision 3 to 4 reloads,
    // while a second notification still at 4 does not.
    if (m_accessGranted && (appState->activeSourceId() != m_lastSourceId ||
                            appState->catalogRevision() != m_seenCatalogRevision)) {
        m_lastSourceId = appState->activeSourceId();
        m_seenCatalogRevision = appState->catalogRevision();
        detach(_loadCategories());
    }
    // Lock states and the PIN status may have changed without a reload: only the rows that moved redraw.
    m_model.refreshLocks(lockTest());
    emit changed();
}

CategoryLockModel::LockTest ParentalSettingsController::lockTest() const
{
    // A load that ends after the state has gone shows every row unlocked.
    const QPointer<AppState> appState = state();
    return [appState](const MediaCategory &category) {
        return appState && appState->isCategoryLocked(category);
    };
}

QCoro::Task<void> ParentalSettingsController::_requestAccess()
{
    QPointer<ParentalSettingsController> self = this;
    const bool ok = co_await gate()->showPinVerifyDialog();
    // The controller may be destroyed while the dialog is open; nothing is touched then.
    if (!self)
        co_return;
    if (!ok) {
        emit closeRequested();
        co_return;
    }
    m_accessGranted = true;
    emit changed();
    // Records the source and revision loaded here, so the next state notification does not start a
    // second load of the same data.
    m_lastSourceId = state()->activeSourceId();
    m_seenCatalogRevision = state()->catalogRevision();
    co_await _loadCategories();
}

QCoro::Task<void> ParentalSettingsController::_loadCategories()
{
    QPointer<ParentalSettingsController> self = this;
    // Each load takes a new generation. If the kind is switched twice quickly, loads 1 and 2 both
    // run; when load 1 ends last, 1 differs from 2 and its categories are dropped.
    const quint64 generation = ++m_loadGeneration;
    const std::optional<QString> sourceId = state()->activeSourceId();
    // With no active source, the list empties at once and the database is not queried.
    if (!sourceId) {
        m_model.setCategories({}, lockTest());
        m_loadingCategories = false;
        emit changed();
        co_return;
    }
    m_loadingCategories = true;
    emit changed();
    const CatalogKind kind = m_kind;
    // Named: g++ 12 destroys some temporaries of a co_await expression twice.
    QFuture<QList<MediaCategory>> loading = state()->database().getCategories(*sourceId, kind);
    QList<MediaCategory> categories = co_await std::move(loading);
    if (!self || generation != m_loadGeneration)
        co_return;
    m_model.setCategories(std::move(categories), lockTest());
    m_loadingCategories = false;
    emit changed();
}

void ParentalSettingsController::selectKind(const QString &kindName)
{
    const CatalogKind kind = catalogKindFromName(kindName);
    // Choosing the kind already shown does nothing, so there is no reload.
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit changed();
    detach(_loadCategories());
}

QCoro::Task<void> ParentalSettingsController::_createPin(bool announce)
{
    QPointer<ParentalSettingsController> self = this;
    const std::optional<QString> pin = co_await gate()->showPinCreateDialog();
    // A cancelled dialog or an empty PIN gives no value, and nothing is stored.
    if (!pin || !self)
        co_return;
    QCoro::Task<void> storing = state()->setPin(*pin);
    co_await std::move(storing);
    if (!self)
        co_return;
    // A newly stored PIN also counts as access to the page.
    m_accessGranted = true;
    emit changed();
    // Only createPin announces; changePin passes false.
    if (announce)
        emit pinCreated();
}

void ParentalSettingsController::createPin()
{
    detach(_createPin(true));
}

void ParentalSettingsController::changePin()
{
    // The old PIN is not asked again: reaching the page already required it.
    detach(_createPin(false));
}

QCoro::Task<void> ParentalSettingsController::_removePin()
{
    QPointer<ParentalSettingsController> self = this;
    co_await state()->resetParental();
    if (self)
        emit changed();
}

void ParentalSettingsController::removePin()
{
    detach(_removePin());
}

void ParentalSettingsController::lockNow()
{
    state()->lockParentalSession();
}

void ParentalSettingsController::setCategoryLocked(const QString &categoryId, bool locked)
{
    for (const MediaCategory &category : m_model.categories()) {
        if (category.categoryId == categoryId) {
            // Writes only when the wanted lock differs from the current one; an id not in the
            // loaded list is ignored.
            if (state()->isCategoryLocked(category) != locked)
                detach(state()->setCategoryLock(category, locked));
            return;
        }
    }
}

} // namespace orvane
