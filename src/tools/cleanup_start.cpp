/*
 * Starts a clean-up, either from the window or from a task file, and fills new tasks with their
 * first values. The window's run and the unattended one meet in RunTask, which connects first when
 * the task lies on a server and then hands over to TCleanupRun. What comes back as brError is
 * sorted by the exit code in the context and the run's Refusal into one message, so the exit code
 * has to be read before it is overwritten. The presets only change the task; they start nothing.
 */
#include "tools/cleanup_start.h"

#include "run/run_context.h"
#include "engine/core/prompter.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_connection.h"
#include "engine/net/ftp_params.h"
#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "foundation/history_list.h"
#include "foundation/long_path.h"
#include "foundation/mem_ini_file.h"
#include "foundation/placeholders.h"
#include "foundation/program_identity.h"
#include "foundation/unicode_ini_file.h"
#include "platform/known_folders.h"
#include "platform/power_actions.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/log_names.h"
#include "run/main_services.h"
#include "run/report_mail.h"
#include "run/run_log.h"
#include "run/run_texts.h"
#include "task/backup_location.h"
#include "task/sec_settings.h"
#include "tools/cleanup_run.h"
#include "tools/cleanup_scan.h"
#include "tools/cleanup_task.h"
#include "tools/tool_start.h"
#include "tools/tool_task_file.h"

namespace {

// The drive identifier of the preferences wins; an empty one falls back to DefaultDriveId().
QString DefaultIdent(const TVkSettings& prefs) {
  const QString& id = prefs.OtherSettings.DefDriveId;
  return id.isEmpty() ? DefaultDriveId() : id;
}

// What a new task on either kind of location starts with.
void PresetNew(TCleanupTask& task, const QString& driveId) {
  task.DriveId = WithDrivePlaceholder(driveId);
  task.ProtMode = ActionLogMode(task.Prefs.LogSettings, 32);
  task.TaskLogName.clear();
  task.LoadedTask = false;
  task.TaskFile.clear();
}

}  // namespace

// The local defaults are set first and replaced only when ReadBackupLocation succeeds, so a file
// that gives no location still leaves a usable new task. The account is cleared beforehand for the
// same reason: no login of an earlier task stays behind.
void PresetCleanupTask(TCleanupTask& task, const QString& buTask) {
  const TVkSettings& prefs = task.Prefs;
  QString dir = GetDocumentsDir();
  QString driveId = DefaultIdent(prefs);
  TFtpParams ftpPar;
  InitFtpParams(ftpPar);
  bool ftp = false;
  task.BuJobName = buTask;
  task.UserAccount.clear();
  task.UserPwd.clear();
  TBackupLocation where;
  if (ReadBackupLocation(buTask, prefs, where)) {
    ftp = where.Ftp;
    if (ftp)
      ftpPar = where.FtpPar;
    else
      dir = where.Destination;
    // A backup task without an identifier keeps the default one; an empty value never gets
    // through.
    if (!where.DriveId.isEmpty()) driveId = where.DriveId;
    task.Bak = where.Bak;
    task.SyncSec = where.SyncSec;
    task.UserAccount = where.UserAccount;
    task.UserPwd = where.UserPwd;
  }
  task.Subject = csFiles;
  task.SetEditStatus(esNew);
  if (ftp)
    PresetCleanupFtp(task, ftpPar, driveId);
  else
    PresetCleanupDir(task, dir, driveId);
}

// UseFtp and the server settings are reset before the check for an empty folder. A call with an
// empty Dir therefore still turns a server task into a local one, with Source and its history
// untouched.
void PresetCleanupDir(TCleanupTask& task, const QString& dir, const QString& driveId) {
  PresetNew(task, driveId);
  InitFtpParams(task.FtpPar);
  task.UseFtp = false;
  if (dir.isEmpty()) return;
  task.Source = PathBeforePlaceholders(dir);
  AddToHistory(task.SourceHistory, task.Source);
}

void PresetCleanupFtp(TCleanupTask& task, const TFtpParams& ftpPar, const QString& driveId) {
  PresetNew(task, driveId);
  task.FtpPar = ftpPar;
  // The settings are a copy of the backup's, so its case conversion is dropped here and the
  // caller's settings stay as they are.
  task.FtpPar.CaseMode = TTextChange::tcNone;
  if (!task.FtpPar.Directory.isEmpty())
    task.FtpPar.Directory = PathBeforePlaceholders(task.FtpPar.Directory);
  task.UseFtp = true;
}

namespace {

// Runs the task's folder, connecting first to an FTP folder (Questions: the
// connection's questions, none when quiet); brError when it did not start.
TBuResult RunTask(const TCleanupTask& task, TRunContext& ctx, TCleanupRun& run, bool prompt, bool quiet,
                  int wtDel) {
  // The callback holds a reference to the context, so the run must not outlive it. Without main
  // services it stays unset.
  if (ctx.Main) run.ShowLog = [&ctx](const QString& logFile) { ctx.Main->ShowLog(logFile); };
  if (!task.UseFtp) return run.RunLocalCleanup(prompt, quiet, wtDel);
  // The client belongs to this call: it has to live until RunFtpCleanup returns and is destroyed
  // right after.
  std::unique_ptr<TExtFtp> ftp;
  // A clean-up enters the server folder; a missing one is not made.
  if (!OpenFtpConnection(ToolFtpContext(ctx.Prefs, quiet ? nullptr : ctx.Prompts, false), task.FtpPar, ftp))
    return brError;
  return run.RunFtpCleanup(*ftp, prompt, quiet, wtDel);
}

QString FtpFailure(const TCleanupTask& task) {
  return Tr("Connection to FTP server failed") + QStringLiteral(": ") + MakeFtpUrl(task.FtpPar, task.FtpPar.Directory);
}

QString FolderFailure(const TCleanupTask& task) { return Format(Tr("Could not find directory: \"%s\""), {task.Source}); }

}  // namespace

