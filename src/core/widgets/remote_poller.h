#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <qqmlintegration.h>

namespace orvane {

class AppState;

// Polling of the empty-playlist card: while the card exists, asks the state to refresh the remote
// playlists after 10, 15, 25 and then every 30 s, as long as no playlist is active. All cards share the
// time of the last poll, so several cards start at most one refresh per interval between them.
// The view owns it: destroying it ends the polling.
class RemotePoller : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QList<int> delaysMs READ delaysMs WRITE setDelaysMs NOTIFY delaysMsChanged)
    Q_PROPERTY(int slackMs READ slackMs WRITE setSlackMs NOTIFY slackMsChanged)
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

    QList<int> delaysMs() const { return m_delaysMs; }
    void setDelaysMs(const QList<int> &delays);
    // A poll is skipped when another card polled less than (delay - slack) ago.
    int slackMs() const { return m_slackMs; }
    void setSlackMs(int ms);
    int pollCount() const { return m_pollCount; }

    // Schedules the first poll; QML does it when the card is complete.
    void start();

    void classBegin() override {}
    void componentComplete() override { start(); }

  signals:
    void delaysMsChanged();
    void slackMsChanged();
    void pollCountChanged();
    // A refresh was started by this card.
    void polled();

  private:
    void schedule();
    void fire();

    inline static qint64 s_lastPollMs = 0;

    QPointer<AppState> m_state;
    QTimer m_timer;
    QList<int> m_delaysMs{10000, 15000, 25000, 30000};
    int m_slackMs = 1000;
    int m_pollCount = 0;
    int m_currentDelay = 0;
};

} // namespace orvane
