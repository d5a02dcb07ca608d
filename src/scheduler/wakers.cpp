/*
 * Arranges for the scheduler program to be started with "tick" once a minute, by a systemd user
 * timer or a crontab block, and with "event logon" from an autostart entry. ChooseWaker picks the
 * mechanism, InstallWaker writes its files and RemoveWaker takes them away; both edit the crontab
 * through functions that leave the lines outside the marked block in place. Where ChooseWaker
 * finds neither mechanism, TFallbackTicker starts the ticks from a running process. Functions
 * returning int give 0 for success, otherwise a Windows error code.
 */
#include "scheduler/wakers.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>

#include "platform/child_process.h"
#include "platform/desktop_link.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"
#include "scheduler/run_shim.h"

namespace {

// A timer that names no unit starts the service with the same stem, so these two names must change
// together.
constexpr char kTimerName[] = "vaultkeep-sched.timer";
constexpr char kServiceName[] = "vaultkeep-sched.service";
// The markers are compared as whole lines. With a changed text, a block written earlier would no
// longer be found and would stay beside the new one.
constexpr char kBlockBegin[] = "# BEGIN vaultkeep-sched: scheduled tasks, kept by Vaultkeep";
constexpr char kBlockEnd[] = "# END vaultkeep-sched";
// How long a tool (systemctl, crontab) may take.
constexpr int kToolMs = 60000;

QString ConfigHome() {
  const QByteArray value = qgetenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, and HOME's .config is used instead.
  if (value.startsWith('/')) return QString::fromUtf8(value);
  return QString::fromUtf8(qgetenv("HOME")) + QStringLiteral("/.config");
}

QString UnitDir() { return ConfigHome() + QStringLiteral("/systemd/user"); }

// Accepts absolute paths without control characters. A line break in the path would split the line
// of the unit file or crontab it is written to.
bool Writable(const QString& program) {
  if (!program.startsWith(u'/')) return false;
  for (QChar c : program)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

// Runs Argv; 0 when it exited with 0, else a Windows code. Output gets its standard output.
int RunTool(const QStringList& argv, QByteArray* output = nullptr) {
  int fds[2] = {-1, -1};
  if (output && pipe2(fds, O_CLOEXEC) != 0) return ERROR_TOO_MANY_OPEN_FILES;
  TSpawnSpec spec;
  spec.argv = argv;
  spec.stdoutFd = output ? fds[1] : kStdNull;
  spec.stderrFd = kStdNull;
  TChildProcess child;
  const int code = SpawnChild(spec, child);
  // The parent's copy of the write end has to be closed, or the reader would never see the end of
  // the output. The read end goes to the child object, or is closed if the start failed.
  if (output) {
    ::close(fds[1]);
    if (code == 0) child.AttachOutput(fds[0]);
    else ::close(fds[0]);
  }
  if (code != 0) return code;
  if (child.Wait(kToolMs) != TChildProcess::kEnded) {
    child.Kill();
    // The second wait collects the killed process.
    child.Wait(kToolMs);
    return ERROR_TIMEOUT;
  }
  if (output) *output = child.TakeOutput();
  const int status = child.Status();
  // Death by a signal counts as failure, just like a non-zero exit status.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : ERROR_GEN_FAILURE;
}

// The user's crontab; empty when there is none.
int ReadCrontab(QByteArray& text) {
  if (FindProgram(QStringLiteral("crontab")).isEmpty()) return ERROR_FILE_NOT_FOUND;
  // "crontab -l" fails when the user has none: that is an empty one.
  if (RunTool({QStringLiteral("crontab"), QStringLiteral("-l")}, &text) != 0) text.clear();
  return 0;
}

// Replaces the user's whole crontab, so the text must include the lines that are not ours. It goes
// through a temporary file, which can be deleted afterwards because RunTool waits for the tool.
int WriteCrontab(const QByteArray& text) {
  const QString dir = QString::fromUtf8(qgetenv("TMPDIR").isEmpty() ? "/tmp" : qgetenv("TMPDIR"));
  QByteArray name = (dir + QStringLiteral("/vaultkeep-crontab-XXXXXX")).toUtf8();
  // mkstemp writes the final name into the buffer, so the name is right for the tool and for
  // unlink.
  const int fd = mkstemp(name.data());
  if (fd < 0) return ERROR_ACCESS_DENIED;
  // A short write counts as failure, so a cut-off table is not handed to crontab.
  const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
  ::close(fd);
  const int code = written ? RunTool({QStringLiteral("crontab"), QString::fromUtf8(name)}) : ERROR_WRITE_FAULT;
  ::unlink(name.constData());
  return code;
}

int Systemctl(const QStringList& args) { return RunTool(QStringList{QStringLiteral("systemctl"), QStringLiteral("--user")} + args); }

}  // namespace

bool CronDaemonRuns(const QString& procDir) {
  static const char* const kDaemons[] = {"cron", "crond", "cronie", "fcron", "dcron", "bcron-sched", "runcron"};
  const QDir proc(procDir);
  for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    entry.toLongLong(&number);
    // Process directories have numeric names: "1234" passes, "self" does not.
    if (!number) continue;
    QByteArray comm;
    // A process may end between the listing and this read; it is then skipped.
    if (ReadSmallFile(procDir + u'/' + entry + QStringLiteral("/comm"), comm, 64) != 0) continue;
    // The kernel ends comm with a line feed, which would defeat the comparison below.
    comm = comm.trimmed();
    for (const char* name : kDaemons)
      if (comm == name) return true;
  }
  return false;
}

