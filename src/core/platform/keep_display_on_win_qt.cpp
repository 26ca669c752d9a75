/*
 * Windows KeepDisplayOn built on display_request: it counts as a holder only when acquire()
 * succeeded, and only then releases on destruction.
 */
#include "keep_display_on.h"

#include "display_request_win.h"

namespace orvane {

struct KeepDisplayOn::Impl
{
    bool held = false;
};

KeepDisplayOn::KeepDisplayOn(const QString &reason, QObject *parent) : QObject(parent), d(new Impl)
{
    Q_UNUSED(reason);
    d->held = display_request::acquire();
}

KeepDisplayOn::~KeepDisplayOn()
{
    if (d->held)
        display_request::release();
    delete d;
}

bool KeepDisplayOn::isHeld() const
{
    return d->held;
}

} // namespace orvane
