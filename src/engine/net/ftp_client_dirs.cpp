// TExtFtp: the working directory, creating, walking and removing directories.
#include <QCoreApplication>
#include <QThread>

#include "engine/net/ftp_client.h"
#include "engine/net/ftp_paths.h"
#include "engine/net/net_errors.h"
#include "engine/core/run_host.h"

namespace {
// Lets the windows of the caller's thread repaint during long walks.
void ProcessMessages() {
  // The run host pumps the main thread's queue; a client driven elsewhere has none to pump.
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) RunHost::current().pump();
}

bool IsDirItem(const TFtpListItem& item) { return item.Type == TFtpItemType::Directory; }
}  // namespace

QString TExtFtp::RawCurrentDir() { return RetrieveCurrentDir(); }

// Sends the path without the name mapping of DirArgument, so it suits directories the server
// itself reported, such as a start saved from RawCurrentDir. A refusal leaves as an exception. The
// cached listing is dropped before the command goes out, so even a failed change makes the next
// RefreshListing ask again.
void TExtFtp::RawChangeDir(const QString& dir) {
  fValidDirectoryListing = false;
  ChangeDir(MakeQuotedPath(dir));
}

// Only a connection error earns the second attempt; another error ends it at once. On success
// fServerDir holds the server's own form and dir the RetrieveName form; a failed query leaves both
// alone. It does not reconnect, which is left to GetCurrentDir.
bool TExtFtp::ReadCurrentDir(QString& dir) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      const QString raw = RetrieveCurrentDir();
      fServerDir = raw;
      dir = RetrieveName(raw);
      return true;
    } catch (const ENetError& e) {
      SetIndyError(e.Message());
      RunHost::current().sleepMs(200);
      if (!IsConnectionError(e)) return false;
    } catch (...) {
      RunHost::current().sleepMs(200);
      return false;
    }
  }
  return false;
}

// Reconnects once when ReadCurrentDir gives up, then asks again. A null string is the failure
// result.
QString TExtFtp::GetCurrentDir() {
  QString dir;
  if (ReadCurrentDir(dir)) return dir;
  PauseBeforeRetry();
  if (ReConnect(fCurrentDir, false, true) && ReadCurrentDir(dir)) return dir;
  return QString();
}

// A Listed name already has the server's form and goes out untouched. For others, with fDir
// "/Home/Data" a mapped "/home/data/x" becomes "/Home/Data/x": the first ten characters are
// replaced by fDir, the rest stays.
QString TExtFtp::DirArgument(const QString& dName, TFtpName kind) const {
  if (kind == TFtpName::Listed) return dName;
  QString d = ModifyName(dName);
  // The login directory keeps its letter case after a case change.
  if (!fDir.isEmpty() && d.startsWith(fDir, Qt::CaseInsensitive)) d = fDir + d.mid(fDir.size());
  return d;
}

void TExtFtp::FtpChangeDir(const QString& dName, TFtpName kind) {
  fValidDirectoryListing = false;
  ChangeDir(MakeQuotedPath(DirArgument(dName, kind)));
}

// An empty name succeeds without a command. A refusal is final, while a connection error gets one
// reconnect and one more try. The reply text then decides what fCurrentDir and fServerDir become.
bool TExtFtp::ChangeToDir(const QString& dName, TFtpName kind) {
  if (dName.isEmpty()) return true;
  bool result = true;
  bool changed = false;
  // Saved before anything is sent and in the server's form, which is why the way back passes it as
  // Listed.
  const QString previous = fServerDir;
  try {
    FtpChangeDir(dName, kind);
    changed = true;
  } catch (const ENetError& e) {
    SetIndyError(e.Message());
    if (!IsConnectionError(e)) {
      result = false;
    } else {
      // Reconnect in place; the change counts only when the final step into DName succeeds.
      PauseBeforeRetry();
      result = DoConnect(1, false);
      // Standing in "/a", a step into "b" needs "/a" again first, because after a new login "b"
      // would be looked up in the login directory. An absolute name needs no such step.
      if (result && !IsAbsoluteFtpPath(dName) && !previous.isEmpty()) {
        // A relative DName only from where the client stood.
        try {
          FtpChangeDir(previous, TFtpName::Listed);
        } catch (const ENetError& e2) {
          SetIndyError(e2.Message());
          result = false;
        }
      }
      if (result) {
        try {
          FtpChangeDir(dName, kind);
          changed = true;
        } catch (const ENetError& e2) {
          SetIndyError(e2.Message());
          result = false;
        }
      }
    }
  }
  if (changed) {
    const TNetReply& reply = LastCmdResult();
    if (reply.Code == 250 || reply.Code == 200) {
      // A quoted path is preferred; otherwise the text from the first slash on is taken, so
      // "Directory changed to /pub/x" yields "/pub/x".
      QString s = reply.FirstLine();
      if (s.contains(QLatin1Char('"')))
        s = ParseQuotedDir(s);
      else if (s.contains(QLatin1Char('/')))
        s = s.mid(s.indexOf(QLatin1Char('/')));
      else
        s.clear();
      s = s.trimmed();
      // Without a path in the reply, an absolute name is its own answer. A relative one can only
      // be settled by asking the server, and if that fails the whole call reports false.
      if (!s.isEmpty()) {
        fCurrentDir = fServerDir = s;
      } else if (IsAbsoluteFtpPath(dName)) {
        fCurrentDir = dName;
        fServerDir = DirArgument(dName, kind);
      } else {
        result = ReadCurrentDir(fCurrentDir);
      }
    } else {
      fIdLogFile.LogError(QStringLiteral("Reported error: ") + QStringLiteral(" - ") + fIdError);
    }
  }
  FChangeDirResponse = LastCmdResult().Summary();
  return result;
}

