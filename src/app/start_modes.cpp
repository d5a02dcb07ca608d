#include "app/start_modes.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "app/program_end.h"
#include "app/run_tasks.h"
#include "app/signal_cancel.h"
#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "foundation/comma_text.h"
#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/event_log.h"
#include "platform/logon_sessions.h"
#include "platform/name_codec.h"
#include "platform/power_actions.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "run/main_services.h"
#include "run/run_result.h"
#include "run/run_texts.h"

namespace {

constexpr unsigned kEventBatchStart = 0x4000000A;

void SetExitCode(TBackupForm& form, int code) {
  if (form.Main)
    form.Main->SetExitCode(code, 0);
  else
    ProgramExitCode = code;
}

void ShowError(TBackupForm& form, const QString& text) {
  if (form.Prompts) {
    form.Prompts->ShowError(text, 0);
    return;
  }
  QString line = text;
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  std::fprintf(stderr, "vaultkeep: %s\n", line.toLocal8Bit().constData());
}

// A start the program cannot carry out: said on standard error and in the
// default log, exit code 4.
int Refuse(TBackupForm& form, const QString& tasks, const QString& text) {
  ShowError(form, text);
  SetExitCode(form, ecErrors);
  form.Log.CheckLogError(form.Log.OpenLogFile(1, QString(), false), nullptr);
  form.Log.InitLog(QStringLiteral("Data backup"));
  form.Log.BeginLog(Now(), tasks.isEmpty() ? QStringLiteral("Vaultkeep") : QStringLiteral("Vaultkeep: ") + tasks);
  form.Log.WriteToLog(1, QStringLiteral("  *** ") + DateTimeToStr(Now()) + QStringLiteral(" - ") + text);
  form.Log.CloseLogFile(true);
  return ecErrors;
}

// Event-log entry of a batch start that nobody watches.
void LogBatchStart(TInteraction interaction, int startApp, const QString& tasks) {
  if (EventSourceRegistered && (IsQuietMode(interaction) || startApp != 0))
    WriteEventLog(QStringLiteral("Vaultkeep"), EVENTLOG_INFORMATION_TYPE, 1, kEventBatchStart, {tasks});
}

class TStart {
 public:
  TStart(const TStartContext& c) : c_(c), cmd_(*c.Cmd), form_(*c.Form), end_(AfterActionStateOf(cmd_)) {}

  int Run();
  const TAfterActionState& End() const { return end_; }

