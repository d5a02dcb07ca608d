#pragma once
// What the start asks of the desktop program when there are windows: the
// notification icon, the main window, a second start's requests, the end of
// the program and the weekly update check. The desktop program
// (src/desktop) answers it; the start knows nothing else of it. Main thread.
#include <QString>
#include <vector>

#include "app/headless_views.h"
#include "app/start_parts.h"

class TDesktopProgram : public THeadlessMainServices {
 public:
  // The session of the running start, which hands itself in as it begins
  // and takes itself back before its parts go; nullptr outside a start.
  void SetStart(TStartParts* start) { start_ = start; }
  TStartParts* Start() const { return start_; }
  // The session's parts (start_parts.h); outside a start each is nullptr,
  // the interaction iaNone, the priority tpNormal.
  TProgramIni* Ini() const { return start_ ? start_->Ini() : nullptr; }
  TBackupForm* Form() const { return start_ ? start_->Form() : nullptr; }
  Prompter* Prompts() const { return start_ ? start_->Prompts() : nullptr; }
  TaskEditor* Editor() const { return start_ ? start_->Editor() : nullptr; }
  TToolTasks* Tools() const { return start_ ? start_->Tools() : nullptr; }
  TAutoRuns* Auto() const { return start_ ? start_->Auto() : nullptr; }
  TAfterActionState* EndState() const { return start_ ? start_->EndState() : nullptr; }
  TInteraction InterActiveMode() const { return start_ ? start_->InterActiveMode() : iaNone; }
  TThreadPriority BuThPr() const { return start_ ? start_->BuThPr() : tpNormal; }
  bool NoAutoMenu() const { return start_ && start_->NoAutoMenu(); }

  // The window state both sides share.
  // The current backup task of the main window.
  QString CurrentTask;
  bool AppMinimized = false;
  // The start waits for the window or the schedule timer.
  bool Resident = false;

  // Shows the icon with Icon (the program's icon when empty) and the
  // program's tip, and a notification with Text unless it is empty. False
  // when the desktop shows no icon.
  virtual bool ShowNotifyBalloon(const QString& title, const QString& text, const QString& icon = QString()) = 0;
  virtual void RemoveNotifyIcon() = 0;

  // The main window; each does nothing (false) without one.
  virtual bool WindowShown() const = 0;
  // The backup page with the task file Name as the current task.
  virtual void ShowTask(const QString& name) = 0;
  // The backup page as its page button shows it.
  virtual void ShowBackupPage() = 0;
  // Cancels the parallel runs the window started; true when any was running.
  virtual bool EndParallelRuns() = 0;

  // A second start asked the program to show itself.
  virtual void ShowRequested() = 0;
  // A task file a second start handed over; returns why it was refused,
  // empty when it was taken.
  virtual QString OpenForwardedTask(bool mainWindow, const QString& name) = 0;
  // The handed-over task file held back while a run is in progress.
  virtual const QString& OpenTaskName() const = 0;

  // The program was told to end (the window closed, the menu).
  virtual bool EndRequested() const = 0;
  // SIGTERM, SIGINT: the program ends whatever "Keep running in background" says.
  virtual void EndBySignal() = 0;
  // Writes the preferences and the window place to the program INI.
  virtual void SavePreferences() = 0;

  // The weekly update check; nothing (false) without one.
  virtual void AutoCheckForUpdate() = 0;
  virtual bool UpdateCheckRunning() const = 0;
  virtual void StopUpdateCheck() = 0;

 protected:
  // The slots of the session's program INI.
  std::vector<TAutoTask>* Slots() const override;

 private:
  TStartParts* start_ = nullptr;
};
