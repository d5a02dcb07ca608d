/*
 * Keeps each task as an XML file in a directory tree that mirrors the task folders, and its run
 * state in a parallel tree under the state directory. Methods that change tasks, folders or state
 * take one lock file for the whole store and write files through ReplaceFileBytes; plain reads
 * take no lock. A task name is matched against the directory listing without regard to case, and
 * the spelling found there then names the XML, state and run lock files. Most failures are raised
 * as ETaskSchedulerError, but ReadRunState returns read failures as codes so that its callers can
 * choose.
 */
#include "scheduler/task_store.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

#include "foundation/system_errors.h"
#include "platform/append_file.h"
#include "platform/file_find.h"
#include "platform/file_lock.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"
#include "scheduler/task_error.h"
#include "scheduler/task_xml.h"

namespace {

// Size limits handed to ReadSmallFile: 1 MiB for a task's XML, 64 KiB for the small state files.
constexpr qsizetype kMaxTaskFile = 1 << 20;
constexpr qsizetype kMaxStateFile = 1 << 16;
constexpr int kLockWaitMs = 30000;

[[noreturn]] void Fail(int code) { throw ETaskSchedulerError(HResultFromWin32(code), SystemErrorMessage(code)); }

void Check(int code) {
  if (code != 0) Fail(code);
}

QString XdgDir(const char* variable, const char* fallback) {
  const QByteArray value = qgetenv(variable);
  if (!value.isEmpty() && value.startsWith('/')) return QString::fromUtf8(value);
  return QString::fromUtf8(qgetenv("HOME")) + QLatin1Char('/') + QLatin1String(fallback);
}

// The entries of Dir matching Pattern with the attribute filter Attr.
QStringList List(const QString& dir, const QString& pattern, int attr) {
  QStringList names;
  TSearchRec f;
  if (FindFirst(dir + QLatin1Char('/') + pattern, attr, f) == 0) {
    do {
      if (f.Name != u"." && f.Name != u"..") names << f.Name;
    } while (FindNext(f) == 0);
  }
  FindClose(f);
  // Sorted here because directory order is arbitrary; the positions callers show and look up
  // follow from this order.
  names.sort(Qt::CaseInsensitive);
  return names;
}

// The names of the task files of Dir: the listing's pattern ignores case, the store does not.
QStringList TaskFiles(const QString& dir) {
  // "Backup.xml" gives "Backup", while "Backup.XML" is skipped since the paths built later end in
  // lower-case ".xml". The size test drops a file called just ".xml", which would give an empty
  // name.
  QStringList names;
  for (const QString& file : List(dir, QStringLiteral("*.xml"), faAnyFileNoDirs))
    if (file.endsWith(QLatin1String(".xml")) && file.size() > 4) names << file.chopped(4);
  return names;
}

}  // namespace

// The store-wide lock of a change, held from construction to destruction.
class TTaskStore::TLock {
 public:
  // Makes the directory first, as the very first change finds no state directory to put the lock
  // file in.
  explicit TLock(const QString& file) {
    const QString dir = file.left(file.lastIndexOf(u'/'));
    if (!ForceDirectories(dir, 0700)) Fail(ERROR_PATH_NOT_FOUND);
    QDeadlineTimer deadline(kLockWaitMs);
    while (true) {
      // The store's own files follow no link, whoever made it.
      const int code = OpenAppendLocked(file, 0600, fd_, false);
      if (code == 0) return;
      // Only a lock held by someone else is worth waiting for; any other code fails at once. After
      // 30 s the sharing violation itself is raised.
      if (code != ERROR_SHARING_VIOLATION || deadline.hasExpired()) Fail(code);
      QThread::msleep(2);
    }
  }
  // Closing the descriptor gives up the lock. The file stays on disk for the next holder.
  ~TLock() { ::close(fd_); }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

 private:
  int fd_ = -1;
};

TTaskStore::TTaskStore()
    : TTaskStore(XdgDir("XDG_CONFIG_HOME", ".config") + QStringLiteral("/vaultkeep/scheduler"),
                 XdgDir("XDG_STATE_HOME", ".local/state") + QStringLiteral("/vaultkeep/scheduler")) {}

TTaskStore::TTaskStore(const QString& configDir, const QString& stateDir)
    : tasksDir_(configDir + QStringLiteral("/tasks")),
      stateDir_(stateDir + QStringLiteral("/state")),
      lockFile_(stateDir + QStringLiteral("/store.lock")),
      tickFile_(stateDir + QStringLiteral("/tick.state")) {}

