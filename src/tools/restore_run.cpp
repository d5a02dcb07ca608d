/*
 * Carries out a restore from a local folder or from zip archives: it scans, asks, copies,
 * optionally synchronises, and reports. RunLocalRestore fills one TLocalPlan in stages and hands
 * it to the steps, which pass the file list along from ScanLocation through ConfirmLocal to
 * CopyToTargets. Counts gathers the results, and RestoreOutcome turns them into exit code, status
 * and texts. TRestoreReport writes log and mail; Begin must come before its closing calls, and
 * Send comes last because it uses the status and text these leave behind.
 */
#include "tools/restore_run.h"

#include <algorithm>
#include <exception>

#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/durable_delete.h"
#include "platform/network_share.h"
#include "platform/power_actions.h"
#include "platform/volumes.h"
#include "program/program_values.h"
#include "run/destination_info.h"
#include "run/device_identity.h"
#include "run/drive_ids.h"
#include "run/file_system_kind.h"
#include "run/main_services.h"
#include "run/run_context.h"
#include "run/run_texts.h"
#include "run/sync_guard.h"
#include "task/status_view.h"
#include "tools/backup_listing.h"
#include "tools/file_confirmation.h"
#include "tools/file_transfer_list.h"
#include "tools/restore_copy.h"
#include "tools/restore_scan.h"
#include "tools/restore_sync.h"
#include "tools/restore_task.h"

namespace {

const QString kGroup = QStringLiteral("R");
constexpr uint32_t kColorOk = 0xA07000;  // red 0, green 112, blue 160
// Red is the lowest byte here, as in kColorOk, so 0x0000FF is pure red and not blue.
constexpr uint32_t kColorRed = 0x0000FF;
constexpr int kMaxHistory = 50;

QString RestoredText(int n) {
  return CountText(Tr("No files restored"), Tr("1 file restored"), Tr("%u files restored"), n, false);
}

QString ModeCaption(int mode) {
  switch (mode) {
    case rmZipPerDir: return Tr("Zip archives per directory");
    case rmSingleZip: return Tr("Zip archive(s)");
    default: return Tr("Separated files");
  }
}

// The target may not exist yet, so its nearest existing folder is asked. An unknown file system
// counts as one without links.
bool HoldsLinks(const QString& target) {
  const TFileSystem kind = GetFileSystemKind(NearestExistingDir(target, QStringLiteral("/")));
  return kind != fsNotAvail && kind != fsFat && kind != fsExtFat;
}

}  // namespace

QString RestoreOverwriteText(int rule) {
  switch (rule) {
    case orAll: return Tr("overwrite all files");
    case orNewer: return Tr("overwrite older files");
    default: return Tr("overwrite no files");
  }
}

// Adds why nothing was found when the overwrite rule kept files back: with 3 existing files the
// second line says that they are up to date under orNewer, and that they already exist under the
// other rules.
QString NothingToRestoreText(int existing, int overwriteRule) {
  QString text = Tr("No matching files for Restore found!");
  if (existing != 0)
    text += QStringLiteral("\n") + CountText(QString(), Tr("1 file is "), Tr("%u files are "), existing, false) +
            (overwriteRule == orNewer ? Tr("up to date!") : Tr("already existing!"));
  return text;
}

// Fills only what follows from the task and the texts. Mode, Context, Source and the password
// fields are left to the caller, as ConfirmLocal does.
TConfirmRequest RestoreConfirmRequest(const TRestoreTask& task, bool origin, const QString& targets,
                                      const QString& dest, const QString& ageText, const QString& filterText,
                                      int added) {
  TConfirmRequest request;
  request.Taskname = ExtractFileName(task.TaskFile);
  request.Dest = origin ? Tr("to source directory") + QStringLiteral(" (") + ShortenPath(targets, 80) +
                              QStringLiteral(")")
                        : Tr("to: ") + ShortenPath(dest, 80);
  request.Alter = Format(Tr("Mode: %s"), {RestoreOverwriteText(task.Overwrite)});
  request.Typen = Format(Tr("Age: %s"), {ageText});
  request.Filter = Format(Tr("Filter: %s"), {filterText});
  request.ShowEmpty = task.EmptyDirs;
  request.Anzahl = added;
  return request;
}

// Copies the task's settings into the scan. Prompts, RootDir and Status belong to the run and must
// be set by the caller before scanning.
void SetUpRestoreScan(TRestoreScan& scan, const TRestoreTask& task) {
  task.Filter.ApplyTo(scan.RFilter);
  scan.SecCopies = task.SecCopies;
  scan.BakSec = task.Bak;
  scan.SyncSec = task.SyncSec;
  scan.ExamineGz = task.GzUnpack;
  scan.ExamineZip = task.ZipUnpack;
  scan.Age = GetAgeLimits(task.AgeMode, task.TimeCount, task.Date);
  scan.OverwriteRule = task.Overwrite;
  // Kept at 1 or more, so a task with 0 or a negative value still compares times with some
  // tolerance.
  scan.DeltaTime = std::max(1, task.DeltaTime);
  scan.DstIgnore = task.DstIgnore;
  scan.Caption = Tr("Restore files");
  scan.DefPwd = task.FixedPwd;
}

