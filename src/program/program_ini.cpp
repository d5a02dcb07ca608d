/*
 * Moves the program's settings, task lists and automatic tasks between the INI file and memory.
 * LoadFromIni comes first: it remembers the file name that the saving methods use, and sets the
 * program-wide folders. Its readers run in a fixed order, as the tasks are looked up in the folder
 * found just before. Rejected numbers get a default and a note in LoadProblems, which goes to the
 * event log at the end. SaveToIni rewrites all of it, while the smaller saving methods reopen the
 * file and change one value or one task.
 */
#include "program/program_ini.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/comma_text.h"
#include "foundation/date_time.h"
#include "foundation/enum_or.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/stream.h"
#include "foundation/string_utils.h"
#include "foundation/unicode_ini_file.h"
#include "platform/event_log.h"
#include "platform/judged_path.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "program/program_folders.h"
#include "program/program_texts.h"
#include "program/program_values.h"

namespace {
const QString kConfig = QStringLiteral("Config");
const QString kBackup = QStringLiteral("Backup");
const QString kMyBackup = QStringLiteral("MyBackup");
const QString kMyRestore = QStringLiteral("MyRestore");
const QString kMyVerify = QStringLiteral("MyVerify");
const QString kMyCleanup = QStringLiteral("MyCleanup");
const QString kLastFile = QStringLiteral("LastFile");
const QString kUtilities = QStringLiteral("Utilities");
const QString kTaskExt = QStringLiteral("buj");

QString K(const char16_t* s) { return QString::fromUtf16(s); }

constexpr int kMinBuffer = 64 * 1024, kMaxBuffer = 16 * 1024 * 1024;
constexpr int kMinDpi = 24, kMaxDpi = 2400;
constexpr int kDefaultLogDelete = 0x3006;  // six months, on demand

QString ResetText(const QString& key, const QString& value) {
  return QStringLiteral("Program settings: reset %1 (%2)").arg(key, value);
}

// The value 0x3006 with four digits gives "$3006". Digits are a minimum, so 0x13006 stays whole as
// "$13006". The unsigned cast writes a negative value as its bit pattern instead of with a minus
// sign. WriteConfig stores such text, and ReadConfig reads it back as an integer.
QString HexWord(int value, int digits) {
  return u'$' + QString::number(uint32_t(value), 16).toUpper().rightJustified(digits, u'0');
}

// The stored list and the built-in types, sorted without duplicates: the
// built-in types cannot be removed.
QString MergeNoCompress(const QString& stored) {
  QStringList items;
  for (const QString& item : CommaTextToList(stored))
    if (!item.isEmpty()) items << item;
  items << CommaTextToList(kDefaultNoCompress);
  return SortCommaText(ListToCommaText(items));
}

// Folder Dir made absolute against TaskFolder, with a trailing "/" when it exists or could be created.
bool CommandLineFolder(const QString& dir, QString& result) {
  const QString full = AddTrailingDelimiter(MakeAbsolutePath(TaskFolder, dir));
  if (!ForceDirectories(full)) return false;
  result = full;
  return true;
}

// The entries of an older history section ("History0", ...).
QStringList ReadHistorySection(const TMemIniFile& ini, const QString& section) {
  // The first missing number ends the list, while an empty value is skipped. With History0, an
  // empty History1 and History3, only History0 is returned.
  QStringList items;
  for (int i = 0; ini.ValueExists(section, QStringLiteral("History%1").arg(i)); ++i) {
    const QString v = ini.ReadString(section, QStringLiteral("History%1").arg(i), QString());
    if (!v.isEmpty()) items << v;
  }
  return items;
}

// The history is a copy of the entries without the comments, so it has to be rebuilt after Items
// has changed.
void RebuildHistory(TTaskList& list) {
  list.History.clear();
  for (const TTaskListItem& item : list.Items)
    if (!item.Comment) list.History << item.Text;
}

// Takes an older section into an empty list; it goes with the next save.
void TakeOverOldSection(const TMemIniFile& ini, const QString& section, TTaskList& list, QStringList& obsolete) {
  // Entries of the current section win: the older names are taken only when it gave none. The
  // older section is marked for removal in both cases. Unlike ReadTaskListSection, this does not
  // test whether the files exist.
  if (!ini.SectionExists(section)) return;
  if (list.Items.empty())
    for (const QString& name : ReadHistorySection(ini, section)) list.Items.push_back({name, false});
  obsolete << section;
}
}  // namespace

