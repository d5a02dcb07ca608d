/*
 * Fills a restore task from the location and layout of a backup task, and runs a restore task file
 * that nobody watches. The preset sets defaults, overrides them from the backup location, lets the
 * layout shape both paths, and fills the task from the results last. A run goes through a driver
 * object handed to RunToolStart: the driver checks the task, picks the FTP or the local restore,
 * and turns an error result into a message and an exit code. Task and context are held by
 * reference throughout, so both must outlive the run.
 */
#include "tools/restore_start.h"

#include "engine/core/prompter.h"
#include "engine/net/ftp_connection.h"
#include "engine/net/ftp_params.h"
#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/mem_ini_file.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/known_folders.h"
#include "platform/power_actions.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/drive_ids.h"
#include "run/log_names.h"
#include "run/main_services.h"
#include "run/report_mail.h"
#include "run/run_context.h"
#include "run/run_texts.h"
#include "tools/backup_listing.h"
#include "tools/restore_ftp.h"
#include "tools/restore_run.h"
#include "tools/restore_task.h"
#include "tools/tool_start.h"
#include "task/backup_location.h"
#include "tools/tool_task_file.h"


namespace {

// The archives a zip name stands for, with ".zip": a name with placeholders
// becomes a mask of every date or count the backup put in.
QString ZipFileMask(const QString& zipName) {
  return AddFileExt(ZipNameMask(zipName), QStringLiteral("zip"), 0);
}

// The folder part of a path before its first placeholder.
QString BeforePlaceholders(const QString& path) { return PathBeforePlaceholders(path); }

// The run's last line for the terminal: its status and counts.
void SetRunSummary(TRunContext& ctx, const TRestoreRun& run) {
  // Summary wins over Status. When the run left both empty, the summary already in the context
  // stays as it is.
  if (!run.Summary.isEmpty())
    ctx.RunSummary = QStringList{run.Summary};
  else if (!run.Status.isEmpty())
    ctx.RunSummary = QStringList{Tr("Status: ") + run.Status};
}

}  // namespace

