#include "task/dest_overlap.h"

#include <QStringList>

#include "foundation/path_utils.h"
#include "platform/mount_table.h"
#include "task/file_selection.h"

namespace {

// Both the text and the folder it reaches: "/b/link/x" may be "/b/src/x".
QStringList PathForms(const QString& path) {
  QStringList out = {ExcludeTrailingPathDelimiter(path)};
  if (out.front().isEmpty()) out.front() = QStringLiteral("/");
  const QString real = NormalizeMountPath(path);
  if (!real.isEmpty() && real != out.front()) out << real;
  return out;
}

// Whether Path lies in or below Dir in any of their forms; Rel receives the
// part of Path below Dir ("" when they are the same folder).
bool InDirForms(const QString& dir, const QString& path, QString& rel) {
  for (const QString& d : PathForms(dir))
    for (const QString& p : PathForms(path))
      if (IsInDir(d, p)) {
        rel = ExcludeTrailingPathDelimiter(AddTrailingDelimiter(p).mid(AddTrailingDelimiter(d).size()));
        return true;
      }
  return false;
}

// Whether the walk of Entry leaves out its subfolder Rel (non-empty) with
// everything below it: a folder without subfolders, or Rel or a folder on its
// way excluded by name or folder mask. A selection of folders by inclusion
// still walks every folder, so it leaves nothing out.
bool WalkLeavesOut(const TExtensionList& entry, const QString& rel) {
  if (entry.SubDirMode == sdmPortable) return true;
  if (entry.SubDirMode != sdmNormal || entry.IncludeDirs) return false;
  const TFolderMasks masks(entry.DirMask);
  QString dir = AddTrailingDelimiter(entry.SPath);
  for (const QString& name : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    dir += name + QLatin1Char('/');
    if (entry.SubDirList.Contains(dir) || masks.Matches(name, dir)) return true;
  }
  return false;
}

}  // namespace

bool DestOverlapsSource(const TTaskSettings& task, const std::vector<std::unique_ptr<TExtensionList>>& sources,
                        const QString& dest, QString* source) {
  const bool ownFolders = task.Dest.DestMode == dmDriveFolders || task.Dest.DestMode == dmOneZip;
  for (const auto& entry : sources) {
    if (!entry || entry->SPath.isEmpty()) continue;
    QString rel;
    const bool overlaps = (!ownFolders && InDirForms(dest, entry->SPath, rel)) ||
                          (entry->SubDirMode != sdmFiles && InDirForms(entry->SPath, dest, rel) &&
                           (rel.isEmpty() || !WalkLeavesOut(*entry, rel)));
    if (overlaps) {
      if (source) *source = ExcludeTrailingPathDelimiter(entry->SPath).isEmpty() ? QStringLiteral("/")
                                                                                 : ExcludeTrailingPathDelimiter(entry->SPath);
      return true;
    }
  }
  return false;
}
