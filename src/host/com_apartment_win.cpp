/*
 * Enters a single-threaded COM apartment for the object's lifetime, and leaves it only if entering
 * succeeded.
 */
#include "host_platform.h"

#include <objbase.h>

namespace orvane::host {

ComApartment::ComApartment()
{
    m_entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment()
{
    if (m_entered)
        CoUninitialize();
}

} // namespace orvane::host
