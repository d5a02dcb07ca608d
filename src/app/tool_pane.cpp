/*
 * Turns a restore, verify or clean-up task file into the texts of its information pane, and keeps
 * the tool lists and desktop shortcuts. ReadToolPane resolves a list entry to a path, lets the
 * kind's own task reader load it and passes the task to the matching Fill function, which builds
 * the texts from shared helpers for dates, ages, filters and places. AddToolTask and
 * RemoveToolTask change a list in place and both end in CutToolList, so that the limit and the
 * history hold after either. The fixed texts of a kind come from kPages through ToolPageInfo.
 */
#include "app/tool_pane.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include "app/backup_task_list.h"
#include "engine/formats/archive_info.h"
#include "engine/net/ftp_connection.h"
#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/command_line.h"
#include "platform/desktop_link.h"
#include "platform/known_folders.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/log_names.h"
#include "tools/cleanup_scan.h"
#include "tools/cleanup_task.h"
#include "tools/restore_task.h"
#include "tools/verify_task.h"

namespace {

// The kind is the index, so the rows must keep the order of restore, verify and clean-up in
// TTaskKind.
const TToolPageInfo kPages[] = {
    {"Restore", N_("My restore tasks:"), "Vk-Rest-", N_("Restore: "), " /r /h", nullptr, "vaultkeep-restore"},
    {"Verify", N_("My verify tasks:"), "Vk-Ver-", N_("Verify: "), " /v /h", N_("Start verify task \"%s\"?"),
     "vaultkeep-verify"},
    {"Cleanup", N_("My cleanup tasks:"), "Vk-Clean-", N_("Cleanup: "), " /c /h", nullptr, "vaultkeep-cleanup"},
};

QString Count(int n, const char* singular, const char* plural) {
  return NumberWithNoun(Tr(singular), Tr(plural), n, true);
}

// Units run from 0 for days to 3 for years. Both age codings are reduced to them: AgeText passes
// (mode - 3) / 2, FillCleanup passes mode - 1.
QString CountText(int unit, int n) {
  switch (unit) {
    case 0:
      return Count(n, N_("day"), N_("days"));
    case 1:
      return Count(n, N_("week"), N_("weeks"));
    case 2:
      return Count(n, N_("month"), N_("months"));
    default:
      return Count(n, N_("year"), N_("years"));
  }
}

// The task's date; twelve months back when the file's was no date.
QString DateText(const TToolTask& task) {
  if (!task.DateUnread) return DateToStr(task.Date);
  int y, m, d;
  DecodeDate(task.Date, y, m, d);
  // QDate steps by calendar months and falls back to the month's last day where the day does not
  // exist: 29 February 2024 becomes 28 February 2023.
  const QDate back = QDate(y, m, d).addMonths(-12);
  return DateToStr(EncodeDate(back.year(), back.month(), back.day()));
}

// Restore and verify: modes 1, 2 (11 for restore) with the date, 3 to 10 with a count.
QString AgeText(const TToolTask& task, bool withFrom) {
  const int mode = task.AgeMode;
  if (mode == 1) return Format(Tr("older than %s"), {DateText(task)});
  if (mode == 2) return Format(Tr("since %s"), {DateText(task)});
  if (mode == 11 && withFrom) return Format(Tr("from %s"), {DateText(task)});
  if (mode >= 3 && mode <= 10) {
    // The modes come in pairs, one pair per unit, odd for older and even for not older. Mode 6
    // with a count of 2 gives (6 - 3) / 2 = 1, so "not older than" two weeks; modes 9 and 10 give
    // 3, years.
    const QString count = CountText((mode - 3) / 2, task.TimeCount);
    return Format(mode % 2 ? Tr("older than %s") : Tr("not older than %s"), {count});
  }
  // Other modes set no age, and so does mode 11 for a verify task, which passes withFrom as false.
  return QString();
}

QString FilterText(const TToolFilter& filter) {
  // FillRestore relies on the empty text to leave out the filter's line.
  if (filter.Mode == fmOff) return QString();
  QString text =
      Format(filter.Mode == fmInclude ? Tr("matching to \"%s\"") : Tr("not matching to \"%s\""), {filter.Text});
  if (filter.Regular) text += QStringLiteral(" (RE)");
  return text;
}

// A mode that is neither of the two zip modes gets the label of separated files, which is why
// ReadToolPane can pass 0 before a task is read. Every kind but restore gets the verify labels, so
// clean-up must not ask here.
QString ModeLabel(TTaskKind kind, int mode) {
  // The modes as the windows store them: 1 zip archives per folder, 2 one single zip archive.
  if (kind == tkRestore)
    return mode == rmSingleZip  ? Tr("Restore from single zip archive:")
           : mode == rmZipPerDir ? Tr("Restore from zip archives per directory:")
                                 : Tr("Restore separated files from:");
  return mode == vmSingleZip  ? Tr("Verify single zip archive:")
         : mode == vmZipPerDir ? Tr("Verify zip archives per directory:")
                               : Tr("Verify separated files from:");
}

// With UseFtp set, Source is not looked at.
QString Location(const TToolTask& task) { return task.UseFtp ? GetFtpUrl(task.FtpPar) : task.Source; }

void FillRestore(const TRestoreTask& task, TToolPane& pane) {
  pane.From = Location(task);
  pane.To = task.Origin ? Tr("Orginal source") : task.Dest;
  // The stored mode counts only when the location is a zip file; otherwise the label is that of
  // separated files, whatever the task says. The test reads pane.From, which must be filled first.
  pane.ModeLabel = ModeLabel(tkRestore, IsZipFile(pane.From) ? task.RestoreMode : rmFiles);
  pane.Info = Tr("All files") + u' ' + AgeText(task, true) + u'\n';
  if (const QString filter = FilterText(task.Filter); !filter.isEmpty()) pane.Info += filter + u'\n';
  pane.Info += task.Overwrite == orNewer  ? Tr("overwrite older files")
               : task.Overwrite == orNone ? Tr("overwrite no files")
                                          : Tr("overwrite all files");
}

void FillVerify(const TVerifyTask& task, TToolPane& pane) {
  pane.From = Location(task);
  pane.To = task.Origin ? Tr("Orginal source") : task.Dest;
  pane.ModeLabel = ModeLabel(tkVerify, IsZipFile(pane.From) ? task.VerifyMode : vmFiles);
  pane.Info = Tr("All files") + u' ' + AgeText(task, false) + u'\n' + FilterText(task.Filter);
}

void FillCleanup(const TCleanupTask& task, TToolPane& pane) {
  pane.From = Location(task);
  const bool filtered = task.Filter.Mode != fmOff;
  QStringList parts;
  // The "Only" texts end in a space because the filter text follows directly, as in: Only files
  // matching to "*.tmp". Without a filter FilterText is empty and the "All" text stands alone.
  QString subject = task.Subject == csRootDirs    ? (filtered ? Tr("Only root directories ") : Tr("All root directories"))
                    : task.Subject == csSecCopies ? (filtered ? Tr("Only security backups ") : Tr("Security backups"))
                                                  : (filtered ? Tr("Only files ") : Tr("All files"));
  parts << subject + FilterText(task.Filter);
  // Clean-up numbers its ages differently from AgeText: 1 to 4 are "older than" a count of days,
  // weeks, months or years, 5 and 6 take the date. Mode 3 with a count of 6 gives unit 2, six
  // months. Another mode adds no line.
  const int mode = task.AgeMode;
  if (mode >= 1 && mode <= 4)
    parts << Format(Tr("older than %s"), {CountText(mode - 1, task.TimeCount)});
  else if (mode == 5)
    parts << Format(Tr("older than %s"), {DateText(task)});
  else if (mode == 6)
    parts << Format(Tr("since %s"), {DateText(task)});
  if (task.TypesMode != ctAllTypes)
    parts << (task.TypesMode == ctOnlyTypes ? Tr("only these file types") : Tr("all except these file types")) +
                 Format(QStringLiteral(": \"%s\""), {task.Types});
  if (task.SyncMode == syOrigin)
    parts << Tr("Synchronize with source directory");
  else if (task.SyncMode == sySelect)
    parts << Tr("Synchronize with specified directory");
  // Joining the parts leaves no blank line for those left out.
  pane.Info = parts.join(u'\n');
}

}  // namespace

