#include "foundation/program_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>

#include "foundation/file_time.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "vk_version.h"

namespace {

class ProgramIdentity : public ::testing::Test {
 protected:
  void SetUp() override { ProgramInfo = TFileVersionInfo(); }
  void TearDown() override {
    SetProgramVersionReader({});
    ProgramInfo = TFileVersionInfo();
  }
};

QString BuildVersion(int parts) {
  const int numbers[] = {VK_VERSION_MAJOR, VK_VERSION_MINOR, VK_VERSION_PATCH, VK_VERSION_BUILD};
  QStringList out;
  for (int i = 0; i < parts; ++i) out << QString::number(numbers[i]);
  return out.join('.');
}

TEST_F(ProgramIdentity, ProgramFolderAndNameComeFromTheRunningFile) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  ASSERT_GT(n, 0);
  const QString exe = DecodeFileName(QByteArray(buf, n));
  EXPECT_TRUE(ProgramDir.endsWith('/'));
  EXPECT_EQ(ProgramDir + ProgramName, exe);  // the test program has no extension
  EXPECT_EQ(ProgramName, "foundation_tests");
  EXPECT_TRUE(ConfigSubDir.isEmpty());
  EXPECT_TRUE(ConfigFile.isEmpty());
}

TEST_F(ProgramIdentity, VersionText) {
  const struct {
    QString version;
    int fields;
    QString expected;
  } rows[] = {
      {"6.4.3.2", 3, "Version 6.4.3"}, {"6.4.3.2", 2, "Version 6.4"}, {"6.4.3.2", 4, "Version 6.4.3.2"},
      {"6.4", 3, "Version 6.4"},       {"6.4", 2, "Version 6.4"}, {"6.4", 1, "Version 6"},       {"6.4.3.2", 0, "Version 6"},
      {"", 3, "Version "},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE((r.version + " / " + QString::number(r.fields)).toStdString());
    EXPECT_EQ(VersionText(r.version, r.fields), r.expected);
  }
}

TEST_F(ProgramIdentity, TitleFromTheBuildsVersionRecord) {
  // Before the title is made, the version is read as a file's version text: without its last part.
  EXPECT_EQ(GetProgramVersionText(4, "0.0.0.0"), "Version " + BuildVersion(3));

  QString title, date;
  GetProgramTitle("Other", "9.9.9", "(c) nobody", 3, title, date);
  EXPECT_EQ(title, QString(VK_PROGRAM_NAME) + " (Version " + BuildVersion(3) + ")");
  EXPECT_EQ(ProgramInfo.Version, BuildVersion(4));
  EXPECT_EQ(ProgramInfo.InternalName, VK_PROGRAM_NAME);
  EXPECT_EQ(ProgramInfo.Comments, "Version " + BuildVersion(3));
  EXPECT_EQ(GetProgramVersionText(4, "0.0.0.0"), "Version " + BuildVersion(4));

  struct stat st;
  ASSERT_EQ(StatPath(ProgramDir + ProgramName, st), 0);
  TDateTime modified;
  ASSERT_TRUE(FileTimeToLocalDateTime(UnixTimespecToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), modified));
  EXPECT_EQ(date, DateToStr(modified));
  EXPECT_FALSE(date.isEmpty());
}

TEST_F(ProgramIdentity, WithoutVersionRecordTheCallersValuesCount) {
  SetProgramVersionReader([](TFileVersionInfo&) { return false; });
  EXPECT_EQ(GetProgramVersionText(4, "1.2.3.4"), "Version 1.2.3.4");

  QString title, date;
  GetProgramTitle("Vaultkeep", "6.4.3", "(c) the makers", 3, title, date);
  EXPECT_EQ(title, "Vaultkeep (Version 6.4.3)");
  EXPECT_EQ(ProgramInfo.InternalName, "Vaultkeep");
  EXPECT_EQ(ProgramInfo.Version, "6.4.3");
  EXPECT_EQ(ProgramInfo.Copyright, "(c) the makers");
  EXPECT_TRUE(ProgramInfo.Company.isEmpty());

  // A record without a name takes the caller's name and nothing else of it.
  SetProgramVersionReader([](TFileVersionInfo& info) {
    info = TFileVersionInfo();
    info.Version = "7.1.0.5";
    info.Company = "Maker";
    return true;
  });
  QString displayName, versionPart;
  GetProgramInfo("Vaultkeep", "6.4.3", "(c) the makers", 2, displayName, versionPart, date);
  EXPECT_EQ(displayName, "Vaultkeep");
  EXPECT_EQ(versionPart, " (Version 7.1)");
  EXPECT_EQ(ProgramInfo.Company, "Maker");
  EXPECT_TRUE(ProgramInfo.Copyright.isEmpty());
}

TEST_F(ProgramIdentity, AppDataSubFolder) {
  TTempDir dir;
  TEnvGuard env;
  env.set("XDG_CONFIG_HOME", EncodeFileName(dir.path()) + "/cfg");
  EXPECT_EQ(GetAppDataDir(), dir.path() + "/cfg");

  const QString expected = dir.path() + "/cfg/Vaultkeep6/";
  EXPECT_EQ(GetAppDataSubDir("Vaultkeep6/", false), expected);
  EXPECT_FALSE(DirectoryExists(expected));
  EXPECT_EQ(GetAppDataSubDir("Vaultkeep6/", true), expected);
  EXPECT_TRUE(DirectoryExists(expected));
  EXPECT_EQ(GetAppDataSubDir("Vaultkeep6/", true), expected);  // already there

  // A file where a folder must go: the folder cannot be made, the program folder is the answer.
  dir.write("cfg/blocked", "x");
  EXPECT_EQ(GetAppDataSubDir("blocked/sub", true), ProgramDir);
  EXPECT_EQ(GetAppDataSubDir("blocked/sub", false), dir.path() + "/cfg/blocked/sub");
}

}  // namespace
