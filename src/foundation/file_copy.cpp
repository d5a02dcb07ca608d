#include "foundation/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/shell_file_ops.h"
#include "platform/win_errors.h"

namespace {

// The names of a file's extended attributes (links not followed), or an errno.
int ListXattrs(const QByteArray& path, std::vector<QByteArray>& names) {
  ssize_t len = ::llistxattr(path.constData(), nullptr, 0);
  if (len < 0) return errno;
  std::vector<char> buf(size_t(len) + 1);
  len = ::llistxattr(path.constData(), buf.data(), buf.size());
  if (len < 0) return errno;
  for (ssize_t i = 0; i < len;) {
    QByteArray name(buf.data() + i);
    i += name.size() + 1;
    names.push_back(name);
  }
  return 0;
}

// Copies one extended attribute; returns an errno, 0 = copied, ENODATA = absent at the source.
int CopyXattr(const QByteArray& src, const QByteArray& dst, const QByteArray& name) {
  ssize_t len = ::lgetxattr(src.constData(), name.constData(), nullptr, 0);
  if (len < 0) return errno;
  std::vector<char> value(size_t(len) + 1);
  len = ::lgetxattr(src.constData(), name.constData(), value.data(), value.size());
  if (len < 0) return errno;
  if (::lsetxattr(dst.constData(), name.constData(), value.data(), size_t(len), 0) != 0) return errno;
  return 0;
}

}  // namespace

int MoveFileAcross(const QString& source, const QString& dest) {
  const QByteArray src = EncodeFileName(source), dst = EncodeFileName(dest);
  struct stat st;
  if (::lstat(src.constData(), &st) != 0) return WinErrorFromErrno(errno);
  if (S_ISLNK(st.st_mode)) {
    QByteArray target(PATH_MAX, '\0');
    const ssize_t len = ::readlink(src.constData(), target.data(), size_t(target.size()));
    if (len < 0) return WinErrorFromErrno(errno);
    target.truncate(len);
    if (::symlink(target.constData(), dst.constData()) != 0)
      return errno == EEXIST ? ERROR_ALREADY_EXISTS : WinErrorFromErrno(errno);
  } else if (S_ISREG(st.st_mode)) {
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return WinErrorFromErrno(errno);
    int code = CopyOpenFile(in, dest, false);
    ::close(in);
    if (code == ERROR_FILE_EXISTS) return ERROR_ALREADY_EXISTS;
    if (code != 0) return code;
    code = CopyFileAcl(source, dest);
    if (code == 0) code = CopyAlternateStreams(source, dest);
    // A file system without user attributes takes the file without them.
    if (code != 0 && code != ERROR_NOT_SUPPORTED) {
      DeleteFilePath(dest);
      return code;
    }
  } else {
    // Folders, devices and pipes move only within a file system.
    return ERROR_NOT_SAME_DEVICE;
  }
  if (::unlink(src.constData()) == 0) return 0;
  // A move that cannot finish takes its copy back: the file keeps its old name only.
  const int code = WinErrorFromErrno(errno);
  DeleteFilePath(dest);
  return code;
}