TWaker ChooseWaker(const QString& procDir) {
  // An exact "systemd", "cron" or "none" skips detection; any other value falls through to it.
  const QByteArray chosen = qgetenv("VK_SCHED_BACKEND");
  if (chosen == "systemd") return TWaker::Systemd;
  if (chosen == "cron") return TWaker::Cron;
  if (chosen == "none") return TWaker::None;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  // The socket shows that a user manager is running, which an installed systemctl alone does not.
  if (runtime.startsWith('/') && FileExists(QString::fromUtf8(runtime) + QStringLiteral("/systemd/private")) &&
      !FindProgram(QStringLiteral("systemctl")).isEmpty())
    return TWaker::Systemd;
  // A crontab nobody reads would keep the tasks without ever starting them.
  if (!FindProgram(QStringLiteral("crontab")).isEmpty() && CronDaemonRuns(procDir)) return TWaker::Cron;
  return TWaker::None;
}

// AccuracySec matters because systemd's default of one minute would let a tick drift within its
// minute.
QByteArray SystemdTimerUnit() {
  return "[Unit]\n"
         "Description=Vaultkeep scheduled tasks, every minute\n"
         "\n"
         "[Timer]\n"
         "OnCalendar=*-*-* *:*:00\n"
         "AccuracySec=1s\n"
         "\n"
         "[Install]\n"
         "WantedBy=timers.target\n";
}

QByteArray SystemdServiceUnit(const QString& program) {
  // systemd runs no program whose path holds quotes or backslashes.
  if (!Writable(program) || program.contains(u'"') || program.contains(u'\'') || program.contains(u'\\')) return {};
  QByteArray quoted = program.toUtf8();
  // "%" starts a specifier in a unit file, so /opt/50%/vk is written as /opt/50%%/vk.
  quoted.replace('%', "%%");
  // Only specifiers apply to the program's path, not variables. The runs the
  // tick starts outlive it.
  return "[Unit]\n"
         "Description=Vaultkeep scheduled tasks\n"
         "\n"
         "[Service]\n"
         "Type=oneshot\n"
         "ExecStart=\"" + quoted + "\" tick\n"
         "KillMode=process\n";
}

QByteArray CronBlock(const QString& program) {
  if (!Writable(program)) return {};
  // Single quotes for the shell; "%" ends a command in a crontab unless escaped.
  QByteArray quoted = program.toUtf8();
  // A quote closes the string, adds an escaped quote and opens it again: /opt/it's becomes
  // '/opt/it'\''s'.
  quoted.replace('\'', "'\\''").replace('%', "\\%");
  return QByteArray(kBlockBegin) + "\n* * * * * '" + quoted + "' tick\n" + kBlockEnd + "\n";
}

// Copies the lines outside the marked block; an end marker with no begin before it is kept as an
// ordinary line. For "a", the block and "b", each with a line end, the pieces give "a\nb\n\n" and
// the chop leaves "a\nb\n". An empty crontab stays empty.
QByteArray CrontabWithoutBlock(const QByteArray& crontab) {
  QByteArray out;
  bool inside = false;
  for (const QByteArray& line : crontab.split('\n')) {
    if (line == kBlockBegin) inside = true;
    else if (inside && line == kBlockEnd) inside = false;
    else if (!inside) out += line + '\n';
  }
  out.chop(1);  // split gives one piece more than there are line ends
  // Needed when the last line had no line end; a block appended next would otherwise join that
  // line.
  if (!out.isEmpty() && !out.endsWith('\n')) out += '\n';
  return out;
}

// Taking the old block out first keeps a single block after repeated installs, placed at the end.
QByteArray CrontabWithBlock(const QByteArray& crontab, const QByteArray& block) {
  return CrontabWithoutBlock(crontab) + block;
}

QString LogonAutostartFile() { return ConfigHome() + QStringLiteral("/autostart/vaultkeep-sched-logon.desktop"); }

