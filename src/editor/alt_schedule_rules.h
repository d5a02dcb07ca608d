#pragma once
// The rules of the alternating schedule dialog over a slot's TSchedule: what
// the dialog shows of the record, how a new recurrence, step count or backup
// mode presets the other fields, and the record written back on OK. Today's
// weekday comes from the program's clock. Main thread.
#include <QString>

#include "program/auto_task.h"

// What the dialog's controls show.
struct TAltScheduleView {
  int Recurrence = 0;  // rgSched: 0 "None", 1 "Daily", 2 "Weekly", 3 "1 per week"
  int Mode = smNormal;  // rgMode: a TSchedMode
  int Steps = 1;  // reZyklus, the steps as entered (half the stored count for the "2x" modes)
  int StepsMax = 31;
  int Current = 1;  // reAktZyk, 1 to Steps
  bool CurrentEnabled = false;
  bool StepsEnabled = false;  // reZyklus, its up-down and rgMode
  int FullDay = 0;  // cbFull, 0 Monday .. 6 Sunday
  bool FullVisible = false;  // gbFull and gbStart
  bool Immediate = true;  // rbImmediate, else rbSched
};

// Today's weekday, 1 Monday .. 7 Sunday.
int TodayWeekdayNumber();

class TAltScheduleRules {
 public:
  // The view of Sched, which becomes the record being edited.
  void Show(const TSchedule& sched);
  // A recurrence chosen (nothing when it is the one shown last).
  void RecurrenceChanged(int recurrence);
  // The steps per cycle typed or stepped.
  void StepsChanged(int steps);
  // A backup mode chosen.
  void ModeChanged(int mode);
  // "On next " and the weekday of the full backup.
  QString StartCaption() const;
  // OK: the record from the view.
  TSchedule Result() const;

  TAltScheduleView View;

 private:
  void SetSteps(int steps);

  TSchedule sched_;
  int lastMode_ = 0;
  int lastZyk_ = 1000;
};
