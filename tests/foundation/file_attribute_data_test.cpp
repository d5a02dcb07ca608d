#include "foundation/file_attribute_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include "platform/file_attributes.h"
#include "platform/name_codec.h"
#include "platform/symbolic_links.h"
#include "platform/win_errors.h"
#include "support/ledger_sandbox.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace {

constexpr int64_t kTicksPerDay = 86400 * kFileTimeTicksPerSecond;

FILETIME RealUtcNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return UnixTimespecToFileTime(ts.tv_sec, ts.tv_nsec);
}

int64_t Ticks(const FILETIME& ft) { return int64_t(FileTimeToInt64(ft)); }

class FileAttributeDataTest : public ::testing::Test {
 protected:
  WIN32_FILE_ATTRIBUTE_DATA Data(const QString& path, bool follow = false) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    EXPECT_EQ(GetAttributeData(path, d, follow), 0) << path.toStdString();
    return d;
  }
  TLedgerSandbox ledger_;
  TTempDir tmp_;
};

TEST_F(FileAttributeDataTest, CheckedTimesUseUtcNow) {
  // Two hours ahead of UTC, so local time written as UTC would show.
  TTimeZone zone("Europe/Berlin");
  QString f = tmp_.write("f", "x");
  FILETIME yesterday = Int64ToFileTime(uint64_t(Ticks(RealUtcNow()) - kTicksPerDay));
  FILETIME y2200;
  DateTimeToFileTime(EncodeDate(2200, 1, 1), y2200);

  struct TCase {
    const char* what;
    bool valid;
    FILETIME write;
    bool check;
    bool expectNow;
  } cases[] = {
      {"far future, checked", true, y2200, true, true},
      {"yesterday, checked", true, yesterday, true, false},
      {"invalid FILETIME, checked", true, FILETIME{0, 0xFFFFFFFF}, true, true},
      {"not valid at all", false, yesterday, false, true},
      {"far future, unchecked", true, y2200, false, false},
  };
  for (const auto& c : cases) {
    TFileTimestamps ts;
    ts.Valid = c.valid;
    ts.LastWriteTime = ts.LastAccessTime = ts.CreationTime = c.write;
    ASSERT_EQ(SetFileTimestamps(f, ts, c.check, true, true), 0) << c.what;
    WIN32_FILE_ATTRIBUTE_DATA d = Data(f);
    if (c.expectNow) {
      EXPECT_LT(std::abs(Ticks(d.ftLastWriteTime) - Ticks(RealUtcNow())), 60 * kFileTimeTicksPerSecond) << c.what;
      EXPECT_EQ(d.ftLastAccessTime, d.ftLastWriteTime) << c.what;
    } else {
      EXPECT_EQ(d.ftLastWriteTime, c.write) << c.what;
    }
  }
}

TEST_F(FileAttributeDataTest, OnlyWriteTimeUnlessAllTimes) {
  QString f = tmp_.write("f", "x");
  FILETIME access = UnixTimespecToFileTime(1400000000, 0);
  ASSERT_EQ(SetFileTimes(f, &access, nullptr, true), 0);
  FILETIME created = Data(f).ftCreationTime;
  TFileTimestamps ts;
  ts.Valid = true;
  ts.CreationTime = ts.LastAccessTime = UnixTimespecToFileTime(1500000000, 0);
  ts.LastWriteTime = UnixTimespecToFileTime(1600000000, 0);
  ASSERT_EQ(SetFileTimestamps(f, ts, false, false, true), 0);
  WIN32_FILE_ATTRIBUTE_DATA d = Data(f);
  EXPECT_EQ(d.ftLastWriteTime, ts.LastWriteTime);
  EXPECT_EQ(d.ftLastAccessTime, access);
  EXPECT_EQ(d.ftCreationTime, created);
  ASSERT_EQ(SetFileTimestamps(f, ts, false, true, true), 0);
  EXPECT_EQ(Data(f).ftLastAccessTime, ts.LastAccessTime);
  EXPECT_EQ(Data(f).ftCreationTime, created) << "birth time is never set";
}

