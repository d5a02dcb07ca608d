/*
 * Runs one cleanup of a backup directory, either on a local path or over FTP. Both entry points
 * reset the counters, refuse settings that cannot be trusted to choose files, scan for candidates
 * between BeginScan and EndScan, and hand the result to Finish. Finish asks for consent, opens the
 * log and the mail, deletes or notes why nothing was deleted, and then sends the mail. The steps
 * talk to each other through members: Errors, Files, Dirs, StatusText and ErrorFlag are filled
 * along the way and read by later steps, so their order matters. ErrorFlag is raised before the
 * scan and lowered only on a good ending.
 */
#include "tools/cleanup_run.h"

#include <algorithm>

#include "run/run_context.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_connection.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/archive_ledger.h"
#include "platform/durable_delete.h"
#include "platform/file_find.h"
#include "platform/path_at.h"
#include "platform/power_actions.h"
#include "platform/symbolic_links.h"
#include "platform/volumes.h"
#include "program/program_values.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/destination_info.h"
#include "run/device_identity.h"
#include "run/main_services.h"
#include "run/report_mail.h"
#include "run/run_log.h"
#include "run/run_texts.h"
#include "task/status_view.h"
#include "tools/cleanup_scan.h"
#include "tools/cleanup_task.h"
#include "tools/file_confirmation.h"

namespace {

const QString kGroup = QStringLiteral("C");

// The lowest byte is the red channel, as this value shows, so a colour written in the usual RRGGBB
// order would come out with red and blue swapped.
constexpr uint32_t kColorRed = 0x0000FF;
constexpr uint32_t kColorDone = 0xA07000;

QString FilesDeleted(int n) {
  return CountText(Tr("No files deleted"), Tr("1 file deleted"), Tr("%u files deleted"), n, true);
}
QString DirsDeleted(int n) {
  return CountText(Tr("No directory deleted"), Tr("1 directory deleted"), Tr("%u directories deleted"), n, true);
}

// After a run that went well: the devices of the synchronisation sources it compared with.
void KeepSyncDevices(TDeviceState& devices, const TCleanupScan& scan, bool ok, TRunLog& log) {
  // A failed run leaves the stored identities as they were, so a source is not recorded on the
  // strength of a cleanup that did not go through.
  if (!ok || scan.SyncDevices.isEmpty()) return;
  for (const auto& [source, identity] : scan.SyncDevices) devices.Set(kSyncDeviceKey, source, identity);
  // A failed save is only logged. The files are already gone by now, so the result of the run
  // stays as it was decided.
  if (const int code = devices.Save())
    log.WriteErrorToLog(kGroup, Format(Tr("Error writing file: \"%s\""), {devices.File()}), code);
}

}  // namespace

TCleanupRun::TCleanupRun(const TCleanupTask& task, TRunContext& ctx) : task_(task), ctx_(ctx) {}

void TCleanupRun::SetExitCode(int code) { ctx_.SetExitCode(code); }

QString TCleanupRun::TaskName() const { return RemoveFileExt(ExtractFileName(task_.TaskFile)); }

// A task that was not loaded from a file gets the plain title, even if a file name is set.
QString TCleanupRun::Title() const {
  return task_.LoadedTask && !task_.TaskFile.isEmpty() ? Tr("Cleanup task") + QStringLiteral(": ") + TaskName()
                                                       : Tr("Cleanup");
}

QString TCleanupRun::TypesText() const {
  switch (task_.TypesMode) {
    case ctExceptTypes: return Format(Tr("except for types \"%s\""), {task_.Types});
    case ctOnlyTypes: return Format(Tr("of type \"%s\""), {task_.Types});
    default: return Tr("all");
  }
}

// Empty when no synchronisation is set. ConfirmDeletion passes that empty text on as it is, while
// LogSelection tests SyncMode first to avoid an empty log line.
QString TCleanupRun::SyncText() const {
  switch (task_.SyncMode) {
    case syOrigin: return Tr("will be synchronized with source directory");
    case sySelect: return Format(Tr("will be synchronized with \"%s\""), {ShortenPath(task_.Dest, 40)});
    default: return {};
  }
}