TBuResult StartCleanupFromWindow(TCleanupTask& task, TRunContext& ctx, FileConfirmation* confirm,
                                 const std::function<void(bool enabled)>& window, QString& message) {
  message.clear();
  TRunInProgress running(ctx.Main);
  // Reset before anything can fail, because the branches below read the exit code: an ecCanceled
  // left from an earlier run would be reported as a cancel of this one.
  ctx.SetExitCode(ecSuccess);
  if (task.EditStatus() == esNew) task.SetEditStatus(esChanged);
  TPowerInhibitor awake;
  awake.Acquire(QStringLiteral("sleep:idle"), Tr("Clean up backup directory"));
  OpenToolLog(tkCleanup, task, ctx, task.TaskFile, ctx.Prompts);
  TBuResult result = brError;
  if (!task.UseFtp && task.Source.trimmed().isEmpty()) {
    message = Tr("No directory specified!");
    // brOK although nothing ran: the message alone informs the user, and neither the failure
    // branches nor PerformAction take effect. The unattended start treats the same case as brError
    // with ecInvalidTask.
    result = brOK;
  } else {
    if (!task.UseFtp) AddToHistory(task.SourceHistory, task.Source);
    TCleanupRun run(task, ctx);
    run.Confirm = confirm;
    run.CleanupWindow = window;
    result = RunTask(task, ctx, run, true, false, ctx.AutoWaitTime);
    // The first match wins: a cancel comes before a refusal, and a refusal before an unreachable
    // place. A local run that ended with ecInvalidTask leaves the message empty, since the run has
    // already told the user.
    if (result == brError) {
      if (ctx.ExitCode == ecCanceled) {
        message = Tr("Canceled by user");
      } else if (!run.Refusal.isEmpty()) {
        message = run.Refusal;
      } else if (task.UseFtp) {
        message = FtpFailure(task);
        ctx.SetExitCode(ecSourceNotAvailable);
      } else if (ctx.ExitCode != ecInvalidTask) {
        message = FolderFailure(task);
      }
    }
  }
  awake.Release();
  ctx.Log.CloseLogFile();
  if (ctx.Main) ctx.Main->UpdateLogView();
  // Comes last, so the log is closed and the sleep lock released before an after-action begins.
  if (result != brOK && result != brError && ctx.Main) ctx.Main->PerformAction(result);
  return result;
}

namespace {

// The clean-up's part of RunToolStart. It works on the caller's task by reference, so the caller
// sees the loaded settings afterwards.
class TCleanupStart : public TToolStartDriver {
 public:
  TCleanupStart(TCleanupTask& task, int wtDel, int selAction, FileConfirmation* confirm)
      : task_(task), wtDel_(wtDel), selAction_(selAction), confirm_(confirm) {}
  TToolTask& Task() override { return task_; }
  bool Load(const QString& taskFile) override { return task_.LoadTaskFile(taskFile, Date()); }
  TBuResult Run(TRunContext& ctx, bool prompt, bool quiet, QString& message) override {
    if (!task_.UseFtp && task_.Source.trimmed().isEmpty()) {
      message = Tr("No directory specified!");
      ctx.SetExitCode(ecInvalidTask);
      return brError;
    }
    TCleanupRun run(task_, ctx);
    // Without prompting the run gets no confirmation object, even if the caller passed one.
    run.Confirm = prompt ? confirm_ : nullptr;
    run.CuAction = selAction_;
    const TBuResult result = RunTask(task_, ctx, run, prompt, quiet, wtDel_);
    // Taken over before the result is looked at, so a run that failed still adds its summary.
    if (!run.Summary.isEmpty()) ctx.RunSummary << run.Summary;
    // Unlike the window's run, whatever is neither a cancel nor an invalid task becomes
    // ecSourceNotAvailable here, replacing the code the run had set.
    if (result == brError) {
      if (ctx.ExitCode == ecCanceled) {
        message = Tr("Canceled by user");
      } else if (ctx.ExitCode == ecInvalidTask) {
        message = run.Refusal.isEmpty() ? Tr("Invalid task configuration") : run.Refusal;
      } else {
        ctx.SetExitCode(ecSourceNotAvailable);
        message = task_.UseFtp ? FtpFailure(task_) : FolderFailure(task_);
      }
    }
    return result;
  }

 private:
  TCleanupTask& task_;
  const int wtDel_, selAction_;
  FileConfirmation* const confirm_;
};

}  // namespace

TBuResult StartClean(TCleanupTask& task, TRunContext& ctx, const QString& taskFile, int wtDel, int selAction,
                     TInteraction iaMode, FileConfirmation* confirm) {
  // Has to be set before the file is loaded: LoadTaskFile takes the low three bits of this value
  // when the file has no "LogFile" key.
  task.ProtMode = ActionLogMode(ctx.Prefs.LogSettings, 32);
  TCleanupStart driver(task, wtDel, selAction, confirm);
  return RunToolStart(tkCleanup, driver, ctx, taskFile, iaMode);
}
