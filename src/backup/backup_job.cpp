// The backup job around one run: load, log, archive name, run, counters.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>
#include <algorithm>

#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/event_log.h"
#include "platform/win_errors.h"
#include "program/program_values.h"
#include "program/value_texts.h"
#include "run/log_names.h"
#include "run/main_services.h"
#include "run/task_run_lock.h"
#include "run/root_trust.h"
#include "run/volume_paths.h"
#include "task/task_editor.h"

namespace {

constexpr unsigned kEventTaskNotFound = 0xC000000E;

// Empty for 0 and -1, so callers can put it before any message; slot 3 gives "Automatic backup 3:
// ".
QString SlotPrefix(int nr) { return nr > 0 ? Format(Tr("Automatic backup %u: "), {nr}) : QString(); }

}  // namespace

QString TBackupForm::DestinationWithCount() const {
  if (Task.Dest.BuFtp) return {};
  QString dest;
  ExpandDestPlaceholders(Task.Dest.Destination, FirstSourceVolume(SourceList), Task.Info.BackupCount, dest);
  return dest;
}

QString TBackupForm::MakeZipName(const QString& zs) const {
  QString name;
  if (zs.isEmpty())
    name = QStringLiteral("VK-Zip-") + FormatDateTime(QStringLiteral("yyyy-mm-dd"), Date());
  else
    ExpandDestPlaceholders(zs, FirstSourceVolume(SourceList), Task.Info.BackupCount, name);
  return AddFileExt(name, QStringLiteral("zip"), 0);
}

int TBackupForm::ShowFinalStatus(TResultStatus mode, const QString& hint, const QString& status1,
                                 const QString& status2, int64_t files, int64_t bytes, uint32_t color, int wait) {
  // BuAction 1 to 4 becomes page code 9 to 12; a value outside that range presets nothing.
  // ShowRunResult uses the same mapping for runs that show no page.
  const int preset = BuAction >= 1 && BuAction <= 4 ? 8 + BuAction : 0;
  if (!ProgressWindow) return preset;
  if (files <= 0 || ProgressWindow->Stopped())
    ProgressWindow->SetTotalText(QString());
  else
    ProgressWindow->SetTotalText(SizeProgress ? SizeText(bytes) : FileCountText(files, false));
  const int answer = ProgressWindow->ShowStatus(mode, hint, status1, status2, color, wait);
  return answer == 0 ? preset : answer;
}

// Needs the loaded task and its source list, because the log's name and modes come from Task and
// the destination is expanded with the first source's volume.
void TBackupForm::OpenJobLog(const QString& taskName, bool prompt) {
  const bool mailLog = Task.Report.MailMode != mmNone && Task.Report.MailData.LogMode != mmNone;
  QString logName;
  ResolveLogNameForDest(Task.Log.TaskLogName, taskName, DestinationWithCount(), logName);
  Log.TaskProtMode = Task.Log.TaskProtMode;
  Log.ShowErrors = Task.Log.ShowErrors;
  const QString fileName = ExtractFileName(taskName);
  Log.TaskName = Tr("Backup task: ") + fileName.chopped(ExtractFileExt(fileName).size());
  Log.CheckLogError(Log.OpenLogFile(Task.Log.TaskProtMode, logName, mailLog), prompt ? Prompts : nullptr);
}

// Used where the task's own log settings are unavailable or not to be relied on, so log mode 1 and
// an empty name are passed. The log stays open on return; the callers close it after showing their
// message.
void TBackupForm::LogJobRefusal(int nr, const QString& taskPath, const QString& reason, bool prompt) {
  Log.CheckLogError(Log.OpenLogFile(1, QString(), false), prompt ? Prompts : nullptr);
  Log.InitLog(Tr("Data backup"));
  const QString title = nr > 0 ? SlotPrefix(nr) + taskPath
                               : Tr("Backup task: ") + MakeRelativePath(TaskFolder, taskPath);
  Log.BeginLog(Now(), title);
  Log.WriteToLog(1, QStringLiteral("  *** ") + DateTimeToStr(Now()) + QStringLiteral(" - ") + reason);
}

