// Quiet starts of the program with windows (a display) whose configuration
// folder is full: no window waits for anybody, each run ends by itself with
// its exit code.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QString>

#include "app/run_vaultkeep.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

// A tmpfs at Home/cfg (the program's configuration folder) that is filled
// after a first start wrote its settings there.
class QuietRun : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_ = home.file("cfg").toUtf8();
    ASSERT_TRUE(QDir().mkpath(home.file("cfg")));
    ASSERT_EQ(::mount("tmpfs", cfg_.constData(), "tmpfs", 0, "size=1m"), 0) << "mounting needs root";
  }
  void TearDown() override { ::umount2(cfg_.constData(), MNT_DETACH); }

  // The program with an offscreen display, killed when it has not ended
  // after a deadline far beyond any run here: 137 then.
  int Run(const QString& args) {
    QString command = VaultkeepCommand(home, args);
    command.replace("&& env -i ", "&& timeout -s KILL 300 env -i QT_QPA_PLATFORM=offscreen ");
    return RunShell(command);
  }
  QString Text(const QString& name) { return QString::fromUtf8(ReadWholeFile(home.file(name))); }

  TTempDir home;
  QByteArray cfg_;
};

TEST_F(QuietRun, AFullConfigurationFolderStopsNoRunOfAnyKind) {
  home.write("src/a.txt", "hello");
  const QString buj = WriteTaskText(home, "t.buj",
                                    "[Global]\nDestination=" + home.file("bk") + "\nLogName=" + home.file("backup.log") +
                                        "\nLogFile=2\nDestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" +
                                        home.file("src") + "\nBackupMode=1\n");
  // A first start writes the program's settings while there is room.
  ASSERT_EQ(Run("-force -prompt:quiet '" + buj + "'"), 0) << Text("err").toStdString();
  ASSERT_EQ(ReadWholeFile(home.file("bk/a.txt")), "hello");
  RunShell("cat /dev/zero > '" + home.file("cfg/fill") + "' 2>/dev/null");

  home.write("t.rsj", ("[Restore]\nSource=" + home.file("bk") + "\nDestDir=" + home.file("back") +
                       "\nOrigin=0\nOverwrite=0\nRestoreMode=0\nLogFile=3\nLogName=" + home.file("restore.log") + "\n")
                          .toUtf8());
  home.write("t.vfj", ("[Verify]\nSource=" + home.file("bk") + "\nDestDir=" + home.file("src") +
                       "\nOrigin=0\nVerifyMode=0\nLogFile=3\nLogName=" + home.file("verify.log") + "\n")
                          .toUtf8());
  home.write("t.cuj", ("[Cleanup]\nDirectory=" + home.file("bk") +
                       "\nSubject=2\nBakFiles=1\nBakDirs=1\nMode=1\nTimeCount=90\nUseRecycler=0\nLogFile=3\nLogName=" +
                       home.file("clean.log") + "\n")
                          .toUtf8());
  struct TCase {
    const char* start;
    const char* task;
    const char* log;
    const char* end = "Status: OK";  // in the log
  };
  const TCase cases[] = {
      {"-force -prompt:quiet", "t.buj", "backup.log"},
      {"-restore -prompt:quiet", "t.rsj", "restore.log"},
      {"-verify -prompt:quiet", "t.vfj", "verify.log"},
      {"-clean -prompt:quiet", "t.cuj", "clean.log", "No matching files for Cleanup found!"},
      {"-restore -quiet", "t.rsj", "restore.log"},
      // No pending task: the start ends without the weekly update check.
      {"-auto -prompt:quiet", nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.start);
    if (c.log) QFile::remove(home.file(c.log));
    EXPECT_EQ(Run(QString(c.start) + (c.task ? " '" + home.file(c.task) + "'" : QString())), 0)
        << Text("err").toStdString();
    if (c.log) { EXPECT_TRUE(Text(c.log).contains(c.end)) << Text(c.log).toStdString(); }
  }
  EXPECT_EQ(ReadWholeFile(home.file("back/a.txt")), "hello");
}

}  // namespace
