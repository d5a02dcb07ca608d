/*
 * Answers whether a file changed since its archive bit was last reset, by comparing a stamp from
 * the caller with the one stored in SQLite under the file's path key. A reset waits in pending_
 * and reaches the table in a batch through CommitLocked, which first has the file data itself
 * flushed; setting the bit deletes the row at once. Lookups therefore ask pending_ before the
 * database or a TLedgerFolder. The public members of TArchiveLedger take mutex_ and the ...Locked
 * helpers expect it held. generation_ ties a folder's rows to the state they were read in, so a
 * later write sends the question back to the database.
 */
#include "platform/archive_ledger.h"

#include <pthread.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include <QList>

#include "platform/deferred_flush.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

namespace {

constexpr size_t kBatchRows = 1000;
// Checked only when another row is gathered, as there is no timer: after the last reset the rows
// wait for Flush or Close.
constexpr auto kBatchAge = std::chrono::seconds(2);
constexpr auto kReopenDelay = std::chrono::seconds(1);
constexpr int kBusyTimeoutMs = 30000;
// A folder with more rows is asked name by name: its rows are not held.
constexpr size_t kFolderRows = 20000;

// Forks of this process's line, counted in each child: a connection belongs
// to the process that opened it (getpid per call would cost a system call).
std::atomic<unsigned> gForks{0};

// The handler is registered by the first call, which comes at the latest when the first open
// records ownerFork_, so a fork that could inherit a connection is counted.
unsigned ForkCount() {
  static const bool registered = pthread_atfork(nullptr, nullptr, [] { gForks.fetch_add(1); }) == 0;
  (void)registered;
  return gForks.load(std::memory_order_relaxed);
}

// The mask strips SQLite's extended codes down to the primary one: SQLITE_BUSY_SNAPSHOT is 517,
// and 517 & 0xFF gives 5, SQLITE_BUSY.
int WinErrorFromSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return ERROR_SUCCESS;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_SHARING_VIOLATION;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return ERROR_INVALID_DATA;
    case SQLITE_IOERR:
      return ERROR_IO_DEVICE;
    default:
      return ERROR_WRITE_FAULT;
  }
}

QString HomeDir() {
  const char* home = getenv("HOME");
  if (home && *home) return DecodeFileName(home);
  if (struct passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return DecodeFileName(pw->pw_dir);
  return QStringLiteral("/tmp");
}

// Statement that finalises itself.
struct TStatement {
  sqlite3_stmt* stmt = nullptr;
  // A failed prepare leaves stmt null, which callers must test before binding; finalising null
  // does nothing.
  TStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~TStatement() { sqlite3_finalize(stmt); }
};

// Fills parameters 2 to 6; the caller binds the path as parameter 1. Device and inode are stored
// as signed 64-bit values and cast back on reading, so large numbers survive the round trip.
void BindStamp(sqlite3_stmt* st, const TLedgerStamp& s) {
  sqlite3_bind_int64(st, 2, sqlite3_int64(s.Device));
  sqlite3_bind_int64(st, 3, sqlite3_int64(s.Inode));
  sqlite3_bind_int64(st, 4, s.CtimeSec);
  sqlite3_bind_int64(st, 5, s.CtimeNsec);
  sqlite3_bind_int64(st, 6, s.Size);
}

}  // namespace

QString DefaultArchiveLedgerFile() {
  const char* state = getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is treated like an unset one.
  QString base = state && *state == '/' ? DecodeFileName(state) : HomeDir() + QStringLiteral("/.local/state");
  return base + QStringLiteral("/vaultkeep/archive.db");
}

TArchiveLedger& ArchiveLedger() {
  static TArchiveLedger ledger;
  return ledger;
}