// Whether setting would change anything: what SetFileTimestamps gives, as
// read back, compares equal; any time it would change does not.
TEST_F(FileAttributeDataTest, UnchangedTimesAreWhatSettingWouldGive) {
  QString f = tmp_.write("f", "x");
  TFileTimestamps ts;
  ts.Valid = true;
  ts.LastAccessTime = UnixTimespecToFileTime(1500000000, 123456700);
  ts.LastWriteTime = UnixTimespecToFileTime(1600000000, 987654300);
  ASSERT_EQ(SetFileTimestamps(f, ts, true, true, true), 0);
  const WIN32_FILE_ATTRIBUTE_DATA set = Data(f);
  EXPECT_TRUE(TimestampsUnchanged(set, ts, true, true));
  EXPECT_TRUE(TimestampsUnchanged(set, ts, false, false));

  FILETIME y2200;
  DateTimeToFileTime(EncodeDate(2200, 1, 1), y2200);
  struct TCase {
    const char* what;
    bool valid;
    FILETIME access, write;
    bool check, allTimes, unchanged;
  } cases[] = {
      {"write time one tick later", true, ts.LastAccessTime, Int64ToFileTime(FileTimeToInt64(ts.LastWriteTime) + 1),
       false, false, false},
      {"access time differs, not set", true, UnixTimespecToFileTime(1, 0), ts.LastWriteTime, true, false, true},
      {"access time differs, set too", true, UnixTimespecToFileTime(1, 0), ts.LastWriteTime, true, true, false},
      {"not valid: now is set", false, ts.LastAccessTime, ts.LastWriteTime, true, true, false},
  };
  for (const auto& c : cases) {
    TFileTimestamps other;
    other.Valid = c.valid;
    other.LastAccessTime = c.access;
    other.LastWriteTime = c.write;
    EXPECT_EQ(TimestampsUnchanged(set, other, c.check, c.allTimes), c.unchanged) << c.what;
  }
  // A time far ahead becomes now when checked: never already there.
  TFileTimestamps future;
  future.Valid = true;
  future.LastAccessTime = future.LastWriteTime = y2200;
  ASSERT_EQ(SetFileTimestamps(f, future, false, true, true), 0);
  EXPECT_TRUE(TimestampsUnchanged(Data(f), future, false, true));
  EXPECT_FALSE(TimestampsUnchanged(Data(f), future, true, false));
}

TEST_F(FileAttributeDataTest, LinksFollowedOrNot) {
  QString f = tmp_.write("target.bin", QByteArray(70, 'x'));
  QString link = tmp_.file("link");
  QString dangling = tmp_.file("dangling");
  ASSERT_EQ(CreateSymbolicLink(link, f), 0);
  ASSERT_EQ(CreateSymbolicLink(dangling, tmp_.file("gone")), 0);
  EXPECT_EQ(AttributeDataSize(Data(link, true)), 70);
  EXPECT_EQ(AttributeDataSize(Data(link, false)), 0);
  EXPECT_EQ(FileSizeFollow(link), 70);
  EXPECT_EQ(FileSizeFollow(tmp_.file("none")), 0);

  // A dangling link describes itself, never the folder that holds it.
  WIN32_FILE_ATTRIBUTE_DATA d = Data(dangling, true);
  EXPECT_EQ(d.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY),
            uint32_t(FILE_ATTRIBUTE_REPARSE_POINT));

  TFileTimestamps ts;
  ts.Valid = true;
  ts.LastWriteTime = ts.LastAccessTime = UnixTimespecToFileTime(1300000000, 0);
  ASSERT_EQ(SetFileTimestamps(link, ts, false, false, false), 0);
  EXPECT_EQ(Data(link).ftLastWriteTime, ts.LastWriteTime);
  EXPECT_NE(Data(f).ftLastWriteTime, ts.LastWriteTime);
  ASSERT_EQ(SetFileTimestamps(link, ts, false, false, true), 0);
  EXPECT_EQ(Data(f).ftLastWriteTime, ts.LastWriteTime);
  EXPECT_EQ(SetFileTimestamps(dangling, ts, false, false, true), ERROR_FILE_NOT_FOUND);

  FILETIME ft;
  GetFileWriteTime(link, ft);
  EXPECT_EQ(ft, ts.LastWriteTime);
  GetFileWriteTime(tmp_.file("none"), ft);
  EXPECT_EQ(ft, FILETIME{});
  EXPECT_DOUBLE_EQ(GetFileWriteDateTime(link), UnixTimeToDateTime(1300000000));
  EXPECT_EQ(GetFileWriteDateTime(tmp_.file("none")), 0);
}

