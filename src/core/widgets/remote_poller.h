#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <qqmlintegration.h>

#include <functional>

namespace orvane {

class AppState;

// The waits and the clock of the empty-playlist card's polling in one place, so that tests can shorten the
// waits, or lengthen them and step the card's timer and the clock by hand. Read when a card starts.
struct RemotePollerTiming
{
    QList<int> delaysMs{10000, 15000, 25000, 30000}; // the last one repeats
    // A card skips its turn when another card polled less than (delay - slack) ago.
    int slackMs = 1000;
    std::function<qint64()> nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };

    static RemotePollerTiming &current();
};

// Polling of the empty-playlist card: while the card exists, asks the state to refresh the remote
// playlists after each delay of RemotePollerTiming, as long as no playlist is active. All cards share the
// time of the last poll, so several cards start at most one refresh per interval between them.
// The view owns it: destroying it ends the polling.
class RemotePoller : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int pollCount READ pollCount NOTIFY pollCountChanged)

  public:
    // Uses the QML AppState.
    explicit RemotePoller(QObject *parent = nullptr);
    RemotePoller(AppState *state, QObject *parent);

    // The card's one line, per interface language; not part of the text tables.
    Q_INVOKABLE static QString contactText(const QString &languageCode);

    // Milliseconds since the epoch of the last refresh a card started in this process; 0 before the first.
    static qint64 lastRemotePollMs() { return s_lastPollMs; }
    static void setLastRemotePollMs(qint64 ms) { s_lastPollMs = ms; }

    int pollCount() const { return m_pollCount; }

    // Schedules the first poll; QML does it when the card is complete.
    void start();

    void classBegin() override {}
    void componentComplete() override { start(); }

  signals:
    void pollCountChanged();
    // A refresh was started by this card.
    void polled();

  private:
    void schedule();
    void fire();

    inline static qint64 s_lastPollMs = 0;

    QPointer<AppState> m_state;
    QTimer m_timer{this};
    RemotePollerTiming m_timing;
    int m_pollCount = 0;
    int m_currentDelay = 0;
};

} // namespace orvane
