/*
 * Runs task files as parallel child processes and folds their exit codes into one. The thread
 * running Execute alone starts, signals, waits for and removes children; the other methods only
 * exchange data with it under mutex_ or through the two events. CancelAll and KillAll therefore
 * just set flags, which the next pass of the loop acts on. The first tasks have to be added before
 * HoldStarts(false), because the thread ends as soon as a pass finds the list empty.
 */
#include "app/run_tasks.h"

#include <sys/wait.h>

#include <chrono>

#include "foundation/format.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/child_process.h"
#include "program/program_texts.h"
#include "run/run_result.h"

namespace {

// An option of CmdOption/CmdOptionValue as one argument: without the leading
// blank and the quotes a command line needs.
QString Arg(const QString& option, const QString& value = QString()) {
  return QStringLiteral("/") + option + (value.isEmpty() ? QString() : QStringLiteral(":") + value);
}

int Known(int code) { return code < ecSuccess || code > ecTaskBusy ? int(ecErrors) : code; }

// Success ranks 0, ecErrors 1 and any other code its value plus one, so code 1 ranks 2 and beats
// ecErrors though its number is lower.
int Rank(int code) { return code == ecSuccess ? 0 : code == ecErrors ? 1 : code + 1; }

}  // namespace

QStringList ChildRunOptions(TThreadPriority priority, TInteraction interaction, int startApp) {
  QStringList options;
  // Indexed by the enum value itself, so the names must stay in the order of TInteraction.
  static const char* const kPrompts[] = {"wait", "delay", "quiet", "error", "silent"};
  if (interaction >= iaPrompt && interaction <= iaQuietError)
    options << Arg(QStringLiteral("prompt"), QLatin1String(kPrompts[interaction]));
  if (priority != tpNormal)
    options << Arg(QStringLiteral("speed"), priority == tpHigher ? QStringLiteral("fast") : QStringLiteral("slow"));
  static const char* const kApps[] = {"scheduler", "postwarden", "vkstarter", "vkplaner", "vkmon"};
  if (startApp >= 1 && startApp <= 5) options << Arg(QStringLiteral("startapp"), QLatin1String(kApps[startApp - 1]));
  return options;
}

int WorseExitCode(int a, int b) {
  a = Known(a);
  b = Known(b);
  return Rank(a) >= Rank(b) ? a : b;
}

// An invalid Process means that the child has not started yet, failed to start or has ended.
struct TRunTasks::TEntry {
  QString Name;
  TChildProcess Process;
};

TRunTasks::TRunTasks(QStringList baseArgs) : baseArgs_(std::move(baseArgs)) {
  thread_ = std::thread([this] { Execute(); });
}

TRunTasks::~TRunTasks() {
  // A held thread would sleep in allowed_.WaitFor and the join would never return. Tasks still
  // waiting are started by this release unless CancelAll or KillAll came first.
  HoldStarts(false);
  if (thread_.joinable()) thread_.join();
}

void TRunTasks::AddTask(const QString& name) {
  std::lock_guard lock(mutex_);
  for (const auto& entry : tasks_)
    if (entry->Name == name) return;  // file names are case-sensitive here
  tasks_.push_back(std::make_unique<TEntry>(TEntry{name, {}}));
}

void TRunTasks::HoldStarts(bool value) {
  if (Terminated() || allowed_.IsSet() == !value) return;
  if (value)
    allowed_.ResetEvent();
  else
    allowed_.SetEvent();
}

void TRunTasks::CancelAll() {
  std::lock_guard lock(mutex_);
  cancel_ = true;
}

void TRunTasks::KillAll() {
  std::lock_guard lock(mutex_);
  cancel_ = kill_ = true;
}

bool TRunTasks::WaitTerminated(int ms) { return terminated_.WaitFor(std::chrono::milliseconds(ms)); }

int TRunTasks::ExitCode() const {
  std::lock_guard lock(mutex_);
  return exitCode_;
}

QStringList TRunTasks::TakeErrors() {
  std::lock_guard lock(mutex_);
  QStringList errors;
  errors.swap(errors_);
  return errors;
}

std::vector<QStringList> TRunTasks::Started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

void TRunTasks::Execute() {
  bool cancelSent = false, killSent = false;
  for (;;) {
    allowed_.WaitFor();
    // The entries of this pass; only this thread removes entries, so the
    // pointers stay valid while the main thread may add more.
    std::vector<TEntry*> pass;
    bool cancel, kill;
    {
      std::lock_guard lock(mutex_);
      for (const auto& entry : tasks_) pass.push_back(entry.get());
      cancel = cancel_;
      kill = kill_;
    }
    if (pass.empty()) break;

    for (size_t i = 0; i < pass.size(); ++i) {
      TEntry& entry = *pass[i];
      if (entry.Process.IsValid() || cancel) continue;
      TSpawnSpec spec;
      spec.argv = baseArgs_;
      spec.argv << Arg(QStringLiteral("xinst"), QString::number(i + 1)) << entry.Name;
      spec.stdinFd = kStdNull;
      // Spawned without the lock, so callers of the other methods are not blocked meanwhile; only
      // the results are stored under it.
      const int code = SpawnChild(spec, entry.Process);
      std::lock_guard lock(mutex_);
      if (code == 0) {
        started_.push_back(spec.argv);
      } else {
        errors_ << Format(Tr("Error on starting Vaultkeep: %s"), {SystemErrorMessage(code)});
        exitCode_ = WorseExitCode(exitCode_, ecErrors);
      }
    }
    // No child starts once a pass has seen cancel, so one round of signals reaches every child
    // that is running.
    if (cancel && !cancelSent) {
      for (TEntry* entry : pass)
        if (entry->Process.IsValid()) entry->Process.Terminate();
      cancelSent = true;
    }
    if (kill && !killSent) {
      for (TEntry* entry : pass)
        if (entry->Process.IsValid()) entry->Process.Kill();
      killSent = true;
    }

    for (TEntry* entry : pass) {
      // Wait(100) also paces the loop, which has no other pause while children run.
      if (!entry->Process.IsValid() || entry->Process.Wait(100) != TChildProcess::kEnded) continue;
      const int status = entry->Process.Status();
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : int(ecErrors);  // killed: never a success
      entry->Process.Close();
      // Makes IsValid false, which is what the removal below looks for.
      entry->Process = TChildProcess();
      std::lock_guard lock(mutex_);
      exitCode_ = WorseExitCode(exitCode_, code);
    }

    // Ended children and failed starts leave the list, from the last to the first.
    std::lock_guard lock(mutex_);
    for (size_t i = pass.size(); i-- > 0;) {
      TEntry* entry = pass[i];
      if (entry->Process.IsValid()) continue;
      // Searched by address, because AddTask may have appended entries since the pass was
      // collected, and each erase shifts positions.
      for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
        if (it->get() == entry) {
          tasks_.erase(it);
          break;
        }
    }
  }
  terminated_.SetEvent();
}