// The low 12 bits are the count, the next four the unit, and bit 16 tells automatic from on
// demand. So 0x3006 gives Count 6, Mode 3 and Auto 1. The number holds no date, so today's is
// filled in.
TDateSelection UnpackLogDelSettings(int value) {
  TDateSelection sel;
  sel.Count = value & 0xFFF;
  const int unit = value & 0xF000;
  // Units other than 1 to 4 turn into mode 0: 0x5006 gives Mode 0 with Count 6.
  sel.Mode = unit >= 0x1000 && unit <= 0x4000 ? unit >> 12 : 0;
  sel.Auto = value & 0x10000 ? 2 : 1;
  sel.Date = Date();
  return sel;
}

// The reverse of UnpackLogDelSettings: Count 6, Mode 3 and Auto 2 give 0x13006. The parts occupy
// separate bits, so adding them cannot carry from one into another. The date is not stored, and a
// count above 4095 loses its upper bits.
int PackLogDelSettings(const TDateSelection& sel) {
  int value = sel.Count & 0xFFF;
  if (sel.Mode >= 1 && sel.Mode <= 4) value += sel.Mode * 0x1000;
  if (sel.Auto == 2) value += 0x10000;
  return value;
}

// Fills Items alone; LastFile and History are up to the caller. Entries whose task file is not
// found are left out, comments are kept whatever they say. ExpandTaskPath needs TaskFolder, so the
// folders must have been read.
void ReadTaskListSection(const TMemIniFile& ini, const QString& section, TTaskList& list) {
  list.Items.clear();
  if (!ini.SectionExists(section)) return;
  // A damaged count larger than the list must not make us walk billions of names.
  int present = 0;
  for (const QString& key : ini.ReadSection(section)) {
    bool ok = false;
    // "Task12" gives 12. A key such as "TaskList" fails the conversion and is passed over.
    const int i = key.startsWith(QStringLiteral("Task"), Qt::CaseInsensitive) ? key.mid(4).toInt(&ok) : -1;
    if (ok && i >= present) present = i + 1;
  }
  // The smaller number counts: a Count of 5 with Task0 to Task2 present reads three entries. A
  // missing or negative Count gives an empty list.
  const int count = std::min(ini.ReadInteger(section, K(u"Count"), 0), present);
  for (int i = 0; i < count; ++i) {
    const QString key = QStringLiteral("Task%1").arg(i);
    const QString v = ini.ReadString(section, key, QString());
    if (v.isEmpty()) continue;
    // The leading "&" marks a comment and is taken off here; WriteTaskListSection puts it back.
    if (v.startsWith(u'&')) {
      list.Items.push_back({v.mid(1), true});
      continue;
    }
    QString path;
    ExpandTaskPath(v, kTaskExt, path);
    // The name is kept as it was stored, not as the expanded path, so a relative entry stays
    // relative to the task folder.
    if (FileExists(path)) list.Items.push_back({v, false});
  }
}

void WriteTaskListSection(TMemIniFile& ini, const QString& section, const TTaskList& list) {
  // Without this, the higher numbers of a longer list written before would remain. It also removes
  // any other key of the section, so a LastFile kept there has to be written after this call.
  ini.EraseSection(section);
  ini.WriteInteger(section, K(u"Count"), int(list.Items.size()));
  for (size_t i = 0; i < list.Items.size(); ++i) {
    const TTaskListItem& item = list.Items[i];
    ini.WriteString(section, QStringLiteral("Task%1").arg(i), item.Comment ? u'&' + item.Text : item.Text);
  }
}

TProgramIni::TProgramIni(TVkSettings& settings) : Settings(settings) {}

