#pragma once
// The end of the desktop session while log-off slots are set up. The first
// query of the session manager is refused with the reason the desktop shows,
// a logind "shutdown" block inhibitor with the same reason is held, and a
// visible main window hides (closing it would end the program). Once no run
// is in progress the log-off slots run, the session is locked first when the
// preference says so; then the program allows the session to end, waits the
// preference ShutdownDelay and ends, and the start ends the session itself
// by logind (a refused session end is always carried out as a log-off: Linux
// desktops do not tell their clients a log-off from a shutdown). Only while
// the start waits (TMainState::Resident); any other query is allowed.
// Main thread.
#include <QString>
#include <QTimer>
#include <functional>

#include "platform/power_actions.h"

class TMainState;

class TSessionEnd {
 public:
  // Main must outlive this object.
  explicit TSessionEnd(TMainState& main);
  TSessionEnd(const TSessionEnd&) = delete;
  TSessionEnd& operator=(const TSessionEnd&) = delete;

  // A session manager's query: true lets the session end; false refuses it
  // with the reason in Reason.
  bool QueryEnd(QString& reason);
  // Called with true while the log-off slots run and with false after them
  // (the progress window then refuses its Cancel for backups); may be empty.
  std::function<void(bool running)> BackupsRunning;

 private:
  void RunLogoffBackups();

  TMainState& main_;
  TPowerInhibitor inhibitor_;
  QTimer idle_;
  bool pending_ = false;
  bool canEnd_ = false;
};
