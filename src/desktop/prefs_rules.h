#pragma once
// The preferences dialog without widgets: what its nine pages show of the
// preferences record when it opens (TPrefsControls), what its handlers change
// there, and what OK writes back into the record. The window binds its
// controls to TPrefsControls. Main thread.
#include <QString>
#include <QStringList>
#include <functional>

#include "program/vk_settings.h"

// The dialog's pages in the order of its list.
enum TPrefsPage { ppView, ppStart, ppShutdown, ppCopy, ppSecCopies, ppLog, ppPrinter, ppFolders, ppOther };
inline constexpr int kPrefsPageCount = 9;

// The four folder rows of the folders page.
enum TFolderRowKind { frTask, frTemp, frLog, frIni };
inline constexpr int kFolderRowCount = 4;

// The choices of the shutdown page.
enum TDownChoice { dcPowerOff, dcRestart, dcHybrid };

struct TFolderRow {
  bool Fixed = false;     // given on the command line: shown read-only, no choice
  bool Selected = false;  // "Selected" checked, else "Default"
  QString Text;           // what the edit shows
  QString Remembered;     // the selected folder kept while "Default" is checked
  QString Default;        // the folder "Default" shows
  QString Title;          // the chooser's title
  QString Start;          // where the chooser starts when nothing is remembered
  QString Home;           // the chooser's home folder
};

// What the window needs to know of the system around it.
struct TPrefsEnv {
  QStringList Printers;  // installed printers; empty: no printer page
  bool FolderMenuExists = false;
  bool FolderMenuForAllUsers = false;
  QString IniDir, DefTaskDir, DefaultTempDir, TaskFolder, DocumentsDir;
  QString RegistryIniPath;  // the stored "IniPath"
  std::function<bool(const QString&)> FileExists;
  std::function<bool(const QString&)> DirExists;
  // Writes (Remove false) or removes the folder context menu.
  std::function<void(bool remove)> SetFolderContextMenu;
  // Stores Dir as the INI folder (empty: back to the default one); returns an
  // error text when the folder cannot take the INI, then nothing changed.
  std::function<QString(const QString& dir)> WriteIniDir;
};

// The controls of the nine pages.
struct TPrefsControls {
  // View
  bool FromFileSize = false, StatusOnTop = false, Sound = false, ShowTips = false, DarkMode = false,
       Notifications = false;
  int Style = 0;
  bool StyleEnabled = true;
  int Wait = 1;
  int ComBgCol = 0, ComFgCol = 0;
  QStringList CustomColors;  // "ColorA=a0ffff" ...
  // Program start
  bool NoSplash = false, Notify = false, Scan = false, Update = false, Proxy = false;
  int Startup = 5;
  QString ProxyServer, ProxyUser, ProxyPwd;
  bool ProxyServerModified = false, ProxyUserModified = false;
  int ProxyPort = 0;
  // Shutdown
  bool HybridVisible = false, HybridEnabled = true, Lock = false;
  TDownChoice Down = dcPowerOff;
  int DownDelay = 0;
  // Copy
  QStringList FileTypes;
  int BufKiB = 64, FtpBufKiB = 64;
  int Compression = 1;  // 0 none, 1 zip, 2 gz
  // Security copies
  QString BakPrefix, SyncPrefix, BakSuffix, SyncSuffix;
  // Printer
  bool PrinterFilled = false;
  QString Printer;
  double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;  // centimetres
  QString FontName;
  int FontSize = 10, FontStyle = 0;
  bool Portrait = true;
  // Log
  int LogLevel = 0;  // 0 off, 1 short, 2 long, 3 verbose
  bool WarningVisible = false, Warning = false;
  QString WarningCaption;
  bool LogChoicesEnabled = false;  // print box, delete box and log-file choice
  bool Print = false, Restore = false, Cleanup = false, Verify = false;
  bool TaskLog = false, DelLogEnabled = false, DelLog = false;
  int LogSize = 50;
  bool Decimal = false;
  QString MailPrefix;
  int TimeUnit = 0;  // 0 days .. 3 years
  int DelCount = 1;
  bool AutoDelete = false;
  // Other
  QString DefaultTask, DriveId;
  bool ContextMenuEnabled = true, ContextMenu = false;
  int MinPwd = 5, MaxWait = 1;
  bool Wizard = false, VssLog = false, SmtpLog = false;
  // Folders
  TFolderRow Rows[kFolderRowCount];
  QString IniTextAtOpening;  // the selected INI folder at opening; empty: the default
};

// The factory list of types never compressed, as the list shows it.
QStringList DefaultFileTypes();

// Adds Color ("%.6x") to the custom colours: nothing when it is there, an
// unused slot ("FFFFFFFF") takes it, a list below 16 grows by "Color" + the
// next letter, a full list has item Slot replaced.
void AddCustomColor(QStringList& customColors, int color, int slot);

// Stores Dir as "IniPath" (an empty Dir removes it) once a file can be
// written there; else an error text and nothing stored.
QString StoreIniDir(const QString& dir);

// The caption of the warning box at log level Level; empty where it is hidden.
QString WarningCaption(int level);

// The installed printers and the default one (empty: none).
struct TPrinterList {
  QStringList Names;
  QString Default;
};
// Where the windows learn the installed printers.
using TPrinterSource = std::function<TPrinterList()>;

// The printer a start keeps: none without Printers, Stored when installed,
// else the default printer (empty when there is none).
QString StartPrinter(const QStringList& printers, const QString& defaultPrinter, const QString& stored);
// The window shows: with printers but none kept, the first one is kept and
// true says that the printer page opens.
bool PrinterPageDue(const QStringList& printers, QString& stored);

class TPrefsModel {
 public:
  explicit TPrefsModel(TPrefsEnv env);

  // Fills the controls from Settings; recomputes Settings' ContextMenu.
  void Open(TVkSettings& settings);
  // OK: writes the controls into Settings. False, with Error, when a chosen
  // INI folder cannot take the INI (the rest is written; the folder stays).
  bool Apply(TVkSettings& settings);

  // Handlers.
  void SetLogLevel(int level);
  void SetTaskLog(bool taskLog);
  void SetLock(bool lock);
  // "Default" of Row clicked.
  void SelectDefault(int row);
  // "Selected" of Row clicked: true when a remembered folder is shown, false
  // when the chooser must open (ChooseFolder or SelectDefault follows).
  bool SelectRemembered(int row);
  // A folder chosen for Row in a chooser.
  void ChooseFolder(int row, const QString& dir);
  // The folder a row's chooser button starts at.
  QString ChooserStart(int row) const;
  // Removes the file types at Selected (indices into FileTypes); returns the
  // index to select, -1 for none.
  int RemoveFileTypes(QList<int> selected);
  // Adds the type Text as a type key; returns its index.
  int AddFileType(const QString& text);
  // The INI folder OK stores, empty for the default one; set by Apply.
  QString NewIniDir;
  bool IniDirChanged = false;
  QString Error;

  TPrefsControls C;
  const TPrefsEnv& Env() const { return env_; }

 private:
  TPrefsEnv env_;
};
