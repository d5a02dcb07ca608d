#include "platform/posix_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/disk_flush.h"
#include "platform/durable_delete.h"
#include "platform/file_system_type.h"
#include "platform/name_codec.h"
#include "platform/new_folder.h"
#include "platform/open_entry.h"
#include "platform/path_at.h"
#include "platform/win_errors.h"

bool IsNetworkName(const QString& path) {
  return path.startsWith(QLatin1String("//")) || path.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive);
}

bool IsNetworkName(const QByteArray& path) {
  return path.startsWith("//") || path.left(6).compare("smb://", Qt::CaseInsensitive) == 0;
}

int StatPath(const QString& path, struct stat& st, bool followLinks) {
  if (IsNetworkName(path)) return ERROR_BAD_NETPATH;
  TPathAt at(path);
  if (at.Error()) return at.Error();
  const int flags = followLinks && !at.Confined() ? 0 : AT_SYMLINK_NOFOLLOW;
  return ::fstatat(at.Dir(), at.Name(), &st, flags) == 0 ? 0 : WinErrorFromErrno(errno);
}

int StatHandle(int fd, struct stat& st) { return ::fstat(fd, &st) == 0 ? 0 : WinErrorFromErrno(errno); }

QString SpecialFileKind(const struct stat& st) {
  if (S_ISFIFO(st.st_mode)) return QStringLiteral("named pipe");
  if (S_ISSOCK(st.st_mode)) return QStringLiteral("socket");
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return QStringLiteral("device");
  return QString();
}

bool EveryoneMayPass(const QString& dir) {
  if (IsNetworkName(dir)) return false;
  QByteArray path = EncodeFileName(dir);
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  for (;;) {
    struct stat st;
    if (::stat(path.isEmpty() ? "/" : path.constData(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    if (path.isEmpty() || path == "/") return true;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return true;  // a relative name: its own folder was the last step
    path.truncate(slash);
  }
}

bool PathExists(const QString& path) {
  struct stat st;
  return !path.isEmpty() && StatPath(path, st, false) == 0;
}

bool FileExists(const QString& path) {
  struct stat st;
  return !path.isEmpty() && StatPath(path, st, true) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString& path) {
  struct stat st;
  return !path.isEmpty() && StatPath(path, st, true) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Makes Dir at At, on the disk before anything is named in it; false with
// the last error set, or, where it exists, whether it is a folder.
bool MadeFolder(const TPathAt& at, const QString& dir, unsigned mode) {
  if (const int e = MakeNewFolder(at.Dir(), at.Name(), mode_t(mode))) {
    if (e == EEXIST) return DirectoryExists(dir);
    SetLastWinError(WinErrorFromErrno(e, true));
    return false;
  }
  return DirectoryExists(dir);
}

}  // namespace

bool ForceDirectories(const QString& dir, unsigned mode, unsigned parentMode, TLinkAtFolder links) {
  if (IsNetworkName(dir)) {
    SetLastWinError(ERROR_BAD_NETPATH);
    return false;
  }
  QByteArray p = EncodeFileName(dir);
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  if (p.isEmpty()) {
    SetLastWinError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  {
    TPathAt at(p);
    struct stat st;
    if (at.Error() == 0) {
      const int flags = at.Confined() ? AT_SYMLINK_NOFOLLOW : 0;
      const int e = ::fstatat(at.Dir(), at.Name(), &st, flags) == 0 ? 0 : errno;
      if (e == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        // In a confined tree a link where a folder belongs is replaced, never entered.
        if (!at.Confined() || !S_ISLNK(st.st_mode)) {
          SetLastWinError(ERROR_ALREADY_EXISTS);
          return false;
        }
        if (links == TLinkAtFolder::Refuse) {
          SetLastWinError(WinErrorFromErrno(ELOOP));
          return false;
        }
        if (::unlinkat(at.Dir(), at.Name(), 0) != 0) {
          SetLastWinErrorFromErrno(true);
          return false;
        }
      } else if (e != ENOENT && e != ENOTDIR) {
        SetLastWinError(WinErrorFromErrno(e, true));
        return false;
      }
      // ENOTDIR: something that is no folder on the way; the parent's turn tells.
      if (e != ENOTDIR) {
        const int made = MakeNewFolder(at.Dir(), at.Name(), mode_t(mode));
        if (made == 0 || made == EEXIST) return DirectoryExists(dir);
        if (made != ENOENT) {
          SetLastWinError(WinErrorFromErrno(made, true));
          return false;
        }
      }
    }
  }
  // The folder that holds it is missing, or is a link in a confined tree.
  const qsizetype slash = p.lastIndexOf('/');
  if (slash <= 0 || !ForceDirectories(DecodeFileName(p.left(slash)), parentMode, parentMode, links)) {
    if (slash <= 0) SetLastWinError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  TPathAt at(p);
  if (at.Error()) {
    SetLastWinError(at.Error());
    return false;
  }
  return MadeFolder(at, dir, mode);
}

int SetPathMode(const QString& path, unsigned mode) {
  if (IsNetworkName(path)) return ERROR_BAD_NETPATH;
  TOpenEntry entry(path);
  if (entry.Errno()) return WinErrorFromErrno(entry.Errno());
  const struct stat& st = entry.Stat();
  if (S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;
  if ((st.st_mode & 07777) == (mode & 07777)) return 0;
  const int e = entry.SetMode(mode_t(mode & 07777));
  return e == 0 ? 0 : WinErrorFromErrno(e);
}

int NarrowFileMode(const QString& path, unsigned allowed) {
  if (IsNetworkName(path)) return ERROR_BAD_NETPATH;
  TOpenEntry entry(path);
  if (entry.Errno()) return WinErrorFromErrno(entry.Errno());
  const struct stat& st = entry.Stat();
  if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
  const mode_t mode = st.st_mode & 07777 & allowed;
  if (mode == (st.st_mode & 07777)) return 0;
  const int e = entry.SetMode(mode);
  return e == 0 ? 0 : WinErrorFromErrno(e);
}

int DeleteFilePath(const QString& path) {
  if (IsNetworkName(path)) return ERROR_BAD_NETPATH;
  TPathAt at(path);
  if (at.Error()) return at.Error();
  const int e = RemoveEntryDurably(at.Dir(), at.Name(), false);
  return e == 0 ? 0 : WinErrorFromErrno(e);
}

int RemoveDirectoryPath(const QString& dir) {
  if (IsNetworkName(dir)) return ERROR_BAD_NETPATH;
  TPathAt at(dir);
  if (at.Error()) return at.Error();
  // The root of a confined tree is named by its own path.
  if (qstrcmp(at.Name(), ".") != 0) {
    const int e = RemoveEntryDurably(at.Dir(), at.Name(), true);
    return e == 0 ? 0 : WinErrorFromErrno(e, true);
  }
  QByteArray path = EncodeFileName(dir);
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  if (::rmdir(path.constData()) != 0) return WinErrorFromErrno(errno, true);
  const qsizetype slash = path.lastIndexOf('/');
  NoteDeletionAt(DecodeFileName(slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash)));
  return 0;
}

QString GetCurrentDir() {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return {};
  QString dir = DecodeFileName(cwd);
  free(cwd);
  return dir;
}

int ReadSmallFile(const QString& path, QByteArray& data, qsizetype maxSize, bool followLink) {
  data.clear();
  if (IsNetworkName(path)) return ERROR_BAD_NETPATH;
  TPathAt at(path);
  if (at.Error()) return at.Error();
  // A pipe someone put at the name would hold the open (and a device the
  // read) for good: nothing but a regular file is read, and the open never
  // waits.
  const bool noFollow = at.Confined() || !followLink;
  int fd = ::openat(at.Dir(), at.Name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) return !followLink && errno == ELOOP ? ERROR_STOPPED_ON_SYMLINK : WinErrorFromErrno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int code = S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ERROR_OPEN_FAILED;
    ::close(fd);
    return code;
  }
  // A file already larger than the limit is refused unread; the size spares
  // the growing copies (it may still change, so the reads count as well).
  if (st.st_size > maxSize) {
    ::close(fd);
    return ERROR_FILE_TOO_LARGE;
  }
  if (st.st_size > 0) data.reserve(qsizetype(st.st_size));
  char buf[16384];
  int rc = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) rc = WinErrorFromErrno(errno);
    if (n <= 0) break;
    if (data.size() + n > maxSize) {
      rc = ERROR_FILE_TOO_LARGE;
      break;
    }
    data.append(buf, n);
  }
  ::close(fd);
  if (rc != 0) data.clear();
  return rc;
}

QString GetProgramFilePath() {
  QByteArray buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), size_t(buf.size()));
  if (n <= 0 || n >= buf.size()) return QString();
  buf.truncate(n);
  // A replaced or deleted program file shows this suffix; the name before it is the one we ran as.
  if (buf.endsWith(" (deleted)")) buf.chop(10);
  return DecodeFileName(buf);
}

