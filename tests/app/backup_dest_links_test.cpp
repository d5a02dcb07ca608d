// Runs of the program as root over a destination that another user can
// change: links planted in it are replaced or refused, never followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>
#include <functional>

#include "app/headless_job.h"
#include "app/headless_views.h"
#include "app/run_vaultkeep.h"
#include "backup/backup_run.h"
#include "platform/name_codec.h"
#include "program/vk_settings.h"
#include "support/core_app.h"
#include "support/ledger_sandbox.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

class BackupDestLinks : public ::testing::Test {
 protected:
  BackupDestLinks() {
    EXPECT_EQ(::geteuid(), 0u) << "these runs are root's";
    // Nobody may pass through home and change what lies in pub.
    ::chmod(EncodeFileName(home.path()).constData(), 0711);
    home.write("pub/.keep", "");
    EXPECT_EQ(RunShell("chown nobody:nogroup '" + home.file("pub") + "'"), 0);
    home.write("src/a.txt", "source a\n");
    home.write("src/sub/b.txt", "source b\n");
    secret = home.file("secret");
    home.write("secret/s.txt", "root only\n");
    home.write("secret/a.txt", "not a copy\n");
    ::chmod(EncodeFileName(secret).constData(), 0700);
  }

  QString Task(const QString& extra, const QString& dest) {
    const QString text = "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") +
                         "\nLogFile=3\nDestMode=2\nCompress=0\n" + extra + "DirCount=1\n[Dir000]\nSource=" +
                         home.file("src") + "\nBackupMode=1\n";
    return WriteTaskText(home, "t.buj", text);
  }
  int Run(const QString& task) { return RunVaultkeep(home, "-force -prompt:quiet '" + task + "'"); }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("run.log"))); }
  // Runs Command as the second user.
  static int AsNobody(const QString& command) {
    return RunShell("setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" + command + "'");
  }
  // The root-only folder with modes, sizes and times: no run may change it.
  QByteArray Secret() const {
    QByteArray out;
    RunShell(QStringLiteral("cd '%1' && find . -printf '%p %m %s %T@ %u\\n' | sort").arg(secret), &out);
    return out;
  }

  TTempDir home;
  QString secret;
};

struct TSwapCase {
  const char* name;
  const char* extra;   // task settings
  const char* swap;    // what the second user does between the runs, in dest's folder
  int code;            // the second run's exit code
  const char* folder;  // what must be a real folder afterwards ("" for none)
};

