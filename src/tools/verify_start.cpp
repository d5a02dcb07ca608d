/*
 * Fills a verify task from a backup task's stored settings, and runs a verify task as a tool
 * start. PresetVerifyTask reads where the backup lies, works out the location and the reference
 * folder for its layout, and passes them to the FTP or the folder preset, which both end up in
 * PresetCommon. StartVerify wraps the task in a driver for RunToolStart. The driver's Run checks
 * the task, sets up the mail and a TVerifyRun, opens the server connection when needed, and turns
 * the run's result into messages and exit codes. The task is held by reference throughout, so
 * presets and runs change the caller's object.
 */
#include "tools/verify_start.h"

#include <exception>
#include <memory>

#include "engine/core/prompter.h"
#include "engine/net/ftp_connection.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "platform/file_find.h"
#include "platform/known_folders.h"
#include "platform/power_actions.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/drive_ids.h"
#include "run/log_names.h"
#include "run/main_services.h"
#include "run/report_mail.h"
#include "run/run_context.h"
#include "run/run_texts.h"
#include "task/backup_location.h"
#include "tools/backup_listing.h"
#include "tools/tool_start.h"
#include "tools/tool_task_file.h"
#include "tools/verify_run.h"
#include "tools/verify_task.h"

namespace {

// The verify bit of the action log modes.
constexpr int kVerifyAction = 8;

QString FolderNotFound(const QString& dir) { return Format(Tr("Could not find directory: \"%s\""), {dir}); }

// A verify task starts anew from a backup: what both kinds of location share.
void PresetCommon(TVerifyTask& task, const QString& buTask, const QString& reference, const QString& driveId) {
  task.BuJobName = buTask;
  task.DriveId = WithDrivePlaceholder(driveId);
  task.FixedPwd.clear();
  task.ProtMode = ActionLogMode(task.Prefs.LogSettings, kVerifyAction);
  task.TaskLogName.clear();
  task.LoadedTask = false;
  task.TaskFile.clear();
  // An empty reference means none is selected: the run then finds it from the drive folders of the
  // backup. Dest keeps its former value in that case, so Origin has to be tested before Dest is
  // used.
  task.Origin = reference.isEmpty();
  if (!task.Origin) {
    // Removing before prepending moves a folder already in the history to the front instead of
    // listing it twice.
    task.DestHistory.removeAll(reference);
    task.DestHistory.prepend(reference);
    task.Dest = reference;
  }
  task.Filter = TToolFilter();
  task.AgeMode = 0;
  task.SetEditStatus(esNew);
}

}  // namespace

// An empty location leaves Source and its history as they were; every other field named here is
// still overwritten. The location may end in an archive name or mask, not just a folder.
void PresetVerifyDir(TVerifyTask& task, const QString& buTask, const QString& location, const QString& zipBase,
                     const QString& reference, const QString& driveId, int destMode, bool compressed) {
  InitFtpParams(task.FtpPar);
  task.UseFtp = false;
  if (!location.isEmpty()) {
    // Only the part before the first placeholder is kept, since the rest has no fixed value to
    // look up on disk.
    const QString cut = PathBeforePlaceholders(location);
    task.SourceHistory.removeAll(cut);
    task.SourceHistory.prepend(cut);
    task.Source = cut;
  }
  task.ZipBase = zipBase;
  // Two questions decide the mode: a layout without archives gives vmFiles, one with archives per
  // folder vmZipPerDir, and any other archive layout vmSingleZip.
  task.SetVerifyMode(!IsZipLayout(destMode) ? vmFiles : IsZipPerFolder(destMode) ? vmZipPerDir : vmSingleZip);
  PresetCommon(task, buTask, reference, driveId);
  task.UnCompress = compressed;
}

