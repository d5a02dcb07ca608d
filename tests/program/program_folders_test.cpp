/*
 * Checks how the program finds its folders for configuration, logs, temporary files, tasks and
 * help. The fixture points XDG_CONFIG_HOME and TMPDIR into a temporary directory, so real files
 * and folders can be made there instead of in the user's own places. IniDir, TaskFolder and
 * ProgramDir are globals that tests change and TearDown restores.
 */
#include "program/program_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QStringList>

#include "foundation/program_identity.h"
#include "platform/posix_file.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

class ProgramFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown restores by index, so the order here and there must match.
    saved_ = {IniDir, TaskFolder, ProgramDir};
    env_.set("XDG_CONFIG_HOME", (tmp_.path() + "/config").toUtf8());
    env_.set("TMPDIR", (tmp_.path() + "/tmp").toUtf8());
    // GetTempWorkDir makes its folder inside TMPDIR, so this parent has to exist first.
    ASSERT_TRUE(ForceDirectories(tmp_.path() + "/tmp"));
  }
  void TearDown() override {
    IniDir = saved_[0];
    TaskFolder = saved_[1];
    ProgramDir = saved_[2];
    // An opener may hold references to local variables of a test, as the first one in HelpPages
    // does, so none may stay behind.
    SetHelpOpener({});
  }
  TTempDir tmp_;
  TEnvGuard env_;
  QStringList saved_;
};

// Permission bits, including set-id and sticky. A path that cannot be examined gives 0, which
// fails a comparison with 0700.
mode_t ModeOf(const QString& path) {
  struct stat st;
  return StatPath(path, st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST_F(ProgramFolders, ConfigurationAndLogFolders) {
  QString appData, documents, programs;
  GetProgramFolders(appData, documents, programs);
  EXPECT_EQ(appData, tmp_.path() + "/config/vaultkeep/");
  EXPECT_TRUE(documents.endsWith("/"));
  EXPECT_EQ(programs, "/usr/bin/");

  QString dir;
  TVkDirectories dirs;
  dirs.LogDir = "/var/log/vk";
  IniDir = "/etc/vk/";
  // The choice goes from LogDir to IniDir to the configuration home, and a missing slash at the
  // end is added.
  GetLogDir(dirs, dir);
  EXPECT_EQ(dir, "/var/log/vk/");
  dirs.LogDir.clear();
  GetLogDir(dirs, dir);
  EXPECT_EQ(dir, "/etc/vk/");
  IniDir.clear();
  GetLogDir(dirs, dir);
  EXPECT_EQ(dir, tmp_.path() + "/config/");

  ForceDirOrDefault(tmp_.path() + "/a/b", "/default/", dir);
  EXPECT_EQ(dir, tmp_.path() + "/a/b");
  EXPECT_TRUE(DirectoryExists(dir));
  tmp_.write("file", "x");
  // No folder can be made below a plain file, so the default is taken. When creation works, as for
  // a/b, the path comes back without an added slash.
  ForceDirOrDefault(tmp_.path() + "/file/sub", "/default/", dir);
  EXPECT_EQ(dir, "/default/");
  ForceDirOrDefault("", "/default/", dir);
  EXPECT_EQ(dir, "/default/");
}

TEST_F(ProgramFolders, IniPathFromTheRegistryFile) {
  QString path;
  ReadIniPathFromRegistry("/def", path);
  EXPECT_EQ(path, "/def");
  tmp_.write("config/vaultkeep/registry.ini", "[Vaultkeep6]\nIniPath=/srv/vk\n");
  EXPECT_EQ(RegistryIniFile(), tmp_.path() + "/config/vaultkeep/registry.ini");
  ReadIniPathFromRegistry("/def", path);
  EXPECT_EQ(path, "/srv/vk");
  // A key that is present but empty counts like a missing one.
  tmp_.write("config/vaultkeep/registry.ini", "[Vaultkeep6]\nIniPath=\n");
  ReadIniPathFromRegistry("/def", path);
  EXPECT_EQ(path, "/def");
}

TEST_F(ProgramFolders, PrivateTemporaryFolder) {
  QString dir;
  GetTempWorkDir(dir);
  // The user id in the name keeps the folders of different users apart.
  const QString own = tmp_.path() + QStringLiteral("/tmp/vaultkeep-%1/").arg(::geteuid());
  EXPECT_EQ(dir, own);
  EXPECT_EQ(ModeOf(own), 0700u);

  // A folder of that name that another user made is never used.
  ASSERT_EQ(RemoveDirectoryPath(own), 0);
  ASSERT_TRUE(ForceDirectories(own, 0777));
  // Giving a folder to another user needs root rights; without them the test stops here.
  ASSERT_EQ(::chown(own.toUtf8().constData(), 65534, 65534), 0);
  GetTempWorkDir(dir);
  EXPECT_NE(dir, own);
  // The substitute has the same name, with a dash and a suffix in place of the final slash.
  EXPECT_TRUE(dir.startsWith(own.chopped(1) + "-")) << dir.toStdString();
  EXPECT_EQ(ModeOf(dir), 0700u);
}

TEST_F(ProgramFolders, TaskPaths) {
  TaskFolder = "/home/a/tasks/";
  const struct {
    const char* name;
    const char* ext;
    const char* expected;
  } rows[] = {
      {"", "buj", ""},
      {"Daily", "buj", "/home/a/tasks/Daily.buj"},
      {"Daily.BUJ", "buj", "/home/a/tasks/Daily.BUJ"},
      {"/srv/t/Weekly", ".buj", "/srv/t/Weekly.buj"},
      {"%apppath%/x.buj", "buj", ""},
  };
  for (const auto& row : rows) {
    QString path;
    // A bare name gets the task folder in front, and an extension already there is kept, whatever
    // its case. The extension may be passed with or without its dot.
    ExpandTaskPath(row.name, row.ext, path);
    // The temporary path is known only at run time, so the last row cannot take its result from
    // the table.
    const QString expected =
        QString(row.name).startsWith("%apppath%") ? tmp_.path() + "/config/x.buj" : QString(row.expected);
    EXPECT_EQ(path, expected) << row.name;
  }
}

TEST_F(ProgramFolders, HelpPages) {
  ProgramDir = tmp_.path() + "/prog/";
  QStringList opened, errors;
  SetHelpOpener([&](const QString& url) {
    opened << url;
    return 0;
  });
  auto error = [&](const QString& text) { errors << text; };
  // No page has been written yet, so even the start page fails.
  ShowHelp("", error);
  EXPECT_EQ(errors, QStringList{"Help is not available on this system!"});
  tmp_.write("prog/vke-help/index.html", "<html/>");
  tmp_.write("prog/vke-help/log file.html", "<html/>");
  errors.clear();
  ShowHelp("", error);
  ShowHelp("log file.html#levels", error);
  // No index.html exists above vke-help, so this call gives the one error. The call before it
  // shows that a blank is encoded while the part from # on is kept.
  ShowHelp("../index.html", error);
  EXPECT_EQ(opened, (QStringList{"file://" + tmp_.path() + "/prog/vke-help/index.html",
                                 "file://" + tmp_.path() + "/prog/vke-help/log%20file.html#levels"}));
  EXPECT_EQ(errors, QStringList{"Help is not available on this system!"});
  // A result other than 0 from the opener is reported as well.
  SetHelpOpener([](const QString&) { return 2; });
  ShowHelp("", error);
  EXPECT_EQ(errors.size(), 2);
}
