#include "foundation/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/name_codec.h"
#include "platform/open_entry.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/shell_file_ops.h"
#include "platform/symbolic_links.h"
#include "platform/win_errors.h"

namespace {

// The names of the extended attributes of the entry Path names, or an errno.
int ListXattrs(const char* path, std::vector<QByteArray>& names) {
  ssize_t len = ::listxattr(path, nullptr, 0);
  if (len < 0) return errno;
  std::vector<char> buf(size_t(len) + 1);
  len = ::listxattr(path, buf.data(), buf.size());
  if (len < 0) return errno;
  for (ssize_t i = 0; i < len;) {
    QByteArray name(buf.data() + i);
    i += name.size() + 1;
    names.push_back(name);
  }
  return 0;
}

// Copies one extended attribute of the entry Src onto Dst; returns an errno,
// 0 = copied, ENODATA = absent at the source.
int CopyXattr(const TOpenEntry& src, TOpenEntry& dst, const QByteArray& name) {
  ssize_t len = ::getxattr(src.Path(), name.constData(), nullptr, 0);
  if (len < 0) return errno;
  std::vector<char> value(size_t(len) + 1);
  len = ::getxattr(src.Path(), name.constData(), value.data(), value.size());
  if (len < 0) return errno;
  return dst.SetXattr(name.constData(), value.data(), size_t(len));
}

// Opens Source and Dest for a copy of properties: Source as the task names
// it (a link outside a confined tree followed), Dest's own entry. A Windows code.
int OpenPair(const QString& source, const QString& dest, std::optional<TOpenEntry>& src,
             std::optional<TOpenEntry>& dst) {
  src.emplace(source, TLinkAtEntry::Follow);
  if (src->Errno()) return WinErrorFromErrno(src->Errno());
  dst.emplace(dest);
  return dst->Errno() ? WinErrorFromErrno(dst->Errno()) : 0;
}

// Mode bits, POSIX ACLs and, as root, owner and group of Src onto Dst. A Windows code.
int CopyEntryAcl(const TOpenEntry& src, TOpenEntry& dst) {
  const struct stat& st = src.Stat();
  // chown clears set-id bits, so it goes first.
  if (geteuid() == 0)
    if (const int e = dst.SetOwner(st.st_uid, st.st_gid)) return WinErrorFromErrno(e);
  if (const int e = dst.SetMode(st.st_mode & 07777)) return WinErrorFromErrno(e);
  for (const char* name : {"system.posix_acl_access", "system.posix_acl_default"}) {
    const int e = CopyXattr(src, dst, name);
    // A source without an extended ACL: none inherited at the destination
    // stays either. A file system without ACLs on both sides.
    if (e == ENODATA)
      if (const int r = dst.RemoveXattr(name); r != 0 && r != ENODATA && r != EOPNOTSUPP) return WinErrorFromErrno(r);
    if (e == ENODATA || (e == EOPNOTSUPP && ::getxattr(src.Path(), name, nullptr, 0) < 0)) continue;
    if (e != 0) return WinErrorFromErrno(e);
  }
  return 0;
}

}  // namespace

int MoveFileAcross(const QString& source, const QString& dest) {
  struct stat st;
  if (const int code = StatPath(source, st, false)) return code;
  if (S_ISLNK(st.st_mode)) {
    QString target;
    if (const int code = ReadSymbolicLink(source, target)) return code;
    if (const int code = CreateSymbolicLink(dest, target))
      return code == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : code;
  } else if (S_ISREG(st.st_mode)) {
    int in;
    {
      TPathAt at(source);
      if (at.Error()) return at.Error();
      in = ::openat(at.Dir(), at.Name(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    }
    if (in < 0) return WinErrorFromErrno(errno);
    // The file listed, and no other put at its name since.
    struct stat opened;
    if (::fstat(in, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
      ::close(in);
      return ERROR_ACCESS_DENIED;
    }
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
  const int code = DeleteFilePath(source);
  if (code == 0) return 0;
  // A move that cannot finish takes its copy back: the file keeps its old name only.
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
  std::optional<TOpenEntry> src, dst;
  if (const int code = OpenPair(source, dest, src, dst)) return code;
  std::vector<QByteArray> names;
  if (int e = ListXattrs(src->Path(), names)) return WinErrorFromErrno(e);
  for (const QByteArray& name : names) {
    if (!name.startsWith("user.")) continue;
    int e = CopyXattr(*src, *dst, name);
    if (e != 0 && e != ENODATA) return WinErrorFromErrno(e);
  }
  return 0;
}

int CopyFileAcl(const QString& source, const QString& dest) {
  std::optional<TOpenEntry> src, dst;
  if (const int code = OpenPair(source, dest, src, dst)) return code;
  return CopyEntryAcl(*src, *dst);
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
  std::optional<TOpenEntry> src, dst;
  if (const int code = OpenPair(source, dest, src, dst)) return code;
  if (!S_ISDIR(dst->Stat().st_mode)) return ERROR_DIRECTORY;
  if (const int code = CopyEntryAcl(*src, *dst)) return code;
  // A folder is never closed to its owner.
  if (const int e = dst->Restat()) return WinErrorFromErrno(e);
  const mode_t mode = dst->Stat().st_mode & 07777;
  if ((mode & 0700) == 0700) return 0;
  const int e = dst->SetMode(mode | 0700);
  return e == 0 ? 0 : WinErrorFromErrno(e);
}

int CreateUtf8File(const QString& name) { return ReplaceFileBytes(name, QByteArrayLiteral("\xEF\xBB\xBF")); }
