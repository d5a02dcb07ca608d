#pragma once
// A desktop notification through the notification server on the session bus
// (org.freedesktop.Notifications), for desktops that show no notification
// area. Waits at most a second for the server.
#include <QString>

// Summary Title (may be empty) and body Text from AppName. False when there
// is no session bus or no server took it.
bool NotifyDesktop(const QString& appName, const QString& title, const QString& text);
