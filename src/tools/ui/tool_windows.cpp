/*
 * Makes the tool windows on demand and hands them out ready for a run. The three named getters go
 * through Window, which makes task and window in the slot of the kind, then renews the INI name,
 * the context and the main services on each call. SaveSettings works on the tasks in the same
 * slots, so a kind that was never used costs nothing at program end.
 */
#include "tools/ui/tool_windows.h"

#include <stdexcept>

#include "foundation/date_time.h"
#include "foundation/translation.h"
#include "run/run_context.h"
#include "run/run_log.h"
#include "tools/cleanup_task.h"
#include "tools/restore_task.h"
#include "tools/ui/cleanup_dialog.h"
#include "tools/ui/confirm_files_dialog.h"
#include "tools/ui/restore_dialog.h"
#include "tools/ui/verify_dialog.h"
#include "tools/verify_task.h"
#include "widgets/show_message_dlg.h"

namespace {

// The window is built on the task while the local pointer still owns it. If its constructor
// throws, both slots stay empty and the next use tries again.
template <class Task, class Window>
void Make(std::unique_ptr<TToolTask>& task, std::unique_ptr<TToolWindow>& window, const TVkSettings& prefs) {
  auto made = std::make_unique<Task>(prefs);
  window = std::make_unique<Window>(*made);
  task = std::move(made);
}

}  // namespace

TToolWindows::TToolWindows(TConfirmFiles& confirm, TQuillpost* mailSender)
    : confirm_(confirm), mailSender_(mailSender) {}

// Settings are saved first because that needs the tasks. Then the windows go, since each was built
// on a reference to its task.
TToolWindows::~TToolWindows() {
  SaveSettings();
  for (TKindWindow& made : made_) made.window.reset();
}

TToolWindow& TToolWindows::Window(TTaskKind kind, TRunContext& ctx, const QString& iniName) {
  TKindWindow& made = made_[kind];
  if (!made.window) {
    switch (kind) {
      case tkRestore:
        Make<TRestoreTask, TRestoreDialog>(made.task, made.window, ctx.Prefs);
        break;
      case tkVerify:
        Make<TVerifyTask, TVerifyDialog>(made.task, made.window, ctx.Prefs);
        break;
      case tkCleanup:
        Make<TCleanupTask, TCleanUpDialog>(made.task, made.window, ctx.Prefs);
        break;
      case tkBackup:
        throw std::logic_error("a backup task has the editor, not a tool window");
    }
    made.window->MailSender = mailSender_;
    if (OnMade) OnMade(kind, *made.window);
  }
  // Runs on each use, also for a window made earlier.
  made.task->Init(iniName);
  // Restore and clean-up runs confirm their lists.
  if (kind != tkVerify) {
    confirm_.Init(iniName);
    made.window->Confirm = &confirm_;
  }
  made.window->Context = &ctx;
  made.window->Main = ctx.Main;
  made.context = &ctx;
  return *made.window;
}

TRestoreDialog& TToolWindows::Restore(TRunContext& ctx, const QString& iniName) {
  return static_cast<TRestoreDialog&>(Window(tkRestore, ctx, iniName));
}

TVerifyDialog& TToolWindows::Verify(TRunContext& ctx, const QString& iniName) {
  return static_cast<TVerifyDialog&>(Window(tkVerify, ctx, iniName));
}

TCleanUpDialog& TToolWindows::Cleanup(TRunContext& ctx, const QString& iniName) {
  return static_cast<TCleanUpDialog&>(Window(tkCleanup, ctx, iniName));
}

void TToolWindows::ResetPosition(TTaskKind kind) {
  if (made_[kind].window) made_[kind].window->ResetPosition();
}

void TToolWindows::SaveSettings(TTaskKind kind) {
  TKindWindow& made = made_[kind];
  if (!made.task) return;
  if (!made.task->SaveToIni()) {
    // Without a context of an earlier use there is no log to write to, so the error window is used
    // even with NoWindows.
    if (NoWindows && made.context) {
      TRunLog& log = made.context->Log;
      log.CheckLogError(log.OpenLogFile(1, QString(), false), nullptr);
      log.InitLog(Tr(ToolKindInfo(kind).LogCaption));
      log.BeginLog(Now(), Tr(TaskKindInfo(kind).Caption));
      log.WriteToLog(1, QStringLiteral("  *** ") + made.task->SaveError);
      made.context->CloseLog(true);
    } else {
      ErrorDialog(made.task->SaveError);
    }
  }
  // Also reached after a failed write, so the same failure is not reported again by the
  // destructor's SaveSettings.
  made.task->ClearIniName();
}

void TToolWindows::SaveSettings() {
  for (TTaskKind kind : kToolKinds) SaveSettings(kind);
}
