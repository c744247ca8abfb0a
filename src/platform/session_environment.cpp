/*
 * Chooses a Qt platform name from two display values, and switches D-Bus autostart off through the
 * environment when no session bus is found.
 */
#include "platform/session_environment.h"

#include <QtGlobal>

#include <sys/stat.h>

namespace platform {

QByteArray preferredPlatform(const QByteArray& x11Display, const QByteArray& waylandDisplay) {
    if (!x11Display.isEmpty()) return QByteArrayLiteral("xcb");
    if (!waylandDisplay.isEmpty()) return QByteArrayLiteral("wayland");
    return QByteArray();
}

void keepToFoundSessionBus() {
    // Set but empty counts as unset here.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
    // The user bus of a systemd session, which libdbus finds by itself.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // Mere existence is not enough: a plain file named bus still gets the address disabled.
    if (!runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus);
}

}  // namespace platform
