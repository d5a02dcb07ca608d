#include "platform/trusted_link.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/parent_folder.h"
#include "platform/path_at.h"
#include "platform/win_errors.h"

namespace {

// True when nobody but the running user and root may change the link Link
// (lstat) in its folder: both belong to one of them, and a folder that others
// may write to keeps them from renaming entries (sticky).
bool TrustedLink(const struct stat& link, const QByteArray& folder) {
  struct stat dir;
  return ::stat(folder.constData(), &dir) == 0 && TrustedLinkIn(link, dir);
}

}  // namespace

int ResolveTrustedLink(const QByteArray& path, QByteArray& real, QByteArray* way) {
  real = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    TPathAt at(real);
    if (at.Error() || at.Confined() || ::fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode))
      break;
    if (hops >= 40) return ERROR_CANT_RESOLVE_FILENAME;
    const QByteArray folder = FolderOfPath(real);
    if (!TrustedLink(st, folder)) return ERROR_STOPPED_ON_SYMLINK;
    QByteArray to(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(at.Dir(), at.Name(), to.data(), size_t(to.size()));
    if (n <= 0 || n >= to.size()) return n < 0 ? WinErrorFromErrno(errno) : ERROR_CANT_RESOLVE_FILENAME;
    to.truncate(n);
    real = to.startsWith('/') ? to : (folder == "/" ? folder : folder + '/') + to;
  }
  if (way) *way = real;
  // The folder by its real name, as the target is reported.
  if (real != path) {
    const QByteArray name = real.mid(real.lastIndexOf('/') + 1);
    if (char* dir = ::realpath(FolderOfPath(real).constData(), nullptr)) {
      const QByteArray folder(dir);
      ::free(dir);
      real = (folder == "/" ? folder : folder + '/') + name;
    }
  }
  return 0;
}
