#pragma once

// Qt-free on purpose, so the Windows process start compiles with the cross compiler.
#include <string>
#include <vector>

namespace orvane {

// Starts a program that outlives this process, with no console window; false with the system's reason in
// `error` when it cannot start.
bool startDetachedProcess(const std::wstring &program, const std::vector<std::wstring> &arguments,
                          const std::wstring &workingFolder, std::wstring *error);

} // namespace orvane
