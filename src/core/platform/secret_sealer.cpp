/*
 * Seals secrets with AES-256-GCM under a 32-byte per-user key kept in a file. seal() loads the
 * key, creating it when no file exists, and writes a format byte, a random 12-byte nonce, the
 * ciphertext and a 16-byte tag. unseal() splits the same layout and only reads the key, never
 * creating it. Key reads and creation run under one process-wide mutex, and creation publishes the
 * key with link() so concurrent processes settle on a single key. A key file that exists but is
 * unusable is logged once per path and cause and is never overwritten.
 */
#include "secret_sealer.h"

#include "app_error.h"
#include "app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QtDebug>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// Version byte at the head of every sealed blob; unseal() rejects any other value.
constexpr char kFormat = 1;
// Binds the sealed bytes to their purpose, so other AES-GCM blobs under the same key never unseal here.
constexpr char kAad[] = "orvane-secret-v1";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Serializes key reads and creation within this process; between processes, link() in createKey()
// decides.
QMutex keyMutex;

// What is found at the key path. `problem` is set when a file is there but is no usable key.
struct KeyLookup
{
    std::optional<QByteArray> key;
    QString problem;
    // Nothing found and nothing wrong: the only case in which a key may be created.
    bool missing() const { return !key && problem.isEmpty(); }
};

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

KeyLookup readKey(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist gives the empty, missing lookup; any other open failure is a
        // problem.
        if (errno == ENOENT)
            return {};
        return {std::nullopt, errnoText(errno)};
    }
    KeyLookup found;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        found.problem = errnoText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        found.problem = QStringLiteral("not a regular file");
    } else {
        // Reads one byte more than a key so that an overlong file shows: a 33-byte file gives n ==
        // 33 and is rejected, not cut to 32.
        QByteArray key(kKeySize + 1, Qt::Uninitialized);
        ssize_t n;
        // Retries only a read that a signal interrupted before any byte arrived.
        do {
            n = ::read(fd, key.data(), size_t(key.size()));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            found.problem = errnoText(errno);
        else if (n != kKeySize)
            found.problem = QStringLiteral("%1 bytes where a key has %2").arg(n).arg(kKeySize);
        else
            found.key = key.left(kKeySize);
    }
    ::close(fd);
    return found;
}