void PresetRestoreTask(TRestoreTask& task, const QString& buTask) {
  const TVkSettings& prefs = task.Prefs;
  task.BuJobName.clear();
  QString source = GetDocumentsDir();
  QString dest;
  QString driveId = prefs.OtherSettings.DefDriveId;
  // Kind 0 leaves both unpack flags off, 1 sets GzUnpack and 2 sets ZipUnpack. The 2 stands when
  // the backup task cannot be read.
  int kind = 2;
  TDestMode mode = dmDriveFolders;
  bool ftp = false;
  task.UserAccount.clear();
  task.UserPwd.clear();
  TBackupLocation where;
  if (ReadBackupLocation(buTask, prefs, where)) {
    task.BuJobName = buTask;
    ftp = where.Ftp;
    // With FTP, dest stays empty. The layout switch below still runs because it also shapes
    // source; what it builds in dest is dropped later.
    if (ftp)
      task.FtpPar = where.FtpPar;
    else
      dest = where.Destination;
    if (!where.FirstSource.isEmpty()) source = where.FirstSource;
    // Compress is asked first: without it the kind is 0 even if ZipCompress is set.
    kind = !where.Compress ? 0 : where.ZipCompress ? 2 : 1;
    mode = where.Layout;
    if (!where.DriveId.isEmpty()) driveId = where.DriveId;
    // Taken before the switch, since several of its cases shorten or clear source.
    const QString drive = PathDrive(source);
    // The source's path below its drive as the backup named its folders.
    const QString below = ApplyTextChange(PathBelowDrive(source), where.NameCase);
    // The archive name as the backup reads it. A single archive whose name
    // holds placeholders is the newest the backup wrote; archives per folder
    // keep the mask, and of each file the newest version is taken.
    const QString zipName = where.ArchiveName();
    switch (mode) {
      case dmOneZip:
        dest = JoinPath(dest, NewestArchive(dest, ZipFileMask(zipName)));
        source = AddTrailingDelimiter(drive);
        break;
      case dmZipPerRoot:
        dest = JoinPath(dest, RootFolderArchive(dest, ExtractFileName(ExcludeTrailingPathDelimiter(source)), zipName,
                                                where.FirstVolume, where.BackupCount));
        break;
      case dmZipPerDriveDir:
        dest = AddTrailingDelimiter(dest) + DriveIdDirName(driveId, drive) + AddTrailingDelimiter(below) +
               ZipFileMask(zipName);
        // An empty source turns into Origin at the end, which means restoring to the source
        // directory instead of to one chosen folder. dmDriveFolders uses the same marker.
        source.clear();
        break;
      case dmZipPerDir:
        dest = AddTrailingDelimiter(dest) + AddTrailingDelimiter(below) + ZipFileMask(zipName);
        break;
      case dmDriveFolders:
        source.clear();
        break;
      case dmFullPath:
        dest = AddTrailingDelimiter(dest) + below;
        break;
      case dmRootFolders:
        // The destination is the parent of the source. The trailing delimiter has to go first, or
        // the folder part would be the source itself: "/srv/data/" becomes "/srv/data" and then
        // "/srv".
        source = ExtractFileDir(ExcludeTrailingPathDelimiter(source));
        break;
      case dmOneFolder:
        break;
    }
    task.Bak = where.Bak;
    task.SyncSec = where.SyncSec;
    task.UserAccount = where.UserAccount;
    task.UserPwd = where.UserPwd;
  } else {
    InitFtpParams(task.FtpPar);
  }
  task.AgeMode = 0;
  task.DriveId = WithDrivePlaceholder(driveId);
  task.FixedPwd.clear();
  task.ProtMode = ActionLogMode(prefs.LogSettings, 16);
  task.TaskLogName.clear();
  task.LoadedTask = false;
  task.TaskFile.clear();
  task.GzUnpack = kind == 1;
  task.ZipUnpack = kind == 2;
  task.UseFtp = ftp;
  if (ftp) {
    // An FTP backup is restored as separated files whatever its layout, and Source is cleared
    // because the location lies in FtpPar.
    task.RestoreMode = rmFiles;
    task.FtpPar.Directory = BeforePlaceholders(task.FtpPar.Directory);
    task.Source.clear();
  } else {
    dest = BeforePlaceholders(dest);
    if (!dest.isEmpty()) {
      // Done after the placeholders are cut, so the history holds the same path as Source.
      // Removing the path before prepending it moves it to the front without a second copy.
      task.SourceHistory.removeAll(dest);
      task.SourceHistory.prepend(dest);
    }
    task.Source = dest;
    // The order of the questions matters: IsZipPerFolder decides only among the zip layouts, and a
    // zip layout that is not per folder counts as a single archive.
    task.RestoreMode = !IsZipLayout(mode) ? rmFiles : IsZipPerFolder(mode) ? rmZipPerDir : rmSingleZip;
  }
  task.Origin = source.isEmpty();
  if (!task.Origin) {
    task.DestHistory.removeAll(source);
    task.DestHistory.prepend(source);
  }
  task.Dest = source;
  task.SetEditStatus(esNew);
}

namespace {

// Connects one restore task to the general tool start. The wait, the power action and the
// confirmation are fixed at construction and passed on to whichever restore runs.
class TRestoreStart : public TToolStartDriver {
 public:
  TRestoreStart(TRestoreTask& task, int wtDel, int selAction, FileConfirmation* confirm)
      : task_(task), wtDel_(wtDel), selAction_(selAction), confirm_(confirm) {}
  TToolTask& Task() override { return task_; }
  TBuResult Run(TRunContext& ctx, bool prompt, bool quiet, QString& message) override {
    // Nothing to restore from, or nowhere to restore to: the task is incomplete.
    if (!task_.UseFtp && task_.Source.trimmed().isEmpty())
      message = Tr("Please select the location from which to restore files!");
    else if (!task_.Origin && task_.Dest.trimmed().isEmpty())
      message = Tr("Please specify the directory you want to restore");
    // Any text in message counts as a failed check, so the caller must pass it in empty. An empty
    // Source is accepted with FTP, and an empty Dest with Origin.
    if (!message.isEmpty()) {
      ctx.SetExitCode(ecInvalidTask);
      return brError;
    }
    return task_.UseFtp ? RunFtp(ctx, prompt, quiet, message) : RunLocal(ctx, prompt, quiet, message);
  }
  // The loaded task's settings do not outlive its run.
  void Finish() override { task_.RestoreOptions(); }

