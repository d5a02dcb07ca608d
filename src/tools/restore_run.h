#pragma once
// The local restore run, from the backup location to the report mail: the
// location checks, the scans, what the target's file system lacks, the
// confirmation, emptying the destination, the copy stage, synchronisation,
// the final status, the log and the mail. The final status, the log's frame
// and the mail are also the FTP restore's (TRestoreReport).
//
// Main thread only. The run reaches the user through the run context's
// prompter, status window and progress window and the confirmation seam; a
// quiet run shows nothing that waits.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "engine/core/progress_view.h"
#include "foundation/date_time.h"
#include "run/report_mail.h"
#include "run/run_result.h"
#include "tools/file_confirmation.h"

class Prompter;
class TRunContext;
class TRestoreTask;

// The counters of a restore's scan, copy stage and synchronisation.
// Restored counts every file processed, those that failed too.
struct TRestoreCounts {
  int Restored = 0;
  int Warnings = 0;
  int Errors = 0;      // files of Restored that failed; -1: the run failed before the copy stage (Failure says why)
  int Skipped = 0;     // files left as no password was given
  int Deleted = 0;
  int ScanErrors = 0;  // what the scan had to leave out (archives, names, folders)
  int SyncErrors = 0;  // files synchronisation could not delete
};

// What the final status page, the log and the mail say of a restore.
struct TRestoreOutcome {
  TResultStatus Page = psOK;
  QString Line1, Line2;  // the page's status lines
  QString Status;        // the run status, after "Status: "
  QString Counts;        // the restored text, and " - " + the deleted text when there is one
  QString Summary;       // Counts with the skipped files and the errors: the terminal's line
  uint32_t Color = 0;
  int ExitCode = -1;     // -1: unchanged
  bool Ok = false;       // the mail's error flag is cleared
};

// The row of the status table that Counts select. Failure (errors -1) is the
// page's first line and FailureStatus the run status of that row; Sync: the
// deleted count is told.
TRestoreOutcome RestoreOutcome(const TRestoreCounts& counts, bool stopped, bool sync, const QString& failure,
                               const QString& failureStatus);

// The log's frame and the report mail of a restore run, and its exit code.
class TRestoreReport {
 public:
  // Ctx (log, preferences, prompter, views) and Task (mail settings, task
  // file) must outlive the report.
  TRestoreReport(TRunContext& ctx, const TRestoreTask& task);

  // The run's start: StartTime, the log's start line and the mail's head.
  void Begin();
  // A log line at Level, into the mail too when Mail.
  void Line(int level, const QString& text, bool mail = false);
  // A line of the mail only.
  void MailLine(const QString& text);
  // LastExitCode through the main window (or the program's exit code).
  void SetExitCode(int code);

  // The final status page (waiting Wait), the error summary, the end line
  // and the final line; the log viewer when the page asks for it. Returns the
  // page's answer (0 when none was shown).
  int Finish(const TRestoreCounts& counts, bool stopped, bool sync, const QString& failure,
             const QString& failureStatus, int wait);
  // Creates the destination folder Dest with its parents. Failing that: an
  // error window through Prompts (when not null), the log line, exit code 2
  // and the status; false.
  bool MakeDestination(const QString& dest, Prompter* prompts);
  // Ends a run that did not reach the final page: Status as its status,
  // "  ==> " + Status into the log and the mail. Errors (what the scan left
  // out) make it an error of the run: its status and exit code; Warnings
  // (what the scan left out by the task's choice) a warning of the run.
  void EndEarly(const QString& status, bool ok, int errors = 0, int warnings = 0);
  // Sends the report mail (once).
  void Send(bool prompt);

  QString Status;             // the run status
  bool ErrorFlag = true;      // the mail's error flag
  QString MailText;           // the text of the mail: the final line
  QString Summary;            // "Status: " + the status + the counts of every kind, from Finish
  TDateTime StartTime = 0;
  QString TaskText;           // "Restore task: <file>" or "Restoring", from Begin
  // Shows the log file (the window program's log viewer); empty: none.
  std::function<void(const QString& logFile)> ShowLog;

 private:
  TRunContext& ctx_;
  const TRestoreTask& task_;
  TReportMail mail_;
};

class TDeviceState;
class TFileTransferList;
class TRestoreCopy;
class TRestoreScan;
struct TScanCounters;