bool TExtFtp::ChangeOneDirUp() {
  fValidDirectoryListing = false;
  const bool result = TryCommand([&] { ChangeDirUp(); });
  // Read before GetCurrentDir, whose own command would replace the last reply.
  FChangeDirResponse = LastCmdResult().Summary();
  fCurrentDir = GetCurrentDir();
  return result;
}

// Gives 0 when the directory could be entered as it was, 1 when it was entered after the attempt
// to create it, and -1 when neither worked.
int TExtFtp::ChangeToNewDir(const QString& dName) {
  if (dName.isEmpty()) return 0;
  if (ChangeToDir(dName)) return 0;
  try {
    MakeDir(MakeQuotedPath(ModifyName(dName)));
  } catch (const ENetUnsafeText& e) {
    // Nothing was sent: the last reply belongs to another command.
    SetIndyError(e.Message());
    return -1;
  } catch (...) {
  }
  // Other exceptions from MakeDir do not decide the outcome. The reply code chooses the name to
  // enter, and the final ChangeToDir gives the verdict even after a refused creation.
  fIdError.clear();
  const TNetReply reply = LastCmdResult();
  FChangeDirResponse = reply.Summary();
  QString s = dName;
  if (reply.Code == 257 || reply.Code == 250 || reply.Code == 200) {
    // The reply names the new directory: take it when it lies below the
    // current one and was read without loss.
    const QString created = ParseQuotedDir(reply.FirstLine());
    // U+FFFD stands for bytes that could not be decoded, so such a name could not be sent back
    // intact. With "/a" current, a reported "/a/b" is used, while "/x/b" is ignored and dName
    // stays.
    if (!created.isEmpty() && !created.contains(QChar(0xFFFD)) && created.startsWith(fCurrentDir, Qt::CaseInsensitive))
      s = created;
  } else {
    SetIndyError(reply.Summary());
  }
  return ChangeToDir(s) ? 1 : -1;
}

// Tries the whole path in one step and only then goes level by level. For a relative path DCount
// ends as the number of levels entered, which ForceDirUp needs for the way back: "a//b/" gives 2.
bool TExtFtp::ForceDir(const QString& dName) {
  DCount = 0;
  // Refused whole: no level of it is created.
  if (!IsSendableName(ModifyName(dName))) return false;
  bool result = true;
  if (!dName.isEmpty()) {
    const bool exists = TryCommand([&] { FtpChangeDir(dName); });
    // Levels are mapped once, by ChangeToNewDir; empty ones ("a//b", a trailing "/") do not count.
    QStringList items = dName.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool absolute = IsAbsoluteFtpPath(dName);
    if (exists) {
      DCount = absolute ? 0 : int(items.size());
    } else {
      qsizetype next = 0;
      if (absolute && fDir.size() >= 2) {
        // Below the login directory: start there instead of at the root.
        QString prefix;
        for (qsizetype i = 0; i < items.size(); ++i) {
          prefix += QLatin1Char('/') + items[i];
          // With fDir "/home/site" and "/home/site/a/b" the match comes at i = 1, so next becomes
          // 2 and only "a" and "b" are still to be entered or created.
          if (ModifyName(prefix).compare(fDir, Qt::CaseInsensitive) == 0) {
            result = TryCommand([&] { RawChangeDir(fDir); });
            next = i + 1;
            break;
          }
        }
      }
      // The split removed the leading slash. Without putting it back, "/a/b" would be built below
      // the current directory.
      if (result && next == 0 && absolute && !items.isEmpty()) {
        if (ChangeToNewDir(QLatin1Char('/') + items[0]) < 0) result = false;
        next = 1;
      }
      for (qsizetype i = next; result && i < items.size(); ++i) {
        if (ChangeToNewDir(items[i]) < 0)
          result = false;
        else
          ++DCount;
      }
      // Going back up from an absolute path is meaningless.
      if (absolute) DCount = 0;
    }
  }
  fCurrentDir = GetCurrentDir();
  return result;
}

// Undoes the last relative ForceDir. DCount is cleared on success, so a second call climbs
// nowhere.
bool TExtFtp::ForceDirUp() {
  fValidDirectoryListing = false;
  if (!TryCommand([&] {
        for (int i = 0; i < DCount; ++i) ChangeDirUp();
      }))
    return false;
  DCount = 0;
  fCurrentDir = GetCurrentDir();
  return true;
}

