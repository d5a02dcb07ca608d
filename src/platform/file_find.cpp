#include "platform/file_find.h"

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/archive_ledger.h"
#include "platform/file_attributes.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

namespace {

// A folder's entries read straight from the kernel, one buffer at a time.
class TDirReader {
 public:
  explicit TDirReader(int fd) : fd_(fd) {}
  ~TDirReader() { ::close(fd_); }
  TDirReader(const TDirReader&) = delete;
  TDirReader& operator=(const TDirReader&) = delete;
  int Fd() const { return fd_; }
  // The next entry; null after the last (errno 0) or on failure (errno set).
  const struct dirent64* Next() {
    if (pos_ >= size_) {
      const ssize_t n = ::getdents64(fd_, buffer_, sizeof buffer_);
      if (n <= 0) {
        if (n == 0) errno = 0;
        return nullptr;
      }
      size_ = n;
      pos_ = 0;
    }
    const auto* e = reinterpret_cast<const struct dirent64*>(buffer_ + pos_);
    pos_ += e->d_reclen;
    return e;
  }

 private:
  int fd_;
  ssize_t size_ = 0, pos_ = 0;
  alignas(struct dirent64) char buffer_[32768];
};

}  // namespace

struct TFindState {
  std::unique_ptr<TDirReader> dir;  // null for a single named entry
  QByteArray keyPrefix;  // empty: the ledger is not asked
  QString pattern;
  bool matchAll = false;  // the pattern takes every name: none is decoded to be matched
  bool anyMatched = false;
  TLedgerFolder ledger;  // read at the first entry that asks it
  bool ledgerRead = false;
  bool foldersOnly = false;
};

TSearchRec::TSearchRec() = default;
TSearchRec::~TSearchRec() = default;
TSearchRec::TSearchRec(TSearchRec&&) noexcept = default;
TSearchRec& TSearchRec::operator=(TSearchRec&&) noexcept = default;

namespace {

bool SameFolded(QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); }

bool GlobMatch(QStringView name, QStringView pat) {
  qsizetype n = 0, p = 0, starP = -1, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pat.size() && (pat[p] == u'?' || SameFolded(pat[p], name[n]))) {
      ++n;
      ++p;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  return p == pat.size();
}

void Fill(TSearchRec& f, const WIN32_FIND_DATA& fd) {
  f.FindData = fd;
  f.Name = fd.cFileName;
  f.Attr = int(fd.dwFileAttributes);
  f.Size = AttributeDataSize(fd);
}

}  // namespace

bool HasWildcards(const QString& pattern) {
  return pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'));
}

bool MatchesFindPattern(const QString& name, const QString& pattern) {
  // The patterns of a whole listing take every name as they stand.
  if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) return true;
  if (GlobMatch(name, pattern)) return true;
  // A trailing ".*" also matches where the name ends: "X.*" finds "X".
  return pattern.endsWith(QLatin1String(".*")) && GlobMatch(name, QStringView(pattern).chopped(2));
}