// Said once per path and cause: every stored password is unsealed on each catalogue load.
QString unusableKeyMessage(const QString &path, const QString &problem)
{
    // Holds the texts already logged; the whole message is the key, so another path or cause is
    // logged again.
    static QSet<QString> reported;
    const QString message = QStringLiteral("The secret key file %1 cannot be used (%2); stored passwords "
                                           "stay sealed until it is restored, and no new one is sealed")
                                .arg(QDir::toNativeSeparators(path), problem);
    if (!reported.contains(message)) {
        reported.insert(message);
        qWarning().noquote() << message;
    }
    return message;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Loops over partial writes and gives up on zero or an error; the fsync makes the key
        // durable before link() exposes it.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

// Writes a fresh key beside the target and publishes it with link(), which never replaces a file: when
// another process got there first, its key is the one used.
QByteArray createKey(const QString &path)
{
    QByteArray key(kKeySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeySize) != 1)
        throw AppError(QStringLiteral("Could not create the secret key: no random bytes"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray target = QFile::encodeName(path);
    // The temp name is the target plus ".tmp." and 16 hex digits from 8 random bytes, so
    // concurrent creators don't collide. O_EXCL refuses an existing file, and mode 0600 applies
    // from creation.
    QByteArray temp = target + ".tmp.";
    QByteArray suffix(8, Qt::Uninitialized);
    RAND_bytes(reinterpret_cast<unsigned char *>(suffix.data()), int(suffix.size()));
    temp += suffix.toHex();
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw AppError(QStringLiteral("Could not create the secret key file: %1").arg(errnoText(errno)));
    const bool written = writeAll(fd, key);
    ::close(fd);
    const int published = written ? ::link(temp.constData(), target.constData()) : -1;
    // errno is saved before unlink() can change it.
    const int linkErrno = errno;
    ::unlink(temp.constData());
    if (published == 0)
        return key;
    // EEXIST means another process published first, so its key is read and used, and both seal
    // under the same key.
    if (written && linkErrno == EEXIST) {
        const KeyLookup existing = readKey(path);
        if (existing.key)
            return *existing.key;
        throw AppError(unusableKeyMessage(path, existing.problem.isEmpty() ? QStringLiteral("vanished")
                                                                           : existing.problem));
    }
    throw AppError(QStringLiteral("Could not store the secret key file: %1")
                       .arg(written ? errnoText(linkErrno) : QStringLiteral("write failed")));
}

// Only a missing key is created. A key file that is there but unusable is never replaced: that would
// make every password sealed under it unreadable for good.
QByteArray loadOrCreateKey(const QString &path)
{
    QMutexLocker lock(&keyMutex);
    const KeyLookup found = readKey(path);
    if (found.key)
        return *found.key;
    if (!found.missing())
        throw AppError(unusableKeyMessage(path, found.problem));
    return createKey(path);
}

} // namespace

SecretSealer::SecretSealer(QString keyFilePath) : m_keyFilePath(std::move(keyFilePath))
{
    // An empty path means the default file in the data folder, which appDataDir() creates private.
    if (m_keyFilePath.isEmpty())
        m_keyFilePath = QDir(appDataDir()).filePath(QStringLiteral("secret.key"));
}

QByteArray SecretSealer::seal(const QByteArray &clear) const
{
    const QByteArray key = loadOrCreateKey(m_keyFilePath);
    // Layout: 1 format byte, 12 nonce bytes, ciphertext as long as the clear text, and 16 tag
    // bytes; a 10-byte password gives 39 bytes.
    QByteArray out(1 + kNonceSize + clear.size() + kTagSize, Qt::Uninitialized);
    auto *bytes = reinterpret_cast<unsigned char *>(out.data());
    bytes[0] = kFormat;
    unsigned char *nonce = bytes + 1;
    unsigned char *cipher = nonce + kNonceSize;
    // A fresh random nonce for each call, since GCM must never repeat a nonce under one key.
    if (RAND_bytes(nonce, kNonceSize) != 1)
        throw AppError(QStringLiteral("Could not seal the secret: no random bytes"));
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    int tail = 0;
    // The AAD goes in first with a null output buffer: it is authenticated but not stored, so a
    // blob sealed with other AAD fails the tag check.
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()), nonce) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(kAad),
                          int(sizeof kAad - 1)) == 1 &&
        EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char *>(clear.constData()),
                          int(clear.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &tail) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + clear.size()) == 1;
    if (!ok)
        throw AppError(QStringLiteral("Could not seal the secret"));
    return out;
}

std::optional<QByteArray> SecretSealer::unseal(const QByteArray &sealed) const
{
    // Shorter than an empty secret's 29 bytes, or with another format byte: rejected without
    // touching the key file.
    if (sealed.size() < 1 + kNonceSize + kTagSize || sealed.at(0) != kFormat)
        return std::nullopt;
    std::optional<QByteArray> key;
    {
        QMutexLocker lock(&keyMutex);
        const KeyLookup found = readKey(m_keyFilePath);
        // Unlike seal(), a missing key is not created; the result is simply nullopt.
        if (!found.key && !found.missing())
            unusableKeyMessage(m_keyFilePath, found.problem);
        key = found.key;
    }
    if (!key)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const unsigned char *>(sealed.constData());
    const unsigned char *nonce = bytes + 1;
    const unsigned char *cipher = nonce + kNonceSize;
    // Whatever lies between the nonce and the tag is ciphertext; a 39-byte blob holds 10 bytes of
    // it.
    const int cipherSize = int(sealed.size()) - 1 - kNonceSize - kTagSize;
    QByteArray clear(cipherSize, Qt::Uninitialized);
    QByteArray tag(reinterpret_cast<const char *>(cipher + cipherSize), kTagSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    int tail = 0;
    // DecryptFinal checks the tag set just before it. A wrong key, changed bytes or different AAD
    // make it fail, and the method returns nullopt.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char *>(key->constData()), nonce) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(kAad),
                          int(sizeof kAad - 1)) == 1 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(clear.data()), &len, cipher,
                          cipherSize) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(clear.data()) + len, &tail) == 1;
    if (!ok)
        return std::nullopt;
    return clear;
}

} // namespace orvane
