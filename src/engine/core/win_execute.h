#pragma once
// Starting other programs and waiting for them: a task's external programs
// with their output captured, the child runs of the parallel runner, a program
// under another account, a program started elevated.
// A command line is split into its argument list by SplitCommandLine and the
// program started with posix_spawn: no shell ever sees it, so nothing in an
// expanded placeholder is interpreted. Everything runs on the interface thread
// except CancelExecution. The pumped waits pump and count their time through
// the current run host.
#include <stdexcept>

#include <QString>
#include <QStringList>

#include "platform/child_process.h"
#include "platform/code_page.h"

class Prompter;

// Result words of the waits (WAIT_TIMEOUT, 258: the time-out elapsed or the
// wait was cancelled; any other value is a Windows code of a failed start).
inline constexpr int kExitCodeFlag = 0x20000000;       // | a non-zero exit code (low 16 bits)
inline constexpr int kStillActive = 259;               // exit code read from a running process
inline constexpr int kPipeCreateFailed = 535;
inline constexpr int kPipeHandleFailed = int(0x80070006);
// A program ended by a signal gives ERROR_PROCESS_ABORTED (1067), never success.

// Flags of ExecuteProcess.
enum : int {
  efCaptureOutput = 1,   // standard output into the output, standard input from /dev/null
  efCaptureErrors = 2,   // with 1: standard error too
  efOwnConsole = 4,      // with 1: no capture; own process group, killed when the wait ends early
  efShowOutput = 8,      // with 1 and no output list: show the output through the prompter
  efReportPipeErrors = 16,
  efDiscardOutput = 32,  // without 1: standard output and error go to /dev/null
  efPumpedLimit = 64,    // with a Timeout: the wait pumps and CancelExecution ends it, as without one
};

using TProcessHandle = TChildProcess;

// Raised by StartProcess and StartProcessAsUser.
class EProcessError : public std::runtime_error {
 public:
  EProcessError(int code, const QString& message)
      : std::runtime_error(message.toStdString()), code_(code), message_(message) {}
  int Code() const { return code_; }
  const QString& Message() const { return message_; }

 private:
  int code_;
  QString message_;
};

// Runs a program and waits for it. AppName, when set, is the file to run and
// CmdLine its whole argument list, argv[0] included; else CmdLine's first item
// is the program. Timeout (ms) not 0: one wait of |Timeout| ms; 0: waits in
// 100 ms steps pumping the event loop until the end or CancelExecution.
// Output is read while the program runs, decoded from CodePage, NUL characters
// dropped, and split into lines; the output collected up to a time-out is kept.
// Prompts (may be null) shows the output of efShowOutput (ShowText under
// AppName, when not empty) and the errors of efReportPipeErrors. Not re-entrant.
int ExecuteProcess(const QString& appName, const QString& cmdLine, const QString& dir, int flags, int timeout,
                   bool exitCodeOnTimeout, QStringList* output, int codePage = CP_UTF8,
                   Prompter* prompts = nullptr);
// ExecuteProcess without AppName, output decoded as UTF-8.
int ExecuteCommand(const QString& cmdLine, const QString& dir, int flags, int timeout, bool exitCodeOnTimeout,
                   QStringList* output, Prompter* prompts = nullptr);
// Ends the pumped wait of ExecuteProcess with 258; the program keeps running.
// Any thread may call it.
void CancelExecution();

// Starts a command line (standard handles on /dev/null) and returns at once.
// Raises EProcessError with the error text.
TProcessHandle StartProcess(const QString& cmdLine, const QString& dir);
// The same as the account User, in its home folder when Dir is empty, with its
// HOME, USER, LOGNAME and SHELL. Only root can do this: it needs no password,
// and Domain is not used. Raises EProcessError with text and " (0x%.8x)".
TProcessHandle StartProcessAsUser(const QString& user, const QString& domain, const QString& password,
                                  const QString& cmdLine, const QString& dir);
// Waits for Process: Timeout (ms) not 0 one wait (negative: without limit), 0
// in 100 ms steps pumping the event loop. A time-out without ExitCodeOnTimeout
// gives 258 and keeps the handle; otherwise the result comes from the exit
// code and the handle is closed (a running process keeps running).
int WaitForProcess(TProcessHandle& process, int timeout, bool exitCodeOnTimeout);
// Opens FileName: a program is started with Params, anything else (document,
// folder, URL) is handed to xdg-open. RunAs starts it through pkexec unless we
// are root. Waits as WaitForProcess, with a negative Timeout counting by its
// absolute value; the handle is always closed.
int ShellExecuteAndWait(const QString& fileName, const QString& params, const QString& dir, bool runAs, int timeout,
                        bool exitCodeOnTimeout);
// Starts FileName through pkexec without waiting, unless we are root already
// (false then). True when pkexec was started.
bool RunElevated(const QString& fileName, const QString& params, const QString& dir);
bool RunAsAdmin(const QString& fileName, const QString& params);  // in the current folder
// RunElevated without the check for root.
bool StartElevated(const QString& fileName, const QString& params, const QString& dir);