// Only restore, verify and clean-up have a row; the kind must be one of them.
const TToolPageInfo& ToolPageInfo(TTaskKind kind) { return kPages[kind]; }

TToolPane ReadToolPane(TTaskKind kind, const QString& entry, const TVkSettings& prefs) {
  TToolPane pane;
  // Set before the early returns, so that a pane without a file still has its label.
  if (kind != tkCleanup) pane.ModeLabel = ModeLabel(kind, 0);
  if (entry.isEmpty()) return pane;
  QString path;
  ExpandTaskPath(entry, TaskFileExt(kind), path);
  if (!QFileInfo(path).isFile()) return pane;
  pane.Exists = true;
  pane.Path = path;
  pane.Name = RemoveFileExt(ExtractFileName(path));
  GetSectionLogName(QString::fromLatin1(ToolPageInfo(kind).Section), path, prefs.Directories, pane.LogFile);
  switch (kind) {
    case tkRestore: {
      // A new task for each call, started from the preferences, so no setting of a file shown
      // earlier can show up in this pane.
      TRestoreTask task(prefs);
      // When the reader refuses the file, path, name, log file and the label set above remain.
      if (task.LoadTaskFile(path)) FillRestore(task, pane);
      break;
    }
    case tkVerify: {
      TVerifyTask task(prefs);
      if (task.LoadTaskFile(path)) FillVerify(task, pane);
      break;
    }
    case tkCleanup: {
      TCleanupTask task(prefs);
      if (task.LoadTaskFile(path)) FillCleanup(task, pane);
      break;
    }
    case tkBackup:
      break;
  }
  return pane;
}

