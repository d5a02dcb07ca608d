#include "platform/durable_delete.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/file_lock.h"
#include "platform/file_system_type.h"
#include "platform/name_codec.h"
#include "platform/spare_files.h"
#include "platform/temp_names.h"
#include "platform/win_errors.h"

namespace {

// A file system deletions were made on: a folder of it to flush it by (-1
// where it is not flushed), and whether its deleted inodes go to the disk
// first (ext without a journal).
struct TDeletedOn {
  int fd = -1;
  bool inodesFirst = false;
};

struct TDeletions {
  std::mutex mutex;
  int scopes = 0;                       // guarded by mutex
  std::map<dev_t, TDeletedOn> systems;  // guarded by mutex
};

TDeletions& Deletions() {
  // Never destroyed: a worker may still delete while the process ends.
  static TDeletions* deletions = new TDeletions;
  return *deletions;
}

void CloseAll(TDeletions& d) {
  for (const auto& [dev, on] : d.systems)
    if (on.fd >= 0) ::close(on.fd);
  d.systems.clear();
}

// Keeps the file system of the folder Dir (its status St) while a scope
// lives; what it needs. False (and nothing kept) outside a scope.
bool Keep(int dir, const struct stat& st, TDeletedOn& kept) {
  TDeletions& d = Deletions();
  std::lock_guard lock(d.mutex);
  if (d.scopes == 0) return false;
  const auto found = d.systems.find(st.st_dev);
  if (found != d.systems.end()) {
    kept = found->second;
    return true;
  }
  TDeletedOn on;
  // File systems in user space or of a server are left to themselves: their
  // sync may wait on one.
  if (TakesParallelWrites(dir)) {
    on.fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statfs fs;
    on.inodesFirst = ::fstatfs(dir, &fs) == 0 && uint64_t(fs.f_type) == FsMagicExt && !OrdersNamesAfterData(dir);
  }
  d.systems.emplace(st.st_dev, on);
  kept = on;
  return true;
}

bool Keep(int dir, TDeletedOn& kept) {
  struct stat st;
  return ::fstat(dir, &st) == 0 && Keep(dir, st, kept);
}

// Syncs the file system of Fd (twice where inodes go first: see Flush); an errno.
int SyncFileSystem(int fd, bool inodesFirst) {
  for (int i = 0, passes = inodesFirst ? 2 : 1; i < passes; ++i) {
    int r;
    while ((r = ::syncfs(fd)) != 0 && errno == EINTR) {
    }
    if (r != 0) return errno;
  }
  return 0;
}

}  // namespace

void NoteDeletion(int dir) {
  TDeletedOn kept;
  (void)Keep(dir, kept);
}

