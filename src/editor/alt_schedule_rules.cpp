/*
 * Turns a stored schedule into dialog values, presets the dependent fields when one changes, and
 * builds the schedule to store. Show must come first: it keeps the record that Result copies and
 * returns with the edits applied. RecurrenceChanged, StepsChanged and ModeChanged work on View in
 * between. A daily cycle of whole weeks follows the weekday, so its current step is today's number
 * and cannot be edited.
 */
#include "editor/alt_schedule_rules.h"

#include <algorithm>

#include "foundation/date_time.h"
#include "foundation/translation.h"
#include "program/value_texts.h"

namespace {
// Modes that store twice the steps shown: 4 steps become a NumZyk of 8.
bool IsTwoFull(int mode) { return mode == smDiff2 || mode == smIncr2; }

int StepsMaxOf(int recurrence) { return recurrence == 1 ? 366 : recurrence >= 2 ? 52 : 31; }
}  // namespace

// DayOfWeek counts from Sunday as 1: Sunday gives (1 + 5) % 7 + 1 = 7, Monday (2 + 5) % 7 + 1 = 1.
int TodayWeekdayNumber() { return (DayOfWeek(Date()) + 5) % 7 + 1; }

void TAltScheduleRules::SetSteps(int steps) {
  // StepsMax must be set before this call. Steps comes first because it is the limit for Current.
  View.Steps = std::clamp(steps, 1, View.StepsMax);
  View.Current = std::clamp(View.Current, 1, View.Steps);
}

void TAltScheduleRules::Show(const TSchedule& sched) {
  sched_ = sched;
  View = TAltScheduleView();
  View.Mode = sched.SchedMode;
  View.StepsMax = StepsMaxOf(sched.StepMode);
  SetSteps(IsTwoFull(sched.SchedMode) ? sched.NumZyk / 2 : sched.NumZyk);
  View.Current = 1;
  lastMode_ = sched.StepMode;
  View.Recurrence = sched.StepMode;
  View.FullDay = std::clamp(sched.FullZyk, 0, 6);
  if (sched.StepMode == 0) {
    View.CurrentEnabled = View.StepsEnabled = false;
  } else {
    View.CurrentEnabled = !(sched.StepMode == 1 && View.Steps % 7 == 0);
    View.Current = View.CurrentEnabled ? std::clamp(sched.AktZyk, 1, View.Steps) : TodayWeekdayNumber();
    View.StepsEnabled = true;
  }
  View.FullVisible = sched.SchedMode != smNormal && sched.NumZyk % 7 == 0;
  lastZyk_ = sched.LastZyk;
}

void TAltScheduleRules::RecurrenceChanged(int recurrence) {
  // Without this return, reporting the same choice again would overwrite the user's entries with
  // presets.
  if (recurrence == lastMode_) return;
  View.FullVisible = false;
  lastZyk_ = 1000;
  View.Recurrence = recurrence;
  if (recurrence == 0) {
    View.StepsEnabled = View.CurrentEnabled = false;
    View.Mode = smNormal;
  } else {
    if (recurrence == 1) {
      View.StepsMax = 366;
      View.Steps = 7;
      View.CurrentEnabled = false;
      View.Current = TodayWeekdayNumber();
      View.FullVisible = View.Mode != smNormal;
    } else {
      View.StepsMax = 52;
      View.Steps = 4;
      View.CurrentEnabled = true;
      View.Current = 1;
    }
    View.StepsEnabled = true;
  }
  lastMode_ = recurrence;
}

void TAltScheduleRules::StepsChanged(int steps) {
  SetSteps(steps);
  if (View.Recurrence == 0) return;
  // In a daily cycle, 14 steps show today's weekday, locked; 10 steps start at an editable 1.
  if (View.Recurrence == 1 && View.Steps % 7 == 0) {
    View.Current = TodayWeekdayNumber();
    View.CurrentEnabled = false;
  } else {
    View.Current = 1;
    View.CurrentEnabled = true;
  }
  View.FullVisible = View.Mode != smNormal && !View.CurrentEnabled;
}

void TAltScheduleRules::ModeChanged(int mode) {
  View.Mode = mode;
  View.StepsMax = 366;
  View.Steps = 7;
  View.CurrentEnabled = false;
  View.Current = TodayWeekdayNumber();
  View.FullVisible = mode != smNormal;
}

QString TAltScheduleRules::StartCaption() const { return Tr("On next ") + LongDayName(View.FullDay + 1); }

TSchedule TAltScheduleRules::Result() const {
  TSchedule s = sched_;
  s.StepMode = View.Recurrence;
  s.SchedMode = TSchedMode(std::clamp(View.Mode, 0, int(smIncr2)));
  s.NumZyk = View.Steps * (IsTwoFull(s.SchedMode) ? 2 : 1);
  s.AktZyk = s.NumZyk % 7 != 0 ? View.Current : TodayWeekdayNumber();
  s.FullZyk = s.StepMode == 1 ? View.FullDay : 0;
  // An immediate full backup is stored as zero in both fields; otherwise LastZyk is the loaded
  // value, or 1000 after a change of recurrence.
  if (View.FullVisible && View.Immediate) {
    s.WeekZyk = 0;
    s.LastZyk = 0;
  } else {
    s.LastZyk = lastZyk_;
  }
  // A shorter weekly cycle must not keep a week past its end.
  if (IsWeeklyCycle(s) && (s.WeekZyk < 0 || s.WeekZyk >= s.NumZyk / 7)) s.WeekZyk = 0;
  return s;
}
