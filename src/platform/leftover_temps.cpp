#include "platform/leftover_temps.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <vector>

#include <QList>

#include "platform/archive_ledger.h"
#include "platform/file_lock.h"
#include "platform/journal_file.h"
#include "platform/name_codec.h"
#include "platform/parent_folder.h"
#include "platform/path_at.h"
#include "platform/temp_names.h"

namespace {

// Removes the file Name of the open folder Dir when it is still the regular
// file Dev and Ino say (0: any), and unused: it goes while its lock is held
// here, and only while its name still holds the file locked, so a file
// being made (CreateTemp) is never taken.
void RemoveLeftover(int dir, const QByteArray& name, dev_t dev, ino_t ino) {
  const int fd = ::openat(dir, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st, now;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (ino == 0 || (st.st_dev == dev && st.st_ino == ino)) &&
      LockWholeFile(fd) && ::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == st.st_dev && now.st_ino == st.st_ino)
    ::unlinkat(dir, name.constData(), 0);
  ::close(fd);
}

// One line a file: device, inode (0 0: not known yet) and the hex bytes of
// its folder and of its name.
const char kTempJournalPrefix[] = "temporaries-";
constexpr off_t kTempJournalCompact = 1 << 20;

QByteArray TempJournalDir() {
  return FolderOfPath(EncodeFileName(DefaultArchiveLedgerFile())) + "/temporaries";
}

struct TTempJournal {
  std::mutex mutex;
  int fd = -1;       // guarded by mutex
  pid_t owner = 0;   // the process fd belongs to
  off_t size = 0;
  QByteArray path;   // of fd
  std::atomic<bool> swept{false};  // this process took up the orphans (a fork forgets it)
};

TTempJournal& TempJournal() {
  // Never destroyed: a worker may still write while the process ends.
  static TTempJournal* journal = new TTempJournal;
  return *journal;
}

bool ParseTempRecord(const QByteArray& line, dev_t& dev, ino_t& ino, QByteArray& folder, QByteArray& name) {
  const QList<QByteArray> f = line.split(' ');
  if (f.size() != 4) return false;
  bool okDev = false, okIno = false;
  dev = dev_t(f[0].toULongLong(&okDev));
  ino = ino_t(f[1].toULongLong(&okIno));
  folder = QByteArray::fromHex(f[2]);
  name = QByteArray::fromHex(f[3]);
  return okDev && okIno && folder.startsWith('/') && IsOurTempName(name);
}

// Keeps of the journal Fd the records whose file still has its name: the
// others were put in place or removed long ago.
void CompactTempJournal(int fd, off_t& size) {
  QByteArray data(qsizetype(size), Qt::Uninitialized);
  const ssize_t got = ::pread(fd, data.data(), size_t(size), 0);
  if (got < 0) return;
  data.truncate(got);
  QByteArray kept;
  for (const QByteArray& line : data.split('\n')) {
    dev_t dev;
    ino_t ino;
    QByteArray folder, name;
    struct stat st;
    if (ParseTempRecord(line, dev, ino, folder, name) &&
        ::lstat((folder + '/' + name).constData(), &st) == 0 && (ino == 0 || st.st_ino == ino))
      kept += line + '\n';
  }
  if (::pwrite(fd, kept.constData(), size_t(kept.size()), 0) == kept.size() && ::ftruncate(fd, kept.size()) == 0)
    size = kept.size();
}

// At the end of the process: its journal goes when every file it names
// has been put in place or removed; else it stays for the next run's sweep.
void DropSettledTempJournal() {
  TTempJournal& j = TempJournal();
  std::lock_guard lock(j.mutex);
  if (j.fd < 0 || j.owner != ::getpid()) return;
  CompactTempJournal(j.fd, j.size);
  if (j.size != 0) return;
  ::unlink(j.path.constData());
  ::close(j.fd);
  j.fd = -1;
}

// A leftover of the guard's form in the folder Dir: a file no writer holds,
// or an empty folder a cut left before MakeNewFolder named it. True when gone.
bool RemoveLeftoverAt(int dir, const QByteArray& name) {
  struct stat st;
  if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    return ::unlinkat(dir, name.constData(), AT_REMOVEDIR) == 0;
  RemoveLeftover(dir, name, 0, 0);
  return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace

void NoteTemp(int dir, const QByteArray& name, dev_t dev, ino_t ino) {
  char buf[PATH_MAX];
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(dir);
  const ssize_t n = ::readlink(self.constData(), buf, sizeof buf);
  if (n <= 0 || buf[0] != '/') return;
  const QByteArray line = QByteArray::number(qulonglong(dev)) + ' ' + QByteArray::number(qulonglong(ino)) + ' ' +
                          QByteArray(buf, n).toHex() + ' ' + name.toHex() + '\n';
  TTempJournal& j = TempJournal();
  std::lock_guard lock(j.mutex);
  if (j.owner != ::getpid()) {
    // A forked child keeps a journal of its own.
    if (j.fd >= 0) ::close(j.fd);
    j.fd = -1;
    j.owner = ::getpid();
    const QByteArray folder = TempJournalDir();
    for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
      (void)::mkdir((slash < 0 ? folder : folder.left(slash)).constData(), 0700);
      if (slash < 0) break;
    }
    for (int attempt = 0; attempt < 100 && j.fd < 0; ++attempt) {
      j.path = folder + '/' + kTempJournalPrefix + RandomTag();
      j.fd = ::open(j.path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (j.fd < 0 && errno != EEXIST) break;
    }
    if (j.fd >= 0 && !LockWholeFile(j.fd)) {
      ::close(j.fd);
      j.fd = -1;
    }
    j.size = 0;
    static const bool atExit = std::atexit(DropSettledTempJournal) == 0;
    (void)atExit;
  }
  if (j.fd < 0) return;
  if (j.size > kTempJournalCompact) CompactTempJournal(j.fd, j.size);
  if (::pwrite(j.fd, line.constData(), size_t(line.size()), j.size) == line.size()) j.size += line.size();
}

void SweepOrphanTemps() {
  TTempJournal& j = TempJournal();
  // Asked at every guard's opening: no system call (getpid) for it.
  static const bool registered = ::pthread_atfork(nullptr, nullptr, [] { TempJournal().swept.store(false); }) == 0;
  (void)registered;
  if (j.swept.exchange(true)) return;
  for (const auto& journal : TJournalFile::TakeOrphans(DecodeFileName(TempJournalDir()),
                                                       QString::fromLatin1(kTempJournalPrefix))) {
    for (const QByteArray& line : journal->Data().split('\n')) {
      dev_t dev;
      ino_t ino;
      QByteArray folder, name;
      if (!ParseTempRecord(line, dev, ino, folder, name)) continue;
      const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0) continue;
      RemoveLeftover(dir, name, dev, ino);
      ::close(dir);
    }
    journal->Remove();
  }
}

bool RemoveLeftoverTemp(const QString& path) {
  const QByteArray bytes = EncodeFileName(path);
  if (!IsTempFileName(bytes.mid(bytes.lastIndexOf('/') + 1))) return false;
  TPathAt at(bytes);
  return at.Error() == 0 && RemoveLeftoverAt(at.Dir(), at.Name());
}

int RemoveLeftoverTemps(int dir) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return 0;
  }
  std::vector<QByteArray> found;
  while (const struct dirent* e = ::readdir(d)) {
    const bool kind = e->d_type == DT_REG || e->d_type == DT_DIR || e->d_type == DT_UNKNOWN;
    if (kind && IsSealedTempName(QByteArray(e->d_name))) found.emplace_back(e->d_name);
  }
  int removed = 0;
  const uid_t self = ::geteuid();
  for (const QByteArray& name : found) {
    struct stat st;
    if (::fstatat(::dirfd(d), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == self)
      removed += RemoveLeftoverAt(::dirfd(d), name);
  }
  ::closedir(d);
  return removed;
}
