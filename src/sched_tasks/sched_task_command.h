#pragma once
// The command line of a scheduled task of the program, as the scheduled-task
// wizard edits it: its task files, the switches its settings page sets and
// the user's own parameters; written into the task's exec action on every
// save and read back from it. What is written means to the program's parser
// (src/app/command_line.h) what the controls say; an option read back goes
// into a control only when the parser takes it for that control's keyword and
// its value is one the control can write again, else it stays word for word
// among the user parameters. The wizard's window binds its controls to the
// fields. Plain values; main thread.
#include <QString>
#include <QStringList>
#include <vector>

#include "sched_tasks/sched_task_kinds.h"
#include "scheduler/task_texts.h"

class TWinTaskAction;
class TWinTaskScheduler;

// The controls of the settings page.
struct TSchedSwitches {
  bool Hide = true;      // cbHide "No splash screen"
  bool Parallel = false; // cbParallel
  int Prompt = 1;        // cbxPrompt: 0 wait, 1 delay, 2 quiet, 3 error, 4 silent
  int Wait = 3;          // reWait, seconds 1..99; written with Prompt 1 or 3
  int Priority = 0;      // cbxPriority: 0 normal, 1 low, 2 high
  QString IniFile;       // edIniFile
  int LogMode = 0;       // cbLog: 0 as in task, 1 short, 2 long, 3 verbose
  int EndAction = 0;     // rgEnd: 0 none, 1 standby, 2 hibernate, 3 logoff, 4 shutdown, 5 restart

  bool operator==(const TSchedSwitches&) const = default;
};

class TSchedTaskCommand {
 public:
  TVkAction VkAction = paBackup;
  QString FPath;        // the task folder, with its trailing "/"
  int ActErr = 0;       // error-action mask of "erractions"; 0 none
  TSchedSwitches Switches;
  QString Tasks;        // edTasks: comma list, items in double quotes where needed
  QString UserOptions;  // edUserOptions
  QString WorkDir;      // "Start in (optional):"
  QString OpenedArguments;  // the arguments when the wizard opened (kept for starter and mail backup tasks)

  // The switches: the kind's, then the settings page's, each after a blank.
  QString BuildSwitches(bool withIni) const;
  // edOptions: the switches without the ini file and the leading blanks.
  QString OptionsText() const;
  // The caption of a subsequent action (0 "None" .. 5 "Restart"), translated.
  static QString EndActionCaption(int index);
  // The hint of the error-action button: empty without a subsequent action.
  QString ErrorActionHint() const;

  // Sets the fields from an existing command line (the task's Arguments).
  void ReadArguments(const QString& args);
  // The command line written on save.
  QString Arguments() const;
  // Writes the program, WorkDir and Arguments into Action. The program stays
  // the one in Action when that lies in ProgramPath's folder; else it becomes
  // ProgramPath's folder with the file name Action had (ProgramPath itself
  // for an action without a program).
  void WriteExecAction(TWinTaskAction& action, const QString& programPath) const;
  // The folder text an action holds, without one pair of surrounding quotes.
  static QString WorkDirOf(const TWinTaskAction& action);

  // Empty when the task field may be left; else the error to show.
  QString CheckTaskField() const;
  // Appends the files chosen in the file dialog to the task field.
  void AddTaskFiles(const QStringList& files);
  // Where the file dialog of the task field opens.
  QString TaskDialogFolder() const;

 private:
  bool TakeOption(const QString& word);
};

// Caption, label and the error-action button of the wizard for a kind.
struct TSchedActionTexts {
  QString ActionText;
  QString TaskLabel;
  QString Caption;  // "Windows Scheduled Task Wizard (Backup)"
  bool ErrorActionVisible = false;
};
TSchedActionTexts SetActionTexts(TVkAction kind);

// The date formats of the program for the scheduler's texts.
TTaskTextFormats ProgramTaskTextFormats();

// The small operations of the wizard over the connected scheduler; without
// one (null) they do nothing and give 0 or the empty text. Indexes are
// 1-based folder positions unless said otherwise.
// The names of the folder's tasks that run Filter, and their 0-based positions.
int GetActiveTasks(TWinTaskScheduler* scheduler, const QString& filter, QStringList& names, std::vector<int>& positions);
// The first task whose user data is Kind's name, "-" and UserId (without regard to case); 0 when none.
int GetUserTask(TWinTaskScheduler* scheduler, TVkAction kind, const QString& userId);
// "Status: ...", "Last run time: ...", "Next run time: ..." on three lines; empty outside the folder.
QString GetStatus(TWinTaskScheduler* scheduler, int index, const TTaskTextFormats& formats);
void RunTask(TWinTaskScheduler* scheduler, int index);
// Deletes the task by name; the folder's error text when that failed, else empty.
QString DeleteTask(TWinTaskScheduler* scheduler, int index);