// Turns the counters into the final message, StatusText and exit code. Errors are tested before
// the stop, so a run that was stopped after a failure reports the failure. With dirs set, 3
// directories, 40 files and 1 error give "3 directories deleted - 1 error (40 files deleted)". The
// return value is the answer of the progress window; without a window, or after a stop, it stays
// 2, the same default that Finish uses.
int TCleanupRun::ShowResult(bool dirs, bool stopped, int wait) {
  ProgressView* pv = ctx_.ProgressWindow;
  int code = 2;
  if (Errors > 0) {
    const QString errors = CountText(QString(), Tr("1 error"), Tr("%u errors"), Errors, true);
    const QString line = dirs ? DirsDeleted(Dirs) + QStringLiteral(" - ") + errors + QStringLiteral(" (") +
                                    FilesDeleted(Files) + QStringLiteral(")")
                              : FilesDeleted(Files) + QStringLiteral(" - ") + errors;
    if (pv) code = pv->ShowStatus(psError, Tr("Cleanup completed"), line, QString(), kColorRed, wait);
    StatusText = Format(Tr("%u error(s) on deleting"), {Errors});
    SetExitCode(ecErrors);
  } else if (stopped) {
    if (pv) pv->Terminate();
    StatusText = Tr("Canceled by user");
    SetExitCode(ecCanceled);
  } else {
    const QString line =
        dirs ? DirsDeleted(Dirs) + QStringLiteral(" (") + FilesDeleted(Files) + QStringLiteral(")") : FilesDeleted(Files);
    if (pv) code = pv->ShowStatus(psOK, Tr("Cleanup completed"), line, QString(), kColorDone, wait);
    StatusText = Tr("OK");
    // Only this branch lowers the flag after a deletion; the other two leave it raised from
    // BeginScan, which also keeps KeepSyncDevices from saving.
    ErrorFlag = false;
  }
  return code;
}

// Raises ErrorFlag first, so that a run leaving early by any path counts as failed until
// ShowResult or LogNoDeletion says otherwise. A quiet run gets no status window. Callers set
// DelVol, Devices and Prompts after this call, so their values stand whatever ConfigureScan put
// there.
void TCleanupRun::BeginScan(TCleanupScan& scan, bool quiet) {
  ErrorFlag = true;
  task_.ConfigureScan(scan, Date());
  scan.Status = quiet ? nullptr : ctx_.StatusWindow;
  if (!scan.Status) return;
  scan.Status->ShowStatus(Tr("Scanning directories"), QString(), true, 10);
  if (CleanupWindow) CleanupWindow(false);
}

// Counterpart of BeginScan, to be called once the scan has returned. It returns true when the user
// stopped the scan, and the caller must then drop the partial result. Without a status window
// there is nothing to stop with, so a quiet scan yields false.
bool TCleanupRun::EndScan(TCleanupScan& scan) {
  if (!scan.Status) return false;
  // The stop state is read while the window is still open, before Close.
  const bool stopped = scan.Status->Stopped();
  scan.Status->Close();
  if (stopped) SetExitCode(ecCanceled);
  if (CleanupWindow) CleanupWindow(true);
  return stopped;
}

QString TCleanupRun::InvalidKeyText(const QString& key) const {
  return Format(Tr("Invalid task configuration: key \"%s\" in \"%s\""), {key, task_.TaskFile});
}

// Returns true when the run must end. The key named in the message depends on the mode: an AgeMode
// from 0 to 6 is a known one, so "Date" is blamed, while a value such as 9 blames "Mode" itself.
bool TCleanupRun::RefuseInvalidAge() {
  // An age that could not be read must not decide what is deleted.
  if (!task_.InvalidAge) return false;
  const bool knownMode = task_.AgeMode >= 0 && task_.AgeMode <= 6;
  Refusal = InvalidKeyText(knownMode ? QStringLiteral("Date") : QStringLiteral("Mode"));
  SetExitCode(ecInvalidTask);
  return true;
}

