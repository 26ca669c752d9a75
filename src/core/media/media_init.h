#pragma once

namespace orvane::media {

// Prepares the process for libmpv and its video items; call once after the QGuiApplication exists and
// before the first window. Sets the numeric locale libmpv requires and makes Qt Quick render with
// OpenGL (the video's render-thread path; Qt might pick another API) unless the platform has no OpenGL
// (offscreen) or the user chose a backend. Creates no player.
void initializeMediaEngine();

// Loads libmpv on a background thread, so the first player does not wait for it; call once the window
// shows its first frame. Off Linux libmpv is linked and this does nothing.
void preloadMediaEngine();

} // namespace orvane::media
