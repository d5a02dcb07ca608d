#include "foundation/stored_dates.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {
// Sets the program's locale for one test.
struct TLocaleGuard {
  QLocale saved;
  explicit TLocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
  ~TLocaleGuard() { QLocale::setDefault(saved); }
};
}  // namespace

TEST(StoredDates, WrittenInIsoFormWhateverTheLocale) {
  TLocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
  const TDateTime dt = EncodeDateTime(2024, 5, 1, 14, 3, 9, 500);
  EXPECT_EQ(DateToStoredText(dt), QStringLiteral("2024-05-01"));
  EXPECT_EQ(TimeToStoredText(dt), QStringLiteral("14:03:09"));
  EXPECT_EQ(DateTimeToStoredText(dt), QStringLiteral("2024-05-01 14:03:09"));
}

TEST(StoredDates, ReadsIsoFirstThenTheLocale) {
  TLocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
  TDateTime v = -1;
  ASSERT_TRUE(TryStoredTextToDateTime(QStringLiteral("2024-05-01 14:03:09"), v));
  EXPECT_EQ(v, EncodeDateTime(2024, 5, 1, 14, 3, 9, 0));
  ASSERT_TRUE(TryStoredTextToDateTime(QStringLiteral("2024-05-01"), v));
  EXPECT_EQ(v, EncodeDate(2024, 5, 1));
  ASSERT_TRUE(TryStoredTextToDateTime(QStringLiteral("01.05.2024 14:03:09"), v));
  EXPECT_EQ(v, EncodeDateTime(2024, 5, 1, 14, 3, 9, 0));
  ASSERT_TRUE(TryStoredTextToDate(QStringLiteral("02.03.2021"), v));
  EXPECT_EQ(v, EncodeDate(2021, 3, 2));
  ASSERT_TRUE(TryStoredTextToTime(QStringLiteral("06:00"), v));
  EXPECT_EQ(v, EncodeTime(6, 0, 0, 0));
  ASSERT_TRUE(TryStoredTextToTime(QStringLiteral("23:59:58"), v));
  EXPECT_EQ(v, EncodeTime(23, 59, 58, 0));

  v = 7;
  for (const char* bad : {"", "  ", "2024-13-01", "2024-02-30", "25:00", "yesterday", "2024-05-01 99:00"}) {
    EXPECT_FALSE(TryStoredTextToDateTime(QString::fromLatin1(bad), v)) << bad;
    EXPECT_FALSE(TryStoredTextToDate(QString::fromLatin1(bad), v)) << bad;
  }
  EXPECT_FALSE(TryStoredTextToTime(QStringLiteral("25:00"), v));
  EXPECT_EQ(v, 7);
}
