/*
 * Carries one scheduled task between the service's folder and the wizard's form. TSchedWizardTask
 * owns a working copy, opened from the folder or made by StartNewTask; Fill spreads it over the
 * form, Save writes the form back into the copy, and Register hands the copy to the folder and
 * closes it whatever the result. The folder's objects go when it is read again, so code that asks
 * the user something in between works on a copy and fetches the folder or the task anew
 * afterwards.
 */
#include "sched_tasks/sched_wizard.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

#include "foundation/format.h"
#include "foundation/system_errors.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "program/value_texts.h"
#include "sched_tasks/sched_connection.h"
#include "scheduler/task_error.h"
#include "scheduler/task_service.h"

QString AccountPageNote(bool anyUser, TWaker waker, bool lingers) {
  if (!anyUser || waker != TWaker::Systemd || lingers) return {};
  return Tr("Without a session this task runs only when the user manager lingers (loginctl enable-linger).");
}

QString AccountPageNote(bool anyUser, bool lingers) {
  // The waker is looked up only for a task of any user; otherwise the note is empty whatever it
  // is.
  return AccountPageNote(anyUser, anyUser ? ChooseWaker() : TWaker::None, lingers);
}

bool UserLingers(const QString& user, const QString& lingerDir) {
  // The mark is a file named after the user. An empty name would test the directory itself and one
  // with a slash a path elsewhere, so both count as not lingering.
  return !user.isEmpty() && !user.contains(u'/') && QFileInfo(lingerDir + u'/' + user).exists();
}

QString ScheduleTitle(int w) {
  if (w < 0) return Tr("New schedule");
  return OrdinalText(w + 1) + Tr("Schedule");
}

namespace {

// The folder's own text of its failure, empty when it only repeats the
// system's text of the code: a failure is said once.
QString ServiceOwnText(const TWinTaskFolder& folder) {
  const int code = int(folder.ErrorCode());
  const QString own = folder.ErrorMessage();
  // Both forms of the code are compared, because a value such as 0x80070005 carries the system
  // code 5 in its low 16 bits, and the folder's message may be the text of either.
  return own == SystemErrorMessage(code) || own == SystemErrorMessage(code & 0xFFFF) ? QString() : own;
}

}  // namespace

TDelayShown ShowSeconds(uint32_t secs) {
  // Whole hours come first, so 7200 gives 2 hours and 0 gives 0 hours. From 12 hours on the rest
  // is dropped: 45000 seconds, which is 12.5 hours, shows as 12. Anything above 24 hours shows as
  // 24.
  if (secs % 3600 == 0 || secs >= 43200) return {duHours, int(std::min<uint32_t>(secs / 3600, 24)), 24};
  if (secs % 60 != 0 && secs < 1800) return {duSeconds, int(secs), 599};
  // Odd seconds are dropped here: 1830 shows as 30 minutes, and GetSeconds makes 1800 of that.
  // Below 43200 seconds the quotient is at most 719, so it fits the field.
  return {duMinutes, int(std::min<uint32_t>(secs / 60, 719)), 719};
}

TDelayPreset DelayUnitPreset(TDelayUnit unit) {
  // The maxima repeat those of ShowSeconds; change them together, or the field's range would
  // depend on how its unit was set.
  switch (unit) {
    case duHours:
      return {24, 1, 1};
    case duMinutes:
      return {719, 1, 10};
    default:
      return {599, 30, 10};
  }
}

uint32_t GetSeconds(bool enabled, int value, TDelayUnit unit) {
  // Tested before the cast, which would turn a negative value into a huge unsigned one. A zero in
  // a checked box means no delay, the same as an unchecked box.
  if (!enabled || value <= 0) return 0;
  return uint32_t(value) * (unit == duHours ? 3600 : unit == duMinutes ? 60 : 1);
}

bool IsAccountError(uint32_t code, bool invalidParameter) {
  // The low 16 bits hold the system code when it comes wrapped in a larger one: 0x8007052E gives
  // 1326, which is ERROR_LOGON_FAILURE.
  const uint32_t low = code & 0xFFFF;
  return (low >= ERROR_LOGON_FAILURE && low <= kWinErrNoneMapped) ||
         (invalidParameter && low == ERROR_INVALID_PARAMETER);
}

// A TDateTime counts days, so times 1440 makes minutes. The small addend keeps a whole minute
// stored slightly too low from falling back by one: 719.99999999 still gives 720, which is noon.
// The leading :: is needed, as the plain name would find this method and not the free function.
void TSchedWizardForm::ResetSchedule(TDateTime start) {
  ::ResetSchedule(Schedule, std::floor(start * 1440 + 1e-7) / 1440);
}

