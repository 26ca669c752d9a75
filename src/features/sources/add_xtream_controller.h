#pragma once

#include "app_state.h"
#include "source_form.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qqmlintegration.h>

namespace orvane {

// The add-Xtream screen's state: the login form, its messages, the optional verification against the
// server and the save. Messages are text keys ("" for none). The view owns the controller: a verification
// that ends after the screen closed saves nothing.
class AddXtreamController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY fieldsChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden WRITE setPasswordHidden NOTIFY fieldsChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
    Q_PROPERTY(QString serverError READ serverError NOTIFY errorsChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    // The error box: connection_failed or source_save_failed.
    Q_PROPERTY(QString error READ error NOTIFY errorsChanged)

  public:
    explicit AddXtreamController(QObject *parent = nullptr);

    void setState(AppState *state) { m_state = state; }

    bool busy() const { return m_busy; }
    QString name() const { return m_name; }
    QString server() const { return m_server; }
    QString username() const { return m_username; }
    QString password() const { return m_password; }
    bool passwordHidden() const { return m_passwordHidden; }
    QString nameError() const { return m_nameError; }
    QString serverError() const { return m_serverError; }
    QString usernameError() const { return m_usernameError; }
    QString passwordError() const { return m_passwordError; }
    QString error() const { return m_error; }

    void setName(const QString &text);
    void setServer(const QString &text);
    void setUsername(const QString &text);
    void setPassword(const QString &text);
    void setPasswordHidden(bool hidden);

    // Checks the login against the server first; a failure keeps the form and shows the error box.
    Q_INVOKABLE void verifyAndSave();
    // Saves without contacting the server (no expiry, no connection count).
    Q_INVOKABLE void saveOffline();
    // The screen is leaving (its closing animation runs): a verification ending later saves nothing, and a
    // save ending later announces nothing, so it cannot close the page underneath.
    Q_INVOKABLE void close();

  signals:
    void busyChanged();
    void fieldsChanged();
    void errorsChanged();
    // Stored: the view shows the confirmation and closes.
    void saved();

  private:
    bool validate();
    void setBusy(bool busy);
    void setError(const QString &key);
    void submit(bool verify);
    QCoro::Task<void> run(bool verify, QString server);

    QPointer<AppState> m_state;
    // One id for every try of this form (see sourceform::newSourceId).
    const QString m_sourceId = sourceform::newSourceId();
    bool m_busy = false;
    bool m_passwordHidden = true;
    bool m_closed = false;
    QString m_name, m_server, m_username, m_password;
    QString m_nameError, m_serverError, m_usernameError, m_passwordError, m_error;
};

} // namespace orvane
