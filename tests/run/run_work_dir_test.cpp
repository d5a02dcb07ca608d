#include "run/run_work_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStringList>

#include "foundation/program_identity.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "program/program_folders.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

class RunWorkDir : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("TMPDIR", (tmp_.path() + "/tmp").toUtf8());
    ASSERT_TRUE(ForceDirectories(tmp_.path() + "/tmp"));
  }
  TTempDir tmp_;
  TEnvGuard env_;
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

TEST_F(RunWorkDir, RunWorkFoldersAreSeparate) {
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
TEST_F(RunWorkDir, AKilledRunsWorkFolderGoesWithTheNextRun) {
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
