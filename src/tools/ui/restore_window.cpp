/*
 * Holds a restore task and the window that edits it as one pair, made when first asked for and
 * handed out by RestoreDialog. That function starts the task from the INI name and points the
 * window at the caller's run context before a dialog or a run uses them. Both closing functions
 * write the settings through the task.
 */
#include "tools/ui/restore_window.h"

#include <memory>

#include "program/vk_settings.h"
#include "run/run_context.h"
#include "tools/restore_start.h"
#include "tools/restore_task.h"
#include "tools/ui/confirm_files_dialog.h"
#include "tools/ui/restore_dialog.h"

namespace {

// Task stands before Window because Window binds a reference to it while being built; members are
// destroyed in reverse, so the window is gone before its task.
struct TProgramRestore {
  TRestoreTask Task{VkSettings};
  TRestoreDialog Window{Task};
};
TProgramRestore* programRestore = nullptr;

}  // namespace

void FreeRestoreDialog() {
  if (!programRestore) return;
  programRestore->Task.SaveToIni();
  delete programRestore;
  programRestore = nullptr;
}

TRestoreDialog& RestoreDialog(TRunContext& ctx, const QString& iniName) {
  if (!programRestore) programRestore = new TProgramRestore;
  TRestoreDialog& w = programRestore->Window;
  programRestore->Task.Init(iniName);
  InitConfirmFiles(iniName);
  w.Context = &ctx;
  w.Main = ctx.Main;
  return w;
}

QString NewRestoreTask(TRunContext& ctx, const QString& iniName, const QString& buTask) {
  return RestoreDialog(ctx, iniName).RestoreDir(buTask);
}

QString EditRestoreTask(TRunContext& ctx, const QString& iniName, const QString& restFile) {
  return RestoreDialog(ctx, iniName).RestoreTask(restFile);
}

TBuResult StartRestoreTask(TRunContext& ctx, const QString& iniName, const QString& taskFile, int wtDel,
                           int selAction, TInteraction iaMode) {
  TRestoreDialog& w = RestoreDialog(ctx, iniName);
  return StartRestore(w.Task(), ctx, taskFile, wtDel, selAction, iaMode,
                      iaMode == iaPrompt ? &ConfirmFilesDialog() : nullptr);
}

void ResetRestoreDialogPosition() {
  if (programRestore) programRestore->Window.ResetPosition();
}

void SaveRestoreSettings() {
  if (!programRestore) return;
  programRestore->Task.SaveToIni();
  programRestore->Task.ClearIniName();
}
