#include "platform/trash.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QFileInfo>
#include <QList>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/archive_ledger.h"
#include "platform/durable_delete.h"
#include "platform/journal_file.h"
#include "platform/known_folders.h"
#include "platform/name_codec.h"
#include "platform/network_share.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

namespace {

constexpr qsizetype kNameMax = NAME_MAX;
const QByteArray kInfoExt = ".trashinfo";

int LastError(bool forDirectory = false) { return WinErrorFromErrno(errno, forDirectory); }

// Mount points in mountinfo escape blank, tab, newline and backslash as octal.
QByteArray UnescapeMountPath(const QByteArray& s) {
  QByteArray out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      bool octal = true;
      int v = 0;
      for (int k = 1; k <= 3; ++k) {
        char c = s[i + k];
        octal = octal && c >= '0' && c <= '7';
        v = v * 8 + (c - '0');
      }
      if (octal) {
        out += char(v);
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The mount point of the file system that holds the real folder Dir ("/" included).
QByteArray MountPointOf(const QByteArray& dir) {
  QByteArray best;
  QByteArray mounts;
  ReadSmallFile(QStringLiteral("/proc/self/mountinfo"), mounts, 64 << 20);
  for (const QByteArray& line : mounts.split('\n')) {
    QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 5) continue;
    QByteArray mp = UnescapeMountPath(fields[4]);
    bool inside = mp == "/" || dir == mp || dir.startsWith(mp + '/');
    if (inside && mp.size() >= best.size()) best = mp;  // a later mount over the same point hides the earlier
  }
  return best;
}

QByteArray PercentEncode(const QByteArray& path) {
  static const char hex[] = "0123456789ABCDEF";
  QByteArray out;
  for (char ch : path) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

QByteArray LocalTimestamp() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// Creates Path with every missing parent (new folders get Mode). Returns a Windows code.
int MakeDirectories(QByteArray p, mode_t mode) {
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  if (p.isEmpty()) return ERROR_PATH_NOT_FOUND;
  // Find the deepest existing ancestor, then create downwards.
  qsizetype end = p.size();
  struct stat st;
  while (::stat(p.left(end).constData(), &st) != 0) {
    if (errno != ENOENT) return WinErrorFromErrno(errno, true);
    end = p.lastIndexOf('/', end - 1);
    if (end <= 0) {
      end = 0;
      break;
    }
  }
  if (end > 0 && !S_ISDIR(st.st_mode)) return end == p.size() ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND;
  while (end < p.size()) {
    qsizetype next = p.indexOf('/', end + 1);
    if (next < 0) next = p.size();
    if (::mkdir(p.left(next).constData(), mode) != 0 && errno != EEXIST) return WinErrorFromErrno(errno, true);
    end = next;
  }
  return ::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ERROR_ALREADY_EXISTS;
}

// Dir must be a real folder (no link), created with mode 0700 when missing; with
// MustOwn it must belong to the user.
int PrepareDir(const QByteArray& dir, bool mustOwn) {
  struct stat st;
  if (::lstat(dir.constData(), &st) != 0) {
    if (errno != ENOENT) return LastError(true);
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) return LastError(true);
    if (::lstat(dir.constData(), &st) != 0) return LastError(true);
  }
  if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  if (mustOwn && st.st_uid != ::getuid()) return ERROR_ACCESS_DENIED;
  return 0;
}

int PrepareTrash(const QByteArray& trash, bool mustOwn) {
  int rc = PrepareDir(trash, mustOwn);
  if (rc == 0) rc = PrepareDir(trash + "/files", mustOwn);
  if (rc == 0) rc = PrepareDir(trash + "/info", mustOwn);
  return rc;
}

// The device that a folder (existing or to be created) will be on.
bool DeviceOf(QByteArray path, dev_t& dev) {
  struct stat st;
  for (;;) {
    if (::stat(path.constData(), &st) == 0) {
      dev = st.st_dev;
      return true;
    }
    if (path.isEmpty() || path == "/") return false;
    qsizetype slash = path.lastIndexOf('/');
    path = slash <= 0 ? QByteArray("/") : path.left(slash);
  }
}

// The trash for an item on device Dev in the real folder Parent; KeyBase receives the
// folder that relative Path keys start from (empty for the home trash's absolute keys).
int FindTrash(dev_t dev, const QByteArray& parent, QByteArray& trash, QByteArray& keyBase) {
  const QString dataHome = GetKnownFolderPath(FOLDERID_LocalAppData);
  dev_t homeDev;
  if (!dataHome.isEmpty() && DeviceOf(EncodeFileName(dataHome) + "/Trash", homeDev) && homeDev == dev) {
    trash = EncodeFileName(dataHome) + "/Trash";
    keyBase.clear();
    int rc = MakeDirectories(trash, 0700);
    return rc != 0 ? rc : PrepareTrash(trash, false);
  }

  const QByteArray top = MountPointOf(parent);
  if (top.isEmpty()) return ERROR_PATH_NOT_FOUND;
  const QByteArray base = top == "/" ? QByteArray() : top;
  const QByteArray uid = QByteArray::number(qulonglong(::getuid()));
  keyBase = top;

  // The administrator's shared .Trash counts only as a real, sticky folder.
  struct stat st;
  const QByteArray shared = base + "/.Trash";
  if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    trash = shared + '/' + uid;
    if (PrepareTrash(trash, true) == 0) return 0;
  }
  trash = base + "/.Trash-" + uid;
  return PrepareTrash(trash, true);
}

// A name in files/ whose info file still fits NAME_MAX; Number > 1 adds ".Number".
QByteArray CandidateName(const QByteArray& name, int number) {
  const QByteArray suffix = number > 1 ? '.' + QByteArray::number(number) : QByteArray();
  qsizetype room = kNameMax - kInfoExt.size() - suffix.size();
  qsizetype cut = name.size();
  if (cut > room) {
    cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
  }
  return name.left(cut) + suffix;
}

int WriteAll(int fd, const QByteArray& data) {
  qsizetype done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? LastError() : ERROR_WRITE_FAULT;
    done += n;
  }
  return 0;
}

