#pragma once

#include "app_state.h"
#include "l10n.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <qqmlintegration.h>

namespace orvane {

// `AppState` for QML (module Orvane.State): the one state the entry point created, handed to every engine.
// The entry point (or a test) sets `instance` before the first engine loads anything.
struct AppStateForeign
{
    Q_GADGET
    QML_FOREIGN(orvane::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_SINGLETON

  public:
    inline static AppState *instance = nullptr;

    static AppState *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(instance);
        // The engine must not delete the state; it outlives every engine.
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
};

// Makes `state` the QML AppState and lets the interface language follow it.
inline void exposeToQml(AppState *state)
{
    AppStateForeign::instance = state;
    QObject::connect(state, &AppState::changed, state,
                     [state] { L10n::instance()->setLanguage(state->localeCode()); });
    L10n::instance()->setLanguage(state->localeCode());
}

} // namespace orvane
