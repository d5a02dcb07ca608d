#include "backup/program_folders.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStringList>

#include "backup/program_texts.h"
#include "backup/program_values.h"
#include "backup/run_work_dir.h"
#include "backup/vk_settings.h"
#include "foundation/program_identity.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

class ProgramFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {IniDir, TaskFolder, ProgramDir};
    env_.set("XDG_CONFIG_HOME", (tmp_.path() + "/config").toUtf8());
    env_.set("TMPDIR", (tmp_.path() + "/tmp").toUtf8());
    ASSERT_TRUE(ForceDirectories(tmp_.path() + "/tmp"));
  }
  void TearDown() override {
    IniDir = saved_[0];
    TaskFolder = saved_[1];
    ProgramDir = saved_[2];
    SetHelpOpener({});
  }
  TTempDir tmp_;
  TEnvGuard env_;
  QStringList saved_;
};

// The names in Dir, sorted.
QStringList FolderNames(const QString& dir) {
  QByteArray out;
  RunShell("ls -A '" + dir + "'", &out);
  QStringList names = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
  names.sort();
  return names;
}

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
  tmp_.write("config/vaultkeep/registry.ini", "[Vaultkeep6]\nIniPath=\n");
  ReadIniPathFromRegistry("/def", path);
  EXPECT_EQ(path, "/def");
}

TEST_F(ProgramFolders, PrivateTemporaryFolder) {
  QString dir;
  GetTempWorkDir(dir);
  const QString own = tmp_.path() + QStringLiteral("/tmp/vaultkeep-%1/").arg(::geteuid());
  EXPECT_EQ(dir, own);
  EXPECT_EQ(ModeOf(own), 0700u);

  // A folder of that name that another user made is never used.
  ASSERT_EQ(RemoveDirectoryPath(own), 0);
  ASSERT_TRUE(ForceDirectories(own, 0777));
  ASSERT_EQ(::chown(own.toUtf8().constData(), 65534, 65534), 0);
  GetTempWorkDir(dir);
  EXPECT_NE(dir, own);
  EXPECT_TRUE(dir.startsWith(own.chopped(1) + "-")) << dir.toStdString();
  EXPECT_EQ(ModeOf(dir), 0700u);
}

TEST_F(ProgramFolders, RunWorkFoldersAreSeparate) {
  QString base;
  GetTempWorkDir(base);
  QString first;
  {
    TRunWorkDir a, b;
    ASSERT_EQ(a.Create(base), 0);
    ASSERT_EQ(b.Create(base), 0);
    EXPECT_NE(a.Path(), b.Path());
    EXPECT_TRUE(a.Path().startsWith(base));
    EXPECT_EQ(ModeOf(a.Path()), 0700u);
    EXPECT_EQ(a.FileName("VkTemp.zip"), a.Path() + "VkTemp.zip");
    tmp_.write(a.FileName("VkTemp.zip").mid(tmp_.path().size() + 1), "zip");
    tmp_.write(a.FileName("VssBackupDoc.xml").mid(tmp_.path().size() + 1), "xml");
    first = a.Path();
  }
  EXPECT_FALSE(PathExists(first));
  EXPECT_TRUE(DirectoryExists(base));
}

// A run killed with SIGKILL leaves its work folder; the next run that works
// there removes it, and leaves the folder of a run still going.
TEST_F(ProgramFolders, AKilledRunsWorkFolderGoesWithTheNextRun) {
  QString base;
  GetTempWorkDir(base);
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  // The live run first, so that the killed one's start does not sweep anything.
  pid_t children[2];
  for (bool killed : {false, true}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);  // a parent that fails closes its end: the child ends
      TRunWorkDir dir;
      char c = 0;
      bool ok = dir.Create(base) == 0 && ReplaceFileBytes(dir.FileName("VkTemp.zip"), "zip") == 0 &&
                ::write(ready[1], "r", 1) == 1;
      if (ok && killed) ::raise(SIGKILL);
      ok = ok && ::read(go[0], &c, 1) == 1;
      ::_exit(ok ? 0 : 1);
    }
    children[killed ? 1 : 0] = child;
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(children[1], &status, 0), children[1]);
  EXPECT_TRUE(WIFSIGNALED(status));
  const QStringList before = FolderNames(base);
  EXPECT_EQ(before.size(), 2);
  {
    TRunWorkDir next;
    EXPECT_EQ(next.Create(base), 0);
    // The live run's folder stays, with its file; the dead one's is gone.
    QStringList during = FolderNames(base);
    during.removeAll(next.Path().section(u'/', -2, -2));
    EXPECT_EQ(during.size(), 1);
    for (const QString& name : during) {
      EXPECT_TRUE(before.contains(name));
      EXPECT_TRUE(FileExists(base + name + "/VkTemp.zip"));
    }
  }
  EXPECT_EQ(::write(go[1], "g", 1), 1);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  ASSERT_EQ(::waitpid(children[0], &status, 0), children[0]);
  EXPECT_EQ(status, 0);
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
    ExpandTaskPath(row.name, row.ext, path);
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
  ShowHelp("", error);
  EXPECT_EQ(errors, QStringList{"Help is not available on this system!"});
  tmp_.write("prog/vke-help/index.html", "<html/>");
  tmp_.write("prog/vke-help/log file.html", "<html/>");
  errors.clear();
  ShowHelp("", error);
  ShowHelp("log file.html#levels", error);
  ShowHelp("../index.html", error);
  EXPECT_EQ(opened, (QStringList{"file://" + tmp_.path() + "/prog/vke-help/index.html",
                                 "file://" + tmp_.path() + "/prog/vke-help/log%20file.html#levels"}));
  EXPECT_EQ(errors, QStringList{"Help is not available on this system!"});
  SetHelpOpener([](const QString&) { return 2; });
  ShowHelp("", error);
  EXPECT_EQ(errors.size(), 2);
}
