// Pruning of dated security folders and rotation of zip versions, on real
// folders and on split archives written by Info-ZIP's zip.
#include "backup/security_rotation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "run/dest_test_support.h"
#include "foundation/date_time.h"
#include "foundation/file_time.h"
#include "foundation/long_path.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "run/dest_files.h"
#include "support/random_bytes.h"

namespace {

// Today is 2024-03-01 for these tests.
class FixedToday {
 public:
  FixedToday() { SetClock([] { return EncodeDate(2024, 3, 1) + 0.5; }); }
  ~FixedToday() { SetClock({}); }
};

TEST(SecurityDirs, OldDatedFoldersAreDeleted) {
  FixedToday today;
  TTempDir tmp;
  TSecSettings sec;
  sec.DirMode = sdRootDate;
  sec.DirPrefix = "~";
  sec.DirSuffix = "bak";
  sec.AgeInWeeks = 4;  // older than 2024-02-02 goes
  tmp.write("~bak-2024-01-01/sub/file", "old");
  ::chmod(EncodeFileName(tmp.write("~bak-2024-01-01/ro", "read-only")).constData(), 0444);
  tmp.write("~bak-2024-02-01/file", "old");
  tmp.write("~bak-2024-02-02/file", "at the limit");
  tmp.write("~bak-2024-02-20/file", "young");
  tmp.write("~BAK-2023-12-01/file", "old, prefix in another case");
  tmp.write("~bak-2023-13-01/file", "no date");
  tmp.write("~bak-2023-01-01x/file", "other name");
  tmp.write("~bak-2023-01-01.txt", "a file");
  tmp.write("elsewhere/precious", "linked");
  ASSERT_EQ(::symlink(EncodeFileName(tmp.file("elsewhere")).constData(),
                      EncodeFileName(tmp.file("~bak-2022-01-01")).constData()),
            0);

  TTestLog log(0x01);
  DeleteOldSecurityDirs(tmp.path(), sec, log.log);
  for (const char* gone : {"~bak-2024-01-01", "~bak-2024-02-01", "~BAK-2023-12-01"})
    EXPECT_FALSE(PathExists(tmp.file(gone))) << gone;
  for (const char* kept : {"~bak-2024-02-02/file", "~bak-2024-02-20/file", "~bak-2023-13-01/file",
                           "~bak-2023-01-01x/file", "~bak-2023-01-01.txt", "elsewhere/precious", "~bak-2022-01-01"})
    EXPECT_TRUE(PathExists(tmp.file(kept))) << kept;
  // A short log counts; the folders are named in longer logs.
  EXPECT_EQ(log.Take(), (QStringList{"    Delete directories with security backups older than 4 weeks",
                                     "  ->  3 directories deleted"}));

  // A prefix with a leading dot makes the folders hidden; they are pruned all the same.
  sec.DirPrefix = ".";
  tmp.write(".bak-2020-01-01/f", "x");
  TTestLog longLog(0x02);
  DeleteOldSecurityDirs(tmp.path(), sec, longLog.log);
  EXPECT_FALSE(PathExists(tmp.file(".bak-2020-01-01")));
  EXPECT_EQ(longLog.Take(), (QStringList{"    Delete directories with security backups older than 4 weeks",
                                         "  ->  Directory was deleted: \"" + tmp.file(".bak-2020-01-01") + "\""}));

  // Nothing happens without an age or in another folder mode.
  tmp.write("~bak-2020-01-01/f", "x");
  sec.DirPrefix = "~";
  for (auto [mode, age] : {std::pair{sdRootDate, 0}, std::pair{sdRootDir, 4}}) {
    sec.DirMode = mode;
    sec.AgeInWeeks = age;
    DeleteOldSecurityDirs(tmp.path(), sec, log.log);
    EXPECT_TRUE(PathExists(tmp.file("~bak-2020-01-01/f")));
    EXPECT_TRUE(log.Take().isEmpty());
  }
  sec.DirMode = sdRootDate;
  sec.AgeInWeeks = 1000;
  DeleteOldSecurityDirs(tmp.path(), sec, log.log);
  EXPECT_EQ(log.Take().last(), "  ->  No matching directories found");
}

class ZipRotation : public ::testing::Test {
 protected:
  void SetUp() override {
    sec_.DirMode = sdNone;
    sec_.FileSuffix = "bak#";
    sec_.MaxHist = 3;
  }
  // A split archive Name (.zip with Parts numbered parts) holding Marker.
  void MakeArchive(const QString& name, int parts, const QByteArray& marker) {
    const QString work = tmp_.file("work");
    ForceDirectories(work);
    tmp_.write("work/marker.txt", marker + RandomBytes(parts * 70000, marker.size()));
    QByteArray out;
    const QString split = parts > 0 ? " -s 64k" : "";
    ASSERT_EQ(RunShell("cd '" + work + "' && rm -f a.z* && zip -q -0" + split + " a.zip marker.txt 2>&1", &out), 0)
        << "zip is needed: " << out.toStdString();
    for (int i = 0; i <= parts; ++i) {
      const QString ext = i < parts ? QString("z%1").arg(i + 1, 2, 10, QLatin1Char('0')) : "zip";
      const QString to = tmp_.file(name.left(name.size() - 3) + ext);
      ASSERT_EQ(RenameFileXL(tmp_.file("work/a." + ext), to), 0) << ext.toStdString();
      files_[to] = ReadWholeFile(to);
    }
    ASSERT_FALSE(PathExists(tmp_.file("work/a.z01")));  // the part count was as asked
  }
  // Every file of the archive that was made as Made now lies at Now's names.
  void ExpectMoved(const QString& made, const QString& now, int parts) {
    for (int i = 0; i <= parts; ++i) {
      const QString ext = i < parts ? QString("z%1").arg(i + 1, 2, 10, QLatin1Char('0')) : "zip";
      const QString from = tmp_.file(made.left(made.size() - 3) + ext);
      const QString to = tmp_.file(now.left(now.size() - 3) + ext);
      EXPECT_EQ(ReadWholeFile(to), files_[from]) << to.toStdString();
    }
    EXPECT_FALSE(PathExists(tmp_.file(now.left(now.size() - 3) + QString("z%1").arg(parts + 1, 2, 10, QLatin1Char('0')))));
  }