// The checks go from cheap to costly: size and age first, then connecting to the directory, then
// the root test, and nothing is scanned until all have passed. Refusal carries a text for the
// caller where a setting or the directory itself is turned down.
TBuResult TCleanupRun::RunLocalCleanup(bool prompt, bool quiet, int wtDel) {
  Files = Dirs = Errors = 0;
  Refusal.clear();
  StatusText.clear();
  Summary.clear();
  ErrorFlag = false;
  Prompter* prompts = ctx_.Prompts;
  if (task_.Source.trimmed().isEmpty()) return brError;
  // Freeing space and synchronising exclude each other, and synchronising wins. An unusable size
  // is therefore ignored, not refused, while a SyncMode is set.
  const bool delVol = task_.DelVol && task_.SyncMode == syNone;
  int64_t volSize = task_.VolSize;
  const QString& volText = task_.VolSizeText;
  // A typed text takes precedence over the stored amount and is parsed into the local volSize,
  // leaving the task untouched. With no text, the stored amount must be above zero.
  if (delVol && (volText.isEmpty() ? volSize <= 0 : !TCleanupTask::VolSizeFromText(volText, volSize))) {
    if (prompt && prompts) prompts->ShowError(Tr("Invalid size value!"), 0);
    // A text the user typed was answered above; a stored amount is the task file's.
    if (volText.isEmpty()) Refusal = InvalidKeyText(QStringLiteral("SpaceSize"));
    SetExitCode(ecInvalidTask);
    return brError;
  }
  if (RefuseInvalidAge()) return brError;
  // A mount point with nothing mounted is not available, never an empty backup.
  QString dir = task_.Source;
  if (!ConnectDestination(Tr("Delete files"), task_.UserAccount, task_.UserPwd, quiet ? nullptr : prompts, dir) ||
      GetDriveKind(dir) == DRIVE_NO_ROOT_DIR || !DirectoryExistsXL(dir)) {
    SetExitCode(ecSourceNotAvailable);
    return brError;
  }
  // "/..", "/tmp/.." or a link to "/" name the whole system, never a backup.
  QString resolved;
  if (ResolvePath(dir, resolved) == 0 && resolved == QLatin1String("/")) {
    Refusal = Format(Tr("The root directory cannot be cleaned up: \"%s\""), {task_.Source});
    SetExitCode(ecInvalidTask);
    return brError;
  }
  dir = ExcludeTrailingPathDelimiter(dir);
  // Lives until the method returns, so it spans the confirmation, the deletion and the mail as
  // well as the scan.
  TPowerInhibitor awake;
  awake.Acquire(QStringLiteral("sleep:idle"), Tr("Cleanup") + QStringLiteral(": ") + Title());

  TCleanupScan scan;
  BeginScan(scan, quiet);
  scan.DelVol = delVol;
  scan.VolSize = volSize;
  TDeviceState devices(task_.TaskFile);
  scan.Devices = &devices;
  scan.Prompts = prompt ? prompts : nullptr;
  TScanResult r;
  r.Targets = scan.ScanLocal(dir, r.Count, r.List, r.Errors);
  if (EndScan(scan)) return brError;
  // A RefusedSpace of zero or more means the scan declined to free the space because the whole
  // backup would go. Clearing Count steers ConfirmDeletion into its "nothing selected" branch,
  // which builds the warning, and so keeps it from selecting the list.
  if (scan.RefusedSpace >= 0) r.Count = 0;
  const TBuResult result = Finish(scan, r, dir, nullptr, prompt, quiet, wtDel);
  // Must follow Finish, which settles both ErrorFlag and Errors.
  KeepSyncDevices(devices, scan, !ErrorFlag && Errors == 0, ctx_.Log);
  return result;
}

