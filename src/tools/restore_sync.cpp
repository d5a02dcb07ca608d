/*
 * Deletes files in a restore target that the backup does not hold, and empties a destination
 * folder on request. Refusal checks return a text for the user, and an empty text means the folder
 * may be used. Run checks the target, lets the scan list surplus files, drops entries on other
 * devices, asks for permission and only then deletes. The device number read from the target at
 * the start goes through all these steps and keeps them on one file system. ClearDestination does
 * not ask for refusals itself, so its caller has to call ClearDestRefusal first.
 */
#include "tools/restore_sync.h"

#include <sys/stat.h>

#include <vector>

#include "engine/core/progress_view.h"
#include "engine/core/run_host.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/mount_table.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/volumes.h"
#include "run/run_log.h"
#include "run/sync_guard.h"
#include "tools/backup_listing.h"
#include "tools/file_confirmation.h"
#include "tools/file_transfer_list.h"
#include "tools/restore_scan.h"

namespace {

const QString kGroup = QStringLiteral("R");

QString NoSlash(const QString& path) { return ExcludeTrailingPathDelimiter(path); }

// Looks at a link itself and not at what it points to. The link test and the device comparisons
// below rely on that.
bool LStat(const QString& path, struct stat& st) { return StatPath(path, st, false) == 0; }

// Both the text and the folder it reaches.
QStringList Forms(const QString& path) {
  // The list has one element when the path cannot be resolved or resolves to the same text, else
  // two.
  QStringList out = {NoSlash(path)};
  const QString real = NormalizeMountPath(path);
  if (!real.isEmpty() && real != out.front()) out << real;
  return out;
}

bool Overlaps(const QString& a, const QString& b) {
  // Each form of one path is compared with each form of the other, in both directions. If "/link"
  // leads to "/data", the texts "/data" and "/link/x" do not overlap, but the resolved "/data/x"
  // lies inside "/data".
  for (const QString& x : Forms(a))
    for (const QString& y : Forms(b))
      if (IsInDir(x, y) || IsInDir(y, x)) return true;
  return false;
}

// Removes below Dir what lies on device Dev: every file and link when Files,
// and every folder left empty (never a planned mount point that is not
// mounted). A folder on another device is neither entered nor removed. False
// when something that should have gone stayed, or the run was stopped.
bool Prune(const QString& dir, dev_t dev, bool files, const std::function<bool()>& stopped) {
  std::vector<TListed> entries;
  if (!ListEntries(dir, entries)) return false;
  bool all = true;
  for (const TListed& e : entries) {
    if (stopped && stopped()) return false;
    const QString path = JoinPath(dir, e.Name);
    struct stat st {};
    if (!LStat(path, st)) {
      all = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // The order of these tests matters: the device comes first so that a foreign folder is never
      // entered, and the removal comes last so that it happens only after everything inside has
      // gone. With files false, a file counts as something left over and so keeps every folder
      // above it: if "a" holds an empty "b" and a file, "b" goes and "a" stays.
      if (st.st_dev != dev || !Prune(path, dev, files, stopped) || GetDriveKind(path) == DRIVE_NO_ROOT_DIR ||
          RemoveDirectoryXL(path) != 0)
        all = false;
    } else if (!files || st.st_dev != dev || DeleteFileXL(path, true) != 0) {
      all = false;
    }
    RunHost::current().pump();
  }
  return all;
}

// The files and links below Dir on device Dev; a folder on another device is not entered.
int CountOwnFiles(const QString& dir, dev_t dev) {
  // Walks with its own list of open folders instead of recursion. A link counts as one file and is
  // not followed, even if it leads to a folder.
  int n = 0;
  QStringList folders = {dir};
  while (!folders.isEmpty()) {
    const QString folder = folders.takeLast();
    std::vector<TListed> entries;
    ListEntries(folder, entries);
    for (const TListed& e : entries) {
      const QString path = JoinPath(folder, e.Name);
      struct stat st {};
      if (!LStat(path, st) || st.st_dev != dev) continue;
      if (S_ISDIR(st.st_mode))
        folders << path;
      else
        ++n;
    }
  }
  return n;
}

}  // namespace

