#include "app/start_modes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/auto_runs.h"
#include "app/backup_task_list.h"
#include "task/task_editor.h"
#include "app/desktop_program.h"
#include "app/program_end.h"
#include "app/run_tasks.h"
#include "app/signal_cancel.h"
#include "app/tool_tasks.h"
#include "backup/backup_form.h"
#include "engine/net/ftp_params.h"
#include "engine/core/prompter.h"
#include "foundation/comma_text.h"
#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/language.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/stream.h"
#include "foundation/translation.h"
#include "platform/append_file.h"
#include "platform/event_log.h"
#include "platform/logon_sessions.h"
#include "platform/name_codec.h"
#include "platform/power_actions.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "run/lock_file.h"
#include "run/main_services.h"
#include "run/run_log.h"
#include "run/run_result.h"
#include "run/run_texts.h"
#include "task/task_editor.h"
#include "scheduler/next_run.h"
#include "scheduler/wakers.h"
#include "task/task_kinds.h"

namespace {

constexpr unsigned kEventBatchStart = 0x4000000A;
constexpr unsigned kEventAutoStart = 0x4000000B;
constexpr int kMaxHintLength = 244;

void PrintError(const QString& text) {
  QString line = text;
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  std::fprintf(stderr, "vaultkeep: %s\n", line.toLocal8Bit().constData());
}

void ShowError(TBackupForm& form, const QString& text) {
  if (form.Prompts) {
    form.Prompts->ShowError(text, 0);
    return;
  }
  PrintError(text);
}

// A start the program cannot carry out: said on standard error and in the
// default log, exit code 4.
int Refuse(TBackupForm& form, const QString& tasks, const QString& text) {
  ShowError(form, text);
  form.SetExitCode(ecErrors);
  ProgramLog(form, tasks, QStringLiteral("  *** ") + DateTimeToStr(Now()) + QStringLiteral(" - ") + text);
  return ecErrors;
}

// Line after the end of the log File that a run wrote and closed, opened as
// the run opened it (nobody else holding it); false when there is none or
// it cannot be written.
bool AppendAfterLogEnd(const QString& file, const QString& line) {
  int fd = -1;
  if (file.isEmpty() || OpenAppendLocked(file, 0666, fd) != 0) return false;
  const QByteArray bytes = LogLineText(line).toUtf8() + "\r\n\r\n";
  const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
  ::close(fd);
  return written;
}

// A UTC time of the file system as local time.
TDateTime UtcToLocal(TDateTime utc) {
  const qint64 ms = qint64(std::llround((utc - kUnixEpochDateTime) * kMSecsPerDay));
  return utc + QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc() / 86400.0;
}

// Event-log entry of a batch start that nobody watches.
void LogBatchStart(TInteraction interaction, int startApp, const QString& tasks) {
  if (EventSourceRegistered && (IsQuietMode(interaction) || startApp != 0))
    WriteEventLog(QStringLiteral("Vaultkeep"), EVENTLOG_INFORMATION_TYPE, 1, kEventBatchStart, {tasks});
}

class TStart {
 public:
  TStart(const TStartContext& c) : c_(c), cmd_(*c.Cmd), form_(*c.Form), end_(AfterActionStateOf(cmd_)) {
    if (c_.Parts) c_.Parts->SetEndState(&end_);
  }
  ~TStart() {
    if (!c_.Parts) return;
    c_.Parts->SetEndState(nullptr);
    c_.Parts->SetAuto(nullptr);
  }
  TStart(const TStart&) = delete;
  TStart& operator=(const TStart&) = delete;

  int Run();
  const TAfterActionState& End() const { return end_; }