namespace {

struct TSplitPath {
  QByteArray bytes, dir, last;
};

TSplitPath SplitPath(const QString& path) {
  TSplitPath s;
  s.bytes = EncodeFileName(path);
  qsizetype slash = s.bytes.lastIndexOf('/');
  s.dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : s.bytes.left(slash);
  s.last = slash < 0 ? s.bytes : s.bytes.mid(slash + 1);
  return s;
}

std::unique_ptr<TFindState> NewState(const TSplitPath& s, int attr) {
  auto state = std::make_unique<TFindState>();
  // Folders have no archive bit: a listing of folders alone needs no ledger.
  if (!(attr & (faNoArchiveBit | faFoldersOnly))) {
    state->keyPrefix = ArchiveLedgerKey(DecodeFileName(s.dir));
    if (!state->keyPrefix.endsWith('/')) state->keyPrefix += '/';
  }
  state->foldersOnly = attr & faFoldersOnly;
  state->pattern = DecodeFileName(s.last);
  state->matchAll = state->pattern == QLatin1String("*") || state->pattern == QLatin1String("*.*");
  return state;
}

QByteArray LedgerKey(const TFindState& state, const QByteArray& name) {
  return state.keyPrefix.isEmpty() ? QByteArray() : state.keyPrefix + name;
}

// Whether the filter takes an entry of these attributes.
bool Listed(const TSearchRec& f, const TFindState& state, uint32_t attr) {
  return !(attr & uint32_t(f.ExcludeAttr)) && (!state.foldersOnly || (attr & FILE_ATTRIBUTE_DIRECTORY));
}

// Whether the listing alone shows that the filter passes Name over: its kind
// (a link's target may be a folder) or a hidden name.
bool PassedOver(const TSearchRec& f, const TFindState& state, const struct dirent64& e) {
  if (e.d_type != DT_UNKNOWN && e.d_type != DT_LNK &&
      (e.d_type == DT_DIR ? (f.ExcludeAttr & faDirectory) != 0 : state.foldersOnly))
    return true;
  const char* n = e.d_name;
  const bool dots = n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
  // A listing of folders alone leaves out "." and "..".
  if (dots) return state.foldersOnly;
  return (f.ExcludeAttr & faHidden) && n[0] == '.';
}

int FindSingle(const TSplitPath& s, std::unique_ptr<TFindState> state, TSearchRec& f) {
  WIN32_FIND_DATA fd;
  TPathAt at(s.bytes);
  int code = at.Error() ? at.Error() : GetEntryData(at.Dir(), at.Name(), LedgerKey(*state, s.last), fd);
  if (code == ERROR_FILE_NOT_FOUND && !DirectoryExists(DecodeFileName(s.dir))) code = ERROR_PATH_NOT_FOUND;
  if (code) return code;
  if (!Listed(f, *state, fd.dwFileAttributes)) return ERROR_NO_MORE_FILES;
  fd.cFileName = DecodeFileName(s.last);  // the root of a confined tree is "." to its descriptor
  Fill(f, fd);
  f.FindHandle = std::move(state);
  return 0;
}

}  // namespace

int FindFirst(const QString& path, int attr, TSearchRec& f) {
  FindClose(f);
  f.ExcludeAttr = ~attr & (faHidden | faSysFile | faDirectory);
  TSplitPath s = SplitPath(path);
  if (s.last.isEmpty()) return ERROR_FILE_NOT_FOUND;
  auto state = NewState(s, attr);
  if (!HasWildcards(state->pattern)) return FindSingle(s, std::move(state), f);

  // A link as the listed folder is followed only outside a confined tree.
  const int lfd = OpenFolderToList(DecodeFileName(s.dir));
  if (lfd < 0) return errno == ENOENT || errno == ENOTDIR ? int(ERROR_PATH_NOT_FOUND) : WinErrorFromErrno(errno);
  state->dir = std::make_unique<TDirReader>(lfd);
  f.FindHandle = std::move(state);
  int code = FindNext(f);
  if (code == ERROR_NO_MORE_FILES && !f.FindHandle->anyMatched) code = ERROR_FILE_NOT_FOUND;
  if (code) FindClose(f);
  return code;
}

int FindEntry(const QString& path, int attr, TSearchRec& f) {
  FindClose(f);
  f.ExcludeAttr = ~attr & (faHidden | faSysFile | faDirectory);
  TSplitPath s = SplitPath(path);
  if (s.last.isEmpty()) return ERROR_FILE_NOT_FOUND;
  return FindSingle(s, NewState(s, attr), f);
}

int FindPathEntry(const QString& path, int attr, TSearchRec& f) {
  qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (HasWildcards(path.mid(slash + 1)) && PathExists(path)) return FindEntry(path, attr, f);
  return FindFirst(path, attr, f);
}

int FindNext(TSearchRec& f) {
  TFindState* st = f.FindHandle.get();
  if (!st || !st->dir) return ERROR_NO_MORE_FILES;
  for (;;) {
    const struct dirent64* e = st->dir->Next();
    if (!e) return errno ? WinErrorFromErrno(errno) : int(ERROR_NO_MORE_FILES);
    QByteArray name(e->d_name);
    if (!st->matchAll && !MatchesFindPattern(DecodeFileName(name), st->pattern)) continue;
    st->anyMatched = true;
    if (PassedOver(f, *st, *e)) continue;
    const QByteArray key = LedgerKey(*st, name);
    if (!key.isEmpty() && !st->ledgerRead) {
      // The archive marks of the folder's files in one query, not one per file.
      ArchiveLedger().ReadFolder(st->keyPrefix, st->ledger);
      st->ledgerRead = true;
    }
    WIN32_FIND_DATA fd;
    if (GetEntryData(st->dir->Fd(), name, key, fd, &st->ledger) != 0) continue;  // gone meanwhile
    if (!Listed(f, *st, fd.dwFileAttributes)) continue;
    Fill(f, fd);
    return 0;
  }
}