// Takes the same path as the local run, without the directory checks and without the option to
// free space. The client is used twice: for the scan here, and again in DeleteSelection, which
// reconnects it.
TBuResult TCleanupRun::RunFtpCleanup(TExtFtp& ftp, bool prompt, bool quiet, int wtDel) {
  Files = Dirs = Errors = 0;
  Refusal.clear();
  StatusText.clear();
  Summary.clear();
  if (RefuseInvalidAge()) return brError;
  TPowerInhibitor awake;
  awake.Acquire(QStringLiteral("sleep:idle"), Tr("Cleanup") + QStringLiteral(": ") + Title());
  TCleanupScan scan;
  BeginScan(scan, quiet);
  scan.DelVol = false;
  TDeviceState devices(task_.TaskFile);
  scan.Devices = &devices;
  scan.Prompts = prompt ? ctx_.Prompts : nullptr;
  TScanResult r;
  r.Targets = scan.ScanFtp(ftp, task_.FtpPar.Directory, r.Count, r.List, r.Errors);
  const bool stopped = EndScan(scan);
  // Closed before the confirmation, which may stay open for as long as the user likes. A failure
  // to disconnect is ignored because the scan result is already in hand.
  try {
    ftp.Disconnect();
  } catch (const std::exception&) {
  }
  if (stopped) return brError;
  const TBuResult result = Finish(scan, r, MakeFtpUrl(task_.FtpPar, task_.FtpPar.Directory), &ftp, prompt, quiet, wtDel);
  KeepSyncDevices(devices, scan, !ErrorFlag && Errors == 0, ctx_.Log);
  return result;
}

// Decides whether anything is deleted and returns true if so. Otherwise reason says why, and
// notAvailable tells a source that could not be read from a plain lack of matches. When reason
// equals warning, the scan refused to free the space; LogNoDeletion relies on that same
// comparison.
bool TCleanupRun::ConfirmDeletion(const TCleanupScan& scan, TScanResult& r, const QString& dir, TExtFtp* ftp,
                                  bool prompt, QString& reason, QString& warning, bool& notAvailable) {
  Prompter* prompts = ctx_.Prompts;
  const bool dirs = task_.Subject == csRootDirs;
  TFileTransferList& list = r.List;
  bool act = false;
  if (r.Targets == 0) {
    reason = Tr("No info found for synchronizing with origin!");
  } else if (r.Count == 0) {
    if (scan.RefusedSpace >= 0)
      warning = Format(Tr("Warning: freeing %s would delete every file of the backup (%s in all): no file is deleted "
                          "to free space"),
                       {SizeToText(false, scan.VolSize, ctx_.Prefs.LogSettings),
                        SizeToText(false, scan.RefusedSpace, ctx_.Prefs.LogSettings)});
    // Nothing selected because a source could not be read is not "nothing to do".
    reason = !r.Errors.isEmpty() ? r.Errors.first()
             : !warning.isEmpty() ? warning
             : dirs             ? Tr("No matching directories found!")
                                : Tr("No matching files for Cleanup found!");
  } else if (prompt && Confirm) {
    TConfirmRequest request;
    request.Mode = dirs ? cmCleanUpDirs : cmCleanupFiles;
    // Only local files get cmView; directories and FTP entries are offered without it.
    request.Context = dirs || ftp ? cmNone : cmView;
    request.Taskname = TaskName();
    request.Source = ftp ? dir : task_.Source;
    request.Dest = ftp && dirs ? QString() : SyncText();
    request.Alter = Format(Tr("Age: %s"), {scan.Age.Text});
    request.Typen = dirs ? Tr("Directories only") : Format(Tr("Mode: %s"), {TypesText()});
    request.Filter = Format(Tr("Filter: %s"), {FilterDescription(scan.DFilter)});
    request.Anzahl = r.Count;
    act = Confirm->ConfirmFileSelection(request, list);
    if (!act) reason = Tr("Canceled by user");
  } else {
    // With no prompting, or no Confirm callback set, everything the scan found is selected and
    // deleted without a question.
    for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);
    act = true;
  }
  // Without its source a synchronisation cannot tell what is surplus.
  notAvailable = !act && (r.Targets == 0 || (r.Count == 0 && !r.Errors.isEmpty()));
  // A user who has just cancelled needs no second message. The test compares translated texts, so
  // the reason set after Confirm and the one here must stay the same string.
  if (!act && prompt && prompts && reason != Tr("Canceled by user")) {
    if (notAvailable || reason == warning) prompts->ShowError(reason, 0);
    else prompts->ShowText(Title(), reason, 0);
  }
  return act;
}