void NoteDeletionAt(const QString& path) {
  const int fd = ::open(EncodeFileName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  NoteDeletion(fd);
  ::close(fd);
}

int RemoveEntryDurably(int dir, const char* name, bool folder) {
  const int flags = folder ? AT_REMOVEDIR : 0;
  TDeletedOn on;
  if (!Keep(dir, on) || !on.inodesFirst) return ::unlinkat(dir, name, flags) == 0 ? 0 : errno;
  // The inode is held open across the unlink and written out without links
  // (a file's emptied too) before the folder's block without its entry
  // goes: that waits for the scope's flush.
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  int fd = -1;
  if (folder && S_ISDIR(st.st_mode)) {
    fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else if (!folder && S_ISREG(st.st_mode)) {
    // Never a pipe or device put there since: nonblocking, and checked.
    const int open = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd = ::openat(dir, name, O_RDWR | open);
    if (fd < 0) fd = ::openat(dir, name, O_RDONLY | open);
    struct stat now;
    if (fd >= 0 && (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode))) {
      ::close(fd);
      fd = -1;
    }
  }
  // A file made since the mount flushes its folder with its first flush,
  // entries and all: that one comes before the unlink, so that the flush
  // after it writes the inode alone.
  if (fd >= 0) (void)::fsync(fd);
  if (::unlinkat(dir, name, flags) != 0) {
    const int e = errno;
    if (fd >= 0) ::close(fd);
    return e;
  }
  if (fd >= 0) {
    struct stat now;
    if (!folder && ::fstat(fd, &now) == 0 && now.st_nlink == 0) (void)::ftruncate(fd, 0);
    (void)::fsync(fd);  // a failure shows in the scope's flush
    ::close(fd);
  }
  return 0;
}

TDurableDeletions::TDurableDeletions() {
  TDeletions& d = Deletions();
  std::lock_guard lock(d.mutex);
  ++d.scopes;
}

TDurableDeletions::~TDurableDeletions() {
  TDeletions& d = Deletions();
  std::lock_guard lock(d.mutex);
  if (--d.scopes == 0) CloseAll(d);
}

int TDurableDeletions::Flush() {
  TDeletions& d = Deletions();
  std::lock_guard lock(d.mutex);
  int e = 0;
  for (const auto& [dev, on] : d.systems) {
    if (on.fd < 0) continue;
    // Ext without a journal writes the inodes a sync made dirty after the
    // disk's flush that ends it: a second sync brings them down too.
    const int r = SyncFileSystem(on.fd, on.inodesFirst);
    if (e == 0) e = r;
  }
  CloseAll(d);
  return e == 0 ? 0 : WinErrorFromErrno(e);
}

void TDeletionBatch::Remove(int dir, const char* name, TDone done) {
  struct stat folder;
  TDeletedOn on;
  if (::fstat(dir, &folder) != 0 || !Keep(dir, folder, on) || !on.inodesFirst || on.fd < 0) {
    done(RemoveEntryDurably(dir, name, false));
    return;
  }
  if (!entries_.empty() && folder.st_dev != dev_) Finish();
  if (entries_.empty()) {
    // Each file and folder of a batch is held open until it is done.
    room_ = std::min<size_t>(SpareOpenFiles(64) / 2, 2048);
    dev_ = folder.st_dev;
    if (flushFd_ >= 0) ::close(flushFd_);
    flushFd_ = ::fcntl(on.fd, F_DUPFD_CLOEXEC, 0);
    if (flushFd_ < 0) room_ = 0;
  }
  // Only a regular file of one name, this process's to write, waits for the
  // batch; anything else goes as one deletion does.
  const int fd = room_ > folders_.size() + entries_.size() + 1
                     ? ::openat(dir, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                     : -1;
  struct stat st;
  QByteArray temp;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_dev != dev_ ||
      !LockWholeFile(fd) || LinkTempName(dir, fd, st, temp) != 0) {
    if (fd >= 0) ::close(fd);
    done(RemoveEntryDurably(dir, name, false));
    return;
  }
  auto held = folders_.find({folder.st_dev, folder.st_ino});
  if (held == folders_.end()) {
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
      const int e = errno;
      (void)::unlinkat(dir, temp.constData(), 0);
      ::close(fd);
      done(e);
      return;
    }
    held = folders_.emplace(std::pair{folder.st_dev, folder.st_ino}, copy).first;
  }
  entries_.push_back({held->second, QByteArray(name), std::move(temp), fd, std::move(done)});
  if (entries_.size() + folders_.size() + 1 >= room_) Finish();
}

void TDeletionBatch::Finish() {
  if (entries_.empty()) return;
  std::vector<int> errors(entries_.size(), 0);
  // The second names on the disk, then the first ones gone: at no flush
  // point is a file without a name.
  const int e = SyncFileSystem(flushFd_, true);
  for (size_t i = 0; i < entries_.size(); ++i) {
    TEntry& t = entries_[i];
    struct stat st, now;
    if (e != 0) errors[i] = e;
    else if (::fstat(t.fd, &st) != 0 || ::fstatat(t.dir, t.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
      errors[i] = errno;
    // Another file took the name since: it stays.
    else if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) errors[i] = ESTALE;
    else if (::unlinkat(t.dir, t.name.constData(), 0) != 0) errors[i] = errno;
  }
  // A file that only its second name names is emptied, and loses that name
  // once it is empty on the disk; one that a failure left named, or that
  // got another name since, keeps its data and just loses the second name.
  std::vector<bool> emptied(entries_.size(), false);
  for (size_t i = 0; i < entries_.size(); ++i) {
    struct stat st;
    emptied[i] = e == 0 && ::fstat(entries_[i].fd, &st) == 0 && st.st_nlink == 1 && ::ftruncate(entries_[i].fd, 0) == 0;
  }
  const int flushed = e == 0 ? SyncFileSystem(flushFd_, true) : e;
  for (size_t i = 0; i < entries_.size(); ++i) {
    TEntry& t = entries_[i];
    struct stat st, now;
    // A file that did not reach the disk empty keeps the second name: the
    // next run removes it as a cut run's leftover.
    const bool drop = emptied[i] ? flushed == 0 : ::fstat(t.fd, &st) == 0 && st.st_nlink > 1;
    if (drop && ::fstat(t.fd, &st) == 0 && ::fstatat(t.dir, t.temp.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      (void)::unlinkat(t.dir, t.temp.constData(), 0);
    ::close(t.fd);
  }
  for (const auto& [key, fd] : folders_) ::close(fd);
  folders_.clear();
  ::close(flushFd_);
  flushFd_ = -1;
  // The results last: a caller may go on in the folders.
  std::vector<TEntry> done;
  done.swap(entries_);
  for (size_t i = 0; i < done.size(); ++i) done[i].done(errors[i]);
}

TDeletionBatch::~TDeletionBatch() {
  Finish();
  if (flushFd_ >= 0) ::close(flushFd_);
}
