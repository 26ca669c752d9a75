#pragma once

// The contract between the host executable and the application module (data/app.so). Both are built from
// this tree against the same shared Qt libraries, so Qt objects cross it as they are.

class QQuickView;

extern "C" {

struct OrvaneHostContext
{
    // The main window, created hidden by the host; the module puts its root scene into it.
    QQuickView *window;
    // The command-line arguments without the program name, UTF-8, in order.
    int argc;
    const char *const *argv;
};

// Returns kOrvaneAppStarted once the root scene is in the window (state loading goes on in the
// background), kOrvaneAppNoView when the scene could not be created, or a positive exit status after the
// module has said why on standard error.
typedef int (*OrvaneAppMain)(const OrvaneHostContext *context);
}

inline constexpr int kOrvaneAppStarted = 0;
inline constexpr int kOrvaneAppNoView = -1;
inline constexpr char kOrvaneAppMainSymbol[] = "orvane_app_main";
