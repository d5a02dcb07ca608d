/*
 * Converts between a task's triggers and the plain form values that describe one schedule.
 * ReadSchedule fills a form from a trigger, and StoreSchedule goes the other way: it picks the
 * trigger kind from the cycle, reuses or recreates the trigger, then lets WriteSchedule fill it.
 * Settings that belong to the whole task travel separately through ReadTaskConditions and
 * WriteTaskConditions, so a caller needs both pairs to carry a complete TAdvancedSettings. Dates
 * are day counts whose fraction is the time of day, hence the factors 1440 and 86400.
 */
#include "scheduler/schedule_form.h"

#include <cmath>

#include "foundation/format.h"
#include "foundation/translation.h"

namespace {

constexpr double kMinute = 1.0 / 1440;

// The small addend, in minutes, keeps a time stored a hair below a whole minute from falling to
// the minute before.
TDateTime CutToMinutes(TDateTime t) { return std::floor(t * 1440 + 1e-7) / 1440; }

}  // namespace

// Sunday moves from bit 0 to bit 6 and the other days move down one: Monday 2 becomes 1, Sunday 1
// becomes 64.
int DaysOfWeekToForm(int mask) { return ((mask >> 1) | ((mask & 1) << 6)) & 127; }

// Inverse of DaysOfWeekToForm. The mask 127 drops Sunday's shifted bit 7 before it is put back as
// bit 0, so 64 becomes 1.
int DaysOfWeekFromForm(int mask) { return ((mask << 1) & 127) | ((mask >> 6) & 1); }

QString DefaultWakeUpQuery() {
  return QStringLiteral(
      "<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System[Provider[@Name='Microsoft-Windows-"
      "Kernel-Power'] and (EventID=107 or EventID=507)]]</Select></Query></QueryList>");
}

// An unknown cycle number falls into the default branch and counts as daily.
TWinTaskTriggerType CycleTriggerType(int cycle, bool dayOfMonth) {
  switch (cycle) {
    case scWeekly:
      return ttWeekly;
    case scMonthly:
      return dayOfMonth ? ttMonthly : ttMonthlyDow;
    case scOneTime:
      return ttTime;
    case scLogon:
      return ttLogon;
    case scWakeUp:
      return ttEvent;
    default:
      return ttDaily;
  }
}

// Assigning a fresh form gives every field not set here its member default, so the values to keep
// must be copied out first.
void ResetSchedule(TScheduleForm& form, TDateTime start) {
  const uint32_t monthDays = form.MonthDays;  // the day list keeps its checks
  const QString query = form.Query;
  form = TScheduleForm();
  form.MonthDays = monthDays;
  form.Query = query.isEmpty() ? DefaultWakeUpQuery() : query;
  form.Start = start;
  TAdvancedSettings& a = form.AdvSet;
  a.PowerOnly = true;
  a.StopBattery = true;
  a.MinutesInterval = 60;
  a.MinutesDuration = 480;
  a.MinutesLimit = 4320;
  a.EndDate = start;
}

