#include "foundation/system_info.h"

#include <grp.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "foundation/file_time.h"
#include "platform/known_folders.h"
#include "platform/name_codec.h"

namespace {

// The account entry of the effective user; false when there is none.
bool OwnAccount(QString* name, QString* home) {
  std::vector<char> buf(16384);
  struct passwd pw, *result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result) return false;
  if (name) *name = DecodeFileName(pw.pw_name);
  if (home) *home = DecodeFileName(pw.pw_dir);
  return true;
}

QString Env(const char* name) {
  const char* v = getenv(name);
  return v ? DecodeFileName(v) : QString();
}

bool InGroup(const char* groupName) {
  std::vector<char> buf(16384);
  struct group gr, *result = nullptr;
  if (getgrnam_r(groupName, &gr, buf.data(), buf.size(), &result) != 0 || !result) return false;
  if (getegid() == result->gr_gid) return true;
  int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  n = getgroups(n, groups.data());
  for (int i = 0; i < n; ++i)
    if (groups[size_t(i)] == result->gr_gid) return true;
  return false;
}

}  // namespace

QString GetWindowsDir() { return QStringLiteral("/usr"); }

QString GetSystemDir() { return QStringLiteral("/usr/bin"); }

QString GetTempDir() {
  QString dir = Env("TMPDIR");
  if (!dir.startsWith(QLatin1Char('/'))) dir = QStringLiteral("/tmp");
  return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString GetUserProfileDir() {
  QString home = Env("HOME");
  if (!home.isEmpty()) return home;
  if (OwnAccount(nullptr, &home) && !home.isEmpty()) return home;
  return GetWindowsDir();
}

QString GetAllUsersProfileDir() { return GetCommonAppDataDir(); }

QString GetPublicDir() { return {}; }

QString GetLogonUserName() {
  QString name;
  if (OwnAccount(&name, nullptr) && !name.isEmpty()) return name;
  name = Env("USER");
  return name.isEmpty() ? QString::number(geteuid()) : name;
}

QString GetQualifiedUserName() { return GetLogonUserName(); }

QString GetMachineName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  QString name = DecodeFileName(buf);
  qsizetype dot = name.indexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

QString GetUserSidText() { return QStringLiteral("S-1-22-1-%1").arg(geteuid()); }

bool IsWindowsNT4OrLater() { return true; }
bool IsWindows2000OrLater() { return true; }
bool IsWindowsVistaOrLater() { return true; }

bool IsWindows64Bit() {
  struct utsname u;
  if (uname(&u) != 0) return sizeof(void*) == 8;
  QByteArray m(u.machine);
  return !(m.size() == 4 && m.startsWith('i') && m.endsWith("86")) && m != "x86" && !m.startsWith("armv7") &&
         !m.startsWith("armv6") && m != "arm";
}

bool IsProcess64Bit() { return sizeof(void*) == 8 && IsWindows64Bit(); }

bool IsRunningOnWine() { return false; }

bool IsUserInGroup(int rid) {
  switch (rid) {
    case DOMAIN_ALIAS_RID_ADMINS:
      return geteuid() == 0 || InGroup("sudo") || InGroup("wheel") || InGroup("admin");
    case DOMAIN_ALIAS_RID_USERS:
      return true;
    case DOMAIN_ALIAS_RID_BACKUP_OPS:
      return InGroup("backup");
    default:
      return false;
  }
}

bool IsUserAdmin() { return IsUserInGroup(DOMAIN_ALIAS_RID_ADMINS); }

bool IsProcessElevated() { return geteuid() == 0; }

bool SetPrivilege(const QString& /*name*/, bool /*enable*/) { return true; }

TDateTime FileTimeToDateTimeOrNull(const FILETIME& fileTime) {
  TDateTime dt;
  return FileTimeToDateTimeChecked(fileTime, dt) ? dt : 0;
}
