#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvane {

// Seals small secrets (source passwords) with the user's own protection: on Windows the user-scoped data
// protection API, elsewhere AES-256-GCM with a random per-user key kept in a file of mode 0600.
// Thread-safe; the key is read (or created) on first use.
class SecretSealer
{
  public:
    // keyFilePath: where the key lives off Windows; empty means "secret.key" in appDataDir().
    explicit SecretSealer(QString keyFilePath = {});

    // Throws AppError when no key can be had or sealing fails. Only a missing key file is created: one that
    // exists but cannot be read or is damaged is an error (logged), never replaced.
    QByteArray seal(const QByteArray &clear) const;
    // nullopt for anything this user's key did not seal (copied file, other key, garbage), and for
    // everything while the key file is unusable.
    std::optional<QByteArray> unseal(const QByteArray &sealed) const;

  private:
    QString m_keyFilePath;
};

} // namespace orvane
