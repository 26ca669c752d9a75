/*
 * Inline helper returning the system clock-tick rate from sysconf.
 */
#pragma once
#include <unistd.h>
#if defined(Q_OS_WIN) || defined(Q_OS_UNIX)
#include <pthread.h>
#endif
inline long ticks()
{
    return ::sysconf(_SC_CLK_TCK);
}
