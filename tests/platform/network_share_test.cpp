// Share connections through a fake "gio" (and "mount") on PATH (support/fake_gio.h).
#include "platform/network_share.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <QDir>

#include "platform/mount_table.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "support/env_guard.h"
#include "support/fake_gio.h"
#include "support/fat_disk.h"
#include "support/temp_dir.h"

namespace {

class NetworkShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTables_ = SystemTables();
    InstallFakeGio(tmp_, env_);
    QString r, u;
    DisconnectNetworkPath(r, u);
    tmp_.write("log", "");
  }
  void TearDown() override {
    QString r, u;
    DisconnectNetworkPath(r, u);
    SetSystemTables(savedTables_);
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(tmp_.file("log"))); }
  int Count(const QString& what) const { return int(Log().count(what)); }

  TTempDir tmp_;
  TEnvGuard env_;
  TSystemTables savedTables_;
};

TEST_F(NetworkShareTest, AccountConnectsWithPasswordOnStandardInputOnly) {
  tmp_.write("password", "s3cret\n");
  TUserAccount account;
  SetUserAccount("WORK\\bob", "s3cret", account);
  EXPECT_EQ(ConnectNetworkPath("//server/share/dir", "me", account, true, {}), 0);
  QString log = Log();
  EXPECT_TRUE(log.contains("ARGS mount smb://WORK;bob@server/share\n")) << log.toStdString();
  EXPECT_TRUE(log.contains("ANSWER User=bob\nANSWER Domain=WORK\nANSWER Password=s3cret\n")) << log.toStdString();
  for (const QString& line : log.split('\n')) {
    if (line.startsWith("ARGS")) {
      EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
    }
  }

  EXPECT_EQ(GetConnectedRemoteName(), "//server/share");
  QString user;
  EXPECT_TRUE(GetConnectedUser(user));
  EXPECT_EQ(user, "WORK\\bob");
  EXPECT_EQ(ResolveNetworkPath("//server/share/dir/f"), tmp_.file("share/dir/f"));
  EXPECT_EQ(ResolveNetworkPath("/plain/path"), "/plain/path");
  EXPECT_EQ(ResolveNetworkPath("//other/share/x"), "");  // never a local stand-in

  QString remote;
  EXPECT_EQ(DisconnectNetworkPath(remote, user), 0);
  EXPECT_EQ(remote, "//server/share");
  EXPECT_EQ(user, "WORK\\bob");
  EXPECT_TRUE(Log().contains("ARGS mount -u smb://WORK;bob@server/share\n"));
  EXPECT_EQ(DisconnectNetworkPath(remote, user), -1);
  EXPECT_EQ(remote, "");
}

TEST_F(NetworkShareTest, AMountThatWasThereIsNotEnded) {
  tmp_.write("mounted_smb___bob_server_share", "");
  tmp_.write("share/.keep", "");
  EXPECT_EQ(ConnectNetworkPath("//server/share", "me", {"bob", "pw"}, true, {}), 0);
  QString user, remote;
  EXPECT_TRUE(GetConnectedUser(user));
  EXPECT_EQ(DisconnectNetworkPath(remote, user), -1);
  EXPECT_EQ(remote, "//server/share");
  EXPECT_EQ(Count("ARGS mount -u"), 0);
  EXPECT_TRUE(PathExists(tmp_.file("mounted_smb___bob_server_share")));
}

TEST_F(NetworkShareTest, ConnectionsToSeveralSharesAreKeptAndEndedEach) {
  tmp_.write("password", "pw\n");
  ASSERT_EQ(ConnectNetworkPath("//server/src", "me", {"bob", "pw"}, true, {}), 0);
  ASSERT_EQ(ConnectNetworkPath("//server/dst", "me", {"carol", "pw"}, false, {}), 0);
  // A second connection to the first share reuses its mount.
  ASSERT_EQ(ConnectNetworkPath("//server/src", "me", {"bob", "pw"}, true, {}), 0);
  EXPECT_EQ(ResolveNetworkPath("//server/src/x"), tmp_.file("share/x"));
  EXPECT_EQ(ResolveNetworkPath("//server/dst/y"), tmp_.file("share/y"));

  QString remote, user;
  EXPECT_EQ(DisconnectNetworkPath(remote, user), 0);
  EXPECT_EQ(remote + " " + user, "//server/dst carol");
  EXPECT_EQ(ResolveNetworkPath("//server/dst/y"), "");
  EXPECT_EQ(ResolveNetworkPath("//server/src/x"), tmp_.file("share/x"));
  EXPECT_EQ(DisconnectNetworkPath(remote, user), 0);
  EXPECT_EQ(remote + " " + user, "//server/src bob");
  EXPECT_EQ(DisconnectNetworkPath(remote, user), -1);
  EXPECT_EQ(Count("ARGS mount -u smb://bob@server/src\n"), 1);
  EXPECT_EQ(Count("ARGS mount -u smb://carol@server/dst\n"), 1);

  // The program's end ends all that are left.
  ASSERT_EQ(ConnectNetworkPath("//server/a", "me", {"bob", "pw"}, true, {}), 0);
  ASSERT_EQ(ConnectNetworkPath("//server/b", "me", {"bob", "pw"}, true, {}), 0);
  CloseNetworkConnection();
  EXPECT_EQ(Count("ARGS mount -u"), 4);
  EXPECT_EQ(DisconnectNetworkPath(remote, user), -1);
}