// The result tells whether settings were read from a file: false when there is none or when it
// cannot be read, with the reason for the latter in ReadError.
bool TProgramIni::LoadFromIni(const QString& iniName, const TProgramIniStart& start) {
  FIniName = iniName;
  QString readName = iniName;
  // The old file is just a source. FIniName keeps the new name, so the next save creates the file
  // there.
  if (!FileExists(readName) && !start.OldIniName.isEmpty() && FileExists(start.OldIniName))
    readName = start.OldIniName;
  bool exists = FileExists(readName);
  ReadError.clear();
  std::optional<TUnicodeIniFile> read;
  try {
    read.emplace(TUnicodeIniFile::CreateForRead(readName));
  } catch (const EStreamError& e) {
    // The program still starts: with the factory values and its folders.
    ReadError = QString::fromUtf8(e.what());
    read.emplace(TUnicodeIniFile::CreateForRead(QString()));
    // The readers below then treat the file as missing and keep the factory values for settings
    // that have a different default in an existing file.
    exists = false;
  }
  const TUnicodeIniFile& ini = *read;
  // Both lists are appended to by the readers, so a second load must start with empty ones.
  LoadProblems.clear();
  FObsoleteSections.clear();
  // ReadFolders sets TaskFolder, by which the two readers after it find task files. ReadAutoTasks
  // can turn on SysTray, which ReadConfig reads, so it has to run later than that.
  ReadConfig(ini, start, exists);
  ReadFolders(ini, start, exists);
  ReadAutoTasks(ini, start);
  ReadTaskLists(ini);
  AppList.Items.clear();
  AppList.LoadFromIni(ini, kUtilities);
  AppList.UpdateMenu();  // a menu bound before shows the list read now
  // Overrides the position and size ReadConfig has just read. The stored resolution is left as it
  // was read.
  if (start.ResetPos) {
    FormPos.xprim = FormPos.xmult = 50;
    FormPos.yprim = FormPos.ymult = 50;
    FormPos.w = start.DesignedPos.w;
    FormPos.h = start.DesignedPos.h;
  }
  // The notes of all readers are complete only here; each one becomes a warning of its own.
  for (const QString& problem : LoadProblems)
    WriteEventLog(QStringLiteral("Vaultkeep"), EVENTLOG_WARNING_TYPE, 0, 0, {problem});
  return exists;
}