void TSchedWizardForm::ResetWakeUpQuery() { Schedule.Query = DefaultWakeUpQuery(); }

void TSchedWizardForm::Reset(TDateTime now) {
  Command.Switches = TSchedSwitches();
  Command.ActErr = 0;
  Command.Switches.IniFile.clear();
  ResetSchedule(now);
  // Must precede UpdateUserAccount, which reads it and then enters the running user for the
  // account and the logon schedule. Description, job name and trigger title are not reset here;
  // Fill sets them after its call of Reset.
  Account.LoggedUser = true;
  Account.RunLevel = false;
  Account.Password.clear();
  UpdateUserAccount();
}

void TSchedWizardForm::UpdateUserAccount() {
  if (Account.LoggedUser) Account.User = GetQualifiedUserName();
  Schedule.LogonUser = Account.User;
}

QString TSchedWizardForm::Fill(TWinTask& task, const QString& name, int w, bool showProgPage, TDateTime now) {
  Reset(now);
  JobName = name;
  Account.Description = task.Description();
  Account.LoggedUser = task.LogonType() == ltToken;
  UpdateUserAccount();
  Account.RunLevel = task.HighestRunLevel();
  int exec = task.IndexOfNextExecAction(0);
  // A task may have no exec action, for instance an imported one; the working folder and arguments
  // then read as empty, and Save adds the action.
  TWinTaskAction* action = exec >= 0 ? task.GetAction(exec) : nullptr;
  Command.Tasks.clear();
  Command.UserOptions.clear();
  Command.WorkDir = action ? TSchedTaskCommand::WorkDirOf(*action) : QString();
  const QString args = action ? action->Arguments() : QString();
  if (showProgPage) Command.ReadArguments(args);
  else if (Command.OpenedArguments.isEmpty()) Command.OpenedArguments = args;
  // Comes after UpdateUserAccount, which would put the running user in place of the task's own.
  Account.User = task.UserId();
  ReadTaskConditions(task, Schedule.AdvSet);
  // This changes the task and not the form: opening alone raises a compatibility level below
  // tcVista.
  if (task.Settings().Compatibility() < tcVista) task.Settings().SetCompatibility(DefaultCompatibility());
  // An index past the last schedule is treated like a negative one. The schedule then keeps what
  // Reset set, as a daily one, while account, command and conditions already come from the task.
  if (w < 0 || w >= task.TriggerCount()) {
    TriggerTitle = ScheduleTitle(-1);
    Schedule.Cycle = scDaily;
    return {};
  }
  TriggerTitle = ScheduleTitle(w);
  return ReadSchedule(Schedule, *task.GetTrigger(w), now, task.Date());
}

int TSchedWizardForm::Save(TWinTask& task, int w, bool replaceW, const QString& programPath) const {
  task.SetDescription(Account.Description);
  task.SetUserData(VkUserData(Command.VkAction, UserDataTask));
  const int exec = task.IndexOfNextExecAction(0);
  // Only the first exec action is written. Further actions are not touched.
  TWinTaskAction* action = exec >= 0 ? task.GetAction(exec) : task.NewAction(taExec);
  Command.WriteExecAction(*action, programPath);
  // Only the kind of logon goes into the task; user and password are handed over by
  // RegisterWizardTask.
  task.SetLogonType(Account.LoggedUser ? ltToken : ltPassword);
  task.SetHighestRunLevel(Account.RunLevel);
  WriteTaskConditions(Schedule.AdvSet, task);
  return StoreSchedule(task, w, replaceW, Schedule);
}

TSchedRegistration RegisterWizardTask(TWinTaskFolder& folder, const QString& name, TWinTask& task,
                                      const TSchedAccount& account) {
  TSchedRegistration reg;
  const int index = folder.RegisterTask(name, task, account.User, account.Password);
  if (index >= 0) {
    reg.Result = mrOk;
    reg.TaskNr = index;
    return reg;
  }
  const uint32_t code = folder.ErrorCode();
  // An invalid parameter also counts as an account error here, so the caller may ask for the
  // account again; DeleteTriggerFailure answers the same code with mrCancel.
  reg.Result = IsAccountError(code, true) ? mrRetry : mrCancel;
  const QString more = ServiceOwnText(folder);
  reg.Error = Tr("Could not create or modify scheduled task!") + u'\n' + SystemErrorMessage(int(code)) +
              (more.isEmpty() ? QString() : QStringLiteral(" - ") + more);
  return reg;
}

