/*
 * Closes the parental session when the application becomes hidden or suspended, or a watched
 * window is minimised, by connecting those state signals to AppState::lockParentalSession. The
 * static locksFor overloads decide which states lock. watchApplication does nothing without a
 * QGuiApplication, and watchWindow ignores a null window.
 */
#include "parental_lifecycle.h"

#include "app_state.h"

#include <QGuiApplication>

namespace orvane {

ParentalLifecycle::ParentalLifecycle(AppState &state, QObject *parent) : QObject(parent), m_state(state) {}

void ParentalLifecycle::watchApplication()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &ParentalLifecycle::onApplicationStateChanged);
}

void ParentalLifecycle::watchWindow(QWindow *window)
{
    if (window)
        connect(window, &QWindow::windowStateChanged, this, &ParentalLifecycle::onWindowStateChanged);
}

bool ParentalLifecycle::locksFor(Qt::ApplicationState state)
{
    // Inactive is not listed, so merely losing focus keeps the session open.
    return state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
}

bool ParentalLifecycle::locksFor(Qt::WindowState state)
{
    return state == Qt::WindowMinimized;
}

void ParentalLifecycle::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (locksFor(state))
        m_state.lockParentalSession();
}

void ParentalLifecycle::onWindowStateChanged(Qt::WindowState state)
{
    if (locksFor(state))
        m_state.lockParentalSession();
}

} // namespace orvane