thread_local int t_deleteError = 0;

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  int r;
  if (type == FTW_DNR || type == FTW_NS) {
    errno = EACCES;
    r = -1;
  } else {
    r = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
  }
  if (r != 0) {
    t_deleteError = LastError(type == FTW_DP);
    return 1;
  }
  return 0;
}

QByteArray WithoutTrailingSlash(QByteArray p) {
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  return p;
}

// A move writes the info file first, which reserves the name: a run killed
// before its item follows leaves an info file that names nothing. Every
// process records the info files it is about to write in a journal of its
// own ("+" and the path in hex; "-" once the item is in or the info file
// gone); a later process removes those that still lack their item.
const char kTrashJournalPrefix[] = "trash-";
constexpr qsizetype kTrashJournalCompact = 1 << 20;

QString TrashJournalDir() {
  return QFileInfo(DefaultArchiveLedgerFile()).path() + QStringLiteral("/trash");
}

struct TTrashJournal {
  std::mutex mutex;
  std::unique_ptr<TJournalFile> file;
  pid_t owner = 0;
  int pending = 0;
  std::atomic<pid_t> swept{0};
};

TTrashJournal& TrashJournal() {
  static TTrashJournal* journal = new TTrashJournal;  // outlives every thread
  return *journal;
}

// Records that the info file Info is about to be written ('+') or that its
// move has ended either way ('-'). A journal that cannot be written loses
// only the clean-up after a kill, never the move.
void NoteInfoFile(char step, const QByteArray& info) {
  TTrashJournal& j = TrashJournal();
  std::lock_guard lock(j.mutex);
  if (j.owner != ::getpid()) {
    j.file.reset();  // a forked child keeps a journal of its own
    j.owner = ::getpid();
    j.pending = 0;
  }
  const QByteArray line = step + info.toHex() + '\n';
  if (step == '+') {
    ++j.pending;
    if (!j.file) {
      auto file = std::make_unique<TJournalFile>();
      if (file->Create(TrashJournalDir(), QString::fromLatin1(kTrashJournalPrefix), line) == 0) j.file = std::move(file);
      return;
    }
  } else if (j.pending > 0) {
    --j.pending;
  }
  if (!j.file) return;
  j.file->Append(line, false);
  // Nothing in flight: a long journal starts again.
  if (j.pending == 0 && j.file->Data().size() > kTrashJournalCompact) {
    j.file->Remove();
    j.file.reset();
  }
}

}  // namespace

