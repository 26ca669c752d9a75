#include "host_platform.h"

#include <windows.h>

#include <shellapi.h>

namespace orvane::host {

namespace {

// The longest argument converted, in UTF-16 units (the limit of a command line).
constexpr int kMaxArgumentUnits = 32767;

// Invalid UTF-16 (a lone surrogate) is refused, not replaced: such an argument becomes empty.
std::string toUtf8(const wchar_t *text)
{
    const int units = int(wcsnlen(text, kMaxArgumentUnits));
    if (units == 0)
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string utf8(size_t(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, utf8.data(), size, nullptr,
                            nullptr) != size)
        return {};
    return utf8;
}

} // namespace

std::vector<std::string> commandLineArguments(int, char **)
{
    int count = 0;
    wchar_t **split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(split[i]));
    LocalFree(split);
    return arguments;
}

} // namespace orvane::host
