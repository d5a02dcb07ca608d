#include "platform/file_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/archive_ledger.h"
#include "platform/name_codec.h"
#include "platform/open_entry.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/symbolic_links.h"
#include "platform/win_errors.h"

namespace {

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

int StatxOf(int dirFd, const QByteArray& name, bool follow, struct statx& sx) {
  if (name.isEmpty()) return ERROR_FILE_NOT_FOUND;
  int flags = AT_STATX_SYNC_AS_STAT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
  return ::statx(dirFd, name.constData(), flags, kStatxMask, &sx) == 0 ? 0 : WinErrorFromErrno(errno);
}

// The open entry Fd itself.
int StatxOfEntry(int fd, struct statx& sx) {
  return ::statx(fd, "", AT_STATX_SYNC_AS_STAT | AT_EMPTY_PATH, kStatxMask, &sx) == 0 ? 0 : WinErrorFromErrno(errno);
}

FILETIME ToFileTime(const struct statx_timestamp& t) { return UnixTimespecToFileTime(t.tv_sec, t.tv_nsec); }

TLedgerStamp StampOf(const struct statx& sx) {
  return TLedgerStamp{uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino, sx.stx_ctime.tv_sec,
                      sx.stx_ctime.tv_nsec, int64_t(sx.stx_size)};
}

QByteArray WithoutTrailingSlash(QByteArray p) {
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  return p;
}

QByteArray LastPart(const QByteArray& name) {
  QByteArray p = WithoutTrailingSlash(name);
  qsizetype slash = p.lastIndexOf('/');
  return slash < 0 || p == "/" ? p : p.mid(slash + 1);
}

bool IsHiddenName(const QByteArray& last) { return last.startsWith('.') && last != "." && last != ".."; }

struct timespec ToTimespec(const FILETIME* ft) {
  struct timespec ts {};
  if (!ft) {
    ts.tv_nsec = UTIME_OMIT;
    return ts;
  }
  int64_t s, ns;
  FileTimeToUnixTimespec(*ft, s, ns);
  ts.tv_sec = time_t(s);
  ts.tv_nsec = long(ns);
  return ts;
}

// The files this process made and named last, by device and inode, for a
// minute. A ledger row stamped with one of them would have been written
// since it was named: by this process, which forgets the file then, or by
// another one racing with the run. So the first setting of such a file's
// archive bit asks no ledger.
struct TNewFile {
  uint64_t Device = 0, Inode = 0;
  std::chrono::steady_clock::time_point Named;
};
constexpr auto kNewFileLife = std::chrono::minutes(1);

struct TNewFiles {
  std::mutex mutex;
  std::array<TNewFile, 64> ring{};  // guarded by mutex
  size_t next = 0;                  // guarded by mutex
};

TNewFiles& NewFiles() {
  // Never destroyed: a worker may name a file while the process ends.
  static TNewFiles* files = new TNewFiles;
  return *files;
}

// Whether the file was noted, and still new; it is forgotten either way.
bool TakeNewFile(uint64_t dev, uint64_t ino) {
  if (dev == 0 && ino == 0) return false;
  TNewFiles& f = NewFiles();
  std::lock_guard lock(f.mutex);
  bool found = false;
  for (TNewFile& entry : f.ring)
    if (entry.Device == dev && entry.Inode == ino) {
      found = found || std::chrono::steady_clock::now() - entry.Named < kNewFileLife;
      entry = {};
    }
  return found;
}

// Path, or with FollowLink the final target of a link that resolves.
QString ResolveIfLink(const QString& path, bool followLink) {
  QString target;
  // A link in a confined tree is an entry of its own, never a way out.
  if (followLink && !IsConfinedPath(path) && IsSymbolicLink(path) && ResolvePath(path, target) == 0) return target;
  return path;
}

}  // namespace

