// A zip archive with its parts put on vsftpd in place of an older one, with
// the client killed at every step: one whole archive always stays on the
// server, and the next run to the server completes or undoes the switch.
#include "engine/net/ftp_set_switch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QList>

#include "engine/formats/split_set_support.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_test_fixture.h"
#include "engine/worker_test_support.h"
#include "support/ftp_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

class FtpSetSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.write("src/a.bin", RandomBytes(150000, 1));
    tmp_.write("src/b.bin", RandomBytes(100000, 2));
    tmp_.write("work/.keep", "");
    tmp_.write("anon/.keep", "");
    // The older archive has fewer parts than the new one.
    ASSERT_EQ(RunShell("cd '" + tmp_.file("src") + "' && zip -q -0 -s 64k ../old.zip a.bin && "
                       "zip -q -0 -s 64k ../new.zip a.bin b.bin 2>&1"),
              0);
    oldParts_ = GetZipSegmentCount(tmp_.file("old.zip"));
    newParts_ = GetZipSegmentCount(tmp_.file("new.zip"));
    ASSERT_TRUE(oldParts_ >= 2 && newParts_ > oldParts_) << oldParts_ << " " << newParts_;
    old_ = SetOf(tmp_.file("old.zip"), oldParts_);
    new_ = SetOf(tmp_.file("new.zip"), newParts_);
    ASSERT_FALSE(old_.isEmpty() || new_.isEmpty());
    TVsftpdServer::TOptions o;
    o.Root = tmp_.file("anon");
    o.WorkDir = tmp_.file("work");
    server_ = std::make_unique<TVsftpdServer>(o);
  }

  bool Connect(TExtFtp& ftp) {
    ConfigureTestClient(ftp, server_->Port(), "anonymous", "guest@", tmp_.file("client.log"));
    return ftp.DoConnect(1, false) && ftp.ChangeToDir("/up/z");
  }
  QString Folder() const { return tmp_.file("anon/up/z"); }
  // The archive names on the server that hold a whole old or new archive.
  QStringList WholeArchives() const {
    QStringList whole;
    for (const QString& name : FolderEntries(Folder())) {
      if (!name.endsWith(".zip")) continue;
      const QString path = Folder() + "/" + name;
      if (SetOf(path, oldParts_) == old_ || SetOf(path, newParts_) == new_) whole << name;
    }
    return whole;
  }

  TTempDir tmp_;
  int oldParts_ = 0, newParts_ = 0;
  QList<QByteArray> old_, new_;
  // The names of an archive with Parts parts.
  static QString Names(int parts) {
    QStringList names;
    for (int i = 1; i <= parts; ++i) names << QString("set.z%1").arg(i, 2, 10, QLatin1Char('0'));
    return (names << "set.zip").join(",");
  }
  std::unique_ptr<TVsftpdServer> server_;
};

}  // namespace

TEST_F(FtpSetSwitch, AKillAtAnyStepLeavesOneWholeArchiveAndTheNextRunCompletesOrUndoesIt) {
  const QString journals = tmp_.file("state");
  const QString key = "127.0.0.1:" + QString::number(server_->Port()) + "/anonymous";
  // Step -1: killed while the parts are uploaded, before the switch is armed.
  for (int stop = -1;; ++stop) {
    SCOPED_TRACE(QString("killed at step %1").arg(stop).toStdString());
    ASSERT_LT(stop, 40);
    ASSERT_EQ(RunShell("rm -rf '" + Folder() + "' && mkdir -m 0777 '" + Folder() + "'"), 0);
    ASSERT_EQ(CopyZipArchive(tmp_.file("old.zip"), Folder() + "/set.zip"), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      TExtFtp ftp;
      if (!Connect(ftp)) ::_exit(2);
      TFtpZipSwitch change(ftp, journals, key);
      if (change.Begin("set.zip", newParts_) != 0) ::_exit(3);
      for (int i = 0; i <= newParts_; ++i) {
        if (stop < 0 && i == 2) ::raise(SIGKILL);
        const QString local = i < newParts_ ? GetZipSegmentName(tmp_.file("new.zip"), i) : tmp_.file("new.zip");
        if (ftp.CopyFile(local, change.UploadName(i)) != 0) ::_exit(4);
      }
      gStopAt = stop;
      SwitchStepHook = StopAtStep;
      ::_exit(change.Finish() == 0 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_TRUE(SetOf(Folder() + "/set.zip", newParts_) == new_);
      EXPECT_EQ(FolderEntries(Folder()).join(","), Names(newParts_));
      EXPECT_EQ(FolderEntries(journals).join(","), "");
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList whole = WholeArchives();
    ASSERT_FALSE(whole.isEmpty()) << FolderEntries(Folder()).join(",").toStdString();
    QByteArray out;
    EXPECT_EQ(RunShell("cd '" + Folder() + "' && 7z t '" + whole[0] + "' 2>&1", &out), 0) << out.toStdString();

    // The next run to the server.
    TExtFtp ftp;
    ASSERT_TRUE(Connect(ftp)) << ftp.IndyError().toStdString();
    EXPECT_EQ(FinishFtpJournals(ftp, journals, key), 0);
    EXPECT_EQ(ftp.CurrentDir(), "/up/z");
    if (stop < 0) {
      EXPECT_TRUE(SetOf(Folder() + "/set.zip", oldParts_) == old_);
      EXPECT_EQ(FolderEntries(Folder()).join(","), Names(oldParts_));
    } else {
      EXPECT_TRUE(SetOf(Folder() + "/set.zip", newParts_) == new_);
      EXPECT_EQ(FolderEntries(Folder()).join(","), Names(newParts_));
    }
    EXPECT_EQ(RunShell("cd '" + Folder() + "' && 7z t set.zip 2>&1", &out), 0) << out.toStdString();
    EXPECT_EQ(FolderEntries(journals).join(","), "");
  }
}