// Numbers go through ranged() where a limit matters; texts and switches are taken as they stand.
// Several defaults are the values already in Settings, so these must hold the factory values
// before the call.
void TProgramIni::ReadConfig(const TMemIniFile& ini, const TProgramIniStart& start, bool exists) {
  const QString& c = kConfig;
  // Numbers outside the range the preferences offer give the default and are reported.
  auto ranged = [&](const char16_t* key, int def, int lo, int hi) {
    // A stored WaitTime of 50 is outside 1 to 20: the setting gets its default, and "reset
    // WaitTime (50)" is noted.
    const int v = ini.ReadInteger(c, K(key), def);
    if (v >= lo && v <= hi) return v;
    LoadProblems << ResetText(K(key), QString::number(v));
    return def;
  };
  TFormPos& p = FormPos;
  const TFormPos& d = start.DesignedPos;
  p.xprim = ini.ReadInteger(c, K(u"Left"), d.xprim);
  p.yprim = ini.ReadInteger(c, K(u"Top"), d.yprim);
  // A missing "MultLeft" falls back to the older key "DualMonPos", and then to the designed
  // position.
  p.xmult = ini.ReadInteger(c, K(u"MultLeft"), ini.ReadInteger(c, K(u"DualMonPos"), d.xprim));
  // Uses the top read two lines above, so that line must stay in front.
  p.ymult = ini.ReadInteger(c, K(u"MultTop"), p.yprim);
  // A stored size below the minimum is raised without a note, so a damaged value cannot make the
  // window too small to use.
  p.w = std::max(ini.ReadInteger(c, K(u"Width"), d.w), start.MinWidth);
  p.h = std::max(ini.ReadInteger(c, K(u"Height"), d.h), start.MinHeight);
  // The difference is known only after RestoreFormPos has placed the window.
  p.wdiff = 0;
  p.dpi = ranged(u"PixelsPerInch", start.MonitorDpi, kMinDpi, kMaxDpi);
  ErrorCount = ini.ReadInteger(c, K(u"ErrorCount"), 0);
  LastError = ini.ReadInteger(c, K(u"LastError"), 0);
  LastExpDir = ini.ReadString(c, K(u"LastExport"), start.DocumentsDir);

  TVkSettings& s = Settings;
  TVkCopySettings& cs = s.CopySettings;
  cs.NoCompress = MergeNoCompress(ini.ReadString(c, K(u"NoCompress"), QString()));
  cs.BufferSize = ranged(u"BufferSize", 0x400000, kMinBuffer, kMaxBuffer);
  cs.FTPBufferSize = ranged(u"FtpBufferSize", 0x40000, kMinBuffer, kMaxBuffer);
  // Keys with a default of their own take it only from an existing file: a
  // missing file leaves the factory defaults.
  cs.CompMode = ranged(u"CompPref", exists ? 0 : cs.CompMode, 0, 2);
  TVkSecCopySettings& sc = s.SecCopySettings;
  sc.BakPrefix = ini.ReadString(c, K(u"BakPrefix"), sc.BakPrefix);
  sc.SyncPrefix = ini.ReadString(c, K(u"SyncPrefix"), sc.SyncPrefix);
  sc.BakSuffix = ini.ReadString(c, K(u"BakSuffix"), sc.BakSuffix);
  sc.SyncSuffix = ini.ReadString(c, K(u"SyncSuffix"), sc.SyncSuffix);
  TVkViewSettings& v = s.ViewSettings;
  v.SizeProgress = ini.ReadBool(c, K(u"SizeProgress"), false);
  v.InstantShowTask = ini.ReadBool(c, K(u"InstantShow"), false);
  v.StatusOnTop = ini.ReadBool(c, K(u"StatusOnTop"), false);
  v.PlaySound = ini.ReadBool(c, K(u"PlaySound"), true);
  v.ShowToolTips = ini.ReadBool(c, K(u"ShowHints"), true);
  // Without a key of its own, this follows the tool tip setting read just before.
  v.ShowNotifications = ini.ReadBool(c, K(u"ShowNotifications"), v.ShowToolTips);
  v.AutoWaitTime = ranged(u"WaitTime", v.AutoWaitTime, 1, 20);
  v.ComBgCol = ini.ReadInteger(c, K(u"CommentBgColor"), v.ComBgCol);
  v.ComFgCol = ini.ReadInteger(c, K(u"CommentFgColor"), v.ComFgCol);
  v.CustomCols = ini.ReadString(c, K(u"CustomColors"), QString());
  v.SvgFactory = EnumOr(ranged(u"SvgFactory", svgImage32, svgImage32, svgDirect2D), svgDirect2D, svgImage32);
  // This one has no key in the file, so each load clears it.
  v.WindowActions = 0;
  TVkStartSettings& st = s.StartSettings;
  st.StartupDelay = ranged(u"Startup", st.StartupDelay, 5, 3600);
  st.NoSplashScreen = ini.ReadBool(c, K(u"NoSplash"), false);
  st.FailNotification = ini.ReadBool(c, K(u"NotifyFailure"), true);
  st.ScanOnStart = ini.ReadBool(c, K(u"ScanDir"), true);
  TVkShutdownSettings& sd = s.ShutdownSettings;
  // Power-off and shut-down are one action here.
  sd.DownMode = EnumOr(ranged(u"Shutdown", sd.DownMode, dmNone, dmHybrid), dmHybrid, sd.DownMode);
  if (sd.DownMode == dmPowerOff) sd.DownMode = dmShutdown;
  sd.ShutdownDelay = ranged(u"ShutdownDelay", sd.ShutdownDelay, 0, 600);
  sd.LockComputer = ini.ReadBool(c, K(u"LockComputer"), sd.LockComputer);
  TVkLogSettings& l = s.LogSettings;
  l.LogMode = ini.ReadInteger(c, K(u"Protocol"), l.LogMode);
  l.LogSize = ranged(u"ProtocolSize", l.LogSize, 50, 10000);
  l.DecimalSizes = ini.ReadBool(c, K(u"DecimalSizes"), false);
  l.MailLogPrefix = ini.ReadString(c, K(u"MailLogPrefix"), l.MailLogPrefix);
  const int logDelete = ini.ReadInteger(c, K(u"ProtocolDelete"), kDefaultLogDelete);
  l.LogDelSettings = UnpackLogDelSettings(logDelete);
  // An age of no units would delete every log.
  if (l.LogDelSettings.Mode != 0 && (l.LogDelSettings.Count < 1 || l.LogDelSettings.Count > 999)) {
    // The note shows the number as the file writes it. A stored $3000, a unit with a count of 0,
    // is reported in that form and replaced by $3006. Mode 0 has no unit, so its count is not
    // checked.
    LoadProblems << ResetText(K(u"ProtocolDelete"), HexWord(logDelete, 4));
    l.LogDelSettings = UnpackLogDelSettings(kDefaultLogDelete);
  }
  TVkOtherSettings& o = s.OtherSettings;
  o.DefaultTask = ini.ReadString(c, K(u"DefaultTask"), QString());
  o.DefDriveId = ini.ReadString(c, K(u"DriveId"), DefaultDriveId());
  o.MinPwdLength = ranged(u"MinPwdLength", exists ? 6 : o.MinPwdLength, 5, 64);
  o.MaxWaitTime = ranged(u"MaxWaitTime", 2, 1, 60);
  o.UseWizard = ini.ReadBool(c, K(u"UseWizard"), true);
  // Two switches share one number: 1 is the VSS log, 2 the SMTP log, 3 both. WriteConfig puts them
  // together in the same way.
  const int logFiles = ini.ReadInteger(c, K(u"LogFiles"), 0);
  o.VssLog = (logFiles & 1) != 0;
  o.SMTPLog = (logFiles & 2) != 0;
  SysTray = ini.ReadBool(c, K(u"SysTray"), false);
  OldIcon = ini.ReadInteger(c, K(u"OldIcon"), 0);
}

