/*
 * Opens the destination's root and returns a descriptor for it, unless its link changed since the
 * last run or it belongs to another user; DestRootStillAt later compares the path with that
 * descriptor.
 */
#include "run/dest_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "run/file_system_kind.h"

int OpenDestRoot(const QString& root, const TDestRootState& last, TDestRootState& now, bool& created,
                 QString& refusal) {
  now = {ExcludeTrailingPathDelimiter(root), QString()};
  refusal.clear();
  bool refused = false;
  const int fd = OpenRootFolder(
      now.Path,
      [&](const QByteArray& text) {
        now.LinkText = text.isEmpty() ? QStringLiteral(".") : DecodeFileName(text);
        // Applies to the same path alone, since a new destination has no earlier link to match. An
        // empty last.LinkText differs too, so a folder that has become a link is refused.
        refused = last.Path == now.Path && last.LinkText != now.LinkText;
        return !refused;
      },
      created);
  if (refused) refusal = Format(Tr("The destination \"%s\" is a link that was not there at the last run"), {now.Path});
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, which the caller reads after -1.
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  if (st.st_uid == ::geteuid()) return fd;
  // File systems without owners show the mount's owner for every file.
  const TFileSystem kind = GetFileSystemKind(QStringLiteral("/proc/self/fd/%1").arg(fd));
  if (kind == fsFat || kind == fsExtFat || kind == fsNtfs) return fd;
  ::close(fd);
  refusal = Format(Tr("The destination \"%s\" belongs to another user"), {now.Path});
  return -1;
}

bool DestRootStillAt(const QString& root, int fd) {
  struct stat held, named;
  // Device and inode together identify a folder; stat follows links, so a redirected link shows as
  // a mismatch.
  return ::fstat(fd, &held) == 0 && ::stat(EncodeFileName(ExcludeTrailingPathDelimiter(root)).constData(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}
