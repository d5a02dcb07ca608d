/*
 * Pins down the text form of backup suffixes, in which a maximum, an age and a minimum are packed
 * behind the name. Parsing is tested on a table of regular and malformed texts, building on fixed
 * texts, and both together in a round trip. The last test checks what the two init functions take
 * from the default preferences.
 */
#include "task/sec_settings.h"

#include <gtest/gtest.h>

#include "program/vk_settings.h"

TEST(SecSettings, ParseBakSuffix) {
  // The text gives maximum, age, minimum, but the fields here run maximum, minimum, age:
  // "bak#12/3/2" yields 12, 2 and 3. The maximum is read only after a "#"; without one,
  // "%bdate%/2/1" starts with the age.
  struct Case {
    const char* code;
    const char* text;
    int maxHist, minHist, age;
  } cases[] = {
      {"bak#3/4/2", "bak#", 3, 2, 4},       {"bak#", "bak#", 1, 1, 0},
      {"bak#0", "bak#", 1, 1, 0},           {"%bdate%/2/1", "%bdate%", 1, 1, 2},
      {"bak#12/3/2", "bak#", 12, 2, 3},     {"bak#1x/3/", "bak#", 1, 1, 0},
      {"bak/3", "bak", 1, 1, 0},            {"bak", "bak", 1, 1, 0},
      {"bak#99", "bak#", 99, 1, 0},         {"bak#5/x/2", "bak#", 5, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    QString s = QString::fromLatin1(c.code);
    int maxHist = -1, minHist = -1, age = -1;
    ParseBakSuffix(s, maxHist, minHist, age);
    EXPECT_EQ(s, QString::fromLatin1(c.text));
    EXPECT_EQ(maxHist, c.maxHist);
    EXPECT_EQ(minHist, c.minHist);
    EXPECT_EQ(age, c.age);
  }
}

TEST(SecSettings, MakeBakSuffixRoundTrips) {
  EXPECT_EQ(MakeBakSuffix(QStringLiteral("bak#"), 3, 2, 4), QStringLiteral("bak#3/4/2"));
  EXPECT_EQ(MakeBakSuffix(QStringLiteral("bak"), 1, 1, 0), QStringLiteral("bak"));
  EXPECT_EQ(MakeBakSuffix(QStringLiteral("%bdate%"), 1, 1, 2), QStringLiteral("%bdate%/2/1"));
  for (int maxHist : {1, 2, 9, 10, 99})
    for (int age : {0, 1, 52})
      for (int minHist : {1, 3}) {
        if (age == 0 && minHist != 1) continue;  // the minimum is only stored with an age
        QString s = MakeBakSuffix(QStringLiteral("v#"), maxHist, minHist, age);
        int m, n, a;
        ParseBakSuffix(s, m, n, a);
        EXPECT_EQ(s, QStringLiteral("v#"));
        EXPECT_EQ(m, maxHist);
        EXPECT_EQ(n, minHist);
        EXPECT_EQ(a, age);
      }
}

TEST(SecSettings, InitFromPreferences) {
  TVkSettings prefs;
  InitDefaultSettings(prefs);
  TSecSettings bak, sync;
  // Starting from 7 shows that both init calls set the count to 1 instead of leaving it.
  bak.MaxHist = sync.MaxHist = 7;
  InitBakSecSettings(bak, prefs);
  InitSyncSecSettings(sync, prefs);
  EXPECT_EQ(bak.DirPrefix + bak.DirSuffix, QStringLiteral("~bak"));
  EXPECT_EQ(bak.FileSuffix, QStringLiteral("bak"));
  EXPECT_EQ(bak.MaxHist, 1);
  EXPECT_EQ(sync.DirPrefix, QStringLiteral("_"));
  EXPECT_TRUE(sync.DirSuffix.isEmpty());
  EXPECT_EQ(sync.FileSuffix, QStringLiteral("sync"));
  EXPECT_EQ(sync.MaxHist, 1);
}
