/*
 * Themes one window's title bar when the watch is built, then, as an application-wide native event
 * filter, again on each colourisation-change message sent to that window's handle; the filter
 * stays installed until the watch is destroyed.
 */
#include "title_bar_watch.h"

#include "host_platform.h"

#include <QCoreApplication>

#include <windows.h>

namespace orvane::host {

TitleBarWatch::TitleBarWatch(QWindow *window) : m_window(window)
{
    applyTitleBarTheme(reinterpret_cast<void *>(m_window->winId()));
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TitleBarWatch::~TitleBarWatch()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TitleBarWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    if (isColorizationChange(msg->message) && msg->hwnd == reinterpret_cast<HWND>(m_window->winId()))
        applyTitleBarTheme(msg->hwnd);
    // The filter only observes, so every message still reaches Qt.
    return false;
}

} // namespace orvane::host
