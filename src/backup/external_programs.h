#pragma once
// Running a task's program before or after the backup: the words of its
// command line, finding the program, starting it without a shell, waiting with
// the task's time limit, cancelling the wait, and the outcome. Whether the run
// goes on, and whether the program after runs at all, the run decides from the
// outcome (and SkipPostProgram). Main thread only: the waits pump events.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "program/interaction.h"
#include "task/external_prog.h"

class Prompter;
class TRunLog;

// ExtProgResult::State.
enum : uint8_t {
  epNotRun = 0,        // no command, or switched off
  epSuccess = 1,       // also an accepted exit code or an ignored time-out
  epNotCompleted = 2,  // password cancelled, time-out, cancel, start failure
  epFailed = 3,        // exit code counted as an error
  epNotFound = 4,
};

struct ExtProgResult {
  uint8_t State = epNotRun;
  // The exit code (states 1 and 3), or the Windows code of a failed start or
  // 258 (time-out, cancel) for state 2.
  int32_t ExitCode = 0;
  // Why a run as root did not start it: the program, its interpreter or an
  // argument names a file another user may change (state 2). Empty otherwise.
  QString Refusal;
};

// Kinds of programs (CheckExternalProgram).
enum : int { pkProgram = 0, pkShellScript = 1, pkVbScript = 2, pkPowerShell = 3, pkShortcut = 4 };

// What the run knows for the words of a command line. The task folder, the
// system and program folders and the user name come from the program's values.
struct TExtProgValues {
  QString TaskName;  // %taskname%
  QString Dest;      // %dest%: the destination; a volume-label path is resolved (no prompt)
  int DestMode = 0;  // %zipname% is empty below the zip layouts (4 and above)
  QString ZipName;
  QString LogFile;   // %logfile%
};

// The text that stands for the password in everything shown or logged.
QString PasswordPlaceholderText();

// Cmd with the ten words of external programs replaced (any case, every
// occurrence; "%password%" by PasswordPlaceholderText), then the date and
// time words.
QString ExpandCommandPlaceholders(const QString& cmd, const TExtProgValues& values, const QString& statusText);

// Whether the program named by Cmd's first item exists: a script (by its
// extension: .sh .bat .cmd, .vbs, .ps1, .desktop .lnk) or a path with a "/"
// relative to the task folder, a bare name in the program's folder or in
// PATH. Kind gets its pk* kind, IsConsole whether it is no windowed program,
// Path the file found (empty when none).
bool CheckExternalProgram(const QString& cmd, bool& isConsole, int& kind, QString& path);

// What running a program needs of the run besides its record.
struct TExtProgContext {
  TExtProgValues Values;
  TRunLog* Log = nullptr;          // required
  bool HideCommand = false;        // EncryptCommands: logs show "Hidden command line"
  TInteraction IaMode = iaNone;
  // Asks for "%password%" whatever the mode; shows errors and asks whether to
  // go on after a time-out only in interactive runs. nullptr: nothing is
  // shown, a password counts as cancelled and the question as No.
  Prompter* Prompts = nullptr;
};

// Runs Prog: Status −1 for the program before, else the run's exit code
// (the value of "%status%"). As root, nothing is started when the program, a
// shortcut's target, a script's interpreter or any argument names an existing
// file or folder that another user may change (unless the start trusts them). The command line is split into arguments before
// its words are expanded, so a value never adds an argument nor reaches a
// shell. A wait without limit pumps events until the end or CancelExecution
// (the progress window's "cancel the external program"); a limit pumps too
// and ends the wait after that time, killing the program only when it runs
// with the output shown (bit kProgShowOutput), in a process group of its own.
ExtProgResult RunExternalProgram(const TExternalProg& prog, TExtProgContext& ctx, int status);

// Whether the condition bits of the program after skip it for a run that
// ended with ExitCode (TExitCode) and, when it succeeded, backed up no file
// when NoFiles.
bool SkipPostProgram(int conditions, int exitCode, bool noFiles);