bool SameFile(const QString& a, const QString& b) {
  struct stat sa, sb;
  return StatPath(a, sa) == 0 && StatPath(b, sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int CopyStreamFile(const QString& source, const QString& dest, int bufSize) {
  if (source == dest || SameFile(source, dest)) return 0;
  std::unique_ptr<TExtFileStream> in;
  try {
    in = std::make_unique<TExtFileStream>(source, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    return e.ErrorCode;
  }
  // Dest changes only when the whole copy got through.
  TReplaceFile file;
  if (int code = file.Open(dest, true)) return code;
  if (bufSize <= 0) bufSize = 65536;
  std::vector<char> buf(static_cast<size_t>(bufSize));
  int code = 0, readCount = 0;
  do {
    code = in->Read(buf.data(), bufSize, readCount);
    if (code != 0) break;
    for (int done = 0; done < readCount && code == 0;) {
      ssize_t n = ::write(file.Handle(), buf.data() + done, size_t(readCount - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) code = n < 0 ? WinErrorFromErrno(errno) : ERROR_DISK_FULL;
      else done += int(n);
    }
  } while (code == 0 && readCount == bufSize);
  return code != 0 ? code : file.Commit();
}

int CopyAlternateStreams(const QString& source, const QString& dest) {
  TPathAt srcAt(source), dstAt(dest);
  if (srcAt.Error() || dstAt.Error()) return srcAt.Error() ? srcAt.Error() : dstAt.Error();
  const QByteArray src(srcAt.Path()), dst(dstAt.Path());
  std::vector<QByteArray> names;
  if (int e = ListXattrs(src, names)) return WinErrorFromErrno(e);
  for (const QByteArray& name : names) {
    if (!name.startsWith("user.")) continue;
    int e = CopyXattr(src, dst, name);
    if (e != 0 && e != ENODATA) return WinErrorFromErrno(e);
  }
  return 0;
}

int CopyFileAcl(const QString& source, const QString& dest) {
  TPathAt srcAt(source), dstAt(dest);
  if (srcAt.Error() || dstAt.Error()) return srcAt.Error() ? srcAt.Error() : dstAt.Error();
  const QByteArray src(srcAt.Path()), dst(dstAt.Path());
  struct stat st;
  if (::stat(src.constData(), &st) != 0) return WinErrorFromErrno(errno);
  // The destination's own entry: a link put in its place is never followed.
  if (geteuid() == 0 && ::lchown(dst.constData(), st.st_uid, st.st_gid) != 0) return WinErrorFromErrno(errno);
  if (::fchmodat(dstAt.Dir(), dstAt.Name(), st.st_mode & 07777, AT_SYMLINK_NOFOLLOW) != 0) return WinErrorFromErrno(errno);
  for (const char* name : {"system.posix_acl_access", "system.posix_acl_default"}) {
    int e = CopyXattr(src, dst, name);
    // A source without an extended ACL: none inherited at the destination
    // stays either. A file system without ACLs on both sides.
    if (e == ENODATA && ::lremovexattr(dst.constData(), name) != 0 && errno != ENODATA && errno != EOPNOTSUPP)
      return WinErrorFromErrno(errno);
    if (e == ENODATA || (e == EOPNOTSUPP && ::lgetxattr(src.constData(), name, nullptr, 0) < 0)) continue;
    if (e != 0) return WinErrorFromErrno(e);
  }
  return 0;
}

int CopyFileAclOpen(int source, int dest) {
  struct stat st;
  if (::fstat(source, &st) != 0) return WinErrorFromErrno(errno);
  // chown clears set-id bits, so it goes first.
  if (geteuid() == 0 && ::fchown(dest, st.st_uid, st.st_gid) != 0) return WinErrorFromErrno(errno);
  const char* acl = "system.posix_acl_access";
  std::vector<char> value(256);
  ssize_t len = ::fgetxattr(source, acl, value.data(), value.size());
  if (len < 0 && errno == ERANGE) {
    len = ::fgetxattr(source, acl, nullptr, 0);
    if (len >= 0) {
      value.resize(size_t(len) + 1);
      len = ::fgetxattr(source, acl, value.data(), value.size());
    }
  }
  if (len >= 0) {
    if (::fsetxattr(dest, acl, value.data(), size_t(len), 0) != 0) return WinErrorFromErrno(errno);
  } else if (errno != ENODATA && errno != EOPNOTSUPP) {
    return WinErrorFromErrno(errno);
  } else if (::fremovexattr(dest, acl) != 0 && errno != ENODATA && errno != EOPNOTSUPP) {
    // A source without an extended ACL: none that the folder's default gave the new file stays.
    return WinErrorFromErrno(errno);
  }
  // The mode after the ACL: it holds the set-id and sticky bits the ACL has no room for.
  if (::fchmod(dest, st.st_mode & 07777) != 0) return WinErrorFromErrno(errno);
  return 0;
}

int CopyFolderAcl(const QString& source, const QString& dest) {
  if (const int code = CopyFileAcl(source, dest)) return code;
  // A folder is never closed to its owner.
  struct stat st;
  if (const int code = StatPath(dest, st, false)) return code;
  return (st.st_mode & 0700) == 0700 ? 0 : SetPathMode(dest, (st.st_mode & 07777) | 0700);
}

int CreateUtf8File(const QString& name) { return ReplaceFileBytes(name, QByteArrayLiteral("\xEF\xBB\xBF")); }
