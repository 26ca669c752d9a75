/*
 * SecretSealer on Windows: both directions go through the system's per-user data protection with a
 * fixed entropy string, so the key file path is stored but never read. seal() throws AppError with
 * the system error code on failure. unseal() returns nullopt for empty input or anything this user
 * did not seal with that entropy, and zeroes the system's clear-text buffer before freeing it.
 */
#include "secret_sealer.h"

#include "app_error.h"

#include <windows.h>

#include <dpapi.h>

namespace orvane {
namespace {

// Binds the sealed bytes to their purpose (DPAPI "optional entropy").
constexpr char kEntropy[] = "orvane-secret-v1";

// Borrows the QByteArray's storage without copying; it must outlive the call.
DATA_BLOB blobOf(const QByteArray &bytes)
{
    DATA_BLOB blob;
    blob.cbData = DWORD(bytes.size());
    blob.pbData = reinterpret_cast<BYTE *>(const_cast<char *>(bytes.constData()));
    return blob;
}

} // namespace

SecretSealer::SecretSealer(QString keyFilePath) : m_keyFilePath(std::move(keyFilePath)) {}

QByteArray SecretSealer::seal(const QByteArray &clear) const
{
    DATA_BLOB in = blobOf(clear);
    const QByteArray entropyBytes(kEntropy, int(sizeof kEntropy - 1));
    DATA_BLOB entropy = blobOf(entropyBytes);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw AppError(QStringLiteral("Could not seal the secret (error %1)").arg(GetLastError()));
    // The system allocates the output; it is copied and then freed with LocalFree.
    QByteArray sealed(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return sealed;
}

std::optional<QByteArray> SecretSealer::unseal(const QByteArray &sealed) const
{
    DATA_BLOB in = blobOf(sealed);
    const QByteArray entropyBytes(kEntropy, int(sizeof kEntropy - 1));
    DATA_BLOB entropy = blobOf(entropyBytes);
    DATA_BLOB out{};
    if (sealed.isEmpty() ||
        !CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    QByteArray clear(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return clear;
}

} // namespace orvane