 private:
  void RunBatch(const QStringList& tasks);
  void RunParallel(const QStringList& tasks);
  TBuResult RunSequence(const QStringList& tasks);
  void Suspend();
  void PowerError(const QString& text) {
    if (!c_.Windows || PromptsOnError(interaction_)) ShowError(form_, text);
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
};

int TStart::Run() {
  const QStringList tasks = CommaTextToList(cmd_.CmdTasks);
  SetExitCode(form_, ecSuccess);
  switch (StartModeOf(cmd_)) {
    case TStartMode::ShowLog:
      return Refuse(form_, cmd_.CmdTasks, QStringLiteral("Showing a log needs windows"));
    case TStartMode::Tools:
      return Refuse(form_, cmd_.CmdTasks, QStringLiteral("Restore, verify and clean-up tasks are not run without windows"));
    case TStartMode::Auto:
      return Refuse(form_, cmd_.CmdTasks, QStringLiteral("Automatic backups (-auto) are not run without windows"));
    case TStartMode::Interactive:
      // A second start whose user chose to run it; anything else would show a window.
      if (!c_.RunSelf)
        return Refuse(form_, cmd_.CmdTasks, QStringLiteral("Only batch runs (-force) work without windows"));
      if (tasks.isEmpty() || IsTaskSelector(tasks.first()))
        return Refuse(form_, cmd_.CmdTasks, QStringLiteral("Automatic tasks (#) are not run without windows"));
      RunBatch(tasks.mid(0, 1));
      break;
    case TStartMode::Batch:
      if (tasks.isEmpty() && cmd_.SDir.isEmpty())
        return Refuse(form_, cmd_.CmdTasks, QStringLiteral("Automatic tasks (#) are not run without windows"));
      if (tasks.isEmpty()) return Refuse(form_, cmd_.CmdTasks, QStringLiteral("No task file given"));
      if (IsTaskSelector(tasks.first()))
        return Refuse(form_, cmd_.CmdTasks, QStringLiteral("Automatic tasks (#) are not run without windows"));
      RunBatch(tasks);
      break;
  }

  // The end of the program: the exit code of the last run, then a pending
  // shutdown or log-off.
  const int exitCode = Cancelled() ? int(ecCanceled) : ProgramExitCode;
  if (end_.DownTask && EndActionAllowed(end_, exitCode))
    ShutdownSystem(end_.LogOffMode, [this](const QString& text) { PowerError(text); });
  return exitCode;
}

void TStart::RunBatch(const QStringList& tasks) {
  bool waits = false;
  asked_ = BatchInteraction(cmd_.InterActiveMode, IsBatchLogon(LogonUserName), true);
  interaction_ = BatchInteraction(cmd_.InterActiveMode, IsBatchLogon(LogonUserName), c_.Windows, &waits);
  if (waits) form_.Log.StartNote = QStringLiteral("  ==> No display: the run is quiet and waits for nobody");
  LogBatchStart(interaction_, cmd_.StartApp, cmd_.CmdTasks);

  if (cmd_.LockDown && !LockWorkStation()) ShowError(form_, QStringLiteral("Locking the session failed: ") + GetPowerErrorText());
  for (int delay = cmd_.StartDelay; delay > 0 && !Cancelled(); --delay) {
    RunHost::current().sleepMs(1000);
    if (c_.Host) c_.Host->pump();
  }
  if (Cancelled()) return;

  if (cmd_.BuParallel && tasks.size() > 1) {
    RunParallel(tasks);
    if (end_.SuspendMode != smNone) {
      if (EndActionAllowed(end_, ProgramExitCode)) Suspend();
    } else {
      end_.DownTask = end_.LogOffMode != dmNone;
    }
    return;
  }

  // Restart and hybrid shutdown are not offered after the run; the command
  // line's end mode stays pending and happens at program end.
  if (end_.AllowAction && (end_.LogOffMode == dmRestart || end_.LogOffMode == dmHybrid)) end_.AllowAction = false;
  const bool idleOff = end_.LogOffMode == dmIdleOff;
  form_.BuAction = GetAfterAction(end_);
  const TBuResult result = RunSequence(tasks);
  if (end_.AllowAction && ApplyAfterAction(end_, result, idleOff, ProgramExitCode)) Suspend();
}

TBuResult TStart::RunSequence(const QStringList& tasks) {
  TBuResult result = brOK;
  for (const QString& task : tasks) {
    if (c_.Host) c_.Host->pump();
    if (Cancelled()) break;  // a signal before the run: it does not start
    QString path;
    ExpandTaskPath(task, QStringLiteral(".buj"), path);
    form_.Copy.BuStatus = bsOK;
    result = form_.DoBackupJob(0, interaction_, cmd_.BuThPr, path);
    Summary(path);
    if (c_.Host) c_.Host->pump();
    if (form_.Copy.BuStatus == bsCancelAll || Cancelled()) break;
  }
  return result;
}

void TStart::RunParallel(const QStringList& tasks) {
  QStringList base = {QCoreApplication::applicationFilePath(), QStringLiteral("/force"), QStringLiteral("/noaction"),
                      QStringLiteral("/ini:") + c_.IniName, QStringLiteral("/hide")};
  base << ChildRunOptions(cmd_.BuThPr, asked_, cmd_.StartApp);
  // The children's final pages wait as long as this start's would.
  base << QStringLiteral("/wait:%1").arg(form_.AutoWaitTime);
  // Relative names of the children's options mean what they meant here.
  if (!cmd_.DirName.isEmpty()) base << QStringLiteral("/taskdir:") + TaskFolder;
  if (!c_.CmdLogDir.isEmpty()) base << QStringLiteral("/logdir:") + c_.CmdLogDir;

  TRunTasks runner(base);
  int exitCode = ecSuccess;
  for (const QString& task : tasks) {
    QString path;
    ExpandTaskPath(task, QStringLiteral(".buj"), path);
    if (FileExistsXL(path)) {
      runner.AddTask(path);
    } else {
      // Not started; logged and counted as a run that did not find its task.
      form_.DoBackupJob(0, interaction_, cmd_.BuThPr, path);
      Summary(path);
      exitCode = WorseExitCode(exitCode, ProgramExitCode);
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
  SetExitCode(form_, WorseExitCode(exitCode, runner.ExitCode()));
}

void TStart::Suspend() {
  const TSuspendMode mode = end_.SuspendMode;
  end_.SuspendMode = smNone;
  SuspendComputer(mode, [this](const QString& text) { PowerError(text); });
}

}  // namespace

QString RunSummaryLine(const TBackupForm& form, const QString& taskPath) {
  if (ProgramExitCode == ecTaskNotFound) return Format(QStringLiteral("File \"%s\" not found!"), {taskPath});
  const QString status = form.RunSummary.isEmpty() ? TaskResultText(ProgramExitCode)
                                                   : form.RunSummary.join(QStringLiteral("; "));
  const QString& log = form.Log.LastLogFile;
  return ExtractFileName(taskPath) + QStringLiteral(": ") + status +
         (log.isEmpty() ? QString() : QStringLiteral(" - Log: ") + DisplayFileName(log));
}

TStartMode StartModeOf(const TCmdValues& cmd) {
  if (cmd.ProtTask) return TStartMode::ShowLog;
  if (cmd.CleanTask || cmd.VerifyTask || cmd.RestTask) return TStartMode::Tools;
  if (cmd.ForceTask || cmd.LogOffMode != dmNone) return TStartMode::Batch;
  if (cmd.StartTask) return TStartMode::Auto;
  return TStartMode::Interactive;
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