// The password found by the scan is not passed here: the caller sets CryptPwd and KeyMode
// afterwards, so that the user need not be asked for it again.
void SetUpRestoreCopy(TRestoreCopy& copy, const TRestoreTask& task, ProgressView* progress, Prompter* prompts) {
  copy.Options = task.CopyOptions();
  copy.Progress = progress;
  copy.Prompts = prompts;
  copy.Caption = Tr("Restore files");
  copy.TaskName = task.TaskFile;
  copy.DefPwd = task.FixedPwd;
  copy.ProtMode = task.ProtMode;
}

// Lists the options of the task that the target's file system cannot keep, one text for each, and
// an empty list when there are none. With linksOnly just the question of links is looked at. A
// remote file system passes for permissions and extended attributes.
QStringList LackedRestoreOptions(const TRestoreTask& task, const QString& target, bool linksOnly) {
  const TFileSystem kind = GetFileSystemKind(NearestExistingDir(target, QStringLiteral("/")));
  const bool posix = IsPosixCapable(kind) || kind == fsRemote;
  const QString where = Tr("destination");
  QStringList out;
  if (!linksOnly && task.Permissions && !posix)
    out << Format(Tr("The file system at the %s does not support file permissions!"), {where});
  // Document summaries have no counterpart on any file system here.
  if (!linksOnly && task.Summary)
    out << Format(Tr("The file system at the %s does not support document summaries!"), {where});
  if (!linksOnly && task.AltStreams && !posix)
    out << Format(Tr("The file system at the %s does not support extended attributes!"), {where});
  if (task.Links && !HoldsLinks(target))
    out << Format(Tr("The file system at the %s does not support creating of symbolic links!"), {where});
  return out;
}

// Turns the counts into everything shown at the end. The branches are ranked: a failure before the
// copy, then errors, then warnings, then cancellation, then success. A cancelled run that also had
// errors is therefore reported as one with errors.
TRestoreOutcome RestoreOutcome(const TRestoreCounts& c, bool stopped, bool sync, const QString& failure,
                               const QString& failureStatus) {
  TRestoreOutcome o;
  const QString deleted =
      sync && c.Deleted > 0 ? CountText(QString(), Tr("1 file deleted"), Tr("%u files deleted"), c.Deleted, false)
                            : QString();
  // Failed files are among those processed; the other errors are not.
  const int restored = std::max(0, c.Restored - std::max(0, c.Errors));
  // With Restored 10, Errors 2 and ScanErrors 1 the texts say 8 files restored and 3 errors. The
  // negative marker in Errors is raised to 0 first, so that it does not distort either sum.
  const int errors = std::max(0, c.Errors) + c.ScanErrors + c.SyncErrors;
  const QString restoredText = RestoredText(restored);
  const auto withDeleted = [&](const QString& text) {
    return deleted.isEmpty() ? text : text + QStringLiteral(" - ") + deleted;
  };
  o.Counts = withDeleted(restoredText);
  QString summary = restoredText;
  if (c.Skipped > 0)
    summary += QStringLiteral(" - ") + CountText(QString(), Tr("1 file skipped"), Tr("%u files skipped"), c.Skipped, false);
  if (errors > 0) summary += QStringLiteral(" - ") + CountText(QString(), Tr("1 error"), Tr("%u errors"), errors, false);
  if (c.Warnings > 0)
    summary += QStringLiteral(" - ") + CountText(QString(), Tr("1 warning"), Tr("%u warnings"), c.Warnings, false);
  o.Summary = withDeleted(summary);
  // Red holds for every outcome except success, whose branch sets the colour anew.
  o.Color = kColorRed;
  // A negative value is no count but the mark of CopyToTargets that the destination could not be
  // emptied; the caller's failure texts are shown instead of numbers.
  if (c.Errors < 0) {
    o.Page = psError;
    o.Line1 = failure;
    o.Status = failureStatus;
    o.ExitCode = ecErrors;
  } else if (errors > 0) {
    o.Page = psError;
    o.Line1 = Format(Tr("%u files restored"), {restored}) + QStringLiteral(" - ") + Format(Tr("%u errors"), {errors});
    o.Status = Format(Tr("%u error(s) during restore"), {errors});
    o.ExitCode = ecErrors;
  } else if (c.Warnings > 0) {
    o.Page = psError;
    o.Status = Format(Tr("%u warning(s) during restore"), {c.Warnings});
    o.Line1 = o.Status + QStringLiteral(" - ") + Format(Tr("%u files restored"), {restored});
    // Warnings alone also end with the exit code for errors, so a script sees that the run was not
    // complete.
    o.ExitCode = ecErrors;
  } else if (stopped) {
    o.Page = psCancel;
    o.Status = Tr("Canceled by user");
    o.Line1 = o.Status + QStringLiteral(" - ") + restoredText;
    o.Line2 = deleted;
    o.ExitCode = ecCanceled;
  } else {
    // ExitCode is not set in this branch; Finish passes on only values from 0 up, and the
    // ecSuccess set at the start of the run is meant to stand.
    o.Page = psOK;
    o.Line1 = restoredText;
    o.Line2 = deleted;
    o.Status = Tr("OK");
    o.Color = kColorOk;
    o.Ok = true;
  }
  return o;
}

