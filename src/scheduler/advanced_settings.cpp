/*
 * Turns a count of minutes into the value, unit and maximum an input field shows, and back through
 * UnitMinutes, keeping no state.
 */
#include "scheduler/advanced_settings.h"

#include <QDate>
#include <cmath>

namespace {

constexpr int kDay = 1440;
constexpr int kWeek = 7 * kDay;

}  // namespace

TUnitValue RepeatUnitValue(int minutes) {
  // 90 stays 90 minutes, 120 becomes 2 hours, 0 becomes 0 hours.
  if (minutes % 60 != 0) return {tuMinutes, minutes, 1439};
  return {tuHours, minutes / 60, 167};
}

TUnitValue LimitUnitValue(int minutes) {
  // From a week on, the division drops the remainder: 10100 minutes give 7 days. 0 gives 0 days.
  if (minutes % kDay == 0 || minutes >= kWeek) return {tuDays, minutes / kDay, 365};
  if (minutes % 60 != 0 && minutes < kDay) return {tuMinutes, minutes, 1439};
  return {tuHours, minutes / 60, 167};
}

TUnitPreset RepeatUnitPreset(TTimeUnit unit) {
  return unit == tuMinutes ? TUnitPreset{1439, 30, 10} : TUnitPreset{167, 1, 1};
}

TUnitPreset LimitUnitPreset(TTimeUnit unit) {
  switch (unit) {
    case tuDays:
      return {3650, 3, 1};
    case tuHours:
      return {167, 6, 1};
    case tuMinutes:
      break;
  }
  return {1439, 30, 10};
}

int UnitMinutes(TTimeUnit unit, int value) {
  return unit == tuDays ? value * kDay : unit == tuHours ? value * 60 : value;
}

TDateTime DefaultEndDate(TDateTime today) {
  // TDateTime counts days, so floor drops the time of day and 0.5 below adds noon.
  const TDateTime day = std::floor(today);
  int year = 0, month = 0, dayOfMonth = 0;
  DecodeDate(day, year, month, dayOfMonth);
  return day + (QDate::isLeapYear(year) ? 366 : 365) + 0.5;
}
