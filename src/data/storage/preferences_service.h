#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <optional>

class QSettings;

namespace orvane {

// Typed per-user key/value preferences. Until init() has completed every getter returns its default and
// every setter does nothing. Setters complete once the store has tried to write the value to disk and
// report nothing: a refused write (damaged disk, unwritable folder) is logged, the value stays in the
// store's memory and is written with the next save that succeeds. A stored value of the wrong type reads as
// the default; a damaged file reads as what can be read of it. The file is kept private to the user.
// UI thread only; one object per process, owned by AppState.
class PreferencesService
{
  public:
    // An empty path means the platform's per-user store ("Orvane" / "Orvane Player"); otherwise an INI file.
    explicit PreferencesService(QString storePath = {});
    ~PreferencesService();
    PreferencesService(const PreferencesService &) = delete;
    PreferencesService &operator=(const PreferencesService &) = delete;

    QCoro::Task<void> init();
    bool isLoaded() const { return m_settings != nullptr; }

    bool disclaimerAccepted() const;
    std::optional<QString> localeCode() const;
    std::optional<QString> activeSourceId() const;
    bool autoResume() const;
    QString defaultAspect() const;
    std::optional<qint64> lastEpgSyncedAtMs() const;
    QSet<QString> dismissedRemotePlaylistIds() const;
    std::optional<QString> pinHash() const;
    std::optional<QString> pinSalt() const;
    int pinFailedAttempts() const;
    qint64 pinLockedUntilMs() const;

    QCoro::Task<void> setDisclaimerAccepted();
    QCoro::Task<void> setLocaleCode(QString code);
    QCoro::Task<void> setActiveSourceId(std::optional<QString> id); // nullopt removes the key
    QCoro::Task<void> setAutoResume(bool value);
    QCoro::Task<void> setDefaultAspect(QString value);
    QCoro::Task<void> setLastEpgSyncedAtMs(qint64 value);
    QCoro::Task<void> addDismissedRemotePlaylistId(QString id); // insertion order kept, no duplicates
    QCoro::Task<void> setPin(QString hash, QString salt);
    QCoro::Task<void> clearPin(); // leaves the failed-attempt counter and the cool-down end alone
    QCoro::Task<void> setPinFailedAttempts(int value);
    QCoro::Task<void> setPinLockedUntilMs(qint64 value);

  private:
    QVariant read(const char *key) const;
    std::optional<QString> readText(const char *key) const;
    std::optional<bool> readBool(const char *key) const;
    std::optional<qint64> readInteger(const char *key) const;
    QStringList readTextList(const char *key) const;
    // One key's new value; no value removes the key.
    struct Change
    {
        const char *key;
        std::optional<QVariant> value;
    };
    std::unique_ptr<QSettings> openStore() const;
    void save(std::initializer_list<Change> changes);

    QString m_storePath;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace orvane
