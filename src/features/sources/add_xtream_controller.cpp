/*
 * Backs the add-Xtream screen: setters hold the login fields, and validate fills one message per
 * field. submit then starts the detached run coroutine, which either checks the login against the
 * server first or goes straight to storing. A passed check copies the account's expiry and
 * connection limit into the source. A failed check or a failed store clears busy and fills the
 * error box, and close stops a late check from saving and a late store from emitting saved.
 */
#include "add_xtream_controller.h"

#include "detached_task.h"
#include "source_form.h"
#include "source_validator.h"

namespace orvane {

AddXtreamController::AddXtreamController(QObject *parent)
    : QObject(parent), m_state(sourceform::defaultState())
{
}

namespace {
// Same rule as sourceform::assign, for text fields: true only when the value changed.
bool assign(QString &field, const QString &text)
{
    if (field == text)
        return false;
    field = text;
    return true;
}
QString required(const QString &text)
{
    return text.trimmed().isEmpty() ? QString::fromLatin1(sourceform::kRequired) : QString();
}
} // namespace

void AddXtreamController::setName(const QString &text)
{
    if (assign(m_name, text))
        emit fieldsChanged();
}

void AddXtreamController::setServer(const QString &text)
{
    if (assign(m_server, text))
        emit fieldsChanged();
}

void AddXtreamController::setUsername(const QString &text)
{
    if (assign(m_username, text))
        emit fieldsChanged();
}

void AddXtreamController::setPassword(const QString &text)
{
    if (assign(m_password, text))
        emit fieldsChanged();
}

void AddXtreamController::setPasswordHidden(bool hidden)
{
    if (sourceform::assign(m_passwordHidden, hidden))
        emit fieldsChanged();
}

void AddXtreamController::setBusy(bool busy)
{
    if (sourceform::assign(m_busy, busy))
        emit busyChanged();
}

void AddXtreamController::setError(const QString &key)
{
    if (sourceform::assign(m_error, key))
        emit errorsChanged();
}

bool AddXtreamController::validate()
{
    m_nameError = required(m_name);
    m_serverError = required(m_server);
    // Only a non-blank server is checked, and in its normalized form, so the address is judged as
    // it will be stored; a blank one keeps the required message.
    if (m_serverError.isEmpty() &&
        !SourceValidator::isValidHttpUrl(SourceValidator::normalizeServerUrl(m_server)))
        m_serverError = QString::fromLatin1(sourceform::kInvalidUrl);
    m_usernameError = required(m_username);
    m_passwordError = required(m_password);
    // Emitted on every validation, even when all messages stay the same.
    emit errorsChanged();
    return m_nameError.isEmpty() && m_serverError.isEmpty() && m_usernameError.isEmpty() &&
           m_passwordError.isEmpty();
}

void AddXtreamController::verifyAndSave()
{
    submit(true);
}

void AddXtreamController::saveOffline()
{
    submit(false);
}

void AddXtreamController::close()
{
    m_closed = true;
}

void AddXtreamController::submit(bool verify)
{
    if (m_closed || m_busy || !validate())
        return;
    setBusy(true);
    // Clears the error box of an earlier try before the new one starts.
    setError({});
    // The server is normalized once here; the same string is both checked and stored.
    detach(run(verify, SourceValidator::normalizeServerUrl(m_server)));
}

QCoro::Task<void> AddXtreamController::run(bool verify, QString server)
{
    QPointer<AddXtreamController> self(this);
    MediaSource source = sourceform::newSource(m_sourceId, m_name, SourceType::xtream);
    source.serverUrl = server;
    source.username = m_username.trimmed();
    source.password = m_password.trimmed();
    if (verify) {
        // Copied before the first await, so the request sends the values the fields had when the
        // coroutine started.
        const QString username = m_username;
        const QString password = m_password;
        auto checking = SourceValidator::validateXtream(server, username, password);
        const XtreamValidationResult result = co_await std::move(checking);
        // self is tested before m_closed; after close nothing is stored, even if the server
        // accepted the login.
        if (!self || m_closed)
            co_return; // the screen was closed: nothing is saved
        if (!result.ok) {
            setBusy(false);
            setError(QStringLiteral("connection_failed"));
            co_return;
        }
        // Only the verified path fills these; saveOffline stores the source without them.
        source.expDate = result.expDate;
        source.maxConnections = result.maxConnections;
    }
    auto storing = sourceform::store(m_state, std::move(source));
    const bool stored = co_await std::move(storing);
    if (!self || m_closed)
        co_return;
    if (stored) {
        emit saved(); // busy stays on: the screen closes
        co_return;
    }
    setBusy(false);
    setError(QString::fromLatin1(sourceform::kSaveFailed));
}

} // namespace orvane
