#pragma once
// The program-wide preferences that backup tasks take their defaults from: the
// part of the preferences record the task code reads, with its factory
// defaults. Set once at program start (before any task is loaded), read-only
// afterwards.
#include <QString>

// End action after runs.
enum TDownMode { dmNone, dmPowerOff, dmShutdown, dmLogOff, dmRestart, dmIdleOff, dmHybrid };
// Where the program INI came from: the default folder, the stored "IniPath", the command line.
enum TIniLoc { ilNormal, ilRegistry, ilCommand };

struct TVkCopySettings {
  QString NoCompress;  // comma list of file types never compressed
  int CompMode = 0;    // 0 none, 1 zip, 2 gz
  int BufferSize = 0;
  int FTPBufferSize = 0;
};

struct TVkSecCopySettings {
  QString BakPrefix;
  QString SyncPrefix;
  QString BakSuffix;
  QString SyncSuffix;
};

struct TVkLogSettings {
  int LogMode = 0;  // log mode word
  int LogSize = 0;  // a log above this many kilobytes is moved to a dated name
  bool DecimalSizes = false;  // sizes in units of 1000 (kB, MB), else 1024 (KiB, MiB)
  QString MailLogPrefix;      // name start of the log copy for mail and printing
};

struct TVkDirectories {
  QString TaskDir;
  QString LogDir;  // preferred log folder; empty = IniDir
  QString TempDir;
};

struct TVkOtherSettings {
  QString DefDriveId;  // drive-identifier pattern of new tasks
  int MaxWaitTime = 2;  // seconds; destination retries pause a fifth of it
};

struct TVkSettings {
  TVkCopySettings CopySettings;
  TVkSecCopySettings SecCopySettings;
  TVkLogSettings LogSettings;
  TVkDirectories Directories;
  TVkOtherSettings OtherSettings;
};

// The types that are never compressed by default.
extern const QString kDefaultNoCompress;

// "Drv?": "?" stands for the drive letter.
QString DefaultDriveId();
// The factory defaults.
void InitDefaultSettings(TVkSettings& settings);

// The one preferences record; starts with the factory defaults.
extern TVkSettings VkSettings;
