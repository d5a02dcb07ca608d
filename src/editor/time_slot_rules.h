#pragma once
// The rules of the time slot dialog: the choice a record opens with, the
// fields each choice shows, a period that never runs backwards, and the
// record stored from the fields. Plain data; any thread.
#include "foundation/date_time.h"
#include "task/time_period.h"

// What the dialog's fields hold; Choice is one of tmAll to tmPrevDays.
struct TTimeSlotFields {
  TTimeMode Choice = tmAll;
  TTimeRef TmRef = trModify;
  int Days = 1;
  TDateTime From = 0;  // a date with the time of day
  TDateTime To = 0;
};

// Which fields a choice shows beside its button.
enum class TTimeSlotShow { Nothing, FromDate, ToDate, Period, FromTime, Days };

constexpr int kMinSlotDays = 1;
constexpr int kMaxSlotDays = 9999;

// The modes the command line and the run set open as "All".
TTimeSlotFields TimeSlotFields(const TTimePeriod& period);
// OK: whole days for the dates, the time of day without seconds.
void StoreTimeSlot(const TTimeSlotFields& fields, TTimePeriod& period);
// Cancel: the slot is off, the rest stays.
void CancelTimeSlot(TTimePeriod& period);
TTimeSlotShow TimeSlotShown(TTimeMode choice);
// A moved first date pushes the last one along, a moved last date pulls the
// first one back; each answers the other date.
TDateTime ToDateAfterFromChange(TDateTime from, TDateTime to);
TDateTime FromDateAfterToChange(TDateTime from, TDateTime to);
