/*
 * Keeps one application-wide picture-in-picture state: either request marks the platform handler
 * installed and answers false, and from then on "onPipChanged" calls set the mode, emitting
 * pipModeChanged only on a real change.
 */
#include "pip_service.h"

#include <QCoreApplication>

namespace orvane {

PipService *PipService::instance()
{
    // Created on first use and parented to the application object, which deletes it.
    static PipService *service = new PipService(QCoreApplication::instance());
    return service;
}

void PipService::ensureHandler()
{
    if (m_handlerInstalled)
        return;
    m_handlerInstalled = true;
    ++m_handlerInstalls;
}

QCoro::Task<bool> PipService::isSupported()
{
    ensureHandler();
    co_return false;
}

QCoro::Task<bool> PipService::enterPip(int width, int height)
{
    Q_UNUSED(width)
    Q_UNUSED(height)
    ensureHandler();
    co_return false;
}

void PipService::handlePlatformCall(const QString &method, const QVariant &argument)
{
    // Calls that arrive before any request are dropped; a non-bool argument reads as false.
    if (!m_handlerInstalled || method != QLatin1String("onPipChanged"))
        return;
    const bool value = argument.typeId() == QMetaType::Bool && argument.toBool();
    if (value != m_inPipMode) {
        m_inPipMode = value;
        emit pipModeChanged();
    }
}

std::optional<QString> CaBundle::path()
{
    static const std::optional<QString> built = std::nullopt;
    return built;
}

} // namespace orvane