// One file must give one key, or a reset under one spelling would be missed under another:
// "/a//b/./c/" becomes "/a/b/c". Parts named ".." stay and links are not resolved, so such
// spellings keep keys of their own. An empty path gives the working folder's key.
QByteArray ArchiveLedgerKey(const QString& path) {
  QByteArray p = EncodeFileName(path);
  if (!p.startsWith('/')) p = EncodeFileName(GetCurrentDir()) + '/' + p;
  // Mostly the path is a key already (no empty or "." part, no "/" at its
  // end): shared, not copied. Else one pass, without a copy per part.
  const char* c = p.constData();
  const qsizetype n = p.size();
  // "/" alone fails this test and goes through the slow pass, which finds no part and returns "/".
  bool plain = n > 1 && c[n - 1] != '/';
  for (qsizetype i = 0; plain && i < n; ++i)
    if (c[i] == '/') plain = i + 1 < n && c[i + 1] != '/' && !(c[i + 1] == '.' && (i + 2 == n || c[i + 2] == '/'));
  if (plain) return p;
  QByteArray key;
  key.reserve(p.size());
  for (qsizetype from = 0; from < p.size();) {
    qsizetype end = p.indexOf('/', from);
    if (end < 0) end = p.size();
    const qsizetype length = end - from;
    if (length > 0 && !(length == 1 && p.at(from) == '.')) {
      key += '/';
      key.append(p.constData() + from, length);
    }
    from = end + 1;
  }
  return key.isEmpty() ? QByteArray("/") : key;
}

TArchiveLedger::TArchiveLedger(QString dbFile) : dbFile_(std::move(dbFile)) {}

TArchiveLedger::~TArchiveLedger() {
  try {
    Close();
  } catch (...) {
  }
}

QString TArchiveLedger::DbFile() const {
  std::lock_guard lock(mutex_);
  // The default path follows the environment of the moment, so the file that is really open takes
  // precedence.
  if (!openFile_.isEmpty()) return openFile_;
  return dbFile_.isEmpty() ? DefaultArchiveLedgerFile() : dbFile_;
}