 private:
  int Dispatch(TStartMode mode, QStringList tasks);
  int RunMainWindow(const QStringList& tasks);
  int EditTask(const QStringList& tasks);
  int EditChosenTask(const QString& path);
  int RunTools();
  int ShowLog(const QStringList& tasks);
  int OpenToolTask(TTaskKind kind, const QString& name);
  int NewToolTask(TTaskKind kind);
  int WaitForEnd();
  int EndAction(int exitCode);
  void SetInteraction(bool interactive = false);
  void RunBatch(const QStringList& tasks, bool interactive = false);
  void RunParallel(const QStringList& tasks);
  int RunAuto();
  // The weekly update check of an automatic start that ends: its result is
  // awaited up to 10 s (then the waiting stops), and a shown offer or
  // download until it is closed.
  void WaitForUpdateCheck();
  void ReportLastStart();
  // A line of what the last session left, in the default log.
  void NoteInLog(const QString& text) {
    QString line = text;
    ProgramLog(form_, cmd_.CmdTasks, QStringLiteral("  ==> ") + line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
  }
  // A backup that a crash or a hard end of the session interrupted (its
  // lock file is left), said and offered to catch up.
  void ReportInterruptedRun();
  TAutoRuns& Auto();
  TBuResult Job(int nr, TInteraction interAct, TThreadPriority priority, const QString& taskPath);
  void Suspend();
  // The system refused the action after the runs: an error of the start,
  // shown in a window unless the run is quiet (then on standard error), and
  // written after the end of the last run's log.
  void PowerError(const QString& text) {
    if (!c_.Windows || interaction_ != iaQuiet)
      ShowError(form_, text);
    else
      PrintError(text);
    QString line = text;
    line = QStringLiteral("  *** ") + line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    if (!AppendAfterLogEnd(form_.Log.LastLogFile, line)) ProgramLog(form_, cmd_.CmdTasks, line);
    form_.SetExitCode(WorseExitCode(form_.ExitCode, ecErrors));
    powerRefused_ = true;
  }
  bool Cancelled() const { return c_.Host && c_.Host->Received(); }
  void Summary(const QString& taskPath) const {
    if (!c_.PrintSummary) return;
    std::fprintf(stderr, "vaultkeep: %s\n", TerminalText(RunSummaryLine(form_, taskPath)).toLocal8Bit().constData());
    std::fflush(stderr);
  }

  const TStartContext& c_;
  const TCmdValues& cmd_;
  TBackupForm& form_;
  TAfterActionState end_;
  TInteraction asked_ = iaNone;        // the interaction before windows were considered
  TInteraction interaction_ = iaNone;  // the interaction of this start's runs
  std::unique_ptr<TProgramIni> ownIni_;  // when the start was given none
  std::unique_ptr<TAutoRuns> auto_;
  std::optional<TRunInProgress> dispatching_;
  bool runChosen_ = false;  // the start dialog answered "Start backup"
  bool powerRefused_ = false;  // the system refused an action after the runs
};

int TStart::Run() {
  const QStringList tasks = CommaTextToList(cmd_.CmdTasks);
  form_.SetExitCode(ecSuccess);
  // Said on standard error at the start; the run goes on.
  if (!cmd_.NotUnderstood.isEmpty())
    ProgramLog(form_, cmd_.CmdTasks,
               QStringLiteral("  *** ") + DateTimeToStr(Now()) + QStringLiteral(" - ") + NotUnderstoodText(cmd_.NotUnderstood));
  const TStartMode mode = StartModeOf(cmd_);
  const bool runSlot = !tasks.isEmpty() && tasks.first().startsWith(u'#');
  if (c_.Main && mode == TStartMode::Interactive && !c_.RunSelf && !runSlot && !cmd_.DoEdit) {
    TTaskKind kind;
    if (tasks.isEmpty() || ToolKindOfFile(tasks.first(), kind) || !c_.StartDialog) return RunMainWindow(tasks);
    // A backup task file: the start dialog decides.
    QString path;
    ExpandTaskPath(tasks.first(), TaskFileExt(tkBackup), path);
    switch (c_.StartDialog(ProgramNameVersion(3), path)) {
      case mrOk: runChosen_ = true; break;
      case mrYes: return EditChosenTask(path);
      case mrNo: return RunMainWindow(tasks);
      default:
        if (!FileExistsXL(path)) form_.SetExitCode(ecTaskNotFound);
        return form_.ExitCode;
    }
  }
  // Task files handed over meanwhile wait until the dispatch has ended.
  dispatching_.emplace(c_.Main);
  const int exitCode = Dispatch(mode, tasks);
  dispatching_.reset();
  // The end step: a task file handed over during the runs opens in the main window.
  if (c_.Main && !c_.Main->OpenTaskName().isEmpty() && !Cancelled()) return WaitForEnd();
  return EndAction(exitCode);
}

int TStart::Dispatch(TStartMode mode, QStringList tasks) {
  switch (mode) {
    case TStartMode::ShowLog:
      return ShowLog(tasks);
    case TStartMode::Tools:
      return RunTools();
    case TStartMode::Auto:
      return RunAuto();
    case TStartMode::Interactive:
      // A second start whose user chose to run it, or a slot run with windows;
      // anything else would show a window.
      if (cmd_.DoEdit) return EditTask(tasks);
      if (!c_.RunSelf && !runChosen_ && !(c_.Main && !tasks.isEmpty() && tasks.first().startsWith(u'#')))
        return Refuse(form_, cmd_.CmdTasks,
                      Tr("The main window needs a display; without one, -force runs backup tasks, -restore, -verify and -clean "
                         "run their task files and -auto the automatic tasks") + QStringLiteral(" (") +
                          (cmd_.Given.isEmpty() ? Tr("no arguments given")
                                                : Tr("arguments given: %1").arg(QuotedArgs(cmd_.Given))) +
                          u')');
      if (tasks.isEmpty()) return Refuse(form_, cmd_.CmdTasks, Tr("No task file given"));
      RunBatch(tasks.mid(0, 1), true);
      break;
    case TStartMode::Batch:
      if (tasks.isEmpty() && cmd_.SDir.isEmpty()) tasks = QStringList{QStringLiteral("#")};  // every automatic task
      // A one-click backup of a folder runs the default task.
      if (tasks.isEmpty() && !FileExistsXL(VkSettings.OtherSettings.DefaultTask))
        return Refuse(form_, cmd_.CmdTasks, Tr("No task file given"));
      RunBatch(tasks);
      break;
  }

  return Cancelled() ? int(ecCanceled) : form_.ExitCode;
}

// The end of the program: the exit code of the last run, then a pending
// shutdown or log-off.
int TStart::EndAction(int exitCode) {
  if (end_.DownTask && EndActionAllowed(end_, exitCode))
    ShutdownSystem(end_.LogOffMode, [this](const QString& text) { PowerError(text); });
  return powerRefused_ ? WorseExitCode(exitCode, ecErrors) : exitCode;
}

// An interactive start: the main window, with the named task as the current
// one (the start dialog comes with the task editor); without one, the backup
// page as its button shows it.
int TStart::RunMainWindow(const QStringList& tasks) {
  TTaskKind kind;
  if (!tasks.isEmpty() && ToolKindOfFile(tasks.first(), kind)) return OpenToolTask(kind, tasks.first());
  TDesktopProgram& main = *c_.Main;
  Auto().WatchSleep();  // the schedule timer runs while the window waits hidden
  main.ShowNotifyBalloon(QString(), QString());
  if (!tasks.isEmpty()) {
    QString path;
    ExpandTaskPath(tasks.first(), TaskFileExt(tkBackup), path);
    main.CurrentTask = path;
    main.ShowTask(path);
  }
  main.AutoCheckForUpdate();
  main.ShowRequested();
  if (tasks.isEmpty()) main.ShowBackupPage();
  // A log-off backup cut short by the session's end is said at the next start with the window too.
  ReportInterruptedRun();
  return WaitForEnd();
}

// "-edit": the task editor on the first task file (".buj" added unless
// present), or on a new task; a task file that exists afterwards becomes the
// current task at the top of the backup list. The program then ends.
int TStart::EditTask(const QStringList& tasks) {
  if (!c_.Windows || !form_.Editor || !c_.Main || !c_.Ini)
    return Refuse(form_, cmd_.CmdTasks, Tr("The task editor needs a display"));
  QString path;
  if (!tasks.isEmpty()) ExpandTaskPath(tasks.first(), TaskFileExt(tkBackup), path);
  const QString saved =
      path.isEmpty() ? form_.Editor->NewBackupTask(QString(), false, TFtpParams()) : form_.Editor->EditBackupTask(path, 0);
  if (!saved.isEmpty()) {
    TBackupTaskList list;
    list.Load(c_.Ini->BackupList);
    list.AddTask(saved, -1);
    list.Store(c_.Ini->BackupList);
    c_.Main->CurrentTask = saved;
  }
  c_.Main->SavePreferences();
  // Ended by a signal: what was not saved went to a side file, not to the task.
  if (c_.Host) c_.Host->pump();
  return Cancelled() ? int(ecCanceled) : form_.ExitCode;
}

// "Edit" of the start dialog: the task editor on the task; a task file that
// exists afterwards goes to the top of the backup list as the current task.
// Then the main window.
int TStart::EditChosenTask(const QString& path) {
  TDesktopProgram& main = *c_.Main;
  const QString edited = form_.Editor ? form_.Editor->EditBackupTask(path, 0) : QString();
  if (main.EndRequested()) return WaitForEnd();
  if (edited.isEmpty()) return RunMainWindow(QStringList());
  main.AddBackupTask(edited);
  return RunMainWindow(QStringList{edited});
}

// The restore, verify or clean-up task files of the command line, unattended,
// with the end action of the command line.
int TStart::RunTools() {
  const TTaskKind kind = TaskKindOf(cmd_);
  if (!c_.Tools || !c_.Tools->Ops(kind).Start)
    return Refuse(form_, cmd_.CmdTasks, Format(Tr("Task files of this kind cannot be run yet: %s"), {cmd_.CmdTasks}));
  if (CommaTextToList(cmd_.CmdTasks).isEmpty()) return NewToolTask(kind);
  SetInteraction();
  const bool idleOff = end_.LogOffMode == dmIdleOff;
  if (c_.Main)
    c_.Main->ShowNotifyBalloon(QStringLiteral("Vaultkeep"), GetRunHint(Tr(TaskKindInfo(kind).Caption), cmd_.CmdTasks),
                               QString::fromLatin1(TaskKindInfo(kind).Icon));
  LogBatchStart(interaction_, cmd_.StartApp, cmd_.CmdTasks);
  TToolTasks& tools = *c_.Tools;
  tools.Stop = [this] { return Cancelled(); };
  tools.AfterTask = [this](const QString& path) { Summary(path); };
  const TBuResult result = tools.RunTasks(kind, cmd_.CmdTasks, int(GetAfterAction(end_)), interaction_);
  tools.Stop = nullptr;
  tools.AfterTask = nullptr;
  if (c_.Main && interaction_ == iaDelay) c_.Main->RemoveNotifyIcon();
  if (ApplyAfterAction(end_, result, idleOff, form_.ExitCode)) Suspend();
  return form_.ExitCode;
}

// "-showlog [LOG]": the log (placeholders replaced, absolute against the
// log folder, ".log" added; the default log when none is given) in the log
// viewer until it closes. Without windows there is nothing to show it in.
int TStart::ShowLog(const QStringList& tasks) {
  if (!c_.Windows || !c_.Main)
    return Refuse(form_, cmd_.CmdTasks, Tr("A log can be shown only with a display"));
  QString logFile = DefaultLogFile;
  if (!tasks.isEmpty() && !tasks.first().isEmpty()) {
    QString logDir;
    GetLogDir(VkSettings.Directories, logDir);
    logFile = ExpandRelativePath(logDir, ReplaceFolderPlaceholders(tasks.first()));
    if (!logFile.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive)) logFile += QStringLiteral(".log");
  }
  c_.Main->ShowLog(logFile);
  return form_.ExitCode;
}

// "-restore", "-verify" or "-clean" without a task file: the kind's window on
// a new task pre-set from the current backup task; without windows there is
// nothing to run.
int TStart::NewToolTask(TTaskKind kind) {
  const TToolKindOps& ops = c_.Tools->Ops(kind);
  if (!c_.Windows || !ops.New) {
    Refuse(form_, cmd_.CmdTasks,
           Format(Tr("-%s needs a task file (%s) when no window can be shown"),
                  {QString::fromLatin1(TaskKindInfo(kind).Switch), u'*' + TaskFileExt(kind)}));
    form_.SetExitCode(ecTaskNotFound);
    return ecTaskNotFound;
  }
  const QString saved = ops.New(c_.Main ? c_.Main->CurrentTask : QString());
  if (!saved.isEmpty()) c_.Tools->Current[kind] = saved;
  return form_.ExitCode;
}

// An interactive start naming a restore, verify or clean-up task file: its
// window on it. The main window has no page for these tasks, so the start
// ends when the window closes.
int TStart::OpenToolTask(TTaskKind kind, const QString& name) {
  QString path;
  ExpandTaskPath(name, TaskFileExt(kind), path);
  c_.Main->ShowNotifyBalloon(QString(), QString());
  // A file that is no task of its kind (empty, a pipe, a folder) ends as a missing one; its window says why.
  if (!FileExistsXL(path) || (c_.Tools && !c_.Tools->Loads(kind, path))) form_.SetExitCode(ecTaskNotFound);
  if (c_.Tools) c_.Tools->OpenTask(kind, path);
  c_.Main->RemoveNotifyIcon();
  return EndAction(form_.ExitCode);
}

// Until the main window ends the program, or a signal does: a visible
// window first stores what its closing stores. The exit code is that of the
// last run (a run that a signal cancelled has the cancel code).
int TStart::WaitForEnd() {
  TDesktopProgram& main = *c_.Main;
  main.Resident = true;
  while (!main.EndRequested()) {
    if (Cancelled()) {
      main.EndBySignal();
      // The backup page's parallel runs end as cancelled runs, and so does the program.
      if (main.EndParallelRuns()) form_.SetExitCode(ecCanceled);
      break;
    }
    RunHost::current().pumpWaiting(1000);
  }
  main.Resident = false;
  if (auto_) auto_->SetTimerActive(false);
  return EndAction(form_.ExitCode);
}

// Interactive: a run the user started with windows (a task of the start
// dialog, a slot "#n") waits for the user unless the command line says otherwise.
void TStart::SetInteraction(bool interactive) {
  bool waits = false;
  const TInteraction asked =
      interactive && c_.Windows && cmd_.InterActiveMode == iaNone ? iaPrompt : cmd_.InterActiveMode;
  asked_ = BatchInteraction(asked, IsBatchLogon(LogonUserName), true);
  interaction_ = BatchInteraction(asked, IsBatchLogon(LogonUserName), c_.Windows, &waits);
  if (waits) form_.Log.StartNote = QStringLiteral("  ==> ") + Tr("No display: the run is quiet and waits for nobody");
}

TAutoRuns& TStart::Auto() {
  if (auto_) return *auto_;
  TProgramIni* ini = c_.Ini;
  if (!ini) {
    ownIni_ = std::make_unique<TProgramIni>(VkSettings);
    ini = ownIni_.get();
  }
  auto_ = std::make_unique<TAutoRuns>(*ini, form_.Copy.BuStatus, form_,
                                      [this](int nr, TInteraction ia, TThreadPriority pr, const QString& path) {
                                        return Job(nr, ia, pr, path);
                                      });
  auto_->Prompts = form_.Prompts;
  auto_->Editor = form_.Editor;
  auto_->ReplSourceDir = form_.ReplSourceDir;
  auto_->LogonTime = GetSessionLogonTime();
  auto_->Stop = [this] { return Cancelled(); };
  // The weekly update check also after the computer resumes.
  if (TDesktopProgram* main = c_.Main) auto_->AfterResume = [main] { main->AutoCheckForUpdate(); };
  auto_->Note = [this](const QString& line) { ProgramLog(form_, cmd_.CmdTasks, line); };
  if (c_.Parts) c_.Parts->SetAuto(auto_.get());
  return *auto_;
}

TBuResult TStart::Job(int nr, TInteraction interAct, TThreadPriority priority, const QString& taskPath) {
  if (c_.Host) c_.Host->pump();
  // Without windows nothing waits for the user.
  const TBuResult result = form_.DoBackupJob(nr, c_.Windows ? interAct : iaQuiet, priority, taskPath);
  Summary(taskPath);
  if (c_.Host) c_.Host->pump();
  return result;
}

void TStart::RunBatch(const QStringList& tasks, bool interactive) {
  SetInteraction(interactive);
  LogBatchStart(interaction_, cmd_.StartApp, cmd_.CmdTasks);

  if (cmd_.LockDown && !LockWorkStation()) ShowError(form_, Tr("Locking the session failed: ") + GetPowerErrorText());
  if (cmd_.StartDelay > 0) WaitSeconds(cmd_.StartDelay, [this] { return Cancelled(); });
  if (Cancelled()) return;

  const bool bySlot = !tasks.isEmpty() && tasks.first().startsWith(u'#');
  if (cmd_.BuParallel && tasks.size() > 1 && !bySlot) {
    RunParallel(tasks);
    if (end_.SuspendMode != smNone) {
      if (EndActionAllowed(end_, form_.ExitCode)) Suspend();
    } else {
      end_.DownTask = end_.LogOffMode != dmNone;
    }
    return;
  }

  // Automatic tasks offer no after-action; restart and hybrid shutdown are
  // not offered after the run either. The command line's end mode stays
  // pending and happens at program end.
  if (bySlot || (end_.AllowAction && (end_.LogOffMode == dmRestart || end_.LogOffMode == dmHybrid)))
    end_.AllowAction = false;
  const bool idleOff = end_.LogOffMode == dmIdleOff;
  if (c_.Main) {
    c_.Main->ShowNotifyBalloon(QStringLiteral("Vaultkeep"), GetRunHint(Tr("Backup task"), ListToCommaText(tasks)));
    c_.Main->StartIconAnimate(u'B');
  }
  form_.BuAction = GetAfterAction(end_);
  TAutoRuns& runs = Auto();
  runs.AllowAction = end_.AllowAction;
  const TBuResult result = runs.RunAutoTasks(ListToCommaText(tasks), amRequest, cmd_.BuThPr, interaction_);
  if (end_.AllowAction && ApplyAfterAction(end_, result, idleOff, form_.ExitCode)) Suspend();
}

void TStart::RunParallel(const QStringList& tasks) {
  QStringList base = {QCoreApplication::applicationFilePath(), QStringLiteral("/force"), QStringLiteral("/noaction"),
                      QStringLiteral("/ini:") + c_.IniName, QStringLiteral("/hide")};
  base << ChildRunOptions(cmd_.BuThPr, asked_, cmd_.StartApp);
  // The children's final pages wait as long as this start's would.
  base << QStringLiteral("/wait:%1").arg(form_.AutoWaitTime);
  // The children speak the language this start chose.
  if (!CurrentLangCode.isEmpty()) base << QStringLiteral("/lang:") + CurrentLangCode;
  // Relative names of the children's options mean what they meant here.
  if (!cmd_.DirName.isEmpty()) base << QStringLiteral("/taskdir:") + TaskFolder;
  if (!c_.CmdLogDir.isEmpty()) base << QStringLiteral("/logdir:") + c_.CmdLogDir;
  if (cmd_.TrustOthers) base << QStringLiteral("/trust");

  TRunTasks runner(base);
  int exitCode = ecSuccess;
  for (const QString& task : tasks) {
    QString path;
    ExpandTaskPath(task, TaskFileExt(tkBackup), path);
    if (FileExistsXL(path)) {
      runner.AddTask(path);
    } else {
      // Not started; logged and counted as a run that did not find its task.
      form_.DoBackupJob(0, interaction_, cmd_.BuThPr, path);
      Summary(path);
      exitCode = WorseExitCode(exitCode, form_.ExitCode);
    }
  }
  runner.HoldStarts(false);
  bool cancelSent = false;
  auto showErrors = [&] {
    for (const QString& error : runner.TakeErrors()) ShowError(form_, error);
  };
  while (!runner.WaitTerminated(100)) {
    if (c_.Host) c_.Host->pump();
    showErrors();
    if (Cancelled() && !cancelSent) {
      runner.CancelAll();
      cancelSent = true;
    }
  }
  showErrors();
  form_.SetExitCode(WorseExitCode(exitCode, runner.ExitCode()));
}

// Before the automatic runs: a failed log-off run of the last session, or a
// backup that a crash interrupted (its lock file is left). Without windows
// the prompter notes them and answers as a quiet run does; the default log
// gets them too.
void TStart::ReportLastStart() {
  TProgramIni& ini = *(c_.Ini ? c_.Ini : ownIni_.get());
  const QString caption = ProgramNameVersion(4);
  const bool notify = VkSettings.StartSettings.FailNotification;
  if (notify && ini.LastError > 0) {
    const QString text = Tr("There were errors during backup on last logoff/shutdown:") +
                         QStringLiteral("\r\n") + Format(Tr("Automatic backup %u: "), {ini.LastError / 100}) +
                         TaskResultText(ini.LastError % 100);
    NoteInLog(text);
    if (form_.Prompts) form_.Prompts->ShowText(caption, text, 0);
    ini.LastError = 0;
    try {
      ini.SaveLastError();
    } catch (const EStreamError& e) {
      ShowError(form_, QString::fromUtf8(e.what()));
    }
    return;
  }
  ReportInterruptedRun();
}

void TStart::ReportInterruptedRun() {
  TProgramIni& ini = *(c_.Ini ? c_.Ini : ownIni_.get());
  const QString caption = ProgramNameVersion(4);
  const bool notify = VkSettings.StartSettings.FailNotification;
  QString task;
  TDateTime started = 0;
  if (!ReadLockFile(IniDir, task, started)) return;
  const QString head = Tr("Due to a system error, the following backup could not be completed:") +
                       QStringLiteral("\r\n");
  int slot = -1;
  for (int i = 0; i < int(ini.AutoTasks.size()) && slot < 0; ++i)
    if (ini.AutoTasks[size_t(i)].IsActive() && ini.AutoTasks[size_t(i)].TaskPath.compare(task, Qt::CaseInsensitive) == 0)
      slot = i;
  if (slot < 0) {
    const QString text =
        head + task + QStringLiteral("\r\n") + Format(Tr("Start time: %s"), {DateTimeToStr(UtcToLocal(started))}) +
        QStringLiteral("\r\n") + Tr("Do you want to catch up on this backup now?");
    NoteInLog(text);
    if (form_.Prompts && form_.Prompts->Confirm(caption, text, false))
      Auto().RunAutoTasks(ListToCommaText({task}), amRequest, cmd_.BuThPr, interaction_);
  } else if (notify) {
    // The automatic run takes care of it.
    const QString text = head + Format(Tr("Automatic backup %u: "), {slot + 1}) + task;
    NoteInLog(text);
    if (form_.Prompts) form_.Prompts->ShowText(caption, text, 0);
  }
}

// The automatic start: after the start-up delay the slots due now, then either the program stays
// with the schedule timer until it is told to end (SIGTERM, SIGINT), or it
// ends after a short wait.
int TStart::RunAuto() {
  SetInteraction();
  TAutoRuns& runs = Auto();
  // Started at log-in: the session settles before the first look for due slots.
  WaitSeconds(VkSettings.StartSettings.StartupDelay, [this] { return Cancelled(); });
  if (Cancelled()) return ecCanceled;
  if (EventSourceRegistered) WriteEventLog(QStringLiteral("Vaultkeep"), EVENTLOG_INFORMATION_TYPE, 1, kEventAutoStart, {});
  runs.AllowAction = false;
  TDesktopProgram* main = c_.Main;
  if (main) {
    main->AppMinimized = true;
    main->ShowNotifyBalloon(QStringLiteral("Vaultkeep"), Tr("is checking for pending backups!"));
  }
  ReportLastStart();
  const TBuResult result = runs.RunAutoTasks(QString(), amStart, cmd_.BuThPr, interaction_);
  if (Cancelled()) return ecCanceled;
  if (result == brWait || cmd_.StayRun) {
    WaitSeconds(2, [this] { return Cancelled(); });
    if (main) main->ShowNotifyBalloon(QStringLiteral("Vaultkeep"), Tr("will remain active to perform scheduled backups!"));
    if (main) main->AutoCheckForUpdate();
    // Resident: the schedule timer's passes run inside this loop. A signal
    // cancels a running pass and ends the program, as does the main window
    // when it ends. A task file handed over meanwhile opens now.
    dispatching_.reset();
    runs.SchedulerTick = [ticker = std::make_shared<TFallbackTicker>()] { ticker->Tick(LocalDateTimeToEpochMs(Now())); };
    runs.WatchSleep();
    runs.SetTimerActive(!main || !main->WindowShown());
    if (main) main->Resident = true;
    while (!Cancelled() && !(main && main->EndRequested())) RunHost::current().pumpWaiting(1000);
    if (main) main->Resident = false;
    if (main && Cancelled()) main->EndBySignal();
    runs.SetTimerActive(false);
    return runs.WorstExitCode();
  }
  WaitSeconds(2, [this] { return Cancelled(); });
  if (main)
    main->ShowNotifyBalloon(QStringLiteral("Vaultkeep"), Tr("is closed because there are no more pending backups this day!"));
  WaitForUpdateCheck();
  WaitSeconds(5, [this] { return Cancelled(); });
  if (main) main->RemoveNotifyIcon();
  return Cancelled() ? int(ecCanceled) : runs.WorstExitCode();
}

void TStart::WaitForUpdateCheck() {
  TDesktopProgram* updates = c_.Main;
  if (!updates) return;
  updates->AutoCheckForUpdate();
  RunHost& host = RunHost::current();
  QElapsedTimer waited;
  waited.start();
  while (updates->UpdateCheckRunning() && !Cancelled() && waited.elapsed() < 10000) host.pumpWaiting(100);
  if (updates->UpdateCheckRunning()) updates->StopUpdateCheck();
  while (updates->UpdateCheckRunning() && !Cancelled()) host.pumpWaiting(100);
}

void TStart::Suspend() {
  const TSuspendMode mode = end_.SuspendMode;
  end_.SuspendMode = smNone;
  SuspendComputer(mode, [this](const QString& text) { PowerError(text); });
}

}  // namespace

