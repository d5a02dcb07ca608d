#pragma once
// The fake systemd-logind (fake_logind.py) on a private bus, with the platform
// layer pointed at it for the object's lifetime.
#include <QByteArray>
#include <QString>

#include "support/private_bus.h"
#include "support/temp_dir.h"

class TFakeLogind {
 public:
  TFakeLogind();
  ~TFakeLogind();
  bool Ok() const { return ok_; }
  QString Error() const { return bus_.Error(); }
  QString Address() const { return bus_.Address(); }
  // Sessions as a JSON list; see fake_logind.py.
  void SetSessions(const QByteArray& json);
  // Methods that answer with an error, separated by blanks.
  void FailOn(const QByteArray& methods);
  // Emits PrepareForSleep(Start), as before a sleep (true) and after it.
  bool SendPrepareForSleep(bool start);
  QString Log() const;
  // Waits until the log contains Text (calls that end asynchronously).
  bool WaitForLog(const QString& text, int ms = 5000) const;

 private:
  TTempDir state_;
  TPrivateBus bus_;
  bool ok_ = false;
};
