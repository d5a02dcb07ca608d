/*
 * Checks how a stored time period becomes the fields of the time slot editor and how edited fields
 * are stored back. TimeSlotFields reads a period, StoreTimeSlot writes one, and CancelTimeSlot
 * switches it off. Two further rules keep the From and To dates in order when either changes, and
 * the chosen mode decides which fields are shown.
 */
#include "editor/time_slot_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeSlotRules, ModesOfTheRunOpenAsAllAndCancelTurnsTheSlotOff) {
  TTimePeriod period;
  period.Dat1 = EncodeDate(2024, 3, 1);
  period.Dat2 = EncodeDate(2024, 3, 9);
  period.Days = 12;
  for (TTimeMode mode : {tmAll, tmUpdate, tmOff, tmError, tmPrompt}) {
    period.Mode = mode;
    EXPECT_EQ(TimeSlotFields(period).Choice, tmAll) << mode;
  }
  for (TTimeMode mode : {tmNewer, tmOlder, tmSpan, tmToday, tmLastDays, tmPrevDays}) {
    period.Mode = mode;
    EXPECT_EQ(TimeSlotFields(period).Choice, mode);
  }
  // Only the mode changes; the dates and the day count survive being switched off.
  CancelTimeSlot(period);
  EXPECT_EQ(period.Mode, tmOff);
  EXPECT_EQ(period.Dat1, EncodeDate(2024, 3, 1));
  EXPECT_EQ(period.Dat2, EncodeDate(2024, 3, 9));
  EXPECT_EQ(period.Days, 12);
}

TEST(TimeSlotRules, StoresWholeDaysAndMinutes) {
  TTimePeriod period;
  period.Dat1 = EncodeDate(2024, 3, 1);
  period.DayTime = EncodeTime(6, 0, 0, 0);
  TTimeSlotFields f = TimeSlotFields(period);
  EXPECT_EQ(f.From, EncodeDateTime(2024, 3, 1, 6, 0, 0, 0));
  EXPECT_EQ(f.Days, kMinSlotDays);  // an unset count opens at the field's least

  f.Choice = tmToday;
  f.From = EncodeDateTime(2024, 3, 2, 7, 45, 30, 0);
  f.To = EncodeDateTime(2024, 3, 5, 23, 59, 59, 999);
  f.Days = 30;
  f.TmRef = trBoth;
  // Parts finer than the stored unit are cut, not rounded: 7:45:30 becomes 7:45, and 5 March
  // 23:59:59.999 stays 5 March.
  StoreTimeSlot(f, period);
  EXPECT_EQ(period.Mode, tmToday);
  EXPECT_EQ(period.TmRef, trBoth);
  EXPECT_EQ(period.DayTime, EncodeTime(7, 45, 0, 0));
  EXPECT_EQ(period.Dat1, EncodeDate(2024, 3, 2));
  EXPECT_EQ(period.Dat2, EncodeDate(2024, 3, 5));
  EXPECT_EQ(period.Days, 30);
}

TEST(TimeSlotRules, ThePeriodNeverRunsBackwards) {
  // Only the From value carries a time of day. If To lies earlier, it moves to From's date without
  // the time; if From has to give way, it moves to 5 March and keeps 8:30.
  const TDateTime first = EncodeDateTime(2024, 3, 10, 8, 30, 0, 0);
  const TDateTime last = EncodeDate(2024, 3, 5);
  EXPECT_EQ(ToDateAfterFromChange(first, last), EncodeDate(2024, 3, 10));
  // Only dates count here: 8:30 on 10 March is not later than a To date of 10 March.
  EXPECT_EQ(ToDateAfterFromChange(first, EncodeDate(2024, 3, 10)), EncodeDate(2024, 3, 10));
  EXPECT_EQ(ToDateAfterFromChange(first, EncodeDate(2024, 4, 1)), EncodeDate(2024, 4, 1));
  EXPECT_EQ(FromDateAfterToChange(first, last), EncodeDateTime(2024, 3, 5, 8, 30, 0, 0));
  EXPECT_EQ(FromDateAfterToChange(first, EncodeDate(2024, 3, 10)), first);
}

TEST(TimeSlotRules, EachChoiceShowsItsFields) {
  EXPECT_EQ(TimeSlotShown(tmAll), TTimeSlotShow::Nothing);
  EXPECT_EQ(TimeSlotShown(tmNewer), TTimeSlotShow::FromDate);
  EXPECT_EQ(TimeSlotShown(tmOlder), TTimeSlotShow::ToDate);
  EXPECT_EQ(TimeSlotShown(tmSpan), TTimeSlotShow::Period);
  EXPECT_EQ(TimeSlotShown(tmToday), TTimeSlotShow::FromTime);
  EXPECT_EQ(TimeSlotShown(tmLastDays), TTimeSlotShow::Days);
  EXPECT_EQ(TimeSlotShown(tmPrevDays), TTimeSlotShow::Days);
}

}  // namespace
