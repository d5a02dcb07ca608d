#include "platform/durable_delete.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/file_system_type.h"
#include "platform/name_codec.h"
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

// Keeps the file system of the folder Dir while a scope lives; what it
// needs. False (and nothing kept) outside a scope.
bool Keep(int dir, TDeletedOn& kept) {
  struct stat st;
  if (::fstat(dir, &st) != 0) return false;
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
    for (int i = 0, passes = on.inodesFirst ? 2 : 1; i < passes; ++i) {
      int r;
      while ((r = ::syncfs(on.fd)) != 0 && errno == EINTR) {
      }
      if (r != 0) {
        if (e == 0) e = errno;
        break;
      }
    }
  }
  CloseAll(d);
  return e == 0 ? 0 : WinErrorFromErrno(e);
}
