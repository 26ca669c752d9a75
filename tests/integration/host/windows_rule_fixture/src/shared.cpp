// Compiled everywhere, POSIX only inside POSIX-only branches.
#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif
#ifndef _WIN32
static void quitOn(int signal)
{
    struct sigaction action = {};
    ::sigaction(signal, &action, nullptr);
}
#endif
// fork() in a comment is no call.
