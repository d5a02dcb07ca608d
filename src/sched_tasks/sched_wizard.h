#pragma once
// What the scheduled-task wizard shows of one task and writes back: the
// command line (TSchedTaskCommand), the schedule being edited
// (TScheduleForm) and the account page; how a task opens in them, how they
// are saved into it, and how its registration is answered. The wizard's
// window (src/sched_tasks/ui/task_schedule_dialog.h) binds its controls to
// TSchedWizardForm and runs the pages. Main thread.
#include <QString>
#include <cstdint>

#include "sched_tasks/sched_task_command.h"
#include "engine/core/modal_result.h"
#include "scheduler/schedule_form.h"
#include "scheduler/wakers.h"

class TWinTaskFolder;

// The account page.
struct TSchedAccount {
  QString Description;    // leDesc
  bool LoggedUser = true; // rbLoggedUser "As logged-on user", else rbAnyUser
  QString User;           // edUser
  QString Password;       // edPwd
  bool RunLevel = false;  // cbRunLevel
};

// What "Start this task:" means here, under the account page: empty, or the
// note that a task of any user's runs without a session only when the tick
// is called by cron or the user's manager lingers.
QString AccountPageNote(bool anyUser, TWaker waker, bool lingers);
// Whether the user's systemd manager stays without a session (linger); the
// marks lie in LingerDir.
bool UserLingers(const QString& user, const QString& lingerDir = QStringLiteral("/var/lib/systemd/linger"));

// "1st Schedule", "2nd Schedule" ... for the 0-based schedule W; "New
// schedule" below 0.
QString ScheduleTitle(int w);

// Whether a failed registration's code is the account's fault, so that the
// caller may ask again: logon failure to account name not mapped (1326 to
// 1332), and with InvalidParameter also 87.
bool IsAccountError(uint32_t code, bool invalidParameter);

class TSchedWizardForm {
 public:
  TSchedTaskCommand Command;
  TScheduleForm Schedule;
  TSchedAccount Account;
  QString JobName;       // edJobName
  QString TriggerTitle;  // laTrigger
  QString UserDataTask;  // the task text the user data names for schedules, starters and mail backups

  // The program options and the schedule as a new call starts them (at Now
  // cut to whole minutes), the account as "As logged-on user".
  void Reset(TDateTime now);
  // Opens Task (named Name) with its schedule W (below 0: a new one).
  // ShowProgPage: the command line is read into the settings page; else it is
  // kept as it is. Empty, or the error that refuses schedule W.
  QString Fill(TWinTask& task, const QString& name, int w, bool showProgPage, TDateTime now);
  // "As logged-on user" shows the running user; the logon schedule's user follows the account.
  void UpdateUserAccount();
  // Writes the controls into Task: description, user data, the exec action
  // (with ProgramPath), logon type, run level, conditions and schedule W
  // (replaced by a new one when ReplaceW). Returns the stored schedule's index.
  int Save(TWinTask& task, int w, bool replaceW, const QString& programPath) const;
};

// A new task of Kind for TaskText: the description, author, user and date, and an exec action of
// ProgramPath with no working folder and the arguments of a new task.
void PrepareNewTask(TWinTask& task, TVkAction kind, const QString& taskText, const QString& options,
                    const QString& taskFolder, const QString& programPath, TDateTime now);
// Replaces Task's definition by the XML document of File (UTF-8, or UTF-16
// or UTF-8 with a byte-order mark). Empty, or why the file was refused.
QString ImportTaskFile(TWinTask& task, const QString& fileName);
// The program whose tasks the question for a first task names: "VkPlaner",
// "Postwarden" or "Vaultkeep".
QString VkActionProgramName(TVkAction kind);

// The answer to a registration.
struct TSchedRegistration {
  TModalResult Result = mrCancel;  // mrOk, mrRetry for an account error, else mrCancel
  int TaskNr = -1;                 // folder position on mrOk
  QString Error;                   // the text to show when not mrOk
};
// Registers Task as Name in Folder with the account page's user and password.
TSchedRegistration RegisterWizardTask(TWinTaskFolder& folder, const QString& name, TWinTask& task,
                                      const TSchedAccount& account);
// The failure text of DeleteTrigger's registration for the folder's error.
TSchedRegistration DeleteTriggerFailure(const TWinTaskFolder& folder);
