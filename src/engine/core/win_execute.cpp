#include "engine/core/win_execute.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "foundation/system_errors.h"
#include "platform/command_line.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

extern char** environ;

namespace {

constexpr int kPumpStepMs = 100;
const QString kErrorTitle = QStringLiteral("Error executing process");

std::atomic<bool> g_cancel{false};

std::atomic<int> g_wakeFd{-1};

// Wakes a pumped wait at once when CancelExecution is called from elsewhere.
// Created on first use, and again later when that failed (no descriptor left).
int CancelWakeFd() {
  int fd = g_wakeFd.load();
  if (fd >= 0) return fd;
  int created = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (created < 0) return -1;
  if (!g_wakeFd.compare_exchange_strong(fd, created)) {
    ::close(created);
    return fd;
  }
  return created;
}

int AbsMs(int ms) { return ms >= 0 ? ms : (ms == INT_MIN ? INT_MAX : -ms); }

void DrainWake() {
  uint64_t v;
  int fd = CancelWakeFd();
  if (fd >= 0)
    while (::read(fd, &v, sizeof v) > 0) {
    }
}

void ClearCancel() {
  g_cancel = false;
  DrainWake();
}

bool IsElevated() { return ::geteuid() == 0; }

// The interface stays alive while we wait: the run host pumps, on the thread
// that owns the application object only.
void PumpMessages(RunHost& host) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && app->thread() == QThread::currentThread()) host.pump();
}

// The result word of a process after its wait.
int ExitResult(const TChildProcess& child) {
  if (!child.HasEnded()) return kExitCodeFlag | kStillActive;
  int st = child.Status();
  if (WIFSIGNALED(st)) return ERROR_PROCESS_ABORTED;
  int code = WIFEXITED(st) ? WEXITSTATUS(st) : 0;
  return code == 0 ? 0 : (kExitCodeFlag | code);
}

// Waits up to TimeoutMs (negative: without limit), or with 0 in pumped steps,
// cancellable through CancelExecution when Cancellable. PumpedLimitMs > 0
// pumps the same way but gives up after that time of the run host's clock.
// True when it ended.
bool WaitChild(TChildProcess& child, int timeoutMs, bool cancellable, int pumpedLimitMs = 0) {
  if (timeoutMs != 0) return child.Wait(timeoutMs) == TChildProcess::kEnded;
  const int wake = cancellable ? CancelWakeFd() : -1;
  RunHost& host = RunHost::current();
  const int64_t end = pumpedLimitMs > 0 ? host.tickMs() + pumpedLimitMs : -1;
  for (;;) {
    const int64_t left = end < 0 ? kPumpStepMs : end - host.tickMs();
    TChildProcess::TWait w = child.Wait(int(std::clamp<int64_t>(left, 0, kPumpStepMs)), wake);
    if (w == TChildProcess::kEnded) return true;
    if (end >= 0 && host.tickMs() >= end) return false;
    if (cancellable && g_cancel) return false;
    if (w == TChildProcess::kWoken) {  // a stale wake-up without a cancel
      DrainWake();
      if (g_cancel) return false;
    }
    PumpMessages(host);
    if (cancellable && g_cancel) return false;
  }
}

// TStrings-style lines: CR LF, LF and CR end a line; no empty line after the last break.
QStringList TextToLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines << text.mid(start, i - start);
    if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

