#include "engine/net/net_errors.h"

ENetError::ENetError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

ENetSocketError::ENetSocketError(int code, const QString& message) : ENetError(message), code_(code) {}

ENetConnClosed::ENetConnClosed() : ENetError(QStringLiteral("Connection closed gracefully.")) {}

ENetTimeout::ENetTimeout(const QString& message) : ENetError(message) {}

ENetReplyError::ENetReplyError(int code, const QString& message) : ENetError(message), code_(code) {}

bool IsConnectionError(const ENetError& e) {
  return dynamic_cast<const ENetSocketError*>(&e) || dynamic_cast<const ENetConnClosed*>(&e);
}
