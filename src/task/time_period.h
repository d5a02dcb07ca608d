#pragma once
// The time slot that selects files by their modification or creation date.
#include "foundation/date_time.h"

enum TTimeMode { tmAll, tmNewer, tmOlder, tmSpan, tmToday, tmLastDays, tmPrevDays, tmUpdate, tmOff, tmError, tmPrompt };
enum TTimeRef { trModify, trCreate, trBoth };  // which file time is tested

struct TTimePeriod {
  TTimeMode Mode = tmAll;
  TTimeRef TmRef = trModify;
  int Days = 0;
  TDateTime DayTime = 0;  // time of day
  TDateTime Dat1 = 0;
  TDateTime Dat2 = 0;
};

// The template of new source entries: all files, modification time, 06:00,
// from four years ago (1461 days) to today.
TTimePeriod NewPeriod();
