#include "platform/dbus_signal.h"

TDBusSignalWatch::TDBusSignalWatch(const QDBusConnection& bus, const QString& service, const QString& path,
                                   const QString& interface, const QString& member, THandler handler)
    : bus_(bus), service_(service), path_(path), interface_(interface), member_(member), handler_(std::move(handler)) {
  watching_ = bus_.isConnected() &&
              bus_.connect(service_, path_, interface_, member_, this, SLOT(Received(QDBusMessage)));
}

TDBusSignalWatch::~TDBusSignalWatch() {
  if (watching_) bus_.disconnect(service_, path_, interface_, member_, this, SLOT(Received(QDBusMessage)));
}

void TDBusSignalWatch::Received(const QDBusMessage& message) {
  if (handler_) handler_(message);
}
