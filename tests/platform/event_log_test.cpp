#include "platform/event_log.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>


namespace {

struct TEntry {
  QString ident;
  int priority;
  QString message;
};

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEventLogSink([this](const QString& ident, int priority, const QString& message) {
      entries_.append({ident, priority, message});
    });
  }
  void TearDown() override { SetEventLogSink({}); }
  QList<TEntry> entries_;
};

TEST_F(EventLogTest, TypesStringsAndEmptyEntries) {
  EXPECT_EQ(WriteEventLog("Vaultkeep", EVENTLOG_INFORMATION_TYPE, 1, 0x4000000A, {"Backup \"Docs\"", "finished"}), 0);
  EXPECT_EQ(WriteEventLog("Vaultkeep", EVENTLOG_ERROR_TYPE, 1, 0xC000000D, {"Line 1\r\nLine 2"}), 0);
  EXPECT_EQ(WriteEventLog("Vaultkeep", EVENTLOG_WARNING_TYPE, 1, 0x4000000B, {}), 0);
  EXPECT_EQ(WriteEventLog("", EVENTLOG_ERROR_TYPE, 1, 1, {"dropped"}), 0);
  ASSERT_EQ(entries_.size(), 3);
  EXPECT_EQ(entries_[0].ident, "Vaultkeep");
  EXPECT_EQ(entries_[0].priority, LOG_INFO);
  EXPECT_EQ(entries_[0].message, "Backup \"Docs\" finished");
  EXPECT_EQ(entries_[1].priority, LOG_ERR);
  EXPECT_EQ(entries_[1].message, "Line 1\nLine 2");
  EXPECT_EQ(entries_[2].priority, LOG_WARNING);
  EXPECT_EQ(entries_[2].message, "Event 0x4000000B");
}

// The real syslog path: a child process gets a private /dev with its own log
// socket (needs root for the mount namespace) and reads what was sent. Where
// the mounts cannot be made private (in a chroot "/" is no mount point) the
// test is skipped with the child's reason.
TEST(EventLogSyslog, ReachesTheLogSocket) {
  ASSERT_EQ(getuid(), 0u) << "needs root for a private mount namespace";
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  constexpr int kNoPrivateDev = 3;
  pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    // The step that failed and why, for the parent to show (no allocation
    // in a child of a process with threads).
    const auto fail = [&](int code, const char* step) {
      const char* why = strerror(errno);
      for (const char* part : {step, ": ", why})
        if (write(pipefd[1], part, strlen(part)) < 0) break;
      _exit(code);
    };
    if (unshare(CLONE_NEWNS) != 0) fail(kNoPrivateDev, "a mount namespace of its own (unshare)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      fail(kNoPrivateDev, "\"/\" made private (mount --make-rprivate /; in a chroot \"/\" is no mount point)");
    if (mount("tmpfs", "/dev", "tmpfs", 0, "size=64k") != 0) fail(kNoPrivateDev, "a tmpfs on /dev");
    int s = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/dev/log");
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail(4, "the log socket /dev/log");
    if (!IsEventSourceRegistered("Vaultkeep")) _exit(5);
    WriteEventLog("Vaultkeep", EVENTLOG_ERROR_TYPE, 1, 0xC000000E, {"Backup failed"});
    timeval tv{5, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[512] = {};
    ssize_t n = recv(s, buf, sizeof buf - 1, 0);
    if (n > 0 && write(pipefd[1], buf, size_t(n)) != n) _exit(6);
    _exit(n > 0 ? 0 : 7);
  }
  close(pipefd[1]);
  // All the child wrote, to its end: a reason comes in parts.
  QByteArray said;
  char buf[512];
  for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) said.append(buf, n);
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const QString line = QString::fromUtf8(said);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoPrivateDev) GTEST_SKIP() << "no private /dev for the test: " << line.toStdString();
  ASSERT_EQ(WEXITSTATUS(status), 0) << line.toStdString();
  EXPECT_TRUE(line.startsWith("<11>")) << line.toStdString();  // user facility, error
  EXPECT_TRUE(line.contains(QString("Vaultkeep[%1]: Backup failed").arg(pid))) << line.toStdString();
}

}  // namespace
