#pragma once
// What one start knows, from its command line to its exit code: the command
// line, the program INI, the run host, the views of its runs, the open task
// (its form), the task editor and the tool task files. RunVaultkeep makes it
// and owns it; the desktop program, when there is one, holds the session as
// its TStartParts exactly while it lives: the session hands itself in first
// and takes itself back before any part goes. Main thread; one at a time.
#include <QString>
#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/headless_views.h"
#include "app/signal_cancel.h"
#include "app/start_parts.h"
#include "app/terminal_prompter.h"
#include "app/tool_tasks.h"
#include "backup/backup_form.h"
#include "program/program_ini.h"
#include "task/task_editor.h"

class TDesktopProgram;
struct TRunViews;
struct TStartContext;

class TStartSession : public TStartParts {
 public:
  // Takes the read command line Cmd and reads the program INI from IniDir or
  // AppData, then takes the signals as the run host and lets the windows of
  // Views prepare. Views must outlive the session.
  TStartSession(TCmdValues cmd, const QString& appData, const TRunViews& views);
  ~TStartSession() override;
  TStartSession(const TStartSession&) = delete;
  TStartSession& operator=(const TStartSession&) = delete;

  // Builds the open task with its views, the editor and the tool task files,
  // then runs what the command line asks (DispatchStart). RunSelf: a second
  // start told to run its first task itself. Returns the exit code. Once.
  int Run(bool runSelf);

  const TCmdValues& Cmd() const { return cmd_; }
  const QString& IniName() const { return iniName_; }

  TProgramIni* Ini() override { return &ini_; }
  TBackupForm* Form() override { return form_ ? &*form_ : nullptr; }
  Prompter* Prompts() override { return prompts_ ? prompts_ : form_ ? form_->Prompts : nullptr; }
  TaskEditor* Editor() override { return editor_.get(); }
  TToolTasks* Tools() override { return tools_ ? &*tools_ : nullptr; }
  TAutoRuns* Auto() override { return auto_; }
  TAfterActionState* EndState() override { return endState_; }
  TInteraction InterActiveMode() const override { return cmd_.InterActiveMode; }
  TThreadPriority BuThPr() const override { return cmd_.BuThPr; }
  bool NoAutoMenu() const override { return cmd_.NoAutoMenu; }
  void SetAuto(TAutoRuns* runs) override { auto_ = runs; }
  void SetEndState(TAfterActionState* end) override { endState_ = end; }
  void SetPrompts(Prompter* prompts) override { prompts_ = prompts; }

 private:
  void BuildForm();
  void BuildEditorAndTools();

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
  // Registered by the start and by a question asked before the form.
  TAutoRuns* auto_ = nullptr;
  TAfterActionState* endState_ = nullptr;
  Prompter* prompts_ = nullptr;
};
