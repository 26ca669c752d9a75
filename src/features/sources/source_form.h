#pragma once

#include "app_state.h"
#include "catalog_models.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

namespace orvane {

// What the add screens share: the state they save into and the fields every new source gets.
namespace sourceform {

// Text keys of the field messages.
inline constexpr auto kRequired = "field_required";
inline constexpr auto kInvalidUrl = "invalid_url";
inline constexpr auto kSaveFailed = "source_save_failed";

// Sets a form field; true when it changed (the setter then announces it).
template <typename T> bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// The QML AppState, unless a test handed one in.
AppState *defaultState();

// A new random source id. A form keeps one until its source is saved, so a save retried after a late
// failure replaces the row the failed try may have written instead of adding a second source.
QString newSourceId();

// A source with the form's id, the trimmed name, the type and the current time.
MediaSource newSource(const QString &id, const QString &name, SourceType type);

// The trimmed text, or none when it is empty after trimming.
OptText optionalText(const QString &text);

// Stores the source through the state. False when the state is gone or storing failed (the database
// error is logged, not shown: the screens show their own message).
QCoro::Task<bool> store(QPointer<AppState> state, MediaSource source);

} // namespace sourceform
} // namespace orvane
