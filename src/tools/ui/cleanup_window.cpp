/*
 * Keeps one clean-up window together with its task for the whole program and offers the calls that
 * reach it. The pair is made by the first call that needs it; each such call hands over the run
 * context again, so the window works with that of the latest caller. Resetting the position,
 * saving and freeing do nothing while no pair exists.
 */
#include "tools/ui/cleanup_window.h"

#include "program/vk_settings.h"
#include "run/run_context.h"
#include "tools/cleanup_start.h"
#include "tools/cleanup_task.h"
#include "tools/ui/cleanup_dialog.h"
#include "tools/ui/confirm_files_dialog.h"

namespace {

struct TProgramCleanup {
  // Task must stay declared before Window, which takes a reference to it: members are built in
  // this order and destroyed in reverse, so the window goes before the task it refers to.
  TCleanupTask Task{VkSettings};
  TCleanUpDialog Window{Task};
};
TProgramCleanup* programCleanup = nullptr;

}  // namespace

void FreeCleanupDialog() {
  if (!programCleanup) return;
  programCleanup->Task.SaveToIni();
  delete programCleanup;
  programCleanup = nullptr;
}


TCleanUpDialog& CleanupDialog(TRunContext& ctx, const QString& iniName) {
  if (!programCleanup) programCleanup = new TProgramCleanup;
  TCleanUpDialog& w = programCleanup->Window;
  programCleanup->Task.Init(iniName);
  InitConfirmFiles(iniName);
  w.Context = &ctx;
  w.Main = ctx.Main;
  return w;
}

QString NewCleanupTask(TRunContext& ctx, const QString& iniName, const QString& buTask) {
  return CleanupDialog(ctx, iniName).CleanUpNew(buTask);
}

QString EditCleanupTask(TRunContext& ctx, const QString& iniName, const QString& cleanFile) {
  return CleanupDialog(ctx, iniName).CleanupTask(cleanFile);
}

TBuResult StartCleanupTask(TRunContext& ctx, const QString& iniName, const QString& taskFile, int wtDel,
                           int selAction, TInteraction iaMode) {
  TCleanUpDialog& w = CleanupDialog(ctx, iniName);
  const TBuResult result = StartClean(w.Task(), ctx, taskFile, wtDel, selAction, iaMode,
                                      iaMode == iaPrompt ? &ConfirmFilesDialog() : nullptr);
  // A task file run unattended must not become the window's settings.
  if (!w.isVisible()) w.Task().RestoreOptions();
  return result;
}

void ResetCleanupDialogPosition() {
  if (programCleanup) programCleanup->Window.ResetPosition();
}

void SaveCleanupSettings() {
  if (!programCleanup) return;
  programCleanup->Task.SaveToIni();
  programCleanup->Task.ClearIniName();
}
