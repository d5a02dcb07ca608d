/*
 * Translates the settings record into the values the dialog shows and back again, and decides what
 * each user action changes in between. Open has to run first: it fills C and sets the baselines
 * that Apply later compares with, namely IniTextAtOpening, the proxy modified flags and the
 * recomputed ContextMenu in the record itself. The handlers then change C alone, so the record
 * keeps its values until Apply. System access goes through the callbacks in env_, except in
 * StoreIniDir, which checks the folder and writes the stored path itself.
 */
#include "desktop/prefs_rules.h"

#include <QChar>
#include <algorithm>
#include <cmath>

#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "foundation/stream.h"
#include "platform/network_share.h"
#include "program/program_folders.h"
#include "program/value_texts.h"

namespace {

// LogMode packs the log level into its two lowest bits and one flag into each of the higher bits.
// For example 0x306 is level 2 with kWarnings, kDelete and kTaskLog.
constexpr int kLevelMask = 3;
constexpr int kWarnings = 0x04, kVerify = 0x08, kRestore = 0x10, kCleanup = 0x20, kPrint = 0x40, kDelete = 0x100,
              kTaskLog = 0x200;

QStringList CommaList(const QString& text) {
  QStringList items;
  // SkipEmptyParts drops "a,,b" gaps, but a part of blanks only survives it, hence the second
  // test: " a, ,b" gives "a" and "b".
  for (const QString& item : text.split(u',', Qt::SkipEmptyParts))
    if (!item.trimmed().isEmpty()) items << item.trimmed();
  return items;
}

void SortTypes(QStringList& types) { types.sort(Qt::CaseInsensitive); }

QString OrDefault(const QString& text, const char16_t* def) {
  return text.isEmpty() ? QString::fromUtf16(def) : text;
}

}  // namespace

QStringList DefaultFileTypes() {
  QStringList types = CommaList(kDefaultNoCompress);
  SortTypes(types);
  return types;
}

// Items have the form "NAME=hex". The search stops at the first item that either holds the colour
// already or is unused, so an unused slot standing before an equal colour is filled and the colour
// then appears twice.
void AddCustomColor(QStringList& customColors, int color, int slot) {
  // Six digits, zero-padded, so that 255 becomes "0000ff" and compares equal to a stored entry.
  const QString text = QStringLiteral("%1").arg(unsigned(color), 6, 16, QChar(u'0'));
  for (QString& item : customColors) {
    const qsizetype eq = item.indexOf(u'=');
    const QString value = eq < 0 ? QString() : item.mid(eq + 1);
    if (value.compare(text, Qt::CaseInsensitive) == 0) return;
    if (value.compare(QLatin1String("FFFFFFFF"), Qt::CaseInsensitive) == 0) {
      item = item.left(eq + 1) + text;
      return;
    }
  }
  if (customColors.size() < 16) {
    // The letter follows from the list size: with 2 entries the next one is named "ColorC".
    customColors << QStringLiteral("Color%1=%2").arg(QChar(char16_t(u'A' + customColors.size())), text);
  } else if (slot >= 0 && slot < customColors.size()) {
    QString& item = customColors[slot];
    item = item.left(item.indexOf(u'=') + 1) + text;
  }
}

// Only levels 1 and 2 have a caption. SetLogLevel hides the warning box on an empty result, so a
// new level with such a box needs its text here.
QString WarningCaption(int level) {
  if (level == 1) return Tr("Show warnings and detailed error messages");
  if (level == 2) return Tr("Show skipped files in log");
  return QString();
}

// The default printer is checked against the list as well, so a result that is not empty is always
// an installed printer.
QString StartPrinter(const QStringList& printers, const QString& defaultPrinter, const QString& stored) {
  if (printers.isEmpty()) return QString();
  if (printers.contains(stored)) return stored;
  return printers.contains(defaultPrinter) ? defaultPrinter : QString();
}