// The limit is in UTF-8 bytes, not characters: 100 two-byte letters make 200 and pass, 101 do not.
// That leaves room for the added suffix within the usual 255 bytes of a file name. Slashes, "."
// and ".." would change the directory, and a backslash separates task folders. Surrogates are
// refused, so characters outside the basic plane are too.
bool TTaskStore::IsValidName(const QString& name) {
  if (name.isEmpty() || name == u"." || name == u".." || name.toUtf8().size() > 200) return false;
  for (QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'/' || c == u'\\' || c.isSurrogate()) return false;
  return true;
}

// Empty parts are skipped, so both "\" and an empty path are valid and mean the root.
bool TTaskStore::IsValidPath(const QString& folder) {
  for (const QString& part : folder.split(u'\\', Qt::SkipEmptyParts))
    if (!IsValidName(part)) return false;
  return true;
}

// Creates both directories when needed, so a fresh account passes the test.
bool TTaskStore::IsUsable() const { return ForceDirectories(tasksDir_, 0700) && ForceDirectories(stateDir_, 0700); }

// A lock in use is normal, and a missing file only means nothing was changed yet. Both give 0, and
// just the remaining codes count as faults.
int TTaskStore::LockFault() const {
  const int code = CheckAppendUnheld(lockFile_, false);
  return code == kLockHeld || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? 0 : code;
}

// Maps "\Work\Home" to Work/Home under the tasks directory. Each part is checked before it is
// added, so no path can lead out of the tree. The root is returned even when its directory does
// not exist yet, but a missing sub-folder raises.
QString TTaskStore::FolderDir(const QString& folder) const {
  QString dir = tasksDir_;
  for (const QString& part : folder.split(u'\\', Qt::SkipEmptyParts)) {
    if (!IsValidName(part)) Fail(ERROR_INVALID_NAME);
    dir += QLatin1Char('/') + part;
  }
  if (dir != tasksDir_ && !DirectoryExists(dir)) Fail(ERROR_FILE_NOT_FOUND);
  return dir;
}

// The root exists for callers even before its directory is made. An invalid path gives false here,
// not an exception.
bool TTaskStore::FolderExists(const QString& folder) const {
  try {
    return DirectoryExists(FolderDir(folder)) || folder.split(u'\\', Qt::SkipEmptyParts).isEmpty();
  } catch (const ETaskSchedulerError&) {
    return false;
  }
}

// Returns the spelling on disk, which callers must use for file names: asking for "backup" finds
// "Backup". If files differ only in case, the first in the sorted list wins. Empty means not
// found.
QString TTaskStore::StoredName(const QString& dir, const QString& name) const {
  for (const QString& stored : TaskFiles(dir))
    if (QString::compare(stored, name, Qt::CaseInsensitive) == 0) return stored;
  return {};
}

// Checks nothing itself: callers pass the folder through FolderDir first and give the stored
// spelling of the name.
QString TTaskStore::StateFile(const QString& folder, const QString& name) const {
  QString dir = stateDir_;
  for (const QString& part : folder.split(u'\\', Qt::SkipEmptyParts)) dir += QLatin1Char('/') + part;
  return dir + QLatin1Char('/') + name + QStringLiteral(".state");
}

std::vector<TStoredTask> TTaskStore::Tasks(const QString& folder) const {
  const QString dir = FolderDir(folder);
  std::vector<TStoredTask> tasks;
  for (const QString& name : TaskFiles(dir)) {
    TStoredTask task;
    task.Name = name;
    QByteArray bytes;
    QString error;
    // A file that cannot be read or parsed still becomes an entry, with Readable false, so it
    // stays visible and can be deleted.
    task.Readable = ReadSmallFile(dir + QLatin1Char('/') + name + QStringLiteral(".xml"), bytes, kMaxTaskFile) == 0 &&
                    ReadTaskXml(QString::fromUtf8(bytes), task.Definition, error);
    tasks.push_back(std::move(task));
  }
  return tasks;
}

QStringList TTaskStore::Folders(const QString& folder) const {
  return List(FolderDir(folder), QStringLiteral("*"), faDirectory | faHidden | faFoldersOnly);
}