// An unsupported kind returns before the form is touched. Otherwise only the fields of the
// trigger's own kind are overwritten; those of other cycles keep what the form held.
QString ReadSchedule(TScheduleForm& form, const TWinTaskTrigger& trigger, TDateTime now, TDateTime regDate) {
  const TWinTaskTriggerType type = trigger.TriggerType();
  const bool supported = type == ttEvent || type == ttTime || type == ttDaily || type == ttWeekly ||
                         type == ttMonthly || type == ttMonthlyDow || (type == ttLogon && !trigger.LogonUserId().isEmpty());
  if (!supported)
    return TryFormat(Tr("The trigger mode \"%s\" is not supported by Vaultkeep.\nDelete this schedule on the scheduler page "
                        "and add a new one!"),
                     {trigger.TriggerTypeAsString()});
  form.Enabled = trigger.Enabled();
  TDateTime start = trigger.StartTime();
  const bool hasStart = start >= 1;
  // The substitute start is for display. For event and logon kinds hasStart also clears Activate,
  // so that ScheduleStart gives 0 again on saving.
  if (!hasStart) start = CutToMinutes(now);
  form.Start = start;
  form.Activate = true;
  TAdvancedSettings& a = form.AdvSet;
  // The end opens as stored, so that saving it unchanged keeps it.
  const TDateTime end = trigger.EndTime();
  a.UseEndDate = end >= 1;
  // The proposed end is the last second of a day: with a registration on day 100 it is 23:59:59 of
  // day 465.
  a.EndDate = a.UseEndDate ? end : std::floor(regDate) + 366 - 1.0 / 86400;
  a.RepeatTask = trigger.Interval() != 0;
  if (a.RepeatTask) {
    a.MinutesInterval = int(trigger.Interval() / 60);
    a.MinutesDuration = int(trigger.Duration() / 60);
  }
  a.StopEndDuration = trigger.StopAtDurationEnd();
  a.UseLimit = trigger.ExecutionTimeLimit() != 0;
  if (a.UseLimit) a.MinutesLimit = int(trigger.ExecutionTimeLimit() / 60);
  const auto readDelay = [&form, &trigger] {
    form.DelayOn = trigger.Delay() != 0;
    if (form.DelayOn) form.DelaySecs = trigger.Delay();
  };
  switch (type) {
    case ttEvent:
      form.Cycle = scWakeUp;
      form.Query = trigger.Subscription();
      form.Activate = hasStart;
      readDelay();
      break;
    case ttTime:
      form.Cycle = scOneTime;
      form.Random = trigger.RandomDelay() != 0;
      if (form.Random) form.RandomSecs = trigger.RandomDelay();
      break;
    case ttDaily:
      form.Cycle = scDaily;
      form.EveryDay = trigger.DaysInterval() <= 1;
      if (!form.EveryDay) form.Days = trigger.DaysInterval();
      break;
    case ttWeekly:
      form.Cycle = scWeekly;
      form.Weeks = trigger.WeeksInterval();
      form.WeekDays = trigger.DaysOfWeek();
      break;
    case ttMonthly:
      form.Cycle = scMonthly;
      form.DayOfMonth = true;
      form.MonthDays = uint32_t(trigger.DaysOfMonth());
      form.Months = trigger.MonthsOfYear();
      break;
    case ttMonthlyDow:
      form.Cycle = scMonthly;
      form.DayOfMonth = false;
      form.MonthStart = trigger.WeeksOfMonth();
      form.FormWeekdays = DaysOfWeekToForm(trigger.DaysOfWeek());
      form.Months = trigger.MonthsOfYear();
      break;
    // Only a logon trigger that names a user gets here, as the check at the top refused the rest.
    default:  // logon of a user
      form.Cycle = scLogon;
      form.Activate = hasStart;
      form.LogonUser = trigger.LogonUserId();
      readDelay();
      break;
  }
  return {};
}

// Rounding can carry into the next day: 23:59:40 gives minute 1440, which is midnight of the
// following day.
TDateTime ScheduleStart(const TScheduleForm& form) {
  if ((form.Cycle == scLogon || form.Cycle == scWakeUp) && !form.Activate) return 0;
  const double day = std::floor(form.Start);
  return day + std::round((form.Start - day) * 1440) * kMinute;
}

