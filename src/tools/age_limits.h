#pragma once
// The age window of restore, verify and clean-up runs: which file times pass,
// from the window's age mode, count and date. Dates are local days: a day
// starts at local midnight by the time-zone rules (TZ) and is compared with
// UTC file times in seconds since 1970. Any thread once TZ is set.
#include <QString>
#include <cstdint>

#include "foundation/date_time.h"

// Kind 0 every time; 1 before Limit; 2 from Limit on; 3 within the day
// starting at Limit (until End).
enum TAgeKind : int { akAll = 0, akOlder = 1, akSince = 2, akDay = 3 };

struct TAgeLimits {
  int Kind = akAll;
  int64_t Limit = 0;  // Unix seconds (UTC)
  int64_t End = 0;    // akDay: the next day's first second
  QString Text;       // "All files" or "Only files ..."
};

constexpr int kMinAgeCount = 1;
constexpr int kMaxAgeCount = 999;

// AgeMode 0 "All", 1 before Date, 2 since Date, 3/4 older/not older than
// Count days, 5/6 weeks, 7/8 months, 9/10 years (counted back from Today),
// 11 only Date. Count is clamped to 1..999; a mode out of range is 0.
TAgeLimits GetAgeLimits(int ageMode, int count, TDateTime date, TDateTime today);
// GetAgeLimits with today's date from the clock (Date()).
TAgeLimits GetAgeLimits(int ageMode, int count, TDateTime date);
// The clean-up's modes: 0 all, 1 to 4 older than Count days, weeks, months or
// years, 5 before Date, 6 since Date; any other mode is 0. RootDirs: the text
// begins "Only root directories ".
TAgeLimits GetCleanupAgeLimits(int ageMode, int count, TDateTime date, bool rootDirs, TDateTime today);

// Units of the security-copy age.
enum TSecCopyAgeUnit : int { suWeeks = 0, suMonths = 1, suYears = 2 };
// Local midnight of Today minus Count (1..999) weeks, calendar months or
// years (12 months), as Unix seconds.
int64_t GetSecCopyAgeLimit(int unit, int count, TDateTime today);

bool MatchesAge(const TAgeLimits& limits, int64_t unixTime);
// Seconds since 1970 (UTC) of local midnight at the start of Day.
int64_t LocalDayStart(TDateTime day);
