// Logon sessions from a fake logind and a fixture /proc tree.
#include "platform/logon_sessions.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include "platform/logind.h"
#include "platform/mount_table.h"
#include "support/env_guard.h"
#include "support/fake_logind.h"
#include "support/temp_dir.h"

namespace {

constexpr long long kLogonMicros = 1700000000LL * 1000000 + 500000;  // 2023-11-14 22:13:20.5 UTC

class LogonSessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(logind_.Ok()) << logind_.Error().toStdString();
    saved_ = SystemTables();
    TSystemTables t = saved_;
    t.Proc = proc_.path();
    SetSystemTables(t);
    env_.set("TZ", "Europe/Berlin");
    tzset();
    logind_.SetSessions(QByteArray(R"([
      {"id": "c2", "uid": 110, "name": "lightdm", "class": "greeter", "type": "x11", "remote": false,
       "state": "online", "timestamp": 1},
      {"id": "3", "uid": 1000, "name": "Alice", "class": "user", "type": "wayland", "remote": false,
       "state": "active", "timestamp": )") + QByteArray::number(kLogonMicros) + R"(, "own": true},
      {"id": "5", "uid": 1001, "name": "bob", "class": "user", "type": "tty", "remote": true,
       "state": "active", "timestamp": 2},
      {"id": "7", "uid": 1002, "name": "dave", "class": "background", "type": "unspecified", "remote": false,
       "state": "active", "timestamp": 3},
      {"id": "9", "uid": 1003, "name": "carol", "class": "user", "type": "tty", "remote": true,
       "state": "active", "timestamp": 4}
    ])");
  }
  void TearDown() override {
    SetSystemTables(saved_);
    env_.unset("TZ");
    tzset();
  }

  void AddProcess(long long pid, const QByteArray& cgroup) {
    proc_.write(QString::number(pid) + "/cgroup", cgroup);
  }

  TFakeLogind logind_;
  TTempDir proc_;
  TSystemTables saved_;
  TEnvGuard env_;
};

TEST_F(LogonSessionsTest, CurrentSessionAndLogonTime) {
  TSessionData d;
  ASSERT_TRUE(GetCurrentSession(d)) << LastLogindError().toStdString();
  EXPECT_EQ(d.UserLuid, "3");
  EXPECT_EQ(d.UserName, "Alice");
  EXPECT_EQ(d.LogonType, LogonTypeInteractive);
  // Local time: Berlin is one hour ahead of UTC in November.
  EXPECT_NEAR(d.LogonTime, 25569.0 + (1700000000.0 + 3600.0 + 0.5) / 86400.0, 1e-9);
  EXPECT_NEAR(GetSessionLogonTime(), d.LogonTime, 1e-9);
}

TEST_F(LogonSessionsTest, SessionsWithProcessesCountOnlyOtherInteractiveOnes) {
  AddProcess(100, "0::/user.slice/user-1000.slice/session-3.scope\n");
  AddProcess(101, "0::/user.slice/user-1000.slice/session-3.scope\n");
  AddProcess(200, "0::/user.slice/user-110.slice/session-c2.scope\n");      // greeter
  AddProcess(300, "0::/user.slice/user-1002.slice/session-7.scope\n");      // batch
  AddProcess(getpid(), "0::/user.slice/user-1003.slice/session-9.scope\n");  // ourselves only
  AddProcess(400, "0::/system.slice/cron.service\n");
  proc_.write("self/cgroup", "0::/user.slice/user-1003.slice/session-9.scope\n");

  TLuidArray ids;
  ASSERT_EQ(GetProcessLogonIds(100, ids), 0);
  ids.sort();
  EXPECT_EQ(ids, QStringList({"3", "7", "9", "c2"}));
  ASSERT_EQ(GetProcessLogonIds(getpid(), ids), 0);
  EXPECT_FALSE(ids.contains("9"));

  TSessionList list;
  ASSERT_TRUE(GetSessionsWithProcesses(list));
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].UserLuid, "3");
  EXPECT_EQ(CountActiveSessions(), 1);

  AddProcess(500, "0::/user.slice/user-1001.slice/session-5.scope\n");  // remote session comes in
  EXPECT_EQ(CountActiveSessions(), 2);
}

TEST_F(LogonSessionsTest, LogonTypeOfUsers) {
  EXPECT_EQ(GetUserLogonType("alice"), LogonTypeInteractive);
  EXPECT_EQ(GetUserLogonType("BOB"), LogonTypeRemoteInteractive);
  EXPECT_EQ(GetUserLogonType("dave"), LogonTypeBatch);
  EXPECT_EQ(GetUserLogonType("nobody"), LogonTypeUnknown);
  EXPECT_TRUE(IsBatchLogon("Dave"));
  EXPECT_FALSE(IsBatchLogon("alice"));
}

TEST_F(LogonSessionsTest, FailuresAreQuiet) {
  logind_.FailOn("ListSessions");
  TSessionList list;
  EXPECT_FALSE(GetSessionsWithProcesses(list));
  EXPECT_EQ(CountActiveSessions(), -1);
  EXPECT_EQ(GetUserLogonType("alice"), LogonTypeUnknown);

  TSystemTables t = SystemTables();
  t.Proc = proc_.file("missing");
  SetSystemTables(t);
  TLuidArray ids;
  EXPECT_EQ(GetProcessLogonIds(0, ids), 2);
}

TEST(LogonSessionsNoSession, NotInASessionGivesNowAsLogonTime) {
  TFakeLogind logind;
  ASSERT_TRUE(logind.Ok()) << logind.Error().toStdString();
  TSessionData d;
  EXPECT_FALSE(GetCurrentSession(d));
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  EXPECT_NEAR(GetSessionLogonTime(), 25569.0 + double(now + local.tm_gmtoff) / 86400.0, 5.0 / 86400);
}

}  // namespace