QString GetRunHint(const QString& caption, const QString& tasks) {
  QString text = ProgramNameVersion(3) + u'\n' + caption + QStringLiteral(": ");
  if (tasks.startsWith(u'#')) {
    const int nr = tasks.mid(1).trimmed().toInt();
    if (nr > 0)
      text += QStringLiteral("\n- ") + Format(Tr("Automatic backup %u: "), {nr});
    else
      text += QStringLiteral("\n- ") + Tr("all") + u' ' + Tr("Automatic backups");
    return text;
  }
  for (const QString& name : CommaTextToList(tasks)) {
    if (text.size() + name.size() + 3 > kMaxHintLength) {
      text += QStringLiteral(" ff.");
      break;
    }
    text += QStringLiteral("\n- ") + name;
  }
  return text;
}

void ProgramLog(TBackupForm& form, const QString& tasks, const QString& line) {
  form.Log.CheckLogError(form.Log.OpenLogFile(1, QString(), false), nullptr);
  form.Log.InitLog(Tr("Data backup"));
  form.Log.BeginLog(Now(), tasks.isEmpty() ? QStringLiteral("Vaultkeep") : Tr("Vaultkeep: ") + tasks);
  form.Log.WriteToLog(1, line);
  form.CloseLog(true);
}

QString RunSummaryLine(const TBackupForm& form, const QString& taskPath) {
  // A file that is there but is no task was reported as such already.
  if (form.ExitCode == ecTaskNotFound && form.RunSummary.isEmpty() && !FileExistsXL(taskPath))
    return Format(Tr("File \"%s\" not found!"), {taskPath});
  QString status = form.RunSummary.isEmpty() ? TaskResultText(form.ExitCode)
                                             : form.RunSummary.join(QStringLiteral("; "));
  if (!form.MailFailure.isEmpty()) status += QStringLiteral("; ") + form.MailFailure;
  // A log that was refused or failed is no log to look in: the line says why.
  if (!form.Log.OpenFailure.isEmpty())
    return ExtractFileName(taskPath) + QStringLiteral(": ") + status + QStringLiteral("; ") + form.Log.OpenFailure;
  const QString& log = form.Log.LastLogFile;
  return ExtractFileName(taskPath) + QStringLiteral(": ") + status +
         (log.isEmpty() ? QString() : Tr(" - Log: ") + DisplayFileName(log));
}