TRestoreReport::TRestoreReport(TRunContext& ctx, const TRestoreTask& task)
    : ctx_(ctx), task_(task), mail_(ctx.Log, ctx.Prefs) {
  mail_.Run = &ctx;
}

// Fixes the start time and the task's text once, because log, mail and progress window all use the
// same values. It has to run before Send, which reports StartTime.
void TRestoreReport::Begin() {
  StartTime = Now();
  TaskText = task_.TaskFile.isEmpty() ? Tr("Restoring")
                                      : Tr("Restore task") + QStringLiteral(": ") + ExtractFileName(task_.TaskFile);
  ctx_.Log.BeginLog(StartTime, TaskText);
  mail_.InitMail(task_.MailMode, StartTime, Tr("Restore files from backup"), TaskText);
}

void TRestoreReport::Line(int level, const QString& text, bool mail) {
  ctx_.Log.WriteToLog(level, text);
  if (mail) mail_.AddToMail(task_.MailMode, text);
}

void TRestoreReport::MailLine(const QString& text) { mail_.AddToMail(task_.MailMode, text); }

void TRestoreReport::SetExitCode(int code) { ctx_.SetExitCode(code); }

// Closes a run that reached its copy stage: exit code, final window, log and mail lines. It
// returns the window's answer, or 0 when there is no progress window.
int TRestoreReport::Finish(const TRestoreCounts& counts, bool stopped, bool sync, const QString& failure,
                           const QString& failureStatus, int wait) {
  const TRestoreOutcome o = RestoreOutcome(counts, stopped, sync, failure, failureStatus);
  if (o.ExitCode >= 0) SetExitCode(o.ExitCode);
  int answer = 0;
  if (ProgressView* progress = ctx_.ProgressWindow) {
    if (o.Page == psOK) progress->SetTotalProgress(100);
    answer = progress->ShowStatus(o.Page, Tr("Restore finished"), o.Line1, o.Line2, o.Color, wait);
  }
  Status = o.Status;
  // The flag is only ever cleared here; any outcome other than success leaves it as it was.
  if (o.Ok) ErrorFlag = false;
  ctx_.Log.WriteErrorSummary();
  Line(1, QStringLiteral("  ==> ") + Tr("End: ") + DateTimeToStr(Now()), true);
  // MailText carries the short counts, while Summary has the longer form with skipped files,
  // errors and warnings.
  MailText = QStringLiteral("  ") + Tr("Status: ") + Status + QStringLiteral(" (") + o.Counts + QStringLiteral(")");
  Summary = Tr("Status: ") + Status + QStringLiteral(" (") + o.Summary + QStringLiteral(")");
  Line(1, MailText, true);
  // Comes last, so that the log shown already holds the error summary and the closing status line.
  if ((answer & srShowLog) && ShowLog) ShowLog(ctx_.Log.LastLogFile);
  return answer;
}

// Returns true when the folder is there or could be made. On failure it also sets exit code,
// Status and MailText, because no copy stage follows and Send needs them.
bool TRestoreReport::MakeDestination(const QString& dest, Prompter* prompts) {
  if (ForceDirectoriesXL(dest)) return true;
  const QString text = Format(Tr("Could not create directory: \"%s\""), {dest});
  if (prompts) prompts->ShowError(Format(Tr("Could not create directory:\n\"%s\""), {dest}), 0);
  Line(1, QStringLiteral("  *** ") + text);
  SetExitCode(ecDestNotAvailable);
  Status = text;
  MailText = QStringLiteral("  *** ") + text;
  return false;
}

// Closes a run that copies nothing. Errors outrank the given status: with ok true and 2 errors,
// Status becomes the text for 2 errors and the exit code ecErrors. Warnings change the status only
// while ok is still true. With neither, the exit code is left to the caller.
void TRestoreReport::EndEarly(const QString& status, bool ok, int errors, int warnings) {
  const QString line = QStringLiteral("  ==> ") + status;
  Line(1, line, true);
  MailText = line;
  QString counts = RestoredText(0);
  if (errors > 0) {
    ok = false;
    Status = Format(Tr("%u error(s) during restore"), {errors});
    counts += QStringLiteral(" - ") + CountText(QString(), Tr("1 error"), Tr("%u errors"), errors, false);
    SetExitCode(ecErrors);
  } else if (warnings > 0 && ok) {
    ok = false;
    Status = Format(Tr("%u warning(s) during restore"), {warnings});
    counts += QStringLiteral(" - ") + CountText(QString(), Tr("1 warning"), Tr("%u warnings"), warnings, false);
    SetExitCode(ecErrors);
  } else {
    Status = ok ? Tr("OK") : status;
  }
  if (ok) ErrorFlag = false;
  Summary = Tr("Status: ") + Status + QStringLiteral(" (") + counts + QStringLiteral(")");
  if (errors > 0 || warnings > 0) {
    // The errors were logged before: the run's own last line says they count.
    MailText = QStringLiteral("  ") + Summary;
    Line(1, MailText, true);
  }
}

