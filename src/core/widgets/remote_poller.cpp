/*
 * Polls the remote playlists on a single-shot timer whose delay grows with each firing. Every card
 * reads a copy of the shared timing when it starts, and all cards check one static time of the
 * last poll, so each refresh comes from one card.
 */
#include "remote_poller.h"

#include "app_state.h"
#include "app_state_qml.h"

#include <algorithm>

namespace orvane {

RemotePollerTiming &RemotePollerTiming::current()
{
    static RemotePollerTiming timing;
    return timing;
}

RemotePoller::RemotePoller(QObject *parent) : RemotePoller(AppStateForeign::instance, parent) {}

RemotePoller::RemotePoller(AppState *state, QObject *parent) : QObject(parent), m_state(state)
{
    // Tests find the timer by this name to step it.
    m_timer.setObjectName(QStringLiteral("pollTimer"));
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

void RemotePoller::start()
{
    if (m_timer.isActive())
        return;
    // A copy, so timing changed later affects only cards started after the change.
    m_timing = RemotePollerTiming::current();
    schedule();
}

void RemotePoller::schedule()
{
    m_timer.stop();
    // Needs a non-empty delay list. With the defaults, a pollCount of 5 picks index min(5, 3) = 3,
    // so 30000 ms.
    const int last = int(m_timing.delaysMs.size()) - 1;
    m_currentDelay = m_timing.delaysMs.at(std::min(m_pollCount, last));
    m_timer.start(m_currentDelay);
}

void RemotePoller::fire()
{
    // Nothing is refreshed while a playlist is active or once the state is gone, but the timer
    // keeps running.
    if (m_state && !m_state->hasActivePlaylist()) {
        const qint64 now = m_timing.nowMs();
        // With a 15000 ms delay and 1000 ms of slack, the card skips its turn when another card
        // polled less than 14000 ms ago.
        if (now - s_lastPollMs >= qint64(m_currentDelay) - m_timing.slackMs) {
            s_lastPollMs = now;
            m_state->requestRefreshRemotePlaylists();
            emit polled();
        }
    }
    // pollCount stops at the last index, so the last delay repeats.
    const int capped = std::min(m_pollCount + 1, int(m_timing.delaysMs.size()) - 1);
    if (capped != m_pollCount) {
        m_pollCount = capped;
        emit pollCountChanged();
    }
    schedule();
}

} // namespace orvane
