#pragma once
// One automatic-backup slot: a task file bound to a start mode, the status
// window's behaviour, the run's priority and an alternating schedule, with the
// run state kept between program starts. Each slot is one section of the
// program INI ("AutoTask" + index). Main thread.
#include <QString>
#include <cstdint>

#include "foundation/date_time.h"
#include "program/interaction.h"

class TMemIniFile;
class TUnicodeIniFile;

// Start modes in the order the schedule page lists them.
enum TAutoStart : uint8_t { asNone, asLogon, asDaily, asDailyAt, asLogoff, asWeekly, asWeekDay, asByRequest };

// How successive runs alternate: each run uses the task's own mode, or full
// backups alternate with differential or incremental ones (the "2" forms put a
// second full backup in the middle of the cycle).
enum TSchedMode : uint8_t { smNormal, smDiff, smIncr, smDiff2, smIncr2 };

struct TSchedule {
  int32_t StepMode = 0;  // 0 none, 1 daily change, 2 daily runs changing weekly, 3 weekly change
  int32_t LastZyk = 1000;  // step of the last successful run; 1000 none yet, 0 start with a full backup now
  int32_t AktZyk = 1;      // current step from 1; weekday 1..7 of the last run in a weekly cycle
  int32_t WeekZyk = 0;     // week within a weekly cycle, from 0
  int32_t NumZyk = 1;      // cycle length: days (StepMode 1) or weeks
  int32_t FullZyk = 0;     // weekday of the full backup in a weekly cycle, 0 Monday
  TSchedMode SchedMode = smNormal;
};

// StepMode 1 with a length of whole weeks: positions are 7 * WeekZyk + weekday.
bool IsWeeklyCycle(const TSchedule& s);

// Days since 0001-01-01 counted from 1 (1899-12-30 is 693594) of the date of Dt.
int64_t DateNumber(TDateTime dt);

class TAutoTask {
 public:
  TAutoTask() { Reset(); }
  // TaskName := the file name of AName without folder and extension.
  explicit TAutoTask(const QString& aName);

  // The reset values of every field but TaskName and TaskPath.
  void Reset();
  // Reads the section Sekt. Values that break the slot's invariants (an
  // unknown mode, priority or status-window behaviour, a schedule that does
  // not fit its cycle, a time of day outside the day) are reset; the result
  // then says what was reset (empty when everything was sound).
  QString LoadFromIni(const TMemIniFile& ini, const QString& sekt);
  // Writes the whole section (emptied first). A slot without task is reset first.
  void SaveToIni(TUnicodeIniFile& ini, const QString& sekt);
  // ErrStatus := ExitCode and "ErrorStatus"; the cycle position and the times only when BuSucceeded.
  void SaveScheduleToIni(TUnicodeIniFile& ini, const QString& sekt, int exitCode, bool buSucceeded);

  // The bit of Dt's weekday (Monday bit 0) is set in WeekDay.
  bool WeekdayInSchedule(TDateTime dt) const;
  bool IsActive() const { return BuProcess != asNone; }
  // The next start in words ("On next logon", "Today at 08:00", ...); empty for a free slot.
  QString GetScheduleDesc() const;
  // The start mode in words as the schedule lists show it ("Always on logon",
  // "At 08:00 on Mo,Tu", ...), the time of NextTime in TimeFormat.
  QString GetScheduleText(const QString& timeFormat) const;
  // The alternating schedule in words, lines separated by CR LF.
  QString GetScheduleInfo() const;
  // The alternating schedule as a short code ("D7-I", "W4", "DW12-D2"); empty without one.
  QString GetAltSchedDesc() const;

  TAutoStart BuProcess;
  uint8_t ThPr;  // thread priority 0 idle .. 3 normal .. 6 time-critical
  TInteraction AutoEnd;
  int32_t ErrStatus;  // exit code of the last automatic run
  TSchedule SchedProps;
  int32_t WeekDay;  // bit 0 Monday .. bit 6 Sunday
  bool RunIfMissed;
  TDateTime LastTime;  // start of the last successful run; 0 never
  TDateTime NextTime;  // next planned start
  QString TaskName;
  QString TaskPath;  // empty = free slot
};

// The section name of slot Index: "AutoTask" + Index.
QString AutoTaskSection(int index);
