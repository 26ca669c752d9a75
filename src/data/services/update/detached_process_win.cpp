/*
 * Starts a Windows program that is not tied to this process. The arguments are joined into one
 * command line with windowsCommandLine, and CreateProcessW runs it without a window. Both handles
 * are closed at once, since nothing here waits for the child. A failure carries the system's
 * message text.
 */
#include "detached_process_win.h"
#include "windows_command_line.h"

#include <windows.h>

namespace orvane {

namespace {

// Asks Windows for the text of an error code and falls back to "error <code>" when none exists.
// Trailing line breaks, which system messages end with, are stripped.
std::wstring systemMessage(DWORD code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : L"error " + std::to_wstring(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    return message;
}

} // namespace

bool startDetachedProcess(const std::wstring &program, const std::vector<std::wstring> &arguments,
                          const std::wstring &workingFolder, std::wstring *error)
{
    const std::wstring line = windowsCommandLine(program, arguments);
    // CreateProcessW may write into the command line, so it gets a writable, zero-terminated copy.
    std::vector<wchar_t> commandLine(line.begin(), line.end());
    commandLine.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Leave a job object this process may run in, so closing the job does not end the child; a job that
    // forbids it refuses the flag, and the child then starts inside it.
    DWORD flags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
    BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                  flags | CREATE_BREAKAWAY_FROM_JOB, nullptr,
                                  workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info);
    // Only an access-denied refusal leads to the second attempt without breakaway. Any other error
    // goes straight to the message.
    if (!started && GetLastError() == ERROR_ACCESS_DENIED)
        started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                                 workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info);
    if (!started) {
        if (error)
            *error = systemMessage(GetLastError());
        return false;
    }
    // Both handles are closed at once, so each start leaks no handle, and the child keeps running.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

} // namespace orvane