// Besides Settings.Directories, this sets the program-wide TaskFolder, DefaultLogFile and
// WorkTempDir. The task folder comes first, because relative log and temporary folders from the
// command line are resolved against it.
void TProgramIni::ReadFolders(const TMemIniFile& ini, const TProgramIniStart& start, bool exists) {
  TVkDirectories& d = Settings.Directories;
  // The Use flags are true when the INI decides and false when the command line does. WriteConfig
  // reads them to keep folders meant for one run out of the file.
  d.UseTaskDir = start.CmdTaskDir.isEmpty();
  d.TaskDir = d.UseTaskDir ? ini.ReadString(kConfig, K(u"JobDir"), QString()) : start.CmdTaskDir;
  // Settings from before the default task folder existed (every start makes
  // it) kept their tasks in the documents folder itself, and their lists,
  // scheduled tasks and scripts name them relative to it: they keep it.
  if (d.UseTaskDir && d.TaskDir.isEmpty() && exists && !start.DefTaskDir.isEmpty() &&
      !start.DocumentsDir.isEmpty() && !DirectoryExists(start.DefTaskDir) && DirectoryExists(start.DocumentsDir))
    d.TaskDir = start.DocumentsDir;
  if (!d.TaskDir.isEmpty()) d.TaskDir = AddTrailingDelimiter(d.TaskDir);
  // The default folder is represented by an empty TaskDir, so the setting follows the default if
  // that changes later. The trailing "/" was added before the comparison.
  if (!d.TaskDir.isEmpty() && SameDirPath(d.TaskDir, start.DefTaskDir)) d.TaskDir.clear();
  if (!d.TaskDir.isEmpty() && ForceDirectories(d.TaskDir)) {
    TaskFolder = d.TaskDir;
  } else {
    // The chosen folder is empty or cannot be created. Clearing the setting keeps it in step with
    // TaskFolder, which becomes the default.
    d.TaskDir.clear();
    TaskFolder = AddTrailingDelimiter(start.DefTaskDir);
    // The default folder may be created only after the test for old settings above. That test
    // takes its absence as the sign that tasks still lie in the documents folder.
    if (!TaskFolder.isEmpty()) ForceDirectories(TaskFolder);
  }

  // The log lies beside the INI unless a usable log folder is set, and then moves there under the
  // same name. For "/cfg/vaultkeep.ini" this is "/cfg/vaultkeep.log", and with the log folder
  // "/logs" it becomes "/logs/vaultkeep.log".
  DefaultLogFile = ReplaceFileExt(FIniName, QStringLiteral(".log"));
  d.UseLogDir = start.CmdLogDir.isEmpty();
  d.LogDir = ini.ReadString(kConfig, K(u"ProtDir"), QString());
  if (!d.UseLogDir) CommandLineFolder(start.CmdLogDir, d.LogDir);
  if (!d.LogDir.isEmpty() && ForceJudgedDirectories(d.LogDir) == 0)
    DefaultLogFile = AddTrailingDelimiter(d.LogDir) + ExtractFileName(DefaultLogFile);

  d.UseTempDir = start.CmdTempDir.isEmpty();
  d.TempDir = ini.ReadString(kConfig, K(u"TempDir"), QString());
  if (!d.UseTempDir) CommandLineFolder(start.CmdTempDir, d.TempDir);
  QString work;
  // Worked out even when a folder is set, since it is the fallback if that one cannot be created.
  GetTempWorkDir(work);
  if (d.TempDir.isEmpty())
    WorkTempDir = work;
  else if (ForceJudgedDirectories(d.TempDir) == ERROR_STOPPED_ON_SYMLINK)
    WorkTempDir = AddTrailingDelimiter(d.TempDir);  // refused, and said, by the run that would use it
  else
    ForceDirOrDefault(AddTrailingDelimiter(d.TempDir), work, WorkTempDir);
}