// Records what was chosen, before anything is deleted. Most lines go to the log alone; the mail
// gets the directory and a missing secure connection.
void TCleanupRun::LogSelection(const TCleanupScan& scan, const QString& dir, TExtFtp* ftp, TReportMail& mail) {
  TRunLog& log = ctx_.Log;
  const TMailMode mm = task_.MailMode;
  const bool dirs = task_.Subject == csRootDirs;
  if (ftp && task_.FtpPar.SecureMode > 0) {
    if (ftp->CanUseTls()) {
      log.WriteToLog(2, QStringLiteral("      => ") + Tr("Using secure connection (TLS)"));
    } else {
      // The first placeholder is the separator: a space keeps the log entry on one line, a line
      // break splits it in the mail.
      const QString text = Tr("Requested secure connection is not available%son connection with \"%s\"!");
      log.WriteToLog(1, QStringLiteral("  *** ") + Format(text, {QStringLiteral(" "), task_.FtpPar.Host}));
      mail.AddToMail(mm, QStringLiteral("  *** ") + Format(text, {QStringLiteral("\r\n"), task_.FtpPar.Host}));
    }
  }
  const QString dirLine = QStringLiteral("  ") + Tr("Directory") + QStringLiteral(": ") + dir;
  mail.AddToMail(mm, dirLine);
  const QString mode = dirs ? Tr("Delete root directories")
                            : task_.Subject == csSecCopies ? Tr("Delete security backups") : Tr("Delete files");
  log.WriteToLog(1, QStringLiteral("  ") + Format(Tr("Mode: %s"), {mode}));
  QString selection = QStringLiteral("  ") + Tr("Selection: ") + scan.Age.Text;
  if (scan.DFilter.GetMode() != fmOff) selection += QStringLiteral(" [") + FilterDescription(scan.DFilter) + u']';
  if (task_.TypesMode != ctAllTypes) selection += u' ' + TypesText();
  log.WriteToLog(1, selection);
  log.WriteToLog(1, dirLine);
  if (task_.SyncMode != syNone && !dirs) log.WriteToLog(1, QStringLiteral("    ") + SyncText());
  for (const QString& note : scan.Notes) log.WriteToLog(1, QStringLiteral("  ->  ") + note);
}