// The argument list that opens FileName with Params: the program itself when
// it is one, else xdg-open with the document; Elevate puts pkexec in front.
int ShellCommand(const QString& fileName, const QString& params, const QString& dir, bool elevate,
                 QStringList& argv) {
  if (fileName.isEmpty()) return ERROR_FILE_NOT_FOUND;
  const bool isUrl = fileName.contains(QStringLiteral("://"));
  QString program, document = fileName;
  if (!isUrl) {
    // A bare name is a program in PATH first, then a file in Dir.
    program = FindProgram(fileName, dir);
    if (!fileName.startsWith(u'/') && !dir.isEmpty()) document = (dir.endsWith(u'/') ? dir : dir + u'/') + fileName;
    if (program.isEmpty()) {
      if (!PathExists(document)) return ERROR_FILE_NOT_FOUND;
      program = FindProgram(document.startsWith(u'/') ? document : QStringLiteral("./") + document);
    }
  }
  if (!program.isEmpty()) {
    argv = QStringList{program} + SplitCommandLine(params);
  } else {
    QString opener = FindProgram(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return ERROR_NO_ASSOCIATION;
    argv = QStringList{opener, document};
  }
  if (!elevate) return 0;
  // pkexec wants an absolute program and starts in root's home.
  QString pkexec = FindProgram(QStringLiteral("pkexec"));
  if (pkexec.isEmpty()) return ERROR_NOT_SUPPORTED;
  if (!argv.first().startsWith(u'/')) {
    char* cwd = ::get_current_dir_name();
    argv.first() = DecodeFileName(cwd) + u'/' + argv.first();
    std::free(cwd);
  }
  QStringList prefix{pkexec};
  if (!dir.isEmpty()) {
    QString env = FindProgram(QStringLiteral("env"));
    if (env.isEmpty()) return ERROR_NOT_SUPPORTED;
    prefix << env << QStringLiteral("--chdir=") + dir;
  }
  argv = prefix + argv;
  return 0;
}

TProcessHandle StartOrRaise(TSpawnSpec& spec, bool withCode) {
  spec.stdinFd = spec.stdoutFd = spec.stderrFd = kStdNull;
  TProcessHandle process;
  int code = SpawnChild(spec, process);
  if (code != 0) {
    QString text = withCode ? SystemErrorMessage(code) : SystemCodeText(code);
    throw EProcessError(code, text.isEmpty() ? SystemErrorMessage(code) : text);
  }
  return process;
}

}  // namespace

int ExecuteProcess(const QString& appName, const QString& cmdLine, const QString& dir, int flags, int timeout,
                   bool exitCodeOnTimeout, QStringList* output, int codePage, Prompter* prompts) {
  ClearCancel();
  auto finish = [](int result) {
    g_cancel = false;
    return result;
  };
  const bool capture = flags & efCaptureOutput;
  const bool ownConsole = capture && (flags & efOwnConsole);
  const bool report = (flags & efReportPipeErrors) && prompts;
  auto reportError = [&](const QString& text) {
    if (report) prompts->ShowError(kErrorTitle + QStringLiteral(": ") + text, 0);
  };

  int pipeFds[2] = {-1, -1};
  if (capture && !ownConsole && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    reportError(QStringLiteral("Stdout pipe creation failed"));
    return finish(kPipeCreateFailed);
  }

  TSpawnSpec spec;
  spec.argv = SplitCommandLine(cmdLine);
  spec.program = appName;
  if (spec.argv.isEmpty() && !appName.isEmpty()) spec.argv << appName;
  spec.dir = dir;
  if (pipeFds[1] >= 0) {
    spec.stdoutFd = pipeFds[1];
    if (flags & efCaptureErrors) spec.stderrFd = pipeFds[1];
  }
  if (!capture && (flags & efDiscardOutput)) spec.stdoutFd = spec.stderrFd = kStdNull;
  spec.newProcessGroup = ownConsole;
  TChildProcess child;
  int result = SpawnChild(spec, child);
  if (result != 0) {
    if (pipeFds[0] >= 0) ::close(pipeFds[0]);
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    return finish(result);
  }
  // Our copy of the write end must go, or the pipe never reports its end.
  if (pipeFds[1] >= 0 && ::close(pipeFds[1]) != 0) {
    reportError(QStringLiteral("Closing handle failed"));
    ::close(pipeFds[0]);
    return finish(kPipeHandleFailed);
  }
  child.AttachOutput(pipeFds[0]);

  const bool pumpedLimit = (flags & efPumpedLimit) && timeout != 0;
  bool ended = pumpedLimit ? WaitChild(child, 0, true, AbsMs(timeout)) : WaitChild(child, AbsMs(timeout), true);
  result = ended ? 0 : WAIT_TIMEOUT;
  if (ended || exitCodeOnTimeout) result = ExitResult(child);
  if (ownConsole) child.Kill();

  if (capture) {
    QString text = DecodeCodePage(child.TakeOutput(), codePage);
    text.remove(QChar(0));
    if (output)
      *output = TextToLines(text);
    else if ((flags & efShowOutput) && prompts && !text.isEmpty())
      prompts->ShowText(appName, text, 0);
  }
  return finish(result);
}

int ExecuteCommand(const QString& cmdLine, const QString& dir, int flags, int timeout, bool exitCodeOnTimeout,
                   QStringList* output, Prompter* prompts) {
  return ExecuteProcess(QString(), cmdLine, dir, flags, timeout, exitCodeOnTimeout, output, CP_UTF8, prompts);
}

void CancelExecution() {
  g_cancel = true;
  uint64_t one = 1;
  int fd = CancelWakeFd();
  if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}