// Always verifies separate files, whatever layout the backup used, so no archive base is kept.
void PresetVerifyFtp(TVerifyTask& task, const TFtpParams& ftpPar, const QString& buTask, const QString& reference,
                     const QString& driveId) {
  task.FtpPar = ftpPar;
  task.FtpPar.CaseMode = TTextChange::tcNone;
  task.FtpPar.Directory = PathBeforePlaceholders(task.FtpPar.Directory);
  task.ZipBase.clear();
  task.SetVerifyMode(vmFiles);
  task.UseFtp = true;
  PresetCommon(task, buTask, reference, driveId);
}

void PresetVerifyTask(TVerifyTask& task, const QString& buTask) {
  const TVkSettings& prefs = task.Prefs;
  // The drive ID is chosen in rising priority: the built-in default, the one from the preferences,
  // then the one stored with the backup, if it has any.
  QString driveId = prefs.OtherSettings.DefDriveId.isEmpty() ? DefaultDriveId() : prefs.OtherSettings.DefDriveId;
  task.UserAccount.clear();
  task.UserPwd.clear();
  TBackupLocation where;
  // Without a readable backup location the task still gets usable defaults: separate files,
  // compared with the documents folder, and Source untouched.
  if (!ReadBackupLocation(buTask, prefs, where)) {
    PresetVerifyDir(task, QString(), QString(), QString(), GetDocumentsDir(), driveId, dmDriveFolders, false);
    return;
  }
  const QString& dst = where.Destination;
  const QString source = where.FirstSource.isEmpty() ? GetDocumentsDir() : where.FirstSource;
  const TDestMode mode = where.Layout;
  if (!where.DriveId.isEmpty()) driveId = where.DriveId;
  // The archive name as the backup reads it: layout 5 names each archive
  // after its root folder and needs no name of its own.
  const QString zipName = where.ArchiveName();
  const QString zipMask = AddFileExt(ZipNameMask(zipName), QStringLiteral(".zip"), 0);
  const QString drive = PathDrive(source);

  // A case that leaves reference empty makes PresetCommon set Origin; zipBase is filled only for
  // the layouts that spread archives over folders.
  QString location = dst, reference, zipBase;
  switch (mode) {
    case dmDriveFolders:
      break;
    case dmFullPath:
      location = GetDestSubDir(dmFullPath, driveId, dst, source);
      reference = source;
      break;
    case dmRootFolders:
      // The parent is the reference because the backup begins with the source folder's own name:
      // for a source "/data/docs" the stored "docs" is looked up in "/data".
      reference = ExtractParentDir(source);
      break;
    case dmOneZip:
      location = JoinPath(dst, NewestArchive(dst, zipMask));
      reference = AddTrailingDelimiter(drive);
      break;
    case dmZipPerRoot:
      location = JoinPath(dst, RootFolderArchive(dst, ExtractLastDirName(source), zipName, where.FirstVolume,
                                                 where.BackupCount));
      reference = source;
      break;
    case dmZipPerDriveDir:
      location = JoinPath(dst, DriveIdDirName(driveId, drive) + AddTrailingDelimiter(PathBelowDrive(source)) + zipMask);
      zipBase = dst;
      break;
    case dmZipPerDir:
      // The mask stands behind the source's path below the destination, while zipBase keeps the
      // destination itself, where that path starts.
      location = JoinPath(dst, AddTrailingDelimiter(PathBelowDrive(source)) + zipMask);
      zipBase = dst;
      reference = source;
      break;
    case dmOneFolder:
      reference = source;
      break;
  }
  task.Bak = where.Bak;
  task.SyncSec = where.SyncSec;
  // Must follow the two copies above, which would otherwise overwrite the selection; both folders
  // and files are selected, whatever the backup had stored.
  task.Bak.Selection = task.SyncSec.Selection = ssDirs | ssFiles;
  task.UserAccount = where.UserAccount;
  task.UserPwd = where.UserPwd;
  // An FTP backup takes its place from FtpPar; of the values worked out above only reference and
  // driveId go with it.
  if (where.Ftp)
    PresetVerifyFtp(task, where.FtpPar, buTask, reference, driveId);
  else
    PresetVerifyDir(task, buTask, location, zipBase, reference, driveId, mode, where.Compress);
}

