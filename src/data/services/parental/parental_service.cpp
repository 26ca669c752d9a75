/*
 * Detects adult-looking channel names and hashes and verifies parental PINs. hashPin derives a
 * PBKDF2-HMAC-SHA256 key through OpenSSL and stores it with a prefix and its iteration count.
 * verifyPinHash reads that format back, or treats a hash without the prefix as a salted SHA-256
 * hex digest, and compares through _constantTimeEq in both cases. generateSalt draws its bytes
 * from OpenSSL's random generator.
 */
#include "parental_service.h"

#include "app_error.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QCryptographicHash>

#include <algorithm>
#include <array>

namespace orvane {

namespace {

// Lower-cased, in the order they are checked.
const std::array<QString, 11> &adultKeywords()
{
    // Matched as plain substrings of the lower-cased name, so each also fires inside longer words;
    // only "sex" needs the word-start rule.
    static const std::array<QString, 11> keywords{
        QStringLiteral("xxx"),      QStringLiteral("porn"),      QStringLiteral("erotik"),
        QStringLiteral("erotic"),   QStringLiteral("adult"),     QStringLiteral("yetişkin"),
        QStringLiteral("yetiskin"), QStringLiteral("erwachsen"), QStringLiteral("18+"),
        QStringLiteral("+18"),      QStringLiteral("للكبار")};
    return keywords;
}

// Stored counts above this are not ones we write; verifying them would freeze the UI thread.
constexpr qint64 kMaxStoredIterations = qint64(ParentalService::kIterations) * 10;

bool isAsciiLowerOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

// "sex" at the start or right after a character other than a-z / 0-9: the word rule (^|[^a-z0-9])sex\w*.
bool hasSexWord(const QString &lower)
{
    const QLatin1String word("sex");
    // Every occurrence is tried: "essex" fails because its "sex" follows an s, while "18 sexy"
    // matches after the space.
    for (qsizetype at = lower.indexOf(word); at >= 0; at = lower.indexOf(word, at + 1)) {
        if (at == 0 || !isAsciiLowerOrDigit(lower.at(at - 1)))
            return true;
    }
    return false;
}

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

} // namespace

bool ParentalService::looksAdult(const QString &name)
{
    // QString::toLower is locale-independent. It maps the Turkish capital İ to "i" plus a combining dot
    // above; dropping that dot lets "YETİŞKİN" match the keyword "yetişkin".
    QString lower = name.toLower();
    lower.remove(QChar(0x0307));
    for (const QString &keyword : adultKeywords()) {
        if (lower.contains(keyword))
            return true;
    }
    return hasSexWord(lower);
}

QString ParentalService::hashPin(const QString &pin, const QString &salt)
{
    return QLatin1String(kHashPrefix) + QString::number(kIterations) + u':' +
           base64Url(_pbkdf2HmacSha256(pin.toUtf8(), salt.toUtf8(), kIterations));
}

bool ParentalService::verifyPinHash(const QString &pin, const QString &salt, const QString &storedHash)
{
    // Expected form "pbkdf2_sha256:<count>:<key>". A missing colon or empty count fails, an
    // unreadable count falls back to kIterations, and a count above ten times kIterations is
    // refused before any hashing.
    if (!isLegacyHash(storedHash)) {
        const QString rest = storedHash.mid(QLatin1String(kHashPrefix).size());
        const qsizetype colon = rest.indexOf(u':');
        if (colon <= 0)
            return false;
        bool ok = false;
        qint64 iterations = rest.left(colon).toLongLong(&ok);
        if (!ok)
            iterations = kIterations;
        if (iterations > kMaxStoredIterations)
            return false;
        const QString expected = rest.mid(colon + 1);
        const QString computed = base64Url(_pbkdf2HmacSha256(pin.toUtf8(), salt.toUtf8(), int(iterations)));
        return _constantTimeEq(expected, computed);
    }
    // Legacy form: the lower-case hex SHA-256 of the UTF-8 of salt, ':', pin, compared as text.
    const QByteArray digest =
        QCryptographicHash::hash((salt + u':' + pin).toUtf8(), QCryptographicHash::Sha256).toHex();
    return _constantTimeEq(storedHash, QString::fromLatin1(digest));
}

QString ParentalService::generateSalt()
{
    QByteArray bytes(kSaltLength, Qt::Uninitialized);
    // RAND_bytes reports success only as 1; anything else throws instead of returning unfilled
    // bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), kSaltLength) != 1)
        throw AppError(QStringLiteral("Secure random generator failed"));
    return base64Url(bytes);
}

bool ParentalService::isLegacyHash(const QString &hash)
{
    return !hash.startsWith(QLatin1String(kHashPrefix));
}

QByteArray ParentalService::_pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt,
                                              int iterations)
{
    QByteArray key(kKeyLength, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()),
                                     int(salt.size()), std::max(iterations, 1), EVP_sha256(), kKeyLength,
                                     reinterpret_cast<unsigned char *>(key.data()));
    if (ok != 1)
        throw AppError(QStringLiteral("PBKDF2 failed"));
    return key;
}

bool ParentalService::_constantTimeEq(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    // Mismatches are OR-ed into diff, so the loop runs to the end whatever the first difference;
    // only the lengths are compared early.
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a.at(i).unicode() ^ b.at(i).unicode();
    return diff == 0;
}

} // namespace orvane