// The switch follows the trigger's kind while ScheduleStart follows the form's cycle, so the two
// must agree; StoreSchedule sees to that. Empty day, week or month masks are replaced by a first
// choice.
void WriteSchedule(const TScheduleForm& form, TWinTaskTrigger& trigger) {
  const TAdvancedSettings& a = form.AdvSet;
  const TDateTime start = ScheduleStart(form);
  trigger.SetEnabled(form.Enabled);
  // Compared in whole seconds: the texts hold no less.
  if (a.UseEndDate)
    trigger.SetEndTime(std::llround(a.EndDate * 86400) > std::llround(start * 86400) ? a.EndDate : start + kMinute);
  else
    trigger.SetEndTime(0);
  trigger.SetStopAtDurationEnd(a.StopEndDuration);
  // Negative minutes are raised to 0 before the cast, which would otherwise wrap them to a huge
  // unsigned number.
  trigger.SetDuration(a.RepeatTask ? uint32_t(std::max(a.MinutesDuration, 0)) * 60 : 0);
  trigger.SetInterval(a.RepeatTask ? uint32_t(std::max(a.MinutesInterval, 0)) * 60 : 0);
  trigger.SetExecutionTimeLimit(a.UseLimit ? uint32_t(std::max(a.MinutesLimit, 0)) * 60 : 0);
  switch (trigger.TriggerType()) {
    case ttTime:
      trigger.SetRandomDelay(form.Random ? form.RandomSecs : 0);
      break;
    case ttDaily:
      trigger.SetDaysInterval(int16_t(form.EveryDay ? 1 : form.Days));
      break;
    case ttWeekly:
      trigger.SetWeeksInterval(form.Weeks);
      // Bit 1 is Monday in the service's order, so an empty choice becomes Monday.
      trigger.SetDaysOfWeek(form.WeekDays & 127 ? form.WeekDays & 127 : 2);
      break;
    case ttMonthly: {
      // "Last" is a flag of its own beside days 1 to 31.
      const bool last = form.MonthDays & kFormLastDay;
      uint32_t days = form.MonthDays & ~kFormLastDay;
      // Day 1 steps in only when nothing is checked; "Last" alone leaves the day mask 0 and relies
      // on the flag.
      if (!days && !last) days = 1;
      trigger.SetRunOnLastDayOfMonth(last);
      trigger.SetDaysOfMonth(int32_t(days));
      trigger.SetMonthsOfYear(form.Months & kAllMonths ? form.Months & kAllMonths : 1);
      break;
    }
    case ttMonthlyDow:
      trigger.SetWeeksOfMonth(form.MonthStart & 31 ? form.MonthStart & 31 : 1);
      // The fallback 1 is Monday in the form's order and is converted to the service's 2.
      trigger.SetDaysOfWeek(DaysOfWeekFromForm(form.FormWeekdays & 127 ? form.FormWeekdays & 127 : 1));
      trigger.SetMonthsOfYear(form.Months & kAllMonths ? form.Months & kAllMonths : 1);
      break;
    case ttEvent:
      trigger.SetSubscription(form.Query);
      trigger.SetDelay(form.DelayOn ? form.DelaySecs : 0);
      break;
    case ttLogon:
      trigger.SetLogonUserId(form.LogonUser);
      trigger.SetDelay(form.DelayOn ? form.DelaySecs : 0);
      break;
    default:
      break;
  }
  trigger.SetStartTime(start);
}

void ReadTaskConditions(const TWinTask& task, TAdvancedSettings& advSet) {
  const TWinTaskSettings& s = task.Settings();
  advSet.ReRun = s.RunIfMissed();
  advSet.PowerOnly = s.DisallowOnBatteries();
  advSet.StopBattery = s.StopOnBatteries();
  advSet.WakeUp = s.WakeToRun();
  advSet.NetworkOnly = s.RunOnlyIfNetwork();
}

void WriteTaskConditions(const TAdvancedSettings& advSet, TWinTask& task) {
  TWinTaskSettings& s = task.Settings();
  s.SetRunIfMissed(advSet.ReRun);
  s.SetDisallowOnBatteries(advSet.PowerOnly);
  s.SetStopOnBatteries(advSet.StopBattery);
  s.SetWakeToRun(advSet.WakeUp);
  s.SetRunOnlyIfNetwork(advSet.NetworkOnly);
}

// Replacing can change the index: with three schedules, replacing the first appends the new one
// and returns 2. Callers must go on with the returned index.
int StoreSchedule(TWinTask& task, int w, bool replaceW, const TScheduleForm& form) {
  const TWinTaskTriggerType type = CycleTriggerType(form.Cycle, form.DayOfMonth);
  TWinTaskTrigger* trigger = nullptr;
  if (w >= 0 && w < task.TriggerCount() && !replaceW && task.GetTrigger(w)->TriggerType() == type) {
    trigger = task.GetTrigger(w);
  } else {
    // An index past the end deletes nothing, so the form is simply added as a new schedule.
    if (w >= 0 && w < task.TriggerCount()) task.DeleteTrigger(w);
    trigger = task.NewTrigger(type);
  }
  WriteSchedule(form, *trigger);
  return trigger->Index();
}
