#pragma once
// The open backup task of the run: the task model of backup_task.h with the
// run context it runs in (its log, the windows around it), its copy
// supervision, the inputs from the command line and the backup job that
// loads, runs and writes back the task. One object per start, owned by the
// start's session (TStartSession); the editor shows and changes its task and
// the run engine runs it. Used by the main thread only.
#include <QString>
#include <QStringList>
#include <functional>

#include "engine/copy_thread.h"
#include "engine/net/ftp_client.h"
#include "foundation/history_list.h"
#include "program/interaction.h"
#include "run/copy_supervision.h"
#include "run/run_context.h"
#include "run/run_result.h"
#include "task/backup_task.h"

struct TVkSettings;

class TBackupForm : public TBackupTask, public TRunContext {
 public:
  // A new task with the defaults of Prefs, the program's preferences record,
  // which must outlive the form. Sources are checked as a run checks them.
  explicit TBackupForm(const TVkSettings& prefs);
  TBackupForm(const TVkSettings&&) = delete;
  virtual ~TBackupForm() = default;

  // Writes the counters of a finished run into FileName, leaving every other
  // key as it is. Failures go to the log only.
  void UpdateTaskCounters(const QString& fileName);

  // Asks for the slot a run started with tmPrompt uses (with windows only;
  // empty: nobody to ask). Period receives the answer; false when cancelled.
  std::function<bool(TTimePeriod& period)> AskTimeSlot;
  // The backup job: loads the task file, opens its log, runs it and writes
  // its counters back. Nr: automatic-task slot 1-16, -1 a listed task that may
  // carry out after-actions, 0 otherwise. Counters stay as they were when the
  // result is brError or ReplSourceDir is set; brRepeat is left to the caller.
  // A missing file gives exit code 1, a log line in the default log and, quiet,
  // an event-log entry, else an error message.
  TBuResult DoBackupJob(int nr, TInteraction interAct, TThreadPriority priority, const QString& taskPath);
  // The manual start of the open task, or of TaskName opened first: asks
  // through Prompts, runs it with iaPrompt again as long as it asks for a
  // repeat, then writes the counters back and carries out the after-action.
  void StartDirectBackup(const QString& taskName);
  // Zs with its placeholders expanded, or "VK-Zip-" and today's date when it
  // is empty; ".zip" appended unless it ends so (any case).
  QString MakeZipName(const QString& zs) const;
  // The final status page of the progress view with the run's total (its size
  // with SizeProgress, else its file count; none for no files or a stopped run).
  // Returns the page's result code (sr... of progress_view.h). When nobody
  // answers (no view, or the view returns 0) the result is the after-action
  // preselected by BuAction, as an unattended page gives it (0 for none).
  int ShowFinalStatus(TResultStatus mode, const QString& hint, const QString& status1, const QString& status2,
                      int64_t files, int64_t bytes, uint32_t color, int wait);
  // The task's destination with its placeholders expanded; empty for FTP.
  QString DestinationWithCount() const;

  // The run of the loaded task (AutoNr as Nr above): RunBackupTask
  // (backup_run.h). Tests put a run of their own in its place.
  virtual TBuResult RunBackup(int autoNr, const QString& taskName, TInteraction iaMode);

  // How long a job waits while another run (any process) holds its task file.
  int64_t TaskBusyWaitMs = 60 * 60 * 1000;
  // A line the run writes under its log's header: that it waited for another run.
  QString RunNote;

  // Inputs of a run, set by the main window from the command line.
  QString CmdZip;     // archive name replacing the task's pattern
  QString BuDir;      // destination subfolder of this run
  int SpecMode = 0;   // 0 the task's backup mode, 1 full, 2 differential, 3 incremental
  int BuAction = 0;   // after-action of this run: 0 none, 1 shut down, 2 log off, 3 standby, 4 hibernate
  // Run state.
  QString ZipName;  // archive name of this run
  TThreadPriority CopyPriority = tpNormal;
  // Waiting for the workers, pause and cancel; holds BuStatus.
  TCopySupervision Copy;
  // The priority the run's copy workers get: CopyPriority, one step lower
  // when the task reduces the processor load (MaxLoad off, Copy.FullSpeed).
  TThreadPriority WorkerPriority() const {
    return Copy.FullSpeed || CopyPriority == tpIdle ? CopyPriority : TThreadPriority(int(CopyPriority) - 1);
  }
  bool SizeProgress = false;  // totals count bytes, else files
  // The text encoding of the last FTP connection made with the FTP protocol
  // log on; the main window shows that log in it.
  TFtpEncoding LastFtpEncoding = TFtpEncoding::fe8Bit;
  // The recent backup task files, newest first, relative to the task folder
  // when below it (AddRecentTask); at most 25, compared with case.
  THistoryList TaskList;

 private:
  void OpenJobLog(const QString& taskName, bool prompt);
  // Opens the program's log for a job that cannot run and writes Reason
  // under its header.
  void LogJobRefusal(int nr, const QString& taskPath, const QString& reason, bool prompt);
};

// The run's note that its job waited WaitedMs for another run of its task
// file, in whole seconds rounded up.
QString TaskWaitNote(int64_t waitedMs);