int RenameNoReplace(const QByteArray& from, const QByteArray& to, bool flushSource) {
  if (IsNetworkName(from) || IsNetworkName(to)) {
    errno = ENONET;
    return -1;
  }
  TPathAt a(from), b(to);
  if (a.Error() || b.Error()) {
    errno = a.Error() ? a.Errno() : b.Errno();
    return -1;
  }
  // Ext without a journal writes the folder blocks a rename changes in any
  // order: a cut between them leaves the file without a name (the check
  // stops at it) or under two. A file there gets its new name on the disk
  // before it loses the old one.
  struct stat st;
  if (::fstatat(a.Dir(), a.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode) || !OnExt(b.Dir()) ||
      OrdersNamesAfterData(b.Dir()))
    return RenameNoReplaceAt(a.Dir(), a.Name(), b.Dir(), b.Name());
  if (::linkat(a.Dir(), a.Name(), b.Dir(), b.Name(), 0) != 0) {
    // No hard link here (a folder swapped in, protected links): as it is.
    if (errno != EPERM && errno != EMLINK && errno != ENOTSUP && errno != EXDEV) return -1;
    return RenameNoReplaceAt(a.Dir(), a.Name(), b.Dir(), b.Name());
  }
  int e = SyncFolderChecked(b.Dir());
  if (e == 0 && ::unlinkat(a.Dir(), a.Name(), 0) != 0) e = errno;
  if (e != 0) {
    ::unlinkat(b.Dir(), b.Name(), 0);
    errno = e;
    return -1;
  }
  // A name the folder takes next (the older version's own) comes after this one's removal.
  if (flushSource) SyncFolder(a.Dir());
  else NoteDeletion(a.Dir());
  return 0;
}

int RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to) {
  if (::syscall(SYS_renameat2, fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st;
  if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    // A hard link fails on an existing name. File systems without hard links
    // (FAT through FUSE) go on to the check below.
    if (::linkat(fromDir, from, toDir, to, 0) != 0) {
      if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS && errno != EMLINK) return -1;
      if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
      }
      return ::renameat(fromDir, from, toDir, to);
    }
    if (::unlinkat(fromDir, from, 0) != 0) {
      int e = errno;
      ::unlinkat(toDir, to, 0);
      errno = e;
      return -1;
    }
    return 0;
  }
  if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(fromDir, from, toDir, to);
}
