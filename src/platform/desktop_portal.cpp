#include "platform/desktop_portal.h"

#include <QDBusConnection>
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

bool ReadPortalColorScheme(unsigned& scheme) {
  static std::atomic<int> serial{0};
  const QString name = QStringLiteral("vk-portal-%1").arg(serial++);
  const QString address = SessionBusAddress();
  if (address.isEmpty()) return false;
  bool found = false;
  {
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (bus.isConnected()) {
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
          QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
      call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
      const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        // Read wraps the value in one or two variants, after the portal's version.
        QVariant value = reply.arguments().constFirst();
        for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
          value = qvariant_cast<QDBusVariant>(value).variant();
        bool ok = false;
        const unsigned v = value.toUInt(&ok);
        if (ok) {
          scheme = v;
          found = true;
        }
      }
    }
  }
  QDBusConnection::disconnectFromBus(name);
  return found;
}
