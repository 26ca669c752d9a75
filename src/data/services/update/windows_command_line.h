#pragma once

// Qt-free on purpose: compiled into the Windows process start and tested on every platform.
#include <string>
#include <vector>

namespace orvane {

// One argument quoted so that CommandLineToArgvW and the C runtime read it back unchanged.
std::wstring quoteWindowsArgument(const std::wstring &argument);

// The program path (quoted without escapes, as Windows reads the program name) followed by the arguments.
std::wstring windowsCommandLine(const std::wstring &program, const std::vector<std::wstring> &arguments);

} // namespace orvane
