#include "media_init.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <clocale>

namespace orvane::media {

void initializeMediaEngine()
{
    // libmpv parses numbers with the C library and refuses to start under a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    const bool userChose =
        qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
    // The offscreen platform has no OpenGL: forcing it there leaves every window blank.
    if (userChose || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

#ifdef Q_OS_WIN
void preloadMediaEngine() {}
#endif

} // namespace orvane::media