 private:
  void SetUp(TRestoreRun& run, TRunContext& ctx, bool prompt) const {
    // Common to both kinds of restore and needed before the run starts. The confirmation is handed
    // over only for a prompted run. The log callback keeps a reference to ctx, which outlives the
    // local run object.
    run.RsAction = selAction_;
    if (prompt) run.Confirm = confirm_;
    if (ctx.Main) run.ShowLog = [&ctx](const QString& log) { ctx.Main->ShowLog(log); };
  }
  TBuResult RunFtp(TRunContext& ctx, bool prompt, bool quiet, QString& message) {
    TFtpRestore run(task_, ctx);
    SetUp(run, ctx, prompt);
    int notFound = 0;
    const TBuResult result = run.RunFtpRestore(prompt, quiet, notFound, wtDel_);
    // Set before the result is looked at, so that a failed or cancelled run also leaves its
    // summary.
    SetRunSummary(ctx, run);
    if (result == brError) {
      if (ctx.ExitCode == ecCanceled) {
        message = Tr("Canceled by user");
      } else {
        // A notFound of 2 means the destination folder is missing. Every other error that is not a
        // cancel is reported as a failed connection, with the server's URL.
        message = notFound == 2 ? Format(Tr("Could not find directory: \"%s\""), {task_.Dest}) + QStringLiteral(" (D)")
                                : Tr("Connection to FTP server failed") + QStringLiteral(": ") + GetFtpUrl(task_.FtpPar);
        ctx.SetExitCode(ecSourceNotAvailable);
      }
    }
    return result;
  }
  TBuResult RunLocal(TRunContext& ctx, bool prompt, bool quiet, QString& message) {
    TLocalRestore run(task_, ctx);
    SetUp(run, ctx, prompt);
    int notFound = 0;
    const TBuResult result = run.RunLocalRestore(prompt, quiet, notFound, wtDel_);
    SetRunSummary(ctx, run);
    // Clearing the destination holds for one run only. The flag is dropped whatever the result, so
    // a later run with the same task object does not clear again.
    task_.ClearDest = false;
    // A cancel keeps the exit code the run has set. An error that is neither a cancel nor a
    // missing folder leaves message and exit code untouched here.
    if (result == brError) {
      if (ctx.ExitCode == ecCanceled) {
        message = Tr("Canceled by user");
      } else if (notFound != 0) {
        message = notFound == 1 ? Format(Tr("Could not find directory: \"%s\""), {task_.Source}) + QStringLiteral(" (S)")
                                : Format(Tr("Could not find directory: \"%s\""), {task_.Dest}) + QStringLiteral(" (D)");
        ctx.SetExitCode(ecSourceNotAvailable);
      }
    }
    return result;
  }

  TRestoreTask& task_;
  const int wtDel_, selAction_;
  FileConfirmation* const confirm_;
};

}  // namespace

TBuResult StartRestore(TRestoreTask& task, TRunContext& ctx, const QString& taskFile, int wtDel, int selAction,
                       TInteraction interaction, FileConfirmation* confirm) {
  // A fixed password left in the task object by earlier use must not reach this run, and the log
  // mode is taken afresh from the preferences of the context.
  task.FixedPwd.clear();
  task.ProtMode = ActionLogMode(ctx.Prefs.LogSettings, 16);
  TRestoreStart driver(task, wtDel, selAction, confirm);
  return RunToolStart(tkRestore, driver, ctx, taskFile, interaction);
}
