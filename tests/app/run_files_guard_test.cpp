// Runs of the program as root whose logs lie in a folder that another user
// can write: what that user plants at a log's name (a link to a root-only
// file, a pipe, a file of her own) is refused at once, nothing is written
// through it, and the run goes on without that log and says so.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include "app/run_vaultkeep.h"
#include "foundation/system_errors.h"
#include "platform/name_codec.h"
#include "platform/win_errors.h"
#include "support/run_as.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

class RunFilesGuard : public ::testing::Test {
 protected:
  RunFilesGuard() {
    EXPECT_EQ(::geteuid(), 0u) << "these runs are root's";
    MakeSharedHome(home);
    EXPECT_EQ(QFileInfo(home.file("pub")).owner(), "nobody");
    home.write("secret/s.log", "root only\n");
    ::chmod(EncodeFileName(home.file("secret")).constData(), 0700);
    ::chmod(EncodeFileName(home.file("secret/s.log")).constData(), 0600);
  }

  // The program with Args, ended when it has not after two minutes (exit 124).
  int Run(const QString& args) {
    return RunShell(VaultkeepCommand(home, args).replace("&& env -i", "&& timeout -k 10 120 env -i"));
  }
  QString Err() const { return QString::fromUtf8(ReadWholeFile(home.file("err"))); }
  // Runs Command as the second user in her folder.
  int AsNobody(const QString& command) {
    return RunShell("cd '" + home.file("pub") + "' && setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" +
                    command + "'");
  }
  // The root-only folder with modes, sizes, times and contents.
  QByteArray Secret() const {
    QByteArray out;
    RunShell("cd '" + home.file("secret") + "' && find . -printf '%p %m %s %T@ %u\\n' | sort && cat s.log", &out);
    return out;
  }
  // What stands at the name Name in her folder.
  QByteArray Planted(const QString& name) const {
    QByteArray out;
    RunShell("stat -c '%F %U %s' '" + home.file("pub/" + name) + "'; readlink '" + home.file("pub/" + name) + "'",
             &out);
    return out;
  }

  QString BackupTask(const QString& logName, const QString& extra = {}) {
    return WriteTaskText(home, "mine/t.buj",
                         "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + logName +
                             "\nLogFile=1\nDestMode=2\nCompress=0\n" + extra + "DirCount=1\n[Dir000]\nSource=" +
                             home.file("src") + "\nBackupMode=1\n");
  }
  QString RestoreTask(const QString& logName) {
    return WriteTaskText(home, "mine/t.rsj",
                         "[Restore]\nSource=" + home.file("dest") + "\nDestDir=" + home.file("restored") +
                             "\nOverwrite=1\nLogName=" + logName + "\nLogFile=1\n");
  }

  TTempDir home;
};

}  // namespace

