#include "keep_display_on.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

#include <functional>

namespace orvane {
namespace {

// Debug only: a desktop without the service is normal, not worth a line in anyone's terminal.
Q_LOGGING_CATEGORY(lcKeepAwake, "orvane.platform.keepawake", QtInfoMsg)

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
// Most desktops serve the first path; some only the short one.
const QString kPaths[] = {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")};

// One inhibit call and its release. Not owned by the holder: a holder destroyed while the call is still
// on its way leaves the session behind, which releases the cookie once it arrives and then deletes itself.
class InhibitSession : public QObject
{
  public:
    InhibitSession(QDBusConnection bus, QString reason, std::function<void()> onHeld)
        : m_bus(std::move(bus)), m_reason(std::move(reason)), m_onHeld(std::move(onHeld))
    {
        inhibit(0);
    }

    // The holder is going away: from here on the session owns itself.
    void release()
    {
        m_onHeld = nullptr;
        if (m_state == State::Pending)
            return; // the answer finishes the job
        if (m_state == State::Held)
            unInhibit();
        deleteLater();
    }

  private:
    enum class State { Pending, Held, Done };

    void inhibit(int pathIndex)
    {
        m_pathIndex = pathIndex;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPaths[pathIndex], kInterface,
                                                           QStringLiteral("Inhibit"));
        call << QStringLiteral("Orvane Player") << m_reason;
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            watcher->deleteLater();
            answered(*watcher);
        });
    }

    void answered(const QDBusPendingCall &call)
    {
        const QDBusPendingReply<uint> reply = call;
        if (reply.isError()) {
            const QDBusError::ErrorType type = reply.error().type();
            const bool noSuchObject = type == QDBusError::UnknownObject ||
                                      type == QDBusError::UnknownMethod ||
                                      type == QDBusError::UnknownInterface;
            if (noSuchObject && m_pathIndex == 0) {
                inhibit(1);
                return;
            }
            qCDebug(lcKeepAwake) << "screen saver inhibit refused:" << reply.error().name()
                                 << reply.error().message();
            m_state = State::Done;
            if (!m_onHeld)
                deleteLater();
            return;
        }
        m_cookie = reply.value();
        m_state = State::Held;
        if (!m_onHeld) {
            // The holder went away while the call was on its way.
            unInhibit();
            deleteLater();
            return;
        }
        m_onHeld();
    }

    void unInhibit()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPaths[m_pathIndex], kInterface,
                                                           QStringLiteral("UnInhibit"));
        call << m_cookie;
        // Nothing to do with the answer: send without waiting for it.
        m_bus.send(call);
        m_state = State::Done;
    }

    QDBusConnection m_bus;
    QString m_reason;
    std::function<void()> m_onHeld;
    State m_state = State::Pending;
    int m_pathIndex = 0;
    uint m_cookie = 0;
};

} // namespace

struct KeepDisplayOn::Impl
{
    InhibitSession *session = nullptr;
    bool held = false;
};

KeepDisplayOn::KeepDisplayOn(const QString &reason, QObject *parent) : QObject(parent), d(new Impl)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcKeepAwake) << "no session bus:" << bus.lastError().message();
        return;
    }
    d->session = new InhibitSession(bus, reason, [this] {
        d->held = true;
        emit heldChanged();
    });
}

KeepDisplayOn::~KeepDisplayOn()
{
    if (d->session)
        d->session->release();
    delete d;
}

bool KeepDisplayOn::isHeld() const
{
    return d->held;
}

} // namespace orvane
