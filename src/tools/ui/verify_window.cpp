#include "tools/ui/verify_window.h"

#include "backup/backup_form.h"
#include "tools/ui/verify_dialog.h"
#include "tools/verify_start.h"
#include "tools/verify_task.h"
#include "widgets/show_message_dlg.h"

namespace {

struct TVerifyWindow {
  explicit TVerifyWindow(const TVkSettings& prefs) : task(prefs), dialog(task) {}
  TVerifyTask task;
  TVerifyDialog dialog;
};

TVerifyWindow* verifyWindow = nullptr;

}  // namespace

TVerifyDialog& VerifyDialog(TBackupForm& form, const QString& iniName) {
  if (!verifyWindow) verifyWindow = new TVerifyWindow(form.Prefs);
  verifyWindow->task.Init(iniName);
  verifyWindow->dialog.Form = &form;
  verifyWindow->dialog.Main = form.Main;
  return verifyWindow->dialog;
}

TBuResult StartVerifyTask(TBackupForm& form, const QString& iniName, const QString& taskFile, int logMode, int wtDel,
                          int selAction, TInteraction interaction) {
  TVerifyDialog& dialog = VerifyDialog(form, iniName);
  return StartVerify(dialog.Task(), form, taskFile, logMode, wtDel, selAction, interaction);
}

QString NewVerifyTask(TBackupForm& form, const QString& iniName, const QString& buTask) {
  return VerifyDialog(form, iniName).VerifyNew(buTask);
}

QString EditVerifyTask(TBackupForm& form, const QString& iniName, const QString& verFile) {
  return VerifyDialog(form, iniName).VerifyTask(verFile);
}

QString VerifyBackupDir(TBackupForm& form, const QString& iniName, const QString& buTask, const QString& source,
                        const QString& base, const QString& dest, const QString& driveId, int destMode,
                        bool unCompress) {
  return VerifyDialog(form, iniName).VerifyDir(buTask, source, base, dest, driveId, destMode, unCompress);
}

QString VerifyBackupFtp(TBackupForm& form, const QString& iniName, const TFtpParams& ftpPar, const QString& buTask,
                        const QString& dest, const QString& driveId) {
  return VerifyDialog(form, iniName).VerifyFTP(ftpPar, buTask, dest, driveId);
}

void ResetVerifyDialogPosition() {
  if (verifyWindow) verifyWindow->dialog.ResetPosition();
}

void SaveVerifySettings() {
  if (!verifyWindow) return;
  if (!verifyWindow->task.SaveToIni()) ErrorDialog(verifyWindow->task.SaveError);
  verifyWindow->task.ClearIniName();
}

void FreeVerifyDialog() {
  if (!verifyWindow) return;
  // Errors cannot be shown any more while the program ends.
  verifyWindow->task.SaveToIni();
  delete verifyWindow;
  verifyWindow = nullptr;
}
