#pragma once

#include "app_update_info.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qqmlintegration.h>

#include <optional>

namespace orvane {

class AppState;

// State of the update prompt: the offer it was opened for (taken from AppState when it is created), the
// running download with its progress, and the failure text. The dialog creates and owns it, so progress
// and the outcome reach it only while the dialog is shown.
class UpdatePromptController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY changed)
    Q_PROPERTY(bool mandatory READ mandatory NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

  public:
    explicit UpdatePromptController(QObject *parent = nullptr);

    // Takes the offer of `state` (tests); by default the QML AppState's.
    void setState(AppState *state);

    bool hasUpdate() const { return m_update.has_value(); }
    bool mandatory() const { return m_update && m_update->mandatory; }
    QString version() const { return m_update ? m_update->latestVersion : QString(); }
    QString releaseNotes() const;
    bool downloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    int percent() const;
    QString errorText() const;

    // Downloads and installs the offer; nothing while a download runs.
    Q_INVOKABLE void startUpdate();
    // Postpones the offer for this run (not for a mandatory one).
    Q_INVOKABLE void later();
    // Ends the application: the way out of a mandatory offer that failed.
    Q_INVOKABLE void quit();

  signals:
    void changed();
    void downloadingChanged();

  private:
    QCoro::Task<void> _startUpdate();
    void setProgress(double value);

    QPointer<AppState> m_state;
    std::optional<AppUpdateInfo> m_update;
    bool m_downloading = false;
    double m_progress = 0;
    bool m_failed = false;
};

} // namespace orvane