TEST_F(NetworkShareTest, WrongPasswordIsALogonFailureWithoutRetry) {
  tmp_.write("password", "right\n");
  EXPECT_EQ(ConnectNetworkPath("smb://server/share", "me", {"bob", "wrong"}, true, {}), ERROR_LOGON_FAILURE);
  EXPECT_EQ(Count("ARGS mount "), 1);
  QString user;
  EXPECT_FALSE(GetConnectedUser(user));
  EXPECT_EQ(GetConnectedRemoteName(), "");
}

TEST_F(NetworkShareTest, FailuresGiveCodesAndTheMessage) {
  tmp_.write("fail", "Failed to mount Windows share: No such file or directory\n");
  EXPECT_EQ(ConnectNetworkPath("//nohost/share", "me", {"bob", "pw"}, true, {}), ERROR_BAD_NETPATH);
  EXPECT_EQ(GetNetworkErrorText(), "Failed to mount Windows share: No such file or directory");

  tmp_.write("log", "");
  tmp_.write("fail", "Connection timed out\n");
  std::vector<int> pauses;
  EXPECT_EQ(ConnectNetworkPath("//busy/share", "me", {"bob", "pw"}, true, {}, [&](int ms) { pauses.push_back(ms); }),
            ERROR_NETNAME_DELETED);
  EXPECT_EQ(Count("ARGS mount "), 3);
  EXPECT_EQ(pauses, (std::vector<int>{kNetworkRetryDelayMs, kNetworkRetryDelayMs}));
}

