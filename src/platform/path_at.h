#pragma once
// Names resolved relative to open folders, for every call of this layer that
// takes a path. Two kinds of path do not go to the kernel as they are:
//  - a path below a confined tree (TConfinedTree): the folders on its way are
//    opened from the tree's open root without following any link (openat2
//    with RESOLVE_NO_SYMLINKS where the kernel has it, else one openat with
//    O_NOFOLLOW per part). A link on the way fails the call (1921), a link at
//    the last part is the entry itself (never followed by this layer), and a
//    root that is swapped after Open does not move the tree;
//  - a path of 4000 bytes or more: its folder is opened in pieces below the
//    kernel's limit for one call, so any depth a tree holds can be reached.
// Every other path is used as it is (AT_FDCWD). Thread-safe.
#include <sys/stat.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// How TPathAt treats links on the way outside a confined tree.
enum class TLinkRule {
  // Every folder on the way is opened from its parent's descriptor without
  // following a link, except a link that only the running user or root can
  // change (TrustedLinkIn), whose text is walked by the same rule; any other
  // link fails the call with ERROR_STOPPED_ON_SYMLINK. The last part is not
  // followed. For a file a run makes or opens by a name another user may
  // influence (a log, a work folder, a save, an export).
  Judged,
  // Judged, and a link at the last part is followed by the same rule.
  JudgedFollowLast,
};

class TPathAt {
 public:
  explicit TPathAt(const QByteArray& path);
  explicit TPathAt(const QString& path);
  // Resolved by Rule outside a confined tree (below one, as without it).
  TPathAt(const QByteArray& path, TLinkRule rule);
  ~TPathAt();
  TPathAt(const TPathAt&) = delete;
  TPathAt& operator=(const TPathAt&) = delete;

  // A Windows code: the folder holding the last part could not be opened.
  int Error() const { return error_; }
  // The same failure as an errno; 0 when the folder was opened.
  int Errno() const { return errno_; }
  // AT_FDCWD, or the open folder (O_PATH) that holds Name.
  int Dir() const { return dir_; }
  // The last part relative to Dir ("." for the root of a confined tree), or
  // the whole path with AT_FDCWD.
  const char* Name() const { return name_.constData(); }
  // For calls without an *at form: the path itself, or the last part through
  // the open folder ("/proc/self/fd/N/name"); the call still decides whether
  // the last part is followed.
  const char* Path() const { return path_.constData(); }
  // Below a confined tree: the caller must never follow the last part.
  bool Confined() const { return confined_; }

 private:
  void Resolve(const QByteArray& path);
  void Fail(int error, int code);

  int error_ = 0;
  int errno_ = 0;
  int dir_;
  bool ownDir_ = true;  // false: the open folder of a TFolderScope
  bool confined_ = false;
  QByteArray name_, path_;
};

// A folder below a confined tree, open, that several holders share across
// threads (a folder scope and the workers writing into it); the last one
// closes it.
class TSharedFolder {
 public:
  // Takes Fd (O_PATH), the folder whose normalised path is Path.
  TSharedFolder(int fd, QByteArray path) : fd_(fd), path_(std::move(path)) {}
  ~TSharedFolder();
  TSharedFolder(const TSharedFolder&) = delete;
  TSharedFolder& operator=(const TSharedFolder&) = delete;

  int Dir() const { return fd_; }
  // The folder as its entries' paths begin (normalised bytes).
  const QByteArray& Folder() const { return path_; }
  // True when Path names an entry directly in the folder (not "." or ".."),
  // whose last part Name receives.
  bool Holds(const QByteArray& path, QByteArray& name) const;
  // True for the first caller only: work done once per folder.
  bool FirstVisit() const { return !visited_.exchange(true); }
  // How the folder's file system writes new files (a few bits), worked out
  // by Ask for the first caller and kept: every file made there would ask.
  int WriteOrder(int (*ask)(int dir)) const {
    int order = writeOrder_.load(std::memory_order_relaxed);
    if (order < 0) writeOrder_.store(order = ask(fd_), std::memory_order_relaxed);
    return order;
  }

 private:
  int fd_;
  QByteArray path_;
  mutable std::atomic<bool> visited_{false};
  mutable std::atomic<int> writeOrder_{-1};
};