TEST_F(RunFilesGuard, WhatAnotherUserPlantsAtALogsNameIsRefusedAndSaid) {
  const QString secret = home.file("secret/s.log");
  // The program before the run: she moves the log aside while it is released
  // to the program, and puts a link in its place.
  const QString swap = home.write(
      "mine/swap.sh", ("#!/bin/sh\nsetpriv --reuid=nobody --regid=nogroup --clear-groups sh -c 'cd " +
                       home.file("pub") + " && mv run.log run.old && ln -s " + secret + " run.log'\n")
                          .toUtf8());
  ::chmod(EncodeFileName(swap).constData(), 0755);
  const struct {
    const char* name;
    const char* kind;   // "backup", "restore", "errors" (the error log of a failed run), "aside"
    const char* file;   // the name in her folder
    const char* plant;  // what she puts there before the run
    int said;           // the reason on standard error
  } cases[] = {
      {"a link at the backup's log", "backup", "run.log", "ln -s SECRET run.log", ERROR_STOPPED_ON_SYMLINK},
      {"a pipe at the backup's log", "backup", "run.log", "mkfifo -m 666 run.log", ERROR_OPEN_FAILED},
      {"her own file at the backup's log", "backup", "run.log", "touch run.log", ERROR_NOT_OWNER},
      {"a link at the restore's log", "restore", "run.log", "ln -s SECRET run.log", ERROR_STOPPED_ON_SYMLINK},
      {"a pipe at the restore's log", "restore", "run.log", "mkfifo -m 666 run.log", ERROR_OPEN_FAILED},
      {"a link at the error log", "errors", "VkErrors.log", "ln -s SECRET VkErrors.log", ERROR_STOPPED_ON_SYMLINK},
      {"a pipe at the error log", "errors", "VkErrors.log", "mkfifo -m 666 VkErrors.log", ERROR_OPEN_FAILED},
      {"the log moved aside while the program before had it", "aside", "run.log", "", ERROR_STOPPED_ON_SYMLINK},
  };
  // The restores restore this backup.
  ASSERT_EQ(Run("-force -prompt:quiet '" + BackupTask(home.file("mine/first.log")) + "'"), 0) << Err().toStdString();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunShell("rm -rf '" + home.file("pub") + "'/* '" + home.file("restored") + "' && mkdir '" +
             home.file("restored") + "'");
    const QByteArray before = Secret();
    if (*c.plant) {
      ASSERT_EQ(AsNobody(QString::fromUtf8(c.plant).replace("SECRET", secret)), 0);
    }
    const QByteArray planted = *c.plant ? Planted(c.file) : QByteArray();
    const QString kind = QString::fromLatin1(c.kind);
    const QString log = home.file("pub/run.log");
    int code = -1;
    QString task;
    if (kind == "restore") {
      task = RestoreTask(log);
      code = Run("-restore -prompt:quiet '" + task + "'");
    } else if (kind == "errors") {
      // A run that fails, its own log in root's folder, the error log in hers.
      RunShell("mv '" + home.file("src") + "' '" + home.file("src.away") + "'");
      task = BackupTask(home.file("mine/run.log"));
      code = Run("-force -prompt:quiet '-logdir:" + home.file("pub") + "' '" + task + "'");
      RunShell("mv '" + home.file("src.away") + "' '" + home.file("src") + "'");
    } else {
      task = BackupTask(log, kind == "aside" ? "PreCommand=" + swap + " log:%logfile%\nPreWait=8222\n" : QString());
      // Root's program is handed the log in her folder, which the rule for
      // program lines refuses: vouched for, to reach the log's own guard.
      code = Run(QString("-force -prompt:quiet ") + (kind == "aside" ? "-trust " : "") + "'" + task + "'");
    }
    const QString err = Err();
    EXPECT_NE(code, 124) << "the run hung: " << err.toStdString();
    if (kind == "errors")
      EXPECT_NE(code, 0) << err.toStdString();
    else
      EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(Secret(), before) << err.toStdString();
    if (*c.plant) {
      EXPECT_EQ(Planted(c.file), planted) << "what she planted stays as it was";
    }
    const QString reason = "Error opening log file! " + SystemErrorMessage(c.said) + ": \"" +
                           home.file("pub/" + QString::fromUtf8(c.file)) + "\"";
    EXPECT_TRUE(err.contains("vaultkeep: " + reason)) << err.toStdString();
    // The run's result line names the refused log, where it is the run's own.
    if (kind != "errors") {
      EXPECT_TRUE(err.contains("vaultkeep: t." + task.section('.', -1) + ": ") && err.contains("; " + reason + "\n"))
          << err.toStdString();
    }
    // The run went on without it.
    if (kind == "restore")
      EXPECT_EQ(ReadWholeFile(home.file("restored/a.txt")), "source a\n");
    else
      EXPECT_EQ(ReadWholeFile(home.file("dest/a.txt")), "source a\n");
  }
}

