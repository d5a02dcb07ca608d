#include "platform/deferred_flush.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/file_system_type.h"
#include "platform/spare_temps.h"
#include "platform/win_errors.h"

namespace {

// One open folder per file system that deferred commits wrote to, for its
// flush, and the first write error that a flush met.
struct TDeferredCommits {
  std::mutex mutex;
  std::map<dev_t, int> folders;  // guarded by mutex
  int error = 0;                 // a Windows code; guarded by mutex
};

TDeferredCommits& DeferredCommits() {
  // Never destroyed: a worker may still commit while the process ends.
  static TDeferredCommits* commits = new TDeferredCommits;
  return *commits;
}

// A journal whose commit failed while another flush was waiting for it
// leaves syncfs without an error, but refuses every change after: an
// anonymous file in the folder Fd shows it. EROFS or EIO then, else 0.
int JournalFailure(int fd) {
  const int probe = ::openat(fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe >= 0) {
    ::close(probe);
    return 0;
  }
  return errno == EROFS || errno == EIO ? errno : 0;
}

}  // namespace

bool NoteDeferred(int fd, int dir, dev_t& dev) {
  struct stat st;
  st.st_dev = dev;
  if (dev == 0 && ::fstat(fd, &st) != 0) return false;
  dev = st.st_dev;
  TDeferredCommits& commits = DeferredCommits();
  std::lock_guard lock(commits.mutex);
  if (commits.folders.count(st.st_dev)) return true;
  // Not on file systems in user space or of a server: their sync may wait on one.
  if (!OrdersNamesAfterData(fd) && !TakesParallelWrites(fd)) return false;
  const int dfd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat dst;
  if (dfd < 0) return false;
  if (::fstat(dfd, &dst) != 0 || dst.st_dev != st.st_dev) {
    ::close(dfd);
    return false;
  }
  commits.folders.emplace(st.st_dev, dfd);
  return true;
}

bool DeferredFlushDue(dev_t dev) {
  TDeferredCommits& commits = DeferredCommits();
  std::lock_guard lock(commits.mutex);
  return commits.folders.count(dev) != 0;
}

int FlushDeferredCommits(bool take) {
  RemoveSpareTemps();
  TDeferredCommits& commits = DeferredCommits();
  std::lock_guard lock(commits.mutex);
  for (const auto& [dev, fd] : commits.folders) {
    int e = ::syncfs(fd) == 0 ? 0 : errno;
    if (e == 0) e = JournalFailure(fd);
    if (e != 0 && commits.error == 0) commits.error = WinErrorFromErrno(e);
    ::close(fd);
  }
  commits.folders.clear();
  const int code = commits.error;
  if (take) commits.error = 0;
  return code;
}
