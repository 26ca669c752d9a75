/*
 * Wraps the Windows per-user data protection calls for raw std::string bytes. seal() and unseal()
 * pass the input and a fixed entropy string as DATA_BLOBs, copy the system-allocated output into a
 * std::string and free it with LocalFree. unseal() also zeroes that system buffer before freeing
 * it, and wipe() lets callers clear their own copies.
 */
#include "dpapi_win.h"

#include <windows.h>

#include <dpapi.h>

namespace orvane::dpapi {

namespace {

// Binds the sealed bytes to their purpose (DPAPI "optional entropy").
constexpr char kEntropy[] = "orvane-secret-v1";

// The blob borrows the caller's bytes without copying, so they must outlive the call.
DATA_BLOB blobOf(const char *bytes, size_t size)
{
    DATA_BLOB blob;
    blob.cbData = DWORD(size);
    blob.pbData = reinterpret_cast<BYTE *>(const_cast<char *>(bytes));
    return blob;
}

} // namespace

std::optional<std::string> seal(const std::string &clear, unsigned long *error)
{
    DATA_BLOB in = blobOf(clear.data(), clear.size());
    DATA_BLOB entropy = blobOf(kEntropy, sizeof kEntropy - 1);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        if (error)
            *error = GetLastError();
        return std::nullopt;
    }
    std::string sealed(reinterpret_cast<const char *>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return sealed;
}

std::optional<std::string> unseal(const std::string &sealed)
{
    DATA_BLOB in = blobOf(sealed.data(), sealed.size());
    DATA_BLOB entropy = blobOf(kEntropy, sizeof kEntropy - 1);
    DATA_BLOB out{};
    // Empty input is refused before the system is asked.
    if (sealed.empty() ||
        !CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    std::string clear(reinterpret_cast<const char *>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return clear;
}

void wipe(std::string &bytes)
{
    if (!bytes.empty())
        SecureZeroMemory(bytes.data(), bytes.size());
}

} // namespace orvane::dpapi
