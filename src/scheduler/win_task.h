#pragma once
// One scheduled task's definition as the program sees it: registration data,
// principal, settings, user data, triggers and actions, with the program's
// types and units over the service's texts. TWinTask owns its definition;
// the settings, triggers and actions read and write it in place. Not
// copyable; one thread.
#include <QString>
#include <algorithm>
#include <memory>

#include "foundation/thread_priority.h"
#include "scheduler/task_definition.h"
#include "scheduler/task_texts.h"
#include "scheduler/win_task_trigger.h"

enum TLogonType { ltNone, ltPassword, ltS4U, ltToken, ltGroup, ltService, ltTokenPassword };
enum TWinTaskCompatibility { tcAT, tcXP, tcVista, tcWin7, tcWin10 };
enum TMultipleInstances { miParallel, miQueue, miIgnoreNew, miStopExisting };

// The level new tasks get on this system.
TWinTaskCompatibility DefaultCompatibility();

class TWinTaskIdleSettings {
 public:
  explicit TWinTaskIdleSettings(TTaskIdleSettings& idle) : idle_(&idle) {}

  uint32_t IdleDuration() const;  // seconds
  void SetIdleDuration(uint32_t value);
  uint32_t WaitTimeout() const;  // seconds
  void SetWaitTimeout(uint32_t value);
  bool RestartOnIdle() const { return idle_->RestartOnIdle; }
  void SetRestartOnIdle(bool value) { idle_->RestartOnIdle = value; }
  bool StopOnIdleEnd() const { return idle_->StopOnIdleEnd; }
  void SetStopOnIdleEnd(bool value) { idle_->StopOnIdleEnd = value; }

 private:
  TTaskIdleSettings* idle_;
};

class TWinTaskSettings {
 public:
  explicit TWinTaskSettings(TTaskDefSettings& settings) : s_(&settings), idle_(settings.Idle) {}

  TWinTaskIdleSettings& IdleSettings() { return idle_; }

  bool AllowDemandStart() const { return s_->AllowDemandStart; }
  void SetAllowDemandStart(bool value) { s_->AllowDemandStart = value; }
  bool AllowHardTerminate() const { return s_->AllowHardTerminate; }
  void SetAllowHardTerminate(bool value) { s_->AllowHardTerminate = value; }
  // Read values 0 to 3 are their own level, every other the newest.
  TWinTaskCompatibility Compatibility() const;
  void SetCompatibility(TWinTaskCompatibility value) { s_->Compatibility = value; }
  // Hours; -1 when expired tasks are kept (the empty text), 0 deletes at once.
  int DeleteExpiredTaskAfter() const;
  void SetDeleteExpiredTaskAfter(int hours);
  bool DisallowOnBatteries() const { return s_->DisallowStartIfOnBatteries; }
  void SetDisallowOnBatteries(bool value) { s_->DisallowStartIfOnBatteries = value; }
  // Hours; 0 is no limit.
  uint32_t ExecutionTimeLimit() const;
  void SetExecutionTimeLimit(uint32_t hours);
  bool Hidden() const { return s_->Hidden; }
  void SetHidden(bool value) { s_->Hidden = value; }
  TMultipleInstances MultipleInstances() const;
  void SetMultipleInstances(TMultipleInstances value) { s_->MultipleInstances = value; }
  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority value);
  uint32_t RestartCount() const { return uint32_t(std::max(s_->RestartCount, 0)); }
  void SetRestartCount(uint32_t value) { s_->RestartCount = int(std::min<uint32_t>(value, 999)); }
  uint32_t RestartInterval() const;  // minutes
  void SetRestartInterval(uint32_t minutes);
  bool RunIfMissed() const { return s_->StartWhenAvailable; }
  void SetRunIfMissed(bool value) { s_->StartWhenAvailable = value; }
  bool RunOnlyIfIdle() const { return s_->RunOnlyIfIdle; }
  void SetRunOnlyIfIdle(bool value) { s_->RunOnlyIfIdle = value; }
  bool RunOnlyIfNetwork() const { return s_->RunOnlyIfNetworkAvailable; }
  void SetRunOnlyIfNetwork(bool value) { s_->RunOnlyIfNetworkAvailable = value; }
  bool StopOnBatteries() const { return s_->StopIfGoingOnBatteries; }
  void SetStopOnBatteries(bool value) { s_->StopIfGoingOnBatteries = value; }
  bool WakeToRun() const { return s_->WakeToRun; }
  void SetWakeToRun(bool value) { s_->WakeToRun = value; }

 private:
  TTaskDefSettings* s_;
  TWinTaskIdleSettings idle_;
};

