#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <climits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "platform/archive_ledger.h"
#include "platform/file_attributes.h"
#include "platform/file_system_type.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

namespace {

const char kPrefix[] = ".vaultkeep-";
const char kSuffix[] = ".tmp";

QByteArray RandomTag() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 gen;
  thread_local pid_t seededIn = 0;
  // A forked child would otherwise draw the same names as its parent.
  if (seededIn != ::getpid()) {
    gen.seed(std::random_device{}());
    seededIn = ::getpid();
  }
  QByteArray s(6, '0');
  for (char& c : s) c = kChars[gen() % (sizeof kChars - 1)];
  return s;
}

// ".vaultkeep-" [purpose "-"] six letters or digits ".tmp": our own names.
bool IsOurTempName(const QByteArray& name) {
  if (!name.startsWith(kPrefix) || !name.endsWith(kSuffix)) return false;
  QByteArray mid = name.mid(qsizetype(sizeof kPrefix - 1));
  mid.chop(qsizetype(sizeof kSuffix - 1));
  const qsizetype dash = mid.indexOf('-');
  if (dash >= 0) {
    for (char c : mid.left(dash))
      if (c < 'a' || c > 'z') return false;
    mid = mid.mid(dash + 1);
  }
  if (mid.size() != 6) return false;
  for (char c : mid)
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) return false;
  return true;
}

// A write lock on the whole file, held while the descriptor is open: it tells
// a file in use from a killed run's leftover.
bool LockFile(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return ".";
  return slash == 0 ? QByteArray("/") : path.left(slash);
}

// Removes the file Name of the open folder Dir when it is still the regular
// file Dev and Ino say (0: any), and unused: it goes while its lock is held
// here, and only while its name still holds the file locked, so a file
// being made (CreateTemp) is never taken.
void RemoveLeftover(int dir, const QByteArray& name, dev_t dev, ino_t ino) {
  const int fd = ::openat(dir, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st, now;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (ino == 0 || (st.st_dev == dev && st.st_ino == ino)) &&
      LockFile(fd) && ::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == st.st_dev && now.st_ino == st.st_ino)
    ::unlinkat(dir, name.constData(), 0);
  ::close(fd);
}

// The named temporary files of a process are recorded in a journal of its
// own in the user's state folder, locked while the process lives. A file of
// someone else's that merely has a name of our form is never named there,
// so only what a killed run left is ever removed.
//
// One line a file: device, inode (0 0: not known yet) and the hex bytes of
// its folder and of its name.
const char kTempJournalPrefix[] = "temporaries-";
constexpr off_t kTempJournalCompact = 1 << 20;