// Fills stored as a side effect, so the next call with the same variable returns false and the
// page is not opened again.
bool PrinterPageDue(const QStringList& printers, QString& stored) {
  if (printers.isEmpty() || !stored.isEmpty()) return false;
  stored = printers.first();
  return true;
}

TPrefsModel::TPrefsModel(TPrefsEnv env) : env_(std::move(env)) {
  if (!env_.FileExists) env_.FileExists = [](const QString&) { return false; };
  if (!env_.DirExists) env_.DirExists = [](const QString&) { return false; };
}

void TPrefsModel::Open(TVkSettings& s) {
  const TVkViewSettings& v = s.ViewSettings;
  C.FromFileSize = v.SizeProgress;
  C.StatusOnTop = v.StatusOnTop;
  C.Sound = v.PlaySound;
  C.ShowTips = v.ShowToolTips;
  C.DarkMode = v.DarkMode;
  C.Notifications = v.ShowNotifications;
  C.Style = v.ViewStyle & 0x0F;
  C.StyleEnabled = (v.ViewStyle & 0x10) == 0;
  C.Wait = v.AutoWaitTime;
  C.ComBgCol = v.ComBgCol;
  C.ComFgCol = v.ComFgCol;
  C.CustomColors = CommaList(v.CustomCols);
  // Both current colours must be among the custom ones. In a full list they replace items 0 and 1,
  // different slots, so the second does not push out the first.
  AddCustomColor(C.CustomColors, C.ComBgCol, 0);
  AddCustomColor(C.CustomColors, C.ComFgCol, 1);

  const TVkStartSettings& st = s.StartSettings;
  C.NoSplash = st.NoSplashScreen;
  C.Startup = st.StartupDelay;
  C.Notify = st.FailNotification;
  C.Scan = st.ScanOnStart;
  C.Update = st.CheckUpdates;
  C.ProxyServer = st.ProxySettings.Server;
  C.ProxyPort = st.ProxySettings.Port;
  C.ProxyUser = st.ProxySettings.Username;
  C.ProxyPwd = st.ProxySettings.Password;
  C.Proxy = st.ProxySettings.UseProxy;
  C.ProxyServerModified = C.ProxyUserModified = false;

  C.HybridVisible = false;  // no hybrid sleep to choose here
  // With HybridVisible false a stored dmHybrid is shown as power off, and Apply then writes
  // dmShutdown for it.
  C.Down = s.ShutdownSettings.DownMode == dmRestart                      ? dcRestart
           : s.ShutdownSettings.DownMode == dmHybrid && C.HybridVisible ? dcHybrid
                                                                          : dcPowerOff;
  // Must follow the choice of Down, because SetLock may turn a hybrid choice into power off.
  SetLock(s.ShutdownSettings.LockComputer);
  C.DownDelay = s.ShutdownSettings.ShutdownDelay;

  C.FileTypes = CommaList(s.CopySettings.NoCompress);
  SortTypes(C.FileTypes);
  // Whole KiB only: 100000 bytes show as 97, and Apply writes back 97 * 1024 = 99328.
  C.BufKiB = s.CopySettings.BufferSize / 1024;
  C.FtpBufKiB = s.CopySettings.FTPBufferSize / 1024;
  // A mode other than 0 and 2 counts as 1; Apply maps the same way.
  C.Compression = s.CopySettings.CompMode == 0 ? 0 : s.CopySettings.CompMode == 2 ? 2 : 1;

  C.BakPrefix = s.SecCopySettings.BakPrefix;
  C.SyncPrefix = s.SecCopySettings.SyncPrefix;
  C.BakSuffix = s.SecCopySettings.BakSuffix;
  C.SyncSuffix = s.SecCopySettings.SyncSuffix;

  C.PrinterFilled = !env_.Printers.isEmpty();
  // Without printers the printer fields of C keep what they had, and Apply leaves the stored
  // margins and font alone.
  if (C.PrinterFilled) {
    const TPrinterSettings& p = s.PrinterSettings;
    C.Printer = env_.Printers.contains(p.PrtName) ? p.PrtName : env_.Printers.first();
    // Stored margins are hundredths of the shown unit: 250 shows as 2.5.
    C.MarginLeft = p.Margins.Left / 100.0;
    C.MarginTop = p.Margins.Top / 100.0;
    C.MarginRight = p.Margins.Right / 100.0;
    C.MarginBottom = p.Margins.Bottom / 100.0;
    C.FontName = p.FontName;
    C.FontSize = p.FontSize;
    C.FontStyle = p.FontStyle;
    C.Portrait = p.Orientation == poPortrait;
  }

  const TVkLogSettings& l = s.LogSettings;
  const int mode = l.LogMode;
  // Has to come before Warning is set: it computes WarningVisible from the level and clears
  // Warning.
  SetLogLevel(mode & kLevelMask);
  C.Warning = C.WarningVisible && (mode & kWarnings);
  C.Print = mode & kPrint;
  C.Restore = mode & kRestore;
  C.Cleanup = mode & kCleanup;
  C.Verify = mode & kVerify;
  SetTaskLog(mode & kTaskLog);
  C.DelLog = mode & kDelete;
  C.LogSize = l.LogSize;
  C.Decimal = l.DecimalSizes;
  C.MailPrefix = l.MailLogPrefix;
  // Stored modes count from 1, the list from 0: mode 3 gives index 2. The clamp keeps an
  // unexpected value inside the list, so mode 0 gives index 0.
  C.TimeUnit = std::clamp(l.LogDelSettings.Mode - 1, 0, 3);
  C.DelCount = l.LogDelSettings.Count;
  C.AutoDelete = l.LogDelSettings.Auto == 2;

  TVkOtherSettings& o = s.OtherSettings;
  C.DefaultTask = o.DefaultTask;
  C.DriveId = o.DefDriveId;
  // Written to the record, not just to C, because Apply compares the box with it to see whether
  // the menu must change. The stored flag is ignored; the menu and the default task's file must
  // both exist.
  o.ContextMenu = env_.FolderMenuExists && !o.DefaultTask.isEmpty() && env_.FileExists(o.DefaultTask);
  C.ContextMenuEnabled = !env_.FolderMenuForAllUsers;
  C.ContextMenu = C.ContextMenuEnabled && o.ContextMenu;
  C.MinPwd = o.MinPwdLength;
  C.MaxWait = o.MaxWaitTime;
  C.Wizard = o.UseWizard;
  C.VssLog = o.VssLog;
  C.SmtpLog = o.SMTPLog;

  const TVkDirectories& d = s.Directories;
  struct RowInit {
    bool fixed;
    QString folder, def;
    const char* title;
    QString start, home;
  };
  // The order must be that of TFolderRowKind, since the loop uses the index as the row kind. The
  // titles pass through Tr only when a row is filled.
  const RowInit init[kFolderRowCount] = {
      {!d.UseTaskDir, d.TaskDir, env_.DefTaskDir, N_("Select folder for backup tasks"), env_.TaskFolder,
       env_.DocumentsDir},
      {!d.UseTempDir, d.TempDir, env_.DefaultTempDir, N_("Select folder for temporary files"), env_.TaskFolder,
       env_.DefaultTempDir},
      {!d.UseLogDir, d.LogDir, env_.IniDir, N_("Select log directory"), env_.IniDir, env_.IniDir},
      {d.IniLoc == ilCommand, QString(), env_.IniDir, N_("Select folder for ini and log files"), env_.DocumentsDir,
       env_.IniDir},
  };
  QString iniDir = d.IniLoc == ilRegistry ? env_.RegistryIniPath : QString();
  // A stored folder that no longer exists counts as none, so the row falls back to "Default"
  // instead of showing a dead path.
  if (!iniDir.isEmpty() && !env_.DirExists(iniDir)) iniDir.clear();
  for (int i = 0; i < kFolderRowCount; ++i) {
    TFolderRow& row = C.Rows[i];
    row = TFolderRow{};
    row.Fixed = init[i].fixed;
    row.Default = init[i].def;
    row.Title = Tr(init[i].title);
    row.Start = init[i].start;
    row.Home = init[i].home;
    const QString folder = i == frIni ? iniDir : init[i].folder;
    if (row.Fixed) {
      row.Text = i == frIni ? env_.IniDir : folder;
      row.Selected = true;
      continue;
    }
    row.Remembered = folder;
    row.Selected = !folder.isEmpty();
    row.Text = row.Selected ? folder : row.Default;
  }
  // The baseline for Apply: the INI folder is stored again only when the row differs from this
  // text.
  C.IniTextAtOpening = C.Rows[frIni].Fixed ? QString() : iniDir;
}