// DriveIdPattern holds a "?" in place of the drive; an "R" is put there so that the text shows a
// folder name as it could really occur.
QString NoOriginText(const QString& driveId) {
  return Tr("No information found to which source the files are to be restored!") + QLatin1Char(' ') +
         Format(Tr("Restoring to the source directory needs a backup that keeps a folder per drive (layout 0, "
                   "folders such as \"%s\"): restore to a selected directory instead."),
                {QString(DriveIdPattern(driveId)).replace(u'?', u'R')});
}

// The hint about older archives is added for the zip modes alone; separated files get just the
// count.
QString OutOfAgeText(int count, int mode) {
  QString text = CountText(QString(), Tr("1 file lies outside the age selection"),
                           Tr("%u files lie outside the age selection"), count, false);
  if (mode != rmFiles)
    text += QStringLiteral(": ") +
            Tr("a zip archive holds each file as the run that wrote it found it; an older version is only in an "
               "older archive, which a backup with security copies (BakFiles=1) keeps beside it");
  return text;
}

QString ZipBackupText(const QString& archive) {
  return Format(Tr("The backup folder holds zip archives such as \"%s\": the files of a backup in zip archives are "
                   "restored from an archive with \"Single zip archive\" (RestoreMode=2) or \"Zip archives per "
                   "directory\" (RestoreMode=1), an older version from an older archive"),
                {archive});
}

QString ErrorOnRestoreText(const QString& what) { return Tr("Error on restore!") + QStringLiteral(" ") + what; }

// Sends the result by mail, using the Status and MailText set before. An exception from sending is
// logged and goes no further, so a mail that fails does not turn a finished restore into a failed
// one.
void TRestoreReport::Send(bool prompt) {
  mail_.StatusWindow = prompt ? ctx_.StatusWindow : nullptr;
  mail_.Prompts = ctx_.Prompts;
  try {
    mail_.SendMail(task_.MailMode, task_.MailData, StartTime, Now(), task_.TaskFile, Tr("Restore on "), MailText,
                   QStringLiteral("  ") + Tr("Status: ") + Status, ErrorFlag, prompt);
  } catch (const std::exception& e) {
    ctx_.Log.WriteToLog(QStringLiteral("  *** ") + Tr("Sending mail") + QStringLiteral(" (") +
                         QString::fromLocal8Bit(e.what()) + QStringLiteral(")"));
  }
}

// What a local restore found before its copy stage, handed to its steps.
struct TLocalRestore::TLocalPlan {
  int Mode = 0;
  bool Origin = false;  // to the sources, not to Dest
  bool Prompt = false;
  Prompter* Prompts = nullptr;
  Prompter* Passwords = nullptr;  // asks for the backup's password
  QString Dest, BackupDir, Archive;
  // Targets joins several targets with ", " for display; FirstTarget is the part before the first
  // separator and serves for checks and synchronisation.
  QString Targets, FirstTarget, FilterText;
  bool SyncOn = false;   // the target is synchronised with the location
  bool Deletes = false;  // the run deletes at the target (synchronisation or emptying)
  QString Identity;      // the location's device, kept after a run that went well
  int SwitchError = 0;   // making half switched archives whole failed
  int ScanErrors = 0;
  int ScanWarnings = 0;
};

// Fills list and counters by the plan's mode and returns the number of targets. 0 means that the
// original source is not known, and -1 that the archive check gave 3, which ConfirmLocal reports
// as a file not found.
int TLocalRestore::ScanLocation(TRestoreScan& scan, const TLocalPlan& plan, TScanCounters& counters,
                                TFileTransferList& list, QString& targets) {
  const QString& dest = plan.Dest;
  const QString& backupDir = plan.BackupDir;
  const QString& archive = plan.Archive;
  int targetCount = 1;
  if (plan.Origin) {
    targetCount = scan.ResolveTargets(plan.Mode, backupDir, archive, task_.DriveId, task_.Links, counters, list, targets);
  } else {
    targets = dest;
    scan.ZipLinks = task_.Links && HoldsLinks(dest);
    if (plan.Mode == rmFiles) {
      scan.ScanBackupTree(backupDir, dest, counters, list, scan.ZipLinks);
    } else if (plan.Mode == rmSingleZip) {
      scan.ScanSingleZip(backupDir, archive, counters, list, dest);
    } else {
      // Only a result of 1 leads to a scan. Any value other than 1 and 3 leaves the list empty
      // with one target, so the run ends as one that found nothing.
      const int check = scan.CheckZipPassword(backupDir, archive);
      if (check == 3) {
        targetCount = -1;
      } else if (check == 1) {
        scan.ScanZipTree(backupDir, archive, counters, list, QString(), dest);
        SelectNewestVersions(list);
      }
    }
  }
  return targetCount;
}

