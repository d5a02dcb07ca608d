#pragma once
// The advanced options of a schedule as the wizard edits them: end date,
// repetition, time limit and conditions, with the rules by which a number of
// minutes is shown as a value and a unit. Plain values; any thread.
#include "foundation/date_time.h"

struct TAdvancedSettings {
  bool UseEndDate = false;       // the schedule expires
  bool RepeatTask = false;       // repeat after each start
  bool StopEndDuration = false;  // stop running instances at the end of the repetition
  bool UseLimit = false;         // stop the task after MinutesLimit
  bool ReRun = false;            // run soon after a missed start
  bool PowerOnly = false;        // start only on AC power
  bool StopBattery = false;      // stop on switching to battery power
  bool WakeUp = false;           // wake the computer to run
  bool NetworkOnly = false;      // start only with a network
  TDateTime EndDate = 0;         // whole minutes
  int MinutesLimit = 0;
  int MinutesInterval = 0;
  int MinutesDuration = 0;

  bool operator==(const TAdvancedSettings&) const = default;
};

// The units of the repetition boxes (hours, minutes) and of the limit box
// (days, hours, minutes), by what they count.
enum TTimeUnit { tuDays, tuHours, tuMinutes };

struct TUnitValue {
  TTimeUnit Unit = tuHours;
  int Value = 0;
  int Max = 0;
};

// A repetition interval or duration as it opens: minutes (up to 1439) when
// not whole hours, else hours (up to 167).
TUnitValue RepeatUnitValue(int minutes);
// A time limit as it opens: days (up to 365) for whole days or a week and
// more, minutes (up to 1439) below a day when not whole hours, else hours
// (up to 167).
TUnitValue LimitUnitValue(int minutes);

// What picking a unit sets its field to.
struct TUnitPreset {
  int Max = 0;
  int Value = 0;
  int Step = 1;
};
TUnitPreset RepeatUnitPreset(TTimeUnit unit);
TUnitPreset LimitUnitPreset(TTimeUnit unit);

// Value of Unit in minutes.
int UnitMinutes(TTimeUnit unit, int value);

// The end date a schedule without one proposes: Today plus a year (366 days
// in a leap year) at 12:00.
TDateTime DefaultEndDate(TDateTime today);