TSchedRegistration DeleteTriggerFailure(const TWinTaskFolder& folder) {
  TSchedRegistration reg;
  const uint32_t code = folder.ErrorCode();
  const QString more = ServiceOwnText(folder);
  if (IsAccountError(code, false)) {
    reg.Result = mrRetry;
    reg.Error = SystemErrorMessage(int(code)) + (more.isEmpty() ? QString() : QStringLiteral(" - ") + more) + u'\n' +
                Tr("Could not create or modify scheduled task!");
  } else {
    reg.Result = mrCancel;
    reg.Error = SystemErrorMessage(int(code)) + (more.isEmpty() ? QString() : QStringLiteral(" - \"") + more + u'"');
  }
  return reg;
}

void PrepareNewTask(TWinTask& task, TVkAction kind, const QString& taskText, const QString& options,
                    const QString& taskFolder, const QString& programPath, TDateTime now) {
  // No schedule is added here, which is why StartNewTask leaves the index at -1 for a prepared
  // task and Fill then starts a daily one.
  task.SetDescription(NewTaskDescription());
  task.SetAuthor(GetLogonUserName());
  // Fill reads this id into the account page, so a new task opens with the running user.
  task.SetUserId(GetQualifiedUserName());
  task.SetDate(now);
  task.SetUserData(VkUserData(kind, taskText));
  TWinTaskAction* action = task.NewAction(taExec);
  action->SetExecPath(QuoteTaskItem(programPath));
  action->SetWorkingDirectory(QString());
  action->SetArguments(NewTaskArguments(kind, taskText, options, taskFolder));
}

QString ImportTaskFile(TWinTask& task, const QString& fileName) {
  // Task documents are small; anything larger is no task.
  constexpr qsizetype kMaxXml = 4 << 20;
  QByteArray bytes;
  // A pipe or device at the name is never opened for reading (it could
  // hold the window for good).
  switch (const int code = ReadSmallFile(fileName, bytes, kMaxXml)) {
    case 0: break;
    case ERROR_FILE_TOO_LARGE: return Tr("The file is too large for a scheduled task.");
    case ERROR_OPEN_FAILED: return TryFormat(Tr("\"%s\" is not a regular file."), {fileName});
    default: return SystemErrorMessage(code);
  }
  const auto encoding = QStringConverter::encodingForData(bytes);
  // Without a byte-order mark the text is taken as UTF-8. Stateless makes a character cut off at
  // the end of the data an error, so a truncated file can be refused below.
  QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
  // The decoder returns a proxy that does its work on conversion to QString. Declared as auto, it
  // would leave hasError with nothing decoded yet to report on.
  const QString xml = decoder(bytes);
  if (decoder.hasError()) return Tr("The file holds no readable text.");
  try {
    task.SetXmlText(xml);
  } catch (const ETaskSchedulerError& e) {
    return e.Message();
  }
  return {};
}

QString VkActionProgramName(TVkAction kind) {
  if (kind == paSchedule) return QStringLiteral("VkPlaner");
  if (kind == paPostwarden) return QStringLiteral("Postwarden");
  return QStringLiteral("Vaultkeep");
}

TSchedWizardTask::TSchedWizardTask() = default;
// Defined here because destroying the unique_ptr needs TWinTask as a complete type.
TSchedWizardTask::~TSchedWizardTask() = default;

int TSchedWizardTask::ScheduleCount() const { return task_ ? task_->TriggerCount() : 0; }

bool TSchedWizardTask::OpenCopy(const TSchedConnection& connection, int index) {
  TWinTaskFolder* folder = connection.Folder();
  if (!folder || index < 0 || index >= folder->TaskCount()) return false;
  TWinRegisteredTask& registered = *folder->Tasks(index);
  // Reached only with a valid index, so a call that returns false leaves an earlier open task in
  // place.
  task_ = std::make_unique<TWinTask>(registered.Definition().Definition());
  task_->Refresh();
  name_ = registered.TaskName();
  new_ = false;
  return true;
}

QString TSchedWizardTask::Fill(TSchedWizardForm& form, int w, bool showProgPage, TDateTime now) {
  return task_ ? form.Fill(*task_, name_, w, showProgPage, now) : QString();
}

int TSchedWizardTask::Save(const TSchedWizardForm& form, int w, bool replaceW, const QString& programPath) {
  return task_ ? form.Save(*task_, w, replaceW, programPath) : -1;
}

