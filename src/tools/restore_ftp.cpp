// The restore run from an FTP server: connection, scan, confirmation, copy
// stage, status, log and mail.
#include "tools/restore_ftp.h"

#include <memory>

#include "run/run_context.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_connection.h"
#include "engine/net/ftp_paths.h"
#include "engine/net/ftp_set_switch.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/power_actions.h"
#include "platform/volumes.h"
#include "run/dest_bookkeeping.h"
#include "run/destination_info.h"
#include "run/run_log.h"
#include "run/run_texts.h"
#include "task/status_view.h"
#include "tools/file_confirmation.h"
#include "tools/restore_task.h"

namespace {

// Closing comes after the scan or the copy has its results, so a connection that fails while it is
// closed must not throw past the caller: the confirmation, the report and the mail would be lost
// with it.
void CloseQuietly(TExtFtp& ftp) {
  try {
    ftp.Disconnect();
  } catch (const std::exception&) {
  }
}

}  // namespace

// A restore to the source directories takes its targets from the scan, so Dest is not looked at
// and the result is 0. Otherwise an empty Dest, or one whose drive kind says there is no root,
// gives 2, the value both RunFtpRestore overloads hand back as notFound.
int TFtpRestore::MissingDestination() const {
  // An absent medium or a mount point with nothing mounted is no destination.
  if (task_.Origin) return 0;
  return task_.Dest.isEmpty() || GetDriveKind(IncludeTrailingPathDelimiter(task_.Dest)) == DRIVE_NO_ROOT_DIR ? 2 : 0;
}

// Tests the destination before connecting, so a missing one costs no connection and no question.
// The client made here is owned by this call and lives until the other overload, which does the
// whole run, has returned; that one tests the destination again because it can also be called
// directly.
TBuResult TFtpRestore::RunFtpRestore(bool prompt, bool quiet, int& notFound, int wtDel) {
  notFound = MissingDestination();
  if (notFound != 0) return brError;
  // A restore changes nothing on the server: a missing folder is not made.
  std::unique_ptr<TExtFtp> ftp;
  if (!OpenFtpConnection(ToolFtpContext(ctx_.Prefs, quiet ? nullptr : ctx_.Prompts, false), task_.FtpPar, ftp)) {
    notFound = 1;
    return brError;
  }
  return RunFtpRestore(*ftp, prompt, quiet, notFound, wtDel);
}

// Begin comes first because the scan had no log to write to: its errors and notes were collected
// in lists and are written here, after the lines saying from where and to where. Notes go in as
// plain lines and, unlike Errors, do not count in the run's scan errors.
void TFtpRestore::BeginFtpReport(TRestoreReport& report, const TRestoreFtpScan& scan, bool tls, const QString& remoteDir,
                                 const QString& destText, const QString& filterText) {
  const TFtpParams& par = task_.FtpPar;
  report.Begin();
  if (par.SecureMode > 0) {
    if (tls) {
      report.Line(2, QStringLiteral("      => ") + Tr("Using secure connection (TLS)"));
    } else {
      // The text has a placeholder between its two halves: the log gets a space there and so keeps
      // one line, the mail gets a line break.
      const QString text = Tr("Requested secure connection is not available%son connection with \"%s\"!");
      ctx_.Log.WriteToLog(1, QStringLiteral("  *** ") + Format(text, {QStringLiteral(" "), par.Host}));
      report.MailLine(QStringLiteral("  *** ") + Format(text, {QStringLiteral("\n"), par.Host}));
    }
  }
  report.Line(1, QStringLiteral("  ") + Tr("From: ") + MakeFtpUrl(par, remoteDir) + QStringLiteral(" ") + destText,
              true);
  report.Line(1, QStringLiteral("  ") + Tr("Selection: ") + scan.Age.Text +
                     (scan.RFilter.GetMode() == fmOff ? QString() : QStringLiteral(" [") + filterText + QStringLiteral("]")));
  // What the scan could not take: listed names that are no file names,
  // folders it could not enter. Each is a file or folder not restored.
  for (const QString& text : scan.Errors) ctx_.Log.WriteErrorToLog(QStringLiteral("R"), text);
  for (const QString& text : scan.Notes) ctx_.Log.WriteToLog(1, text);
}

