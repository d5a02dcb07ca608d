#include "tools/age_limits.h"

#include <gtest/gtest.h>

#include "support/time_zone.h"

namespace {

// "Only this date" passes the local day from its first second to its last,
// whatever the zone's offset or a summer-time change on that day.
TEST(RestoreAge, OnlyThisDateHoldsTheLocalDay) {
  struct {
    const char* zone;
    TDateTime date;
    int64_t first;  // the day's first second in UTC
    int64_t next;   // the next day's first second
  } cases[] = {
      {"UTC", EncodeDate(2024, 5, 1), 1714521600, 1714608000},
      {"Europe/Berlin", EncodeDate(2024, 5, 1), 1714514400, 1714600800},
      {"Europe/Berlin", EncodeDate(2024, 3, 31), 1711839600, 1711922400},  // 23 hours
      {"Europe/Berlin", EncodeDate(2024, 10, 27), 1729980000, 1730070000},  // 25 hours
  };
  for (const auto& c : cases) {
    TTimeZone zone(c.zone);
    const TAgeLimits a = GetAgeLimits(11, 1, c.date, EncodeDate(2024, 6, 1));
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.first));
    EXPECT_EQ(a.Kind, akDay);
    EXPECT_FALSE(MatchesAge(a, c.first - 1));
    EXPECT_TRUE(MatchesAge(a, c.first));
    EXPECT_TRUE(MatchesAge(a, c.next - 1));
    EXPECT_FALSE(MatchesAge(a, c.next));
  }
}

TEST(RestoreAge, CountsBackFromTodayByTheUnit) {
  TTimeZone zone("UTC");
  const TDateTime today = EncodeDate(2024, 3, 31);
  struct {
    int mode, count;
    TDateTime limit;
    int kind;
    const char* text;
  } cases[] = {
      {3, 1, EncodeDate(2024, 3, 30), akOlder, "Only files older than 1 day"},
      {4, 10, EncodeDate(2024, 3, 21), akSince, "Only files not older than 10 days"},
      {6, 2, EncodeDate(2024, 3, 17), akSince, "Only files not older than 2 weeks"},
      {7, 1, EncodeDate(2024, 2, 29), akOlder, "Only files older than 1 month"},  // no 31st: the last day
      {8, 13, EncodeDate(2023, 2, 28), akSince, "Only files not older than 13 months"},
      {9, 1, EncodeDate(2023, 3, 31), akOlder, "Only files older than 1 year"},
      {10, 0, EncodeDate(2023, 3, 31), akSince, "Only files not older than 1 year"},  // at least one
  };
  for (const auto& c : cases) {
    const TAgeLimits a = GetAgeLimits(c.mode, c.count, EncodeDate(2000, 1, 1), today);
    EXPECT_EQ(a.Kind, c.kind) << c.text;
    EXPECT_EQ(a.Limit, LocalDayStart(c.limit)) << c.text;
    EXPECT_EQ(a.Text, c.text);
    EXPECT_EQ(MatchesAge(a, a.Limit - 1), c.kind == akOlder) << c.text;
    EXPECT_EQ(MatchesAge(a, a.Limit), c.kind == akSince) << c.text;
  }
  const TAgeLimits before = GetAgeLimits(1, 1, EncodeDateTime(2024, 5, 1, 13, 0, 0, 0), today);
  EXPECT_EQ(before.Limit, 1714521600);  // the date's midnight, not its time of day
  EXPECT_TRUE(GetAgeLimits(2, 1, EncodeDate(2024, 5, 1), today).Text.startsWith("Only files since "));
  for (int mode : {0, 12, -1}) {
    const TAgeLimits all = GetAgeLimits(mode, 1, EncodeDate(2024, 5, 1), today);
    EXPECT_EQ(all.Text, "All files");
    EXPECT_TRUE(MatchesAge(all, 0));
    EXPECT_TRUE(MatchesAge(all, INT64_C(4102444800)));
  }
}

}  // namespace
