#include "scheduler/run_shim.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <optional>
#include <utility>

#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/append_file.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/event_log.h"
#include "platform/file_lock.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"
#include "platform/whole_file.h"
#include "scheduler/task_error.h"
#include "scheduler/task_xml.h"
#include "scheduler/win_task.h"

namespace {

constexpr int kStopGraceMs = 10000;
// How long a start waits for the scheduler program to decide.
constexpr int kRunDecisionMs = 30000;
constexpr int kPollMs = 20;
constexpr int32_t kTimeLimitResult = int32_t(0x800705B4u);  // the time-out code, wrapped
constexpr int32_t kAbortedResult = int32_t(0x8007042Bu);    // ended by a signal

void Announce(const char* line) {
  fputs(line, stdout);
  fputc('\n', stdout);
  fflush(stdout);
  // The caller stops listening: later output must not reach a closed pipe.
  if (!freopen("/dev/null", "w", stdout)) fclose(stdout);
}

// The service's priority 0..10 as a nice level; raising it needs root, so
// priorities above normal run at normal.
int NiceOf(int priority) { return priority >= 9 ? 15 : priority >= 7 ? 5 : 0; }

constexpr const char* kSessionVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"};

QString SessionFile() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  return runtime.startsWith('/') ? QString::fromUtf8(runtime) + QStringLiteral("/vaultkeep/session.env") : QString();
}

// Our environment with the session's display and bus, written by the program
// when it started with a display.
std::vector<QByteArray> SessionEnvironment() {
  std::vector<QByteArray> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  const QString file = SessionFile();
  QByteArray data;
  if (file.isEmpty() || ReadSmallFile(file, data, 1 << 16) != 0) return env;
  for (const QByteArray& line : data.split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) continue;
    const QByteArray key = line.left(eq);
    if (std::none_of(std::begin(kSessionVariables), std::end(kSessionVariables),
                     [&](const char* v) { return key == v; }))
      continue;
    std::erase_if(env, [&](const QByteArray& e) { return e.startsWith(key + '='); });
    env.push_back(line.trimmed());
  }
  return env;
}

// Holds the task's run lock while it lives.
class TRunLock {
 public:
  ~TRunLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // 0, kLockHeld or ERROR_SHARING_VIOLATION when another run holds it, else a Windows code.
  int Try(const QString& file) { return OpenAppendLocked(file, 0600, fd_, false); }
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool IsHeld(int code) { return code == kLockHeld || code == ERROR_SHARING_VIOLATION; }

// Says Text where a scheduled run is watched: on standard error (a terminal,
// or nothing when the scheduler started it) and in the system log.
void Say(const QString& text) {
  fprintf(stderr, "%s\n", qPrintable(text));
  fflush(stderr);
  WriteEventLog(QStringLiteral("Vaultkeep"), EVENTLOG_ERROR_TYPE, 1, 0, {text});
}

// Changes the task's run state as Change says. A state that cannot be
// recorded is said, with the run's Result when it has one, and the run goes on.
void Record(TTaskStore& store, const QString& folder, const QString& name,
            const std::function<void(TTaskRunState&)>& change, std::optional<int32_t> result = std::nullopt) {
  try {
    store.UpdateRunState(folder, name, change);
  } catch (const ETaskSchedulerError& e) {
    const QString task = (folder.endsWith(u'\\') ? folder : folder + u'\\') + name;
    Say(result ? TryFormat(Tr("The result %s of the scheduled task \"%s\" cannot be recorded: %s"),
                           {QStringLiteral("0x") + QStringLiteral("%1").arg(uint32_t(*result), 8, 16, QLatin1Char('0')).toUpper(), task,
                            e.Message()})
               : TryFormat(Tr("The start of the scheduled task \"%s\" cannot be recorded: %s"), {task, e.Message()}));
  }
}

// Runs Path with the action's arguments once and records the result.
// Announced tells whether the caller heard of the run yet: it hears once the
// program started (or failed to), so that its state is on record.
int32_t RunOnce(const TTaskDefinition& def, const QString& path, const TTaskAction& action, TTaskStore& store,
                const QString& folder, const QString& name, const std::vector<QByteArray>& env, bool& announced) {
  TSpawnSpec spec;
  spec.program = path;
  spec.argv = QStringList{spec.program} + SplitCommandLine(action.Arguments);
  spec.dir = action.WorkingDirectory;
  spec.stdoutFd = spec.stderrFd = kStdNull;
  spec.newProcessGroup = true;
  spec.environment = &env;
  TChildProcess child;
  const QString started = DateTimeToIsoText(Now(), false);
  const int code = SpawnChild(spec, child);
  const int64_t pid = code == 0 ? child.Pid() : 0;
  Record(store, folder, name, [&](TTaskRunState& state) {
    state.LastRunTime = started;
    if (code != 0) state.LastResult = int32_t(HResultFromWin32(code));
    state.Pid = state.Pgid = pid;
  });
  if (!std::exchange(announced, true)) Announce("started");
  if (code != 0) return int32_t(HResultFromWin32(code));

  const int64_t limit = IsoDurationToSeconds(def.Settings.ExecutionTimeLimit);
  int32_t result;
  if (child.Wait(limit > 0 ? int(std::min<int64_t>(limit * 1000, INT_MAX)) : -1) == TChildProcess::kEnded) {
    const int status = child.Status();
    result = WIFEXITED(status) ? WEXITSTATUS(status) : kAbortedResult;
  } else {
    child.Terminate();
    if (child.Wait(kStopGraceMs) != TChildProcess::kEnded && def.Settings.AllowHardTerminate) {
      child.Kill();
      child.Wait(kStopGraceMs);
    }
    result = kTimeLimitResult;
  }
  Record(
      store, folder, name,
      [&](TTaskRunState& state) {
        state.LastResult = result;
        state.Pid = state.Pgid = 0;
      },
      result);
  return result;
}

}  // namespace