// Afterwards AutoTasks holds at least kAutoTaskCount entries, filled up with empty ones, so a slot
// below that number can be used without a check. The three Active flags sum up the start modes of
// the tasks read.
void TProgramIni::ReadAutoTasks(const TMemIniFile& ini, const TProgramIniStart& start) {
  AutoTasks.clear();
  // The loop only ever switches these on, so they must start as false.
  AutoActive = WaitActive = LogOffActive = false;
  const int count = ini.ReadInteger(kConfig, K(u"TaskCount"), 0);
  for (int i = 0; i < count; ++i) {
    const QString sekt = AutoTaskSection(i);
    if (i >= kAutoTaskCount) {
      // A damaged count must not make us walk millions of names.
      if (!ini.SectionExists(sekt)) break;
      // Surplus sections are not loaded but are erased by the next SaveToIni. The walk ends at the
      // first number without a section.
      FObsoleteSections << sekt;
      continue;
    }
    QString name = ini.ReadString(sekt, K(u"Name"), QString());
    // A task file that has gone from its stored place is looked for under the same name in the
    // current and then the default task folder: "/old/daily.buj" becomes TaskFolder + "daily.buj"
    // if that exists. Otherwise the stored name stays. Relative names are not touched.
    if (!name.isEmpty() && IsAbsolutePath(name) && !FileExists(name)) {
      for (const QString& dir : {TaskFolder, AddTrailingDelimiter(start.DefTaskDir)}) {
        const QString moved = dir + ExtractFileName(name);
        // With an empty folder the bare file name would be looked up in the current folder.
        if (!dir.isEmpty() && FileExists(moved)) {
          name = moved;
          break;
        }
      }
    }
    TAutoTask task(name);
    // The task returns a text about values it had to reset. The note counts from 1, while the
    // slots count from 0.
    const QString problem = task.LoadFromIni(ini, sekt);
    if (!problem.isEmpty())
      LoadProblems << QStringLiteral("Automatic task %1 (%2): reset %3").arg(i + 1).arg(task.TaskName, problem);
    const TAutoStart m = task.BuProcess;
    // The modes overlap: a task started at log-off sets all three flags, one started daily sets
    // the first two.
    AutoActive = AutoActive || m != asNone;
    WaitActive = WaitActive || m == asDailyAt || m == asLogoff || m == asWeekDay || m == asByRequest;
    LogOffActive = LogOffActive || m == asLogoff || m == asWeekDay;
    AutoTasks.push_back(std::move(task));
  }
  while (AutoTasks.size() < size_t(kAutoTaskCount)) AutoTasks.emplace_back();
  // A task that waits for its time needs the tray icon, whatever the file says.
  SysTray = SysTray || WaitActive;
}

// For each list the current section is read first, then the older one, which fills the list only
// if it is still empty. The history is built last, from the final entries. LastFile of the backup
// list has a section of its own; the other three keep it in the section of their list.
void TProgramIni::ReadTaskLists(const TMemIniFile& ini) {
  ReadTaskListSection(ini, kMyBackup, BackupList);
  BackupList.LastFile = ini.ReadString(kBackup, kLastFile, QString());
  TakeOverOldSection(ini, QStringLiteral("BackupList"), BackupList, FObsoleteSections);
  RebuildHistory(BackupList);
  // The rows refer to the member lists themselves, so the loop fills those and not copies.
  const struct {
    const QString& section;
    const char16_t* old;
    TTaskList& list;
  } lists[] = {{kMyRestore, u"RestoreList", RestoreList},
               {kMyVerify, u"VerifyList", VerifyList},
               {kMyCleanup, u"CleanupList", CleanupList}};
  for (const auto& l : lists) {
    ReadTaskListSection(ini, l.section, l.list);
    l.list.LastFile = ini.ReadString(l.section, kLastFile, QString());
    TakeOverOldSection(ini, K(l.old), l.list, FObsoleteSections);
    RebuildHistory(l.list);
  }
}

