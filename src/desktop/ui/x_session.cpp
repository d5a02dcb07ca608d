/*
 * Ties Qt's commitDataRequest to Ask for as long as the client lives: the slot captures this, so
 * the destructor has to cut the connection.
 */
#include "desktop/ui/x_session.h"

#include <QGuiApplication>
#include <QSessionManager>

TXSessionClient::TXSessionClient() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  connection_ = QObject::connect(app, &QGuiApplication::commitDataRequest, [this](QSessionManager& manager) {
    QString reason;
    // Interaction is requested only after a refusal; release then frees it for other clients.
    if (!Ask(reason) && manager.allowsInteraction()) {
      manager.cancel();
      manager.release();
    }
  });
}

TXSessionClient::~TXSessionClient() { QObject::disconnect(connection_); }
