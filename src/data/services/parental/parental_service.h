#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

enum class PinStatus { ok, wrong, cooldown };

struct PinCheckResult
{
    PinStatus status = PinStatus::ok;
    int seconds = 0; // remaining cool-down in seconds; 0 unless status is cooldown
    bool operator==(const PinCheckResult &) const = default;
};

// PIN hashing and adult-name detection. Stateless, synchronous, no side effects (apart from drawing salt).
class ParentalService
{
  public:
    static constexpr auto kHashPrefix = "pbkdf2_sha256:";
    static constexpr int kIterations = 100000;
    static constexpr int kKeyLength = 32;
    static constexpr int kSaltLength = 16;
    // 5 consecutive wrong PINs start a cool-down of 60 seconds (applied by AppState).
    static constexpr int kMaxFailedAttempts = 5;
    static constexpr int kCooldownSeconds = 60;

    static bool looksAdult(const QString &name);

    // "pbkdf2_sha256:100000:" + base64url (padded) of the derived key; the salt text's UTF-8 bytes are the
    // salt.
    static QString hashPin(const QString &pin, const QString &salt);
    // Accepts the PBKDF2 form (with its own iteration count) and the older lower-case hex SHA-256 of
    // "salt:pin". Never throws.
    static bool verifyPinHash(const QString &pin, const QString &salt, const QString &storedHash);
    // 16 secure random bytes as padded base64url: 24 characters ending in "==".
    static QString generateSalt();
    static bool isLegacyHash(const QString &hash);

    // First 32-byte block of PBKDF2-HMAC-SHA256; iterations below 1 count as 1.
    static QByteArray _pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations);
    // Compares every character even after a difference; false when the lengths differ.
    static bool _constantTimeEq(const QString &a, const QString &b);
};

} // namespace orvane