// She makes a folder on the way to a log or to the temporary folder a link to
// root's folder: nothing is written there, and the run says why.
TEST_F(RunFilesGuard, AFolderOnTheWayThatAnotherUserMadeALinkIsRefusedAndSaid) {
  const QString sub = home.file("pub/sub");
  const QString refused = SystemErrorMessage(ERROR_STOPPED_ON_SYMLINK);
  const struct {
    const char* name;
    const char* kind;  // "log", "errors" (the error log of a failed run in -logdir:), "temp"
  } cases[] = {
      {"the folder of the backup's log", "log"},
      {"the log folder of the error log", "errors"},
      {"the temporary folder", "temp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunShell("rm -rf '" + home.file("pub") + "'/* '" + home.file("dest") + "' '" + home.file("mine/run.log") + "'");
    const QByteArray before = Secret();
    ASSERT_EQ(AsNobody("ln -s " + home.file("secret") + " sub"), 0);
    const QString kind = QString::fromLatin1(c.kind);
    int code = -1;
    if (kind == "log") {
      code = Run("-force -prompt:quiet '" + BackupTask(sub + "/run.log") + "'");
    } else if (kind == "errors") {
      RunShell("mv '" + home.file("src") + "' '" + home.file("src.away") + "'");
      code = Run("-force -prompt:quiet '-logdir:" + sub + "' '" + BackupTask(home.file("mine/run.log")) + "'");
      RunShell("mv '" + home.file("src.away") + "' '" + home.file("src") + "'");
    } else {
      code = Run("-force -prompt:quiet '-tempdir:" + sub + "' '" + BackupTask(home.file("mine/run.log")) + "'");
    }
    const QString err = Err();
    EXPECT_NE(code, 124) << "the run hung: " << err.toStdString();
    EXPECT_EQ(Secret(), before) << err.toStdString();
    if (kind == "temp") {
      // Without its work folder the run does not copy, and fails saying why.
      EXPECT_EQ(code, 4);
      EXPECT_FALSE(QFileInfo::exists(home.file("dest/a.txt")));
      const QString reason = "Could not create directory: \"" + sub + "/\" (" + refused + ")";
      EXPECT_TRUE(err.contains(reason)) << err.toStdString();
      const QString log = QString::fromUtf8(ReadWholeFile(home.file("mine/run.log")));
      EXPECT_TRUE(log.contains(reason)) << log.toStdString();
    } else {
      const QString file = kind == "log" ? sub + "/run.log" : sub + "/VkErrors.log";
      EXPECT_TRUE(err.contains("Error opening log file! " + refused + ": \"" + file + "\"")) << err.toStdString();
      if (kind == "log") {
        EXPECT_EQ(code, 0) << err.toStdString();
        EXPECT_EQ(ReadWholeFile(home.file("dest/a.txt")), "source a\n");
      }
    }
  }
}

// A temporary folder open to all (as /tmp) holds other users' folders: root's
// runs keep theirs in a private folder of root's own there and sweep only
// what root's killed runs left; a restore leaves the target's own files of a
// temporary name alone.
TEST_F(RunFilesGuard, OtherUsersFilesInASharedTempFolderOrATargetStay) {
  const QString shared = home.file("shared");
  ASSERT_EQ(RunShell("mkdir -m 1777 '" + shared + "' && mkdir -p -m 700 '" + shared +
                     "/vaultkeep-0/run-zzzzzz' && touch '" + shared + "/vaultkeep-0/run-zzzzzz/left'"),
            0);
  ASSERT_EQ(AsNobody("mkdir ../shared/run-abcdef && echo hers > ../shared/run-abcdef/f"), 0);
  const QString own = home.write("restored/.vaultkeep-Zz9Zz9.tmp", "the user's own\n");
  const QString temp = " '-tempdir:" + shared + "' ";
  ASSERT_EQ(Run("-force -prompt:quiet" + temp + "'" + BackupTask(home.file("mine/run.log")) + "'"), 0)
      << Err().toStdString();
  ASSERT_EQ(Run("-restore -prompt:quiet" + temp + "'" + RestoreTask(home.file("mine/restore.log")) + "'"), 0)
      << Err().toStdString();
  EXPECT_EQ(ReadWholeFile(home.file("restored/a.txt")), "source a\n");
  EXPECT_EQ(ReadWholeFile(shared + "/run-abcdef/f"), "hers\n");
  EXPECT_EQ(ReadWholeFile(own), "the user's own\n");
  // Root's own leftover went, and root's runs left nothing of theirs.
  QByteArray left;
  RunShell("cd '" + shared + "' && find . | LC_ALL=C sort", &left);
  EXPECT_EQ(left, ".\n./run-abcdef\n./run-abcdef/f\n./vaultkeep-0\n") << left.toStdString();
}