// Higher bits are cut off, so level 5 becomes 1. The warning box is cleared at each call because
// its caption, and so its meaning, depends on the level.
void TPrefsModel::SetLogLevel(int level) {
  C.LogLevel = level & kLevelMask;
  C.WarningCaption = WarningCaption(C.LogLevel);
  C.WarningVisible = !C.WarningCaption.isEmpty();
  C.Warning = false;
  C.LogChoicesEnabled = C.LogLevel != 0;
}

void TPrefsModel::SetTaskLog(bool taskLog) {
  C.TaskLog = taskLog;
  C.DelLogEnabled = taskLog;
  if (!taskLog) C.DelLog = false;
}

// Locking excludes hybrid, so that choice falls back to power off. Unlocking enables it again but
// does not restore the earlier choice.
void TPrefsModel::SetLock(bool lock) {
  C.Lock = lock;
  C.HybridEnabled = !lock;
  if (lock && C.Down == dcHybrid) C.Down = dcPowerOff;
}

void TPrefsModel::SelectDefault(int row) {
  TFolderRow& r = C.Rows[row];
  // Only a selected row is remembered. On a second click Text already holds the default, which
  // would otherwise overwrite the remembered folder.
  if (r.Selected) r.Remembered = r.Text;
  r.Selected = false;
  r.Text = r.Default;
}