// Writes the logon entry for all kinds, None included, then sets up the chosen waker. The first
// failure ends it, and steps already done stay in place.
int InstallWaker(TWaker kind, const QString& program) {
  if (!Writable(program)) return ERROR_INVALID_NAME;
  if (!ForceDirectories(ConfigHome() + QStringLiteral("/autostart"), 0700)) return ERROR_PATH_NOT_FOUND;
  if (const int code = CreateShellLinkEx(LogonAutostartFile(), program, {}, QStringLiteral("event logon"), {},
                                         QStringLiteral("Starts the scheduled tasks of Vaultkeep at log on"), 0, false))
    return code;
  switch (kind) {
    case TWaker::None:
      return 0;
    case TWaker::Systemd: {
      if (SystemdServiceUnit(program).isEmpty()) return ERROR_INVALID_NAME;
      if (!ForceDirectories(UnitDir(), 0700)) return ERROR_PATH_NOT_FOUND;
      if (const int code = ReplaceFileBytes(UnitDir() + u'/' + QLatin1String(kServiceName), SystemdServiceUnit(program), 0644))
        return code;
      if (const int code = ReplaceFileBytes(UnitDir() + u'/' + QLatin1String(kTimerName), SystemdTimerUnit(), 0644))
        return code;
      // systemd has to reload before it knows the new files. Enabling then covers later sessions,
      // and --now starts the timer at once.
      if (const int code = Systemctl({QStringLiteral("daemon-reload")})) return code;
      return Systemctl({QStringLiteral("enable"), QStringLiteral("--now"), QLatin1String(kTimerName)});
    }
    case TWaker::Cron: {
      QByteArray crontab;
      if (const int code = ReadCrontab(crontab)) return code;
      const QByteArray updated = CrontabWithBlock(crontab, CronBlock(program));
      // An unchanged crontab is not written again, so repeating the install is cheap.
      return updated == crontab ? 0 : WriteCrontab(updated);
    }
  }
  return 0;
}

int RemoveWaker(TWaker kind) {
  // The result for the logon entry is kept aside, so a failure here does not stop the removal
  // below; it is returned only if that succeeds.
  const int entry = FileExists(LogonAutostartFile()) ? DeleteFilePath(LogonAutostartFile()) : 0;
  int code = 0;
  switch (kind) {
    case TWaker::None:
      break;
    case TWaker::Systemd: {
      const QString timer = UnitDir() + u'/' + QLatin1String(kTimerName);
      if (!FileExists(timer)) break;
      // Disabling comes before the deletion, while systemctl can still find the unit.
      code = Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), QLatin1String(kTimerName)});
      if (code == 0) code = DeleteFilePath(timer);
      if (code == 0) code = DeleteFilePath(UnitDir() + u'/' + QLatin1String(kServiceName));
      if (code == 0) code = Systemctl({QStringLiteral("daemon-reload")});
      break;
    }
    case TWaker::Cron: {
      QByteArray crontab;
      code = ReadCrontab(crontab);
      if (code != 0) break;
      const QByteArray updated = CrontabWithoutBlock(crontab);
      if (updated != crontab) code = WriteCrontab(updated);
      break;
    }
  }
  return code != 0 ? code : entry;
}

int RemoveInstalledWakers() {
  if (!qgetenv("VK_SCHED_BACKEND").isEmpty()) return RemoveWaker(ChooseWaker());
  // The timer goes only where its unit is; a crontab is only read.
  int code = RemoveWaker(TWaker::Systemd);
  // Without this check, a system that has no crontab program would report ERROR_FILE_NOT_FOUND.
  // Both removals are tried, and the first error is the one returned.
  if (!FindProgram(QStringLiteral("crontab")).isEmpty())
    if (const int cron = RemoveWaker(TWaker::Cron); code == 0) code = cron;
  return code;
}

bool TFallbackTicker::Tick(int64_t nowMs) {
  const int64_t minute = nowMs / 60000;
  // Whole minutes are compared: 59999 ms is minute 0 and 60000 ms is minute 1. The cheap test
  // comes first and spares the search for a waker on repeated calls after a successful start.
  if (minute == lastMinute_ || ChooseWaker() != TWaker::None) return false;
  TSpawnSpec spec;
  spec.program = SchedulerProgram();
  spec.argv = {spec.program, QStringLiteral("tick")};
  spec.stdoutFd = spec.stderrFd = kStdNull;
  // In its own process group, the tick does not get signals sent to the caller's group, such as
  // Ctrl+C in a terminal.
  spec.newProcessGroup = true;
  TChildProcess tick;
  if (SpawnChild(spec, tick) != 0) return false;
  // The tick ends by itself; the reaper collects it.
  tick.Close();
  // Recorded only after a successful start, so a failed one is tried again at the next call, even
  // within the same minute.
  lastMinute_ = minute;
  return true;
}