// The order is kept and the first kToolListMax usable entries stay. Comment lines and empty
// entries do not use up places.
void CutToolList(TTaskList& list) {
  std::vector<TTaskListItem> kept;
  for (const TTaskListItem& item : list.Items)
    if (!item.Comment && !item.Text.isEmpty() && int(kept.size()) < kToolListMax) kept.push_back(item);
  list.Items = std::move(kept);
  list.History.clear();
  // Rebuilt from the kept items, so the history never names an entry that the cut dropped.
  for (const TTaskListItem& item : list.Items) list.History << item.Text;
}

QString FileNotFoundText(const QString& path) {
  return Tr("File") + QStringLiteral("\r\n\"") + path + QStringLiteral("\"\r\n") + Tr("not found!");
}

// The reference leads into the INI object itself: changes made through it need no storing back,
// and it is valid only as long as that object. Any kind but restore and verify gets the clean-up
// list.
TTaskList& ToolList(TProgramIni& ini, TTaskKind kind) {
  return kind == tkRestore ? ini.RestoreList : kind == tkVerify ? ini.VerifyList : ini.CleanupList;
}

void AddToolTask(TTaskList& list, const QString& fileName, int pos) {
  TBackupTaskList model;
  model.Load(list);
  model.AddTask(fileName, pos);
  model.Store(list);
  // If the new entry makes 26, the one standing last is dropped, whichever that is.
  CutToolList(list);
}

void RemoveToolTask(TTaskList& list, const QString& fileName) {
  // The list stores entries in this form, so the file name must be brought to it before comparing.
  // The comparison is exact, and every entry equal to it goes.
  const QString name = TBackupTaskList::TaskEntryName(fileName);
  std::erase_if(list.Items, [&name](const TTaskListItem& item) { return !item.Comment && item.Text == name; });
  CutToolList(list);
}

// The folder and extension of the task file play no part: a verify task file named Photos gives
// Vk-Ver-Photos.desktop.
QString ToolShortcutFile(TTaskKind kind, const QString& taskFile) {
  return IncludeTrailingPathDelimiter(GetDesktopDir()) + QString::fromLatin1(ToolPageInfo(kind).ShortcutPrefix) +
         RemoveFileExt(ExtractFileName(taskFile)) + QStringLiteral(".desktop");
}

int CreateToolShortcut(TTaskKind kind, const QString& taskFile, const QString& program) {
  const TToolPageInfo& page = ToolPageInfo(kind);
  const QString name = RemoveFileExt(ExtractFileName(taskFile));
  // A desktop without files yet has no folder.
  QDir().mkpath(GetDesktopDir());
  // Only the task file goes through JoinCommandLine. The switches are appended afterwards with
  // their own leading space; joined as one item they would not reach the program as separate
  // arguments.
  return CreateShellLinkEx(ToolShortcutFile(kind, taskFile), program, QString::fromLatin1(page.Icon),
                           JoinCommandLine({taskFile}) + QLatin1String(page.Arguments), TaskFolder,
                           Tr(page.Description) + name, 0, false);
}