TBuResult TBackupForm::DoBackupJob(int nr, TInteraction interAct, TThreadPriority priority,
                                   const QString& taskPath) {
  const TRunInProgress running(Main);
  TBuResult result = brError;
  ClearSourceList();
  // A run appends its lines to RunSummary, so lines left from an earlier job of this form would be
  // reported again.
  RunSummary.clear();
  MailFailure.clear();
  const bool prompt = interAct == iaPrompt || interAct == iaErrorPrompt;

  // A folder, pipe or device named as the task, and another user's task
  // (which would run as root what that user chose), are refused with their
  // reason, as the tools' starts refuse theirs.
  QString refusal = NotARegularFileReason(taskPath);
  // The owner is examined only for a file that exists. A missing one leaves the refusal empty and
  // reaches the branch below, which has its own message and event-log entry.
  if (refusal.isEmpty() && FileExistsXL(taskPath)) refusal = UntrustedFileReason(taskPath, Tr("Task file"));
  if (!refusal.isEmpty()) {
    SetExitCode(ecTaskNotFound, nr);
    RunSummary = QStringList{refusal};
    LogJobRefusal(nr, taskPath, refusal, prompt);
    // Said as a missing task file is.
    if (interAct != iaQuiet && Prompts) Prompts->ShowError(SlotPrefix(nr) + refusal, prompt ? 0 : AutoWaitTime);
    CloseLog(true);
    return brError;
  }

  if (!FileExistsXL(taskPath)) {
    SetExitCode(ecTaskNotFound, nr);
    LogJobRefusal(nr, taskPath, Tr("File not found: ") + taskPath, prompt);
    if (interAct == iaQuiet) {
      if (EventSourceRegistered)
        WriteEventLog(QStringLiteral("Vaultkeep"), EVENTLOG_ERROR_TYPE, 1, kEventTaskNotFound, {taskPath});
    } else if (Prompts) {
      Prompts->ShowError(SlotPrefix(nr) + Tr("File") + QStringLiteral("\r\n\"") + taskPath + QStringLiteral("\"\r\n") +
                             Tr("not found!"),
                         prompt ? 0 : AutoWaitTime);
    }
    CloseLog(true);
    return brError;
  }

  // Another run of the same file (a scheduled task, a slot, another start)
  // goes first; its counters and log are written before this run reads them.
  TTaskRunLock runLock;
  int64_t waitedMs = 0;
  RunNote.clear();
  // The windows stay answered while the job waits.
  const auto answerWindows = [](int ms) {
    // One pass handles events for up to 50 ms and then sleeps 50 ms, so the wait can overrun its
    // end slightly. Without an application object it only sleeps.
    const QDeadlineTimer until(ms);
    while (!until.hasExpired()) {
      if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(50);
    }
  };
  if (const int code = runLock.Acquire(taskPath, TaskBusyWaitMs, waitedMs, answerWindows); code != 0) {
    const QString reason = code == ERROR_SHARING_VIOLATION
                               ? Tr("Another run of this task did not end in time: ") + taskPath
                               : Tr("The run lock of the task cannot be taken: ") + SystemErrorMessage(code);
    // Only a wait that ran out counts as busy; another failure to take the lock is a general
    // error. Both leave before the task is loaded, so its counters stay untouched.
    SetExitCode(code == ERROR_SHARING_VIOLATION ? ecTaskBusy : ecErrors, nr);
    LogJobRefusal(nr, taskPath, reason, prompt);
    if (interAct != iaQuiet && Prompts) Prompts->ShowError(SlotPrefix(nr) + reason, prompt ? 0 : AutoWaitTime);
    CloseLog(true);
    return brError;
  }
  if (waitedMs > 0)
    RunNote = TaskWaitNote(waitedMs);

  const bool quiet = IsQuietMode(interAct);
  if (quiet && Main) Main->StartIconAnimate();
  if (!LoadTaskFile(taskPath, true, interAct)) {
    // An empty LoadError is taken as a cancelled load: it sets the exit code but writes no
    // refusal. Otherwise the reason goes to the summary and to the default log, as the task's log
    // is not open yet.
    if (Main) Main->StopIconAnimate(true);
    // A damaged task file fails every scheduled run until someone reads why.
    if (LoadError.isEmpty()) {
      SetExitCode(ecCanceled, nr);
    } else {
      SetExitCode(ecTaskNotFound, nr);
      RunSummary = QStringList{LoadError};
      LogJobRefusal(nr, taskPath, LoadError, prompt);
    }
    CloseLog(true);
    return brError;
  }
  ActTaskName = taskPath;
  ScanSourceDirs(Task.Scanning.ScanDirs, !quiet);

  OpenJobLog(LoadedTaskName, prompt);
  // A name from the command line wins over the task's pattern. With both empty, MakeZipName falls
  // back to the dated name.
  ZipName = MakeZipName(CmdZip.isEmpty() ? Task.Dest.ZipName : CmdZip);
  CopyPriority = priority;
  result = RunBackup(nr, taskPath, interAct);
  // The counters are written while runLock is still held. It is released when this method returns,
  // after the log is closed, so a waiting run of the same file finds both finished.
  if (result != brError && ReplSourceDir.isEmpty()) UpdateTaskCounters(taskPath);
  if (Main) Main->StopIconAnimate(true);
  CloseLog(true);
  if (Main) Main->UpdateLogView();
  return result;
}

