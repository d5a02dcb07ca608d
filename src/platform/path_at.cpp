#include "platform/path_at.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/name_codec.h"
#include "platform/new_folder.h"
#include "platform/win_errors.h"

namespace {

// Below the kernel's limit of 4096 bytes for one path, with room for the
// "/proc/self/fd/N/" that Path() puts in front of a last part.
constexpr qsizetype kDirectLimit = 4000;

struct TConfinedRoots {
  std::mutex mutex;
  std::vector<std::pair<QByteArray, int>> roots;  // guarded by mutex
};

TConfinedRoots& Roots() {
  // Never destroyed: a worker may resolve a name while the process ends.
  static TConfinedRoots* roots = new TConfinedRoots;
  return *roots;
}

std::atomic<bool> noOpenat2{false};
std::atomic<int> openRoots{0};  // confined trees open: none spares the lookup

// Path without repeated or trailing slashes ("/" stays); a share name
// ("//server/...") is left as it is.
QByteArray Normalized(const QByteArray& path) {
  if (path.startsWith("//")) return path;
  // Mostly it is normalised already: shared, not copied.
  const char* bytes = path.constData();
  const qsizetype size = path.size();
  qsizetype i = 1;
  while (i < size && !(bytes[i] == '/' && bytes[i - 1] == '/')) ++i;
  if (i >= size && (size <= 1 || bytes[size - 1] != '/')) return path;
  QByteArray out(path.size(), Qt::Uninitialized);
  char* o = out.data();
  qsizetype n = 0;
  for (const char c : path)
    if (c != '/' || n == 0 || o[n - 1] != '/') o[n++] = c;
  while (n > 1 && o[n - 1] == '/') --n;
  out.truncate(n);
  return out;
}

// The folder scopes of this thread.
thread_local std::vector<const TFolderScope*> folderScopes;

// Whether a confined tree holds Path: then Fd receives a duplicate of the
// innermost one's root descriptor (-1 with errno when it cannot be had) and
// Rel the path relative to it. With ScopeLength, when no root lies deeper
// than that many bytes of Path, Fd is not made and stays -2.
bool ConfinedRoot(const QByteArray& path, QByteArray& rel, int& fd, qsizetype scopeLength = -1) {
  TConfinedRoots& r = Roots();
  std::lock_guard lock(r.mutex);
  const std::pair<QByteArray, int>* best = nullptr;
  for (const auto& root : r.roots) {
    const QByteArray& p = root.first;
    // "/" holds every absolute path.
    const bool holds = path == p || (path.startsWith(p) && (p == "/" || path.at(p.size()) == '/'));
    if (holds && (!best || p.size() > best->first.size())) best = &root;
  }
  if (!best) return false;
  rel = best->first == "/" ? path.mid(1) : path.mid(best->first.size() + 1);
  fd = best->first.size() <= scopeLength ? -2 : ::fcntl(best->second, F_DUPFD_CLOEXEC, 0);
  return true;
}

// Whether the normalised Path is an entry directly in Folder (not "." or
// ".."); Last receives its last part.
bool DirectEntry(const QByteArray& folder, const QByteArray& path, QByteArray& last) {
  const qsizetype n = folder.size() + (folder.endsWith('/') ? 0 : 1);
  if (path.size() <= n || !path.startsWith(folder) || path.at(n - 1) != '/' || path.indexOf('/', n) >= 0) return false;
  last = path.mid(n);
  return last != "." && last != "..";
}

// The scope of this thread whose folder holds Path as a direct entry.
const TFolderScope* ScopeHolding(const QByteArray& path) {
  QByteArray last;
  for (auto it = folderScopes.rbegin(); it != folderScopes.rend(); ++it)
    if (DirectEntry((*it)->Folder(), path, last)) return *it;
  return nullptr;
}

// Opens the folder Rel below the folder Root without following a link or
// leaving Root; -1 with errno (ELOOP for a link on the way).
int OpenBeneath(int root, const QByteArray& rel) {
  if (!noOpenat2.load(std::memory_order_relaxed) && rel.size() < kDirectLimit) {
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root, rel.constData(), &how, sizeof how);
    if (fd >= 0) return int(fd);
    if (errno != ENOSYS && errno != EPERM) return -1;  // EPERM: a seccomp filter refusing the call
    noOpenat2.store(true, std::memory_order_relaxed);
  }
  int fd = root;
  for (const QByteArray& part : rel.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    int next = -1;
    if (part == "..") {
      errno = EXDEV;
    } else {
      next = ::openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat st;
      if (next < 0 && errno == ENOTDIR && ::fstatat(fd, part.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        errno = ELOOP;
    }
    const int e = errno;
    if (fd != root) ::close(fd);
    if (next < 0) {
      errno = e;
      return -1;
    }
    fd = next;
  }
  return fd == root ? ::fcntl(root, F_DUPFD_CLOEXEC, 0) : fd;
}

// Opens the folder Dir (links followed, as the kernel would) in pieces below
// the limit for one call; -1 with errno.
int OpenInPieces(const QByteArray& dir) {
  int fd = AT_FDCWD;
  QByteArray piece = dir.startsWith('/') ? QByteArray("/") : QByteArray();
  const QList<QByteArray> parts = dir.split('/');
  auto openPiece = [&]() {
    const int next = ::openat(fd, piece.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int e = errno;
    if (fd != AT_FDCWD) ::close(fd);
    errno = e;
    fd = next;
    piece.clear();
    return next >= 0;
  };
  for (const QByteArray& part : parts) {
    if (part.isEmpty()) continue;
    if (!piece.isEmpty() && piece.size() + part.size() + 1 >= kDirectLimit && !openPiece()) return -1;
    if (!piece.isEmpty() && !piece.endsWith('/')) piece += '/';
    piece += part;
  }
  if (!piece.isEmpty() && !openPiece()) return -1;
  return fd == AT_FDCWD ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : fd;
}

// Opens the folder Part from the folder Fd (closed) without following a
// link; -1 with errno.
int Reopen(int fd, const char* part) {
  const int next = ::openat(fd, part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int e = errno;
  ::close(fd);
  errno = e;
  return next;
}

// Walks Todo (parts, the next one last) from the open folder Fd (taken) by
// the judged rule of TLinkRule: returns the folder holding the last part,
// whose name Last receives, or -1 with errno (ELOOP for a refused link).
int WalkJudged(int fd, std::vector<QByteArray> todo, bool followLast, QByteArray& last) {
  int links = 0;
  last = ".";
  while (!todo.empty()) {
    const QByteArray part = std::move(todo.back());
    todo.pop_back();
    if (part.isEmpty() || part == ".") continue;
    const bool isLast = std::none_of(todo.begin(), todo.end(),
                                     [](const QByteArray& p) { return !p.isEmpty() && p != "."; });
    if (part == "..") {
      if ((fd = Reopen(fd, "..")) < 0) return -1;
      continue;
    }
    if (isLast && !followLast) {
      last = part;
      return fd;
    }
    struct stat st;
    if (::fstatat(fd, part.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (isLast && errno == ENOENT) {
        last = part;
        return fd;
      }
      const int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat dir;
      QByteArray text(PATH_MAX, Qt::Uninitialized);
      const ssize_t n = ++links > 40 || ::fstat(fd, &dir) != 0 || !TrustedLinkIn(st, dir)
                            ? -1
                            : ::readlinkat(fd, part.constData(), text.data(), size_t(text.size()));
      if (n <= 0 || n >= text.size()) {
        ::close(fd);
        errno = ELOOP;
        return -1;
      }
      text.truncate(n);
      const QList<QByteArray> parts = text.split('/');
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
      if (text.startsWith('/') && (fd = Reopen(fd, "/")) < 0) return -1;
      continue;
    }
    if (isLast) {
      last = part;
      return fd;
    }
    const int next = ::openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && (errno == ELOOP || errno == ENOTDIR) && links < 40) {
      // Changed between the look and the open: looked at again.
      ++links;
      todo.push_back(part);
      continue;
    }
    const int e = errno;
    ::close(fd);
    errno = e;
    if (next < 0) return -1;
    fd = next;
  }
  return fd;
}

// The folder holding the normalised Path's last part, opened by the judged
// rule (TLinkRule); -1 with errno.
int OpenJudgedWay(const QByteArray& path, bool followLast, QByteArray& last) {
  const qsizetype slash = path.lastIndexOf('/');
  QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
  int fd = -1;
  std::vector<QByteArray> todo;
  // Mostly no link is on the way: one call opens the folder.
  if (!noOpenat2.load(std::memory_order_relaxed) && folder.size() < kDirectLimit) {
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long opened = ::syscall(SYS_openat2, AT_FDCWD, folder.constData(), &how, sizeof how);
    if (opened >= 0) {
      fd = int(opened);
    } else if (errno == ENOSYS || errno == EPERM) {
      noOpenat2.store(true, std::memory_order_relaxed);
    } else if (errno != ELOOP) {
      return -1;
    }
  }
  if (fd < 0) {
    fd = ::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const QList<QByteArray> parts = folder.split('/');
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
  }
  todo.insert(todo.begin(), slash < 0 ? path : path.mid(slash + 1));
  return WalkJudged(fd, std::move(todo), followLast, last);
}

QByteArray ProcPath(int fd, const QByteArray& name) {
  return "/proc/self/fd/" + QByteArray::number(fd) + '/' + name;
}

}  // namespace

TPathAt::TPathAt(const QByteArray& path) : dir_(AT_FDCWD) { Resolve(path); }

TPathAt::TPathAt(const QString& path) : dir_(AT_FDCWD) { Resolve(EncodeFileName(path)); }

TPathAt::~TPathAt() {
  if (dir_ >= 0 && ownDir_) ::close(dir_);
}

void TPathAt::Resolve(const QByteArray& path) {
  name_ = path_ = path;
  if (path.isEmpty() || path.startsWith("//")) return;
  if (openRoots.load(std::memory_order_acquire) == 0 && path.size() < kDirectLimit) return;
  const QByteArray p = Normalized(path);
  QByteArray rel;
  int root = -1;
  const TFolderScope* scope = folderScopes.empty() ? nullptr : ScopeHolding(p);
  confined_ = ConfinedRoot(p, rel, root, scope ? scope->Folder().size() : -1);
  if (confined_ && root == -2) {
    // The scope's folder lies below the same tree: no folder to open.
    dir_ = scope->Dir();
    ownDir_ = false;
    name_ = p.mid(p.lastIndexOf('/') + 1);
    path_ = ProcPath(dir_, name_);
    return;
  }
  if (!confined_ && p.size() < kDirectLimit) return;
  int fail = 0;
  if (confined_ && root < 0) {
    fail = errno;
  } else if (confined_ && rel.isEmpty()) {
    dir_ = root;
    name_ = ".";
  } else {
    const QByteArray& whole = confined_ ? rel : p;
    const qsizetype slash = whole.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : slash == 0 ? QByteArray("/") : whole.left(slash);
    name_ = whole.mid(slash + 1);
    if (confined_) {
      dir_ = folder.isEmpty() ? root : OpenBeneath(root, folder);
      if (dir_ != root) ::close(root);
      if (dir_ >= 0 && name_ == "..") {
        ::close(dir_);
        dir_ = -1;
        errno = EXDEV;
      }
    } else {
      dir_ = folder.isEmpty() ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : OpenInPieces(folder);
    }
    if (dir_ < 0) fail = errno;
  }
  if (fail) {
    Fail(fail, WinErrorFromErrno(fail));
    return;
  }
  path_ = ProcPath(dir_, name_);
}

void TPathAt::Fail(int error, int code) {
  if (dir_ >= 0 && ownDir_) ::close(dir_);
  dir_ = -1;
  errno_ = error;
  error_ = code;
  name_.clear();
  path_.clear();
}

TPathAt::TPathAt(const QByteArray& path, TLinkRule rule) : dir_(AT_FDCWD) {
  const QByteArray p = Normalized(path);
  QByteArray rel;
  int unused = -2;
  if (p.isEmpty() || p.startsWith("//") ||
      (openRoots.load(std::memory_order_acquire) > 0 &&
       ConfinedRoot(p, rel, unused, std::numeric_limits<qsizetype>::max()))) {
    Resolve(path);
    return;
  }
  const int fd = OpenJudgedWay(p, rule == TLinkRule::JudgedFollowLast, name_);
  if (fd < 0) {
    Fail(errno, errno == ELOOP ? ERROR_STOPPED_ON_SYMLINK : WinErrorFromErrno(errno));
    return;
  }
  dir_ = fd;
  path_ = ProcPath(dir_, name_);
}

std::shared_ptr<const TSharedFolder> TFolderWay::Hold(const QString& folder) {
  const QByteArray bytes = Normalized(EncodeFileName(folder));
  const auto onTheWay = [&bytes](const QByteArray& held) {
    return bytes.startsWith(held) &&
           (bytes.size() == held.size() || held.endsWith('/') || bytes.at(held.size()) == '/');
  };
  while (!held_.empty() && !onTheWay(held_.back()->Folder())) held_.pop_back();
  if (!held_.empty() && held_.back()->Folder() == bytes) return held_.back()->Shared();
  auto scope = std::make_unique<TFolderScope>(DecodeFileName(bytes));
  if (!scope->IsOpen()) return nullptr;
  held_.push_back(std::move(scope));
  if (held_.size() > keep_) held_.erase(held_.begin());
  return held_.back()->Shared();
}

bool TrustedLinkIn(const struct stat& link, const struct stat& folder) {
  const uid_t self = ::geteuid();
  auto ours = [self](uid_t uid) { return uid == self || uid == 0; };
  return ours(link.st_uid) && ours(folder.st_uid) && ((folder.st_mode & 022) == 0 || (folder.st_mode & S_ISVTX) != 0);
}

bool IsConfinedPath(const QString& path) {
  QByteArray rel;
  int fd = -1;
  const bool confined = ConfinedRoot(Normalized(EncodeFileName(path)), rel, fd);
  if (fd >= 0) ::close(fd);
  return confined;
}

int TConfinedTree::Open(const QString& root) {
  Close();
  const QByteArray path = Normalized(EncodeFileName(root));
  if (path.isEmpty() || path.startsWith("//") || !path.startsWith('/')) return ERROR_PATH_NOT_FOUND;
  const int fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return WinErrorFromErrno(errno, true);
  Open(root, fd);
  return 0;
}

int TConfinedTree::OpenLink(const QString& root, const QString& link) {
  Close();
  int fd;
  {
    TPathAt at(link);
    if (at.Error()) return at.Error();
    fd = ::openat(at.Dir(), at.Name(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return WinErrorFromErrno(errno, true);
  Open(root, fd);
  return 0;
}

void TConfinedTree::Open(const QString& root, int fd) {
  Close();
  fd_ = fd;
  root_ = Normalized(EncodeFileName(root));
  TConfinedRoots& r = Roots();
  std::lock_guard lock(r.mutex);
  r.roots.emplace_back(root_, fd_);
  openRoots.fetch_add(1, std::memory_order_release);
}

namespace {

// Opens Name in the folder Parent, making it first when it is missing, without
// following a link there; -1 with errno (ENOTDIR or ELOOP for a link).
int MakeFolderAt(int parent, const QByteArray& name, bool& created) {
  if (const int e = MakeNewFolder(parent, name.constData(), 0777); e == 0) {
    created = true;
  } else if (e != EEXIST) {
    errno = e;
    return -1;
  }
  return ::openat(parent, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens the folder Dir (absolute, normalised), making the missing ones on its way.
int OpenMadeFolder(const QByteArray& dir, bool& created) {
  const int fd = ::open(dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT || dir == "/") return fd;
  const qsizetype slash = dir.lastIndexOf('/');
  const int parent = OpenMadeFolder(slash == 0 ? QByteArray("/") : dir.left(slash), created);
  if (parent < 0) return -1;
  const int made = MakeFolderAt(parent, dir.mid(slash + 1), created);
  const int e = errno;
  ::close(parent);
  errno = e;
  return made;
}

}  // namespace

int OpenRootFolder(const QString& root, const std::function<bool(const QByteArray& linkText)>& acceptLink,
                   bool& created) {
  created = false;
  const QByteArray path = Normalized(EncodeFileName(root));
  if (path.isEmpty() || path.startsWith("//") || !path.startsWith('/')) {
    errno = ENOENT;
    return -1;
  }
  if (path == "/") return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const qsizetype slash = path.lastIndexOf('/');
  const QByteArray name = path.mid(slash + 1);
  if (name == "." || name == "..") {
    errno = EINVAL;
    return -1;
  }
  const int parent = OpenMadeFolder(slash == 0 ? QByteArray("/") : path.left(slash), created);
  if (parent < 0) return -1;
  int fd = -1;
  // The entry is what this descriptor holds: made here or found, a link is never passed unjudged.
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = ::openat(parent, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) break;
      if (const int e = MakeNewFolder(parent, name.constData(), 0777); e == 0) {
        created = true;
      } else if (e != EEXIST) {
        errno = e;
        break;
      }
      errno = ENOENT;  // gone again every time: given up
      continue;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int e = errno;
      ::close(fd);
      fd = -1;
      errno = e;
      break;
    }
    if (S_ISDIR(st.st_mode)) break;
    QByteArray text(PATH_MAX, '\0');
    const ssize_t n = S_ISLNK(st.st_mode) ? ::readlinkat(fd, "", text.data(), size_t(text.size())) : -1;
    ::close(fd);
    fd = -1;
    if (n < 0) {
      errno = ENOTDIR;
      break;
    }
    text.truncate(n);
    if (!acceptLink(text)) {
      errno = ELOOP;
      break;
    }
    // The accepted link's text, as judged: never a second reading of it.
    fd = ::openat(parent, text.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    break;
  }
  const int e = errno;
  ::close(parent);
  errno = e;
  return fd;
}

void TConfinedTree::Close() {
  if (fd_ < 0) return;
  {
    TConfinedRoots& r = Roots();
    std::lock_guard lock(r.mutex);
    for (auto it = r.roots.begin(); it != r.roots.end(); ++it)
      if (it->second == fd_) {
        r.roots.erase(it);
        openRoots.fetch_sub(1, std::memory_order_release);
        break;
      }
  }
  ::close(fd_);
  fd_ = -1;
  root_.clear();
}

TSharedFolder::~TSharedFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool TSharedFolder::Holds(const QByteArray& path, QByteArray& name) const {
  return DirectEntry(path_, Normalized(path), name);
}

TFolderScope::TFolderScope(const QString& folder) {
  const QByteArray p = Normalized(EncodeFileName(folder));
  if (!p.startsWith('/') || p.startsWith("//")) return;
  int fd;
  {
    TPathAt at(p);
    if (at.Error() || !at.Confined()) return;
    fd = ::openat(at.Dir(), at.Name(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) return;
  folder_ = std::make_shared<TSharedFolder>(fd, p);
  folderScopes.push_back(this);
}

TFolderScope::~TFolderScope() {
  if (folder_) std::erase(folderScopes, this);
}

namespace {

int OpenFolderWith(const QString& path, int flags) {
  if (!folderScopes.empty()) {
    // A folder a scope of this thread holds: that folder, opened again.
    const QByteArray p = Normalized(EncodeFileName(path));
    for (auto it = folderScopes.rbegin(); it != folderScopes.rend(); ++it)
      if ((*it)->Folder() == p) return ::openat((*it)->Dir(), ".", flags | O_DIRECTORY | O_CLOEXEC);
  }
  TPathAt at(path);
  if (at.Error()) {
    errno = at.Errno();
    return -1;
  }
  return ::openat(at.Dir(), at.Name(), flags | O_DIRECTORY | O_CLOEXEC | (at.Confined() ? O_NOFOLLOW : 0));
}

}  // namespace

int OpenFolderAt(const QString& path) { return OpenFolderWith(path, O_PATH); }

int OpenFolderToList(const QString& path) { return OpenFolderWith(path, O_RDONLY); }

