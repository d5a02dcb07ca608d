/*
 * Talks to logind with blocking D-Bus calls and hands back the answer. Each entry point takes its
 * connection from Bus(), which picks the system bus or the address set before. CallLogind does the
 * sending and judging of replies; the manager and property calls are thin layers on it. The text
 * of a failure is kept per thread, so concurrent callers do not overwrite each other's.
 */
#include "platform/logind.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <mutex>

#include "platform/dbus_signal.h"

namespace {

std::mutex g_busMutex;
QString g_busAddress;  // guarded by g_busMutex
thread_local QString t_lastError;

// The connection's name is built from the address, so a changed address leads to a new connection
// while repeated calls share one. The address is copied under the lock and the lock released
// before connecting, which may block.
QDBusConnection Bus() {
  QString address;
  {
    std::lock_guard lock(g_busMutex);
    address = g_busAddress;
  }
  if (address.isEmpty()) return QDBusConnection::systemBus();
  QString name = QStringLiteral("vk-logind:") + address;
  QDBusConnection existing(name);
  if (existing.isConnected()) return existing;
  QDBusConnection::disconnectFromBus(name);  // a dead connection would be handed out again
  return QDBusConnection::connectToBus(address, name);
}

}  // namespace

void SetLogindBusAddress(const QString& address) {
  std::lock_guard lock(g_busMutex);
  g_busAddress = address;
}

bool CallLogind(const QString& objectPath, const QString& interface, const QString& method, const QVariantList& args,
                QDBusMessage* reply) {
  QDBusConnection bus = Bus();
  if (!bus.isConnected()) {
    t_lastError = QStringLiteral("No system bus: %1").arg(bus.lastError().message());
    return false;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kLogindService), objectPath, interface, method);
  call.setArguments(args);
  QDBusMessage answer = bus.call(call, QDBus::Block);
  // An error from the service and a call that got no answer both arrive as a message of another
  // type than ReplyMessage. Reply is left untouched then.
  if (answer.type() != QDBusMessage::ReplyMessage) {
    t_lastError = QStringLiteral("%1 failed: %2").arg(method, answer.errorMessage().isEmpty() ? answer.errorName()
                                                                                                : answer.errorMessage());
    return false;
  }
  if (reply) *reply = answer;
  return true;
}

bool CallLogindManager(const QString& method, const QVariantList& args, QDBusMessage* reply) {
  return CallLogind(QLatin1String(kLogindPath), QLatin1String(kLogindManager), method, args, reply);
}

bool GetLogindProperties(const QString& objectPath, const QString& interface, QVariantMap& properties) {
  QDBusMessage reply;
  if (!CallLogind(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"),
                  {interface}, &reply) ||
      reply.arguments().isEmpty())
    return false;
  // The answer's one argument is a map of names to variants that Qt leaves marshalled; the cast
  // unpacks it. Properties is replaced as a whole, and only on success.
  properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
  return true;
}

std::unique_ptr<TDBusSignalWatch> WatchPrepareForSleep(std::function<void(bool sleeping)> handler) {
  QDBusConnection bus = Bus();
  if (!bus.isConnected()) {
    t_lastError = QStringLiteral("No system bus: %1").arg(bus.lastError().message());
    return nullptr;
  }
  auto watch = std::make_unique<TDBusSignalWatch>(
      bus, QLatin1String(kLogindService), QLatin1String(kLogindPath), QLatin1String(kLogindManager),
      QStringLiteral("PrepareForSleep"), [handler = std::move(handler)](const QDBusMessage& message) {
        // The signal's first argument tells the direction: true before sleep, false after. A
        // signal without arguments is dropped, as it would say neither.
        if (!message.arguments().isEmpty()) handler(message.arguments().constFirst().toBool());
      });
  if (!watch->Watching()) return nullptr;
  return watch;
}

QString LastLogindError() { return t_lastError; }
