#include "remote_poller.h"

#include "app_state.h"
#include "app_state_qml.h"

#include <QDateTime>

#include <algorithm>

namespace orvane {

RemotePoller::RemotePoller(QObject *parent) : RemotePoller(AppStateForeign::instance, parent) {}

RemotePoller::RemotePoller(AppState *state, QObject *parent) : QObject(parent), m_state(state)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RemotePoller::fire);
}

QString RemotePoller::contactText(const QString &languageCode)
{
    const QString code = languageCode.left(2).toLower();
    if (code == u"tr")
        return QStringLiteral("Sağlayıcınızla iletişime geçin");
    if (code == u"de")
        return QStringLiteral("Kontaktiere deinen Anbieter");
    if (code == u"es")
        return QStringLiteral("Contacta con tu proveedor");
    if (code == u"fr")
        return QStringLiteral("Contactez votre fournisseur");
    if (code == u"ar")
        return QStringLiteral("تواصل مع مزود الخدمة");
    return QStringLiteral("Contact your provider");
}

void RemotePoller::setDelaysMs(const QList<int> &delays)
{
    if (delays == m_delaysMs || delays.isEmpty())
        return;
    m_delaysMs = delays;
    emit delaysMsChanged();
}

void RemotePoller::setSlackMs(int ms)
{
    if (ms == m_slackMs)
        return;
    m_slackMs = ms;
    emit slackMsChanged();
}

void RemotePoller::start()
{
    if (!m_timer.isActive())
        schedule();
}

void RemotePoller::schedule()
{
    m_timer.stop();
    const int last = int(m_delaysMs.size()) - 1;
    m_currentDelay = m_delaysMs.at(std::min(m_pollCount, last));
    m_timer.start(m_currentDelay);
}

void RemotePoller::fire()
{
    if (m_state && !m_state->hasActivePlaylist()) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - s_lastPollMs >= qint64(m_currentDelay) - m_slackMs) {
            s_lastPollMs = now;
            m_state->requestRefreshRemotePlaylists();
            emit polled();
        }
    }
    const int capped = std::min(m_pollCount + 1, int(m_delaysMs.size()) - 1);
    if (capped != m_pollCount) {
        m_pollCount = capped;
        emit pollCountChanged();
    }
    schedule();
}

} // namespace orvane
