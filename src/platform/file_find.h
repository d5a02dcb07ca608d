#pragma once
// The class library's folder listing (FindFirst/FindNext/FindClose) on byte-preserving
// names. The last part of the path is a pattern with Windows wildcard rules:
//   "*" any run of characters, "?" one character, compared case-insensitively;
//   "*.*" matches every name and a trailing ".*" also matches names without a dot
//   ("X.*" matches "X").
// A last part without wildcards names one entry exactly (case-sensitively, as paths
// compare here). Like Windows, a listing holds "." and ".." (callers pass them over).
// Entries come in the folder's order, unsorted. Links describe themselves (attribute
// 0x400, tag IO_REPARSE_TAG_SYMLINK, the folder bit when the target is a folder).
//
// The attribute filter: hidden (0x02), system (0x04) and folder (0x10) entries are
// listed only when the filter has their bit; every other entry is always listed.
// Two request bits beyond the attributes: faFoldersOnly lists folders (and links
// to folders) alone, without "." and ".."; faNoArchiveBit leaves the archive ledger unasked (every file
// reads as having its archive bit). An entry the filter excludes by what the
// listing itself tells (its kind, a hidden name) costs no status call.
// A record belongs to one thread at a time; its folder closes with FindClose or
// when the record goes away.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win_file_types.h"

enum : int {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faNormal = 0x80,
  faSymLink = 0x400,
  faAnyFile = 0x1FF,
  faAnyFileNoDirs = 0xA7,  // read-only, hidden, system, archive, normal: every file, no folders
  faFoldersOnly = 0x10000,
  faNoArchiveBit = 0x20000,
};

struct TFindState;
struct dirent64;
class TSharedFolder;

struct TSearchRec {
  TSearchRec();
  ~TSearchRec();
  TSearchRec(TSearchRec&&) noexcept;
  TSearchRec& operator=(TSearchRec&&) noexcept;

  int64_t Size = 0;
  int Attr = 0;
  QString Name;
  int ExcludeAttr = 0;
  std::unique_ptr<TFindState> FindHandle;
  WIN32_FIND_DATA FindData;
};

// Returns 0 with the first entry in F; 2 when no name matches the pattern (or the
// pattern is empty), 18 when names match but the filter excludes them all, 3 when the
// folder does not exist, 5 when it cannot be read. F is closed on failure.
int FindFirst(const QString& path, int attr, TSearchRec& f);
// The entry Path itself: its last part is taken literally even when it holds "*" or
// "?" (Linux names may). FindFirst's codes; F holds no further entries.
int FindEntry(const QString& path, int attr, TSearchRec& f);
// For functions that describe one path: the exact entry when it exists (FindEntry),
// otherwise the first match of the pattern (FindFirst).
int FindPathEntry(const QString& path, int attr, TSearchRec& f);
// 0 with the next entry in F; 18 after the last.
int FindNext(TSearchRec& f);
void FindClose(TSearchRec& f);

// The wildcard rules above.
bool MatchesFindPattern(const QString& name, const QString& pattern);
bool HasWildcards(const QString& pattern);

// Reads the small files a walk of one folder is about to read into the page
// cache on a thread of its own, so that the walk's reads do not wait on the
// disk one after another. A hint only: nothing read is handed on. It opens
// no link, never waits on a pipe, and reads none larger than kLargest.
// Two ways to know what the walk reads: the walk hands it each name it will
// copy (StartNamed, Want), so that nothing else of the folder is opened; or
// it reads every regular file of its own listing, kAhead entries ahead of a
// walk through the same listing (Start). Nothing ever waits for the thread:
// an open that does not return (a hung mount) holds that thread alone, which
// the record leaves behind when it goes. One thread calls its members.
class TFolderReadAhead {
 public:
  static constexpr uint64_t kAhead = 64;
  static constexpr int64_t kLargest = int64_t(256) << 10;

  TFolderReadAhead();
  // Leaves the folder; the thread ends by itself, unwaited for.
  ~TFolderReadAhead();
  TFolderReadAhead(const TFolderReadAhead&) = delete;
  TFolderReadAhead& operator=(const TFolderReadAhead&) = delete;

  // Reads ahead in the folder Path (resolved as TOpenFolder resolves it)
  // through its listing, leaving the one before; the thread starts at the
  // first call.
  void Start(const QString& path);
  // The same, reading only the names handed to Want.
  void StartNamed(const QString& path);
  // The walk will read the file Name of the folder (StartNamed), no more
  // than kAhead names before the one it reaches; names come in the order
  // the walk takes them.
  void Want(const QString& name);
  // The walk passed one more entry other than a folder (Start), or reached
  // the next name it handed to Want (StartNamed).
  void Passed();
  // No more names come for the folder (StartNamed).
  void Listed();
  // Leaves the folder.
  void Stop();

 private:
  struct TState;
  void Begin(const QString& path, bool named);
  static void Run(const std::shared_ptr<TState>& state);
  static void ReadListed(TState& state, const QString& path, uint64_t generation);
  static void ReadNamed(TState& state, const QString& path, uint64_t generation);
  std::shared_ptr<TState> state_;
};

// One folder opened once for many calls on its entries, resolved as TPathAt
// resolves a path (below a confined tree no link on the way is followed; a
// link as the folder itself is followed only outside one). For a walk that
// asks about many names of one folder: each costs one call, not a resolution
// of the whole path. A record belongs to one thread at a time.
class TOpenFolder {
 public:
  explicit TOpenFolder(const QString& folder);
  // The folder a scope holds open already: no opening of its own.
  explicit TOpenFolder(std::shared_ptr<const TSharedFolder> folder);
  ~TOpenFolder();
  TOpenFolder(const TOpenFolder&) = delete;
  TOpenFolder& operator=(const TOpenFolder&) = delete;

  // 0, or the Windows code of the failed opening (3 when it does not exist).
  int Error() const { return error_; }
  // Hands Each the names the folder holds now ("." and ".." left out),
  // unlooked at, one at a time; 0 or a Windows code. The folder's access
  // time stays as it was where the process may keep it (its owner's folders).
  int ListNames(const std::function<void(QByteArrayView)>& each) const;
  // The same with each name's kind as the listing tells it (a status call
  // only where the file system does not): Folder is true for a folder,
  // false for anything else, a link to a folder too.
  int ListKinds(const std::function<void(QByteArrayView name, bool folder)>& each) const;
  // The entry Name as FindFirst describes it, except that the archive ledger
  // is not asked (a file reads as having its archive bit); 0, 2 when it is
  // not there, or another Windows code.
  int Entry(const QString& name, TSearchRec& f) const;

 private:
  // Hands Each the entries but "." and "..", with the listing's descriptor.
  int List(const std::function<void(const struct dirent64& entry, int listFd)>& each) const;

  int fd_ = -1;
  int error_ = 0;
  std::shared_ptr<const TSharedFolder> shared_;  // set: fd_ is its folder's
};
