#pragma once

// What the host needs from the operating system, without Qt: each function has a Windows file (*_win.cpp,
// compiled only there) and, where the other platforms need one, a counterpart.

#include <string>
#include <vector>

namespace orvane::host {

// The command-line arguments without the program name, each as UTF-8, in order. Windows splits the
// process's own command line (argc/argv are ignored there); elsewhere argv is taken as it is.
std::vector<std::string> commandLineArguments(int argc, char **argv);

#ifdef _WIN32
// Attaches to the parent's console; without one, opens a new console only under a debugger.
void attachConsole();

// The thread's single-threaded COM apartment, for the life of the object.
class ComApartment
{
  public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

  private:
    bool m_entered = false;
};

// The title bar follows the system's app theme (dark when AppsUseLightTheme is 0); unchanged when the
// value cannot be read.
void applyTitleBarTheme(void *windowHandle);

// True for the message after which the title bar theme is applied again.
bool isColorizationChange(unsigned int message);
#endif

} // namespace orvane::host