void FindClose(TSearchRec& f) { f.FindHandle.reset(); }

TOpenFolder::TOpenFolder(const QString& folder) {
  fd_ = OpenFolderAt(folder);
  if (fd_ < 0) error_ = errno == ENOENT || errno == ENOTDIR ? int(ERROR_PATH_NOT_FOUND) : WinErrorFromErrno(errno);
}

TOpenFolder::TOpenFolder(std::shared_ptr<const TSharedFolder> folder) : shared_(std::move(folder)) {
  fd_ = shared_ ? shared_->Dir() : -1;
  if (fd_ < 0) error_ = ERROR_PATH_NOT_FOUND;
}

TOpenFolder::~TOpenFolder() {
  if (fd_ >= 0 && !shared_) ::close(fd_);
}

int TOpenFolder::ListNames(const std::function<void(QByteArrayView)>& each) const {
  return List([&each](const struct dirent64& e, int) { each(QByteArrayView(e.d_name)); });
}

int TOpenFolder::ListKinds(const std::function<void(QByteArrayView name, bool folder)>& each) const {
  return List([&each](const struct dirent64& e, int lfd) {
    bool folder = e.d_type == DT_DIR;
    if (e.d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(lfd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // gone meanwhile
      folder = S_ISDIR(st.st_mode);
    }
    each(QByteArrayView(e.d_name), folder);
  });
}

int TOpenFolder::List(const std::function<void(const struct dirent64& entry, int listFd)>& each) const {
  if (fd_ < 0) return error_;
  // Where the process may (its own folders), reading leaves the access time as it is.
  int lfd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
  if (lfd < 0 && errno == EPERM) lfd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lfd < 0) return WinErrorFromErrno(errno);
  TDirReader dir(lfd);
  for (;;) {
    const struct dirent64* e = dir.Next();
    if (!e) return errno ? WinErrorFromErrno(errno) : 0;
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    each(*e, lfd);
  }
}

int TOpenFolder::Entry(const QString& name, TSearchRec& f) const {
  FindClose(f);
  if (fd_ < 0) return error_;
  const QByteArray bytes = EncodeFileName(name);
  if (bytes.isEmpty() || bytes.contains('/')) return ERROR_INVALID_NAME;
  WIN32_FIND_DATA fd;
  if (const int code = GetEntryData(fd_, bytes, QByteArray(), fd)) return code;
  Fill(f, fd);
  return 0;
}

struct TFolderReadAhead::TState {
  std::mutex mutex;
  std::condition_variable wake;
  // Guarded by mutex:
  QString folder;                // the folder to start on, empty: none
  bool named = false;            // its names come from Want
  bool quit = false;
  std::deque<QByteArray> names;  // handed by Want, not taken yet
  uint64_t firstSeq = 0;         // the place in the walk's order of names.front()
  bool listed = false;           // no more names come
  std::atomic<uint64_t> generation{0};  // changed under mutex: each Start and Stop
  std::atomic<uint64_t> passed{0};      // entries (or names) the walk passed in the folder
  std::atomic<uint64_t> taken{0};       // entries the thread took from its listing
  std::atomic<bool> waiting{false};     // the thread waits for the walk
  std::atomic<bool> listing{false};     // the folder is read through its listing (Start)
  bool started = false;                 // the walk's thread alone
};

TFolderReadAhead::TFolderReadAhead() : state_(std::make_shared<TState>()) {}

TFolderReadAhead::~TFolderReadAhead() {
  {
    std::lock_guard lock(state_->mutex);
    state_->quit = true;
    state_->generation.fetch_add(1);
  }
  state_->wake.notify_all();
}

void TFolderReadAhead::Start(const QString& path) { Begin(path, false); }

void TFolderReadAhead::StartNamed(const QString& path) { Begin(path, true); }

void TFolderReadAhead::Begin(const QString& path, bool named) {
  TState& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.folder = path;
    s.named = named;
    s.listing.store(!named);
    s.names.clear();
    s.firstSeq = 0;
    s.listed = false;
    s.passed.store(0);
    s.generation.fetch_add(1);
  }
  s.wake.notify_all();
  if (!s.started) {
    s.started = true;
    // Detached: the thread holds the state it shares with the record, and
    // the record never waits for it.
    std::thread([state = state_] { Run(state); }).detach();
  }
}