// While alive, the names directly in Folder resolve on the thread that made
// it through the folder opened here, not folder by folder from the tree's
// root again: for many calls on the entries of one folder below a confined
// tree. Opened as TPathAt resolves Folder; names outside a confined tree, or
// a folder that is not below one, resolve as without it. The folder stays
// the one opened here for the scope's life, and OpenFolderAt and
// OpenFolderToList of Folder itself open it again through the scope. Scopes
// may overlap.
class TFolderScope {
 public:
  explicit TFolderScope(const QString& folder);
  ~TFolderScope();
  TFolderScope(const TFolderScope&) = delete;
  TFolderScope& operator=(const TFolderScope&) = delete;

  // Whether the folder was opened (it lies below a confined tree).
  bool IsOpen() const { return folder_ != nullptr; }
  // The open folder (O_PATH), or -1.
  int Dir() const { return folder_ ? folder_->Dir() : -1; }
  // The folder as its entries' paths begin (normalised bytes).
  const QByteArray& Folder() const { return folder_ ? folder_->Folder() : empty_; }
  // The open folder for another thread (a worker writing into it), which
  // may hold it beyond the scope's life; null when not open.
  std::shared_ptr<const TSharedFolder> Shared() const { return folder_; }

 private:
  std::shared_ptr<TSharedFolder> folder_;
  QByteArray empty_;
};

// The folders a walk below a confined tree holds open on its way down: Hold
// opens a folder through the innermost held folder above it and keeps the
// Keep innermost folders of its way, so that stepping to a folder below or
// beside and every call on the entries of the folders held resolve one name,
// however deep the walk goes. Held folders not on the new folder's way are
// let go. The scopes belong to the thread that holds them.
class TFolderWay {
 public:
  explicit TFolderWay(size_t keep = 4) : keep_(keep) {}
  // The open folder Folder, or null (not below a confined tree, or not there).
  std::shared_ptr<const TSharedFolder> Hold(const QString& folder);
  void Clear() { held_.clear(); }

 private:
  size_t keep_;
  std::vector<std::unique_ptr<TFolderScope>> held_;  // innermost last
};

// True when Path lies in or below a confined tree.
bool IsConfinedPath(const QString& path);

// True when nobody but the running user and root may change the link Link
// (lstat) in the folder Folder (fstat): both belong to one of them, and a
// folder that others may write to keeps them from renaming entries (sticky).
bool TrustedLinkIn(const struct stat& link, const struct stat& folder);

// While open, every name in or below Root resolves through the folder that
// Root named at Open, never through a link below it. Main thread opens and
// closes; the layer's calls on any thread honour it.
class TConfinedTree {
 public:
  TConfinedTree() = default;
  ~TConfinedTree() { Close(); }
  TConfinedTree(const TConfinedTree&) = delete;
  TConfinedTree& operator=(const TConfinedTree&) = delete;

  // Opens Root (a link at Root itself is followed: the caller accepted it).
  // Returns a Windows code.
  int Open(const QString& root);
  // Takes Fd (O_PATH), the folder opened for Root (OpenRootFolder), as the tree's root.
  void Open(const QString& root, int fd);
  // Opens as Root the folder that the link Link leads to now, for a link the
  // caller chose to follow: the folders on Link's way resolved as TPathAt
  // resolves them, its last part followed even below a confined tree.
  // Returns a Windows code.
  int OpenLink(const QString& root, const QString& link);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The root's descriptor (O_PATH), or -1.
  int Dir() const { return fd_; }

 private:
  int fd_ = -1;
  QByteArray root_;
};

// Opens the absolute folder Root (O_PATH, close-on-exec) to be the root of a
// confined tree, creating it when it is missing. The folders above it are
// followed as the kernel follows them, except the missing ones: those are
// made (mkdirat) and opened without following a link, as Root is. When Root
// is a link, AcceptLink judges its text: accepted, the folder it names is
// opened; refused, -1 with ELOOP. Created tells whether a folder was made.
// Returns the descriptor, or -1 with errno set.
int OpenRootFolder(const QString& root, const std::function<bool(const QByteArray& linkText)>& acceptLink,
                   bool& created);
// Opens the folder Path as a descriptor (O_PATH, close-on-exec), resolved as
// TPathAt does; a link as its last part is followed only outside a confined
// tree. Returns the descriptor, or -1 with errno set.
int OpenFolderAt(const QString& path);
// Opens the folder Path to read its entries (O_RDONLY), resolved as
// OpenFolderAt resolves it. Returns the descriptor, or -1 with errno set.
int OpenFolderToList(const QString& path);
