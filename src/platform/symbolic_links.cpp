#include "platform/symbolic_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

namespace {
// readlink into a growing buffer; false with errno on failure.
bool ReadLinkBytes(const QByteArray& path, QByteArray& out) {
  TPathAt at(path);
  if (at.Error()) {
    errno = at.Errno();
    return false;
  }
  for (qsizetype size = 256; size <= (1 << 20); size *= 4) {
    out.resize(size);
    ssize_t n = ::readlinkat(at.Dir(), at.Name(), out.data(), size_t(size));
    if (n < 0) return false;
    if (n < size) {
      out.truncate(n);
      return true;
    }
  }
  errno = ENAMETOOLONG;
  return false;
}
}  // namespace

bool IsSymbolicLink(const QString& path) {
  struct stat st;
  TPathAt at(path);
  return at.Error() == 0 && ::fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

int ReadSymbolicLink(const QString& path, QString& text) {
  text.clear();
  QByteArray bytes;
  if (!ReadLinkBytes(EncodeFileName(path), bytes))
    return errno == EINVAL ? int(ERROR_NOT_A_REPARSE_POINT) : WinErrorFromErrno(errno);
  text = DecodeFileName(bytes);
  return 0;
}

int ResolvePath(const QString& path, QString& resolved) {
  resolved.clear();
  char* r = ::realpath(EncodeFileName(path).constData(), nullptr);
  if (!r) return WinErrorFromErrno(errno);
  resolved = DecodeFileName(r);
  free(r);
  return 0;
}

int CreateSymbolicLink(const QString& link, const QString& target) {
  if (IsNetworkName(link)) return ERROR_BAD_NETPATH;
  // In the folder that was opened: below a confined tree, one reached through no link.
  TPathAt at(link);
  if (at.Error()) return at.Error();
  const QByteArray text = EncodeFileName(target);
  // The root of a confined tree lies in a folder outside it: named by its own path.
  const int made = qstrcmp(at.Name(), ".") == 0 ? ::symlink(text.constData(), EncodeFileName(link).constData())
                                                 : ::symlinkat(text.constData(), at.Dir(), at.Name());
  return made == 0 ? 0 : WinErrorFromErrno(errno);
}

bool GetPathOfDescriptor(int fd, QString& path) {
  path.clear();
  QByteArray bytes;
  if (fd < 0 || !ReadLinkBytes("/proc/self/fd/" + QByteArray::number(fd), bytes)) return false;
  // Sockets, pipes and deleted files have no path.
  struct stat st;
  if (!bytes.startsWith('/') || ::fstat(fd, &st) != 0 || st.st_nlink == 0) return false;
  path = DecodeFileName(bytes);
  return true;
}
