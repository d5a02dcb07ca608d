/*
 * Makes blocking calls on the session bus, each over a short-lived connection, and reads the color
 * scheme that way. A failed connection becomes an error reply, so callers need to check only the
 * reply's type.
 */
#include "platform/desktop_portal.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>
#include <atomic>

QString SessionBusAddress() {
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (!address.isEmpty()) return address;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return runtime.isEmpty() ? QString() : QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
}

QDBusMessage CallSessionBus(const QDBusMessage& call, int timeoutMs) {
  static std::atomic<int> serial{0};
  // connectToBus returns the existing connection when a name is in use, so a number of its own
  // keeps one thread's disconnect away from another's call.
  const QString name = QStringLiteral("vk-session-%1").arg(serial++);
  const QString address = SessionBusAddress();
  if (address.isEmpty()) return call.createErrorReply(QDBusError::Disconnected, QStringLiteral("no session bus"));
  QDBusMessage reply;
  {
    // The block ends this object's hold on the connection before disconnectFromBus drops the name;
    // a live object would keep it open.
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    reply = bus.isConnected() ? bus.call(call, QDBus::Block, timeoutMs)
                              : call.createErrorReply(QDBusError::Disconnected, bus.lastError().message());
  }
  QDBusConnection::disconnectFromBus(name);
  return reply;
}

bool ReadPortalColorScheme(unsigned& scheme) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  const QDBusMessage reply = CallSessionBus(call, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // Read wraps the value in one or two variants, after the portal's version.
  QVariant value = reply.arguments().constFirst();
  // Each round removes one wrapping: a doubly wrapped 1 takes two rounds.
  for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
    value = qvariant_cast<QDBusVariant>(value).variant();
  bool ok = false;
  const unsigned v = value.toUInt(&ok);
  if (!ok) return false;
  // Set only on success, so the caller's value survives a failure.
  scheme = v;
  return true;
}
