#include "platform/disk_flush.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/file_system_type.h"

int SyncData(int fd) {
  while (::fdatasync(fd) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

int SyncAll(int fd) {
  while (::fsync(fd) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

void SyncFolder(int dir) {
  int dfd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  (void)::fsync(dfd);
  ::close(dfd);
}

int SyncFolderChecked(int dir) {
  const int dfd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return errno;
  const int e = SyncAll(dfd);
  ::close(dfd);
  // Some file systems flush no folders (FUSE): their own flush then is all there is.
  return e == EINVAL ? 0 : e;
}

int WriteOut(int fd) {
  while (::sync_file_range(fd, 0, 0,
                           SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

int FlushRename(int fd, int dir) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) == 0 && uint64_t(fs.f_type) == FsMagicBtrfs) return SyncAll(fd);
  return SyncFolderChecked(dir);
}

namespace {

// The flushes of new files on one btrfs device that meet (SyncAllTogether).
struct TSyncTogether {
  std::mutex mutex;
  std::condition_variable done;
  uint64_t started = 0, finished = 0;  // syncfs calls; guarded by mutex
  bool running = false;                // guarded by mutex
  int flushing = 0;                    // flushes under way; guarded by mutex
};

TSyncTogether& SyncTogetherOf(dev_t dev) {
  static std::mutex mutex;
  // Never destroyed: a worker may still flush while the process ends.
  static auto* groups = new std::map<dev_t, TSyncTogether>;
  std::lock_guard lock(mutex);
  return (*groups)[dev];
}

// Waits until a syncfs of the file system of the folder Dir has run that
// started after this call; runs it when none runs. Called with G's mutex held.
void AwaitSyncAfterNow(TSyncTogether& g, std::unique_lock<std::mutex>& lock, int dir) {
  const uint64_t wanted = g.started + 1;
  while (g.finished < wanted) {
    if (g.running) {
      g.done.wait(lock);
      continue;
    }
    g.running = true;
    const uint64_t mine = ++g.started;
    lock.unlock();
    // Its result does not matter: the fsync after it decides.
    const int dfd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      (void)::syncfs(dfd);
      ::close(dfd);
    }
    lock.lock();
    g.running = false;
    g.finished = mine;
    g.done.notify_all();
  }
}

}  // namespace

int SyncAllTogether(int fd, int dir, dev_t dev, bool settled) {
  TSyncTogether& g = SyncTogetherOf(dev);
  std::unique_lock lock(g.mutex);
  if (!settled && (g.flushing > 0 || g.running)) AwaitSyncAfterNow(g, lock, dir);
  ++g.flushing;
  lock.unlock();
  const int e = SyncAll(fd);
  lock.lock();
  --g.flushing;
  return e;
}
