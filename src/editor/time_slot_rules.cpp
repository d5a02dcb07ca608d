/*
 * Turns a stored TTimePeriod into the dialog's fields and back, and keeps the two dates in order
 * while one of them is edited. Both directions clamp the days and turn a mode outside tmNewer to
 * tmPrevDays into tmAll. Dates are cut to whole days by DayOf before they are compared or stored.
 */
#include "editor/time_slot_rules.h"

#include <algorithm>

namespace {

constexpr int64_t kMSecsPerDay = 86400000;

// The day of Dt, robust against a time of day that rounds to midnight.
TDateTime DayOf(TDateTime dt) {
  const int64_t ms = DateTimeToMSecs(dt);
  // Integer division cuts toward zero, so a negative value is shifted first to round down: -1 ms
  // gives day -1, not day 0.
  return TDateTime((ms >= 0 ? ms : ms - kMSecsPerDay + 1) / kMSecsPerDay);
}

TDateTime TimeOfDay(TDateTime dt) {
  int hour = 0, min = 0, sec = 0, msec = 0;
  DecodeTime(dt, hour, min, sec, msec);
  return EncodeTime(hour, min, sec, msec);
}

}  // namespace

TTimeSlotFields TimeSlotFields(const TTimePeriod& period) {
  TTimeSlotFields f;
  f.Choice = period.Mode >= tmNewer && period.Mode <= tmPrevDays ? period.Mode : tmAll;
  f.TmRef = period.TmRef;
  f.Days = std::clamp(period.Days, kMinSlotDays, kMaxSlotDays);
  f.From = DayOf(period.Dat1) + TimeOfDay(period.DayTime);
  f.To = DayOf(period.Dat2);
  return f;
}

void StoreTimeSlot(const TTimeSlotFields& fields, TTimePeriod& period) {
  period.Dat1 = DayOf(fields.From);
  period.Dat2 = DayOf(fields.To);
  int hour = 0, min = 0, sec = 0, msec = 0;
  DecodeTime(fields.From, hour, min, sec, msec);
  period.DayTime = EncodeTime(hour, min, 0, 0);
  period.Days = std::clamp(fields.Days, kMinSlotDays, kMaxSlotDays);
  period.Mode = fields.Choice >= tmNewer && fields.Choice <= tmPrevDays ? fields.Choice : tmAll;
  period.TmRef = fields.TmRef;
}

void CancelTimeSlot(TTimePeriod& period) { period.Mode = tmOff; }

TTimeSlotShow TimeSlotShown(TTimeMode choice) {
  switch (choice) {
    case tmNewer: return TTimeSlotShow::FromDate;
    case tmOlder: return TTimeSlotShow::ToDate;
    case tmSpan: return TTimeSlotShow::Period;
    case tmToday: return TTimeSlotShow::FromTime;
    case tmLastDays:
    case tmPrevDays: return TTimeSlotShow::Days;
    default: return TTimeSlotShow::Nothing;
  }
}

// Equal days leave the last date alone, whatever time of day From carries; a pushed date lands on
// midnight.
TDateTime ToDateAfterFromChange(TDateTime from, TDateTime to) { return DayOf(to) < DayOf(from) ? DayOf(from) : to; }

// The pulled date keeps From's time of day, which StoreTimeSlot saves as DayTime.
TDateTime FromDateAfterToChange(TDateTime from, TDateTime to) {
  return DayOf(from) > DayOf(to) ? DayOf(to) + TimeOfDay(from) : from;
}