void TTaskStore::RegisterTask(const QString& folder, const QString& name, const TTaskDefinition& def) {
  // A task stored under a name the store would not make (one written by
  // hand) can still be changed; a new one needs a valid name.
  if (!IsValidPath(folder) ||
      (!IsValidName(name) && !(FolderExists(folder) && !StoredName(FolderDir(folder), name).isEmpty())))
    Fail(ERROR_INVALID_NAME);
  QString xml, error;
  // The XML is built before the lock is taken, so a definition that cannot be written fails
  // without holding up others or touching the old file.
  if (!WriteTaskXml(def, xml, error)) throw ETaskSchedulerError(kErrMalformedXml, error);
  const TLock lock(lockFile_);
  const QString dir = FolderDir(folder);
  // Creates the root directory for the first task. A missing sub-folder has already raised in
  // FolderDir.
  if (!ForceDirectories(dir, 0700)) Fail(ERROR_PATH_NOT_FOUND);
  // Looked up under the lock, so two writers cannot both decide that the name is new. Registering
  // "backup" over "Backup.xml" replaces that file and keeps its spelling, where a second file
  // would make later lookups ambiguous.
  const QString stored = StoredName(dir, name);
  Check(ReplaceFileBytes(dir + QLatin1Char('/') + (stored.isEmpty() ? name : stored) + QStringLiteral(".xml"),
                         xml.toUtf8(), 0600));
}

void TTaskStore::DeleteTask(const QString& folder, const QString& name) {
  if (!IsValidPath(folder)) Fail(ERROR_INVALID_NAME);
  const TLock lock(lockFile_);
  const QString dir = FolderDir(folder);
  // Any stored task can go, whatever its name holds.
  const QString stored = StoredName(dir, name);
  if (stored.isEmpty()) Fail(ERROR_FILE_NOT_FOUND);
  // The XML file is what makes the task exist, so it goes first and its failure raises. The state
  // file's result is ignored, since a task that never ran has none.
  Check(DeleteFilePath(dir + QLatin1Char('/') + stored + QStringLiteral(".xml")));
  DeleteFilePath(StateFile(folder, stored));
}

void TTaskStore::CreateFolder(const QString& folder, const QString& name) {
  if (!IsValidName(name) || !IsValidPath(folder)) Fail(ERROR_INVALID_NAME);
  const TLock lock(lockFile_);
  const QString dir = FolderDir(folder);
  // Compared without case because Linux file systems usually would accept "Work" beside "work",
  // which the folder lookup by name could not tell apart.
  for (const QString& existing : List(dir, QStringLiteral("*"), faDirectory | faHidden | faFoldersOnly))
    if (QString::compare(existing, name, Qt::CaseInsensitive) == 0) Fail(ERROR_ALREADY_EXISTS);
  if (!ForceDirectories(dir + QLatin1Char('/') + name, 0700)) Fail(ERROR_PATH_NOT_FOUND);
}

void TTaskStore::DeleteFolder(const QString& folder, const QString& name) {
  if (!IsValidName(name) || !IsValidPath(folder)) Fail(ERROR_INVALID_NAME);
  const TLock lock(lockFile_);
  const QString dir = FolderDir(folder);
  for (const QString& existing : List(dir, QStringLiteral("*"), faDirectory | faHidden | faFoldersOnly))
    if (QString::compare(existing, name, Qt::CaseInsensitive) == 0) {
      // Uses the spelling on disk, so asking for "work" removes "Work".
      Check(RemoveDirectoryPath(dir + QLatin1Char('/') + existing));
      return;
    }
  Fail(ERROR_FILE_NOT_FOUND);
}

QString TTaskStore::TaskXml(const QString& folder, const QString& name) const {
  const QString dir = FolderDir(folder);
  const QString stored = StoredName(dir, name);
  if (stored.isEmpty()) Fail(ERROR_FILE_NOT_FOUND);
  QByteArray bytes;
  Check(ReadSmallFile(dir + QLatin1Char('/') + stored + QStringLiteral(".xml"), bytes, kMaxTaskFile));
  return QString::fromUtf8(bytes);
}

