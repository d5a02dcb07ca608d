#pragma once
// The settings of the open backup task, one record per group. The task file
// code, the run engine and the editor all work on these records; the file keys
// that hold each field are noted beside it.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "engine/net/ftp_params.h"
#include "foundation/date_time.h"
#include "foundation/string_utils.h"
#include "task/external_prog.h"
#include "task/mail_data.h"
#include "task/sec_settings.h"

struct TVkSettings;

enum TSyncMode { syOff, syAll, syRetainOther, syDeleteOther };
enum TCharRepl { cpNot, cpSimple };
enum TEncKeyMode { ekAuto, ek128, ek256 };  // AES key length of the task's encryption

// The destination layouts of a backup task ("DestMode"); task files store
// these numbers.
enum TDestMode {
  dmDriveFolders = 0,    // a folder per drive, named by the drive identifier
  dmFullPath = 1,        // the full source path below the destination
  dmOneFolder = 2,       // every source entry into the destination itself
  dmRootFolders = 3,     // a folder per root folder
  dmOneZip = 4,          // one zip archive
  dmZipPerRoot = 5,      // a zip archive per root folder
  dmZipPerDriveDir = 6,  // zip archives per folder below drive-identifier folders
  dmZipPerDir = 7,       // zip archives per folder
};
// The layouts that write zip archives, and those with one archive per folder.
inline bool IsZipLayout(int mode) { return mode >= dmOneZip; }
inline bool IsZipPerFolder(int mode) { return mode >= dmZipPerDriveDir; }

// The start of ZipName for layout 5, where each root folder names its archive.
inline const QString kRootDirText = QStringLiteral("<root directory>");

// Where the backup goes and how the destination is laid out.
struct TTaskDestination {
  bool BuFtp = false;     // FtpBackup: the FTP server of FtpPar instead of Destination
  QString Destination;    // Destination
  TFtpParams FtpPar;      // section [Ftp] with [Proxy]
  QString DriveId;        // DriveId: drive-identifier pattern
  int DestMode = 0;       // DestMode: layout 0-7 (TDestMode)
  QString UserZipName;    // ZipDefault: the task's own default archive name
  QString ZipName;        // ZipName as the editor shows it (layout 5: "<root directory>" + suffix)
  int64_t MaxZipSize = 0; // ZipSize: parts of a split archive; 0 = not split
};

// Speed and limits of the copy workers.
struct TTaskTransfer {
  int MaxRate = 0;            // Speed: kByte/s, 0 = no limit
  bool FullSpeed = true;      // MaxLoad
  int TaskPriority = 3;       // Priority: thread priority ordinal, 3 = normal
  int TaskBufferSize = 0;     // BufferSize, bytes
  int CopyTimeout = 60;       // Timeout, seconds; 0 = none
  int TimeOutMax = 5;         // TimeoutMax
};

// What happens to each file.
struct TTaskProcessing {
  bool DeleteSource = false;    // DeleteFile
  int DelSourceDelDir = 0;      // DeleteDirs
  bool Verify = false;          // Verify
  bool UseVss = false;          // UseVss
  bool Compress = false;        // Compress
  bool ZipCompress = false;     // CompressAsZip (only with Compress)
  QStringList AktNoComp;        // NoCompTypes
  bool Encrypt = false;         // Encrypt <> 0
  TEncKeyMode KeyMode = ekAuto; // Encrypt 1 auto, 2 AES-128, 3 AES-256
  bool EncNames = false;        // EncryptFilenames (zip layouts with encryption)
  bool FixPwd = false;          // FixPassword
  QString CryptPwd;             // Password
  TTextChange FnMode = tcNone;  // ChangeNames
};

// How source and destination files are compared, and what the scan follows.
struct TTaskScanning {
  int DeltaTime = 2;             // Timespan
  int DstIgnore = 2;             // IgnoreDst
  int CompareMode = 0;           // CompareMode
  bool IgnoreJunctions = true;   // IgnoreJunctions
  bool UseJunctions = false;     // AllowJunctions
  bool FollowJunctions = false;  // FollowJunctions
  bool ScanDirs = false;         // ScanDirectories
  bool NoWriteCache = false;     // NoWriteCache
  bool WriteTsFile = false;      // TimestampFile
  bool SkipDir = false;          // SkipUnavailDir
  bool DisplayOff = false;       // AllowDisplayOff
  bool NoVolCheck = false;       // NoVolumeCheck
  TCharRepl ReplMode = cpNot;    // ReplMode
  int ReplChar = 126;            // ReplChar, character code
};

// Synchronisation and security copies.
struct TTaskSync {
  TSyncMode SyncMode = syOff;  // SyncMode
  bool SyncBefore = false;     // SyncBefore
  bool UseRecycler = false;    // UseRecycler
  bool BakFiles = false;       // BakFiles
  TSecSettings BakSec;         // BakSecMode, BakPrefix, BakSuffix
  bool SyncFiles = false;      // SyncFiles
  TSecSettings SyncSec;        // SyncSecMode, SyncPrefix, DirSuffix, SyncSuffix
};

// What is copied besides the data.
struct TTaskCopyOptions {
  bool CopySummary = false;       // CopySummary
  bool CopyAltStreams = false;    // CopyAltStreams
  bool CopyPermissions = false;   // CopyPermissions
  bool CreationTime = true;       // CreationTime
  bool CopyNoAttributes = false;  // CopyNoAttributes
  bool EmptyDirs = false;         // EmptyDirs: delete empty destination folders
};

// Backup mode: number = ArchBit + 2 x UseArch (update, full, differential, incremental).
struct TTaskMode {
  bool ClearDest = false;  // ClearDest
  bool ArchBit = false;    // ArchBit
  bool UseArch = false;    // UseArch
  bool OnlyArch = false;   // OnlyArch
};

struct TTaskLog {
  int TaskProtMode = 0;  // LogFile: log mode word
  bool ShowErrors = false;  // bit 0x400 of LogFile
  QString TaskLogName;   // LogName
};

struct TTaskPrograms {
  int CmdEnc = 0;           // EncryptCommands: 1 = command lines stored enciphered
  TExternalProg BuPreCmd;   // PreCommand, PreWait, PreErrorLevel
  TExternalProg BuPostCmd;  // PostCommand, PostWait, PostConditions
};

struct TTaskReport {
  TMailMode MailMode = mmNone;  // SendMail
  TMailData MailData;           // section [Mail]
};

// Description, protection, account and counters.
struct TTaskInfo {
  QString TaskNote;             // Note
  QString TaskPwd;              // TaskPwd
  QString UserAccount;          // [User] Username
  QString UserPwd;              // [User] Password
  int BackupCount = 1;          // BackupCount: number of the next run
  TDateTime LastBackupTime = 0; // LastBackup; 0 = none
  QString DestRoot;             // DestRoot: the local destination root of the last run
  QString DestLink;             // DestLink: that root's link text then; empty when no link
  int LastCrypt = 0;            // encryption state of the last run
  bool EncChg = false;          // ChangedEnc
};

struct TTaskSettings {
  TTaskDestination Dest;
  TTaskTransfer Transfer;
  TTaskProcessing Processing;
  TTaskScanning Scanning;
  TTaskSync Sync;
  TTaskCopyOptions CopyOptions;
  TTaskMode Mode;
  TTaskLog Log;
  TTaskPrograms Programs;
  TTaskReport Report;
  TTaskInfo Info;
};

// The settings of a new task: options off, FTP and mail reset, compression,
// buffer size, log mode, drive identifier and security-copy names from Prefs.
void InitTaskSettings(TTaskSettings& task, const TVkSettings& prefs);
