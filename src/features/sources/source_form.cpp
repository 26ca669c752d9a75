/*
 * Helpers shared by the add screens: finding the QML AppState, making ids and new sources,
 * trimming optional text, and storing a source with every exception turned into false.
 */
#include "source_form.h"

#include "app_state_qml.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QUuid>

#include <exception>

Q_LOGGING_CATEGORY(lcSourceForm, "orvane.sources")

namespace orvane::sourceform {

AppState *defaultState()
{
    return AppStateForeign::instance;
}

QString newSourceId()
{
    // A random UUID, written without the surrounding braces.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

MediaSource newSource(const QString &id, const QString &name, SourceType type)
{
    MediaSource source;
    source.id = id;
    source.name = name.trimmed();
    source.type = type;
    source.createdAt = QDateTime::currentDateTime();
    return source;
}

OptText optionalText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QCoro::Task<bool> store(QPointer<AppState> state, MediaSource source)
{
    // A state destroyed before the store began yields false without any attempt.
    if (!state)
        co_return false;
    try {
        // Named: g++ 12 destroys some temporaries of a co_await expression twice.
        QCoro::Task<void> adding = state->addSource(std::move(source));
        co_await std::move(adding);
    } catch (const std::exception &error) {
        qCWarning(lcSourceForm) << "saving a source failed:" << error.what();
        co_return false;
    } catch (...) {
        qCWarning(lcSourceForm) << "saving a source failed";
        co_return false;
    }
    co_return true;
}

} // namespace orvane::sourceform
