/*
 * Reads the user's app theme from the registry and asks the desktop window manager for a matching
 * dark or light title bar; the message test tells callers when to apply it again.
 */
#include "host_platform.h"

#include <windows.h>

#include <dwmapi.h>

namespace orvane::host {

namespace {

// Not named in older SDK headers.
constexpr DWORD kUseImmersiveDarkMode = 20;

} // namespace

void applyTitleBarTheme(void *windowHandle)
{
    DWORD light = 1;
    DWORD size = sizeof light;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return;
    // Only a value of exactly 0 gives a dark title bar; any other value counts as light.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(static_cast<HWND>(windowHandle), kUseImmersiveDarkMode, &dark, sizeof dark);
}

bool isColorizationChange(unsigned int message)
{
    return message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

} // namespace orvane::host
