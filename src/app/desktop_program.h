#pragma once
// What the start asks of the desktop program when there are windows: the
// notification icon, the main window, a second start's requests, the end of
// the program and the weekly update check. The desktop program
// (src/desktop) answers it; the start knows nothing else of it. Main thread.
#include <QString>

#include "app/headless_views.h"
#include "engine/copy_thread.h"
#include "program/interaction.h"

class Prompter;
class TAutoRuns;
class TBackupForm;
class TaskEditor;
class TProgramIni;
class TToolTasks;
struct TAfterActionState;

// The parts of the start session (start_session.h) the windows read, and
// the window state both sides share. The session links its parts in as it
// makes them and all out before they go: outside a start each is nullptr.
struct TStartLinks {
  TProgramIni* Ini = nullptr;
  TAutoRuns* Auto = nullptr;
  TAfterActionState* EndState = nullptr;
  Prompter* Prompts = nullptr;
  // The open task of the program: the backup page starts its runs on it.
  TBackupForm* Form = nullptr;
  // The task editor the backup page calls; nullptr: the editor is not
  // available. A program end closes it first; it writes its settings with
  // the preferences.
  TaskEditor* Editor = nullptr;
  // The restore, verify and clean-up task files; nullptr: none open.
  TToolTasks* Tools = nullptr;
  TInteraction InterActiveMode = iaNone;
  // The copy priority of runs started from the windows (command line "speed").
  TThreadPriority BuThPr = tpNormal;
  // Started with "/disable": the autostart entry is left alone.
  bool NoAutoMenu = false;
  // The current backup task of the main window.
  QString CurrentTask;
  bool AppMinimized = false;
  // The start waits for the window or the schedule timer.
  bool Resident = false;
};

class TDesktopProgram : public THeadlessMainServices, public TStartLinks {
 public:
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
};
