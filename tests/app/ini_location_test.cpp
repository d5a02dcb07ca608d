#include "app/ini_location.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include "platform/posix_file.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

class IniLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("XDG_CONFIG_HOME", (tmp_.path() + "/config").toUtf8());
    appData_ = tmp_.path() + "/config/vaultkeep/";
    ASSERT_TRUE(ForceDirectories(appData_));
  }
  QString Name(const QString& given, const QString& iniDir, TIniLoc& loc) {
    return ProgramIniName(given, iniDir, appData_, "vaultkeep", loc);
  }
  TTempDir tmp_;
  TEnvGuard env_;
  QString appData_;
};

TEST_F(IniLocation, FolderFromConfigurationRegistryOrProgram) {
  TIniLoc loc = ilCommand;
  EXPECT_EQ(ProgramIniDir(appData_, "/opt/vk", false, loc), appData_);
  EXPECT_EQ(loc, ilNormal);
  // A program on a stick, or without a configuration folder, keeps its INI beside itself.
  EXPECT_EQ(ProgramIniDir(appData_, "/media/stick/vk", true, loc), "/media/stick/vk/");
  EXPECT_EQ(ProgramIniDir("", "/opt/vk/", false, loc), "/opt/vk/");

  tmp_.write("config/vaultkeep/registry.ini", "[Vaultkeep6]\nIniPath=/srv/vk\n");
  EXPECT_EQ(ProgramIniDir(appData_, "/opt/vk", false, loc), "/srv/vk/");
  EXPECT_EQ(loc, ilRegistry);
  EXPECT_EQ(ProgramIniDir(appData_, "/opt/vk", true, loc), "/opt/vk/");
  EXPECT_EQ(loc, ilNormal);
}

TEST_F(IniLocation, GivenNames) {
  const QString iniDir = tmp_.path() + "/ini/";
  const QString cwd = tmp_.path() + "/cwd";
  ASSERT_TRUE(ForceDirectories(cwd));
  const QString oldCwd = GetCurrentDir();
  ASSERT_EQ(::chdir(cwd.toUtf8().constData()), 0);
  struct {
    QString given, expected;
  } cases[] = {
      {"work", iniDir + "work.ini"},                     // a bare name lies in IniDir
      {"work.cfg", iniDir + "work.cfg"},                 // and keeps its own extension
      {tmp_.path() + "/a/", tmp_.path() + "/a/vaultkeep.ini"},  // a folder
      {tmp_.path() + "/a/b.txt", tmp_.path() + "/a/b.txt.ini"},
      {tmp_.path() + "/a/b.INI", tmp_.path() + "/a/b.INI"},
      {"sub/c", cwd + "/sub/c.ini"},                     // relative to the current folder
      {"./d.ini", cwd + "/d.ini"},
  };
  for (const auto& c : cases) {
    TIniLoc loc = ilNormal;
    const QString name = Name(c.given, iniDir, loc);
    EXPECT_EQ(name, c.expected) << c.given.toStdString();
    EXPECT_EQ(loc, ilCommand) << c.given.toStdString();
    // The folder of the INI exists afterwards.
    EXPECT_TRUE(DirectoryExists(name.left(name.lastIndexOf(u'/')))) << name.toStdString();
  }
  ASSERT_EQ(::chdir(oldCwd.toUtf8().constData()), 0);

  // A folder that cannot be made falls back to IniDir.
  tmp_.write("file", "x");
  TIniLoc loc = ilNormal;
  EXPECT_EQ(Name(tmp_.path() + "/file/sub/x.ini", iniDir, loc), iniDir + "vaultkeep.ini");
  EXPECT_EQ(loc, ilCommand);
}

TEST_F(IniLocation, DefaultNameTakesOverThePreviousVersion) {
  const QString iniDir = tmp_.path() + "/config/vaultkeep/";
  tmp_.write("config/vaultkeep5/vaultkeep.ini", "[Config]\nOld=1\n");
  struct stat st{};
  ASSERT_EQ(::stat((tmp_.path() + "/config/vaultkeep5/vaultkeep.ini").toUtf8().constData(), &st), 0);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1'500'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (tmp_.path() + "/config/vaultkeep5/vaultkeep.ini").toUtf8().constData(), times, 0), 0);

  TIniLoc loc = ilRegistry;
  const QString name = Name("", iniDir, loc);
  EXPECT_EQ(name, iniDir + "vaultkeep.ini");
  EXPECT_EQ(loc, ilRegistry);  // only a given name changes it
  EXPECT_EQ(ReadWholeFile(name), "[Config]\nOld=1\n");
  ASSERT_EQ(::stat(name.toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'500'000'000);

  // An existing INI is never replaced.
  tmp_.write("config/vaultkeep/vaultkeep.ini", "[Config]\nNew=1\n");
  EXPECT_EQ(Name("", iniDir, loc), iniDir + "vaultkeep.ini");
  EXPECT_EQ(ReadWholeFile(name), "[Config]\nNew=1\n");

  // An IniDir that cannot be made: the INI goes to the configuration folder.
  tmp_.write("blocker", "x");
  EXPECT_EQ(Name("", tmp_.path() + "/blocker/ini/", loc), appData_ + "vaultkeep.ini");
}

}  // namespace
