#pragma once

#include "windows_updater_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QStringList>

namespace orvane::testing {

// A self-signed certificate for 127.0.0.1 made by the openssl CLI; false when it cannot run.
inline bool makeCertificate(const QString &cert, const QString &key)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // If openssl is not installed, waitForFinished returns false at once, so a missing tool gives
    // false instead of a 30 s wait.
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

inline QString sha256Hex(const QByteArray &bytes)
{
    // toHex writes lowercase digits, so callers that compare against an uppercase digest must
    // convert it.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The updater's work folders below `temp`.
inline QStringList workFolders(const QString &temp)
{
    return QDir(temp).entryList({QStringLiteral("orvane_update_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// Collects warnings written while it lives (the updater's debug log).
class WarningLog
{
  public:
    // Makes handle Qt's message handler for this object's lifetime, and keeps the previous handler
    // so it can be put back and still receives every message.
    WarningLog() { s_previous = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog() { qInstallMessageHandler(s_previous); }
    QStringList lines() const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }
    void clear()
    {
        QMutexLocker lock(&s_mutex);
        s_lines.clear();
    }

  private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg) {
            // Qt may call the handler from any thread that logs, so appends and reads share one
            // mutex.
            QMutexLocker lock(&s_mutex);
            s_lines.append(text);
        }
        if (s_previous)
            s_previous(type, context, text);
    }
    // Static because a QtMessageHandler is a plain function pointer and cannot carry an object.
    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};

} // namespace orvane::testing