// Deletes the selected entries and returns the result line for mail and Summary. If the FTP
// connection fails the line is empty and statusCode keeps the caller's value, so StatusText
// carries the explanation instead.
QString TCleanupRun::DeleteSelection(TFileTransferList& list, const QString& dir, TExtFtp* ftp, int wait,
                                     TReportMail& mail, int& statusCode, const TScannedFolders* scanned) {
  TRunLog& log = ctx_.Log;
  const TMailMode mm = task_.MailMode;
  const bool dirs = task_.Subject == csRootDirs;
  QString resultLine;
  TCleanupDelete del(log);
  del.EmptyDirs = !task_.RetainEmptyDirs;
  del.EmptyRoot = !task_.RetainEmptyRoot;
  del.Progress = ctx_.ProgressWindow;
  del.Main = ctx_.Main;
  del.TaskName = TaskName();
  del.StartTime = ctx_.StartTime;
  del.ProtMode = task_.ProtMode;
  del.Scanned = scanned;
  if (del.Progress)
    del.Progress->ShowProgress(&del, Title(), Tr("Directory"), dir, ProgressOption(poAction), CuAction, wait, false);
  RunHost::current().pump();
  bool connected = true;
  if (ftp) {
    // The connection was closed after the scan; the deletion enters the
    // folder again and never makes it when it went meanwhile.
    connected =
        ftp->DoConnect(std::max(task_.FtpPar.ConnAttempts, 1), false) && ftp->ChangeToDir(task_.FtpPar.Directory);
    if (!connected) {
      if (del.Progress) del.Progress->Terminate();
      StatusText = Tr("Connection to FTP server failed");
      log.WriteToLog(1, QStringLiteral("  *** ") + StatusText + QStringLiteral(" (") + ftp->IndyError() +
                            QStringLiteral(")"));
      SetExitCode(ecSourceNotAvailable);
    }
  }
  if (connected) {
    try {
      // Protocol and subject pick one of four deletions. Recycle reaches only the two local ones.
      if (ftp && dirs) del.DeleteFtpDirs(*ftp, list, Dirs, Files, Errors);
      else if (ftp) del.DeleteFtpFiles(*ftp, list, Files, Errors);
      else if (dirs) del.DeleteSelectedDirs(dir, list, Errors, Files, Dirs, task_.Recycle);
      else del.DeleteSelectedFiles(dir, list, Errors, Files, task_.Recycle);
      // Has to come before ShowResult, since a failed flush adds to Errors. Afterwards, a run
      // could announce success and then log an error.
      FlushDeletions(dir);
      statusCode = ShowResult(dirs, del.Stopped(), wait);
      log.WriteErrorSummary();
      const QString end = QStringLiteral("  ==> ") + Tr("End: ") + DateTimeToStr(Now());
      mail.AddToMail(mm, end);
      log.WriteToLog(1, end);
      // Built after ShowResult, which sets the StatusText used here.
      resultLine = QStringLiteral("  ") + Tr("Status: ") + StatusText + QStringLiteral(" (") +
                   (dirs ? DirsDeleted(Dirs) + QStringLiteral(" - ") + FilesDeleted(Files) : FilesDeleted(Files)) +
                   QStringLiteral(")");
      log.WriteToLog(1, resultLine);
      if (statusCode & srShowLog) {
        // Written out first, so that the log file being opened already holds the lines of this
        // run.
        log.FlushLogFile(1);
        if (ShowLog) ShowLog(log.LastLogFile);
      } else if (CleanupWindow) {
        CleanupWindow(true);
      }
    } catch (const std::exception& e) {
      // The progress window is closed here because ShowResult may not have been reached. The
      // exception goes no further, so Finish still sends its mail.
      if (del.Progress) del.Progress->Terminate();
      StatusText = Tr("Unexpected error");
      log.WriteToLog(1, QStringLiteral("  *** ") + StatusText + QStringLiteral(" (") +
                            QString::fromLocal8Bit(e.what()) + QStringLiteral(")"));
      SetExitCode(ecErrors);
    }
    // Reached after success and after an exception alike, so an opened connection is closed either
    // way.
    if (ftp) {
      try {
        ftp->Disconnect();
      } catch (const std::exception&) {
      }
    }
  }
  return resultLine;
}

// Does nothing outside Finish, where deletions_ is null. A non-zero code counts as one more error,
// so call it before the result is worked out.
void TCleanupRun::FlushDeletions(const QString& dir) {
  if (!deletions_) return;
  if (const int rc = deletions_->Flush()) {
    ++Errors;
    ctx_.Log.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {ExcludeTrailingPathDelimiter(dir)}), rc);
  }
}