// An empty result lets the run go on. Otherwise the first entry becomes the status and the others
// are logged below it. The device's identity is only put into the plan here and is saved after a
// good run.
QStringList TLocalRestore::RefuseLocation(TLocalPlan& plan, TDeviceState& devices, QString& accepted) {
  // A synchronisation deletes what the location lacks, emptying the
  // destination everything there: a location on another device than at the
  // last completed run, or one that is empty while the target holds files
  // (an unmounted medium), is not available for them.
  const TDeviceCheck device = CheckDevice(devices, kRestoreDeviceKey, task_.Source, plan.BackupDir, plan.Prompts);
  plan.Identity = device.Identity;
  accepted = device.Accepted;
  QStringList refusal = device.Refusal;
  const QString target = plan.Origin ? plan.FirstTarget : plan.Dest;
  // Asked only when the device is the same, so that a refusal for another device keeps its own
  // text. A restore to the sources is judged by its first target.
  if (device.Same && !target.isEmpty() && !HoldsFiles(plan.BackupDir) && HoldsFiles(target))
    refusal = {Format(Tr("Restore location \"%s\" is empty: nothing in \"%s\" was deleted"), {plan.BackupDir, target})};
  return refusal;
}

// Returns whether the copy stage runs. The cases are ordered from what forbids the run to what
// merely needs an answer. Refusal, missing source and missing archive set failed, which later
// gives its own exit code; finding nothing or a cancellation by the user does not.
bool TLocalRestore::ConfirmLocal(const TLocalPlan& plan, const QStringList& refusal, int targetCount,
                                 const TScanCounters& counters, const TRestoreScan& scan, TFileTransferList& list,
                                 QString& statusText, bool& failed) {
  const QString caption = Tr("Restore files");
  const int mode = plan.Mode;
  auto inform = [&](const QString& text) {
    if (plan.Prompts) plan.Prompts->ShowText(caption, text, 0);
  };
  bool goOn = false;
  if (!refusal.isEmpty()) {
    statusText = refusal.first();
    failed = true;
    inform(statusText);
  } else if (targetCount == 0) {
    statusText = NoOriginText(task_.DriveId);
    failed = true;
    inform(statusText);
  } else if (targetCount < 0) {
    statusText = ErrorOnRestoreText(Format(Tr("File not found: \"%s\""), {plan.BackupDir + plan.Archive}));
    failed = true;
    inform(statusText);
  } else if (counters.Added == 0) {
    statusText = Tr("No matching files for Restore found!");
    if (plan.Prompt) inform(NothingToRestoreText(counters.Existing, task_.Overwrite));
    // With no file to copy, a synchronisation may still have something to delete, but not after
    // scan errors. Without synchronisation the run stops here, so ClearDest does not empty the
    // destination when there is nothing to put into it.
    goOn = plan.SyncOn && scan.Errors.isEmpty();
  } else if (plan.Prompt && Confirm) {
    TConfirmRequest request = RestoreConfirmRequest(task_, plan.Origin, plan.Targets, plan.Dest, scan.Age.Text,
                                                    plan.FilterText, counters.Added);
    // The fields that depend on the location are completed here: for a single archive its full
    // path is shown as the source, otherwise the folder.
    request.Mode = mode == rmSingleZip ? cmRestoreZip : cmRestore;
    request.Context = cmAll;
    request.Source = mode == rmSingleZip ? task_.Source : plan.BackupDir;
    request.CryptPwd = scan.CryptPwd;
    request.KeyMode = scan.KeyMode;
    goOn = Confirm->ConfirmFileSelection(request, list);
    statusText = goOn ? QString() : Tr("Canceled by user");
  } else {
    // Nobody is asked: the scan's selection stands (of several versions of a
    // file, the newest).
    goOn = true;
  }
  return goOn;
}

// Opens the log and writes what the scan had kept in Errors, Warnings and Notes, since it ran
// before the report began. These lines come ahead of anything the copy stage logs.
void TLocalRestore::BeginLocalReport(TRestoreReport& report, const TLocalPlan& plan, const TRestoreScan& scan,
                                     const QString& destText) {
  report.Begin();
  report.Line(1, QStringLiteral("  ") + Tr("Restore from") + QStringLiteral(" ") + ModeCaption(plan.Mode));
  report.Line(1, QStringLiteral("  ") + Tr("From: ") + plan.BackupDir + QStringLiteral(" ") + destText, true);
  report.Line(1, QStringLiteral("  ") + Tr("Selection: ") + scan.Age.Text +
                     (scan.RFilter.GetMode() == fmOff ? QString()
                                                      : QStringLiteral(" [") + plan.FilterText + QStringLiteral("]")));
  // What the scan had to leave out: archives it could not read, names it
  // refused. Each is a file or folder not restored.
  for (const QString& text : scan.Errors) ctx_.Log.WriteErrorToLog(kGroup, text);
  for (const QString& text : scan.Warnings) ctx_.Log.WriteErrorToLog(kGroup, text);
  for (const QString& text : scan.Notes) ctx_.Log.WriteToLog(2, QStringLiteral("      ") + text);
  if (scan.OlderVersions > 0)
    report.Line(1, QStringLiteral("  ") + CountText(QString(), Tr("1 older version not restored"),
                                                    Tr("%u older versions not restored"), scan.OlderVersions, true));
  if (scan.NoVersionInAge > 0)
    report.Line(1, QStringLiteral("  ") + CountText(QString(), Tr("1 file without a version in the age selection"),
                                                    Tr("%u files without a version in the age selection"),
                                                    scan.NoVersionInAge, true));
  if (plan.SwitchError != 0)
    ctx_.Log.WriteErrorToLog(kGroup, Format(UnfinishedSwitchText(), {ExcludeTrailingPathDelimiter(plan.BackupDir)}),
                              plan.SwitchError);
}

