/*
 * Keeps one verify window with its task for the whole program and offers it through plain
 * functions. The functions that show the window or start a task go through VerifyDialog, which
 * makes the pair when needed and sets the caller's context. SaveVerifySettings and then
 * FreeVerifyDialog end its life.
 */
#include "tools/ui/verify_window.h"

#include "run/run_context.h"
#include "tools/ui/verify_dialog.h"
#include "tools/verify_start.h"
#include "tools/verify_task.h"
#include "widgets/show_message_dlg.h"

namespace {

// The order of the members matters: the dialog is built on a reference to the task, and members
// are destroyed in reverse, so the dialog goes first.
struct TVerifyWindow {
  explicit TVerifyWindow(const TVkSettings& prefs) : task(prefs), dialog(task) {}
  TVerifyTask task;
  TVerifyDialog dialog;
};

TVerifyWindow* verifyWindow = nullptr;

}  // namespace

// Only the first call's preferences reach the task's constructor; the context and main services
// are replaced on each call.
TVerifyDialog& VerifyDialog(TRunContext& ctx, const QString& iniName) {
  if (!verifyWindow) verifyWindow = new TVerifyWindow(ctx.Prefs);
  verifyWindow->task.Init(iniName);
  verifyWindow->dialog.Context = &ctx;
  verifyWindow->dialog.Main = ctx.Main;
  return verifyWindow->dialog;
}

TBuResult StartVerifyTask(TRunContext& ctx, const QString& iniName, const QString& taskFile, int logMode, int wtDel,
                          int selAction, TInteraction interaction) {
  TVerifyDialog& dialog = VerifyDialog(ctx, iniName);
  // Runs on the window's own task, without showing the dialog.
  return StartVerify(dialog.Task(), ctx, taskFile, logMode, wtDel, selAction, interaction);
}

QString NewVerifyTask(TRunContext& ctx, const QString& iniName, const QString& buTask) {
  return VerifyDialog(ctx, iniName).VerifyNew(buTask);
}

QString EditVerifyTask(TRunContext& ctx, const QString& iniName, const QString& verFile) {
  return VerifyDialog(ctx, iniName).VerifyTask(verFile);
}

QString VerifyBackupDir(TRunContext& ctx, const QString& iniName, const QString& buTask, const QString& source,
                        const QString& base, const QString& dest, const QString& driveId, int destMode,
                        bool unCompress) {
  return VerifyDialog(ctx, iniName).VerifyDir(buTask, source, base, dest, driveId, destMode, unCompress);
}

QString VerifyBackupFtp(TRunContext& ctx, const QString& iniName, const TFtpParams& ftpPar, const QString& buTask,
                        const QString& dest, const QString& driveId) {
  return VerifyDialog(ctx, iniName).VerifyFTP(ftpPar, buTask, dest, driveId);
}

void ResetVerifyDialogPosition() {
  if (verifyWindow) verifyWindow->dialog.ResetPosition();
}

void SaveVerifySettings() {
  if (!verifyWindow) return;
  if (!verifyWindow->task.SaveToIni()) ErrorDialog(verifyWindow->task.SaveError);
  // Done after a failed write too, so the error is shown once and not tried again on freeing.
  verifyWindow->task.ClearIniName();
}

void FreeVerifyDialog() {
  if (!verifyWindow) return;
  // Errors cannot be shown any more while the program ends.
  verifyWindow->task.SaveToIni();
  delete verifyWindow;
  // A second call then does nothing, and a later VerifyDialog would make a new window.
  verifyWindow = nullptr;
}