  TTempDir tmp_;
  TSecSettings sec_;
  TRecordingHost host_;
  TTestLog log_{0x03};
  TDestFiles files_helper_{log_.log};
  std::map<QString, QByteArray> files_;
};

TEST_F(ZipRotation, ThreeVersionsMoveUpWithAllTheirParts) {
  MakeArchive("X.zip", 1, "new");
  MakeArchive("X.bak01.zip", 2, "one");
  MakeArchive("X.bak02.zip", 1, "two");
  MakeArchive("X.bak03.zip", 0, "three");
  MakeArchive("X.bak04.zip", 0, "four");
  MakeArchive("X.bak07.zip", 1, "seven");
  int errors = 0;
  RotateZipVersions(tmp_.file("X.zip"), sec_, files_helper_, log_.log, errors);
  EXPECT_EQ(errors, 0) << log_.Take().join("\n").toStdString();
  ExpectMoved("X.bak02.zip", "X.bak03.zip", 1);
  ExpectMoved("X.bak01.zip", "X.bak02.zip", 2);
  ExpectMoved("X.zip", "X.bak01.zip", 1);
  for (const char* gone : {"X.zip", "X.z01", "X.bak04.zip", "X.bak07.zip", "X.bak07.z01"})
    EXPECT_FALSE(PathExists(tmp_.file(gone))) << gone;
  // The rotated archive still reads as a whole.
  QByteArray out;
  EXPECT_EQ(RunShell("cd '" + tmp_.path() + "' && 7z t X.bak02.zip 2>&1", &out), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("Everything is Ok")) << out.toStdString();
}

TEST_F(ZipRotation, OldVersionsBeyondTheMinimumAreDeleted) {
  FixedToday today;
  sec_.AgeInWeeks = 1;
  sec_.MinHist = 1;
  MakeArchive("X.zip", 0, "new");
  MakeArchive("X.bak01.zip", 0, "one");
  MakeArchive("X.bak02.zip", 1, "two");
  FILETIME old;
  DateTimeToFileTime(EncodeDate(2024, 2, 1), old);
  ASSERT_EQ(SetFileLocalTimeXL(tmp_.file("X.bak02.zip"), old, false), 0);
  int errors = 0;
  RotateZipVersions(tmp_.file("X.zip"), sec_, files_helper_, log_.log, errors);
  EXPECT_EQ(errors, 0);
  ExpectMoved("X.bak01.zip", "X.bak02.zip", 0);
  ExpectMoved("X.zip", "X.bak01.zip", 0);
  EXPECT_FALSE(PathExists(tmp_.file("X.bak03.zip")));  // the old version 2 did not move up
  EXPECT_FALSE(PathExists(tmp_.file("X.bak02.z01")));
}

TEST_F(ZipRotation, OneCopyInASecurityFolder) {
  sec_.DirMode = sdSubDir;
  sec_.DirPrefix = "~";
  sec_.DirSuffix = "bak";
  sec_.FileSuffix = "bak";
  sec_.MaxHist = 1;
  MakeArchive("X.zip", 1, "new");
  ForceDirectories(tmp_.file("~bak"));
  MakeArchive("~bak/X.bak.zip", 2, "old");
  int errors = 0;
  RotateZipVersions(tmp_.file("X.zip"), sec_, files_helper_, log_.log, errors);
  EXPECT_EQ(errors, 0);
  ExpectMoved("X.zip", "~bak/X.bak.zip", 1);  // and the old copy's second part is gone
  EXPECT_FALSE(PathExists(tmp_.file("X.zip")));

  // A security folder that cannot be made: nothing moves.
  tmp_.write("Y/~bak", "a file in the way");
  MakeArchive("Y/Y.zip", 0, "y");
  RotateZipVersions(tmp_.file("Y/Y.zip"), sec_, files_helper_, log_.log, errors);
  EXPECT_TRUE(PathExists(tmp_.file("Y/Y.zip")));
  EXPECT_EQ(log_.Take().filter("  *** Could not create directory: \"" + tmp_.file("Y/~bak") + "\"").size(), 1);
}

}  // namespace
