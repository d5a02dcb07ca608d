#pragma once
// What one start does, decided once after the set-up: show a log, run
// restore, verify or clean-up task files, run a batch of backups (one after
// the other or as parallel child processes) or automatic slots, look for due
// automatic backups and stay for those still to come, or show the main
// window. Then the end of the start: the exit code of the last run and the
// power action the command line asked for. What needs a window that the
// program cannot show is refused with exit code 4, a message on standard
// error and a line in the default log. Main thread.
#include <QString>
#include <functional>

#include "app/after_action.h"
#include "app/command_line.h"
#include "engine/core/modal_result.h"
#include "program/interaction.h"
#include "task/task_kinds.h"

class TBackupForm;
class TDesktopProgram;
class TProgramIni;
class TStartParts;
class TSignalCancel;
class TToolTasks;

// A line in the default log under a header of the start (Tasks: its task arguments).
void ProgramLog(TBackupForm& form, const QString& tasks, const QString& line);

// The kinds of start, in the order in which the start tests for them.
enum class TStartMode { ShowLog, Tools, Batch, Auto, Interactive };
TStartMode StartModeOf(const TCmdValues& cmd);
// The kind of the task files a start runs: the tool kind of -restore,
// -verify or -clean, else backup.
TTaskKind TaskKindOf(const TCmdValues& cmd);

// The splash is left out with "-hide" or the preference NoSplashScreen, and
// for a start that runs tasks (named ones, restore, verify, clean-up or a
// forced run) without editing them.
bool SplashSwitchedOff(const TCmdValues& cmd, bool noSplashScreen);

// The interaction of a batch run: the command line's, else quiet for a
// session without user (cron, timers) and "close after a delay" otherwise.
// Without windows every mode becomes quiet; Waits then tells whether the
// mode asked would have waited for the user.
TInteraction BatchInteraction(TInteraction asked, bool batchLogon, bool windows, bool* waits = nullptr);

struct TStartContext {
  const TCmdValues* Cmd = nullptr;
  TBackupForm* Form = nullptr;  // with its views, prompter and main services set
  TSignalCancel* Host = nullptr;
  TProgramIni* Ini = nullptr;  // the program INI with the automatic-task slots
  QString IniName;       // the program INI, handed on to parallel children
  QString CmdLogDir;     // the log folder of the command line, absolute; empty when none
  bool RunSelf = false;  // a second start told to run its first task itself
  bool Windows = false;  // windows can be shown
  // The main window's state: an interactive start shows the window and the
  // start ends when it does; runs show the notification icon. nullptr:
  // there is no main window.
  TDesktopProgram* Main = nullptr;
  // The session: the start registers its automatic runs and end state there
  // while it runs. nullptr: nobody reaches them.
  TStartParts* Parts = nullptr;
  // The restore, verify and clean-up task files: the lists of "-restore",
  // "-verify" and "-clean", and a task file of theirs named by an
  // interactive start. nullptr: refused.
  TToolTasks* Tools = nullptr;
  // The start dialog of an interactive start naming a backup task file
  // (Caption, the task file): mrOk runs the task, mrYes edits it, mrNo shows
  // it in the main window, anything else ends the start. Empty: the main
  // window shows it.
  std::function<TModalResult(const QString& caption, const QString& taskName)> StartDialog;
  // After each run a line on standard error: the task, its status, counters
  // and errors, and the log file (or the task file that was not found).
  bool PrintSummary = false;
};

// Program name and version, a line break, Caption and ": ", then one line
// per item of Tasks: "- Automatic backup n: " for "#n", "- all Automatic
// backups" for "#" and "#0", "- name" for each task file of a comma list
// (quotes removed) while the text stays within 244 characters; the first
// name that does not fit ends the text with " ff.".
QString GetRunHint(const QString& caption, const QString& tasks);

// That line for the task file TaskPath after its run.
QString RunSummaryLine(const TBackupForm& form, const QString& taskPath);

// Runs the start and carries out its end action; returns the process's exit
// code. End receives the end state as the start left it.
int DispatchStart(const TStartContext& context, TAfterActionState* end = nullptr);
