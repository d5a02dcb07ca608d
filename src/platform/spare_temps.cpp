#include "platform/spare_temps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/disk_flush.h"
#include "platform/file_lock.h"
#include "platform/temp_names.h"

namespace {

struct TSpareFolder {
  dev_t dev = 0;
  ino_t ino = 0;
  int dir = -1;  // a descriptor of our own
  std::vector<std::pair<int, QByteArray>> files;  // each open, with its name
  size_t next = 2;                                // the next batch's size
  size_t taken = 0;                               // files taken in this folder
};
constexpr size_t kMostSpares = 32;
constexpr size_t kSpareFolders = 2;

struct TSpareTemps {
  std::mutex mutex;
  std::vector<TSpareFolder> folders;  // guarded by mutex; the one used last at the end
};

TSpareTemps& SpareTemps() {
  // Never destroyed: a worker may still open a file while the process ends.
  static auto* spares = new TSpareTemps;
  return *spares;
}

// Removes F's spares; the folder keeps its times (a run may have set them).
void RemoveSpares(TSpareFolder& f) {
  struct stat st;
  const bool known = !f.files.empty() && ::fstat(f.dir, &st) == 0;
  for (auto& [fd, name] : f.files) {
    ::unlinkat(f.dir, name.constData(), 0);
    ::close(fd);
  }
  f.files.clear();
  if (known) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::futimens(f.dir, times);
  }
  if (f.dir >= 0) ::close(f.dir);
  f.dir = -1;
}

// Count empty files in F's folder, made as CreateTemp makes one with
// FlushFirst, with three waits for the disk in all; an errno.
int MakeSpares(TSpareFolder& f, size_t count) {
  std::vector<int> fds;
  for (size_t i = 0; i < count; ++i) {
    const int fd = ::openat(f.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) break;
    (void)LockWholeFile(fd);
    fds.push_back(fd);
  }
  if (fds.empty()) return errno;
  // The files on the disk before their names, their names before their
  // links: a syncfs brings everything written before it there.
  int e = ::syncfs(f.dir) == 0 ? 0 : errno;
  std::vector<QByteArray> names;
  for (int fd : fds) {
    struct stat st;
    QByteArray name;
    if (e == 0) e = ::fstat(fd, &st) == 0 ? LinkTempName(f.dir, fd, st, name) : errno;
    names.push_back(name);
  }
  if (e == 0) e = SyncFolderChecked(f.dir);
  if (e == 0 && ::syncfs(f.dir) != 0) e = errno;
  for (size_t i = 0; i < fds.size(); ++i) {
    if (e == 0) {
      f.files.emplace_back(fds[i], names[i]);
      continue;
    }
    if (!names[i].isEmpty()) ::unlinkat(f.dir, names[i].constData(), 0);
    ::close(fds[i]);
  }
  return e;
}

}  // namespace

int TakeSpareTemp(int dir, QByteArray& name) {
  struct stat st;
  if (::fstat(dir, &st) != 0) return -1;
  TSpareTemps& spares = SpareTemps();
  std::lock_guard lock(spares.mutex);
  auto& folders = spares.folders;
  auto it = std::find_if(folders.begin(), folders.end(),
                         [&](const TSpareFolder& f) { return f.dev == st.st_dev && f.ino == st.st_ino; });
  if (it == folders.end()) {
    TSpareFolder f;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.dir = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (f.dir < 0) return -1;
    if (folders.size() >= kSpareFolders) {
      RemoveSpares(folders.front());
      folders.erase(folders.begin());
    }
    if (!folders.empty()) f.next = std::clamp<size_t>(folders.back().taken, 2, kMostSpares);
    folders.push_back(std::move(f));
    it = folders.end() - 1;
  }
  TSpareFolder& f = *it;
  if (f.files.empty()) {
    if (const int e = MakeSpares(f, f.next)) {
      errno = e;
      return -1;
    }
    f.next = std::min(f.next * 2, kMostSpares);
  }
  const auto [fd, spare] = f.files.back();
  f.files.pop_back();
  ++f.taken;
  name = spare;
  return fd;
}

void RemoveSpareTemps() {
  TSpareTemps& spares = SpareTemps();
  std::lock_guard lock(spares.mutex);
  for (TSpareFolder& f : spares.folders) RemoveSpares(f);
  spares.folders.clear();
}
