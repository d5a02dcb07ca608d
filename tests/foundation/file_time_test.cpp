#include "foundation/file_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {
// Sets TZ for the life of the object.
class TZone {
 public:
  explicit TZone(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

FILETIME FromUnix(int64_t s) { return UnixTimespecToFileTime(s, 0); }
}  // namespace

TEST(FileTime, UnixAndDateTimeConversions) {
  EXPECT_EQ(DateTimeToUnixTime(25569.5), 43200);
  EXPECT_DOUBLE_EQ(UnixTimeToDateTime(86400), 25570.0);
  FILETIME ft;
  UnixTimeToFileTime(1700000000, ft);
  EXPECT_EQ(FileTimeToUnixTime(ft), 1700000000);
  EXPECT_EQ(FileTimeToInt64(ft), uint64_t(1700000000) * 10000000 + kFileTimeUnixEpoch);
  EXPECT_DOUBLE_EQ(FileDateToDateTimeSafe(0), EncodeDate(1980, 1, 1));
}

TEST(FileTime, HeaderTimesAreCutToWholeSecondsAndNeverLaterThanTheFile) {
  const struct {
    int64_t seconds, nanoseconds;
    uint32_t header;
  } cases[] = {
      {1700000000, 0, 1700000000},          {1700000000, 499999999, 1700000000},
      {1700000000, 700000000, 1700000000},  {1700000000, 999999900, 1700000000},
      {-5, 0, 0},                           {int64_t(UINT32_MAX) + 10, 0, UINT32_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HeaderUnixTime(UnixTimespecToFileTime(c.seconds, c.nanoseconds)), c.header) << c.seconds << "." << c.nanoseconds;
}

TEST(FileTime, InvalidValuesNeverCrash) {
  const FILETIME topBit = Int64ToFileTime(0x8000000000000001ULL);
  const FILETIME year10000 = Int64ToFileTime(2650467744000000000ULL);
  for (const FILETIME& ft : {topBit, year10000}) {
    TDateTime dt;
    EXPECT_FALSE(IsValidFileTime(ft));
    EXPECT_FALSE(FileTimeToDateTimeChecked(ft, dt));
    EXPECT_FALSE(FileTimeToLocalDateTime(ft, dt));
    EXPECT_EQ(FileTimeToStr(ft), QStringLiteral("???"));
    EXPECT_EQ(FileTimeToLocalDosTime(ft), -1);
    EXPECT_EQ(FileTimeToDosTime(ft), 0);
    EXPECT_DOUBLE_EQ(FileTimeToLocalDateTimeDef(ft), EncodeDate(1980, 1, 1));
  }
  const FILETIME zero{};
  TDateTime dt;
  EXPECT_TRUE(FileTimeToDateTimeChecked(zero, dt));
  EXPECT_DOUBLE_EQ(dt, EncodeDate(1601, 1, 1));
  const FILETIME lastValid = Int64ToFileTime(2650467744000000000ULL - 1);
  EXPECT_TRUE(FileTimeToDateTimeChecked(lastValid, dt));
  int y, m, d;
  DecodeDate(dt, y, m, d);
  EXPECT_EQ(y, 9999);
}

TEST(FileTime, LocalRoundTripAcrossBerlinDaylightSavingChanges2024) {
  TZone tz("Europe/Berlin");
  // 2024-03-31 01:00 UTC and 2024-10-27 01:00 UTC are the changes.
  const int64_t spring = 1711846800, autumn = 1729990800;
  for (int64_t change : {spring, autumn}) {
    for (int64_t delta = -7200; delta <= 7200; delta += 900) {
      // The repeated local hour of autumn maps back to its first occurrence.
      if (change == autumn && delta >= 0 && delta < 3600) continue;
      FILETIME ft = UnixTimespecToFileTime(change + delta, 0), back;
      TDateTime local;
      ASSERT_TRUE(FileTimeToLocalDateTime(ft, local));
      LocalDateTimeToFileTime(local, back);
      EXPECT_EQ(FileTimeToInt64(back), FileTimeToInt64(ft)) << change << " " << delta;
    }
  }
  TDateTime local;
  FileTimeToLocalDateTime(FromUnix(spring - 1), local);
  EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), local), QStringLiteral("01:59:59"));
  FileTimeToLocalDateTime(FromUnix(spring), local);
  EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), local), QStringLiteral("03:00:00"));
  FileTimeToLocalDateTime(FromUnix(autumn), local);
  EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), local), QStringLiteral("02:00:00"));
  // Historical rules: a winter date keeps +1, a summer date +2.
  FileTimeToLocalDateTime(FromUnix(1704067200), local);  // 2024-01-01 00:00 UTC
  EXPECT_EQ(FormatDateTime(QStringLiteral("hh"), local), QStringLiteral("01"));
}

TEST(FileTime, DosPacking) {
  // 2024-02-29 13:45:58: date (44 << 9) | (2 << 5) | 29 = 0x585D, time (13 << 11) | (45 << 5) | 29 = 0x6DBD.
  EXPECT_EQ(DateTimeToDosTime(EncodeDateTime(2024, 2, 29, 13, 45, 58, 0)), int(0x585D6DBDu));
  TZone tz("Europe/Berlin");
  FILETIME ft;
  LocalDateTimeToFileTime(EncodeDateTime(2024, 2, 29, 13, 45, 58, 0), ft);
  EXPECT_EQ(FileTimeToLocalDosTime(ft), int(0x585D6DBDu));
  EXPECT_EQ(FileTimeToDosTime(ft), int(0x585D65BDu));  // 12:45:58 UTC
  EXPECT_EQ(DosTimeToUnixTime(int(0x585D6DBDu)), FileTimeToUnixTime(ft));
  EXPECT_DOUBLE_EQ(FileDateToDateTimeSafe(int(0x585D6DBDu)), EncodeDateTime(2024, 2, 29, 13, 45, 58, 0));
  // Out of the DOS range.
  LocalDateTimeToFileTime(EncodeDate(1979, 12, 31), ft);
  EXPECT_EQ(FileTimeToLocalDosTime(ft), -1);
}

TEST(FileTime, Timestamps) {
  TFileTimestamps ts;
  SetTimestampsFromLocal(ts, EncodeDate(2020, 1, 1), EncodeDate(2021, 6, 1));
  EXPECT_TRUE(ts.Valid);
  EXPECT_EQ(ts.LastAccessTime, ts.LastWriteTime);
  EXPECT_NE(ts.CreationTime, ts.LastWriteTime);
  ClearTimestamps(ts);
  EXPECT_FALSE(ts.Valid);
  EXPECT_EQ(FileTimeToInt64(ts.LastWriteTime), 0u);
}