int WriteSessionEnvironment() {
  const QString file = SessionFile();
  if (file.isEmpty()) return 0;
  QByteArray text;
  for (const char* name : kSessionVariables) {
    const QByteArray value = qgetenv(name);
    if (!value.isEmpty() && !value.contains('\n')) text += QByteArray(name) + '=' + value + '\n';
  }
  if (!ForceDirectories(file.left(file.lastIndexOf(u'/')), 0700)) return ERROR_PATH_NOT_FOUND;
  return ReplaceFileBytes(file, text, 0600);
}

void SplitTaskPath(const QString& path, QString& folder, QString& name) {
  const qsizetype slash = path.lastIndexOf(u'\\');
  name = path.mid(slash + 1);
  folder = slash <= 0 ? QStringLiteral("\\") : path.left(slash);
}

QString SchedulerProgram() {
  const QString self = GetProgramFilePath();
  return self.left(self.lastIndexOf(u'/') + 1) + QStringLiteral("vaultkeep-sched");
}

QString MissingSchedulerProgram(const QString& program) {
  const QFileInfo info(program);
  if (info.isFile() && info.isExecutable()) return {};
  return TryFormat(Tr("Scheduled tasks cannot start: the scheduler's program \"%s\" is missing."), {program});
}

void SleepMs(int64_t ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

int StartScheduledRun(const QString& path, int64_t delayMs) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return ERROR_TOO_MANY_OPEN_FILES;
  TSpawnSpec spec;
  spec.program = SchedulerProgram();
  spec.argv = {spec.program, QStringLiteral("run"), path};
  if (delayMs > 0) spec.argv << QString::number(delayMs);
  spec.stdoutFd = fds[1];
  spec.stderrFd = kStdNull;
  spec.newProcessGroup = true;
  TChildProcess shim;
  const int code = SpawnChild(spec, shim);
  ::close(fds[1]);
  if (code == 0) shim.Wait(kRunDecisionMs, fds[0]);
  ::close(fds[0]);
  // The shim runs on by itself; the reaper collects it.
  shim.Close();
  return code;
}

int RunScheduledTask(TTaskStore& store, const QString& path, int64_t delayMs, const TSleepMs& sleep) {
  if (delayMs > 0) {
    // The task may change or go while the run sleeps: it is read afterwards.
    Announce("delayed");
    sleep(delayMs);
  }
  QString folder, name;
  SplitTaskPath(path, folder, name);
  TTaskDefinition def;
  QString lockFile;
  try {
    QString error;
    if (!ReadTaskXml(store.TaskXml(folder, name), def, error)) throw ETaskSchedulerError(kErrMalformedXml, error);
    lockFile = store.RunLockFile(folder, name);
  } catch (const ETaskSchedulerError& e) {
    fprintf(stderr, "%s\n", qPrintable(e.Message()));
    Announce("failed");
    return 1;
  }
  const auto exec = std::find_if(def.Actions.begin(), def.Actions.end(),
                                 [](const TTaskAction& a) { return a.Type == kActionExec; });
  if (exec == def.Actions.end() || !def.Settings.Enabled) {
    Announce("ignored");
    return 0;
  }

  TRunLock lock;
  bool announced = false;
  // A task written into the store by hand has no state folder yet.
  ForceDirectories(lockFile.left(lockFile.lastIndexOf(u'/')), 0700);
  int code = lock.Try(lockFile);
  if (IsHeld(code)) {
    switch (def.Settings.MultipleInstances) {
      case 0:  // parallel: run beside the other
        break;
      case 2:  // ignore the new run
        Announce("ignored");
        return 0;
      default: {  // queue, or stop the running one and take its place
        Record(store, folder, name, [&](TTaskRunState& state) {
          if (def.Settings.MultipleInstances == 3 && state.Pgid > 0) ::kill(pid_t(-state.Pgid), SIGTERM);
          ++state.Queued;
        });
        Announce("queued");
        announced = true;
        while (IsHeld(code = lock.Try(lockFile))) QThread::msleep(kPollMs);
        Record(store, folder, name, [](TTaskRunState& state) { state.Queued = std::max(state.Queued - 1, 0); });
        break;
      }
    }
  }
  if (!lock.Held() && !IsHeld(code)) {
    Say(Tr("The run lock of the task cannot be taken: ") + SystemErrorMessage(code) + QStringLiteral(" \"") +
        lockFile + u'"');
    Announce("failed");
    return 1;
  }
  setpriority(PRIO_PROCESS, 0, NiceOf(def.Settings.Priority));
  const std::vector<QByteArray> env = SessionEnvironment();
  TWinTask task(def);
  task.Refresh();
  const QString program = task.GetAction(int(exec - def.Actions.begin()))->ExecPath();
  int32_t result = RunOnce(def, program, *exec, store, folder, name, env, announced);
  const int64_t interval = IsoDurationToSeconds(def.Settings.RestartInterval);
  for (int i = 0; i < def.Settings.RestartCount && result != 0; ++i) {
    QThread::sleep(unsigned(std::clamp<int64_t>(interval, 0, 86400)));
    result = RunOnce(def, program, *exec, store, folder, name, env, announced);
  }
  return 0;
}