bool TArchiveLedger::OpenLocked() {
  if (db_ && ownerFork_ != ForkCount()) {
    // A connection must not cross fork(): leave the parent's alone and start afresh.
    db_ = nullptr;
    select_ = nullptr;
    range_ = nullptr;
    // The parent has its own copy of these rows; the child must not commit them too. The new
    // generation also makes folders read before the fork stale.
    pending_.clear();
    ++generation_;
  }
  if (db_) return true;
  auto now = std::chrono::steady_clock::now();
  // After a failure, calls within the next second fail at once, so a listing of many files does
  // not retry the open for each name.
  if (openFailed_ && now - lastOpenFailure_ < kReopenDelay) return false;

  QString file = dbFile_.isEmpty() ? DefaultArchiveLedgerFile() : dbFile_;
  int rc = SQLITE_CANTOPEN;
  qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
  // A name without a folder part, or one directly under "/", needs no folder made. If making it
  // fails, rc is still SQLITE_CANTOPEN and the call ends as access denied.
  if (slash <= 0 || ForceDirectories(file.left(slash), 0700)) {
    // NOMUTEX is enough because the connection is used only with mutex_ held.
    rc = sqlite3_open_v2(EncodeFileName(file).constData(), &db_,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db_, kBusyTimeoutMs);
      // The path is a BLOB, so keys compare byte by byte; ReadFolder's range limits and the order
      // of its rows depend on that.
      rc = sqlite3_exec(db_,
                        "PRAGMA journal_mode=WAL;"
                        "PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE IF NOT EXISTS archive(path BLOB PRIMARY KEY, dev INTEGER NOT NULL,"
                        " ino INTEGER NOT NULL, ctime_s INTEGER NOT NULL, ctime_ns INTEGER NOT NULL,"
                        " size INTEGER NOT NULL) WITHOUT ROWID;",
                        nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
      rc = sqlite3_prepare_v2(db_, "SELECT dev, ino, ctime_s, ctime_ns, size FROM archive WHERE path=?1", -1,
                              &select_, nullptr);
    if (rc == SQLITE_OK)
      rc = sqlite3_prepare_v2(db_,
                              "SELECT path, dev, ino, ctime_s, ctime_ns, size FROM archive"
                              " WHERE path>=?1 AND path<?2 ORDER BY path",
                              -1, &range_, nullptr);
  }
  if (rc != SQLITE_OK) {
    // Also releases a handle that sqlite3_open_v2 can leave behind on failure, and a select_
    // prepared before range_ failed.
    CloseLocked();
    openFailed_ = true;
    openError_ = WinErrorFromSqlite(rc);
    lastOpenFailure_ = now;
    return false;
  }
  openFailed_ = false;
  openFile_ = file;
  ownerFork_ = ForkCount();
  return true;
}

// Statements go before the connection, since sqlite3_close_v2 would otherwise keep it alive until
// they are finalised. Each call accepts null, so a half-finished open can be closed too.
void TArchiveLedger::CloseLocked() {
  sqlite3_finalize(select_);
  select_ = nullptr;
  sqlite3_finalize(range_);
  range_ = nullptr;
  sqlite3_close_v2(db_);
  db_ = nullptr;
  openFile_.clear();
}

// Returns 0 both for a row and for no row, so the caller has to look at found as well. The
// connection must be open.
int TArchiveLedger::LookupLocked(const QByteArray& key, TLedgerStamp& stamp, bool& found) {
  found = false;
  sqlite3_reset(select_);
  sqlite3_bind_blob(select_, 1, key.constData(), int(key.size()), SQLITE_STATIC);
  int rc = sqlite3_step(select_);
  if (rc == SQLITE_ROW) {
    found = true;
    stamp.Device = uint64_t(sqlite3_column_int64(select_, 0));
    stamp.Inode = uint64_t(sqlite3_column_int64(select_, 1));
    stamp.CtimeSec = sqlite3_column_int64(select_, 2);
    stamp.CtimeNsec = sqlite3_column_int64(select_, 3);
    stamp.Size = sqlite3_column_int64(select_, 4);
    rc = SQLITE_OK;
  }
  // The reset ends the read that the step began, and clearing the bindings drops the pointer to
  // key, which was bound without a copy.
  sqlite3_reset(select_);
  sqlite3_clear_bindings(select_);
  return WinErrorFromSqlite(rc);
}

bool TArchiveLedger::HasArchiveBitLocked(const QByteArray& key, const TLedgerStamp& stamp) {
  // Opening comes before the look into pending_, because after a fork it empties the inherited
  // rows.
  if (!OpenLocked()) return true;
  if (auto it = pending_.find(key); it != pending_.end()) return !(it->second == stamp);
  TLedgerStamp stored;
  bool found = false;
  if (LookupLocked(key, stored, found) != 0) return true;
  return !found || !(stored == stamp);
}

bool TArchiveLedger::HasArchiveBit(const QByteArray& key, const TLedgerStamp& stamp) {
  std::lock_guard lock(mutex_);
  return HasArchiveBitLocked(key, stamp);
}

// The binary search relies on ReadFolder having stored the names in byte order, the order in which
// string_view compares them.
const TLedgerStamp* TLedgerFolder::Find(std::string_view name) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), name, [this](const TRow& row, std::string_view n) {
    return std::string_view(names_).substr(row.Offset, row.Length) < n;
  });
  if (it == rows_.end() || std::string_view(names_).substr(it->Offset, it->Length) != name) return nullptr;
  return &it->Stamp;
}

