#include "task/dest_overlap.h"

#include <QStringList>

#include "foundation/path_utils.h"
#include "platform/mount_table.h"

bool DestOverlapsSource(const TTaskSettings& task, const std::vector<std::unique_ptr<TExtensionList>>& sources,
                        const QString& dest) {
  // Both the text and the folder it reaches: "/b/link/x" may be "/b/src/x".
  auto forms = [](const QString& path) {
    QStringList out = {ExcludeTrailingPathDelimiter(path)};
    const QString real = NormalizeMountPath(path);
    if (!real.isEmpty() && real != out.front()) out << real;
    return out;
  };
  auto inDir = [&](const QString& dir, const QString& path) {
    for (const QString& d : forms(dir))
      for (const QString& p : forms(path))
        if (IsInDir(d, p)) return true;
    return false;
  };
  const bool ownFolders = task.Dest.DestMode == dmDriveFolders || task.Dest.DestMode == dmOneZip;
  for (const auto& entry : sources) {
    if (!entry || entry->SPath.isEmpty()) continue;
    if (!ownFolders && inDir(dest, entry->SPath)) return true;
    if (entry->SubDirMode != sdmFiles && inDir(entry->SPath, dest)) return true;
  }
  return false;
}
