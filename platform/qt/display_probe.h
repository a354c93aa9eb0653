#pragma once
// Whether the window system Qt is about to use can be reached, asked before
// the application object exists: Qt ends the process with abort() when it
// cannot open its display, which a user at a text console or over ssh
// without X forwarding would otherwise see as a crash.
namespace platform::qt {

// True when QT_QPA_PLATFORM names a platform other than X11 (offscreen,
// wayland, ...) that Qt then answers for, when a Wayland display is named,
// or when the X server of DISPLAY accepts a connection.
bool DisplayReachable();

}  // namespace platform::qt
