// The selection listing of the task editor's previews.
#include <QStringList>
#include <vector>

#include "task/backup_task.h"
#include "engine/core/run_host.h"
#include "foundation/file_info.h"
#include "foundation/path_utils.h"
#include "platform/file_find.h"
#include "program/program_folders.h"
#include "program/value_texts.h"
#include "task/file_selection.h"
#include "task/folder_walk.h"

// Starts the recursive walk with an empty record of open folders. Count, size and lines are only
// added to, never reset, so the caller sets their starting values.
void TBackupTask::ListSelection(const QString& rootDir, const QString& subDir, const QString& realParent,
                                bool selected, bool showExcluded, bool fullPaths, bool useArchive, int& count,
                                int64_t& size, std::vector<TSelectionLine>& lines,
                                const TExtensionList& entry) const {
  TOpenFolders open;
  ListFolder(rootDir, subDir, realParent, selected, showExcluded, fullPaths, useArchive, count, size, lines, entry,
             open);
}

void TBackupTask::ListFolder(const QString& rootDir, const QString& subDir, const QString& realParent, bool selected,
                             bool showExcluded, bool fullPaths, bool useArchive, int& count, int64_t& size,
                             std::vector<TSelectionLine>& lines, const TExtensionList& entry,
                             TOpenFolders& open) const {
  const QString dir = AddTrailingDelimiter(JoinPath(rootDir, subDir));
  QString real;
  // Leave at the end belongs to a successful Enter, so a new return placed between the two must
  // call Leave first.
  if (!EnterFolderLink(dir, !subDir.isEmpty(), Task.Scanning.UseJunctions, realParent, real) || !open.Enter(dir))
    return;

  bool take;
  const bool listed = entry.SubDirList.Contains(dir);
  if (entry.IncludeDirs || showExcluded) {
    // Selected is handed down to the subfolders, so one listed folder covers the whole tree below
    // it.
    selected = selected || listed;
    take = selected;
  } else {
    // Here selected plays no part: a listed folder is left out, and the walk does not go below it.
    take = !listed;
  }
  const QString folder = fullPaths ? JoinPath(rootDir, subDir) : QStringLiteral("./") + subDir;
  const bool listFiles = take != showExcluded;
  if (listFiles) {
    // An index, not a reference, because later push_back calls may move the elements of the
    // vector.
    const size_t folderLine = lines.size();
    lines.push_back({QLatin1Char('*') + folder, 0});
    // Modes that copy by the archive attribute list by it.
    const bool byArchive = useArchive && Task.Mode.UseArch &&
                           (Task.Mode.OnlyArch || Task.Mode.ClearDest || IsZipLayout(Task.Dest.DestMode));
    TSearchRec sr;
    if (FindFirst(dir + QStringLiteral("*.*"), faAnyFileNoDirs, sr) == 0) {
      do {
        // The continue jumps to the FindNext test, so a skipped entry still moves the search on.
        if (!IsNotDotDir(sr.Name) || sr.Name.compare(QString::fromUtf16(kLockFileName), Qt::CaseInsensitive) == 0)
          continue;
        TFileInfo info;
        SearchRecToFileInfo(sr, info);
        QString key;
        const bool sel = MatchesTypeList(info.Name, entry, key) && IsFileSelected(info, entry);
        // By archive bit, both listings hold only files the rules select: the normal one those
        // with the bit set, the excluded one those without it. Otherwise the excluded listing
        // holds the files the rules reject.
        const bool show = byArchive ? sel && ((info.Attr & faArchive) != 0) != showExcluded : sel != showExcluded;
        if (!show) continue;
        // Shows the creation time when the entry's period refers to it, else the file's other
        // date.
        const TDateTime time = entry.TmPeriod.TmRef == trCreate ? info.CreationTime : info.DateTime;
        lines.push_back({QLatin1Char(' ') + info.Name + QLatin1Char('|') + FormatDateTime(QStringLiteral("c"), time) +
                             QLatin1Char('|') + SizeText(info.Size),
                         0});
        lines[folderLine].Files += 1;
        count += 1;
        size += info.Size;
        RunHost::current().pump();
      } while (FindNext(sr) == 0);
    }
    FindClose(sr);
  } else {
    lines.push_back({QLatin1Char('#') + folder, 0});
  }

  // In the normal listing a folder not taken is still searched when IncludeDirs is set, since a
  // listed folder may lie deeper.
  if (entry.SubDirMode == sdmNormal && (listFiles || showExcluded != entry.IncludeDirs)) {
    // The names are collected and the search is closed before the recursion, so a deep tree does
    // not keep one search open per level.
    QStringList folders;
    TSearchRec sr;
    if (FindFirst(dir + QStringLiteral("*.*"), faAnyFile, sr) == 0) {
      do
        if ((sr.Attr & faDirectory) && IsNotDotDir(sr.Name)) folders.append(sr.Name);
      while (FindNext(sr) == 0);
    }
    FindClose(sr);
    for (const QString& name : folders)
      ListFolder(rootDir, JoinPath(subDir, name), real, selected, showExcluded, fullPaths, useArchive, count, size,
                 lines, entry, open);
  }
  open.Leave();
}
