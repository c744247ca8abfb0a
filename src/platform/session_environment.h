#pragma once
// What the editor takes from the session it starts in, before Qt starts: which of
// Qt's platforms to run on, and whether there is a session bus to talk to.

#include <QByteArray>

namespace platform {

// The Qt platform to run on, for the display variables the session gives; empty
// to leave Qt's own choice. On a Wayland session that also serves X (XWayland),
// X11: there windows are placed by coordinates, the window manager draws the frame
// and tells it, and the input method works through X. Natively only with no X
// server, or when the user asks (QT_QPA_PLATFORM or -platform wins over this).
QByteArray preferredPlatform(const QByteArray& x11Display, const QByteArray& waylandDisplay);

// The D-Bus address that stops libdbus from starting a session bus of its own.
inline constexpr char kNoSessionBus[] = "disabled:";

// Without a session bus (a session started from a console, a bare window manager),
// libdbus would start one for the first library that asks (Qt's accessibility, the
// sound library), and that bus and the services it activates outlive the editor.
// Where neither DBUS_SESSION_BUS_ADDRESS nor $XDG_RUNTIME_DIR/bus names one, the
// address is set to kNoSessionBus so that nothing is started. Before any thread runs.
void keepToFoundSessionBus();

}  // namespace platform
