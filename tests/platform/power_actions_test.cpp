// Power actions against a fake logind on a private bus.
#include "platform/power_actions.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/env_guard.h"
#include "support/fake_logind.h"
#include "platform/logind.h"

namespace {

class PowerActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(logind_.Ok()) << logind_.Error().toStdString();
    env_.unset("XDG_SESSION_ID");
  }
  TFakeLogind logind_;
  TEnvGuard env_;
};

TEST_F(PowerActionsTest, ActionsCallTheirMethods) {
  struct Row {
    const char* name;
    std::function<bool()> action;
    const char* call;
  };
  const Row rows[] = {
      {"power off", [] { return ExitWindowsConfirmed("", EWX_POWEROFF | EWX_FORCE, 0); }, "PowerOff false\n"},
      {"shutdown flag", [] { return ExitWindowsConfirmed("", EWX_SHUTDOWN, 0); }, "PowerOff false\n"},
      {"reboot", [] { return ExitWindowsConfirmed("", EWX_REBOOT | EWX_FORCEIFHUNG, 0); }, "Reboot false\n"},
      {"shutdown", [] { return ShutdownConfirmed("", false, 0); }, "PowerOff false\n"},
      {"restart", [] { return ShutdownConfirmed("", true, 0); }, "Reboot false\n"},
      {"log off", [] { return ExitWindowsConfirmed("", EWX_LOGOFF, 0); }, "TerminateSession auto\n"},
      {"standby", [] { return SuspendSystem(false); }, "Suspend false\n"},
      {"hibernate", [] { return SuspendSystem(true); }, "Hibernate false\n"},
  };
  for (const Row& r : rows) {
    QString before = logind_.Log();
    EXPECT_TRUE(r.action()) << r.name << ": " << GetPowerErrorText().toStdString();
    EXPECT_EQ(logind_.Log().mid(before.size()), r.call) << r.name;
  }
  env_.set("XDG_SESSION_ID", "7");
  EXPECT_TRUE(ExitWindowsConfirmed("", EWX_LOGOFF | EWX_FORCE, 0));
  EXPECT_TRUE(logind_.Log().endsWith("TerminateSession 7\n"));
}

TEST_F(PowerActionsTest, FailingSuspendIsReportedAsFailure) {
  logind_.FailOn("Suspend Hibernate PowerOff");
  EXPECT_FALSE(SuspendSystem(false));
  EXPECT_TRUE(GetPowerErrorText().contains("failed on request")) << GetPowerErrorText().toStdString();
  EXPECT_FALSE(SuspendSystem(true));
  EXPECT_FALSE(ShutdownConfirmed("", false, 0));
  EXPECT_TRUE(logind_.Log().contains("Suspend false\nHibernate false\nPowerOff false\n"));
}

TEST_F(PowerActionsTest, ConfirmationDecides) {
  EXPECT_FALSE(ShutdownConfirmed("Shut down now?", false, 0));  // nobody to ask: no
  QString asked;
  EXPECT_FALSE(ExitWindowsConfirmed("Restart?", EWX_REBOOT, 0, [&](const QString& text) {
    asked = text;
    return false;
  }));
  EXPECT_EQ(asked, "Restart?");
  EXPECT_EQ(logind_.Log(), "");
  EXPECT_TRUE(ShutdownConfirmed("Shut down?", false, 0, [](const QString&) { return true; }));
  EXPECT_EQ(logind_.Log(), "PowerOff false\n");
}

TEST_F(PowerActionsTest, CapabilitiesAndShutdownBlock) {
  TPowerCapabilities caps;
  ASSERT_TRUE(GetPwrCapabilitiesDyn(caps));
  EXPECT_TRUE(caps.CanSuspend);
  EXPECT_FALSE(caps.CanHibernate);

  EXPECT_TRUE(SetShutdownBlockReason(42, "Backup running"));
  EXPECT_TRUE(logind_.Log().contains("Inhibit shutdown|Vaultkeep|Backup running|block\n"));
  EXPECT_FALSE(logind_.Log().contains("Released"));
  EXPECT_TRUE(ClearShutdownBlockReason(42));
  EXPECT_TRUE(logind_.WaitForLog("Released shutdown\n"));
  EXPECT_FALSE(ClearShutdownBlockReason(42));

  {
    TPowerInhibitor awake;
    EXPECT_TRUE(awake.Acquire("sleep:idle", "Copying files"));
    EXPECT_TRUE(awake.IsHeld());
  }
  EXPECT_TRUE(logind_.WaitForLog("Released sleep:idle\n"));
}

TEST(PowerActionsNoBus, FailWithAClearError) {
  TTempDir tmp;
  SetLogindBusAddress("unix:path=" + tmp.file("no-bus"));
  EXPECT_FALSE(SuspendSystem(false));
  EXPECT_TRUE(GetPowerErrorText().contains("No system bus")) << GetPowerErrorText().toStdString();
  TPowerInhibitor inhibitor;
  EXPECT_FALSE(inhibitor.Acquire("sleep", "x"));
  EXPECT_FALSE(inhibitor.IsHeld());
  SetLogindBusAddress({});
}

}  // namespace
