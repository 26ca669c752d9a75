#include "keep_display_on.h"

#include <windows.h>

namespace orvane {
namespace {

// The execution state belongs to the thread, not to a holder: keep it set while any holder lives
// (a new player page can open before the old one is gone). UI thread only, so a plain counter.
int g_holders = 0;

} // namespace

struct KeepDisplayOn::Impl
{
    bool held = false;
};

KeepDisplayOn::KeepDisplayOn(const QString &reason, QObject *parent) : QObject(parent), d(new Impl)
{
    Q_UNUSED(reason);
    if (g_holders == 0 &&
        SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) == 0)
        return;
    ++g_holders;
    d->held = true;
}

KeepDisplayOn::~KeepDisplayOn()
{
    if (d->held && --g_holders == 0)
        SetThreadExecutionState(ES_CONTINUOUS);
    delete d;
}

bool KeepDisplayOn::isHeld() const
{
    return d->held;
}

} // namespace orvane
