#pragma once

// Keeps the display and the system awake while at least one holder asks for it, without Qt (the Qt
// object KeepDisplayOn wraps it). UI thread only.

namespace orvane::display_request {

// True when this holder now counts (the execution state is set).
bool acquire();
// Ends one holder that acquire() answered true for; the last one clears the execution state.
void release();

} // namespace orvane::display_request