bool TPrefsModel::SelectRemembered(int row) {
  TFolderRow& r = C.Rows[row];
  if (r.Remembered.isEmpty()) return false;
  r.Selected = true;
  r.Text = r.Remembered;
  return true;
}

void TPrefsModel::ChooseFolder(int row, const QString& dir) {
  TFolderRow& r = C.Rows[row];
  r.Remembered = dir;
  r.Selected = true;
  r.Text = dir;
}

QString TPrefsModel::ChooserStart(int row) const {
  const TFolderRow& r = C.Rows[row];
  // The shown folder comes first, then the one kept while "Default" is checked, and only then the
  // row's fixed start.
  QString start = r.Selected ? r.Text : (r.Remembered.isEmpty() ? r.Start : r.Remembered);
  return NearestExistingDir(start, r.Home);
}

int TPrefsModel::RemoveFileTypes(QList<int> selected) {
  // Sorting and removing duplicates first means that each index is removed once; a repeated one
  // would delete a neighbour.
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  selected.removeIf([this](int i) { return i < 0 || i >= C.FileTypes.size(); });
  if (selected.isEmpty()) return C.FileTypes.isEmpty() ? -1 : 0;
  // From the highest index down, so that the lower indices still point at their entries.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) C.FileTypes.removeAt(*it);
  if (C.FileTypes.isEmpty()) return -1;
  if (selected.size() > 1) return 0;
  // The entry that moved up is selected, or the new last one: removing index 4 of 5 leaves 4
  // entries and gives 3.
  return std::min<int>(selected.first(), int(C.FileTypes.size()) - 1);
}

