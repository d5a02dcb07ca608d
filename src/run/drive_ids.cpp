/*
 * Translates between source paths and the folders a backup writes for them, by text alone.
 * PathDrive and PathBelowDrive split a path, DriveIdDirName names the drive's folder, and
 * GetDestSubDir joins these for the task's layout. DriveFolderRoot recognises such a folder by
 * building the name again and comparing, so both directions follow one naming rule;
 * DriveFolderTarget applies it to each inner component of a path.
 */
#include "run/drive_ids.h"

#include <QStringList>

#include "foundation/path_utils.h"
#include "platform/file_find.h"

namespace {

bool IsSharePath(const QString& path) { return path.startsWith(QLatin1String("//")); }

}  // namespace

QString PathDrive(const QString& path) {
  if (IsSharePath(path)) {
    // "//server/share": up to the slash after the share name.
    const qsizetype server = path.indexOf(QLatin1Char('/'), 2);
    // "//server" without a share counts as a drive as a whole.
    if (server < 0) return path;
    const qsizetype share = path.indexOf(QLatin1Char('/'), server + 1);
    return share < 0 ? path : path.left(share);
  }
  return ExtractFileDrive(path);
}

QString PathBelowDrive(const QString& path) {
  const QString drive = PathDrive(path);
  QString rest = path.mid(drive.size());
  while (rest.startsWith(kPathDelim)) rest.remove(0, 1);
  return rest;
}

QString DriveIdDirName(const QString& driveId, const QString& drive) {
  if (IsSharePath(drive)) return AddTrailingDelimiter(ExcludeTrailingPathDelimiter(drive.mid(2)));
  if (drive.startsWith(kPathDelim)) {
    QString name = driveId;
    if (name.contains(QLatin1Char('?')))
      name.replace(QLatin1Char('?'), kRootDriveLetter);
    else
      name += kRootDriveLetter;
    return AddTrailingDelimiter(name);
  }
  QString label = drive;
  // The label lies between the two colons: for ":USB:" the second is at index 4, so three
  // characters are taken from index 1.
  if (IsVolumeLabelPath(label)) label = label.mid(1, label.indexOf(QLatin1Char(':'), 1) - 1);
  return AddTrailingDelimiter(label);
}

QString DriveFolderRoot(const QString& folderName, const QString& driveId, const QString& root) {
  if (root.isEmpty() || folderName.isEmpty()) return {};
  if (AddTrailingDelimiter(folderName) != DriveIdDirName(driveId, QStringLiteral("/"))) return {};
  return IncludeTrailingPathDelimiter(root);
}

QString DriveIdPattern(const QString& driveId) {
  return driveId.contains(QLatin1Char('?')) ? driveId : driveId + QLatin1Char('?');
}

QString DriveFolderTarget(const QString& path, const QString& driveId, const QString& root) {
  const QStringList parts = path.split(kPathDelim);
  // "/backup/DrvR/home/me" under "Drv?" splits into an empty part, "backup", "DrvR", "home" and
  // "me"; the match at index 2 gives "/home/me/".
  for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
    const QString drive = DriveFolderRoot(parts[i], driveId, root);
    if (!drive.isEmpty()) return IncludeTrailingPathDelimiter(drive + parts.mid(i + 1).join(kPathDelim));
  }
  return {};
}

QString GetDestSubDir(int destMode, const QString& driveId, const QString& destBase, const QString& sourcePath) {
  const QString base = AddTrailingDelimiter(destBase);
  const QString rel = PathBelowDrive(sourcePath);
  switch (destMode) {
    case 1:
    case 7:
      return base + rel;
    case 2:
      return base;
    case 3:
      return base + ExtractLastDirName(rel);
    default:
      // With "Drv?" and base "/b", the source "/home/me" goes to "/b/DrvR/home/me"; layout 1 gives
      // "/b/home/me".
      return base + DriveIdDirName(driveId, PathDrive(sourcePath)) + rel;
  }
}

QString ReplaceMappedDrive(const QString& path, const QString& mapping) {
  const qsizetype eq = mapping.indexOf(QLatin1Char('='));
  // The first "=" splits the mapping, so the drive cannot contain one but the replacement can. An
  // empty side leaves the path unchanged.
  if (eq <= 0 || eq == mapping.size() - 1) return path;
  const QString drive = mapping.left(eq) == QLatin1String("/") ? mapping.left(eq) : ExcludeTrailingPathDelimiter(mapping.left(eq));
  const QString replacement = ExcludeTrailingPathDelimiter(mapping.mid(eq + 1));
  // For "/" the whole path is appended, as its leading slash is needed as separator: "/=/snap"
  // turns "/home" into "/snap/home".
  if (drive == QLatin1String("/")) return path.startsWith(kPathDelim) ? replacement + path : path;
  if (!IsInDir(drive, path)) return path;
  return replacement + path.mid(drive.size());
}
