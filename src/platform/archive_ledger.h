#pragma once
// The archive attribute (0x20) without touching the files: a SQLite database maps
// an absolute path to the file's (device, inode, ctime, size) at the moment its bit
// was reset. A file has the bit when it has no row or its row differs, so any write,
// touch, chmod or replacement sets it again. Rows are written only by a reset.
//
// Failure is always on the safe side: a ledger that is missing, unreadable or cannot
// be written reads "set" for every file, so a backup copies more, never less.
// Several processes may share one database (WAL, busy waits); one object may be used
// from any number of threads.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

struct TLedgerStamp {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t CtimeSec = 0;
  int64_t CtimeNsec = 0;
  int64_t Size = 0;
  bool operator==(const TLedgerStamp&) const = default;
};

// The rows of the entries directly inside one folder, read in one query for
// a listing that asks about many of its names (ReadFolder). It belongs to the
// caller; a write of the ledger object that read it makes it stale, and the
// ledger then asks the database again.
class TLedgerFolder {
 public:
  // True when it holds the folder's rows.
  bool Valid() const { return valid_; }

 private:
  friend class TArchiveLedger;
  struct TRow {
    uint32_t Offset = 0, Length = 0;
    TLedgerStamp Stamp;
  };
  const TLedgerStamp* Find(std::string_view name) const;

  bool valid_ = false;
  uint64_t generation_ = 0;
  qsizetype prefixSize_ = 0;
  std::string names_;        // the rows' names, one after the other
  std::vector<TRow> rows_;   // in the order of their names' bytes
};

class TArchiveLedger {
 public:
  // DbFile empty: the per-user ledger (DefaultArchiveLedgerFile, resolved at each open).
  // The database and its folder are created on first use.
  explicit TArchiveLedger(QString dbFile = {});
  ~TArchiveLedger();  // commits what is pending; never throws
  TArchiveLedger(const TArchiveLedger&) = delete;
  TArchiveLedger& operator=(const TArchiveLedger&) = delete;

  // True unless the ledger holds exactly Stamp for Key.
  bool HasArchiveBit(const QByteArray& key, const TLedgerStamp& stamp);
  // Reads the rows of the entries directly inside the folder whose key is
  // Prefix (ending in "/"); a folder with very many rows is not kept (Folder
  // stays invalid and each name is asked on its own).
  void ReadFolder(const QByteArray& prefix, TLedgerFolder& folder);
  // HasArchiveBit for Key, an entry of Folder, answered from its rows.
  // Rows that other processes wrote since they were read are not seen; one that
  // this object changed since sends the question to the database.
  bool HasArchiveBit(const TLedgerFolder& folder, const QByteArray& key, const TLedgerStamp& stamp);
  // Resets the bit. Rows are gathered and committed together (by count and age, by
  // Flush and on close); until then only this object sees them. Returns a Windows
  // code: non-zero when the ledger cannot be opened.
  int ClearArchiveBit(const QByteArray& key, const TLedgerStamp& stamp);
  // Sets the bit: removes the row and commits at once. A ledger that does not exist
  // needs nothing (0); one that exists but cannot be written gives its error.
  int SetArchiveBit(const QByteArray& key);
  // Commits pending rows; 0 or a Windows code (the rows are then dropped: bits read set).
  int Flush();
  // Drops the pending rows: the data they vouch for may not be on disk.
  void Discard();
  // Flush, then close the database; the next call opens it again.
  int Close();

  // The file the ledger opens (or opened).
  QString DbFile() const;

 private:
  bool OpenLocked();
  void CloseLocked();
  int CommitLocked();
  int LookupLocked(const QByteArray& key, TLedgerStamp& stamp, bool& found);
  bool HasArchiveBitLocked(const QByteArray& key, const TLedgerStamp& stamp);

  mutable std::mutex mutex_;
  QString dbFile_;                                 // guarded by mutex_
  QString openFile_;                               // guarded by mutex_
  sqlite3* db_ = nullptr;                          // guarded by mutex_
  sqlite3_stmt* select_ = nullptr;                 // guarded by mutex_
  sqlite3_stmt* range_ = nullptr;                  // guarded by mutex_
  uint64_t generation_ = 1;                        // guarded by mutex_; grows with every write
  std::map<QByteArray, TLedgerStamp> pending_;     // guarded by mutex_
  std::chrono::steady_clock::time_point pendingSince_;  // guarded by mutex_
  std::chrono::steady_clock::time_point lastOpenFailure_;  // guarded by mutex_
  bool openFailed_ = false;                        // guarded by mutex_
  int openError_ = 0;                              // guarded by mutex_
  unsigned ownerFork_ = 0;                         // guarded by mutex_; the process that opened db_
};

// $XDG_STATE_HOME/vaultkeep/archive.db, with ~/.local/state when the variable is unset.
QString DefaultArchiveLedgerFile();
// The per-user ledger of this process.
TArchiveLedger& ArchiveLedger();
// The key of a path: made absolute against the working folder, with "//", "/./" and a
// trailing "/" removed, as the file-name bytes.
QByteArray ArchiveLedgerKey(const QString& path);