// The section is emptied and written anew, so a key that is neither written nor kept here
// disappears from the file. Each key read by ReadConfig needs its counterpart in this method.
void TProgramIni::WriteConfig(TUnicodeIniFile& ini) const {
  const QString& c = kConfig;
  const TFormPos& p = FormPos;
  const TVkDirectories& d = Settings.Directories;
  // Folders given on the command line are not stored, but the stored ones stay;
  // so does the hand-set "SvgFactory".
  QStringList keep;
  if (!d.UseTaskDir) keep << K(u"JobDir");
  if (!d.UseLogDir) keep << K(u"ProtDir");
  if (!d.UseTempDir) keep << K(u"TempDir");
  keep << K(u"SvgFactory");
  std::vector<std::pair<QString, QString>> kept;
  // Must happen before the section is emptied, which would remove the values to be kept. A key
  // that was not in the file is not added.
  for (const QString& key : keep)
    if (ini.ValueExists(c, key)) kept.emplace_back(key, ini.ReadString(c, key, QString()));
  ini.EraseSectionValues(c);
  ini.WriteInteger(c, K(u"PixelsPerInch"), p.dpi);
  ini.WriteInteger(c, K(u"Left"), p.xprim);
  ini.WriteInteger(c, K(u"Top"), p.yprim);
  ini.WriteInteger(c, K(u"MultLeft"), p.xmult);
  ini.WriteInteger(c, K(u"MultTop"), p.ymult);
  // Takes off what the window gained when it was restored; otherwise it would grow with each run.
  // If 800 was stored and the window came out at 804, wdiff is 4, and a saved width of 804 is
  // written as 800 again.
  ini.WriteInteger(c, K(u"Width"), p.w - p.wdiff);
  ini.WriteInteger(c, K(u"Height"), p.h);
  ini.WriteInteger(c, K(u"ErrorCount"), ErrorCount);
  ini.WriteInteger(c, K(u"LastError"), LastError);
  ini.WriteString(c, K(u"LastExport"), LastExpDir);
  const TVkSettings& s = Settings;
  // A folder from the command line is skipped here, and the stored one comes back through the kept
  // values at the end.
  if (d.UseTaskDir) ini.WriteString(c, K(u"JobDir"), d.TaskDir);
  ini.WriteString(c, K(u"NoCompress"), s.CopySettings.NoCompress);
  ini.WriteInteger(c, K(u"BufferSize"), s.CopySettings.BufferSize);
  ini.WriteInteger(c, K(u"FtpBufferSize"), s.CopySettings.FTPBufferSize);
  ini.WriteInteger(c, K(u"CompPref"), s.CopySettings.CompMode);
  ini.WriteString(c, K(u"BakPrefix"), s.SecCopySettings.BakPrefix);
  ini.WriteString(c, K(u"SyncPrefix"), s.SecCopySettings.SyncPrefix);
  ini.WriteString(c, K(u"BakSuffix"), s.SecCopySettings.BakSuffix);
  ini.WriteString(c, K(u"SyncSuffix"), s.SecCopySettings.SyncSuffix);
  const TVkViewSettings& v = s.ViewSettings;
  ini.WriteBool(c, K(u"SizeProgress"), v.SizeProgress);
  ini.WriteBool(c, K(u"InstantShow"), v.InstantShowTask);
  ini.WriteBool(c, K(u"StatusOnTop"), v.StatusOnTop);
  ini.WriteBool(c, K(u"PlaySound"), v.PlaySound);
  ini.WriteBool(c, K(u"ShowHints"), v.ShowToolTips);
  ini.WriteBool(c, K(u"ShowNotifications"), v.ShowNotifications);
  ini.WriteInteger(c, K(u"WaitTime"), v.AutoWaitTime);
  ini.WriteInteger(c, K(u"CommentBgColor"), v.ComBgCol);
  ini.WriteInteger(c, K(u"CommentFgColor"), v.ComFgCol);
  ini.WriteString(c, K(u"CustomColors"), v.CustomCols);
  const TVkStartSettings& st = s.StartSettings;
  ini.WriteInteger(c, K(u"Startup"), st.StartupDelay);
  ini.WriteBool(c, K(u"NoSplash"), st.NoSplashScreen);
  ini.WriteBool(c, K(u"NotifyFailure"), st.FailNotification);
  ini.WriteBool(c, K(u"ScanDir"), st.ScanOnStart);
  const TVkShutdownSettings& sd = s.ShutdownSettings;
  ini.WriteInteger(c, K(u"Shutdown"), sd.DownMode);
  ini.WriteInteger(c, K(u"ShutdownDelay"), sd.ShutdownDelay);
  ini.WriteBool(c, K(u"LockComputer"), sd.LockComputer);
  const TVkLogSettings& l = s.LogSettings;
  ini.WriteString(c, K(u"Protocol"), HexWord(l.LogMode, 4));
  ini.WriteInteger(c, K(u"ProtocolSize"), l.LogSize);
  ini.WriteBool(c, K(u"DecimalSizes"), l.DecimalSizes);
  ini.WriteString(c, K(u"MailLogPrefix"), l.MailLogPrefix);
  // Written in hexadecimal so that count and unit can be read off: six months on demand is
  // "$3006".
  ini.WriteString(c, K(u"ProtocolDelete"), HexWord(PackLogDelSettings(l.LogDelSettings), 4));
  if (d.UseLogDir) ini.WriteString(c, K(u"ProtDir"), d.LogDir);
  if (d.UseTempDir) ini.WriteString(c, K(u"TempDir"), d.TempDir);
  const TVkOtherSettings& o = s.OtherSettings;
  ini.WriteString(c, K(u"DefaultTask"), o.DefaultTask);
  ini.WriteString(c, K(u"DriveId"), o.DefDriveId);
  ini.WriteInteger(c, K(u"MinPwdLength"), o.MinPwdLength);
  ini.WriteInteger(c, K(u"MaxWaitTime"), o.MaxWaitTime);
  ini.WriteBool(c, K(u"UseWizard"), o.UseWizard);
  ini.WriteInteger(c, K(u"LogFiles"), (o.VssLog ? 1 : 0) | (o.SMTPLog ? 2 : 0));
  ini.WriteBool(c, K(u"SysTray"), SysTray);
  ini.WriteInteger(c, K(u"OldIcon"), OldIcon);
  // ReadAutoTasks reads as many sections as this says, so it must match the number of tasks
  // SaveToIni writes.
  ini.WriteInteger(c, K(u"TaskCount"), int(AutoTasks.size()));
  // These keys were skipped above or, like "SvgFactory", are not written elsewhere, so nothing
  // newer is overwritten.
  for (const auto& [key, value] : kept) ini.WriteString(c, key, value);
}

