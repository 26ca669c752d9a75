#include "preferences_service.h"

#include "app_paths.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QtDebug>

#include <limits>

namespace orvane {

namespace {

constexpr auto kDisclaimerAccepted = "disclaimer_accepted";
constexpr auto kLocaleCode = "locale_code";
constexpr auto kActiveSourceId = "active_source_id";
constexpr auto kAutoResume = "player_auto_resume";
constexpr auto kDefaultAspect = "player_default_aspect";
constexpr auto kLastEpgSyncedAtMs = "last_epg_synced_at_ms";
constexpr auto kDismissedRemoteIds = "dismissed_remote_playlist_ids";
constexpr auto kPinHash = "parental_pin_hash";
constexpr auto kPinSalt = "parental_pin_salt";
constexpr auto kPinFailedAttempts = "pin_failed_attempts";
constexpr auto kPinLockedUntilMs = "pin_locked_until_ms";

bool isTextType(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

PreferencesService::PreferencesService(QString storePath) : m_storePath(std::move(storePath)) {}

PreferencesService::~PreferencesService() = default;

std::unique_ptr<QSettings> PreferencesService::openStore() const
{
    if (m_storePath.isEmpty())
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("Orvane"), QStringLiteral("Orvane Player"));
    return std::make_unique<QSettings>(m_storePath, QSettings::IniFormat);
}

QCoro::Task<void> PreferencesService::init()
{
    if (m_settings)
        co_return;
    m_settings = openStore();
    if (m_settings->status() == QSettings::FormatError)
        qWarning(
            "Preferences: %s has content that cannot be read; it is ignored and rewritten at the next save",
            qPrintable(m_settings->fileName()));
    co_return;
}

QVariant PreferencesService::read(const char *key) const
{
    if (!m_settings)
        return {};
    return m_settings->value(QLatin1String(key));
}

std::optional<QString> PreferencesService::readText(const char *key) const
{
    const QVariant value = read(key);
    if (!isTextType(value))
        return std::nullopt;
    return value.toString();
}

// Text-based stores (INI) give back "true"/"false" as text; typed stores (the registry) give a bool.
std::optional<bool> PreferencesService::readBool(const char *key) const
{
    const QVariant value = read(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (!isTextType(value))
        return std::nullopt;
    const QString text = value.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> PreferencesService::readInteger(const char *key) const
{
    const QVariant value = read(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::QString: {
        const QString text = value.toString();
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        // Only plain decimal digits with an optional minus: "12.5", " 7" or "+3" are not ours.
        if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace() || text.front() == u'+')
            return std::nullopt;
        return number;
    }
    default:
        return std::nullopt;
    }
}

// INI hands back a one-element list as plain text; an empty list may come back as an invalid value.
QStringList PreferencesService::readTextList(const char *key) const
{
    const QVariant value = read(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (isTextType(value))
        return {value.toString()};
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList texts;
        for (const QVariant &item : value.toList()) {
            if (!isTextType(item))
                return {};
            texts.append(item.toString());
        }
        return texts;
    }
    return {};
}

// Every save goes through a handle of its own, because QSettings keeps the first error a handle met for the
// rest of its life: after one refused save, every later one would look refused too. Handles on one store
// share their data within the process, so m_settings sees the change at once; a change whose save is refused
// stays in that shared memory and goes out with the next save. All changes of one call are written in one
// save: a file holds all of them or none. Only key names are logged, never values (the PIN hash is one).
void PreferencesService::save(std::initializer_list<Change> changes)
{
    const std::unique_ptr<QSettings> store = openStore();
    QStringList keys;
    for (const Change &change : changes) {
        keys.append(QLatin1String(change.key));
        if (change.value)
            store->setValue(QLatin1String(change.key), *change.value);
        else
            store->remove(QLatin1String(change.key));
    }
    store->sync();
    // A file damaged by someone else is re-read as far as it goes and then written: that is no failure.
    if (store->status() == QSettings::AccessError) {
        qWarning("Preferences: could not save %s to %s; it is kept in memory and goes out with the next save",
                 qPrintable(keys.join(QLatin1String(", "))), qPrintable(store->fileName()));
        return;
    }
    makePrivateFile(store->fileName());
}

bool PreferencesService::disclaimerAccepted() const
{
    return readBool(kDisclaimerAccepted).value_or(false);
}

std::optional<QString> PreferencesService::localeCode() const
{
    return readText(kLocaleCode);
}

std::optional<QString> PreferencesService::activeSourceId() const
{
    return readText(kActiveSourceId);
}

bool PreferencesService::autoResume() const
{
    return readBool(kAutoResume).value_or(true);
}

QString PreferencesService::defaultAspect() const
{
    return readText(kDefaultAspect).value_or(QStringLiteral("fit"));
}

std::optional<qint64> PreferencesService::lastEpgSyncedAtMs() const
{
    return readInteger(kLastEpgSyncedAtMs);
}

QSet<QString> PreferencesService::dismissedRemotePlaylistIds() const
{
    const QStringList ids = readTextList(kDismissedRemoteIds);
    return QSet<QString>(ids.begin(), ids.end());
}

std::optional<QString> PreferencesService::pinHash() const
{
    return readText(kPinHash);
}

std::optional<QString> PreferencesService::pinSalt() const
{
    return readText(kPinSalt);
}

int PreferencesService::pinFailedAttempts() const
{
    const std::optional<qint64> value = readInteger(kPinFailedAttempts);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return 0;
    return int(*value);
}

qint64 PreferencesService::pinLockedUntilMs() const
{
    return readInteger(kPinLockedUntilMs).value_or(0);
}

QCoro::Task<void> PreferencesService::setDisclaimerAccepted()
{
    if (m_settings)
        save({{kDisclaimerAccepted, true}});
    co_return;
}

QCoro::Task<void> PreferencesService::setLocaleCode(QString code)
{
    if (m_settings)
        save({{kLocaleCode, code}});
    co_return;
}

QCoro::Task<void> PreferencesService::setActiveSourceId(std::optional<QString> id)
{
    if (!m_settings)
        co_return;
    save({{kActiveSourceId, id ? std::optional<QVariant>(*id) : std::nullopt}});
}

QCoro::Task<void> PreferencesService::setAutoResume(bool value)
{
    if (m_settings)
        save({{kAutoResume, value}});
    co_return;
}

QCoro::Task<void> PreferencesService::setDefaultAspect(QString value)
{
    if (m_settings)
        save({{kDefaultAspect, value}});
    co_return;
}

QCoro::Task<void> PreferencesService::setLastEpgSyncedAtMs(qint64 value)
{
    if (m_settings)
        save({{kLastEpgSyncedAtMs, value}});
    co_return;
}

QCoro::Task<void> PreferencesService::addDismissedRemotePlaylistId(QString id)
{
    if (!m_settings)
        co_return;
    QStringList ids;
    for (const QString &stored : readTextList(kDismissedRemoteIds)) {
        if (!ids.contains(stored))
            ids.append(stored);
    }
    if (!ids.contains(id))
        ids.append(id);
    save({{kDismissedRemoteIds, ids}});
}

QCoro::Task<void> PreferencesService::setPin(QString hash, QString salt)
{
    if (!m_settings)
        co_return;
    // One save for both: a PIN counts only while hash and salt are both there and belong together.
    save({{kPinHash, hash}, {kPinSalt, salt}});
}

QCoro::Task<void> PreferencesService::clearPin()
{
    if (!m_settings)
        co_return;
    save({{kPinHash, std::nullopt}, {kPinSalt, std::nullopt}});
}

QCoro::Task<void> PreferencesService::setPinFailedAttempts(int value)
{
    if (m_settings)
        save({{kPinFailedAttempts, value}});
    co_return;
}

QCoro::Task<void> PreferencesService::setPinLockedUntilMs(qint64 value)
{
    if (m_settings)
        save({{kPinLockedUntilMs, value}});
    co_return;
}

} // namespace orvane
