/*
 * Turns an age mode, count and date into a window of Unix seconds with a matching text, and tests
 * file times against it. GetAgeLimits and GetCleanupAgeLimits map their modes and wording onto one
 * shared AgeLimits, which works in whole local days and converts to UTC last. MatchesAge needs
 * just the result, so a window can be computed once and used for many files.
 */
#include "tools/age_limits.h"

#include <algorithm>

#include "foundation/file_time.h"
#include "foundation/format.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"

namespace {

TDateTime DayOf(TDateTime dt) {
  int y = 0, m = 0, d = 0;
  DecodeDate(dt, y, m, d);
  return EncodeDate(y, m, d);
}

// Day minus Months calendar months, the day of month kept where the month has it.
TDateTime MonthsBack(TDateTime day, int months) {
  int y = 0, m = 0, d = 0;
  DecodeDate(day, y, m, d);
  // Counting months from year 0 lets the division handle a change of year. 31 March 2024 less 1
  // month: 24290 - 1 = 24289, which is year 2024, month 2, and day 31 is cut to 29.
  int index = y * 12 + (m - 1) - months;
  y = index / 12;
  m = index % 12 + 1;
  return EncodeDate(y, m, std::min(d, DaysInMonth(y, m)));
}

QString UnitText(int mode, int n) {
  // Modes come in pairs: 3 and 4 give 0, 5 and 6 give 1, 7 and 8 give 2, 9 and 10 give 3.
  switch ((mode - 3) / 2) {
    case 0: return NumberWithNoun(Tr("day"), Tr("days"), n, true);
    case 1: return NumberWithNoun(Tr("week"), Tr("weeks"), n, true);
    case 2: return NumberWithNoun(Tr("month"), Tr("months"), n, true);
    default: return NumberWithNoun(Tr("year"), Tr("years"), n, true);
  }
}

}  // namespace

int64_t LocalDayStart(TDateTime day) {
  FILETIME ft;
  LocalDateTimeToFileTime(DayOf(day), ft);
  return FileTimeToUnixTime(ft);
}

namespace {

TAgeLimits AgeLimits(int ageMode, int count, TDateTime date, TDateTime today, const QString& only) {
  TAgeLimits a;
  const int n = std::clamp(count, kMinAgeCount, kMaxAgeCount);
  const TDateTime t = DayOf(today);
  TDateTime limit = t;
  switch (ageMode) {
    case 1:
      a.Kind = akOlder;
      limit = DayOf(date);
      a.Text = only + Format(Tr("older than %s"), {DateToStr(limit)});
      break;
    case 2:
      a.Kind = akSince;
      limit = DayOf(date);
      a.Text = only + Format(Tr("since %s"), {DateToStr(limit)});
      break;
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: {
      const bool older = ageMode % 2 == 1;
      a.Kind = older ? akOlder : akSince;
      if (ageMode <= 4) limit = t - n;
      else if (ageMode <= 6) limit = t - 7 * n;
      else if (ageMode <= 8) limit = MonthsBack(t, n);
      else limit = MonthsBack(t, 12 * n);
      a.Text = only + Format(older ? Tr("older than %s") : Tr("not older than %s"), {UnitText(ageMode, n)});
      break;
    }
    case 11:
      a.Kind = akDay;
      limit = DayOf(date);
      a.Text = only + Format(Tr("only this date %s"), {DateToStr(limit)});
      break;
    default:
      a.Kind = akAll;
      a.Text = Tr("All files");
      // Only fills the field: MatchesAge ignores the limits for akAll.
      limit = t + 2;
      break;
  }
  a.Limit = LocalDayStart(limit);
  // Taken from the next calendar day, as a local day can last 23 or 25 hours when the clock
  // changes.
  a.End = LocalDayStart(limit + 1);
  return a;
}

}  // namespace

TAgeLimits GetAgeLimits(int ageMode, int count, TDateTime date, TDateTime today) {
  return AgeLimits(ageMode, count, date, today, Tr("Only files "));
}

TAgeLimits GetCleanupAgeLimits(int ageMode, int count, TDateTime date, bool rootDirs, TDateTime today) {
  // The clean-up's modes as those above: days, weeks, months, years, before, since.
  static constexpr int kModes[] = {0, 3, 5, 7, 9, 1, 2};
  // The range test comes first to keep the index inside the table.
  const int mode = ageMode >= 0 && ageMode < 7 ? kModes[ageMode] : 0;
  return AgeLimits(mode, count, date, today, rootDirs ? Tr("Only root directories ") : Tr("Only files "));
}

int64_t GetSecCopyAgeLimit(int unit, int count, TDateTime today) {
  const int n = std::clamp(count, kMinAgeCount, kMaxAgeCount);
  const TDateTime t = DayOf(today);
  switch (unit) {
    case suWeeks: return LocalDayStart(t - 7 * n);
    case suMonths: return LocalDayStart(MonthsBack(t, n));
    // Any unit other than weeks and months counts as years.
    default: return LocalDayStart(MonthsBack(t, 12 * n));
  }
}

TAgeLimits GetAgeLimits(int ageMode, int count, TDateTime date) { return GetAgeLimits(ageMode, count, date, Date()); }

bool MatchesAge(const TAgeLimits& limits, int64_t unixTime) {
  switch (limits.Kind) {
    case akAll: return true;
    // The second at Limit itself belongs to akSince, so the two kinds split all times without gap
    // or overlap.
    case akOlder: return unixTime < limits.Limit;
    case akSince: return unixTime >= limits.Limit;
    case akDay: return unixTime >= limits.Limit && unixTime < limits.End;
    default: return false;
  }
}