void TArchiveLedger::ReadFolder(const QByteArray& prefix, TLedgerFolder& folder) {
  folder = TLedgerFolder{};
  if (!prefix.endsWith('/')) return;
  std::lock_guard lock(mutex_);
  if (!OpenLocked()) return;
  // The keys below the folder lie in [prefix, prefix with its "/" as "0"); a
  // row of a subfolder's tree is passed over by going on after that tree.
  QByteArray low = prefix;
  QByteArray high = prefix;
  // "0" is the byte right after "/", so for "/a/b/" the range ends before "/a/b0" and holds
  // exactly the keys that start with "/a/b/".
  high.back() = '0';
  // One read for all the steps.
  int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
  bool done = false;
  while (rc == SQLITE_OK && !done) {
    sqlite3_reset(range_);
    // Bound as a copy, because low is given a new value while the statement still holds the old
    // binding.
    sqlite3_bind_blob(range_, 1, low.constData(), int(low.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(range_, 2, high.constData(), int(high.size()), SQLITE_STATIC);
    done = true;
    while ((rc = sqlite3_step(range_)) == SQLITE_ROW) {
      const char* path = static_cast<const char*>(sqlite3_column_blob(range_, 0));
      const qsizetype size = sqlite3_column_bytes(range_, 0);
      if (!path || size <= prefix.size()) continue;
      const std::string_view name(path + prefix.size(), size_t(size - prefix.size()));
      if (const size_t slash = name.find('/'); slash != std::string_view::npos) {
        // With prefix "/a/b/" and row "/a/b/sub/x", the next query starts at "/a/b/sub0", behind
        // everything under "/a/b/sub/". A subfolder with a million rows thus costs one row and one
        // more query.
        low = prefix + QByteArray(name.data(), qsizetype(slash)) + '0';
        done = false;
        break;
      }
      if (folder.rows_.size() >= kFolderRows) {
        // Not a full disk: the code only marks the read as failed, so that the rows gathered so
        // far are thrown away below.
        rc = SQLITE_FULL;
        break;
      }
      TLedgerFolder::TRow row;
      row.Offset = uint32_t(folder.names_.size());
      row.Length = uint32_t(name.size());
      row.Stamp = TLedgerStamp{uint64_t(sqlite3_column_int64(range_, 1)), uint64_t(sqlite3_column_int64(range_, 2)),
                               sqlite3_column_int64(range_, 3), sqlite3_column_int64(range_, 4),
                               sqlite3_column_int64(range_, 5)};
      folder.names_.append(name);
      folder.rows_.push_back(row);
    }
    // SQLITE_ROW is left over when the inner loop stopped at a subfolder; the outer loop then goes
    // on from the new low.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) rc = SQLITE_OK;
  }
  sqlite3_reset(range_);
  sqlite3_clear_bindings(range_);
  sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    folder = TLedgerFolder{};
    return;
  }
  folder.valid_ = true;
  folder.generation_ = generation_;
  folder.prefixSize_ = prefix.size();
}

bool TArchiveLedger::HasArchiveBit(const TLedgerFolder& folder, const QByteArray& key, const TLedgerStamp& stamp) {
  std::lock_guard lock(mutex_);
  // The key must lie directly in the folder that was read: its first prefixSize_ bytes are cut
  // off, not compared.
  if (!folder.valid_ || folder.generation_ != generation_ || key.size() <= folder.prefixSize_)
    return HasArchiveBitLocked(key, stamp);
  // Pending rows do not raise generation_, so they have to be asked before the folder's rows.
  if (auto it = pending_.find(key); it != pending_.end()) return !(it->second == stamp);
  const TLedgerStamp* stored =
      folder.Find(std::string_view(key.constData() + folder.prefixSize_, size_t(key.size() - folder.prefixSize_)));
  return !stored || !(*stored == stamp);
}

int TArchiveLedger::ClearArchiveBit(const QByteArray& key, const TLedgerStamp& stamp) {
  std::lock_guard lock(mutex_);
  if (!OpenLocked()) return openError_ ? openError_ : ERROR_ACCESS_DENIED;
  if (auto it = pending_.find(key); it != pending_.end()) {
    it->second = stamp;
  } else {
    TLedgerStamp stored;
    bool found = false;
    // An equal row is already stored, so a repeated reset writes nothing.
    if (LookupLocked(key, stored, found) == 0 && found && stored == stamp) return 0;
    // The age counts from the first row of a batch; later rows do not extend it.
    if (pending_.empty()) pendingSince_ = std::chrono::steady_clock::now();
    pending_[key] = stamp;
  }
  // The code returned here stands for the whole batch, not just for this key.
  if (pending_.size() >= kBatchRows || std::chrono::steady_clock::now() - pendingSince_ >= kBatchAge)
    return CommitLocked();
  return 0;
}

int TArchiveLedger::SetArchiveBit(const QByteArray& key) {
  std::lock_guard lock(mutex_);
  // Taken out before anything can fail, or a later commit would write the reset back.
  pending_.erase(key);
  if (!OpenLocked()) {
    // No ledger file: no row can say "clear".
    return PathExists(dbFile_.isEmpty() ? DefaultArchiveLedgerFile() : dbFile_) ? openError_ : 0;
  }
  TLedgerStamp stored;
  bool found = false;
  // A failed lookup goes on to the delete, whose own code is then reported.
  if (LookupLocked(key, stored, found) == 0 && !found) return 0;
  ++generation_;
  TStatement del(db_, "DELETE FROM archive WHERE path=?1");
  if (!del.stmt) return WinErrorFromSqlite(sqlite3_errcode(db_));
  sqlite3_bind_blob(del.stmt, 1, key.constData(), int(key.size()), SQLITE_STATIC);
  return WinErrorFromSqlite(sqlite3_step(del.stmt));
}

int TArchiveLedger::CommitLocked() {
  if (pending_.empty()) return 0;
  // A reset bit says the file is saved: its copy must be on disk first.
  if (const int code = FlushDeferredCommits(false)) {
    // The files these rows vouch for may not be on disk, so the rows are dropped and the bits not
    // reset.
    pending_.clear();
    return code;
  }
  if (!OpenLocked()) {
    pending_.clear();
    return openError_ ? openError_ : ERROR_ACCESS_DENIED;
  }
  // The rows are about to move from pending_ to the table, where a folder read earlier would not
  // show them.
  ++generation_;
  // IMMEDIATE takes the write lock here, so waiting for another process happens before the first
  // insert and not halfway through the batch.
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    TStatement ins(db_,
                   "INSERT OR REPLACE INTO archive(path, dev, ino, ctime_s, ctime_ns, size)"
                   " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    rc = ins.stmt ? SQLITE_OK : sqlite3_errcode(db_);
    for (auto it = pending_.begin(); rc == SQLITE_OK && it != pending_.end(); ++it) {
      sqlite3_bind_blob(ins.stmt, 1, it->first.constData(), int(it->first.size()), SQLITE_STATIC);
      BindStamp(ins.stmt, it->second);
      rc = sqlite3_step(ins.stmt);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
      // A statement must be reset before new values can be bound for the next row.
      sqlite3_reset(ins.stmt);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // Reached on success and failure alike. The keys were bound without a copy, so the map is
  // emptied only after the insert statement is gone.
  pending_.clear();
  return WinErrorFromSqlite(rc);
}

int TArchiveLedger::Flush() {
  std::lock_guard lock(mutex_);
  return CommitLocked();
}

void TArchiveLedger::Discard() {
  std::lock_guard lock(mutex_);
  pending_.clear();
}

int TArchiveLedger::Close() {
  std::lock_guard lock(mutex_);
  int code = CommitLocked();
  // A connection inherited through fork is only forgotten below, not closed.
  if (db_ && ownerFork_ == ForkCount()) CloseLocked();
  db_ = nullptr;
  select_ = nullptr;
  range_ = nullptr;
  ++generation_;
  openFile_.clear();
  // Lifts the reopen delay, so the next call tries at once.
  openFailed_ = false;
  return code;
}
