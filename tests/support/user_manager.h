#pragma once
// A systemd user manager of a test's own, for the scheduler's real waker. It
// runs in a mount namespace of its own whose /run/systemd says systemd
// booted; its runtime folder, home, configuration and state lie below a
// folder of the test, which the environment names while the object lives
// (with VK_SCHED_BACKEND=systemd). Its services see no display: a scheduled
// program runs as it would with nobody logged on. Needs root.
#include <QByteArray>
#include <QString>

#include "platform/child_process.h"
#include "support/env_guard.h"

class TUserManager {
 public:
  // Why no user manager can run here; empty when one can.
  static QString Unavailable();

  // Starts the manager below Dir ("run", "home", "home/.config",
  // "home/.local/state") and waits until it answers.
  explicit TUserManager(const QString& dir);
  // Asks the manager to exit; kills it when it does not.
  ~TUserManager();
  TUserManager(const TUserManager&) = delete;
  TUserManager& operator=(const TUserManager&) = delete;

  // Empty once the manager answers; else what went wrong.
  const QString& Error() const { return error_; }
  // "systemctl --user list-timers --all", with its errors.
  static QByteArray Timers();

 private:
  TEnvGuard env_;
  TChildProcess manager_;
  QString error_;
};
