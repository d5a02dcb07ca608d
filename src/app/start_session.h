#pragma once
// What one start knows, from its command line to its exit code: the command
// line, the program INI, the run host, the views of its runs, the open task
// (its form), the task editor and the tool task files. RunVaultkeep makes it
// and owns it; the desktop program, when there is one, sees its parts exactly
// while the session lives: the session links them in as it makes them and
// out before they go (TStartLinks in desktop_program.h). Main thread; one at
// a time.
#include <QString>
#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/headless_views.h"
#include "app/signal_cancel.h"
#include "app/terminal_prompter.h"
#include "app/tool_tasks.h"
#include "backup/backup_form.h"
#include "program/program_ini.h"
#include "task/task_editor.h"

class TDesktopProgram;
struct TRunViews;
struct TStartContext;

class TStartSession {
 public:
  // Takes the read command line Cmd and reads the program INI from IniDir or
  // AppData, then takes the signals as the run host and lets the windows of
  // Views prepare. Views must outlive the session.
  TStartSession(TCmdValues cmd, const QString& appData, const TRunViews& views);
  ~TStartSession();
  TStartSession(const TStartSession&) = delete;
  TStartSession& operator=(const TStartSession&) = delete;

  // Builds the open task with its views, the editor and the tool task files,
  // then runs what the command line asks (DispatchStart). RunSelf: a second
  // start told to run its first task itself. Returns the exit code. Once.
  int Run(bool runSelf);

  const TCmdValues& Cmd() const { return cmd_; }
  TProgramIni& Ini() { return ini_; }
  const QString& IniName() const { return iniName_; }

 private:
  void BuildForm();
  void BuildEditorAndTools();
  void Unlink();

  const TRunViews& views_;
  TDesktopProgram* const desktop_;
  TCmdValues cmd_;
  TProgramIni ini_;
  const QString iniName_;
  TSignalCancel host_;
  // The views of a start without windows, or of its quiet runs.
  THeadlessPrompter headlessPrompter_;
  TTerminalPrompter terminalPrompter_;
  THeadlessProgressView progress_;
  THeadlessMainServices headlessMain_;
  bool windows_ = false;
  // Made once the preferences are read: their values are the task's defaults.
  std::optional<TBackupForm> form_;
  // The editor and the tool task files go before the form they show.
  std::unique_ptr<TaskEditor> editor_;
  std::optional<TToolTasks> tools_;
};