QString RestoreFolderRefusal(const QString& dir, const QString& rootDir) {
  const QString path = NoSlash(dir);
  // The path is tested as written and as resolved, so a root reached through a link or another
  // spelling is refused too. RootDir, which can stand for "/", is treated the same way.
  if (path.isEmpty() || path == QLatin1String("/") || NormalizeMountPath(path) == QLatin1String("/") ||
      Forms(rootDir).contains(path) || Forms(rootDir).contains(NormalizeMountPath(path)))
    return Tr("The folder is the root of the file system");
  struct stat st {};
  if (!LStat(path, st)) return Tr("The folder does not exist");
  if (S_ISLNK(st.st_mode)) return Tr("The folder is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return Tr("The path is not a folder");
  // To LStat a mount point with nothing mounted is an ordinary folder; only the drive kind tells
  // them apart.
  if (GetDriveKind(path) == DRIVE_NO_ROOT_DIR) return Tr("The folder is a mount point with nothing mounted");
  struct stat up {};
  const QString parent = NoSlash(ExtractFilePath(path));
  const QString real = NormalizeMountPath(path);
  const TMountTable mounts = ReadMountTable();
  const qsizetype m = FindMountOf(mounts, real);
  // Two tests are needed. A different device in the parent shows an ordinary mount, but a bind
  // mount within one file system has the same device number and shows only in the mount table.
  if ((LStat(parent.isEmpty() ? QStringLiteral("/") : parent, up) && up.st_dev != st.st_dev) ||
      (m >= 0 && mounts[m].MountPoint == real))
    return Tr("The folder is the root of a mounted file system");
  return {};
}

QString ClearDestRefusal(const QString& dest, const QString& backup, const QString& rootDir) {
  const QString refusal = RestoreFolderRefusal(dest, rootDir);
  if (!refusal.isEmpty()) return refusal;
  if (Overlaps(dest, backup)) return Tr("The folder holds the backup or lies inside it");
  const QString real = NormalizeMountPath(dest);
  // Stricter than for synchronizing, which leaves out other devices entry by entry. Clearing
  // deletes everything with the target's device number, and a bind mount of the same file system
  // below the folder would share that number.
  for (const TMountEntry& m : ReadMountTable())
    if (IsInDir(real, m.MountPoint)) return Tr("A file system is mounted below the folder");
  return {};
}

QString ClearDestination(const QString& dest) {
  TConfinedTree tree;
  if (tree.Open(NoSlash(dest)) != 0) return Tr("The folder could not be opened");
  struct stat st {};
  if (!LStat(NoSlash(dest), st)) return Tr("The folder does not exist");
  // The folder itself stays, only its content goes. No stop callback is given, so the clearing
  // runs to its end, and after a failure part of the content may already be gone.
  if (!Prune(NoSlash(dest), st.st_dev, true, nullptr)) return Tr("Not everything below the folder could be deleted");
  return {};
}

TRestoreSync::TRestoreSync(TRestoreScan& scan, TRunLog& log) : scan_(scan), log_(log) {}

// Without a progress view the run cannot be stopped.
bool TRestoreSync::Stopped() const { return Progress && Progress->Stopped(); }

void TRestoreSync::Run(const QString& backupDir, const QString& target, TFileTransferList& list) {
  log_.WriteToLog(QStringLiteral("  ->  ") + Tr("Synchronize") + QStringLiteral(": ") + target);
  // Whatever the caller had in the list is lost, also when the target is refused.
  list.Clear();
  const QString refusal = RestoreFolderRefusal(target, RootDir);
  if (!refusal.isEmpty()) {
    log_.WriteErrorToLog(kGroup, Format(Tr("Not synchronized: \"%s\""), {target}), refusal, QString());
    ++Warnings;
    return;
  }
  const QString root = IncludeTrailingPathDelimiter(target);
  struct stat st {};
  if (!LStat(NoSlash(root), st)) return;
  if (Progress) Progress->SetActionHint(Tr("Scanning directories for synchronizing"));
  int count = 0;
  // The scan object belongs to the caller, so its own progress view is put back straight after the
  // scan, before the stop is checked.
  ProgressView* const before = scan_.Progress;
  scan_.Progress = Progress;
  scan_.ScanDestForSync(backupDir, root, count, list);
  scan_.Progress = before;
  if (Stopped()) return;
  // The scan's count is replaced, as entries on other devices are dropped here and must not weigh
  // in the question that follows.
  count = KeepOwnDevice(list, root, st.st_dev);
  if (count == 0) return;
  QString text;
  // The number of files to delete is put against the number of all files on the target's device. A
  // refusal is an error and empties the list; a text that comes with permission is logged as
  // confirmed.
  if (!SyncDeletionAllowed(Prompts, count, CountOwnFiles(NoSlash(root), st.st_dev), NoSlash(root), text)) {
    log_.WriteErrorToLog(kGroup, text + Tr(" Nothing was synchronized"));
    ++Errors;
    list.Clear();
    return;
  }
  if (!text.isEmpty()) log_.WriteToLog(1, QStringLiteral("  ->  ") + text + Tr(" - confirmed"));
  // The user may deselect entries here, which DeleteFiles then skips. Declining ends the run with
  // nothing deleted and without counting an error.
  if (Prompt && Confirm) {
    TConfirmRequest request;
    request.Mode = cmCleanupFiles;
    request.Context = cmView;
    request.Taskname = TaskName;
    request.Source = root;
    request.Dest = Format(Tr("will be synchronized with \"%s\""), {ShortenPath(SourceText, 40)});
    request.Filter = Format(Tr("Filter: %s"), {FilterText});
    request.ShowEmpty = false;
    request.Anzahl = count;
    if (!Confirm->ConfirmFileSelection(request, list)) return;
  }
  if (Progress) Progress->SetActionHint(Tr("Deleting files"));
  DeleteFiles(list, root, st.st_dev);
  // Must follow the deletion, which is what leaves folders empty. It also takes folders that were
  // empty before, which is why EmptyDirs turns it off.
  if (!EmptyDirs && !Stopped()) Prune(NoSlash(root), st.st_dev, false, [this] { return Stopped(); });
  if (Progress) Progress->SetActionHint(QString());
}

int TRestoreSync::KeepOwnDevice(TFileTransferList& list, const QString& target, unsigned long long dev) const {
  int files = 0;
  // Goes backwards, so that removing an entry does not shift those still to be visited.
  for (int i = list.Count() - 1; i >= 0; --i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    if (e.FType != ftFile && e.FType != ftDir) continue;
    // For a folder entry the folder in the target is FSource; for a file entry it is the folder
    // part of FDest.
    const QString folder = e.FType == ftDir ? QString(e.FSource) : ExtractFilePath(e.FDest);
    struct stat st {};
    // The folder must lie in the target, be a real folder and not a link, and be on the target's
    // device. Entries other than files and folders are passed over above and stay in the list.
    const bool own = IsInDir(NoSlash(target), folder) && LStat(NoSlash(folder), st) && S_ISDIR(st.st_mode) &&
                     st.st_dev == dev;
    if (!own) {
      list.RemoveEntry(i);
    } else if (e.FType == ftFile) {
      ++files;
    }
  }
  return files;
}

void TRestoreSync::DeleteFiles(TFileTransferList& list, const QString& target, unsigned long long dev) {
  // Below the open target no link on the way is followed.
  TConfinedTree tree;
  if (tree.Open(NoSlash(target)) != 0) {
    log_.WriteErrorToLog(kGroup, Format(Tr("Not synchronized: \"%s\""), {target}), Tr("The folder could not be opened"),
                         QString());
    ++Errors;
    return;
  }
  for (int i = 0; i < list.Count() && !Stopped(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    if (e.FType != ftFile || !e.IsSelected) continue;
    const QString dest = e.FDest;
    if (!IsInDir(NoSlash(target), dest)) continue;
    // Relies on target ending in a delimiter, as Run passes it: with "/data/" (6 characters),
    // "/data/a/b.txt" gives "a/b.txt".
    const QString rel = dest.mid(target.size());
    if (Progress) {
      Progress->SetPrompt(rel);
      Progress->SetActionHint(Tr("is being deleted"));
    }
    struct stat folder {}, file {};
    int rc = 0;
    // Checked again right before each deletion, since the tree may have changed while the user was
    // being asked. A file that is gone, has become a folder or lies on another device is not
    // deleted but logged and counted as an error, and the loop goes on.
    if (!LStat(NoSlash(ExtractFilePath(dest)), folder) || folder.st_dev != dev || !LStat(dest, file) ||
        S_ISDIR(file.st_mode) || file.st_dev != dev)
      rc = 2;
    else
      rc = DeleteFileXL(dest, true);
    if (rc == 0) {
      log_.WriteToLog(2, QStringLiteral("      ") + Format(Tr("File was deleted: \"%s\""), {rel}));
      ++Deleted;
    } else {
      log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting file: \"%s\""), {rel}), rc);
      ++Errors;
    }
    RunHost::current().pump();
  }
}