class TWinTask {
 public:
  // The collections start empty and SelectedAction at -1; Refresh fills them.
  explicit TWinTask(TTaskDefinition definition = {});
  TWinTask(const TWinTask&) = delete;
  TWinTask& operator=(const TWinTask&) = delete;

  // The definition as it stands, to register or store.
  const TTaskDefinition& Definition() const { return def_; }

  // Rebuilds the trigger and action items from the definition, in its order.
  void Refresh();

  TWinTaskAction* NewAction(TWinTaskActionType type);
  // True for an index outside the list (nothing changes) and after removing.
  bool DeleteAction(int index);
  // A trigger with its defaults: start now, UserId of the principal as logon user.
  TWinTaskTrigger* NewTrigger(TWinTaskTriggerType type);
  bool DeleteTrigger(int index);
  // The first exec action whose program file name is AppFilter (without
  // regard to case; the path's folder and quotes do not count); -1 when none.
  // Stored as SelectedAction.
  int IndexOfApp(const QString& appFilter);
  // The first exec action at FromIndex or after; -1 when none. Stored as SelectedAction.
  int IndexOfNextExecAction(int fromIndex);

  TWinTaskAction* GetAction(int index) const { return actions_.Items(index); }
  TWinTaskTrigger* GetTrigger(int index) const { return triggers_.Items(index); }
  int ActionCount() const { return actions_.Count(); }
  int TriggerCount() const { return triggers_.Count(); }
  int SelectedAction() const { return selectedAction_; }
  TWinTaskSettings& Settings() { return settings_; }
  const TWinTaskSettings& Settings() const { return settings_; }

  QString Author() const { return def_.RegistrationInfo.Author; }
  void SetAuthor(const QString& value) { def_.RegistrationInfo.Author = value; }
  QString Description() const { return def_.RegistrationInfo.Description; }
  void SetDescription(const QString& value) { def_.RegistrationInfo.Description = value; }
  QString Documentation() const { return def_.RegistrationInfo.Documentation; }
  void SetDocumentation(const QString& value) { def_.RegistrationInfo.Documentation = value; }
  TDateTime Date() const { return IsoTextToDate(def_.RegistrationInfo.Date); }
  void SetDate(TDateTime value) { def_.RegistrationInfo.Date = DateTimeToIsoText(value, false); }
  QString DateAsString(const TTaskTextFormats& formats) const { return DateTimeToText(Date(), formats); }
  QString DisplayName() const { return def_.Principal.DisplayName; }
  void SetDisplayName(const QString& value) { def_.Principal.DisplayName = value; }
  QString GroupId() const { return def_.Principal.GroupId; }
  void SetGroupId(const QString& value) { def_.Principal.GroupId = value; }
  QString Id() const { return def_.Principal.Id; }
  void SetId(const QString& value) { def_.Principal.Id = value; }
  QString UserId() const { return def_.Principal.UserId; }
  void SetUserId(const QString& value) { def_.Principal.UserId = value; }
  TLogonType LogonType() const;
  void SetLogonType(TLogonType value) { def_.Principal.LogonType = value; }
  bool HighestRunLevel() const { return def_.Principal.RunLevel == 1; }
  void SetHighestRunLevel(bool value) { def_.Principal.RunLevel = value ? 1 : 0; }
  QString UserData() const { return def_.Data; }
  void SetUserData(const QString& value) { def_.Data = value; }
  // The whole definition as XML. Reading raises ETaskSchedulerError when a
  // text cannot be kept in XML; writing raises it for a text that is not a
  // task document and leaves the definition as it was, else replaces the
  // definition and refreshes.
  QString XmlText() const;
  void SetXmlText(const QString& xml);
  QString CompatibilityAsString() const;

 private:
  TTaskDefinition def_;
  TWinTaskSettings settings_;
  TWinTaskTriggers triggers_;
  TWinTaskActions actions_;
  int selectedAction_ = -1;
};