namespace {

// Fills Data for an entry whose status is Sx (Marked: the status its archive
// mark is stamped with), named Last.
void FillEntryData(const struct statx& sx, const struct statx& marked, const QByteArray& last, const QByteArray& ledgerKey,
                   const TLedgerFolder* folder, uint32_t attr, WIN32_FIND_DATA& data) {
  uint64_t size = 0;
  if (!S_ISDIR(sx.stx_mode) && !S_ISLNK(sx.stx_mode)) {
    if (!(sx.stx_mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
    if (!S_ISREG(sx.stx_mode)) attr |= FILE_ATTRIBUTE_DEVICE;
    size = sx.stx_size;
  } else if (S_ISDIR(sx.stx_mode)) {
    attr |= FILE_ATTRIBUTE_DIRECTORY;
  }
  if (IsHiddenName(last)) attr |= FILE_ATTRIBUTE_HIDDEN;
  if (!(attr & FILE_ATTRIBUTE_DIRECTORY) &&
      (ledgerKey.isEmpty() || (folder ? ArchiveLedger().HasArchiveBit(*folder, ledgerKey, StampOf(marked))
                                      : ArchiveLedger().HasArchiveBit(ledgerKey, StampOf(marked)))))
    attr |= FILE_ATTRIBUTE_ARCHIVE;
  if (attr == 0) attr = FILE_ATTRIBUTE_NORMAL;

  data.dwFileAttributes = attr;
  data.ftCreationTime = ToFileTime((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
  data.ftLastAccessTime = ToFileTime(sx.stx_atime);
  data.ftLastWriteTime = ToFileTime(sx.stx_mtime);
  data.nFileSizeHigh = uint32_t(size >> 32);
  data.nFileSizeLow = uint32_t(size);
}

}  // namespace

int GetEntryData(int dirFd, const QByteArray& name, const QByteArray& ledgerKey, WIN32_FIND_DATA& data,
                 const TLedgerFolder* folder) {
  struct statx sx;
  if (int code = StatxOf(dirFd, name, false, sx)) return code;
  data = WIN32_FIND_DATA{};
  QByteArray last = LastPart(name);
  data.cFileName = DecodeFileName(last);

  uint32_t attr = 0;
  // A link's archive mark is its own row, stamped with what it leads to.
  struct statx marked = sx;
  if (S_ISLNK(sx.stx_mode)) {
    attr |= FILE_ATTRIBUTE_REPARSE_POINT;
    data.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    struct statx target;
    if (StatxOf(dirFd, name, true, target) == 0) {
      marked = target;
      if (S_ISDIR(target.stx_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
    }
  }
  FillEntryData(sx, marked, last, ledgerKey, folder, attr, data);
  return 0;
}

int OpenForReading(const QString& path, const QByteArray& ledgerKey, WIN32_FIND_DATA& data, struct stat& st,
                   int& code, const TLedgerFolder* folder) {
  code = 0;
  if (IsNetworkName(path)) {
    code = ERROR_BAD_NETPATH;
    return -1;
  }
  int fd;
  {
    TPathAt at(path);
    if (at.Error()) {
      code = at.Error();
      return -1;
    }
    // O_NONBLOCK: a pipe put where a file was would hold the open until a writer comes.
    fd = ::openat(at.Dir(), at.Name(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  }
  if (fd < 0) {
    code = WinErrorFromErrno(errno);
    return -1;
  }
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kStatxMask, &sx) != 0) {
    code = WinErrorFromErrno(errno);
    ::close(fd);
    return -1;
  }
  // A regular file ignores O_NONBLOCK; anything else reads as usual, blocking.
  if (!S_ISREG(sx.stx_mode) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    code = WinErrorFromErrno(errno);
    ::close(fd);
    return -1;
  }
  data = WIN32_FIND_DATA{};
  const QByteArray last = LastPart(EncodeFileName(path));
  data.cFileName = DecodeFileName(last);
  FillEntryData(sx, sx, last, ledgerKey, folder, 0, data);
  st = {};
  st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.st_ino = sx.stx_ino;
  st.st_mode = sx.stx_mode;
  st.st_nlink = sx.stx_nlink;
  st.st_uid = sx.stx_uid;
  st.st_gid = sx.stx_gid;
  st.st_size = off_t(sx.stx_size);
  st.st_mtim.tv_sec = sx.stx_mtime.tv_sec;
  st.st_mtim.tv_nsec = sx.stx_mtime.tv_nsec;
  st.st_ctim.tv_sec = sx.stx_ctime.tv_sec;
  st.st_ctim.tv_nsec = sx.stx_ctime.tv_nsec;
  st.st_atim.tv_sec = sx.stx_atime.tv_sec;
  st.st_atim.tv_nsec = sx.stx_atime.tv_nsec;
  return fd;
}

int GetFileAttributesEx(const QString& path, WIN32_FILE_ATTRIBUTE_DATA& data, bool followLink) {
  WIN32_FIND_DATA fd;
  int code;
  bool confined;
  {
    TPathAt at(WithoutTrailingSlash(EncodeFileName(path)));
    confined = at.Confined();
    code = at.Error() ? at.Error() : GetEntryData(at.Dir(), at.Name(), ArchiveLedgerKey(path), fd);
  }
  if (code == 0 && followLink && !confined && (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    QString target;
    if (ResolvePath(path, target) == 0) {
      TPathAt at(target);
      code = at.Error() ? at.Error() : GetEntryData(at.Dir(), at.Name(), ArchiveLedgerKey(target), fd);
    }
  }
  if (code == 0) data = fd;
  return code;
}

int FileGetAttr(const QString& path, bool followLink) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (int code = GetFileAttributesEx(path, data, followLink)) {
    SetLastWinError(code);
    return -1;
  }
  return int(data.dwFileAttributes);
}

int FileSetAttr(const QString& path, int attr, bool followLink) {
  QString p = ResolveIfLink(DecodeFileName(WithoutTrailingSlash(EncodeFileName(path))), followLink);
  TPathAt at(WithoutTrailingSlash(EncodeFileName(p)));
  if (at.Error()) return at.Error();
  // The entry the mode is read from is the one it is set on.
  TOpenEntry entry(at.Dir(), at.Name());
  if (entry.Errno()) return WinErrorFromErrno(entry.Errno());
  struct statx sx;
  if (int code = StatxOfEntry(entry.Fd(), sx)) return code;
  if (S_ISDIR(sx.stx_mode)) return 0;
  if (S_ISREG(sx.stx_mode)) {
    bool wantReadOnly = attr & FILE_ATTRIBUTE_READONLY;
    bool isReadOnly = !(sx.stx_mode & S_IWUSR);
    if (wantReadOnly != isReadOnly) {
      mode_t mode = sx.stx_mode & 07777;
      mode = wantReadOnly ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
      if (const int e = entry.SetMode(mode)) return WinErrorFromErrno(e);
      // The ledger row below must hold the ctime that the chmod gave.
      if (int code = StatxOfEntry(entry.Fd(), sx)) return code;
    }
  }
  // A link's own mark, stamped as GetEntryData reads it.
  struct statx target;
  if (S_ISLNK(sx.stx_mode) && StatxOf(at.Dir(), QByteArray(at.Name()), true, target) == 0) sx = target;
  const TLedgerStamp stamp = StampOf(sx);
  const bool isNew = TakeNewFile(stamp.Device, stamp.Inode);
  if (attr & FILE_ATTRIBUTE_ARCHIVE) return isNew ? 0 : ArchiveLedger().SetArchiveBit(ArchiveLedgerKey(p));
  return ArchiveLedger().ClearArchiveBit(ArchiveLedgerKey(p), stamp);
}

void NoteNewFile(uint64_t dev, uint64_t ino) {
  if (dev == 0 && ino == 0) return;
  TNewFiles& f = NewFiles();
  std::lock_guard lock(f.mutex);
  f.ring[f.next] = {dev, ino, std::chrono::steady_clock::now()};
  f.next = (f.next + 1) % f.ring.size();
}

int ChangeFileAttr(const QString& name, int attr, bool clear, bool followLink) {
  int old = FileGetAttr(name, followLink);
  if (old == -1) return ERROR_FILE_NOT_FOUND;
  int changed = clear ? old & ~attr : old | attr;
  return changed == old ? 0 : FileSetAttr(name, changed, followLink);
}

int ReadArchiveMark(const QString& path, bool followLink, TArchiveMark& mark) {
  QString p = ResolveIfLink(DecodeFileName(WithoutTrailingSlash(EncodeFileName(path))), followLink);
  // Through the folders on its way: a path longer than the system takes has a mark too.
  TPathAt at(EncodeFileName(p));
  if (at.Error()) return at.Error();
  struct statx sx;
  if (int code = StatxOf(at.Dir(), QByteArray(at.Name()), false, sx)) return code;
  mark = TArchiveMark{};
  // A link's own mark, stamped as GetEntryData reads it.
  struct statx target;
  if (S_ISLNK(sx.stx_mode) && StatxOf(at.Dir(), QByteArray(at.Name()), true, target) == 0) sx = target;
  if (S_ISDIR(sx.stx_mode)) return 0;
  mark.Key = ArchiveLedgerKey(p);
  mark.Stamp = StampOf(sx);
  return 0;
}

int ClearArchiveMark(const TArchiveMark& mark) {
  if (mark.Key.isEmpty()) return 0;
  TakeNewFile(mark.Stamp.Device, mark.Stamp.Inode);
  return ArchiveLedger().ClearArchiveBit(mark.Key, mark.Stamp);
}

int SetFileTimes(const QString& path, const FILETIME* lastAccess, const FILETIME* lastWrite, bool followLink) {
  struct timespec ts[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
  TPathAt at(WithoutTrailingSlash(EncodeFileName(path)));
  if (at.Error()) return at.Error();
  int flags = followLink && !at.Confined() ? 0 : AT_SYMLINK_NOFOLLOW;
  return ::utimensat(at.Dir(), at.Name(), ts, flags) == 0 ? 0 : WinErrorFromErrno(errno);
}

int SetHandleTimes(int fd, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  struct timespec ts[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
  return ::futimens(fd, ts) == 0 ? 0 : WinErrorFromErrno(errno);
}

int SetOpenFileWriteTime(const QString& path, const FILETIME& lastWrite) {
  TPathAt at(path);
  if (at.Error()) return at.Error();
  int fd = ::openat(at.Dir(), at.Name(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (at.Confined() ? O_NOFOLLOW : 0));
  if (fd < 0) return WinErrorFromErrno(errno);
  struct timespec ts[2] = {ToTimespec(nullptr), ToTimespec(&lastWrite)};
  int code = ::futimens(fd, ts) == 0 ? 0 : WinErrorFromErrno(errno);
  ::close(fd);
  return code;
}