// Runs the steps that change the disk in a fixed order: empty the destination, copy, synchronise,
// flush the deletions, keep the device, report. Counts.Errors links them, since most steps run
// only while it is 0.
int TLocalRestore::CopyToTargets(const TLocalPlan& plan, TRestoreScan& scan, TFileTransferList& list, int added,
                                 TRestoreReport& report, TDeviceState& devices, int wait) {
  int answer = 0;
  TRestoreCopy copy(ctx_.Prefs, ctx_.Log);
  SetUpRestoreCopy(copy, task_, ctx_.ProgressWindow, plan.Passwords);
  copy.Main = ctx_.Main;
  copy.CryptPwd = scan.CryptPwd;
  copy.KeyMode = scan.KeyMode;
  ProgressView* const progress = ctx_.ProgressWindow;
  if (progress)
    progress->ShowProgress(&copy, report.TaskText, Tr("Destination"),
                           plan.Origin ? Tr("to source directory") : plan.Dest,
                           ProgressOption(poAction) | ProgressOption(poPause), RsAction, wait, false);
  QString failure;
  // What the run deletes (clearing the target, synchronising) is on the disk before its result.
  TDurableDeletions deletions;
  try {
    if (task_.ClearDest) {
      // Emptying is refused outright when restoring to the sources. Otherwise ClearDestRefusal is
      // asked first, and ClearDestination is called only if it returns no text.
      const QString refusal = plan.Origin ? Tr("The destination is the source directory")
                                          : ClearDestRefusal(plan.Dest, task_.Source, RootDir);
      const QString cleared = refusal.isEmpty() ? ClearDestination(plan.Dest) : refusal;
      if (cleared.isEmpty()) {
        ctx_.Log.WriteToLog(2, QStringLiteral("      ") +
                                    Format(Tr("Contents of directory was deleted: \"%s\""), {plan.Dest}));
      } else {
        failure =
            Format(Tr("Error deleting contents of directory: \"%s\""), {plan.Origin ? plan.Targets : plan.Dest});
        ctx_.Log.WriteErrorToLog(kGroup, failure, cleared, QString());
        // The mark for a destination that could not be emptied: nothing is copied or synchronised
        // after it, and RestoreOutcome shows the failure text.
        Counts.Errors = -1;
      }
    }
    if (Counts.Errors == 0) Counts.ScanErrors = plan.ScanErrors;
    Counts.Warnings += plan.ScanWarnings;
    if (Counts.Errors == 0 && added > 0) {
      copy.RestoreFileList(list, Counts.Restored, Counts.Warnings, Counts.Errors);
      Counts.Skipped = copy.Skipped;
    }
    const bool stopped = copy.Stopped() || (progress && progress->Stopped());
    // Synchronising deletes what the location lacks, so it needs a complete picture: after a
    // failed copy, an unread archive or folder, or a stop, a file could be missing only because it
    // was not seen.
    if (plan.SyncOn && Counts.Errors == 0 && plan.ScanErrors == 0 && plan.SwitchError == 0 && !stopped) {
      if (Counts.Restored == 0)
        ctx_.Log.WriteToLog(QStringLiteral("  ->  ") + Tr("No matching files for Restore found!"));
      TRestoreSync sync(scan, ctx_.Log);
      sync.Progress = progress;
      sync.Confirm = Confirm;
      sync.Prompt = plan.Prompt;
      sync.Prompts = plan.Prompts;
      sync.EmptyDirs = task_.EmptyDirs;
      sync.TaskName = ExtractFileName(task_.TaskFile);
      sync.SourceText = task_.Source;
      sync.FilterText = plan.FilterText;
      sync.RootDir = RootDir;
      sync.Run(plan.BackupDir, plan.Origin ? plan.FirstTarget : plan.Dest, list);
      Counts.Deleted = sync.Deleted;
      Counts.SyncErrors = sync.Errors;
      Counts.Warnings += sync.Warnings;
    }
    if (const int code = deletions.Flush()) {
      ctx_.Log.WriteErrorToLog(kGroup, Format(Tr("Error writing to \"%s\""), {plan.Origin ? plan.FirstTarget : plan.Dest}),
                               code);
      // The negative mark must survive: raising -1 by one would make it 0 and turn a failed run
      // into a good one.
      if (Counts.Errors >= 0) ++Counts.Errors;
    }
    // The location's device is kept after a run that went well.
    if (plan.Deletes && Counts.Errors == 0 && Counts.SyncErrors == 0 && !plan.Identity.isEmpty() && !copy.Stopped() &&
        !(progress && progress->Stopped())) {
      // Comes after the flush, whose failure counts as an error and so keeps the device from being
      // recorded. The next run's RefuseLocation checks the location against this state.
      devices.Set(kRestoreDeviceKey, task_.Source, plan.Identity);
      if (const int code = devices.Save()) {
        ctx_.Log.WriteErrorToLog(kGroup, Format(Tr("Error writing file: \"%s\""), {devices.File()}), code);
        // The files are restored by now, so failing to save the device state is only a warning.
        ++Counts.Warnings;
      }
    }
    // Counted this late on purpose of order: as an earlier error it would have kept the files from
    // being copied, while the synchronisation tests SwitchError itself.
    if (plan.SwitchError != 0 && Counts.Errors >= 0) ++Counts.Errors;
    answer = report.Finish(Counts, copy.Stopped() || (progress && progress->Stopped()), plan.SyncOn, failure,
                           ErrorOnRestoreText(failure), wait);
    if (!(answer & srShowLog) && RestoreWindow) RestoreWindow(true);
  } catch (const std::exception& e) {
    // Finish was not completed, so the window is ended here, and Status, MailText and exit code
    // are set by hand for the mail that follows.
    if (progress) progress->Terminate();
    const QString text =
        Tr("Unexpected error") + QStringLiteral(" (") + QString::fromLocal8Bit(e.what()) + QStringLiteral(")");
    report.Line(1, QStringLiteral("  *** ") + text);
    report.Status = Tr("Unexpected error");
    report.MailText = QStringLiteral("  *** ") + text;
    report.SetExitCode(ecErrors);
  }
  return answer;
}

