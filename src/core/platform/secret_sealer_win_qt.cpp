/*
 * Seals and unseals bytes through the dpapi helpers. seal throws AppError carrying the reported
 * error code on failure, while unseal returns nullopt. Both hand their intermediate std::string
 * copy of the clear bytes to dpapi::wipe.
 */
#include "secret_sealer.h"

#include "app_error.h"
#include "dpapi_win.h"

namespace orvane {

SecretSealer::SecretSealer(QString keyFilePath) : m_keyFilePath(std::move(keyFilePath)) {}

QByteArray SecretSealer::seal(const QByteArray &clear) const
{
    std::string bytes = clear.toStdString();
    unsigned long error = 0;
    const auto sealed = dpapi::seal(bytes, &error);
    // Runs before the failure check, so the clear copy reaches wipe whether or not sealing worked.
    dpapi::wipe(bytes);
    if (!sealed)
        throw AppError(QStringLiteral("Could not seal the secret (error %1)").arg(error));
    return QByteArray::fromStdString(*sealed);
}

std::optional<QByteArray> SecretSealer::unseal(const QByteArray &sealed) const
{
    auto clear = dpapi::unseal(sealed.toStdString());
    if (!clear)
        return std::nullopt;
    QByteArray result = QByteArray::fromStdString(*clear);
    // Wiped only after the QByteArray copy is made.
    dpapi::wipe(*clear);
    return result;
}

} // namespace orvane
