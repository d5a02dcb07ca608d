#pragma once
// The desktop's appearance setting from the XDG desktop portal on the session
// bus (org.freedesktop.appearance color-scheme: 0 no preference, 1 dark,
// 2 light). Blocks for at most a second.
#include <QDBusMessage>
#include <QString>

// The session bus: DBUS_SESSION_BUS_ADDRESS, else the bus socket in
// XDG_RUNTIME_DIR; empty when neither is set.
QString SessionBusAddress();
// Call on a connection of its own to the session bus, waiting at most
// TimeoutMs for the reply; an error message when there is no bus.
QDBusMessage CallSessionBus(const QDBusMessage& call, int timeoutMs);
// False when there is no session bus, no portal or no such setting.
bool ReadPortalColorScheme(unsigned& scheme);
