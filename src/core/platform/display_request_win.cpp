#include "display_request_win.h"

#include <windows.h>

namespace orvane::display_request {

namespace {

// The execution state belongs to the thread, not to a holder: keep it set while any holder lives
// (a new player page can open before the old one is gone). UI thread only, so a plain counter.
int g_holders = 0;

} // namespace

bool acquire()
{
    if (g_holders == 0 &&
        SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) == 0)
        return false;
    ++g_holders;
    return true;
}

void release()
{
    if (g_holders > 0 && --g_holders == 0)
        SetThreadExecutionState(ES_CONTINUOUS);
}

} // namespace orvane::display_request
