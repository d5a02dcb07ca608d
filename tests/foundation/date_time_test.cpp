#include "foundation/date_time.h"

#include <gtest/gtest.h>

#include <QLocale>

TEST(DateTime, EncodeDecodeAroundTheEpochOf1899) {
  struct Row {
    int y, m, d, h, n, s, ms;
    TDateTime dt;
  };
  const Row rows[] = {
      {1899, 12, 30, 0, 0, 0, 0, 0.0},    {1899, 12, 29, 6, 0, 0, 0, -1.25},
      {1900, 1, 1, 12, 0, 0, 0, 2.5},     {1970, 1, 1, 0, 0, 0, 0, 25569.0},
      {1601, 1, 1, 0, 0, 0, 0, -109205.0}, {2024, 2, 29, 13, 45, 58, 500, 45351 + (13 * 3600 + 45 * 60 + 58.5) / 86400.0},
  };
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(r.y, r.m, r.d, r.h, r.n, r.s, r.ms), r.dt);
    int y, m, d, h, n, s, ms;
    DecodeDate(r.dt, y, m, d);
    DecodeTime(r.dt, h, n, s, ms);
    EXPECT_EQ((std::array{y, m, d, h, n, s, ms}), (std::array{r.y, r.m, r.d, r.h, r.n, r.s, r.ms}));
    // The windows' date and time inputs show the same parts and give the value back.
    const QDateTime shown = ToQDateTime(r.dt);
    EXPECT_EQ(shown, QDateTime(QDate(r.y, r.m, r.d), QTime(r.h, r.n, r.s, r.ms))) << r.dt;
    EXPECT_EQ(ToQDate(r.dt), shown.date()) << r.dt;
    EXPECT_DOUBLE_EQ(FromQDateTime(shown), r.dt);
    EXPECT_DOUBLE_EQ(FromQDate(shown.date()), EncodeDate(r.y, r.m, r.d));
  }
  // A time that rounds to midnight shows the next day, as DecodeDate reads it.
  EXPECT_EQ(ToQDateTime(1.0 - 1e-10), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
  TDateTime dt;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, dt));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, dt));
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 2, 29)), 5);  // Thursday
}

TEST(DateTime, InjectedClock) {
  SetClock([] { return EncodeDateTime(2021, 1, 2, 10, 30, 0, 0); });
  EXPECT_DOUBLE_EQ(Date(), EncodeDate(2021, 1, 2));
  SetClock(nullptr);
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(FormatDateTime, Specifiers) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  TDateTime dt = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
  struct Row {
    const char* fmt;
    const char* expected;
  };
  const Row rows[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 07:08:09.045"},
      {"yy/m/d h:n:s", "24/3/5 7:8:9"},
      {"hh:mm", "07:08"},  // mm after an hour means minutes
      {"'literal' \"mm\" yyyy", "literal mm 2024"},
      {"yyyymmdd", "20240305"},
      {"h am/pm", "7 am"},
  };
  for (const auto& r : rows) EXPECT_EQ(FormatDateTime(QString::fromLatin1(r.fmt), dt), QString::fromLatin1(r.expected)) << r.fmt;
}