int TFtpRestore::CopyFromFtp(TExtFtp& ftp, TFileTransferList& list, TRestoreReport& report, const QString& dest,
                             Prompter* passwords, int wait, int scanErrors) {
  const TFtpParams& par = task_.FtpPar;
  const bool origin = task_.Origin;
  const QString remoteDir = AddFtpLeadingDelimiter(par.Directory);
  int answer = 0;
  TRestoreFtpCopy copy(ctx_.Prefs, ctx_.Log, ftp);
  ProgressView* const progress = ctx_.ProgressWindow;
  SetUpRestoreCopy(copy, task_, progress, passwords);
  copy.Main = ctx_.Main;
  if (progress)
    progress->ShowProgress(&copy, report.TaskText, Tr("Destination"), origin ? Tr("to source directory") : dest,
                           ProgressOption(poAction) | ProgressOption(poPause), RsAction, wait, false);
  // The scan's connection was closed before the confirmation, so the same client connects anew and
  // must stand in the backup folder again before the copy stage starts. At least one attempt is
  // made, even when ConnAttempts is 0.
  if (!ftp.DoConnect(std::max(par.ConnAttempts, 1), false) || !ftp.ChangeToDir(remoteDir)) {
    // Nothing is created on the server by a restore: the folder was there at the scan.
    if (progress) progress->Terminate();
    const QString text = Tr("Connection to FTP server failed");
    report.Line(1, QStringLiteral("  *** ") + text + QStringLiteral(" (") + ftp.IndyError() + QStringLiteral(")"));
    report.Status = text;
    report.MailText = QStringLiteral("  *** ") + text;
    report.SetExitCode(ecSourceNotAvailable);
  } else {
    QString failure;
    try {
      copy.RestoreFtpFileList(list, Counts.Restored, Counts.Warnings, Counts.Errors);
      Counts.Skipped = copy.Skipped;
      // Not the user's cancel: the files after it are missing.
      if (copy.ConnectionLost()) failure = Tr("FTP connection lost!");
    } catch (const std::exception& e) {
      failure = QString::fromLocal8Bit(e.what());
      // An empty failure means success below, so an exception without a text needs one of its own.
      if (failure.isEmpty()) failure = Tr("Unknown FTP errror");
    }
    if (!failure.isEmpty()) {
      // The run failed as a whole: only the files that came back count.
      Counts.Restored = std::max(0, Counts.Restored - std::max(0, Counts.Errors));
      Counts.Errors = -1;
    } else {
      Counts.ScanErrors = scanErrors;
    }
    const QString page = failure + QStringLiteral(" - ") + Format(Tr("%u files restored"), {Counts.Restored});
    answer = report.Finish(Counts, copy.Stopped() || (progress && progress->Stopped()), false, page, failure, wait);
    // The main window stays hidden when the answer asks for the log.
    if (!(answer & srShowLog) && RestoreWindow) RestoreWindow(true);
    CloseQuietly(ftp);
  }
  return answer;
}