void TFolderReadAhead::Want(const QString& name) {
  TState& s = *state_;
  bool wake;
  {
    std::lock_guard lock(s.mutex);
    s.names.push_back(EncodeFileName(name));
    // A wake-up per kAhead / 2 names, not per name.
    wake = s.waiting.load() && (s.names.size() >= kAhead / 2 || s.listed);
  }
  if (wake) s.wake.notify_all();
}

void TFolderReadAhead::Passed() {
  TState& s = *state_;
  const uint64_t passed = s.passed.fetch_add(1) + 1;
  // The listing's thread waits until the walk has taken half its window: a
  // wake-up per kAhead / 2 entries, not per entry.
  if (s.listing.load() && s.waiting.load() && s.taken.load() <= passed + kAhead / 2) {
    std::lock_guard lock(s.mutex);
    s.wake.notify_all();
  }
}

void TFolderReadAhead::Listed() {
  TState& s = *state_;
  bool wake;
  {
    std::lock_guard lock(s.mutex);
    s.listed = true;
    wake = s.waiting.load() && !s.names.empty();
  }
  if (wake) s.wake.notify_all();
}

void TFolderReadAhead::Stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->folder.clear();
    state_->names.clear();
    state_->generation.fetch_add(1);
  }
  state_->wake.notify_all();
}

void TFolderReadAhead::Run(const std::shared_ptr<TState>& state) {
  ::pthread_setname_np(::pthread_self(), "vk-readahead");
  TState& t = *state;
  for (;;) {
    QString folder;
    uint64_t generation;
    bool named;
    {
      std::unique_lock lock(t.mutex);
      t.wake.wait(lock, [&] { return t.quit || !t.folder.isEmpty(); });
      if (t.quit) return;
      folder = std::exchange(t.folder, QString());
      named = t.named;
      generation = t.generation.load();
    }
    if (named)
      ReadNamed(t, folder, generation);
    else
      ReadListed(t, folder, generation);
  }
}

namespace {

// Reads the file Name of the folder Dir into the page cache when it is a
// small regular file.
void ReadAheadFile(int dir, const char* name) {
  // O_NONBLOCK: a pipe put there meanwhile cannot hold the thread.
  const int file = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (file < 0) return;
  struct stat st;
  if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= TFolderReadAhead::kLargest)
    (void)::readahead(file, 0, size_t(st.st_size));
  ::close(file);
}

}  // namespace

void TFolderReadAhead::ReadNamed(TState& s, const QString& path, uint64_t generation) {
  const int dir = OpenFolderAt(path);
  if (dir < 0) return;
  for (;;) {
    QByteArray name;
    uint64_t seq;
    {
      std::unique_lock lock(s.mutex);
      s.waiting.store(true);
      s.wake.wait(lock, [&] { return s.quit || s.generation.load() != generation || !s.names.empty(); });
      s.waiting.store(false);
      if (s.quit || s.generation.load() != generation) break;
      name = std::move(s.names.front());
      s.names.pop_front();
      seq = s.firstSeq++;
    }
    if (seq >= s.passed.load()) ReadAheadFile(dir, name.constData());  // else the walk has had it
  }
  ::close(dir);
}

void TFolderReadAhead::ReadListed(TState& s, const QString& path, uint64_t generation) {
  s.taken.store(0);
  const int fd = OpenFolderToList(path);
  if (fd < 0) return;
  TDirReader dir(fd);
  while (const struct dirent64* e = dir.Next()) {
    if (s.generation.load() != generation) return;
    if (e->d_type == DT_DIR) continue;  // "." and ".." too; the walk passes over folders
    const uint64_t taken = s.taken.load();
    if (taken < s.passed.load()) {
      s.taken.store(taken + 1);  // the walk has had it already
      continue;
    }
    if (taken >= s.passed.load() + kAhead) {
      std::unique_lock lock(s.mutex);
      s.waiting.store(true);
      s.wake.wait(lock, [&] {
        return s.quit || s.generation.load() != generation || s.taken.load() <= s.passed.load() + kAhead / 2;
      });
      s.waiting.store(false);
      if (s.quit || s.generation.load() != generation) return;
    }
    s.taken.store(taken + 1);
    if (e->d_type == DT_REG) ReadAheadFile(dir.Fd(), e->d_name);
  }
}