QByteArray TempJournalDir() {
  return FolderOf(EncodeFileName(DefaultArchiveLedgerFile())) + "/temporaries";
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

// Records the temporary file Name in the open folder Dir (Dev and Ino: the
// file, 0 when it is not made yet).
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
    if (j.fd >= 0 && !LockFile(j.fd)) {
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

// Removes, once per process, the temporary files that the journals of
// processes that ended before them name.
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

// True when nobody but the running user and root may change the link Link
// (lstat) in its folder: both belong to one of them, and a folder that others
// may write to keeps them from renaming entries (sticky).
bool TrustedLink(const struct stat& link, const QByteArray& folder) {
  const uid_t self = ::geteuid();
  struct stat dir;
  if (::stat(folder.constData(), &dir) != 0) return false;
  auto ours = [self](uid_t uid) { return uid == self || uid == 0; };
  return ours(link.st_uid) && ours(dir.st_uid) && ((dir.st_mode & 022) == 0 || (dir.st_mode & S_ISVTX) != 0);
}

// The file that Path leads to through its symbolic links, in Real; Path
// itself when it is no link or lies in a confined tree (never followed
// there). Each link on the way is followed only when another user cannot
// have put it there (TrustedLink); else ERROR_STOPPED_ON_SYMLINK. A Windows
// code.
int ResolveLink(const QByteArray& path, QByteArray& real) {
  real = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    TPathAt at(real);
    if (at.Error() || at.Confined() || ::fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode))
      break;
    if (hops >= 40) return ERROR_CANT_RESOLVE_FILENAME;
    const QByteArray folder = FolderOf(real);
    if (!TrustedLink(st, folder)) return ERROR_STOPPED_ON_SYMLINK;
    QByteArray to(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(at.Dir(), at.Name(), to.data(), size_t(to.size()));
    if (n <= 0 || n >= to.size()) return n < 0 ? WinErrorFromErrno(errno) : ERROR_CANT_RESOLVE_FILENAME;
    to.truncate(n);
    real = to.startsWith('/') ? to : (folder == "/" ? folder : folder + '/') + to;
  }
  // The folder by its real name, as the target is reported.
  if (real != path) {
    const QByteArray name = real.mid(real.lastIndexOf('/') + 1);
    if (char* dir = ::realpath(FolderOf(real).constData(), nullptr)) {
      const QByteArray folder(dir);
      ::free(dir);
      real = (folder == "/" ? folder : folder + '/') + name;
    }
  }
  return 0;
}

// The folder that holds Path, open (O_PATH), and Path's last part in Name;
// -1 with errno.
int OpenFolderOf(const QByteArray& path, QByteArray& name) {
  name = path.mid(path.lastIndexOf('/') + 1);
  return OpenFolderAt(DecodeFileName(FolderOf(path)));
}

// The file's data and size on disk (what a name needs before it appears);
// an errno, 0 on success.
int SyncData(int fd) {
  while (::fdatasync(fd) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

// The file's data and all of its inode on disk; an errno.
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

// SyncFolder that tells whether the folder reached the disk; an errno.
int SyncFolderChecked(int dir) {
  const int dfd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return errno;
  const int e = SyncAll(dfd);
  ::close(dfd);
  // Some file systems flush no folders (FUSE): their own flush then is all there is.
  return e == EINVAL ? 0 : e;
}

// Gives the file Fd (its status St) a new name of the guard's form in the
// folder Dir (Name receives it) and records it; an errno.
int LinkTempName(int dir, int fd, const struct stat& st, QByteArray& name) {
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = kPrefix + RandomTag() + kSuffix;
    if (::linkat(AT_FDCWD, self.constData(), dir, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
      NoteTemp(dir, name, st.st_dev, st.st_ino);
      return 0;
    }
    if (errno != EEXIST) break;
  }
  const int e = errno;
  name.clear();
  return e;
}

// The magic number of the file system Fd lies on; 0 when unknown.
uint64_t FsMagicOf(int fd) {
  struct statfs fs;
  return ::fstatfs(fd, &fs) == 0 ? uint64_t(fs.f_type) : 0;
}

// Whether Fd lies on an ext file system (ext2, ext3 or ext4).
bool OnExt(int fd) { return FsMagicOf(fd) == FsMagicExt; }

// The bits of a shared folder's WriteOrder.
constexpr int kOrdered = 1;  // OrdersNamesAfterData
constexpr int kOnExt = 2;    // OnExt
constexpr int kOnBtrfs = 4;  // btrfs
int WriteOrderOf(int dir) {
  const uint64_t magic = FsMagicOf(dir);
  return (OrdersNamesAfterData(dir) ? kOrdered : 0) | (magic == FsMagicExt ? kOnExt : 0) |
         (magic == FsMagicBtrfs ? kOnBtrfs : 0);
}

// A named temporary file (Name receives it) in the folder Dir with the mode
// Mode, locked, for ext without a journal: there a new file's inode, its
// name and its data reach the disk in any order, and the check stops for a
// hand at a file with data but no name, or at a name whose inode was never
// written. So the file is made anonymous and flushed while empty, then
// named, the name flushed, and the file flushed once more: a power cut
// leaves at most a name of a file without links or an empty file without a
// name, which the check removes by itself, and data goes only into a file
// whose name is on the disk. -1 with errno; EOPNOTSUPP where the file
// system makes no anonymous files.
int CreateNamedAfterFlush(int dir, int flags, mode_t mode, QByteArray& name) {
  name.clear();
  const int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | flags, mode);
  if (fd < 0) return -1;
  (void)LockFile(fd);
  struct stat st;
  int e = ::fstat(fd, &st) == 0 ? SyncAll(fd) : errno;
  if (e == 0) e = LinkTempName(dir, fd, st, name);
  if (e == 0) e = SyncFolderChecked(dir);
  if (e == 0) e = SyncAll(fd);
  if (e == 0) return fd;
  if (!name.isEmpty()) ::unlinkat(dir, name.constData(), 0);
  name.clear();
  ::close(fd);
  errno = e;
  return -1;
}

// Named temporary files made ahead on ext without a journal, for the folder
// whose new files a run is making: each made alone (CreateNamedAfterFlush)
// waits for the disk three times; made together, a batch shares those
// waits. The first batch of a folder is as large as the number of files
// the folder used before took (folders of a tree tend to be alike), at
// least 2, and each next one twice as large, up to kMostSpares. Each is empty, private (0600), locked, recorded
// and on the disk with its name, as CreateNamedAfterFlush leaves it. The
// spares of the two folders used last are kept; those of a folder left
// behind, and all at RemoveSpareTemps, are removed.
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

// Count empty files in F's folder, made as CreateNamedAfterFlush makes one,
// with three waits for the disk in all; an errno.
int MakeSpares(TSpareFolder& f, size_t count) {
  std::vector<int> fds;
  for (size_t i = 0; i < count; ++i) {
    const int fd = ::openat(f.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) break;
    (void)LockFile(fd);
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

// A spare file for a new file in the folder Dir (Name receives its name), or
// -1 with errno when none can be made.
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

// An anonymous file in the folder Dir with the mode Anonymous, or where the
// file system has none a named one (Name receives it) with the mode Named.
// A named file is locked, an anonymous one only with LockAnonymous: nobody
// else reaches it before it has a name. With FlushFirst a named file is
// made by CreateNamedAfterFlush where the file system allows. -1 with errno
// on failure.
int CreateTemp(int dir, const QByteArray& purpose, int flags, mode_t anonymous, mode_t named, QByteArray& name,
               bool lockAnonymous = true, bool anonymousOk = true, bool flushFirst = false) {
  name.clear();
  SweepOrphanTemps();
  int fd = -1;
  if (!anonymousOk && flushFirst) {
    fd = CreateNamedAfterFlush(dir, flags, named, name);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  }
  if (anonymousOk) {
    fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | flags, anonymous);
  } else {
    errno = EOPNOTSUPP;
  }
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    const QByteArray base = kPrefix + (purpose.isEmpty() ? QByteArray() : purpose + '-');
    for (int attempt = 0; attempt < 100; ++attempt) {
      name = base + RandomTag() + kSuffix;
      fd = ::openat(dir, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | flags, named);
      if (fd < 0 && errno != EEXIST) break;
      if (fd < 0) continue;
      // A sweep may take the file for a leftover before it is locked: then
      // it is locked by the sweep, or gone by the time it is locked here.
      const bool locked = LockFile(fd);
      if (!locked && errno != EAGAIN && errno != EACCES) return fd;  // no locks on this file system
      struct stat mine, now;
      if (locked) {
        if (::fstat(fd, &mine) != 0 || ::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
          const int e = errno;
          ::close(fd);
          if (e == ENOENT) continue;
          name.clear();
          errno = e;
          return -1;
        }
        if (now.st_dev == mine.st_dev && now.st_ino == mine.st_ino) {
          // Unless it is removed at once, a killed run may leave it.
          if (purpose.isEmpty()) NoteTemp(dir, name, mine.st_dev, mine.st_ino);
          return fd;
        }
      }
      ::close(fd);
      fd = -1;
      errno = EEXIST;
    }
    name.clear();
    return -1;
  }
  if (fd >= 0 && lockAnonymous) (void)LockFile(fd);
  return fd;
}

// The entry Name of the open folder Dir as a path, for calls without an *at form.
QByteArray EntryPath(int dir, const QByteArray& name) {
  return "/proc/self/fd/" + QByteArray::number(dir) + '/' + name;
}

// Copies one extended attribute of Path onto Fd; an errno, 0 also when Path has none.
int CopyXattrTo(const QByteArray& path, const char* attr, int fd) {
  ssize_t len = ::lgetxattr(path.constData(), attr, nullptr, 0);
  if (len < 0) return errno == ENODATA || errno == EOPNOTSUPP ? 0 : errno;
  std::vector<char> value(size_t(len) + 1);
  len = ::lgetxattr(path.constData(), attr, value.data(), value.size());
  if (len < 0) return errno == ENODATA ? 0 : errno;
  if (::fsetxattr(fd, attr, value.data(), size_t(len), 0) != 0) return errno;
  return 0;
}

// Errors of a file system that keeps no owners or modes (FAT, FUSE, some
// network mounts): the file then keeps the mode it was made with.
bool NoOwnersHere(int e) { return e == EPERM || e == EOPNOTSUPP || e == EINVAL || e == ENOSYS; }

// The effective user. A run never changes it; a forked child may (it drops
// privileges before it works), so a fork forgets it.
uid_t EffectiveUid() {
  static std::atomic<long long> cached{-1};
  static const bool registered = ::pthread_atfork(nullptr, nullptr, [] { cached.store(-1); }) == 0;
  (void)registered;
  long long uid = cached.load(std::memory_order_relaxed);
  if (uid < 0) {
    uid = ::geteuid();
    cached.store(uid, std::memory_order_relaxed);
  }
  return uid_t(uid);
}

// Mode, owner, ACL and user.* attributes of the file Old onto Fd, as Keep
// says, when Old may pass them on: it belongs to the running user or to the
// new file's owner. A file planted by anyone else passes on nothing. With
// Narrow the mode taken over is no wider than Fd's own.
int TakeOver(const QByteArray& old, const struct stat& st, int fd, unsigned keep, bool narrow) {
  struct stat mine;
  if (::fstat(fd, &mine) != 0) return errno;
  if (st.st_uid != EffectiveUid() && st.st_uid != mine.st_uid) return 0;
  // chown clears set-id bits, so it goes first.
  if ((keep & rkOwner) && ::fchown(fd, st.st_uid, st.st_gid) != 0 && !NoOwnersHere(errno)) return errno;
  if (keep & rkAcl) {
    // An old file without an ACL leaves none that the folder's default gave the new one.
    const char* acl = "system.posix_acl_access";
    if (::lgetxattr(old.constData(), acl, nullptr, 0) < 0 && errno == ENODATA) {
      if (::fremovexattr(fd, acl) != 0 && errno != ENODATA && errno != EOPNOTSUPP) return errno;
    } else if (int e = CopyXattrTo(old, acl, fd)) {
      return e;
    }
  }
  // The mode after the ACL: it keeps the set-id and sticky bits the ACL has
  // no room for, and narrows the ACL's mask with the group bits.
  if (keep & rkMode) {
    const mode_t mode = narrow ? st.st_mode & mine.st_mode & 0777 : st.st_mode & 07777;
    if (::fchmod(fd, mode) != 0 && !NoOwnersHere(errno)) return errno;
  }
  if (keep & rkXattrs) {
    ssize_t len = ::llistxattr(old.constData(), nullptr, 0);
    if (len < 0) return errno == EOPNOTSUPP ? 0 : errno;
    std::vector<char> names(size_t(len) + 1);
    len = ::llistxattr(old.constData(), names.data(), names.size());
    if (len < 0) return errno;
    for (ssize_t i = 0; i < len;) {
      const QByteArray name(names.data() + i);
      i += name.size() + 1;
      if (!name.startsWith("user.")) continue;
      if (int e = CopyXattrTo(old, name.constData(), fd)) return e;
    }
  }
  return 0;
}


// The permission bits of a copy of data with the permission bits Mode, in a
// file of the group Gid (-1: not known) when Gid is the group the data had.
mode_t OriginBits(unsigned mode, long long gid, gid_t fileGid) {
  mode_t bits = (mode_t(mode) & 0777) | S_IRUSR | S_IWUSR;
  // Group bits meant for another group would open the copy to this one: its
  // group gets no more than everyone.
  if (gid < 0 || fileGid != gid_t(gid)) bits &= ~mode_t(S_IRWXG) | mode_t((bits & S_IRWXO) << 3);
  return bits;
}

// The permission bits Mode, owner Uid and group Gid (-1: not known) of the
// data a new file copies, onto Fd, never wider (see SetOrigin); an errno.
// What Fd has already is not set again. Dev receives Fd's device.
int ApplyOrigin(int fd, unsigned mode, long long uid, long long gid, dev_t& dev, ino_t& ino) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  dev = st.st_dev;
  ino = st.st_ino;
  const bool root = EffectiveUid() == 0;
  // Root gives the copy the source's owner and group; anyone else may still
  // take a group they belong to.
  const uid_t u = root && uid >= 0 ? uid_t(uid) : st.st_uid;
  const gid_t g = gid >= 0 ? gid_t(gid) : st.st_gid;
  if (u != st.st_uid || g != st.st_gid) {
    if (::fchown(fd, u == st.st_uid ? uid_t(-1) : u, g == st.st_gid ? gid_t(-1) : g) == 0) {
      st.st_uid = u;
      st.st_gid = g;
      st.st_mode &= ~mode_t(S_ISUID | S_ISGID);  // chown clears them
    } else if (!NoOwnersHere(errno)) {
      return errno;
    }
  }
  const mode_t bits = OriginBits(mode, gid, st.st_gid);
  if ((st.st_mode & 07777) != bits && ::fchmod(fd, bits) != 0 && !NoOwnersHere(errno)) return errno;
  return 0;
}

// Writes the file's data to the device and waits for it, without the disk's
// cache flush; an errno.
int WriteOut(int fd) {
  while (::sync_file_range(fd, 0, 0,
                           SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

// Brings the rename of the file Fd in the folder Dir onto the disk: btrfs
// logs a name with the file it names (a flush of the folder alone may leave
// it in memory until the next commit), other file systems with the folder.
// An errno.
int FlushRename(int fd, int dir) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) == 0 && uint64_t(fs.f_type) == FsMagicBtrfs) return SyncAll(fd);
  return SyncFolderChecked(dir);
}

// Flushes of new files on btrfs, per device, that meet: an fsync there
// commits the file through btrfs's log, and each log commit waits for the
// disk, so files flushed side by side (the copy workers of a backup) wait
// for the disk about once a file. Where other flushes of the same file
// system are under way, a flush first takes part in one shared syncfs, a
// transaction commit that writes out and commits whatever was written
// before it started, and calls fsync only after: fsync still decides, and
// reports the file's own write errors as before, but finds everything of the
// file committed and returns without a log commit of its own. So a file is
// on the disk exactly when it was before: when its fsync returned 0, and
// only then does it get its name. One syncfs runs at a time; a flush that
// comes while one runs waits for the next, which starts after its file was
// complete.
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

// SyncAll of the file Fd on btrfs (the device Dev, in the folder Dir), after
// a shared syncfs where other flushes there are under way; without them
// (Settled: a syncfs after the file was complete already ran) the fsync alone.
int SyncAllTogether(int fd, int dir, dev_t dev, bool settled = false) {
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
      if (spare && now.st_nlink == 1 && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR && LockFile(fd))
        held.spare = LinkSpare(dir, fd, now);
      return held;
    }
    if (fd >= 0) ::close(fd);
  }
  held.fd = ::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  return held;
}