// Runs the whole restore. notFound tells why it did not start: 1 for the location, 2 for the
// destination; these returns write no report. The returned value follows the final window's
// answer, so errors have to be read from Counts, Status and the exit code.
TBuResult TLocalRestore::RunLocalRestore(bool prompt, bool quiet, int& notFound, int wtDel) {
  TBuResult result = brError;
  notFound = 0;
  Counts = TRestoreCounts();
  Status.clear();
  Summary.clear();
  ErrorFlag = false;
  TLocalPlan plan;
  plan.Mode = task_.RestoreMode;
  const int mode = plan.Mode;
  // A single archive is always restored to the selected directory, even if the task asks for the
  // sources.
  plan.Origin = task_.Origin && mode != rmSingleZip;
  const bool origin = plan.Origin;
  plan.Dest = task_.Dest.isEmpty() ? QString() : IncludeTrailingPathDelimiter(task_.Dest);
  const QString& dest = plan.Dest;
  if (!task_.Dest.isEmpty()) {
    // The history keeps the latest destination first and each one once; beyond 50 entries the
    // oldest drops out.
    task_.DestHistory.removeAll(task_.Dest);
    task_.DestHistory.prepend(task_.Dest);
    while (task_.DestHistory.size() > kMaxHistory) task_.DestHistory.removeLast();
  }
  if (task_.Source.isEmpty()) {
    notFound = 1;
    return brError;
  }
  // An absent medium or a mount point with nothing mounted is no destination:
  // nothing is written into the empty folder beneath.
  if (!origin && (dest.isEmpty() || GetDriveKind(dest) == DRIVE_NO_ROOT_DIR)) {
    notFound = 2;
    return brError;
  }
  plan.Prompt = prompt;
  plan.Prompts = prompt ? ctx_.Prompts : nullptr;
  plan.Passwords = BackupPasswordPrompter(ctx_.Prompts, prompt);
  Prompter* const prompts = plan.Prompts;
  const QString caption = Tr("Restore files");
  // In the zip modes Source names an archive: "/bak/set.zip" is split into "/bak/" and "set.zip".
  // For separated files it is the folder itself, and the archive name stays empty.
  QString backupDir = mode == rmFiles ? IncludeTrailingPathDelimiter(task_.Source) : ExtractFilePath(task_.Source);
  plan.Archive = mode == rmFiles ? QString() : ExtractFileName(task_.Source);
  const QString& archive = plan.Archive;
  // The network connection made for the location ends with the run.
  struct TDisconnect {
    // While armed, the destructor disconnects on every way out, early returns included, and
    // repeats until -1 says that nothing is left. A scan cancelled by the user disarms it, so the
    // connection then stays.
    bool armed = true;
    ~TDisconnect() {
      QString remote, account;
      while (armed && DisconnectNetworkPath(remote, account) != -1) {
      }
    }
  } disconnect;
  if (!ConnectDestination(caption, task_.UserAccount, task_.UserPwd, quiet ? nullptr : ctx_.Prompts, backupDir)) {
    notFound = 1;
    return brError;
  }
  // Archives that a killed backup left half switched are made whole first.
  plan.SwitchError = mode == rmFiles ? 0 : FinishArchiveSwitches(backupDir, mode != rmSingleZip);
  // A single archive must exist as a file; the other modes need only the folder.
  if (mode == rmSingleZip ? !FileExistsXL(IncludeTrailingPathDelimiter(backupDir) + archive)
                          : !DirectoryExistsXL(backupDir)) {
    notFound = 1;
    return brError;
  }
  plan.BackupDir = IncludeTrailingPathDelimiter(backupDir);
  backupDir = plan.BackupDir;

  TRestoreReport report(ctx_, task_);
  report.ShowLog = ShowLog;
  report.SetExitCode(ecSuccess);
  TPowerInhibitor awake;
  awake.Acquire(QStringLiteral("sleep:idle"), caption);

  TRestoreScan scan(ctx_.Prefs);
  SetUpRestoreScan(scan, task_);
  scan.Prompts = plan.Passwords;
  scan.RootDir = RootDir;
  StatusView* const status = quiet ? nullptr : ctx_.StatusWindow;
  scan.Status = status;
  plan.FilterText = FilterDescription(scan.RFilter);

  if (status && RestoreWindow) RestoreWindow(false);
  if (status)
    status->ShowStatus(mode == rmSingleZip ? Tr("Scanning zip archive") : Tr("Scanning directories"), QString(), true,
                       10);
  scan.BuildSecCopyMasks();
  TFileTransferList list;
  TScanCounters counters;
  const int targetCount = ScanLocation(scan, plan, counters, list, plan.Targets);
  const QString& targets = plan.Targets;
  // From "/a/, /b/" this takes "/a/"; a single target is taken whole.
  plan.FirstTarget = targets.section(QStringLiteral(", "), 0, 0);
  const QString& firstTarget = plan.FirstTarget;
  // The file system is checked for the first target only. The texts are warnings: they are shown
  // and logged, and the restore goes on.
  if (targetCount > 0) {
    for (const QString& text : LackedRestoreOptions(task_, firstTarget, false)) {
      if (prompts) prompts->ShowText(caption, text, 0);
      ctx_.Log.WriteToLog(2, QStringLiteral("  *** ") + text);
    }
  }
  if (status) {
    // Events are handled for a moment more before Stopped is read for the last time, so the result
    // stays visible and a late click on the stop button still counts.
    if (!status->Stopped()) RunHost::current().pumpWaiting(1000);
    const bool stopped = status->Stopped();
    status->Close();
    if (RestoreWindow) RestoreWindow(true);
    if (stopped) {
      // The report has not begun yet, so a cancelled scan sends no mail and leaves only the exit
      // code.
      report.SetExitCode(ecCanceled);
      disconnect.armed = false;
      return brError;
    }
  }

  // Whether to go on.
  plan.SyncOn = task_.Sync && mode == rmFiles;
  const QString destText = origin ? Tr("to source directory") + QStringLiteral(" (") + targets + QStringLiteral(")")
                                  : Tr("to: ") + dest;
  plan.Deletes = plan.SyncOn || task_.ClearDest;
  TDeviceState devices(task_.TaskFile);
  QString accepted;
  // Asked only when the run would delete something and has a target. Otherwise plan.Identity stays
  // empty, and no device is recorded afterwards.
  const QStringList refusal = plan.Deletes && targetCount > 0 ? RefuseLocation(plan, devices, accepted) : QStringList();
  QString statusText;
  bool failed = false;
  const bool goOn = ConfirmLocal(plan, refusal, targetCount, counters, scan, list, statusText, failed);

  BeginLocalReport(report, plan, scan, destText);
  plan.ScanErrors = int(scan.Errors.size());
  plan.ScanWarnings = int(scan.Warnings.size());

  int answer = 0;
  if (!accepted.isEmpty()) report.Line(1, QStringLiteral("  ->  ") + accepted, true);
  if (counters.Added == 0 && counters.OutOfAge > 0 && !failed)
    report.Line(1, QStringLiteral("  ->  ") + OutOfAgeText(counters.OutOfAge, mode), true);
  if (counters.Added == 0 && !scan.ZipArchive.isEmpty() && !failed)
    report.Line(1, QStringLiteral("  ->  ") + ZipBackupText(scan.ZipArchive), true);
  if (!goOn) {
    // A failed run passes 0 errors, so that its own reason stays as the status instead of being
    // replaced by a count of scan errors.
    report.EndEarly(statusText, !failed && plan.SwitchError == 0, failed ? 0 : plan.ScanErrors, plan.ScanWarnings);
    // Starts at 1 because the first entry was already written as the status.
    for (qsizetype i = 1; i < refusal.size(); ++i) report.Line(1, QStringLiteral("      ") + refusal[i], true);
    // Set after EndEarly, so that these codes have the last word; an unavailable location outranks
    // a failed archive switch.
    if (failed)
      report.SetExitCode(ecSourceNotAvailable);
    else if (plan.SwitchError != 0)
      report.SetExitCode(ecErrors);
  } else if (origin || report.MakeDestination(dest, prompts)) {
    // With wtDel 10 a quiet run passes -10, a prompting run 0 and any other run 10 to the progress
    // window.
    const int wait = quiet ? -wtDel : prompt ? 0 : wtDel;
    answer = CopyToTargets(plan, scan, list, counters.Added, report, devices, wait);
  }
  report.Send(prompt);
  // Copied after Send, when the report's texts are final, because report is a local object and
  // ends with this call.
  Status = report.Status;
  Summary = report.Summary;
  ErrorFlag = report.ErrorFlag;
  result = answer == 0 ? brOK : StatusToBuResult(answer);
  return result;
}
