#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/deferred_flush.h"
#include "platform/delete_emptied.h"
#include "platform/disk_flush.h"
#include "platform/file_attributes.h"
#include "platform/file_lock.h"
#include "platform/file_system_type.h"
#include "platform/name_codec.h"
#include "platform/open_entry.h"
#include "platform/parent_folder.h"
#include "platform/posix_file.h"
#include "platform/spare_temps.h"
#include "platform/temp_files.h"
#include "platform/temp_names.h"
#include "platform/trusted_link.h"
#include "platform/win_errors.h"

namespace {

// The bits of a shared folder's WriteOrder.
constexpr int kOrdered = 1;  // OrdersNamesAfterData
constexpr int kOnExt = 2;    // OnExt
constexpr int kOnBtrfs = 4;  // btrfs
int WriteOrderOf(int dir) {
  const uint64_t magic = FsMagicOf(dir);
  return (OrdersNamesAfterData(dir) ? kOrdered : 0) | (magic == FsMagicExt ? kOnExt : 0) |
         (magic == FsMagicBtrfs ? kOnBtrfs : 0);
}

// The file that a rename is about to replace, held open until the rename is
// on the disk: a file system without a journal may otherwise write the
// file's release before the name's new target.
//
// ext2 and ext4 without a journal write a file's lost link and its folder's
// new entry in any order, and their check clears a name whose file shows no
// link, taking the old data with it, or stops for a hand at a file without a
// name. There a file whose only name the rename takes gets a second one of
// the guard's form first (Spare), both on the disk before the rename; once
// the rename is, the old file is emptied and flushed, and only then loses
// its second name: a check then finds at most an empty file without a name,
// which it removes by itself. A reader of the old file sees it emptied.
struct TReplaced {
  int fd = -1;       // read-only, or read-write with Spare; a path handle for what is no regular file
  QByteArray spare;  // the second name in the same folder; empty when there is none
};

// Gives the file Fd (its status St) a second name of the guard's form in the
// folder Dir and flushes the folder; empty when it cannot.
QByteArray LinkSpare(int dir, int fd, const struct stat& st) {
  QByteArray name;
  if (LinkTempName(dir, fd, st, name) != 0) return {};
  if (SyncFolderChecked(dir) == 0) return name;
  ::unlinkat(dir, name.constData(), 0);
  return {};
}

// The file Name of the folder Dir (St: its status) that a rename is about to
// replace. Read-only where it is the regular file St says (so that
// ReleaseReplaced can flush it), else a path handle; never a pipe or device.
// Fd -1 when it cannot be held.
TReplaced HoldReplaced(int dir, const char* name, const struct stat& st) {
  TReplaced held;
  if (S_ISREG(st.st_mode)) {
    const bool spare = st.st_nlink == 1 && OnExt(dir);
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A file that cannot be written (a running program, no permission) keeps one name.
    int fd = spare ? ::openat(dir, name, O_RDWR | flags) : -1;
    if (fd < 0) fd = ::openat(dir, name, O_RDONLY | flags);
    struct stat now;
    if (fd >= 0 && ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_ino == st.st_ino) {
      held.fd = fd;
      // Locked, so that no sweep of leftovers takes the second name meanwhile.
      if (spare && now.st_nlink == 1 && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR && LockWholeFile(fd))
        held.spare = LinkSpare(dir, fd, now);
      return held;
    }
    if (fd >= 0) ::close(fd);
  }
  held.fd = ::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  return held;
}

// Lets a file HoldReplaced held go. Once its name is on the disk with the
// new file (Renamed) its inode, without links now or emptied, reaches the
// disk as such, so that a power cut leaves a file that a file-system check
// removes by itself and not one it cannot place.
void ReleaseReplaced(int dir, TReplaced& held, bool renamed) {
  if (held.fd < 0) return;
  if (held.spare.isEmpty())
    (void)::fsync(held.fd);
  else
    (void)UnlinkEmptied(dir, held.spare.constData(), held.fd, renamed);
  ::close(held.fd);
  held.fd = -1;
}

}  // namespace

TReplaceFile::~TReplaceFile() {
  Discard();
  if (dir_ >= 0 && ownDir_) ::close(dir_);
}

