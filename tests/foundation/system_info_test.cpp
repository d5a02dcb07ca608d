/*
 * Checks folder, user and machine names, version tests and administrator rights against what the
 * system itself reports. The rights test must start as root, because it switches to other accounts
 * in child processes.
 */
#include "foundation/system_info.h"

#include <grp.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/env_guard.h"
#include "support/run_as.h"

namespace {

TEST(SystemInfo, FoldersAndNames) {
  EXPECT_FALSE(GetWindowsDir().endsWith('/'));
  EXPECT_FALSE(GetSystemDir().endsWith('/'));
  TEnvGuard env;
  env.set("TMPDIR", "/var/tmp/x");
  // The result ends in a slash although TMPDIR has none, so callers can append a file name
  // directly.
  EXPECT_EQ(GetTempDir(), QStringLiteral("/var/tmp/x/"));
  env.unset("TMPDIR");
  EXPECT_EQ(GetTempDir(), QStringLiteral("/tmp/"));
  env.set("HOME", "/home/someone");
  EXPECT_EQ(GetUserProfileDir(), QStringLiteral("/home/someone"));
  env.unset("HOME");
  EXPECT_EQ(GetUserProfileDir(), QString::fromUtf8(getpwuid(geteuid())->pw_dir))
      << "the account's home when HOME is unset";
  EXPECT_EQ(GetLogonUserName(), QString::fromUtf8(getpwuid(geteuid())->pw_name));
  EXPECT_EQ(GetQualifiedUserName(), GetLogonUserName());
  EXPECT_EQ(GetUserSidText(), QStringLiteral("S-1-22-1-%1").arg(geteuid()));
  EXPECT_EQ(RunAsNobody([] { return GetLogonUserName() == QStringLiteral("nobody") ? 0 : 1; }), 0);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  // Only the part of the host name before the first dot is expected.
  EXPECT_EQ(GetMachineName(), QString::fromUtf8(host).section('.', 0, 0));
  EXPECT_FALSE(GetMachineName().isEmpty());
}

TEST(SystemInfo, VersionTests) {
  EXPECT_TRUE(IsWindowsVistaOrLater());
  EXPECT_EQ(IsProcess64Bit(), sizeof(void*) == 8);
  EXPECT_FALSE(IsRunningOnWine());
  EXPECT_DOUBLE_EQ(FileTimeToDateTimeOrNull(UnixTimespecToFileTime(0, 0)), 25569.0);
  // A time beyond the convertible range gives 0 instead of an error.
  EXPECT_EQ(FileTimeToDateTimeOrNull(FILETIME{0, 0xFFFFFFFF}), 0);
}

TEST(SystemInfo, AdministratorsAndElevation) {
  ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
  EXPECT_TRUE(IsUserAdmin());
  EXPECT_TRUE(IsProcessElevated());
  EXPECT_TRUE(IsUserInGroup(DOMAIN_ALIAS_RID_USERS));
  EXPECT_FALSE(IsUserInGroup(1234));
  EXPECT_TRUE(SetPrivilege(QStringLiteral("SeRestorePrivilege"), true));
  // The exit code carries two bits, 1 for administrator and 2 for elevated, so 0 means neither.
  EXPECT_EQ(RunAsNobody([] { return (IsUserAdmin() ? 1 : 0) | (IsProcessElevated() ? 2 : 0); }), 0);

  // An ordinary user in the sudo group counts as administrator, but is not elevated.
  struct group* sudo = getgrnam("sudo");
  ASSERT_NE(sudo, nullptr) << "needs the sudo group";
  gid_t groups[] = {sudo->gr_gid};
  pid_t pid = fork();
  if (pid == 0) {
    // Groups must be set while the process is still root; once the user id is dropped, these calls
    // would be refused.
    if (setgroups(1, groups) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(9);
    _exit((IsUserAdmin() ? 1 : 0) | (IsProcessElevated() ? 2 : 0));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // The value 1 means administrator but not elevated; 9 would mean that switching accounts failed.
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