TEST_F(FileAttributeDataTest, TimestampsOfKindAndFolderTimes) {
  TTimeZone zone("Europe/Berlin");
  QString f = tmp_.write("d/f", "x");
  QString d = tmp_.file("d");
  TFileTimestamps ts;
  GetTimestampsOfKind(f, true, true, ts);
  EXPECT_FALSE(ts.Valid);
  GetTimestampsOfKind(f, false, true, ts);
  EXPECT_TRUE(ts.Valid);
  GetDirTimestamps(d, true, ts);
  EXPECT_TRUE(ts.Valid);
  GetDirTimestamps(tmp_.file("none"), true, ts);
  EXPECT_FALSE(ts.Valid);

  // 2021-03-04 05:06:08 local is 04:06:08 UTC in winter.
  FILETIME local;
  DateTimeToFileTime(EncodeDateTime(2021, 3, 4, 5, 6, 8, 0), local);
  ASSERT_EQ(SetFileLocalTimeEx(d, local, true), 0);
  EXPECT_DOUBLE_EQ(FileTimeToDateTimeUtc(Data(d).ftLastWriteTime), EncodeDateTime(2021, 3, 4, 4, 6, 8, 0));
  EXPECT_DOUBLE_EQ(DirectoryDateTime(d), EncodeDateTime(2021, 3, 4, 5, 6, 8, 0));
  int dos = DateTimeToDosTime(EncodeDateTime(2021, 3, 4, 5, 6, 8, 0));
  EXPECT_EQ(DirectoryAge(d), dos);
  EXPECT_EQ(DirectoryAge(f), -1);
  EXPECT_EQ(DirectoryDateTime(f), 0);
  TDateTime dt;
  EXPECT_FALSE(GetDirectoryLocalTime(tmp_.file("none"), dt));

  ASSERT_EQ(SetFileDosTime(f, dos, true), 0);
  EXPECT_DOUBLE_EQ(FileAgeFollow(f, true), EncodeDateTime(2021, 3, 4, 5, 6, 8, 0));
  EXPECT_EQ(FileAgeFollow(tmp_.file("none"), true), 0);
  EXPECT_EQ(SetFileDosTime(f, 0, true), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetFileLocalTimeEx(tmp_.file("none"), local, true), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileAttributeDataTest, DriveRootAndFolders) {
  FILETIME before = Data(QStringLiteral("/")).ftLastWriteTime;
  FILETIME local;
  DateTimeToFileTime(EncodeDate(1999, 1, 1), local);
  EXPECT_EQ(SetFileLocalTime(QStringLiteral("/"), local, false), 0);
  EXPECT_EQ(Data(QStringLiteral("/")).ftLastWriteTime, before);

  FILETIME t = UnixTimespecToFileTime(1234567890, 0);
  EXPECT_EQ(SetFileWriteTimeChecked(tmp_.path(), t, true), ERROR_ACCESS_DENIED) << "folders are not opened";
  QString f = tmp_.write("f", "x");
  FILETIME future;
  DateTimeToFileTime(EncodeDate(2300, 1, 1), future);
  ASSERT_EQ(SetFileWriteTimeChecked(f, future, true), 0);
  EXPECT_LT(std::abs(Ticks(Data(f).ftLastWriteTime) - Ticks(RealUtcNow())), 60 * kFileTimeTicksPerSecond);
  ASSERT_EQ(SetFileWriteTimeChecked(f, t, true), 0);
  EXPECT_EQ(Data(f).ftLastWriteTime, t);

  WIN32_FIND_DATA fd;
  EXPECT_TRUE(FindFileData(f, fd));
  EXPECT_EQ(fd.cFileName, QStringLiteral("f"));
  EXPECT_FALSE(FindFileData(tmp_.path(), fd));
  EXPECT_FALSE(FindFileData(tmp_.file("none"), fd));
}

}  // namespace
