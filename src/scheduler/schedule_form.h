#pragma once
// One schedule (trigger) of a task as the wizard's schedule pages show it, and
// the rules between the two: which cycle writes which kind, how a trigger
// opens in the controls and how the controls are written back into it.
// Plain values; any thread. The wizard's window binds its controls to
// TScheduleForm.
#include <QString>
#include <cstdint>

#include "scheduler/advanced_settings.h"
#include "scheduler/win_task.h"

// The cycles of the wizard, in the order of its list.
enum TScheduleCycle { scDaily, scWeekly, scMonthly, scOneTime, scLogon, scWakeUp };
inline constexpr int kScheduleCycles = 6;

// The weekday list of the monthly page holds Monday in bit 0 .. Sunday in
// bit 6; the service's mask holds Sunday in bit 0.
int DaysOfWeekToForm(int mask);
int DaysOfWeekFromForm(int mask);

// The bit of "Last" in the list of days of a month (after days 1 to 31).
inline constexpr uint32_t kFormLastDay = 0x80000000u;
inline constexpr int kAllMonths = 0xFFF;
// The default event query of a wake-up schedule.
QString DefaultWakeUpQuery();

struct TScheduleForm {
  int Cycle = scDaily;       // rgCycle
  bool Enabled = true;       // cbEnabled
  TDateTime Start = 0;       // every date and time picker (they are kept in step)
  bool EveryDay = true;      // rbEveryDay, else rbSkipDays
  int Days = 2;              // reDays, 2 to 99
  int Weeks = 1;             // reWeeks, 1 to 99
  int WeekDays = 2;          // cbMonday .. cbSunday as the service's mask (Sunday bit 0)
  bool DayOfMonth = true;    // rbDayOfMonth, else rbSpecialday
  uint32_t MonthDays = 1;    // ccMonthDays: day 1 bit 0 .. day 31 bit 30, "Last" bit 31
  int MonthStart = 1;        // ccMonthStart: "First" bit 0 .. "Last" bit 4
  int FormWeekdays = 1;      // ccWeekdays: Monday bit 0 .. Sunday bit 6
  int Months = kAllMonths;   // cbJan .. cbDec
  bool Random = false;       // cbRandom
  uint32_t RandomSecs = 30;  // reRandom with cbRndUnit
  bool Activate = true;      // cbActivate: the event schedules have a start
  bool DelayOn = false;      // cbDelay
  uint32_t DelaySecs = 30;   // reDelay with cbDelUnit
  QString LogonUser;         // laUser
  QString Query;             // wut: the event query
  TAdvancedSettings AdvSet;

  bool operator==(const TScheduleForm&) const = default;
};

// The kind a cycle writes: monthly by days or on weekdays as DayOfMonth says.
TWinTaskTriggerType CycleTriggerType(int cycle, bool dayOfMonth);

// The schedule pages of a new schedule starting at Start (cut to whole
// minutes by the caller): enabled, every day, Monday, day list kept, all
// months, delays of 30 seconds off, a start for the event kinds, no end, no
// repetition, no limit, on AC power only and stopping on battery.
void ResetSchedule(TScheduleForm& form, TDateTime start);

// Puts Trigger into Form. A trigger without a start shows Now cut to whole
// minutes. An end boundary opens as it is, also one that has passed; without
// one the end proposed is RegDate plus a year. Empty when the kind can be
// shown; else the error that refuses it (a logon trigger without a user, a
// kind no cycle writes).
QString ReadSchedule(TScheduleForm& form, const TWinTaskTrigger& trigger, TDateTime now, TDateTime regDate);

// The start a schedule stores: the day of the pickers and their time of day
// rounded to the minute; 0 (no start) for event kinds without Activate.
TDateTime ScheduleStart(const TScheduleForm& form);

// Writes Form into Trigger, whose kind is the cycle's. The end is the form's
// end date, or the start plus a minute when that is not after the start.
void WriteSchedule(const TScheduleForm& form, TWinTaskTrigger& trigger);

// The task settings the advanced options stand for.
void ReadTaskConditions(const TWinTask& task, TAdvancedSettings& advSet);
void WriteTaskConditions(const TAdvancedSettings& advSet, TWinTask& task);

// Stores the schedule W of Task from Form: a new one when W is below 0, W
// itself when it has the cycle's kind and ReplaceW is false, else W is
// deleted and a new one appended. Returns the index of the stored schedule.
int StoreSchedule(TWinTask& task, int w, bool replaceW, const TScheduleForm& form);