// "Error on restore!" naming What: the archive or folder and what failed.
QString ErrorOnRestoreText(const QString& what);
// "overwrite all files", "overwrite older files" or "overwrite no files".
QString RestoreOverwriteText(int rule);
// "No matching files for Restore found!" and, when Existing files were left
// out, how many and why (the overwrite rule).
QString NothingToRestoreText(int existing, int overwriteRule);
// The status of a restore to the source directory that found no drive
// folder: what such a restore needs, for the drive identifier DriveId.
QString NoOriginText(const QString& driveId);
// Why a restore in Mode found nothing: Count files outside the age window,
// and for the zip modes where older versions are.
QString OutOfAgeText(int count, int mode);
// Why a restore of separated files found nothing in a backup folder that
// holds zip archives such as Archive: how such a backup is restored.
QString ZipBackupText(const QString& archive);
// The confirmation of a restore's list: the task's name, the destination
// line (Origin: to the source directory Targets, else to Dest), the
// lines of the overwrite rule, the age window and the filter, empty folders
// and the count. Mode, context and source are the caller's.
TConfirmRequest RestoreConfirmRequest(const TRestoreTask& task, bool origin, const QString& targets,
                                      const QString& dest, const QString& ageText, const QString& filterText,
                                      int added);
// A scan's settings from Task: filter, security copies, unpack kinds, age
// window, overwrite rule and time tolerance, the fixed password.
void SetUpRestoreScan(TRestoreScan& scan, const TRestoreTask& task);
// A copy stage's settings from Task, with the run's progress view and
// the prompter of its passwords (either may be null).
void SetUpRestoreCopy(TRestoreCopy& copy, const TRestoreTask& task, ProgressView* progress, Prompter* prompts);

// The texts of the options Task asks for that the file system at Target
// lacks ("Document summaries" always); LinksOnly: only symbolic links.
QStringList LackedRestoreOptions(const TRestoreTask& task, const QString& target, bool linksOnly);

// The local run of Task. Prompt: the user is present and may be asked;
// Quiet: nothing is shown that waits (no scan status window either);
// WtDel: the wait of the final status page. NotFound: 1 the backup location
// is missing or unreachable, 2 no destination folder (also an unmounted
// mount point or an absent medium); the caller reports those.
// What the local and the FTP run share: their settings from the caller,
// their results and the task and run context they run in.
class TRestoreRun {
 public:
  TRestoreRun(TRestoreTask& task, TRunContext& ctx) : task_(task), ctx_(ctx) {}

  FileConfirmation* Confirm = nullptr;  // asked when Prompt; nullptr: the selection stands
  int RsAction = 0;                     // the power action preset on the progress page
  QString RootDir = QStringLiteral("/");  // the folder that stands for "/" (tests)
  std::function<void(const QString& logFile)> ShowLog;
  // The restore window: disabled (false) while the scan's status window
  // shows, enabled and brought to the front (true) afterwards and after the
  // final page when the log is not shown. Empty: no window.
  std::function<void(bool enabled)> RestoreWindow;

  // After a run.
  TRestoreCounts Counts;
  QString Status;
  QString Summary;         // the run's last line for the terminal; empty when it ended before its final page
  bool ErrorFlag = false;  // the mail's error flag

 protected:
  TRestoreTask& task_;
  TRunContext& ctx_;
};

class TLocalRestore : public TRestoreRun {
 public:
  using TRestoreRun::TRestoreRun;

  TBuResult RunLocalRestore(bool prompt, bool quiet, int& notFound, int wtDel);

 private:
  struct TLocalPlan;
  // The location scanned into List: the number of targets (-1: the archive's
  // password was refused), Targets the list of them for the log.
  int ScanLocation(TRestoreScan& scan, const TLocalPlan& plan, TScanCounters& counters, TFileTransferList& list,
                   QString& targets);
  // For a run that deletes at its target: why the location is not
  // available (another device than at the last completed run, or empty
  // while the target holds files); empty when it is. Sets plan's Identity;
  // Accepted: a change the user accepted.
  QStringList RefuseLocation(TLocalPlan& plan, TDeviceState& devices, QString& accepted);
  // Whether the copy stage runs: refused (Refusal, no target, no archive),
  // nothing found, asked when Prompt, or the scan's selection as it stands.
  // StatusText: why not; Failed: the location is not available.
  bool ConfirmLocal(const TLocalPlan& plan, const QStringList& refusal, int targetCount, const TScanCounters& counters,
                    const TRestoreScan& scan, TFileTransferList& list, QString& statusText, bool& failed);
  // The log's and the mail's head, with what the scan had to leave out.
  void BeginLocalReport(TRestoreReport& report, const TLocalPlan& plan, const TRestoreScan& scan,
                        const QString& destText);
  // The copy stage of the Added entries of List: the target emptied when the
  // task says so, the files, the synchronisation, the location's device
  // kept; the final page's answer.
  int CopyToTargets(const TLocalPlan& plan, TRestoreScan& scan, TFileTransferList& list, int added,
                    TRestoreReport& report, TDeviceState& devices, int wait);
};