// Changes are collected in the object and written by the final Save. Sections not named here are
// left alone.
void TProgramIni::SaveToIni() {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
  ini.WriteProgramInfo(K(u"Program"), QStringLiteral("Vaultkeep"));
  ini.WriteProgramInfo(K(u"Version"), ProgramVersion4());
  WriteConfig(ini);
  // Erased before the lists and tasks are written, so this cannot remove a section that has just
  // been filled.
  for (const QString& section : FObsoleteSections) ini.EraseSection(section);
  for (size_t i = 0; i < AutoTasks.size(); ++i) AutoTasks[i].SaveToIni(ini, AutoTaskSection(int(i)));
  ini.WriteString(kBackup, kLastFile, BackupList.LastFile);
  WriteTaskListSection(ini, kMyBackup, BackupList);
  WriteTaskListSection(ini, kMyRestore, RestoreList);
  WriteTaskListSection(ini, kMyVerify, VerifyList);
  WriteTaskListSection(ini, kMyCleanup, CleanupList);
  // These must come after WriteTaskListSection, which erases the whole section, LastFile included.
  // The backup list is not affected, since its LastFile lies in another section.
  ini.WriteString(kMyRestore, kLastFile, RestoreList.LastFile);
  ini.WriteString(kMyVerify, kLastFile, VerifyList.LastFile);
  ini.WriteString(kMyCleanup, kLastFile, CleanupList.LastFile);
  AppList.SaveToIni(ini, kUtilities);
  ini.Save();
}

// Reopens the file to change this single value, so other settings altered in memory but not yet
// saved stay out of it.
void TProgramIni::SaveLastError() {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
  ini.WriteInteger(kConfig, K(u"LastError"), LastError);
  ini.Save();
}

// Stores the default task alone, in the same way as SaveLastError.
void TProgramIni::SaveDefaultTask() {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
  ini.WriteString(kConfig, K(u"DefaultTask"), Settings.OtherSettings.DefaultTask);
  ini.Save();
}

// Records the outcome of a run for one task. A slot outside the list is ignored and the file is
// not opened. The other tasks and the general settings in the file keep their stored values.
void TProgramIni::SaveAutoTaskState(int slot, int exitCode, bool buSucceeded) {
  if (slot < 0 || slot >= int(AutoTasks.size())) return;
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
  AutoTasks[size_t(slot)].SaveScheduleToIni(ini, AutoTaskSection(slot), exitCode, buSucceeded);
  ini.Save();
}

// Writes one task's section just as SaveToIni does. It does not write "TaskCount", so the task is
// found at the next load only if an earlier full save stored a count that covers the slot.
void TProgramIni::SaveAutoTask(int slot) {
  if (slot < 0 || slot >= int(AutoTasks.size())) return;
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
  AutoTasks[size_t(slot)].SaveToIni(ini, AutoTaskSection(slot));
  ini.Save();
}
