/*
 * Reads from a task's ini file the settings that tell where its backup lies. One reader maps the
 * keys of an open file onto a fresh record, with a default for an absent key. The other takes a
 * file name, opens the file, calls the first reader and then adds the security-copy settings,
 * turning standard exceptions into a false result.
 */
#include "task/backup_location.h"

#include <exception>

#include "engine/net/ftp_connection.h"
#include "engine/stored_password.h"
#include "foundation/enum_or.h"
#include "foundation/long_path.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_folders.h"

QString TBackupLocation::ArchiveName() const {
  return ZipName.isEmpty() && Layout != dmZipPerRoot ? ZipDefault : ZipName;
}

TBackupLocation ReadBackupLocation(const TUnicodeIniFile& ini) {
  const QString global = QStringLiteral("Global");
  const QString firstDir = QStringLiteral("Dir000");
  const QString user = QStringLiteral("User");
  TBackupLocation where;
  InitFtpParams(where.FtpPar);
  where.Ftp = ini.ReadBool(global, QStringLiteral("FtpBackup"), false);
  if (where.Ftp) ReadFtpParams(ini, QStringLiteral("Ftp"), where.FtpPar);
  where.Destination = ini.ReadString(global, QStringLiteral("Destination"), QString());
  // The number is checked before the cast, so a stored -1 becomes dmDriveFolders and never a
  // TDestMode without an enumerator.
  const int layout = ini.ReadInteger(global, QStringLiteral("DestMode"), dmDriveFolders);
  where.Layout = layout >= dmDriveFolders && layout <= dmZipPerDir ? TDestMode(layout) : dmDriveFolders;
  where.DriveId = ini.ReadString(global, QStringLiteral("DriveId"), QString());
  where.ZipName = ini.ReadString(global, QStringLiteral("ZipName"), QString());
  where.ZipNamed = ini.ValueExists(global, QStringLiteral("ZipName"));
  where.ZipDefault = ini.ReadString(global, QStringLiteral("ZipDefault"), kDefaultZipName);
  where.Compress = ini.ReadBool(global, QStringLiteral("Compress"), false);
  where.ZipCompress = ini.ReadBool(global, QStringLiteral("CompressAsZip"), false);
  where.BackupCount = ini.ReadInteger(global, QStringLiteral("BackupCount"), 1);
  where.NameCase = EnumOr(ini.ReadInteger(global, QStringLiteral("ChangeNames"), tcNone), tcUpper, tcNone);
  where.FirstSource = ini.ReadString(firstDir, QStringLiteral("Source"), QString());
  where.FirstVolume = ini.ReadString(firstDir, QStringLiteral("Volume"), QString());
  where.UserAccount = ini.ReadString(user, QStringLiteral("Username"), QString());
  if (!where.UserAccount.isEmpty()) where.UserPwd = ReadStoredPassword(ini, user, QStringLiteral("Password"));
  return where;
}

bool ReadBackupLocation(const QString& buTask, const TVkSettings& prefs, TBackupLocation& where) {
  if (buTask.isEmpty() || !FileExistsXL(buTask)) return false;
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(buTask);
    where = ReadBackupLocation(ini);
    // Must follow the assignment above, which replaces the whole record, Bak and SyncSec included.
    // If this call throws, Where already holds the new location although the result is false, so
    // callers may use Where only after true.
    ReadSecSettingsFromTask(ini, where.Bak, where.SyncSec, prefs);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
