/*
 * Splits a byte path at its last slash and opens the part before it by the judged link rule.
 */
#include "platform/parent_folder.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/name_codec.h"
#include "platform/path_at.h"

QByteArray FolderOfPath(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return ".";
  return slash == 0 ? QByteArray("/") : path.left(slash);
}

int OpenFolderOf(const QByteArray& path, QByteArray& name) {
  // Without a slash lastIndexOf gives -1, so mid(0) takes the whole path.
  name = path.mid(path.lastIndexOf('/') + 1);
  TPathAt at(FolderOfPath(path), TLinkRule::JudgedFollowLast);
  if (at.Error()) {
    errno = at.Errno();
    return -1;
  }
  return ::openat(at.Dir(), at.Name(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}
