/*
 * Answers questions about links by layering small platform calls. The attribute bit decides
 * whether an entry is a link at all, the tag then gives its kind, and the target is resolved as a
 * separate step, so a link that leads nowhere still counts as one. CreateJunction changes the
 * disk: it makes its checks on link and target first, then clears the old entry, then makes the
 * link.
 */
#include "foundation/reparse_points.h"

#include "foundation/directory_walk.h"
#include "foundation/file_info.h"
#include "foundation/path_utils.h"
#include "platform/file_attributes.h"
#include "platform/posix_file.h"
#include "platform/symbolic_links.h"
#include "platform/win_errors.h"

QString DevicePathToDosPath(const QString& path) { return path.startsWith(kPathDelim) ? path : QString(); }

QString GetNtObjectName(int handle) {
  QString name;
  GetPathOfDescriptor(handle, name);
  return name;
}

bool GetFileNameFromHandle(int handle, QString& name) { return GetPathOfDescriptor(handle, name); }

bool GetReparseTarget(const QString& path, QString& target) {
  target.clear();
  // A trailing delimiter would make the system look at the folder behind the link instead of the
  // link itself. The root is kept whole.
  QString p = path == QLatin1String("/") ? path : ExcludeTrailingPathDelimiter(path);
  if (!IsSymbolicLink(p)) return false;
  return ResolvePath(p, target) == 0;
}

QString GetReparseTargetOrEmpty(const QString& path) {
  QString target;
  GetReparseTarget(path, target);
  return target;
}

TReparseType GetReparseType(const QString& path) {
  int64_t size;
  FILETIME ft;
  uint32_t attr, tag;
  if (!GetFileInfoEx(path, size, ft, attr, tag, true)) return rtNone;
  if (tag == IO_REPARSE_TAG_MOUNT_POINT) return rtJunction;
  if (tag == IO_REPARSE_TAG_SYMLINK) return rtSymbolic;
  return rtOther;
}

bool GetLinkInfo(const QString& path, int attr, QString& target, TReparseType& kind) {
  target.clear();
  kind = rtNone;
  if (!IsReparseAttr(attr)) return false;
  QString p = ExcludeTrailingPathDelimiter(path);
  kind = GetReparseType(p);
  target = GetReparseTargetOrEmpty(p);
  return kind != rtNone;
}

bool GetLinkTarget(const QString& path, int attr, QString& target) {
  TReparseType kind;
  return GetLinkInfo(path, attr, target, kind);
}

// The unknown value -1 has all its bits set and would pass the mask test, so it is ruled out
// first.
bool IsReparseAttr(int attr) { return attr != -1 && (attr & FILE_ATTRIBUTE_REPARSE_POINT); }

bool IsReparsePoint(const QString& path) { return IsReparseAttr(FileGetAttr(path, false)); }

int CreateJunction(const QString& linkDir, const QString& target) {
  QString link = ExcludeTrailingPathDelimiter(linkDir);
  if (link.isEmpty() || link == QLatin1String("/")) return ERROR_ACCESS_DENIED;
  if (DirectoryExists(link) && !IsEmptyDirectory(link)) return ERROR_DIR_NOT_EMPTY;

  QString stored;
  if (target.startsWith(QLatin1String("\\??\\"), Qt::CaseInsensitive)) {
    stored = target.mid(4);
  } else {
    // A link to nothing would be reported as made; refuse it instead.
    stored = ExcludeTrailingPathDelimiter(ExpandRelativePath(IncludeTrailingPathDelimiter(GetCurrentDir()), target));
    if (target.isEmpty() || !DirectoryExists(stored)) return ERROR_PATH_NOT_FOUND;
  }
  // Catches a target that was the bare prefix.
  if (stored.isEmpty()) return ERROR_PATH_NOT_FOUND;

  if (!ForceDirectories(ExtractFileDir(link))) return GetLastWinError();
  // Links are tested before folders because a link to a folder can pass for a folder, and removing
  // a directory does not work on a link. The name must be free before the new link can be made.
  if (IsSymbolicLink(link)) {
    if (int code = DeleteFilePath(link)) return code;
  } else if (DirectoryExists(link)) {
    if (int code = RemoveDirectoryPath(link)) return code;
  } else if (PathExists(link)) {
    return ERROR_ALREADY_EXISTS;
  }
  return CreateSymbolicLink(link, stored);
}