void FinishInterruptedTrashMoves() {
  TTrashJournal& j = TrashJournal();
  const pid_t self = ::getpid();
  if (j.swept.exchange(self) == self) return;
  for (const auto& journal : TJournalFile::TakeOrphans(TrashJournalDir(), QString::fromLatin1(kTrashJournalPrefix))) {
    QSet<QByteArray> open;
    for (const QByteArray& line : journal->Data().split('\n')) {
      if (line.size() < 2) continue;
      const QByteArray info = QByteArray::fromHex(line.mid(1));
      if (line[0] == '+')
        open.insert(info);
      else
        open.remove(info);
    }
    for (const QByteArray& info : open) {
      // TRASH/info/NAME.trashinfo without TRASH/files/NAME.
      const qsizetype slash = info.lastIndexOf('/');
      if (slash < 5 || !info.endsWith(kInfoExt) || info.mid(slash - 5, 5) != "/info") continue;
      const QByteArray item =
          info.left(slash - 4) + "files/" + info.mid(slash + 1, info.size() - slash - 1 - kInfoExt.size());
      struct stat st;
      if (::lstat(item.constData(), &st) == 0 || errno != ENOENT) continue;
      if (::lstat(info.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(info.constData());
    }
    journal->Remove();
  }
}

bool TrashAvailable(const QString& given) {
  QString path;
  if (!ResolveLocalName(given, path)) return false;
  QByteArray dir = WithoutTrailingSlash(EncodeFileName(path));
  if (!dir.startsWith('/')) return false;
  dev_t dev;
  if (!DeviceOf(dir, dev)) return false;
  // The nearest existing folder stands for the destination still to be made.
  struct stat st;
  while (::stat(dir.constData(), &st) != 0 && dir != "/") {
    const qsizetype slash = dir.lastIndexOf('/');
    dir = slash <= 0 ? QByteArray("/") : dir.left(slash);
  }
  char* real = ::realpath(dir.constData(), nullptr);
  if (!real) return false;
  const QByteArray parent = real;
  ::free(real);
  const QString dataHome = GetKnownFolderPath(FOLDERID_LocalAppData);
  dev_t homeDev;
  if (!dataHome.isEmpty() && DeviceOf(EncodeFileName(dataHome) + "/Trash", homeDev) && homeDev == dev) {
    // The home trash, or the nearest folder it would be made in.
    QByteArray home = EncodeFileName(dataHome) + "/Trash";
    while (::stat(home.constData(), &st) != 0 && errno == ENOENT && home != "/") {
      const qsizetype slash = home.lastIndexOf('/');
      home = slash <= 0 ? QByteArray("/") : home.left(slash);
    }
    return ::stat(home.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(home.constData(), W_OK) == 0;
  }
  const QByteArray top = MountPointOf(parent);
  if (top.isEmpty()) return false;
  const QByteArray base = top == "/" ? QByteArray() : top;
  const QByteArray uid = QByteArray::number(qulonglong(::getuid()));
  for (const QByteArray& own : {base + "/.Trash/" + uid, base + "/.Trash-" + uid})
    if (::lstat(own.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        ::access(own.constData(), W_OK) == 0)
      return true;
  return ::access(top.constData(), W_OK) == 0;
}

int MoveToTrash(const QString& given) {
  // A share name reaches its mounted folder; one that is not mounted is no local path.
  QString path;
  if (!ResolveLocalName(given, path)) return ERROR_BAD_NETPATH;
  const QByteArray item = WithoutTrailingSlash(EncodeFileName(path));
  struct stat st;
  if (item.isEmpty()) return ERROR_INVALID_PARAMETER;
  if (::lstat(item.constData(), &st) != 0) return LastError();

  const qsizetype slash = item.lastIndexOf('/');
  const QByteArray name = item.mid(slash + 1);
  if (name.isEmpty() || name == "." || name == "..") return ERROR_INVALID_PARAMETER;
  const QByteArray parentText = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : item.left(slash);
  char* real = ::realpath(parentText.constData(), nullptr);
  if (!real) return LastError();
  const QByteArray parent = real;
  ::free(real);
  const QByteArray original = (parent == "/" ? QByteArray() : parent) + '/' + name;

  QByteArray trash, keyBase;
  FinishInterruptedTrashMoves();
  int rc = FindTrash(st.st_dev, parent, trash, keyBase);
  if (rc != 0) return rc;
  QByteArray key = original;
  if (!keyBase.isEmpty() && keyBase != "/" && original.startsWith(keyBase + '/')) key = original.mid(keyBase.size() + 1);
  else if (keyBase == "/") key = original.mid(1);
  const QByteArray info = "[Trash Info]\nPath=" + PercentEncode(key) + "\nDeletionDate=" + LocalTimestamp() + "\n";

  for (int number = 1; number < 100000; ++number) {
    const QByteArray candidate = CandidateName(name, number);
    const QByteArray infoFile = trash + "/info/" + candidate + kInfoExt;
    const QByteArray target = trash + "/files/" + candidate;
    // The info file comes first and reserves the name.
    NoteInfoFile('+', infoFile);
    int fd = ::open(infoFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int e = errno;
      NoteInfoFile('-', infoFile);
      if (e == EEXIST) continue;
      errno = e;
      return LastError();
    }
    struct stat existing;
    if (::lstat(target.constData(), &existing) == 0) {
      ::close(fd);
      ::unlink(infoFile.constData());
      NoteInfoFile('-', infoFile);
      continue;
    }
    rc = WriteAll(fd, info);
    if (::close(fd) != 0 && rc == 0) rc = LastError();
    // The entry in the trash is on the disk before the item's name goes;
    // that goes with the run's other deletions.
    if (rc == 0 && RenameNoReplace(item, target, false) != 0) {
      if (errno == EEXIST) {
        ::unlink(infoFile.constData());
        NoteInfoFile('-', infoFile);
        continue;
      }
      rc = LastError(S_ISDIR(st.st_mode));
    }
    if (rc != 0) ::unlink(infoFile.constData());
    else NoteDeletionAt(DecodeFileName(parent));
    NoteInfoFile('-', infoFile);
    return rc;
  }
  return ERROR_FILE_EXISTS;
}

int ShellItemDeleteFile(const QString& name, bool allowUndo) {
  if (allowUndo) return MoveToTrash(name);
  QString path;
  if (!ResolveLocalName(name, path)) return ERROR_BAD_NETPATH;
  const QByteArray p = EncodeFileName(path);
  struct stat st;
  if (::lstat(p.constData(), &st) != 0) return LastError();
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  return ::unlink(p.constData()) == 0 ? 0 : LastError();
}

int ShellItemDeleteDir(const QString& name, bool allowUndo) {
  if (allowUndo) return MoveToTrash(name);
  QString dir;
  if (!ResolveLocalName(name, dir)) return ERROR_BAD_NETPATH;
  const QByteArray p = WithoutTrailingSlash(EncodeFileName(dir));
  struct stat st;
  if (::lstat(p.constData(), &st) != 0) return LastError(true);
  if (S_ISLNK(st.st_mode)) return ::unlink(p.constData()) == 0 ? 0 : LastError();
  if (!S_ISDIR(st.st_mode)) return ERROR_DIRECTORY;
  t_deleteError = 0;
  if (::nftw(p.constData(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) != 0)
    return t_deleteError != 0 ? t_deleteError : LastError(true);
  return 0;
}