TBuResult TFtpRestore::RunFtpRestore(TExtFtp& ftp, bool prompt, bool quiet, int& notFound, int wtDel) {
  // Results of an earlier run with this object are cleared before the first return, so that a
  // caller never reads old counts or texts.
  Counts = TRestoreCounts();
  Status.clear();
  Summary.clear();
  ErrorFlag = false;
  notFound = MissingDestination();
  if (notFound != 0) {
    CloseQuietly(ftp);
    return brError;
  }
  const TFtpParams& par = task_.FtpPar;
  const bool origin = task_.Origin;
  const QString dest = origin ? QString() : IncludeTrailingPathDelimiter(task_.Dest);
  const QString remoteDir = AddFtpLeadingDelimiter(par.Directory);
  const QString caption = Tr("Restore files");
  Prompter* const prompts = prompt ? ctx_.Prompts : nullptr;
  // With wtDel 10 this gives -10 for a quiet run, 0 for one with prompts and 10 for one without;
  // quiet wins over prompt.
  const int wait = quiet ? -wtDel : prompt ? 0 : wtDel;

  TRestoreReport report(ctx_, task_);
  report.ShowLog = ShowLog;
  report.SetExitCode(ecSuccess);
  TPowerInhibitor awake;
  awake.Acquire(QStringLiteral("sleep:idle"), caption);

  // The journals are finished before the folders are listed, so the scan sees the archives after a
  // completed switch. A remainder is only added to the scan's errors; the restore goes on.
  TRestoreFtpScan scan(ctx_.Prefs, ftp);
  // What a killed backup left on the server: uploads that never became
  // complete go, a switch of archives that had begun is completed.
  if (FinishFtpJournals(ftp, FtpJournalDir(), FtpJournalKey(par.Host, par.Port, ftp.Username)) != 0)
    scan.Errors << Tr("Unfinished uploads of an earlier run remain on the FTP server");
  SetUpRestoreScan(scan, task_);
  scan.RootDir = RootDir;
  scan.FtpDir = par.Directory;
  StatusView* const status = quiet ? nullptr : ctx_.StatusWindow;
  scan.Status = status;
  const QString filterText = FilterDescription(scan.RFilter);
  if (status && RestoreWindow) RestoreWindow(false);
  if (status) status->ShowStatus(Tr("Scanning directories"), QString(), true, 10);

  TFileTransferList list;
  TScanCounters counters;
  QString targets;
  int targetCount = 0;
  try {
    // When the scan throws, the assignment does not happen and targetCount stays 0: the run then
    // ends as one without a target, even if entries were already listed.
    targetCount = scan.ResolveFtpTargets(remoteDir, origin, dest, task_.DriveId, task_.Links, counters, list, targets);
  } catch (const std::exception& e) {
    scan.Errors << Tr("Unexpected error") + QStringLiteral(" (") + QString::fromLocal8Bit(e.what()) +
                       QStringLiteral(")");
  }
  bool stopped = false;
  if (status) {
    // Waiting events are handled before Stopped is read for good, so a cancel still in the queue
    // is not missed.
    if (!status->Stopped()) RunHost::current().pumpWaiting(1000);
    stopped = status->Stopped();
    status->Close();
    if (stopped) report.SetExitCode(ecCanceled);
    if (RestoreWindow) RestoreWindow(true);
  }
  // Whether the scan's connection was secured, before it is closed.
  const bool tls = ftp.TlsActive();
  CloseQuietly(ftp);
  // A stop during the scan leaves before BeginFtpReport, so no report is begun or sent; only the
  // exit code tells of it.
  if (stopped) return brError;

  // Targets is a list joined with ", ": from "/a/, /b/" only "/a/" is examined for what it lacks.
  const QString firstTarget = targets.section(QStringLiteral(", "), 0, 0);
  if (targetCount > 0 && task_.Links) {
    for (const QString& text : LackedRestoreOptions(task_, firstTarget, true)) {
      if (prompts) prompts->ShowText(caption, text, 0);
      ctx_.Log.WriteToLog(2, QStringLiteral("  *** ") + text);
    }
  }

  // Whether to go on.
  bool goOn = false;
  bool failed = false;
  QString statusText;
  const QString destText = origin ? Tr("to source directory") + QStringLiteral(" (") + targets + QStringLiteral(")")
                                  : Tr("to: ") + dest;
  // No target is a failure; targets without a file to restore end the run early but not as failed.
  // In both cases goOn stays false.
  if (targetCount == 0) {
    statusText = NoOriginText(task_.DriveId);
    failed = true;
    if (prompts) prompts->ShowText(caption, statusText, 0);
  } else if (counters.Added == 0) {
    statusText = Tr("No matching files for Restore found!");
    if (prompts) prompts->ShowText(caption, NothingToRestoreText(counters.Existing, task_.Overwrite), 0);
  } else if (prompt && Confirm) {
    TConfirmRequest request =
        RestoreConfirmRequest(task_, origin, targets, dest, scan.Age.Text, filterText, counters.Added);
    request.Mode = cmRestore;
    request.Context = cmNone;
    request.Source = GetFtpUrl(par);
    goOn = Confirm->ConfirmFileSelection(request, list);
    statusText = goOn ? QString() : Tr("Canceled by user");
  } else {
    goOn = true;
    // Without a confirmation nobody picks files, and the copy stage writes selected entries only,
    // so the whole list is selected.
    for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);
  }

  BeginFtpReport(report, scan, tls, remoteDir, destText, filterText);
  const int scanErrors = int(scan.Errors.size());

  int answer = 0;
  if (!goOn) {
    report.EndEarly(statusText, !failed, failed ? 0 : scanErrors);
    if (failed) report.SetExitCode(ecSourceNotAvailable);
  } else if (origin || report.MakeDestination(dest, prompts)) {
    answer = CopyFromFtp(ftp, list, report, dest, BackupPasswordPrompter(ctx_.Prompts, prompt), wait, scanErrors);
  }
  report.Send(prompt);
  Status = report.Status;
  Summary = report.Summary;
  ErrorFlag = report.ErrorFlag;
  // The answer is the reply of the final page, not a measure of success: it is also 0 when the
  // copy stage was not reached or could not connect. Status and ErrorFlag carry the report's
  // outcome.
  return answer == 0 ? brOK : StatusToBuResult(answer);
}
