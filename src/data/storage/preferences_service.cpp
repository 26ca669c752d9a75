#include "preferences_service.h"

#include "app_error.h"

#include <QSettings>
#include <QVariant>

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

QCoro::Task<void> PreferencesService::init()
{
    if (m_settings)
        co_return;
    if (m_storePath.isEmpty())
        m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                 QStringLiteral("Orvane"), QStringLiteral("Orvane Player"));
    else
        m_settings = std::make_unique<QSettings>(m_storePath, QSettings::IniFormat);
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

void PreferencesService::write(const char *key, const QVariant &value)
{
    m_settings->setValue(QLatin1String(key), value);
    commit();
}

void PreferencesService::remove(const char *key)
{
    m_settings->remove(QLatin1String(key));
    commit();
}

void PreferencesService::commit()
{
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw AppError(QStringLiteral("Preferences could not be saved"));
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
        write(kDisclaimerAccepted, true);
    co_return;
}

QCoro::Task<void> PreferencesService::setLocaleCode(QString code)
{
    if (m_settings)
        write(kLocaleCode, code);
    co_return;
}

QCoro::Task<void> PreferencesService::setActiveSourceId(std::optional<QString> id)
{
    if (!m_settings)
        co_return;
    if (id)
        write(kActiveSourceId, *id);
    else
        remove(kActiveSourceId);
}

QCoro::Task<void> PreferencesService::setAutoResume(bool value)
{
    if (m_settings)
        write(kAutoResume, value);
    co_return;
}

QCoro::Task<void> PreferencesService::setDefaultAspect(QString value)
{
    if (m_settings)
        write(kDefaultAspect, value);
    co_return;
}

QCoro::Task<void> PreferencesService::setLastEpgSyncedAtMs(qint64 value)
{
    if (m_settings)
        write(kLastEpgSyncedAtMs, value);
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
    write(kDismissedRemoteIds, ids);
}

QCoro::Task<void> PreferencesService::setPin(QString hash, QString salt)
{
    if (!m_settings)
        co_return;
    write(kPinHash, hash);
    write(kPinSalt, salt);
}

QCoro::Task<void> PreferencesService::clearPin()
{
    if (!m_settings)
        co_return;
    remove(kPinHash);
    remove(kPinSalt);
}

QCoro::Task<void> PreferencesService::setPinFailedAttempts(int value)
{
    if (m_settings)
        write(kPinFailedAttempts, value);
    co_return;
}

QCoro::Task<void> PreferencesService::setPinLockedUntilMs(qint64 value)
{
    if (m_settings)
        write(kPinLockedUntilMs, value);
    co_return;
}

} // namespace orvane
