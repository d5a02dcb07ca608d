/*
 * Guards a folder walk against running in circles through links. EnterFolderLink judges a link by
 * its target path, while TOpenFolders compares device and inode, which also catches a folder
 * reached under another path. Each Enter that returned true needs one Leave, in reverse order; a
 * refused Enter pushes nothing and must have none.
 */
#include "task/folder_walk.h"

#include <sys/stat.h>

#include <algorithm>

#include "foundation/path_utils.h"
#include "foundation/reparse_points.h"
#include "platform/posix_file.h"

bool EnterFolderLink(const QString& dir, bool isSub, bool allowLinks, const QString& realParent, QString& realPath) {
  realPath = AddTrailingDelimiter(dir);
  // On POSIX a path ending in "/" names the link's target, so the link test gets the path without
  // it.
  const QString entry = ExcludeTrailingPathDelimiter(dir);
  if (!isSub || !IsReparsePoint(entry)) return true;
  QString target;
  if (!allowLinks || !GetReparseTarget(entry, target) || IsInDir(target, realParent)) return false;
  realPath = AddTrailingDelimiter(target);
  return true;
}

bool TOpenFolders::Enter(const QString& dir) {
  struct stat st;
  return StatPath(dir, st, true) == 0 && Enter(st);
}

bool TOpenFolders::Enter(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return false;
  const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
  if (std::find(open_.begin(), open_.end(), id) != open_.end()) return false;
  open_.push_back(id);
  return true;
}
