#include "foundation/file_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_attributes.h"
#include "platform/name_codec.h"
#include "support/ledger_sandbox.h"
#include "support/run_as.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace {

class FileInfoTest : public ::testing::Test {
 protected:
  void TearDown() override { SetClock({}); }
  TLedgerSandbox ledger_;
  TTempDir tmp_;
};

TEST_F(FileInfoTest, FileEntryIsDescribed) {
  QString f = tmp_.write("data.bin", QByteArray(1000, 'x'));
  FILETIME write = UnixTimespecToFileTime(1600000000, 0);
  ASSERT_EQ(SetFileTimes(f, nullptr, &write, true), 0);
  TFileInfo info;
  ASSERT_TRUE(GetFileInfo(f, info, false));
  EXPECT_EQ(info.Name, QStringLiteral("data.bin"));
  EXPECT_EQ(info.Size, 1000);
  EXPECT_EQ(info.FileTime, write);
  TDateTime local;
  ASSERT_TRUE(FileTimeToLocalDateTime(write, local));
  EXPECT_DOUBLE_EQ(info.DateTime, local);
  EXPECT_EQ(info.Attr, uint32_t(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(info.Res, 0u);
  EXPECT_GT(info.CreationTime, EncodeDate(2000, 1, 1));
}

TEST_F(FileInfoTest, NotFoundGivesDefaultsWithUtcFileTime) {
  // Local time two hours ahead of UTC: the default FileTime must be UTC, not local.
  TTimeZone zone("Europe/Berlin");
  TDateTime fixed = EncodeDateTime(2024, 7, 1, 12, 0, 0, 0);
  SetClock([fixed] { return fixed; });
  tmp_.write("dir/x", "");
  TFileInfo info;
  for (const QString& path : {tmp_.file("dir"), tmp_.file("missing")}) {
    EXPECT_FALSE(GetFileInfo(path, info, false));
    EXPECT_EQ(info.Attr, 0xFFFFFFFFu);
    EXPECT_EQ(info.Size, 0);
    EXPECT_DOUBLE_EQ(info.DateTime, fixed);
    EXPECT_DOUBLE_EQ(info.CreationTime, fixed);
    EXPECT_DOUBLE_EQ(FileTimeToDateTimeUtc(info.FileTime), EncodeDateTime(2024, 7, 1, 10, 0, 0, 0));
  }
  EXPECT_TRUE(GetFileInfo(tmp_.file("dir"), info, true));
  EXPECT_EQ(info.Attr, uint32_t(FILE_ATTRIBUTE_DIRECTORY));

  int64_t size = -1;
  FILETIME ft;
  uint32_t attr = 0, tag = 1;
  EXPECT_FALSE(GetFileInfoEx(tmp_.file("missing"), size, ft, attr, tag, true));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(attr, 0xFFFFFFFFu);
  EXPECT_EQ(tag, 0u);
}

TEST_F(FileInfoTest, NamesWithWildcardCharactersDescribeThemselves) {
  tmp_.write("axb", "longer content");
  tmp_.write("a?b", "q");
  TFileInfo info;
  ASSERT_TRUE(GetFileInfo(tmp_.file("a?b"), info, false));
  EXPECT_EQ(info.Name, QStringLiteral("a?b"));
  EXPECT_EQ(info.Size, 1);
  // A pattern without such a file still lists its first match.
  ASSERT_TRUE(GetFileInfo(tmp_.file("ax*"), info, false));
  EXPECT_EQ(info.Name, QStringLiteral("axb"));
}

TEST_F(FileInfoTest, FileDataRecord) {
  TFileData data;
  data.FullPath = QStringLiteral("kept?");
  EXPECT_FALSE(GetFileData(tmp_.file("missing.txt"), data));
  EXPECT_EQ(data.FileName, QStringLiteral("missing.txt"));
  EXPECT_TRUE(data.FullPath.isEmpty());
  EXPECT_EQ(data.FileAttr, uint32_t(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_FALSE(data.TimeStamps.Valid);

  QString f = tmp_.write("f.txt", "abc");
  FILETIME access = UnixTimespecToFileTime(1500000000, 0), write = UnixTimespecToFileTime(1600000000, 500);
  ASSERT_EQ(SetFileTimes(f, &access, &write, true), 0);
  ASSERT_TRUE(GetFileData(f, data));
  EXPECT_TRUE(data.TimeStamps.Valid);
  EXPECT_EQ(data.TimeStamps.LastAccessTime, access);
  EXPECT_EQ(data.TimeStamps.LastWriteTime, write);
  EXPECT_EQ(data.FileSize, 3);
  EXPECT_TRUE(GetFileData(tmp_.path(), data)) << "folders count";
  EXPECT_TRUE(data.FileAttr & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileInfoTest, DirectoryAndNotFoundTests) {
  QString f = tmp_.write("f", "");
  tmp_.write("closed/x", "");
  ASSERT_EQ(symlink(EncodeFileName(tmp_.file("closed")).constData(), EncodeFileName(tmp_.file("dl")).constData()), 0);
  EXPECT_TRUE(IsDirectory(tmp_.path()));
  EXPECT_TRUE(IsDirectory(tmp_.file("dl"))) << "a link to a folder has the folder bit";
  EXPECT_FALSE(IsDirectory(f));
  EXPECT_FALSE(IsDirectory(tmp_.file("missing")));

  EXPECT_TRUE(PathNotFound(tmp_.file("missing")));
  EXPECT_TRUE(PathNotFound(tmp_.file("f/below")));
  EXPECT_FALSE(PathNotFound(f));
  chmod(EncodeFileName(tmp_.path()).constData(), 0755);
  chmod(EncodeFileName(tmp_.file("closed")).constData(), 0700);
  EXPECT_EQ(RunAsNobody([&] { return PathNotFound(tmp_.file("closed/x")) ? 1 : 0; }), 0)
      << "access denied is not 'not found'";
}

}  // namespace
