#pragma once
// The X session manager's question before the session ends, as Qt hands it
// over (commitDataRequest): a refusal cancels the end where the manager
// allows interaction. Needs a QGuiApplication; main thread.
#include <QMetaObject>

#include "platform/session_manager.h"

class TXSessionClient : public TSessionManagerClient {
 public:
  TXSessionClient();
  ~TXSessionClient() override;
  TXSessionClient(const TXSessionClient&) = delete;
  TXSessionClient& operator=(const TXSessionClient&) = delete;

 private:
  QMetaObject::Connection connection_;
};