TEST_F(NetworkShareTest, WithoutGvfsTheShareIsNotAvailable) {
  env_.set("PATH", tmp_.file("nothing-here").toUtf8());
  EXPECT_EQ(ConnectNetworkPath("//server/share", "me", {"bob", "pw"}, true, {}), ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(GetNetworkErrorText().contains("gio")) << GetNetworkErrorText().toStdString();
  EXPECT_EQ(ResolveNetworkPath("//server/share"), "");
}

TEST_F(NetworkShareTest, WithoutAccount) {
  // Already reachable: no connection attempt, and nothing to disconnect later.
  tmp_.write("mounted_smb___server_share", "");
  tmp_.write("share/.keep", "");
  EXPECT_EQ(ConnectNetworkPath("//server/share/x", "me", {}, false, {}), 0);
  EXPECT_EQ(Count("ARGS mount"), 0);
  EXPECT_EQ(GetConnectedRemoteName(), "//server/share");
  QString remote, user;
  EXPECT_EQ(DisconnectNetworkPath(remote, user), -1);
  EXPECT_EQ(Count("ARGS mount -u"), 0);

  // Not reachable: no user name at all, or a share that wants a password we do not have.
  tmp_.write("password", "pw\n");
  EXPECT_EQ(ConnectNetworkPath("//server/other", "", {}, true, {}), ERROR_LOGON_FAILURE);
  EXPECT_EQ(ConnectNetworkPath("//server/other", "me", {}, true, {}), ERROR_LOGON_FAILURE);
  EXPECT_TRUE(Log().contains("ANSWER User=me\n"));
  EXPECT_FALSE(Log().contains("ANSWER Password="));
}

TEST_F(NetworkShareTest, PromptAsksAgainUntilRightOrCancelled) {
  tmp_.write("password", "right\n");
  QStringList offered = {"wrong", "right"};
  int asked = 0;
  const TNetworkLogonPrompt logon = [&](const QString& remote, TUserAccount& a) {
    EXPECT_TRUE(remote.startsWith("//server/")) << remote.toStdString();
    EXPECT_EQ(a.Username, "me");
    if (asked >= offered.size()) return false;
    a.Password = offered[asked++];
    return true;
  };
  EXPECT_EQ(ConnectNetworkPath("//server/share", "me", {}, false, logon), 0);
  EXPECT_EQ(asked, 2);
  QString user;
  EXPECT_FALSE(GetConnectedUser(user));  // an interactive connection is the user's own
  EXPECT_EQ(GetConnectedRemoteName(), "//server/share");
  EXPECT_TRUE(DirectoryExists(tmp_.file("share")));

  offered = {};
  asked = 0;
  EXPECT_EQ(ConnectNetworkPath("//server/other", "me", {}, false, logon), ERROR_CANCELLED);
  EXPECT_EQ(ConnectNetworkPath("//server/other", "me", {}, false, {}), ERROR_LOGON_FAILURE);
}

TEST_F(NetworkShareTest, MountedSharesAndFstabEntries) {
  tmp_.write("mountinfo",
             "1 0 254:0 / / rw - ext4 /dev/vda rw\n"
             "2 1 0:50 / /vkfix/nas rw - cifs //server/share rw\n");
  tmp_.write("fstab",
             "//nas/backup /vkfix/nasmnt cifs noauto,user 0 0\n"
             "/dev/sdz1 /vkfix/usbmnt ext4 noauto 0 0\n");
  SetSystemTables({tmp_.file("mountinfo"), tmp_.file("fstab"), tmp_.file("sys")});

  TNetResource res;
  EXPECT_EQ(PrepareNetResource("/vkfix/nas/dir", res), 0);
  EXPECT_EQ(res.RemoteName, "//server/share");
  EXPECT_EQ(res.LocalName, "/vkfix/nas");
  EXPECT_EQ(ConnectNetworkPath("/vkfix/nas/dir", "me", {"bob", "pw"}, false, {}), 0);
  EXPECT_EQ(GetConnectedRemoteName(), "//server/share");
  EXPECT_EQ(Count("ARGS"), 0);

  EXPECT_EQ(PrepareNetResource("/vkfix/nasmnt/x", res), ERROR_NOT_CONNECTED);
  EXPECT_EQ(res.RemoteName, "//nas/backup");
  EXPECT_TRUE(ReconnectNetworkPath("/vkfix/nasmnt/x"));
  EXPECT_TRUE(Log().contains("MOUNT -T " + tmp_.file("fstab") + " /vkfix/nasmnt\n")) << Log().toStdString();
  EXPECT_FALSE(ReconnectNetworkPath("/vkfix/elsewhere"));
  EXPECT_EQ(PrepareNetResource("/vkfix/elsewhere", res), ERROR_NOT_CONNECTED);
  EXPECT_EQ(res.RemoteName, "");
  // A local disk planned in fstab is never mounted by a check: unmounted, it is not available.
  EXPECT_FALSE(ReconnectNetworkPath("/vkfix/usbmnt/x"));
  EXPECT_FALSE(Log().contains("/vkfix/usbmnt")) << Log().toStdString();
  EXPECT_EQ(PrepareNetResource("/vkfix/usbmnt/x", res), ERROR_NOT_CONNECTED);
  EXPECT_EQ(res.RemoteName, "");
}

TEST_F(NetworkShareTest, WriteTestLeavesNothingBehind) {
  QString dir = tmp_.file("dest/a/b");
  EXPECT_TRUE(CheckWriteAccess(dir));
  EXPECT_FALSE(PathExists(tmp_.file("dest")));
  EXPECT_TRUE(CheckWriteAccess(tmp_.path()));
}

// The probe takes no name of the folder's: every file stays as it was, and
// nothing of the probe's is left, also where the file system has no
// anonymous files (FAT). A file that merely has the form of a probe's name
// is not ours and stays.
TEST_F(NetworkShareTest, WriteTestNeverTouchesExistingFiles) {
  QString dir = tmp_.file("busy");
  for (int i = 0; i < 1000; ++i) tmp_.write(QString("busy/test-%1.tmp").arg(i, 3, 10, QChar('0')), "keep");
  EXPECT_TRUE(CheckWriteAccess(dir));
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1000);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(ReadWholeFile(tmp_.file(QString("busy/test-%1.tmp").arg(i, 3, 10, QChar('0')))), "keep") << i;

  TFatDisk fat(tmp_);
  ASSERT_TRUE(fat.Mounted());
  tmp_.write("fat/dest/.vaultkeep-probe-Ab3dE9.tmp", "");
  tmp_.write("fat/dest/test-123.tmp", "keep");
  EXPECT_TRUE(CheckWriteAccess(tmp_.file("fat/dest")));
  EXPECT_EQ(QDir(tmp_.file("fat/dest")).entryList(QDir::Files | QDir::Hidden).join(","),
            ".vaultkeep-probe-Ab3dE9.tmp,test-123.tmp");
}

TEST_F(NetworkShareTest, WriteTestFailsWithoutPermission) {
  QString dir = tmp_.file("locked");
  mkdir(dir.toUtf8().constData(), 0755);
  chmod(tmp_.path().toUtf8().constData(), 0755);
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    _exit(CheckWriteAccess(dir) ? 1 : (CheckWriteAccess(dir + "/sub") ? 2 : 0));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
