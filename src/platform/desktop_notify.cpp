/*
 * Sends one notification over the session bus and reports whether the server replied.
 */
#include "platform/desktop_notify.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "platform/desktop_portal.h"

bool NotifyDesktop(const QString& appName, const QString& title, const QString& text) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The integer types are part of the call's signature. Id 0 replaces no earlier notification, and
  // -1 leaves the display time to the server.
  call << appName << quint32(0) << QString() << title << text << QStringList() << QVariantMap() << qint32(-1);
  return CallSessionBus(call, 1000).type() == QDBusMessage::ReplyMessage;
}