bool TExtFtp::DeleteDir(const QString& dName, TFtpName kind) {
  fValidDirectoryListing = false;
  return TryCommand([&] { RemoveDir(SendName(dName, kind)); });
}

// A refused entry returns to start before reporting false, so the caller's position holds. If that
// return fails too, its exception passes to the caller.
bool TExtFtp::EnterWalkDir(const QString& dName, const QString& start, TFtpName kind) {
  if (dName.isEmpty()) return true;
  try {
    FtpChangeDir(dName, kind);
    return true;
  } catch (const ENetError& e) {
    SetIndyError(e.Message());
  }
  RawChangeDir(start);
  return false;
}

// Works depth first, so a directory that held nothing but empty directories is empty by the time
// it is looked at again. Finding files in it is no failure: it stays and the result remains true.
// delRoot governs dName alone, as deeper levels pass true. Errors while listing leave as
// exceptions.
bool TExtFtp::DeleteEmptyDirs(const QString& dName, bool delRoot, int& dCount, const TStatusEvent& wasCanceled,
                              TFtpName kind) {
  fValidDirectoryListing = false;
  const QString start = RawCurrentDir();
  if (!EnterWalkDir(dName, start, kind)) return false;
  ProcessMessages();
  QStringList subDirs;
  for (const TFtpListItem& item : ListItems(true))
    if (IsDirItem(item) && IsSafeListingName(RetrieveName(item.Name))) subDirs << item.Name;
  bool result = true;
  for (qsizetype i = 0; result && i < subDirs.size(); ++i)
    result = DeleteEmptyDirs(subDirs[i], true, dCount, wasCanceled, TFtpName::Listed);
  // Asked after the subdirectories; a cancel also stops the loops of the calling levels through
  // the false result.
  if (wasCanceled && wasCanceled()) result = false;
  ProcessMessages();
  if (!dName.isEmpty()) {
    // The second listing must come before the return to start, since it reads the current
    // directory, and the removal after it, since dName is resolved from start.
    const bool empty = result && ListItems(true).isEmpty();
    // Back to the start, which a DName of several levels would not reach by going up once.
    if (!TryCommand([&] { RawChangeDir(start); })) result = false;
    if (result && empty && delRoot) {
      result = DeleteDir(dName, kind);
      if (result) ++dCount;
    }
  }
  GetFileList();
  return result;
}

// Deletes files, then subtrees, then the directory itself if delRoot asks for it. With one of
// three files refused, fCount grows by two, the subdirectories are still worked through, and the
// directory stays with a false result.
bool TExtFtp::DeleteTree(const QString& dName, bool delRoot, int& fCount, TFtpName kind) {
  fValidDirectoryListing = false;
  const QString start = RawCurrentDir();
  if (!EnterWalkDir(dName, start, kind)) return false;
  QStringList subDirs;
  // A file that stays (refused, or a name no path may hold) fails the tree
  // after the others went.
  bool kept = false;
  for (const TFtpListItem& item : ListItems(true)) {
    const bool safe = IsSafeListingName(RetrieveName(item.Name));
    if (IsDirItem(item)) {
      if (safe) subDirs << item.Name;
      continue;
    }
    if (safe && TryCommand([&] { Delete(MakeQuotedPath(item.Name)); })) ++fCount;
    else kept = true;
    ProcessMessages();
  }
  bool result = true;
  for (qsizetype i = 0; result && i < subDirs.size(); ++i)
    result = DeleteTree(subDirs[i], true, fCount, TFtpName::Listed);
  if (kept) result = false;
  if (!dName.isEmpty()) {
    if (!TryCommand([&] { RawChangeDir(start); })) result = false;
    if (delRoot && result) result = DeleteDir(dName, kind);
  }
  return result;
}

int TExtFtp::DirFiles(const QString& dName) { return CountFiles(dName, TFtpName::Local); }

// Zero means no files, but also a directory that could not be entered or listed. An empty dName
// counts from the current directory and may use its cached listing; entering a named one drops the
// cache, so RefreshListing fetches the right directory.
int TExtFtp::CountFiles(const QString& dName, TFtpName kind) {
  QString start;
  if (!dName.isEmpty() && !TryCommand([&] { start = RawCurrentDir(); FtpChangeDir(dName, kind); })) return 0;
  int count = 0;
  QStringList subDirs;
  if (RefreshListing()) {
    for (const TFtpListItem& item : ListItems(false)) {
      if (!IsSafeListingName(RetrieveName(item.Name))) continue;
      if (IsDirItem(item)) subDirs << item.Name;
      else ++count;
    }
  }
  for (const QString& sub : subDirs) count += CountFiles(sub, TFtpName::Listed);
  if (!dName.isEmpty()) TryCommand([&] { RawChangeDir(start); });
  return count;
}
