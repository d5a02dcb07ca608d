// The listing parsers: MLSD facts, Unix and DOS/IIS forms of LIST, and the
// refusal of names that are not plain file names.
#include "engine/net/ftp_listing.h"

#include <gtest/gtest.h>

#include "support/time_zone.h"

namespace {

int64_t Ms(TDateTime dt) { return DateTimeToMSecs(dt); }

struct TLineCase {
  const char* label;
  QString line;
  bool mlsd;
  bool listed;  // the line yields an entry
  QString name = {};
  TFtpItemType type = TFtpItemType::File;
  int64_t size = 0;
  TDateTime local = 0;  // 0: not checked
  TDateTime utc = 0;
};

TEST(FtpListing, LineTable) {
  // Berlin: UTC+1 in winter, UTC+2 in summer.
  TTimeZone zone("Europe/Berlin");
  const TDateTime now = EncodeDateTime(2024, 3, 10, 12, 0, 0, 0);
  const TLineCase cases[] = {
      {"mlsd file", "type=file;size=12;modify=20240102030405; a b.txt", true, true, "a b.txt", TFtpItemType::File, 12,
       EncodeDateTime(2024, 1, 2, 4, 4, 5, 0), EncodeDateTime(2024, 1, 2, 3, 4, 5, 0)},
      {"mlsd fraction and upper-case facts", "Type=FILE;Size=7;Modify=20240701120000.250; x", true, true, "x",
       TFtpItemType::File, 7, EncodeDateTime(2024, 7, 1, 14, 0, 0, 250), EncodeDateTime(2024, 7, 1, 12, 0, 0, 250)},
      {"mlsd dir", "type=dir;sizd=4096;modify=20240101000000; sub dir", true, true, "sub dir", TFtpItemType::Directory,
       4096, 0, EncodeDate(2024, 1, 1)},
      {"mlsd link", "type=OS.unix=slink:/x;modify=20240101000000; ln", true, true, "ln", TFtpItemType::Link, 0, 0,
       EncodeDate(2024, 1, 1)},
      {"mlsd cdir", "type=cdir;modify=20240101000000; /home", true, false},
      {"mlsd pdir", "type=pdir;modify=20240101000000; ..", true, false},
      {"mlsd dot dot as a dir", "type=dir;modify=20240101000000; ..", true, false},
      {"mlsd name with slash", "type=file;size=1;modify=20240101000000; ../../etc/passwd", true, false},
      {"mlsd name with nul", QStringLiteral("type=file;size=1; a") + QChar(0) + "b", true, false},
      {"mlsd without type", "size=1;modify=20240101000000; x", true, false},
      {"mlsd bad time", "type=file;size=3;modify=2024; t", true, true, "t", TFtpItemType::File, 3, 0, 0},
      {"unix file, last year", "-rw-r--r--    1 106      112            5 Dec 24 10:30 xmas file", false, true,
       "xmas file", TFtpItemType::File, 5, EncodeDateTime(2023, 12, 24, 10, 30, 0, 0),
       EncodeDateTime(2023, 12, 24, 9, 30, 0, 0)},
      {"unix file, this year", "-rw-r--r--    1 ftp      ftp      123456789 Mar  9 23:59 big", false, true, "big",
       TFtpItemType::File, 123456789, EncodeDateTime(2024, 3, 9, 23, 59, 0, 0), EncodeDateTime(2024, 3, 9, 22, 59, 0, 0)},
      {"unix without group", "-rw-r--r-- 1 owner 17 Feb 01 08:00 nogroup", false, true, "nogroup", TFtpItemType::File,
       17, EncodeDateTime(2024, 2, 1, 8, 0, 0, 0), 0},
      {"unix dir with year", "drwxr-xr-x    2 0        0           4096 Jan 02  2020 old", false, true, "old",
       TFtpItemType::Directory, 4096, EncodeDate(2020, 1, 2), EncodeDate(2020, 1, 2) - 1.0 / 24},
      {"unix link", "lrwxrwxrwx    1 0        0              4 Mar 01 08:00 ln -> target", false, true, "ln",
       TFtpItemType::Link, 4, 0, 0},
      {"unix acl mark and leading blank kept", "-rw-r--r--+   1 0        0              1 Jul 04  2023  lead", false,
       true, " lead", TFtpItemType::File, 1, EncodeDate(2023, 7, 4), 0},
      {"unix device", "crw-rw-rw-    1 0        0         1,   3 Jan 01  2020 null", false, true, "null",
       TFtpItemType::Other, 0, 0, 0},
      {"unix total", "total 8", false, false},
      {"unix dot", "drwxr-xr-x    2 0        0           4096 Jan 02  2020 .", false, false},
      {"unix dot dot", "drwxr-xr-x    2 0        0           4096 Jan 02  2020 ..", false, false},
      {"unix name with slash", "-rw-r--r--    1 0        0              1 Jan 02  2020 a/b", false, false},
      {"unix trailing CR", "-rw-r--r--    1 0        0              1 Jan 02  2020 cr\r", false, true, "cr",
       TFtpItemType::File, 1, 0, 0},
      {"dos dir", "01-02-24  03:04PM       <DIR>          Sub Folder", false, true, "Sub Folder",
       TFtpItemType::Directory, 0, EncodeDateTime(2024, 1, 2, 15, 4, 0, 0), EncodeDateTime(2024, 1, 2, 14, 4, 0, 0)},
      {"dos file, four-digit year", "07-15-2023  11:30AM             1234567 report.pdf", false, true, "report.pdf",
       TFtpItemType::File, 1234567, EncodeDateTime(2023, 7, 15, 11, 30, 0, 0),
       EncodeDateTime(2023, 7, 15, 9, 30, 0, 0)},
      {"dos midnight", "12-31-99  12:00AM                   0 y2k.txt", false, true, "y2k.txt", TFtpItemType::File,
       0, EncodeDate(1999, 12, 31), 0},
      {"dos noon", "06-01-24  12:15PM                   9 noon", false, true, "noon", TFtpItemType::File, 9,
       EncodeDateTime(2024, 6, 1, 12, 15, 0, 0), 0},
      {"dos 24 hours", "06-01-2024  17:45                  3 late", false, true, "late", TFtpItemType::File, 3,
       EncodeDateTime(2024, 6, 1, 17, 45, 0, 0), 0},
      {"dos hour out of range", "06-01-24  13:15PM                   9 bad", false, false},
      {"dos dot dot", "01-02-24  03:04PM       <DIR>          ..", false, false},
      {"garbage", "hello world", false, false},
  };
  for (const auto& c : cases) {
    const auto items = ParseFtpListing({c.line}, c.mlsd, now);
    ASSERT_EQ(items.size(), c.listed ? 1 : 0) << c.label;
    if (!c.listed) continue;
    const TFtpListItem& it = items[0];
    EXPECT_EQ(it.Name, c.name) << c.label;
    EXPECT_EQ(it.Type, c.type) << c.label;
    EXPECT_EQ(it.Size, c.size) << c.label;
    if (c.local != 0) {
      EXPECT_EQ(Ms(it.ModifiedDate), Ms(c.local)) << c.label;
    }
    if (c.utc != 0) {
      EXPECT_EQ(Ms(it.ModifiedDateGMT), Ms(c.utc)) << c.label;
    }
  }
}

// A size that is negative or past the range is listed as no size, never as
// 0 or as a wrapped number.
TEST(FtpListing, ImpossibleSizesAreNoSizes) {
  const struct {
    const char* line;
    bool mlsd;
    bool valid;
    int64_t size;
  } cases[] = {
      {"-rw-r--r-- 1 0 0 -5 Jan 02  2020 neg", false, false, 0},
      {"-rw-r--r-- 1 0 0 9223372036854775808 Jan 02  2020 big", false, false, 0},
      {"-rw-r--r-- 1 0 0 9223372036854775807 Jan 02  2020 max", false, true, INT64_MAX},
      {"01-02-24  03:04PM  -1  neg", false, false, 0},
      {"type=file;size=-3;modify=20240101000000; neg", true, false, 0},
      {"type=file;size=18446744073709551616;modify=20240101000000; big", true, false, 0},
      {"type=file;size=7;modify=20240101000000; ok", true, true, 7},
  };
  for (const auto& c : cases) {
    const auto items = ParseFtpListing({QString::fromLatin1(c.line)}, c.mlsd, EncodeDate(2024, 3, 1));
    ASSERT_EQ(items.size(), 1) << c.line;
    EXPECT_EQ(items[0].ValidSize, c.valid) << c.line;
    EXPECT_EQ(items[0].Size, c.size) << c.line;
  }
}

TEST(FtpListing, MixedLinesKeepTheirOrder) {
  const auto items = ParseFtpListing({"total 2", "-rw-r--r-- 1 0 0 1 Jan 02  2020 b", "01-02-24  03:04PM  <DIR>  a"},
                                     false, EncodeDate(2024, 3, 1));
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].Name, "b");
  EXPECT_EQ(items[1].Name, "a");
}

