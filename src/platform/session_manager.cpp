/*
 * Registers the application with the GNOME session manager over a bus connection of its own and
 * answers the signals sent when the session is about to end. The constructor stores the object
 * path that registration returns, and both the signal watches and the responses use it. If a step
 * before that fails, the path stays empty, nothing is watched and the destructor has nothing to
 * unregister.
 */
#include "platform/session_manager.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <atomic>

#include "platform/dbus_signal.h"
#include "platform/desktop_portal.h"

namespace {
const QString kService = QStringLiteral("org.gnome.SessionManager");
const QString kPath = QStringLiteral("/org/gnome/SessionManager");
const QString kClientInterface = QStringLiteral("org.gnome.SessionManager.ClientPrivate");
constexpr int kCallMs = 5000;
}  // namespace

TGnomeSessionClient::TGnomeSessionClient(const QString& appId) {
  const QString address = SessionBusAddress();
  if (address.isEmpty()) return;
  // Qt looks connections up by name across the process, so each object needs its own: the first
  // gets "vk-session-manager-0", the next ends in 1.
  static std::atomic<int> serial{0};
  connectionName_ = QStringLiteral("vk-session-manager-%1").arg(serial++);
  QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName_);
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("RegisterClient"));
  call << appId << qEnvironmentVariable("DESKTOP_AUTOSTART_ID");
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
  const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
  if (path.isEmpty()) return;
  clientPath_ = path;
  auto watch = [&](const QString& member, TDBusSignalWatch::THandler handler) {
    watches_.push_back(std::make_unique<TDBusSignalWatch>(bus, kService, clientPath_, kClientInterface, member,
                                                          std::move(handler)));
  };
  // The handlers capture this, so the object must stay at its address while the watches live.
  watch(QStringLiteral("QueryEndSession"), [this](const QDBusMessage&) {
    QString reason;
    const bool ok = Ask(reason);
    Respond(ok, ok ? QString() : reason);
  });
  // The session ends now: nothing is refused any more.
  watch(QStringLiteral("EndSession"), [this](const QDBusMessage&) { Respond(true, QString()); });
}

TGnomeSessionClient::~TGnomeSessionClient() {
  // The watches go first, so that no handler runs on an object being torn down while the blocking
  // call below waits.
  watches_.clear();
  if (connectionName_.isEmpty()) return;
  if (!clientPath_.isEmpty()) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnregisterClient"));
    call << QVariant::fromValue(QDBusObjectPath(clientPath_));
    // Finds the constructor's open connection by its name; it must still be registered, so
    // disconnectFromBus comes last.
    QDBusConnection(connectionName_).call(call, QDBus::Block, kCallMs);
  }
  QDBusConnection::disconnectFromBus(connectionName_);
}

void TGnomeSessionClient::Respond(bool ok, const QString& reason) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, clientPath_, kClientInterface, QStringLiteral("EndSessionResponse"));
  call << ok << reason;
  QDBusConnection(connectionName_).call(call, QDBus::NoBlock);
}