// Removes the name Name of the folder Dir, which names the open file Fd. On
// ext, whose write-back may put the name's removal on the disk before the
// file's release and whose check then stops at data without a name, a file
// that has no other name is first emptied and flushed (with Empty; the
// changes of its names before, such as a rename that took it here, must be
// on the disk). The folder is flushed after. An errno; ESTALE when Name no
// longer names Fd.
int UnlinkEmptied(int dir, const char* name, int fd, bool empty) {
  struct stat st, now;
  if (::fstat(fd, &st) != 0 || ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) return ESTALE;
  if (empty && S_ISREG(st.st_mode) && st.st_nlink == 1 && OnExt(dir) && ::ftruncate(fd, 0) == 0) (void)::fsync(fd);
  if (::unlinkat(dir, name, 0) != 0) return errno;
  SyncFolder(dir);
  return 0;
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

// Keeps the file system of Fd (a new file in the folder Dir, on the device
// Dev when known, else 0: then Dev receives it) for FlushDeferredCommits;
// false when it does not order names after data or cannot be kept. Once a
// file system is kept, its next files cost no call.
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

int ResolveTrustedLink(const QByteArray& path, QByteArray& real) { return ResolveLink(path, real); }

int TReplaceFile::Open(const QString& target, bool replace, bool writeThrough, bool followLink) {
  Discard();
  if (dir_ >= 0 && ownDir_) ::close(dir_);
  dir_ = -1;
  if (target.isEmpty()) return ERROR_PATH_NOT_FOUND;
  if (IsNetworkName(target)) return ERROR_BAD_NETPATH;
  QByteArray path = EncodeFileName(target);
  if (followLink)
    if (int code = ResolveLink(EncodeFileName(target), path)) return code;
  target_ = DecodeFileName(path);
  replace_ = replace;
  // Everything from here on goes through the folder as it is now, or as it
  // was when the shared folder was opened.
  ownDir_ = !(folder_ && folder_->Holds(path, name_));
  dir_ = ownDir_ ? OpenFolderOf(path, name_) : folder_->Dir();
  if (dir_ < 0) return WinErrorFromErrno(errno);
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
  struct stat st;
  // Without Replace the name is never looked at: putting the file in place
  // refuses one that exists.
  const bool exists = replace_ && ::fstatat(dir_, name_.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) e = EISDIR;
    else if (S_ISREG(st.st_mode)) e = TakeOver(EntryPath(dir_, name_), st, fd_, keep, hasOrigin_);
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

void RemoveSpareTemps() {
  TSpareTemps& spares = SpareTemps();
  std::lock_guard lock(spares.mutex);
  for (TSpareFolder& f : spares.folders) RemoveSpares(f);
  spares.folders.clear();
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

int WriteOutTogether(int fd) {
  // Only where a deferred Commit names files without their own flush, or
  // where it finds them on the disk (btrfs, ext without a journal): a
  // network or FUSE file system's sync may wait on a server.
  if (fd < 0) return ERROR_NOT_SUPPORTED;
  const uint64_t magic = FsMagicOf(fd);
  const bool ordered = magic != FsMagicBtrfs && OrdersNamesAfterData(fd);
  if (!(magic == FsMagicBtrfs || magic == FsMagicExt || ordered)) return ERROR_NOT_SUPPORTED;
  // Ext without a journal writes the inodes a sync made dirty (sizes, where
  // the data lies) after the disk's flush that ends the sync: a second sync
  // brings them to the disk before the batch is named.
  const int syncs = magic == FsMagicExt && !ordered ? 2 : 1;
  for (int i = 0; i < syncs; ++i)
    while (::syncfs(fd) != 0)
      if (errno != EINTR) return WinErrorFromErrno(errno);
  return 0;
}

namespace {

// True while a deferred flush of the file system Dev is due (FlushDeferredCommits).
bool DeferredFlushDue(dev_t dev) {
  TDeferredCommits& commits = DeferredCommits();
  std::lock_guard lock(commits.mutex);
  return commits.folders.count(dev) != 0;
}

// Makes the folder Name, just made in the folder Parent, durable before
// anything is named in it; an errno.
int FlushNewFolder(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  int e = 0;
  struct stat st;
  if (FsMagicOf(fd) == FsMagicBtrfs && ::fstat(fd, &st) == 0) {
    // While a run names its new files after commits of the whole file
    // system, the next of them carries the folder too, and a file's own
    // flush logs the new folders above it: a flush of the folder and its
    // parent here would log every file being written there as well.
    if (DeferredFlushDue(st.st_dev)) {
      ::close(fd);
      return 0;
    }
    // Beside the flushes of new files there, as theirs (SyncAllTogether).
    e = SyncAllTogether(fd, fd, st.st_dev);
    if (e == 0) e = SyncFolderChecked(parent);
  } else if (!OrdersNamesAfterData(fd)) {
    e = SyncFolderChecked(fd);
    if (e == 0) e = SyncFolderChecked(parent);
  }
  ::close(fd);
  return e;
}

}  // namespace

int MakeNewFolder(int parent, const char* name, mode_t mode) {
  if (!OnExt(parent) || OrdersNamesAfterData(parent)) {
    if (::mkdirat(parent, name, mode) != 0) return errno;
    return FlushNewFolder(parent, name);
  }
  // Ext without a journal writes a new folder's entry and its inode in any
  // order: a cut between them leaves a name on an inode that was never
  // written, or on the file that last had it, and the check then stops for
  // a hand. So the folder is made under a name of ours, flushed with its
  // inode, and renamed only then.
  QByteArray temp;
  int e = EEXIST;
  for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
    temp = kPrefix + RandomTag() + kSuffix;
    e = ::mkdirat(parent, temp.constData(), mode) == 0 ? 0 : errno;
  }
  if (e != 0) return e;
  e = FlushNewFolder(parent, temp.constData());
  if (e == 0 && ::renameat2(parent, temp.constData(), parent, name, RENAME_NOREPLACE) != 0) e = errno;
  if (e != 0) {
    (void)::unlinkat(parent, temp.constData(), AT_REMOVEDIR);
    return e;
  }
  return SyncFolderChecked(parent);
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
  struct stat st;
  const bool exists = ::fstatat(target.Dir(), target.Name(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) e = EISDIR;
    else if (S_ISREG(st.st_mode)) e = TakeOver(target.Path(), st, fd, keep, true);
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

int DeleteFileEmptied(const QString& path) {
  if (IsNetworkName(path)) return ERROR_BAD_NETPATH;
  QByteArray name;
  const int dir = OpenFolderOf(EncodeFileName(path), name);
  if (dir < 0) return errno == ENOENT ? 0 : WinErrorFromErrno(errno);
  struct stat st;
  int e = ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  // Only a regular file is opened; a file this process may not write loses its name as it is.
  const int fd = e == 0 && S_ISREG(st.st_mode)
                     ? ::openat(dir, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                     : -1;
  // The renames that took the file here reach the disk before it is emptied.
  if (fd >= 0) e = SyncFolderChecked(dir);
  if (e == 0) e = fd >= 0 ? UnlinkEmptied(dir, name.constData(), fd, true)
                          : (::unlinkat(dir, name.constData(), 0) == 0 ? 0 : errno);
  if (fd >= 0) ::close(fd);
  ::close(dir);
  return e == 0 || e == ENOENT ? 0 : WinErrorFromErrno(e);
}

int CreatePrivateTempFile(const QString& dir, const QString& purpose) {
  QByteArray folder = EncodeFileName(dir);
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  // Only letters survive into the name, so that leftovers are recognised.
  QByteArray tag;
  for (QChar c : purpose.section(QLatin1Char('.'), 0, 0))
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) tag += char(c.unicode());
  const int dfd = OpenFolderAt(DecodeFileName(folder.isEmpty() ? QByteArray(".") : folder));
  if (dfd < 0) {
    SetLastWinErrorFromErrno();
    return -1;
  }
  QByteArray name;
  int fd = CreateTemp(dfd, tag, 0, 0600, 0600, name);
  if (fd < 0) SetLastWinErrorFromErrno();
  if (!name.isEmpty()) ::unlinkat(dfd, name.constData(), 0);
  ::close(dfd);
  return fd;
}

bool IsTempFileName(const QByteArray& name) { return IsOurTempName(name) && name.count('-') == 1; }

namespace {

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
  while (const struct dirent* e = ::readdir(d))
    if ((e->d_type == DT_REG || e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) && IsTempFileName(QByteArray(e->d_name)))
      found.emplace_back(e->d_name);
  int removed = 0;
  for (const QByteArray& name : found) removed += RemoveLeftoverAt(::dirfd(d), name);
  ::closedir(d);
  return removed;
}

QString UniqueNameTag() { return QString::fromLatin1(RandomTag()); }

QString TempNameBeside(const QString& target) {
  const QByteArray folder = FolderOf(EncodeFileName(target));
  QByteArray name;
  struct stat st;
  do
    name = kPrefix + RandomTag() + kSuffix;
  while (::lstat((folder + '/' + name).constData(), &st) == 0);
  SweepOrphanTemps();
  const int dir = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    NoteTemp(dir, name, 0, 0);
    ::close(dir);
  }
  return DecodeFileName(folder + '/' + name);
}

int TakeOverProperties(const QString& old, const QString& fresh, unsigned keep) {
  const QByteArray source = EncodeFileName(old), target = EncodeFileName(fresh);
  const int fd = ::open(target.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return WinErrorFromErrno(errno);
  int e = 0;
  struct stat st;
  if (::lstat(source.constData(), &st) == 0 && S_ISREG(st.st_mode)) e = TakeOver(source, st, fd, keep, true);
  if (e == 0) e = SyncData(fd);
  ::close(fd);
  return e != 0 ? WinErrorFromErrno(e) : 0;
}

TJournalFile::~TJournalFile() {
  if (fd_ >= 0) ::close(fd_);
}

int TJournalFile::Create(const QString& dir, const QString& prefix, const QByteArray& data) {
  if (fd_ >= 0) return ERROR_INVALID_HANDLE;
  // The folder and any missing one above it, private to the user.
  const QByteArray folder = EncodeFileName(dir);
  for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
    const QByteArray level = slash < 0 ? folder : folder.left(slash);
    if (::mkdir(level.constData(), 0700) != 0 && errno != EEXIST) return WinErrorFromErrno(errno, true);
    if (slash < 0) break;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = dir + QLatin1Char('/') + prefix + QString::fromLatin1(RandomTag());
    // The guard's file is locked before it gets its name; a second
    // descriptor keeps the lock once the guard is done.
    TReplaceFile file;
    file.SetLocked(true);
    int code = file.Open(path, false);
    if (code == ERROR_FILE_EXISTS) continue;
    if (code != 0) return code;
    for (qsizetype done = 0; done < data.size();) {
      const ssize_t n = ::write(file.Handle(), data.constData() + done, size_t(data.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return WinErrorFromErrno(n < 0 ? errno : ENOSPC);
      done += n;
    }
    const int fd = file.DupHandle();
    if (fd < 0) return GetLastWinError();
    code = file.Commit(0);
    if (code == ERROR_FILE_EXISTS) {
      ::close(fd);
      continue;
    }
    if (code != 0) {
      ::close(fd);
      return code;
    }
    fd_ = fd;
    path_ = path;
    data_ = data;
    return 0;
  }
  return ERROR_FILE_EXISTS;
}

int TJournalFile::Append(const QByteArray& data, bool flush) {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  if (::lseek(fd_, 0, SEEK_END) < 0) return WinErrorFromErrno(errno);
  for (qsizetype done = 0; done < data.size();) {
    const ssize_t n = ::write(fd_, data.constData() + done, size_t(data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return WinErrorFromErrno(n < 0 ? errno : ENOSPC);
    done += n;
  }
  data_ += data;
  if (flush)
    if (int e = SyncData(fd_)) return WinErrorFromErrno(e);
  return 0;
}

int TJournalFile::Remove() {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  const QByteArray path = EncodeFileName(path_);
  const int dir = ::open(FolderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return WinErrorFromErrno(errno);
  // What the journal recorded (renames in its folder) is on the disk before it goes.
  int e = SyncFolderChecked(dir);
  if (e == 0) e = UnlinkEmptied(dir, path.mid(path.lastIndexOf('/') + 1).constData(), fd_, true);
  ::close(dir);
  if (e != 0 && e != ENOENT) return WinErrorFromErrno(e);
  ::close(fd_);
  fd_ = -1;
  return 0;
}

QList<std::shared_ptr<TJournalFile>> TJournalFile::TakeOrphans(const QString& dir, const QString& prefix) {
  QList<std::shared_ptr<TJournalFile>> found;
  const QByteArray folder = EncodeFileName(dir), start = EncodeFileName(prefix);
  const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return found;
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return found;
  }
  std::vector<QByteArray> names;
  while (struct dirent* e = ::readdir(d))
    if (QByteArray(e->d_name).startsWith(start)) names.emplace_back(e->d_name);
  std::sort(names.begin(), names.end());
  for (const QByteArray& name : names) {
    const int fd = ::openat(dfd, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Our journals are small; anything else under such a name is not one.
    constexpr off_t kMaxJournal = 64 << 20;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxJournal || !LockFile(fd)) {
      ::close(fd);
      continue;
    }
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
      const ssize_t n = ::pread(fd, data.data() + got, size_t(data.size() - got), got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    data.truncate(got);
    auto journal = std::make_shared<TJournalFile>();
    journal->fd_ = fd;
    journal->path_ = dir + QLatin1Char('/') + DecodeFileName(name);
    journal->data_ = data;
    found.append(journal);
  }
  ::closedir(d);
  return found;
}