TEST(FtpListing, RefusedNamesAreToldButFolderDotsAreNot) {
  QStringList refused;
  const auto items = ParseFtpListing({"drwxr-xr-x 2 0 0 4096 Jan 02  2020 .", "drwxr-xr-x 2 0 0 4096 Jan 02  2020 ..",
                                      "-rw-r--r-- 1 0 0 1 Jan 02  2020 ..", "-rw-r--r-- 1 0 0 1 Jan 02  2020 a/b",
                                      "-rw-r--r-- 1 0 0 1 Jan 02  2020 cr\rname", "-rw-r--r-- 1 0 0 1 Jan 02  2020 ok"},
                                     false, EncodeDate(2024, 3, 1), &refused);
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].Name, "ok");
  EXPECT_EQ(refused, QStringList({"..", "a/b", "cr\rname"}));
}

TEST(FtpListing, NamesThatAreNotUtf8KeepTheirBytes) {
  const QString name = QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".txt");
  const auto items = ParseFtpListing({"-rw-r--r-- 1 0 0 5 Jan 02  2020 " + name, "01-02-24  03:04PM  5  " + name},
                                     false, EncodeDate(2024, 3, 1));
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].Name, name);
  EXPECT_EQ(items[1].Name, name);
}

TEST(FtpListing, SafeNames) {
  for (const char* bad : {"", ".", "..", "/", "a/b", "/abs"}) EXPECT_FALSE(IsSafeListingName(bad)) << bad;
  EXPECT_FALSE(IsSafeListingName(QStringLiteral("a") + QChar(0)));
  for (const char* good : {"a", "...", "a..b", ".hidden", "back\\slash", " blank"})
    EXPECT_TRUE(IsSafeListingName(good)) << good;
}

TEST(FtpListing, MlsTimes) {
  TDateTime t;
  ASSERT_TRUE(ParseMlsTime(" 20240229235959 ", t));
  EXPECT_EQ(Ms(t), Ms(EncodeDateTime(2024, 2, 29, 23, 59, 59, 0)));
  ASSERT_TRUE(ParseMlsTime("20240101000000.5", t));
  EXPECT_EQ(Ms(t), Ms(EncodeDateTime(2024, 1, 1, 0, 0, 0, 500)));
  EXPECT_FALSE(ParseMlsTime("20230229000000", t));  // no leap day
  EXPECT_FALSE(ParseMlsTime("2024010100000", t));
  EXPECT_EQ(MakeMlsTime(EncodeDateTime(2024, 7, 1, 9, 8, 7, 600)), "20240701090807");
}

}  // namespace