TSchedRegistration TSchedWizardTask::Register(TSchedConnection& connection, const TSchedAccount& account) {
  TSchedRegistration reg;
  TWinTaskFolder* folder = connection.Folder();
  if (task_ && folder) {
    reg = RegisterWizardTask(*folder, name_, *task_, account);
    // The folder's objects drop the changes of a failed registration.
    if (reg.Result != mrOk) connection.RefreshFolder();
  } else {
    reg.Error = Tr("Scheduled tasks are not available on this computer!");
  }
  // Also closed after a failure: before another attempt on mrRetry the caller has to open and save
  // the task again.
  Close();
  return reg;
}

void TSchedWizardTask::Close() {
  task_.reset();
  new_ = false;
}

bool StartNewTask(TSchedWizardTask& task, TSchedConnection& connection, const TNewTaskRequest& request,
                  const TNewTaskQuestions& ask, int& w) {
  task.Close();
  QString name = ProposedTaskName(request.Kind, request.Task);
  // Read before the name is looked up, so that a task created meanwhile by another process is
  // found. A failure ends the call without a message.
  if (!connection.RefreshFolder()) return false;
  if (connection.IndexOfTask(name) >= 0) {
    if (!ask.Confirm(TryFormat(Tr("Task \"%s\" already exists - edit?"), {name}))) return false;
    // The question let the folder be read again: the task by its name.
    if (!task.OpenCopy(connection, connection.IndexOfTask(name))) return false;
    w = task.ScheduleCount() > 0 ? 0 : -1;
    return true;
  }
  if (request.Kind != paStarter && request.Kind != paSchedule) {
    // The name is passed by reference, so a refused one is offered again for correction. Only a
    // valid name or a cancel ends the loop.
    for (;;) {
      if (!ask.AskName(SetActionTexts(request.Kind).ActionText, Tr("Name of new scheduled task:"), name)) return false;
      const QString error = TaskNameError(name);
      if (error.isEmpty()) break;
      ask.ShowError(error);
    }
  }
  const QString failed = Tr("Error creating new scheduled task!") + QStringLiteral("\n- ");
  try {
    task.task_ = connection.Scheduler()->NewTask();
  } catch (const std::exception& e) {
    ask.ShowError(failed + QString::fromLocal8Bit(e.what()));
    return false;
  }
  task.new_ = true;
  task.name_ = name;
  w = -1;
  if (request.Import) {
    const QString error = ImportTaskFile(*task.task_, request.Task);
    if (!error.isEmpty()) {
      // Drops the task that was made but not filled, so that IsOpen is false after the failure.
      task.Close();
      ask.ShowError(failed + error);
      return false;
    }
    // An imported document can bring schedules of its own; the first is then edited instead of a
    // new one.
    if (task.ScheduleCount() > 0) w = 0;
  } else {
    PrepareNewTask(*task.task_, request.Kind, request.Task, request.Options, request.TaskFolder, request.ProgramPath,
                   request.Now);
  }
  return true;
}

TSchedRegistration RemoveSchedule(TSchedConnection& connection, int index, int trgIndex,
                                  const std::function<bool(const QString& name, QString& password)>& askPassword) {
  TSchedRegistration reg;
  TWinTaskFolder* folder = connection.Folder();
  if (!folder || index < 0 || index >= folder->TaskCount()) return reg;
  // A copy: the password window lets the folder be read again.
  TWinRegisteredTask& registered = *folder->Tasks(index);
  TWinTask task(registered.Definition().Definition());
  task.Refresh();
  const QString name = registered.TaskName();
  if (trgIndex < 0 || trgIndex >= task.TriggerCount() || !task.DeleteTrigger(trgIndex)) {
    reg.Error = TryFormat(Tr("Error deleting schedule %u"), {trgIndex + 1});
    return reg;
  }
  QString password;
  // A task with a token logon is registered with an empty password and without a question.
  const bool asked = task.LogonType() != ltToken;
  // A cancel returns the untouched result, mrCancel with an empty error, which tells the caller to
  // show nothing.
  if (asked && !askPassword(name, password)) return reg;
  // Fetched again because the earlier pointer may be stale once the password window has been open.
  if (!(folder = connection.Folder())) return reg;
  if (folder->RegisterTask(name, task, task.UserId(), password) >= 0) {
    reg.Result = mrOk;
    return reg;
  }
  // The folder holds the error, so the text is made before RefreshFolder reads it anew.
  reg = DeleteTriggerFailure(*folder);
  // Asking again makes sense only where a password was asked.
  if (!asked) reg.Result = mrCancel;
  connection.RefreshFolder();
  return reg;
}