TEST_F(BackupDestLinks, LinksPutIntoTheDestinationAreReplacedOrRefusedNeverFollowed) {
  const TSwapCase cases[] = {
      {"root swapped", "SyncMode=1\n", "mv dest old && ln -s SECRET dest", 2, ""},
      {"subfolder swapped", "SyncMode=1\n", "mv dest/sub dest/sub.old && ln -s SECRET dest/sub", 0, "dest/sub"},
      {"file swapped", "SyncMode=1\n", "rm dest/a.txt && ln -s SECRET/a.txt dest/a.txt", 0, ""},
      {"security folder swapped", "BakFiles=1\nBakSecMode=1\n",
       "rm -r dest/~bak && ln -s SECRET dest/~bak", 0, "dest/~bak"},
  };
  for (const TSwapCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunShell("rm -rf '" + home.file("pub") + "'/*");
    home.write("src/a.txt", "source a\n");
    ASSERT_EQ(RunShell("touch -d '-2 hours' '" + home.file("src/a.txt") + "'"), 0);
    const QString dest = home.file("pub/dest");
    const QString task = Task(c.extra, dest);
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    // The second run copies a changed a.txt again (and keeps the old one with BakFiles).
    home.write("src/a.txt", "changed a\n");
    if (QByteArray(c.extra).contains("BakFiles")) home.write("pub/dest/~bak/old.txt", "");
    RunShell("chmod -R a+rwX '" + dest + "'");
    const QByteArray before = Secret();
    ASSERT_EQ(AsNobody("cd " + home.file("pub") + " && " + QString::fromUtf8(c.swap).replace("SECRET", secret)), 0);
    EXPECT_EQ(Run(task), c.code) << Log().toStdString();
    EXPECT_EQ(Secret(), before) << Log().toStdString();
    if (c.code == 2) {
      EXPECT_TRUE(Log().contains("is a link that was not there at the last run")) << Log().toStdString();
      continue;
    }
    EXPECT_EQ(ReadWholeFile(dest + "/a.txt"), "changed a\n") << Log().toStdString();
    EXPECT_EQ(ReadWholeFile(dest + "/sub/b.txt"), "source b\n") << Log().toStdString();
    if (*c.folder) {
      struct stat st {};
      ASSERT_EQ(::lstat(EncodeFileName(home.file("pub/" + QString::fromUtf8(c.folder))).constData(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.folder;
    }
  }
}

TEST_F(BackupDestLinks, ARootOfAnotherUserIsRefusedAndALinkTheTaskBeganWithIsKept) {
  ASSERT_EQ(AsNobody("mkdir " + home.file("pub/theirs")), 0);
  EXPECT_EQ(Run(Task("SyncMode=1\n", home.file("pub/theirs"))), 2) << Log().toStdString();
  EXPECT_TRUE(Log().contains("belongs to another user")) << Log().toStdString();
  EXPECT_FALSE(QByteArray(ReadWholeFile(home.file("pub/theirs/a.txt"))).size()) << "nothing written there";

  // A destination that was a link when the task first ran stays usable.
  home.write("real/.keep", "");
  ASSERT_EQ(RunShell("ln -s '" + home.file("real") + "' '" + home.file("mine") + "'"), 0);
  const QString task = Task("SyncMode=1\n", home.file("mine"));
  EXPECT_EQ(Run(task), 0) << Log().toStdString();
  EXPECT_EQ(Run(task), 0) << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(home.file("real/a.txt")), "source a\n");
}

// What the second user does at one step of a run's start.
int swapStep = -1;
QString swapCommand;
int swapsDone = 0;
void SwapAtStep(int step) {
  if (step != swapStep) return;
  ++swapsDone;
  EXPECT_EQ(RunShell("setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" + swapCommand + "'"), 0);
}

// The root moved away before the run, and at each step of its start what
// stands there moved away again and a link put in its place: the run never
// reaches through it, and fails.
TEST_F(BackupDestLinks, ARootSwappedWhileTheRunStartsIsNeverFollowed) {
  EnsureCoreApplication();
  TLedgerSandbox state;
  TProgramFolders folders(home.file("prog"));
  const QString pub = home.file("pub");
  const QString dest = pub + "/dest";
  const QString task = Task("SyncMode=1\n", dest);
  auto run = [&] {
    THeadlessProgressView quiet(TVkLogSettings(), stderr, 0);
    THeadlessMainServices main;
    const TVkSettings prefs = FactorySettings();
    TBackupForm form(prefs);
    return RunHeadlessJob(form, quiet, main, 0, task);
  };
  for (int step : {0, 1, 2}) {
    SCOPED_TRACE(step);
    RunShell("rm -rf '" + pub + "'/*");
    ASSERT_EQ(run(), 0) << Log().toStdString();
    ASSERT_EQ(ReadWholeFile(dest + "/a.txt"), "source a\n");
    const QByteArray before = Secret();
    ASSERT_EQ(AsNobody("mv " + dest + " " + pub + "/old"), 0);
    swapStep = step;
    swapsDone = 0;
    swapCommand = "cd " + pub + " && { [ ! -e dest ] || mv dest moved; } && ln -s " + secret + " dest";
    DestStartHook = SwapAtStep;
    const int code = run();
    DestStartHook = nullptr;
    EXPECT_EQ(swapsDone, 1);
    EXPECT_EQ(code, 2) << Log().toStdString();
    EXPECT_TRUE(Log().contains("not available for backup")) << Log().toStdString();
    EXPECT_EQ(Secret(), before) << Log().toStdString();
    EXPECT_EQ(ReadWholeFile(pub + "/old/a.txt"), "source a\n");
  }
}

}  // namespace
