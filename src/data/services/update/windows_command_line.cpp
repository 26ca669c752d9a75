/*
 * Builds Windows command lines. quoteWindowsArgument escapes one argument by the rules the C
 * runtime uses to split the line back into arguments. windowsCommandLine joins the quoted program
 * path and each quoted argument with single spaces.
 */
#include "windows_command_line.h"

namespace orvane {

std::wstring quoteWindowsArgument(const std::wstring &argument)
{
    // Arguments without white space or quotes pass unchanged. An empty argument still gets quotes,
    // as "", so it is not lost.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    // Backslashes are literal except in front of a quote, where each pair stands for one backslash.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring windowsCommandLine(const std::wstring &program, const std::vector<std::wstring> &arguments)
{
    std::wstring line = L"\"" + program + L"\"";
    for (const std::wstring &argument : arguments)
        line += L" " + quoteWindowsArgument(argument);
    return line;
}

} // namespace orvane
