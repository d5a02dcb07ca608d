#pragma once
// What the scheduled-task wizard shows of one task and writes back: the
// command line (TSchedTaskCommand), the schedule being edited
// (TScheduleForm) and the account page; how a task opens in them, how they
// are saved into it, and how its registration is answered; which task a new
// call opens and how a schedule is removed. The wizard's window
// (src/sched_tasks/ui/task_schedule_dialog.h) binds its controls to
// TSchedWizardForm, runs the pages and answers the questions. Main thread.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "sched_tasks/sched_task_command.h"
#include "engine/core/modal_result.h"
#include "scheduler/schedule_form.h"
#include "scheduler/wakers.h"

class TSchedConnection;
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
// That note with the waker found here.
QString AccountPageNote(bool anyUser, bool lingers);
// Whether the user's systemd manager stays without a session (linger); the
// marks lie in LingerDir.
bool UserLingers(const QString& user, const QString& lingerDir = QStringLiteral("/var/lib/systemd/linger"));

// "1st Schedule", "2nd Schedule" ... for the 0-based schedule W; "New
// schedule" below 0.
QString ScheduleTitle(int w);

// Whether a failed registration's code is the account's fault, so that the
// caller may ask again: from a failed logon to an account name that is not
// mapped, and with InvalidParameter also an invalid parameter.
bool IsAccountError(uint32_t code, bool invalidParameter);

// The delays of the schedule pages (random delay, delay after the event):
// the units of one shown in a value field and a unit list.
enum TDelayUnit { duHours, duMinutes, duSeconds };

struct TDelayShown {
  TDelayUnit Unit = duSeconds;
  int Value = 30;
  int Max = 599;
};
// Hours (up to 24) for whole hours or 12 hours and more, seconds (up to 599)
// below half an hour when not whole minutes, else minutes (up to 719).
TDelayShown ShowSeconds(uint32_t secs);
// What picking a unit by hand sets the field to: its maximum, value and step.
struct TDelayPreset {
  int Max = 0;
  int Value = 0;
  int Step = 1;
};
TDelayPreset DelayUnitPreset(TDelayUnit unit);
// The seconds a checked box with Value in Unit stands for; 0 when not checked.
uint32_t GetSeconds(bool enabled, int value, TDelayUnit unit);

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
  // The schedule pages of a new schedule starting at Start, cut to whole
  // minutes (ResetSchedule of schedule_form.h).
  void ResetSchedule(TDateTime start);
  // The wake-up schedule's event query back to its default.
  void ResetWakeUpQuery();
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

// A new task of the wizard.
struct TNewTaskRequest {
  TVkAction Kind = paBackup;
  bool Import = false;  // Task names the XML file to import
  QString Task;         // the task files, or the user, schedule or mail profile the task is for
  QString Options;
  QString TaskFolder;  // with its trailing "/"
  QString ProgramPath;
  TDateTime Now = 0;
};

// What starting a new task asks and shows; the wizard's window answers.
struct TNewTaskQuestions {
  // Yes or no to Question.
  std::function<bool(const QString& question)> Confirm;
  // A name, pre-filled in Name, in a window titled Title with Prompt; false when cancelled.
  std::function<bool(const QString& title, const QString& prompt, QString& name)> AskName;
  std::function<void(const QString& text)> ShowError;
};

// The task the wizard edits: a copy of a registered task (the folder's
// objects go with its next reading) or a new one, the wizard's own until it
// is registered or closed.
class TSchedWizardTask {
 public:
  TSchedWizardTask();
  ~TSchedWizardTask();
  TSchedWizardTask(const TSchedWizardTask&) = delete;
  TSchedWizardTask& operator=(const TSchedWizardTask&) = delete;

  bool IsOpen() const { return task_ != nullptr; }
  const QString& Name() const { return name_; }
  // Not yet registered.
  bool IsNew() const { return new_; }
  int ScheduleCount() const;
  // Opens a copy of the task at folder position Index of Connection; false when none is there.
  bool OpenCopy(const TSchedConnection& connection, int index);
  // Form::Fill and Form::Save on the open task.
  QString Fill(TSchedWizardForm& form, int w, bool showProgPage, TDateTime now);
  int Save(const TSchedWizardForm& form, int w, bool replaceW, const QString& programPath);
  // Registers the open task in Connection's folder with Account's user and
  // password, and closes it; a failure reads the folder again, so that the
  // folder drops the changes.
  TSchedRegistration Register(TSchedConnection& connection, const TSchedAccount& account);
  void Close();

 private:
  friend bool StartNewTask(TSchedWizardTask& task, TSchedConnection& connection, const TNewTaskRequest& request,
                           const TNewTaskQuestions& ask, int& w);
  std::unique_ptr<TWinTask> task_;
  QString name_;
  bool new_ = false;
};

// Opens Task for Request: the folder is read again; when a task of the
// proposed name exists, that task if the user chooses to edit it; else a new
// task named by the user (except for starters and alternating schedules,
// which keep the proposal), imported or prepared. False ends the wizard
// (cancelled, the folder unreadable, or the task not made, which Ask showed).
// W gets the schedule to edit, -1 for a new one.
bool StartNewTask(TSchedWizardTask& task, TSchedConnection& connection, const TNewTaskRequest& request,
                  const TNewTaskQuestions& ask, int& w);

// Removes schedule TrgIndex of the task at folder position Index of
// Connection and registers it again; a task that runs with a password asks
// it (AskPassword with the task's name; false cancels). mrOk, mrRetry when
// the password was refused, else mrCancel with the error to show, empty
// when there is nothing to say.
TSchedRegistration RemoveSchedule(TSchedConnection& connection, int index, int trgIndex,
                                  const std::function<bool(const QString& name, QString& password)>& askPassword);