void TBackupForm::StartDirectBackup(const QString& taskName) {
  const TRunInProgress running(Main);
  if (!taskName.isEmpty()) {
    const bool opened = Editor ? Editor->OpenTask(taskName) : LoadTaskFile(taskName, true, iaPrompt);
    if (!opened) return;
    // Without an editor the file was loaded directly, so the active name is set here; the schedule
    // check, the lock and the counters below depend on it.
    if (!Editor) ActTaskName = taskName;
  } else if (Task.Scanning.ScanDirs) {
    ScanSourceDirs(true, true);
  }
  if (Main && Main->CheckSchedule(ActTaskName)) {
    if (Prompts)
      Prompts->ShowError(Tr("This backup task is in use as automatic task for alternating schedules!") +
                             QStringLiteral("\r\n") + Tr("Starting manually is not allowed!"),
                         0);
    return;
  }
  const QString question = Tr("Do you really want to execute this task?");
  // The editor checks the task and asks in one step. Without an editor a prompter must confirm,
  // and with neither the start ends here.
  if (Editor ? !Editor->CheckAndConfirmTask(question) : !(Prompts && Prompts->Confirm(QString(), question, false)))
    return;

  bool go = true;
  // Answering No keeps go true and the name empty: the run then starts as a new task and takes no
  // run lock, since there is no file to lock.
  if (ActTaskName.isEmpty()) {
    const TModalResult answer = Prompts ? Prompts->YesNoCancel(Tr("Save new backup task?"), mrCancel)
                                        : mrCancel;
    if (answer == mrCancel)
      go = false;
    else if (answer == mrYes && Editor)
      Editor->SaveTaskAs();
  }

  const QString zipTitle = Tr("Backup to zip archive");
  const QString& pattern = Task.Dest.ZipName;
  switch (Task.Dest.DestMode) {
    case dmOneZip:
      if (!pattern.isEmpty()) {
        ZipName = MakeZipName(pattern);
        if (Task.Dest.BuFtp) {
          // The answer is combined with go, so a Yes here cannot revive a start that was cancelled
          // at the save question.
          go = Prompts && Prompts->Confirm(QString(),
                                           zipTitle + QStringLiteral("\r\n") + Tr("Write to zip archive: ") + ZipName,
                                           true) &&
               go;
        } else if (FileExistsXL(AddTrailingDelimiter(DestinationWithCount()) + ZipName) && !Task.Sync.BakFiles) {
          // Reached only when the expanded destination already holds the archive and BakFiles is
          // off. Without a prompter the answer counts as No, so nothing is replaced unasked.
          go = Prompts &&
               Prompts->Confirm(QString(),
                                zipTitle + QStringLiteral("\r\n") +
                                    Format(Tr("Archive \"%s\" already exists."), {ZipName}) + QStringLiteral("\r\n") +
                                        Tr("Do you want to replace it?"),
                                false) &&
               go;
        }
      } else {
        ZipName.clear();
        QString input;
        const bool ok = Prompts && Prompts->InputText(zipTitle, Tr("Filename:"), input);
        if (ok) ZipName = MakeZipName(input);
        go = go && ok;
      }
      break;
    case dmZipPerRoot:
    case dmZipPerDriveDir:
    case dmZipPerDir:
      ZipName = MakeZipName(pattern);
      break;
    default:
      break;
  }

  // A run of the same file elsewhere (scheduled, a slot, another start): the user may try later.
  TTaskRunLock runLock;
  int64_t waitedMs = 0;
  RunNote.clear();
  if (go && !ActTaskName.isEmpty()) {
    // A wait of 0 refuses at once, where a job may wait for TaskBusyWaitMs. The lock object is
    // declared outside this block so that it lasts through the run and the counter update.
    if (const int code = runLock.Acquire(ActTaskName, 0, waitedMs); code != 0) {
      if (Prompts)
        Prompts->ShowError(code == ERROR_SHARING_VIOLATION
                               ? Tr("This backup task is running already!") + QStringLiteral("\r\n") + ActTaskName
                               : Tr("The run lock of the task cannot be taken: ") + SystemErrorMessage(code),
                           0);
      go = false;
    }
  }
  if (go) {
    OpenJobLog(ActTaskName, true);
    // The stored number is forced into the range of the enumeration before the cast, so an
    // out-of-range value in a task becomes the nearest valid priority.
    CopyPriority = TThreadPriority(std::clamp(Task.Transfer.TaskPriority, int(tpIdle), int(tpTimeCritical)));
    // A manual start takes its after-action from the progress view, so one left from the command
    // line is dropped.
    BuAction = 0;
    SetExitCode(ecSuccess, 0);
    TBuResult result;
    do {
      // Repeats share the log opened above, and the counters are written once, after the last of
      // them. The -1 makes the progress view offer after-actions.
      result = RunBackup(-1, ActTaskName, iaPrompt);
    } while (result == brRepeat);
    if (result != brError) {
      UpdateTaskCounters(ActTaskName);
      if (Editor) Editor->ShowTotals();
    }
    CloseLog(true);
    if (Main) Main->UpdateLogView();
    // What remains besides brOK and brError is an after-action. A changed task is saved first,
    // because the action may end the session.
    if (result != brError && result != brOK) {
      if (EditStatus == esChanged && Editor) Editor->SaveTask();
      if (Main) Main->PerformAction(result);
    }
  }
  ErrorCount = 0;
}

QString TaskWaitNote(int64_t waitedMs) {
  // Adding 999 before the division rounds up: 1 ms and 1000 ms give 1 second, 1001 ms gives 2.
  return FormatPlural(Tr("Waited 1 second for another run of this task to end"),
                      Tr("Waited %u seconds for another run of this task to end"), (waitedMs + 999) / 1000);
}