TReplaceFile::TReplaceFile(TReplaceFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      replace_(other.replace_),
      flushed_(std::exchange(other.flushed_, false)),
      defer_(other.defer_),
      deferred_(std::exchange(other.deferred_, false)),
      ordered_(other.ordered_),
      hasOrigin_(other.hasOrigin_),
      locked_(other.locked_),
      absent_(other.absent_),
      btrfs_(other.btrfs_),
      settled_(std::exchange(other.settled_, false)),
      dev_(other.dev_),
      ino_(other.ino_),
      originMode_(other.originMode_),
      originUid_(other.originUid_),
      originGid_(other.originGid_),
      target_(other.target_),
      dir_(std::exchange(other.dir_, -1)),
      ownDir_(other.ownDir_),
      folder_(std::move(other.folder_)),
      name_(other.name_),
      tempName_(std::exchange(other.tempName_, QByteArray())) {}

int TReplaceFile::Open(const QString& target, bool replace, bool writeThrough, bool followLink) {
  Discard();
  if (dir_ >= 0 && ownDir_) ::close(dir_);
  dir_ = -1;
  if (target.isEmpty()) return ERROR_PATH_NOT_FOUND;
  if (IsNetworkName(target)) return ERROR_BAD_NETPATH;
  QByteArray path = EncodeFileName(target), way = path;
  if (followLink)
    if (int code = ResolveTrustedLink(EncodeFileName(target), path, &way)) return code;
  target_ = DecodeFileName(path);
  replace_ = replace;
  // Everything from here on goes through the folder as it is now, or as it
  // was when the shared folder was opened.
  ownDir_ = !(folder_ && folder_->Holds(path, name_));
  dir_ = ownDir_ ? OpenFolderOf(way, name_) : folder_->Dir();
  if (dir_ < 0) return errno == ELOOP ? ERROR_STOPPED_ON_SYMLINK : WinErrorFromErrno(errno);
  const int flags = writeThrough ? O_DSYNC : 0;
  struct stat st;
  if (!(absent_ && !replace) && ::fstatat(dir_, name_.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!replace) return ERROR_FILE_EXISTS;
    if (S_ISDIR(st.st_mode)) return WinErrorFromErrno(EISDIR, true);
    // A pipe, socket or device is never opened: whoever put it there would
    // read what is written, or hold the run in open(). Commit replaces it.
  }
  // A named copy of someone's data is private until it has the mode it
  // copies; an anonymous one is reached by nobody before it has a name, and
  // starts with the mode it most likely ends with.
  const mode_t named = hasOrigin_ ? 0600 : 0666;
  const gid_t group = originGid_ >= 0 ? gid_t(originGid_) : ::getegid();
  const mode_t anonymous = hasOrigin_ ? OriginBits(originMode_, originGid_, group) : named;
  dev_ = 0;
  ino_ = 0;
  // Where the file system may write a name before the data it names, the
  // new file is complete on the disk under a name of our own before it is
  // renamed: an anonymous file gets its link count only with its name.
  const int order = ownDir_ ? 0 : folder_->WriteOrder(WriteOrderOf);
  ordered_ = ownDir_ ? OrdersNamesAfterData(dir_) : (order & kOrdered) != 0;
  const uint64_t magic = ordered_                  ? uint64_t(0)
                         : ownDir_                 ? FsMagicOf(dir_)
                         : (order & kOnExt) != 0   ? uint64_t(FsMagicExt)
                         : (order & kOnBtrfs) != 0 ? uint64_t(FsMagicBtrfs)
                                                   : uint64_t(0);
  const bool ext = magic == FsMagicExt;
  btrfs_ = magic == FsMagicBtrfs;
  // A copy of data on its way to a new name: one of the folder's spares.
  fd_ = ext && defer_ && hasOrigin_ && flags == 0 ? TakeSpareTemp(dir_, tempName_) : -1;
  if (fd_ < 0) fd_ = CreateTemp(dir_, {}, flags, anonymous, named, tempName_, locked_, ordered_, ext);
  if (fd_ < 0) return WinErrorFromErrno(errno);
  // The run's flush of btrfs at its end is due from its first new file on,
  // so that the folders it makes next wait for it (FlushNewFolder).
  if (btrfs_ && defer_) {
    dev_t dev = dev_;
    (void)NoteDeferred(fd_, dir_, dev);
  }
  if (hasOrigin_) {
    if (int e = ApplyOrigin(fd_, originMode_, originUid_, originGid_, dev_, ino_)) {
      Discard();
      return WinErrorFromErrno(e);
    }
  }
  return 0;
}

int TReplaceFile::SetOrigin(unsigned mode, long long uid, long long gid) {
  hasOrigin_ = true;
  originMode_ = mode;
  originUid_ = uid;
  originGid_ = gid;
  if (fd_ < 0) return 0;
  const int e = ApplyOrigin(fd_, mode, uid, gid, dev_, ino_);
  return e != 0 ? WinErrorFromErrno(e) : 0;
}

int TReplaceFile::SetMode(unsigned mode, bool narrow) {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return WinErrorFromErrno(errno);
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  // Commit narrows a replaced file's mode to the one set here.
  hasOrigin_ = true;
  const mode_t bits = mode_t(mode) & (narrow ? st.st_mode : 0777) & 0777;
  if ((st.st_mode & 07777) != bits && ::fchmod(fd_, bits) != 0 && !NoOwnersHere(errno))
    return WinErrorFromErrno(errno);
  return 0;
}

int TReplaceFile::DupHandle() const {
  int fd = fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
  if (fd < 0) SetLastWinError(fd_ >= 0 ? WinErrorFromErrno(errno) : ERROR_INVALID_HANDLE);
  return fd;
}

int TReplaceFile::FlushData() {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  // A deferred flush is decided by Commit; here the data is only written out.
  const bool later = defer_;
  const int e = later ? WriteOut(fd_) : SyncData(fd_);
  if (e != 0) return WinErrorFromErrno(e);
  flushed_ = true;
  deferred_ = later;
  return 0;
}

int TReplaceFile::WriteOutData(bool exists) {
  const bool wasWritten = flushed_ && deferred_;
  // Where names follow data, a new file's flush may wait for
  // FlushDeferredCommits; elsewhere the file is whole on the disk before it
  // is renamed, and only the rename waits.
  dev_t dev = dev_;
  deferred_ = defer_ && !exists && NoteDeferred(fd_, dir_, dev);
  if (deferred_ && ordered_) return wasWritten ? 0 : WriteOut(fd_);
  // Many new files on btrfs: see SyncAllTogether.
  if (deferred_ && btrfs_) return SyncAllTogether(fd_, dir_, dev, settled_);
  // A sync of the file system after the file was complete brought its data
  // and inode to the disk; what is left is its own write errors.
  if (deferred_ && settled_) return WriteOut(fd_);
  return ordered_ ? SyncData(fd_) : SyncAll(fd_);
}

int TReplaceFile::Commit(unsigned keep) {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  int e = 0;
  // Without Replace the name is never looked at: putting the file in place
  // refuses one that exists.
  std::optional<TOpenEntry> replaced;
  if (replace_) replaced.emplace(dir_, name_.constData());
  const bool exists = replaced && replaced->IsOpen();
  struct stat st {};
  if (exists) st = replaced->Stat();
  if (exists) {
    if (S_ISDIR(st.st_mode)) e = EISDIR;
    else e = TakeOver(*replaced, fd_, keep, hasOrigin_);
  }
  // FlushData's flush of the data alone leaves the inode to flush here.
  if (e == 0 && (!flushed_ || deferred_ || !ordered_)) e = WriteOutData(exists);
  TReplaced old = e == 0 && exists && !ordered_ ? HoldReplaced(dir_, name_.constData(), st) : TReplaced();
  int code = e != 0 ? WinErrorFromErrno(e) : PutInPlace();
  if (code == 0 && !ordered_ && !deferred_)
    if (int f = FlushRename(fd_, dir_)) code = WinErrorFromErrno(f);
  ReleaseReplaced(dir_, old, code == 0);
  if (code != 0) {
    Discard();
    return code;
  }
  ::close(fd_);
  fd_ = -1;
  flushed_ = false;
  // Where known without a call: copies of data, which learnt it from their origin.
  if (dev_ != 0) NoteNewFile(uint64_t(dev_), uint64_t(ino_));
  if (!deferred_ && ordered_) SyncFolder(dir_);
  deferred_ = false;
  settled_ = false;
  return 0;
}

int TReplaceFile::PutInPlace() {
  const char* target = name_.constData();
  if (!tempName_.isEmpty()) {
    int r = replace_ ? ::renameat(dir_, tempName_.constData(), dir_, target)
                     : RenameNoReplaceAt(dir_, tempName_.constData(), dir_, target);
    if (r != 0) return WinErrorFromErrno(errno);
    tempName_.clear();
    return 0;
  }
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
  if (::linkat(AT_FDCWD, self.constData(), dir_, target, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != EEXIST || !replace_) return WinErrorFromErrno(errno);
  // An anonymous file cannot replace a name: it gets one beside the target first.
  QByteArray beside;
  if (int code = LinkBeside(beside)) return code;
  if (::renameat(dir_, beside.constData(), dir_, target) != 0) {
    int code = WinErrorFromErrno(errno);
    ::unlinkat(dir_, beside.constData(), 0);
    return code;
  }
  return 0;
}

int TReplaceFile::LinkBeside(QByteArray& name) {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return WinErrorFromErrno(errno);
  const int e = LinkTempName(dir_, fd_, st, name);
  return e != 0 ? WinErrorFromErrno(e) : 0;
}

void TReplaceFile::SetTarget(const QString& target) {
  target_ = target;
  name_ = EncodeFileName(target);
  name_ = name_.mid(name_.lastIndexOf('/') + 1);
}

void TReplaceFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  flushed_ = false;
  deferred_ = false;
  settled_ = false;
  if (!tempName_.isEmpty() && dir_ >= 0) ::unlinkat(dir_, tempName_.constData(), 0);
  tempName_.clear();
}

int ReplaceFileBytes(const QString& path, const QByteArray& data, int mode, bool followLink) {
  TReplaceFile file;
  int code = file.Open(path, true, false, followLink);
  if (code != 0) return code;
  for (qsizetype done = 0; done < data.size();) {
    ssize_t n = ::write(file.Handle(), data.constData() + done, size_t(data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return WinErrorFromErrno(n < 0 ? errno : ENOSPC);
    done += n;
  }
  if (mode >= 0 && ::fchmod(file.Handle(), mode_t(mode)) != 0) return WinErrorFromErrno(errno);
  return file.Commit(mode >= 0 ? rkKeepAll & ~unsigned(rkMode) : rkKeepAll);
}

int ReplaceFileName(const QString& from, const QString& to, unsigned keep) {
  if (IsNetworkName(from) || IsNetworkName(to)) return ERROR_BAD_NETPATH;
  TPathAt source(from), target(to);
  if (source.Error()) return source.Error();
  if (target.Error()) return target.Error();
  const int fd = ::openat(source.Dir(), source.Name(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return WinErrorFromErrno(errno);
  int e = 0;
  const TOpenEntry replaced(target.Dir(), target.Name());
  const bool exists = replaced.IsOpen();
  const struct stat st = replaced.Stat();
  if (exists) {
    if (S_ISDIR(st.st_mode)) e = EISDIR;
    else e = TakeOver(replaced, fd, keep, true);
  }
  // As Commit does: where a name may reach the disk before what it names,
  // the file is whole on the disk first, the replaced one stays until the
  // rename is, and the rename is flushed with the file and its folder.
  const bool ordered = OrdersNamesAfterData(fd);
  if (e == 0) e = ordered ? SyncData(fd) : SyncAll(fd);
  TReplaced old = e == 0 && exists && !ordered ? HoldReplaced(target.Dir(), target.Name(), st) : TReplaced();
  if (e == 0 && ::renameat(source.Dir(), source.Name(), target.Dir(), target.Name()) != 0) e = errno;
  if (e == 0 && !ordered) e = FlushRename(fd, target.Dir());
  ReleaseReplaced(target.Dir(), old, e == 0);
  ::close(fd);
  if (e != 0) return WinErrorFromErrno(e);
  if (ordered) SyncFolder(target.Dir());
  return 0;
}