TStartMode StartModeOf(const TCmdValues& cmd) {
  if (cmd.ProtTask) return TStartMode::ShowLog;
  if (cmd.CleanTask || cmd.VerifyTask || cmd.RestTask) return TStartMode::Tools;
  if (cmd.ForceTask || cmd.LogOffMode != dmNone) return TStartMode::Batch;
  if (cmd.StartTask) return TStartMode::Auto;
  return TStartMode::Interactive;
}

TTaskKind TaskKindOf(const TCmdValues& cmd) {
  return cmd.CleanTask ? tkCleanup : cmd.VerifyTask ? tkVerify : cmd.RestTask ? tkRestore : tkBackup;
}

bool SplashSwitchedOff(const TCmdValues& cmd, bool noSplashScreen) {
  const bool runsTasks = !cmd.CmdTasks.isEmpty() || cmd.VerifyTask || cmd.CleanTask || cmd.RestTask || cmd.ForceTask;
  return cmd.NoSplash || noSplashScreen || (runsTasks && !cmd.DoEdit);
}

TInteraction BatchInteraction(TInteraction asked, bool batchLogon, bool windows, bool* waits) {
  TInteraction mode = asked == iaNone ? (batchLogon ? iaQuiet : iaDelay) : asked;
  if (waits) *waits = false;
  if (windows) return mode;
  if (waits) *waits = mode == iaPrompt || mode == iaErrorPrompt || mode == iaQuietError;
  return iaQuiet;
}

int DispatchStart(const TStartContext& context, TAfterActionState* end) {
  TStart start(context);
  const int code = start.Run();
  if (end) *end = start.End();
  return code;
}
