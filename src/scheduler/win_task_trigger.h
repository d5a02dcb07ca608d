#pragma once
// Triggers and actions of one scheduled task, with the program's units
// (seconds, masks, date-times) over the service's texts of the definition.
// A property that does not apply to the item's kind reads as 0, false or the
// empty text and ignores writes; a write outside its range is ignored. Items
// belong to their collection, the collections to their TWinTask, and every
// item reads and writes the definition the TWinTask holds.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/date_time.h"
#include "scheduler/task_definition.h"
#include "scheduler/task_texts.h"

enum TWinTaskTriggerType {
  ttEvent,
  ttTime,
  ttDaily,
  ttWeekly,
  ttMonthly,
  ttMonthlyDow,
  ttIdle,
  ttRegistration,
  ttBoot,
  ttLogon,
  ttSessionStateChange,
  ttCustom,
};

enum TWinTaskActionType { taExec, taCom, taMail, taMessage };

// The service's numbers of the kinds, and back (an unknown number is a
// custom trigger, an exec action).
int TriggerTypeNumber(TWinTaskTriggerType type);
TWinTaskTriggerType TriggerTypeOfNumber(int number);
int ActionTypeNumber(TWinTaskActionType type);
TWinTaskActionType ActionTypeOfNumber(int number);

class TWinTaskTrigger {
 public:
  TWinTaskTrigger(TTaskDefinition& def, int index);

  // Takes the trigger at Index of the definition: caches its kind and keeps
  // whether its start boundary carries a zone, so that writes keep the form.
  void SetTaskTrigger(int index);
  int Index() const { return index_; }
  // Start time now, and UserId as the logon user (of a logon trigger).
  void SetToDefault(const QString& userId);

  bool UseTimeZone = false;

  TDateTime StartTime() const;
  void SetStartTime(TDateTime value);
  TDateTime EndTime() const;
  void SetEndTime(TDateTime value);
  bool Enabled() const;
  void SetEnabled(bool value);
  QString Id() const;
  void SetId(const QString& value);
  uint32_t ExecutionTimeLimit() const;  // seconds
  void SetExecutionTimeLimit(uint32_t value);
  uint32_t Interval() const;  // repetition interval, seconds
  void SetInterval(uint32_t value);
  uint32_t Duration() const;  // repetition duration, seconds
  void SetDuration(uint32_t value);
  bool StopAtDurationEnd() const;
  void SetStopAtDurationEnd(bool value);
  uint32_t Delay() const;  // event, boot, logon
  void SetDelay(uint32_t value);
  uint32_t RandomDelay() const;  // time and calendar kinds
  void SetRandomDelay(uint32_t value);
  int16_t DaysInterval() const;  // daily; writes above 0
  void SetDaysInterval(int16_t value);
  int DaysOfWeek() const;  // weekly, monthly on weekdays; writes 1 to 127
  void SetDaysOfWeek(int value);
  int WeeksInterval() const;  // weekly; writes above 0
  void SetWeeksInterval(int value);
  // Monthly on weekdays: bit 4 is the last week. Writes 1 to 31 set the whole mask.
  int WeeksOfMonth() const;
  void SetWeeksOfMonth(int value);
  bool RunOnLastWeekOfMonth() const;
  void SetRunOnLastWeekOfMonth(bool value);
  // Monthly: bit 31 (a negative value) is the last day; writes above 0 set
  // days 1 to 31 and keep the last-day flag; 0 clears them when the flag is set.
  int32_t DaysOfMonth() const;
  void SetDaysOfMonth(int32_t value);
  bool RunOnLastDayOfMonth() const;
  void SetRunOnLastDayOfMonth(bool value);
  int MonthsOfYear() const;  // monthly kinds; writes 1 to 4095
  void SetMonthsOfYear(int value);
  QString LogonUserId() const;  // logon
  void SetLogonUserId(const QString& value);
  QString Subscription() const;  // event
  void SetSubscription(const QString& value);

  TWinTaskTriggerType TriggerType() const;
  QString TriggerTypeAsString() const;
  // The one-line description the lists and the wizard show.
  QString TriggerString(const TTaskTextFormats& formats) const;

 private:
  friend class TWinTaskTriggers;
  TTaskTrigger& T() const { return def_->Triggers[index_]; }
  bool Is(std::initializer_list<TWinTaskTriggerType> types) const;

  TTaskDefinition* def_;
  int index_;
  TWinTaskTriggerType type_ = ttCustom;
};

class TWinTaskTriggers {
 public:
  explicit TWinTaskTriggers(TTaskDefinition& def) : def_(&def) {}

  // Appends a trigger of Type to the definition and an item for it.
  TWinTaskTrigger* New(TWinTaskTriggerType type);
  // An item for the definition's trigger at Index.
  TWinTaskTrigger* Add(int index);
  // Removes every trigger of the definition, then the items.
  void ClearAll();
  // Removes the definition's trigger at Index, then its item. Index must be valid.
  void Remove(int index);
  // Drops the items; the definition keeps its triggers.
  void Clear() { items_.clear(); }
  int Count() const { return int(items_.size()); }
  TWinTaskTrigger* Items(int index) const { return items_[size_t(index)].get(); }

 private:
  TTaskDefinition* def_;
  std::vector<std::unique_ptr<TWinTaskTrigger>> items_;
};

class TWinTaskAction {
 public:
  TWinTaskAction(TTaskDefinition& def, int index);

  void SetTaskAction(int index);
  int Index() const { return index_; }

  TWinTaskActionType ActionType() const;
  QString ActionTypeAsString() const;
  QString Id() const;
  void SetId(const QString& value);
  // Exec actions only: ETaskSchedulerError on other kinds. ExecPath reads
  // without the surrounding double quotes.
  QString ExecPath() const;
  void SetExecPath(const QString& value);
  QString Arguments() const;
  void SetArguments(const QString& value);
  QString WorkingDirectory() const;
  void SetWorkingDirectory(const QString& value);

 private:
  friend class TWinTaskActions;
  TTaskAction& A() const { return def_->Actions[index_]; }
  TTaskAction& Exec() const;

  TTaskDefinition* def_;
  int index_;
  TWinTaskActionType type_ = taExec;
};

class TWinTaskActions {
 public:
  explicit TWinTaskActions(TTaskDefinition& def) : def_(&def) {}

  TWinTaskAction* New(TWinTaskActionType type);
  TWinTaskAction* Add(int index);
  void ClearAll();
  void Remove(int index);
  void Clear() { items_.clear(); }
  int Count() const { return int(items_.size()); }
  TWinTaskAction* Items(int index) const { return items_[size_t(index)].get(); }

 private:
  TTaskDefinition* def_;
  std::vector<std::unique_ptr<TWinTaskAction>> items_;
};