int TPrefsModel::AddFileType(const QString& text) {
  const QString key = ExtToTypeKey(text.trimmed());
  // An exact match wins; without one the loop accepts a match that differs in case, so no second
  // spelling is added.
  qsizetype at = C.FileTypes.indexOf(key, 0);
  for (qsizetype i = 0; at < 0 && i < C.FileTypes.size(); ++i)
    if (C.FileTypes[i].compare(key, Qt::CaseInsensitive) == 0) at = i;
  if (at >= 0) return int(at);
  C.FileTypes << key;
  SortTypes(C.FileTypes);
  // Sorting may have moved the new entry away from the end, so its index is looked up afterwards.
  return int(C.FileTypes.indexOf(key));
}

bool TPrefsModel::Apply(TVkSettings& s) {
  Error.clear();
  // NewIniDir is not reset here, so it is meaningful only while IniDirChanged is true.
  IniDirChanged = false;
  TVkCopySettings& cp = s.CopySettings;
  cp.NoCompress = C.FileTypes.join(u',');
  cp.BufferSize = C.BufKiB * 1024;
  cp.FTPBufferSize = C.FtpBufKiB * 1024;
  cp.CompMode = C.Compression == 0 ? 0 : C.Compression == 2 ? 2 : 1;

  TVkSecCopySettings& sc = s.SecCopySettings;
  sc.BakPrefix = OrDefault(C.BakPrefix, u"~");
  sc.SyncPrefix = OrDefault(C.SyncPrefix, u"_");
  sc.BakSuffix = OrDefault(C.BakSuffix, u"bak");
  sc.SyncSuffix = OrDefault(C.SyncSuffix, u"sync");

  TVkViewSettings& v = s.ViewSettings;
  v.WindowActions = 0;
  v.SizeProgress = C.FromFileSize;
  v.StatusOnTop = C.StatusOnTop;
  v.PlaySound = C.Sound;
  // Compared before the assignment below, which would hide the change.
  if (C.ShowTips != v.ShowToolTips) v.WindowActions |= waToolTips;
  v.ShowToolTips = C.ShowTips;
  v.DarkMode = C.DarkMode;
  v.ViewStyle = C.Style & 0x0F;
  v.ShowNotifications = C.Notifications;
  v.AutoWaitTime = C.Wait;
  v.ComBgCol = C.ComBgCol;
  v.ComFgCol = C.ComFgCol;
  v.CustomCols = C.CustomColors.join(u',');

  TVkStartSettings& st = s.StartSettings;
  TProxyParams& px = st.ProxySettings;
  st.NoSplashScreen = C.NoSplash;
  st.StartupDelay = C.Startup;
  st.FailNotification = C.Notify;
  st.ScanOnStart = C.Scan;
  // Also needs the old record values and so precedes the assignments. Server and user name count
  // as changed by their modified flags, not by comparison.
  st.UpdateChg = C.Proxy != px.UseProxy || C.Update != st.CheckUpdates || C.ProxyServerModified ||
                 C.ProxyPort != px.Port || C.ProxyUserModified || C.ProxyPwd != px.Password;
  px.UseProxy = C.Proxy;
  px.Server = C.ProxyServer;
  px.Port = C.ProxyPort;
  px.Username = C.ProxyUser;
  px.Password = C.ProxyPwd;
  st.CheckUpdates = C.Update;

  TVkShutdownSettings& sd = s.ShutdownSettings;
  sd.DownMode = C.Down == dcRestart ? dmRestart : C.Down == dcHybrid && C.HybridVisible ? dmHybrid : dmShutdown;
  sd.LockComputer = C.Lock;
  sd.ShutdownDelay = C.DownDelay;

  TPrinterSettings& p = s.PrinterSettings;
  if (env_.Printers.isEmpty()) {
    p.PrtName.clear();
  } else {
    p.PrtName = env_.Printers.contains(C.Printer) ? C.Printer : QString();
    if (C.PrinterFilled) {
      // Rounded, not truncated: 1.15 * 100 is slightly below 115 in binary floating point and
      // would be stored as 114.
      p.Margins = {int(std::lround(C.MarginLeft * 100)), int(std::lround(C.MarginTop * 100)),
                   int(std::lround(C.MarginRight * 100)), int(std::lround(C.MarginBottom * 100))};
      p.FontName = C.FontName;
      p.FontSize = C.FontSize;
      p.FontStyle = C.FontStyle;
      p.Orientation = C.Portrait ? poPortrait : poLandscape;
    }
  }

  TVkLogSettings& l = s.LogSettings;
  int mode = C.LogLevel & kLevelMask;
  if (C.Restore) mode |= kRestore;
  if (C.Cleanup) mode |= kCleanup;
  if (C.Verify) mode |= kVerify;
  // Level 0 drops the task log and with it the delete flag, whatever the boxes still hold.
  if (C.TaskLog && C.LogLevel != 0) {
    mode |= kTaskLog;
    if (C.DelLog) mode |= kDelete;
  }
  if (C.LogChoicesEnabled && C.Print) mode |= kPrint;
  if (C.WarningVisible && C.Warning) mode |= kWarnings;
  l.LogMode = mode;
  l.LogSize = C.LogSize;
  l.DecimalSizes = C.Decimal;
  l.MailLogPrefix = C.MailPrefix;
  l.LogDelSettings.Mode = C.TimeUnit + 1;
  l.LogDelSettings.Count = C.DelCount;
  l.LogDelSettings.Auto = C.AutoDelete ? 2 : 1;

  TVkOtherSettings& o = s.OtherSettings;
  o.DefaultTask = C.DefaultTask;
  // The stored id always contains a "?": "X" becomes "X?", while "X?" stays as it is.
  o.DefDriveId = C.DriveId.contains(u'?') ? C.DriveId : C.DriveId + u'?';
  o.MinPwdLength = C.MinPwd;
  o.MaxWaitTime = C.MaxWait;
  // The record still holds the state found by Open, and it serves as the remove argument: true,
  // the menu exists and goes; false, it is written.
  if (C.ContextMenuEnabled && C.ContextMenu != o.ContextMenu && env_.SetFolderContextMenu)
    env_.SetFolderContextMenu(o.ContextMenu);
  o.ContextMenu = C.ContextMenuEnabled && C.ContextMenu;
  o.UseWizard = C.Wizard;
  o.VssLog = C.VssLog;
  o.SMTPLog = C.SmtpLog;

  TVkDirectories& d = s.Directories;
  auto folder = [this](int row) { return C.Rows[row].Selected ? C.Rows[row].Text : QString(); };
  // A row fixed by the command line is skipped, so its folder is not saved as a preference.
  if (d.UseTaskDir) d.TaskDir = folder(frTask);
  if (d.UseTempDir) d.TempDir = folder(frTemp);
  if (d.UseLogDir) d.LogDir = folder(frLog);
  if (d.IniLoc != ilCommand) {
    const QString shown = folder(frIni);
    if (shown.compare(C.IniTextAtOpening, Qt::CaseInsensitive) != 0) {
      const QString error = env_.WriteIniDir ? env_.WriteIniDir(shown) : QString();
      if (!error.isEmpty()) {
        // Leaves before IniLoc is touched, so the record keeps its old INI location; everything
        // above is already written.
        Error = error;
        return false;
      }
      NewIniDir = shown;
      IniDirChanged = true;
    }
    d.IniLoc = shown.isEmpty() ? ilNormal : ilRegistry;
  }
  return true;
}

QString StoreIniDir(const QString& dir) {
  // An empty folder skips the test because it only removes the stored path.
  if (!dir.isEmpty() && !CheckWriteAccess(dir))
    return Tr("The folder \"%1\" cannot take the program settings: it cannot be written to.").arg(dir);
  try {
    WriteIniPathToRegistry(dir);
  } catch (const EStreamError& e) {
    return QString::fromUtf8(e.what());
  }
  return QString();
}
