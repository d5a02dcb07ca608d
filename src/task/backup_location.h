#pragma once
// Where the backup of a backup task lies and how it is laid out, as the
// restore, verify and clean-up tools and the main window read it from the
// task file: the destination folder or FTP server, the layout, the drive
// identifier, the archive names, the first source entry and the account.
#include <QString>

#include "engine/net/ftp_params.h"
#include "task/sec_settings.h"
#include "task/task_settings.h"

class TUnicodeIniFile;
struct TVkSettings;

struct TBackupLocation {
  bool Ftp = false;         // "FtpBackup": on the server of FtpPar, not in Destination
  TFtpParams FtpPar;        // [Ftp] with [Proxy]; the defaults without FTP
  QString Destination;      // "Destination"
  TDestMode Layout = dmDriveFolders;  // "DestMode"; an unknown number reads as 0
  QString DriveId;          // "DriveId"; empty when the task names none
  QString ZipName;          // "ZipName" as stored; layout 5 keeps only the part from its first "-" on
  bool ZipNamed = false;    // the task stores a "ZipName" (also an empty one)
  QString ZipDefault;       // "ZipDefault": the task's own default archive name
  bool Compress = false;    // "Compress"
  bool ZipCompress = false; // "CompressAsZip"
  int BackupCount = 1;      // "BackupCount": the number of the next run
  TTextChange NameCase = tcNone;  // "ChangeNames": the case the source's names take in Destination
  QString FirstSource;      // "Source" of the first source entry; empty without one
  QString FirstVolume;      // its "Volume"
  QString UserAccount, UserPwd;  // [User]; no password without an account
  // The archive name as the backup uses it: ZipName, or ZipDefault when
  // that is empty (but for layout 5, whose archives are named after their
  // root folders).
  QString ArchiveName() const;

  // The names of the task's security copies as the tools look for them
  // (ReadSecSettingsFromTask), nothing selected; only from a file.
  TSecSettings Bak, SyncSec;
};

// Reads the location from the backup task file IniFile.
TBackupLocation ReadBackupLocation(const TUnicodeIniFile& iniFile);
// The same from the file BuTask, with the security copies on Prefs' names;
// false when it is missing or cannot be read.
bool ReadBackupLocation(const QString& buTask, const TVkSettings& prefs, TBackupLocation& where);
