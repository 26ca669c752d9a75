/*
 * Parental control on the app state: checking a PIN against its stored salt and hash, with a
 * failed-attempt counter and a cooldown, setting or clearing the PIN, opening and closing the
 * unlocked session, and deciding which categories are hidden. verifyPin answers from memory and
 * sends its preference writes off detached, while setPin, resetParental and setCategoryLock await
 * their stores before they touch memory. Every change that can alter what is shown increments
 * m_catalogRevision and then calls notify().
 */
#include "app_state.h"

#include "app_database.h"
#include "detached_task.h"
#include "preferences_service.h"

#include <QCoro/QCoroFuture>

namespace orvane {

PinCheckResult AppState::verifyPin(const QString &pin)
{
    const QDateTime current = now();
    if (m_pinLockedUntil && current < *m_pinLockedUntil) {
        // Seconds are rounded up, so the count never shows zero while locked: 2500 ms left gives 2
        // + 1 = 3, and exactly 3000 ms gives 4.
        const qint64 remainingMs = current.msecsTo(*m_pinLockedUntil);
        return {PinStatus::cooldown, static_cast<int>(remainingMs / 1000) + 1};
    }
    // The cooldown is checked first, so it holds even when no PIN is set at that moment.
    if (!hasPin())
        return {PinStatus::ok, 0};

    // The preference writes are started in order and not awaited, so the answer is immediate.
    if (!ParentalService::verifyPinHash(pin, *m_pinSalt, *m_pinHash)) {
        ++m_pinFailedAttempts;
        // With a limit of N, attempts 1 to N-1 answer wrong and only store the count; attempt N
        // starts the cooldown.
        if (m_pinFailedAttempts < ParentalService::kMaxFailedAttempts) {
            detach(m_prefs.setPinFailedAttempts(m_pinFailedAttempts));
            return {PinStatus::wrong, 0};
        }
        // The counter restarts at zero, so after the cooldown the user again has the full number
        // of attempts.
        m_pinFailedAttempts = 0;
        m_pinLockedUntil = current.addSecs(ParentalService::kCooldownSeconds);
        detach(m_prefs.setPinFailedAttempts(0));
        detach(m_prefs.setPinLockedUntilMs(toEpochMs(*m_pinLockedUntil)));
        return {PinStatus::cooldown, ParentalService::kCooldownSeconds};
    }

    m_pinFailedAttempts = 0;
    m_pinLockedUntil.reset();
    detach(m_prefs.setPinFailedAttempts(0));
    detach(m_prefs.setPinLockedUntilMs(0));
    // An old-format hash can only be replaced here, after a correct entry, because the plain PIN
    // is needed to hash it again; the existing salt is kept.
    if (ParentalService::isLegacyHash(*m_pinHash)) {
        m_pinHash = ParentalService::hashPin(pin, *m_pinSalt);
        detach(m_prefs.setPin(*m_pinHash, *m_pinSalt));
    }
    return {PinStatus::ok, 0};
}

QCoro::Task<void> AppState::setPin(QString pin)
{
    const QString salt = ParentalService::generateSalt();
    const QString hash = ParentalService::hashPin(pin, salt);
    // The new PIN is stored before memory changes, so a failing store leaves the old PIN in force;
    // a fresh salt is made on every call.
    co_await m_prefs.setPin(hash, salt);
    m_pinHash = hash;
    m_pinSalt = salt;
    // A new PIN also closes any open session.
    m_parentalUnlocked = false;
    m_pinFailedAttempts = 0;
    m_pinLockedUntil.reset();
    ++m_catalogRevision;
    notify();
}

QCoro::Task<void> AppState::resetParental()
{
    co_await m_prefs.clearPin();
    // Memory is cleared only after both stores succeed; an error in either leaves the in-memory
    // PIN and locks unchanged.
    co_await m_db.clearAllCategoryLocks();
    m_pinHash.reset();
    m_pinSalt.reset();
    m_parentalUnlocked = false;
    m_categoryLocks.clear();
    m_pinFailedAttempts = 0;
    m_pinLockedUntil.reset();
    ++m_catalogRevision;
    notify();
}

void AppState::lockParentalSession()
{
    // Returning early spares a revision bump and a notification when nothing changes.
    if (!m_parentalUnlocked)
        return;
    m_parentalUnlocked = false;
    ++m_catalogRevision;
    notify();
}

void AppState::unlockParentalSession()
{
    if (m_parentalUnlocked)
        return;
    m_parentalUnlocked = true;
    ++m_catalogRevision;
    notify();
}

bool AppState::isCategoryLocked(const MediaCategory &category) const
{
    if (!hasPin())
        return false;
    const auto explicitLock = m_categoryLocks.constFind(itemKey(category.kind, category.categoryId));
    // An explicit entry decides either way, so a category whose name looks adult stays visible
    // when it is stored as unlocked.
    if (explicitLock != m_categoryLocks.constEnd())
        return explicitLock.value();
    return ParentalService::looksAdult(category.name);
}

QStringList AppState::lockedCategoryIds(const QList<MediaCategory> &categories) const
{
    QStringList ids;
    // The open session is checked here, not in isCategoryLocked, which answers whether a category
    // is locked at all.
    if (!hasPin() || m_parentalUnlocked)
        return ids;
    for (const auto &category : categories) {
        if (isCategoryLocked(category))
            ids.append(category.categoryId);
    }
    return ids;
}

QCoro::Task<void> AppState::setCategoryLock(MediaCategory category, bool locked)
{
    const auto active = activePlaylist();
    if (!active)
        co_return;
    // After a switch of playlist meanwhile, the newly active one's locks stay in force.
    const quint64 generation = m_activeGeneration;
    // The lock is written, then the whole set is read back from the database instead of being
    // patched in memory.
    co_await m_db.setCategoryLock(category.categoryId, category.kind, locked, active->id);
    if (generation != m_activeGeneration)
        co_return;
    auto locks = co_await m_db.getCategoryLocks(active->id);
    if (generation != m_activeGeneration)
        co_return;
    m_categoryLocks = std::move(locks);
    ++m_catalogRevision;
    notify();
}

} // namespace orvane