TProcessHandle StartProcess(const QString& cmdLine, const QString& dir) {
  TSpawnSpec spec;
  spec.argv = SplitCommandLine(cmdLine);
  spec.dir = dir;
  return StartOrRaise(spec, false);
}

TProcessHandle StartProcessAsUser(const QString& user, const QString& domain, const QString& password,
                                  const QString& cmdLine, const QString& dir) {
  auto fail = [](int code) { throw EProcessError(code, SystemErrorMessage(code)); };
  if (!IsElevated()) fail(ERROR_PRIVILEGE_NOT_HELD);
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  QByteArray name = user.toUtf8();
  if (user.isEmpty() || ::getpwnam_r(name.constData(), &pw, buf.data(), buf.size(), &found) != 0 || !found)
    fail(ERROR_LOGON_FAILURE);
  QString setpriv = FindProgram(QStringLiteral("setpriv"));
  if (setpriv.isEmpty()) fail(ERROR_NOT_SUPPORTED);
  QStringList args = SplitCommandLine(cmdLine);
  const QString home = DecodeFileName(pw.pw_dir);
  const QString workDir = !dir.isEmpty() ? dir : (DirectoryExists(home) ? home : QStringLiteral("/"));
  // Resolved here, so that a missing program is an error of this call and not
  // a failing setpriv.
  QString program = args.isEmpty() ? QString() : FindProgram(args.first(), workDir);
  if (program.isEmpty()) fail(args.isEmpty() ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);

  std::vector<QByteArray> env;
  for (char** e = environ; *e; ++e) {
    QByteArray entry(*e);
    for (const char* drop : {"HOME=", "USER=", "LOGNAME=", "SHELL=", "XDG_RUNTIME_DIR=", "DBUS_SESSION_BUS_ADDRESS="})
      if (entry.startsWith(drop)) entry.clear();
    if (!entry.isEmpty()) env.push_back(entry);
  }
  env.push_back(QByteArray("HOME=") + pw.pw_dir);
  env.push_back(QByteArray("USER=") + pw.pw_name);
  env.push_back(QByteArray("LOGNAME=") + pw.pw_name);
  env.push_back(QByteArray("SHELL=") + (pw.pw_shell && *pw.pw_shell ? pw.pw_shell : "/bin/sh"));

  TSpawnSpec spec;
  spec.argv = QStringList{setpriv, QStringLiteral("--reuid=%1").arg(pw.pw_uid),
                          QStringLiteral("--regid=%1").arg(pw.pw_gid), QStringLiteral("--init-groups"),
                          QStringLiteral("--"), program} +
              args.mid(1);
  spec.dir = workDir;
  spec.environment = &env;
  return StartOrRaise(spec, true);
}

int WaitForProcess(TProcessHandle& process, int timeout, bool exitCodeOnTimeout) {
  if (!process.IsValid()) return ERROR_INVALID_HANDLE;
  bool ended = WaitChild(process, timeout < 0 ? -1 : timeout, false);
  if (!ended && !exitCodeOnTimeout) return WAIT_TIMEOUT;
  int result = ExitResult(process);
  process.Close();
  return result;
}

int ShellExecuteAndWait(const QString& fileName, const QString& params, const QString& dir, bool runAs, int timeout,
                        bool exitCodeOnTimeout) {
  TSpawnSpec spec;
  int code = ShellCommand(fileName, params, dir, runAs && !IsElevated(), spec.argv);
  if (code != 0) return code;
  spec.dir = dir;
  TChildProcess child;
  code = SpawnChild(spec, child);
  if (code != 0) return code;
  bool ended = WaitChild(child, AbsMs(timeout), false);
  if (!ended && !exitCodeOnTimeout) return WAIT_TIMEOUT;
  return ExitResult(child);
}

bool StartElevated(const QString& fileName, const QString& params, const QString& dir) {
  TSpawnSpec spec;
  if (ShellCommand(fileName, params, dir, true, spec.argv) != 0) return false;
  spec.dir = dir;
  TChildProcess child;
  return SpawnChild(spec, child) == 0;  // pkexec runs on; the handle goes to the reaper
}

bool RunElevated(const QString& fileName, const QString& params, const QString& dir) {
  if (IsElevated()) return false;
  return StartElevated(fileName, params, dir);
}

bool RunAsAdmin(const QString& fileName, const QString& params) {
  char* cwd = ::get_current_dir_name();
  QString dir = cwd ? DecodeFileName(cwd) : QString();
  std::free(cwd);
  return RunElevated(fileName, params, dir);
}