// A task that never ran has no state file and gets the default state. For other read failures the
// code becomes the result: access denied, 5, shows as 0x80070005.
TTaskRunState TTaskStore::RunState(const QString& folder, const QString& name) const {
  TTaskRunState state;
  // A state that is there but cannot be read is the task's last result: the
  // scheduler page shows why.
  if (const int code = ReadRunState(folder, name, state);
      code != 0 && code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
    state.LastResult = int32_t(HResultFromWin32(code));
  return state;
}

// On a returned code the caller's state is left as it was. Lines may come in any order; unknown
// keys and numbers that do not parse are skipped and keep the value already in state.
int TTaskStore::ReadRunState(const QString& folder, const QString& name, TTaskRunState& state) const {
  const QString stored = StoredName(FolderDir(folder), name);
  QByteArray bytes;
  if (stored.isEmpty()) return ERROR_FILE_NOT_FOUND;
  if (const int code = ReadSmallFile(StateFile(folder, stored), bytes, kMaxStateFile, false)) return code;
  for (const QByteArray& line : bytes.split('\n')) {
    const qsizetype eq = line.indexOf('=');
    // Skips lines without "=" or with nothing before it, such as the empty piece after the last
    // newline. Only the first "=" splits, so a value may contain more.
    if (eq <= 0) continue;
    const QByteArray key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
    bool ok = false;
    // Negative counts are clamped below: "MissedRuns=-3" becomes 0, and a number above INT_MAX
    // becomes INT_MAX.
    const qlonglong n = value.toLongLong(&ok);
    if (key == "LastRunTime") state.LastRunTime = QString::fromUtf8(value);
    else if (key == "LastResult" && ok) state.LastResult = int32_t(n);
    else if (key == "MissedRuns" && ok) state.MissedRuns = int(std::clamp<qlonglong>(n, 0, INT_MAX));
    else if (key == "LastMissedTime") state.LastMissedTime = QString::fromUtf8(value);
    else if (key == "Pid" && ok) state.Pid = n;
    else if (key == "Pgid" && ok) state.Pgid = n;
    else if (key == "Queued" && ok) state.Queued = int(std::clamp<qlonglong>(n, 0, INT_MAX));
  }
  return 0;
}

// Reads, changes and writes under one lock, so two runs updating the same task do not lose each
// other's values. The callback must be short, as other writers wait at most 30 s.
void TTaskStore::UpdateRunState(const QString& folder, const QString& name,
                                const std::function<void(TTaskRunState&)>& change) {
  if (!IsValidPath(folder)) Fail(ERROR_INVALID_NAME);
  const TLock lock(lockFile_);
  const QString stored = StoredName(FolderDir(folder), name);
  if (stored.isEmpty()) Fail(ERROR_FILE_NOT_FOUND);
  // One that cannot be read starts again from nothing.
  TTaskRunState state;
  if (ReadRunState(folder, stored, state) != 0) state = TTaskRunState();
  change(state);
  const QString file = StateFile(folder, stored);
  // The state tree is made only when needed: the first update in a folder creates its directory.
  if (!ForceDirectories(file.left(file.lastIndexOf(u'/')), 0700)) Fail(ERROR_PATH_NOT_FOUND);
  // These key names must match those in ReadRunState, which skips a key it does not know.
  const QByteArray text = "LastRunTime=" + state.LastRunTime.toUtf8() + "\nLastResult=" +
                          QByteArray::number(state.LastResult) + "\nMissedRuns=" + QByteArray::number(state.MissedRuns) +
                          "\nLastMissedTime=" + state.LastMissedTime.toUtf8() +
                          "\nPid=" + QByteArray::number(qlonglong(state.Pid)) + "\nPgid=" +
                          QByteArray::number(qlonglong(state.Pgid)) + "\nQueued=" + QByteArray::number(state.Queued) +
                          "\n";
  Check(ReplaceFileBytes(file, text, 0600, false));
}

QString TTaskStore::RunLockFile(const QString& folder, const QString& name) const {
  const QString stored = StoredName(FolderDir(folder), name);
  if (stored.isEmpty()) Fail(ERROR_FILE_NOT_FOUND);
  // ".state" has six characters, so "Backup.state" becomes "Backup.lock" beside it. The file is
  // only named here, not created or locked.
  return StateFile(folder, stored).chopped(6) + QStringLiteral(".lock");
}

void TTaskStore::UpdateTickState(const std::function<void(QByteArray&)>& change) {
  const TLock lock(lockFile_);
  QByteArray bytes;
  const int code = ReadSmallFile(tickFile_, bytes, kMaxStateFile, false);
  // A missing file is a first tick and starts empty. Any other read failure raises before the
  // callback, so a file that is there but unreadable is not overwritten, unlike in UpdateRunState.
  if (code != 0 && code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) Fail(code);
  if (code != 0) bytes.clear();
  change(bytes);
  Check(ReplaceFileBytes(tickFile_, bytes, 0600, false));
}

// Writes the whole file anew from the parsed definition, so a task whose XML cannot be parsed
// raises and stays unchanged. The lock is taken inside RegisterTask.
void TTaskStore::SetEnabled(const QString& folder, const QString& name, bool enabled) {
  TTaskDefinition def;
  QString error;
  if (!ReadTaskXml(TaskXml(folder, name), def, error)) throw ETaskSchedulerError(kErrMalformedXml, error);
  def.Settings.Enabled = enabled;
  RegisterTask(folder, name, def);
}