namespace {

class TVerifyStart : public TToolStartDriver {
 public:
  TVerifyStart(TVerifyTask& task, int wtDel) : task_(task), wtDel_(wtDel) {}
  TToolTask& Task() override { return task_; }
  TBuResult Run(TRunContext& ctx, bool prompt, bool quiet, QString& message) override;

 private:
  TVerifyTask& task_;
  const int wtDel_;
};

// Returns brError with a message for an incomplete task, a failed connection or a missing folder.
// Other errors of the run come back without a message from here.
TBuResult TVerifyStart::Run(TRunContext& ctx, bool prompt, bool quiet, QString& message) {
  // Nothing to verify, or nothing to compare with: the task is incomplete.
  if (!task_.UseFtp && task_.Source.isEmpty())
    message = Tr("Please specify the directory to be verified!");
  else if (!task_.Origin && task_.Dest.isEmpty())
    message = Tr("Please specify the directory used for verification!");
  // Message doubles as the error flag, so it must be empty on entry; otherwise a complete task
  // would be refused too.
  if (!message.isEmpty()) {
    ctx.SetExitCode(ecInvalidTask);
    return brError;
  }
  TReportMail mail(ctx.Log, ctx.Prefs);
  mail.Run = &ctx;
  mail.StatusWindow = prompt ? ctx.StatusWindow : nullptr;
  mail.Prompts = ctx.Prompts;
  TVerifyRun run(ctx.Prefs, task_, ctx.Log, mail);
  run.Progress = ctx.ProgressWindow;
  run.Prompts = ctx.Prompts;
  run.Main = ctx.Main;
  run.Context = &ctx;
  run.Caption = Tr("Verify backed-up files");
  TBuResult result = brError;
  int notFound = vnFound;
  if (task_.UseFtp) {
    // A verification changes nothing on the server: a missing folder is not made.
    std::unique_ptr<TExtFtp> ftp;
    // A quiet run hands over no prompter, so connecting cannot stop at a question.
    if (!OpenFtpConnection(ToolFtpContext(ctx.Prefs, quiet ? nullptr : ctx.Prompts, false), task_.FtpPar, ftp)) {
      message = Tr("Connection to FTP server failed") + QStringLiteral(": ") + GetFtpUrl(task_.FtpPar);
      ctx.SetExitCode(ecSourceNotAvailable);
      return brError;
    }
    result = run.RunFtpVerify(*ftp, prompt, quiet, wtDel_, notFound);
  } else {
    result = run.RunLocalVerify(prompt, quiet, task_.VerifyMode, wtDel_, notFound);
  }
  // The full summary already contains the status, so the bare status is used only when there is no
  // summary.
  if (!run.Summary.isEmpty())
    ctx.RunSummary = QStringList{run.Summary};
  else if (!run.StatusText.isEmpty())
    ctx.RunSummary = QStringList{Tr("Status: ") + run.StatusText};
  // Both conditions count: brError alone can also come from the run's end, where no folder is
  // missing and the exit code must stay as the run set it.
  if (result == brError && notFound != vnFound) {
    if (notFound == vnReferenceMissing)
      message = FolderNotFound(task_.Dest) + QStringLiteral(" (D)");
    else if (task_.VerifyMode != vmFiles)
      message = Tr("File") + QStringLiteral("\r\n\"") + task_.Source + QStringLiteral("\"\r\n") + Tr("not found!");
    else
      message = FolderNotFound(task_.Source) + QStringLiteral(" (S)");
    ctx.SetExitCode(ecSourceNotAvailable);
  }
  return result;
}

}  // namespace

TBuResult StartVerify(TVerifyTask& task, TRunContext& ctx, const QString& taskFile, int pMode, int wtDel,
                      int selAction, TInteraction interaction) {
  // Replaces the log mode a preset put into the task, so the caller's value holds for this run.
  task.ProtMode = pMode;
  task.VfAction = selAction;
  TVerifyStart driver(task, wtDel);
  return RunToolStart(tkVerify, driver, ctx, taskFile, interaction);
}
