#pragma once
// Facts of the running system: folders, user and computer names, system version,
// administrator rights. Linux stands in for Windows as follows:
//   Windows folder "/usr", system folder "/usr/bin", all-users profile = the
//   computer-wide data folder of the known folders (GetCommonAppDataDir),
//   public folder: none (empty); the temporary folder is $TMPDIR or "/tmp";
//   the user's SID is the Unix-user form "S-1-22-1-" + uid;
//   administrators = root or members of sudo, wheel or admin; elevated = euid 0;
//   privileges need no enabling (SetPrivilege succeeds without doing anything).
// Stateless and thread-safe. Folders come without a trailing "/" unless said otherwise.
#include <QString>

#include "foundation/date_time.h"
#include "platform/win_file_types.h"

QString GetWindowsDir();
QString GetSystemDir();
QString GetTempDir();  // with a trailing "/"
// $HOME, else the home of the user's account, else GetWindowsDir.
QString GetUserProfileDir();
QString GetAllUsersProfileDir();
QString GetPublicDir();
QString GetLogonUserName();      // the effective user's account name
QString GetQualifiedUserName();  // no domains here: the account name
QString GetMachineName();        // host name up to its first "."
QString GetUserSidText();

bool IsWindowsNT4OrLater();
bool IsWindows2000OrLater();
bool IsWindowsVistaOrLater();
bool IsWindows64Bit();   // the kernel's machine is not a 32-bit x86
bool IsProcess64Bit();   // ... and this process is 64-bit
bool IsRunningOnWine();  // never

// Windows group ids: 544 administrators, 545 users (everyone), 551 backup operators
// (the "backup" group); any other id gives false.
enum : int { DOMAIN_ALIAS_RID_ADMINS = 544, DOMAIN_ALIAS_RID_USERS = 545, DOMAIN_ALIAS_RID_BACKUP_OPS = 551 };
bool IsUserInGroup(int rid);
bool IsUserAdmin();
bool IsProcessElevated();
bool SetPrivilege(const QString& name, bool enable);

// The FILETIME as it stands (no time-zone shift); 0 when it cannot be converted.
TDateTime FileTimeToDateTimeOrNull(const FILETIME& fileTime);