// Sets the outcome of a run that deleted nothing from the selection. Errors can still be above
// zero, from FinishInterrupted or the flush. A refusal to free space ends with ecErrors, although
// it is worded as a warning. What remains, no matches or a declined confirmation, counts as OK.
void TCleanupRun::LogNoDeletion(const QString& reason, const QString& warning, bool notAvailable, TReportMail& mail) {
  const TMailMode mm = task_.MailMode;
  const QString line = (reason == warning ? QStringLiteral("  *** ") : QStringLiteral("  ==> ")) + reason;
  mail.AddToMail(mm, line);
  ctx_.Log.WriteToLog(1, line);
  if (notAvailable) {
    StatusText = reason;
    SetExitCode(ecSourceNotAvailable);
  } else if (Errors > 0) {
    StatusText = Format(Tr("%u error(s) on deleting"), {Errors});
    SetExitCode(ecErrors);
  } else if (reason == warning) {
    StatusText = Format(Tr("%u warning(s) on cleanup"), {1});
    SetExitCode(ecErrors);
  } else {
    StatusText = Tr("OK");
    ErrorFlag = false;
  }
}

// The common second half of both runs. dir is a path for a local run and a URL for FTP, and ftp is
// null for a local run.
TBuResult TCleanupRun::Finish(const TCleanupScan& scan, TScanResult& r, const QString& dir, TExtFtp* ftp, bool prompt,
                              bool quiet, int wtDel) {
  Prompter* prompts = ctx_.Prompts;
  // Quiet outranks prompt. With wtDel at 10, a quiet run passes -10, a prompting one 0 and any
  // other 10.
  const int wait = quiet ? -wtDel : prompt ? 0 : wtDel;
  QString reason, warning;
  bool notAvailable = false;
  const bool act = ConfirmDeletion(scan, r, dir, ftp, prompt, reason, warning, notAvailable);

  // Taken after the confirmation, so the time the user spent deciding is not part of the run.
  ctx_.StartTime = Now();
  TRunLog& log = ctx_.Log;
  log.BeginLog(ctx_.StartTime, Title());
  TReportMail mail(log, ctx_.Prefs);
  mail.Run = &ctx_;
  const TMailMode mm = task_.MailMode;
  mail.InitMail(mm, ctx_.StartTime, Tr("Clean up backup directory"), Title());
  LogSelection(scan, dir, ftp, mail);
  // What goes is on the disk before the result says so.
  TDurableDeletions deletions;
  // Points at a local object, so it must be cleared before this method returns. Until then
  // FlushDeletions reaches the object through it.
  deletions_ = &deletions;
  if (!ftp) {
    // Runs even when the user declined, and adds to the same Errors and Files that the result
    // reports.
    TCleanupDelete finish(log);
    finish.FinishInterrupted(dir, Errors, Files);
  }
  // What the scan could not read stays and is reported.
  if (act) {
    for (const QString& e : r.Errors) log.WriteErrorToLog(kGroup, e);
    Errors += int(r.Errors.size());
  }

  QString resultLine;
  int statusCode = 2;
  // DeleteSelection flushes by itself. Without a deletion it is done here, ahead of LogNoDeletion,
  // so that a failure still shows in the status.
  if (!act) FlushDeletions(dir);
  if (act)
    resultLine = DeleteSelection(r.List, dir, ftp, wait, mail, statusCode, ftp ? nullptr : &scan.Scanned);
  else
    LogNoDeletion(reason, warning, notAvailable, mail);
  deletions_ = nullptr;
  mail.StatusWindow = quiet ? nullptr : ctx_.StatusWindow;
  mail.Prompts = prompts;
  // A mail that fails is logged and changes neither the exit code nor the status of the cleanup.
  try {
    mail.SendMail(mm, task_.MailData, ctx_.StartTime, Now(), task_.TaskFile, Tr("Cleanup on "), resultLine,
                  QStringLiteral("  ") + Tr("Status: ") + StatusText, ErrorFlag, prompt);
  } catch (const std::exception& e) {
    log.WriteToLog(1, QStringLiteral("  *** ") + Tr("Sending mail") + QStringLiteral(" (") +
                          QString::fromLocal8Bit(e.what()) + QStringLiteral(")"));
  }
  // Without a result line, as when nothing was deleted, the summary falls back to the status, for
  // example "Status: OK".
  Summary = resultLine.isEmpty() ? Tr("Status: ") + StatusText : resultLine.trimmed();
  return StatusToBuResult(statusCode);
}
