#pragma once
// The preferences record: copy, security-copy, view, start, shutdown, printer,
// log, other and folder settings, with their factory defaults. The program
// fills one record at start (factory defaults, then the program INI, see
// program_ini.h) and hands it to those who need it. Plain data; main thread.
#include <QString>

#include "foundation/date_time.h"

// End action after runs.
enum TDownMode { dmNone, dmPowerOff, dmShutdown, dmLogOff, dmRestart, dmIdleOff, dmHybrid };
// Where the program INI came from: the default folder, the stored "IniPath", the command line.
enum TIniLoc { ilNormal, ilRegistry, ilCommand };
enum TSVGFactory { svgImage32, svgDirect2D };
// Bits of TVkViewSettings.WindowActions.
enum TWindowAction { waDefPos = 1, waChangeSize = 2, waToolTips = 4 };
enum TPrinterOrientation { poPortrait, poLandscape };
// Bits of TPrinterSettings.FontStyle.
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TVkCopySettings {
  QString NoCompress;  // comma list of file types never compressed
  int CompMode = 0;    // 0 none, 1 zip, 2 gz
  int BufferSize = 0;
  int FTPBufferSize = 0;

  bool operator==(const TVkCopySettings&) const = default;
};

struct TVkSecCopySettings {
  QString BakPrefix;
  QString SyncPrefix;
  QString BakSuffix;
  QString SyncSuffix;

  bool operator==(const TVkSecCopySettings&) const = default;
};

struct TVkViewSettings {
  int WindowActions = 0;  // TWindowAction bits
  bool SizeProgress = false;
  bool InstantShowTask = false;
  bool StatusOnTop = false;
  bool PlaySound = false;
  bool ShowNotifications = false;
  bool ShowToolTips = false;
  bool DarkMode = false;
  int ViewStyle = 0;     // icon style in bits 0-3, 0x10 = fixed by the command line
  int AutoWaitTime = 0;  // seconds
  int ComBgCol = 0;      // colours 0x00BBGGRR
  int ComFgCol = 0;
  QString CustomCols;  // comma text of custom colours
  TSVGFactory SvgFactory = svgImage32;

  bool operator==(const TVkViewSettings&) const = default;
};

struct TProxyParams {
  bool UseProxy = false;
  QString Server;
  QString Username;
  QString Password;  // plain in memory; stored only scrambled
  int Port = 0;

  bool operator==(const TProxyParams&) const = default;
};

struct TVkStartSettings {
  bool NoSplashScreen = false;
  bool FailNotification = false;
  bool ScanOnStart = false;
  bool UpdateChg = false;  // set by the preferences dialog: update or proxy settings changed
  bool CheckUpdates = false;
  bool ForceUpdate = false;
  TProxyParams ProxySettings;
  int StartupDelay = 0;  // seconds

  bool operator==(const TVkStartSettings&) const = default;
};

struct TVkShutdownSettings {
  TDownMode DownMode = dmNone;
  bool LockComputer = false;
  int ShutdownDelay = 0;  // seconds

  bool operator==(const TVkShutdownSettings&) const = default;
};

// Printout margins in tenths of a millimetre.
struct TMargins {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;

  bool operator==(const TMargins&) const = default;
};

struct TPrinterSettings {
  QString PrtName;  // empty = none chosen
  TMargins Margins;
  int Feed = 0;
  QString FontName;
  int FontSize = 0;
  int FontStyle = 0;  // TFontStyle bits
  TPrinterOrientation Orientation = poPortrait;

  bool operator==(const TPrinterSettings&) const = default;
};

// Which old logs are deleted: those before a fixed date (Mode 0) or older than
// Count days, weeks, months or years (Mode 1 to 4); Auto 2 = at every start.
struct TDateSelection {
  int Mode = 0;
  int Count = 0;
  int Auto = 0;
  TDateTime Date = 0;

  bool operator==(const TDateSelection&) const = default;
};

struct TVkLogSettings {
  int LogMode = 0;  // log mode word
  int LogSize = 0;  // a log above this many kilobytes is moved to a dated name
  bool DecimalSizes = false;  // sizes in units of 1000 (kB, MB), else 1024 (KiB, MiB)
  QString MailLogPrefix;      // name start of the log copy for mail and printing
  TDateSelection LogDelSettings;

  bool operator==(const TVkLogSettings&) const = default;
};

struct TVkOtherSettings {
  QString DefaultTask;
  QString DefDriveId;  // drive-identifier pattern of new tasks
  int MinPwdLength = 0;
  int MaxWaitTime = 2;  // seconds; destination retries pause a fifth of it
  bool ContextMenu = false;
  bool UseWizard = false;
  bool VssLog = false;
  bool SMTPLog = false;

  bool operator==(const TVkOtherSettings&) const = default;
};

struct TVkDirectories {
  QString TaskDir;
  QString LogDir;  // preferred log folder; empty = IniDir
  QString TempDir;
  TIniLoc IniLoc = ilNormal;
  // False when the folder came from the command line (then it is not stored).
  bool UseTaskDir = false;
  bool UseLogDir = false;
  bool UseTempDir = false;

  bool operator==(const TVkDirectories&) const = default;
};

struct TVkSettings {
  TVkCopySettings CopySettings;
  TVkSecCopySettings SecCopySettings;
  TVkViewSettings ViewSettings;
  TVkStartSettings StartSettings;
  TVkShutdownSettings ShutdownSettings;
  TPrinterSettings PrinterSettings;
  TVkLogSettings LogSettings;
  TVkOtherSettings OtherSettings;
  TVkDirectories Directories;

  bool operator==(const TVkSettings&) const = default;
};

// The types that are never compressed by default.
extern const QString kDefaultNoCompress;

// "Drv?": "?" stands for the drive letter.
QString DefaultDriveId();
// The printer defaults: margins 200, 150, 100, 150, "Courier New" 10 pt, portrait.
void InitPrinterSettings(TPrinterSettings& settings);
// The factory defaults; DefTaskDir is the default task folder.
void InitDefaultSettings(TVkSettings& settings, const QString& defTaskDir = QString());
// A record with the factory defaults and no task folder.
TVkSettings FactorySettings();

// The one preferences record; starts with the factory defaults.
extern TVkSettings VkSettings;
