// The deletion stage of a clean-up, below the cleaned folder only: local
// files and root folders, an interrupted deletion finished, folders on FTP
// servers.
#include "tools/cleanup_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/progress_view.h"
#include "engine/core/run_host.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_listing.h"
#include "engine/net/net_errors.h"
#include "foundation/directory_walk.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/archive_ledger.h"
#include "platform/durable_delete.h"
#include "platform/file_find.h"
#include "platform/journal_file.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/symbolic_links.h"
#include "platform/temp_names.h"
#include "platform/trash.h"
#include "platform/win_errors.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/main_services.h"
#include "run/run_log.h"
#include "task/status_view.h"
#include "tools/backup_listing.h"
#include "tools/cleanup_scan.h"
#include "tools/ftp_listing_notes.h"

namespace {

const QString kGroup = QStringLiteral("C");
const QString kItem = QStringLiteral("      ");
const QString kStep = QStringLiteral("   => ");

QString FileCount(int n) { return CountText(Tr("No files"), Tr("1 file"), Tr("%u files"), n, true); }
QString DirsDeleted(int n) {
  return CountText(Tr("No directory deleted"), Tr("1 directory deleted"), Tr("%u directories deleted"), n, true);
}

// The journals of root folders being deleted: the user's, one prefix per
// cleaned folder.
QString DeletingJournalDir() { return ExtractFileDir(DefaultArchiveLedgerFile()) + QStringLiteral("/journals"); }

// Kind: "cleanup" for root folders being deleted, "emptying" for the folders
// a run of files may empty.
QString JournalPrefix(const QString& dir, const char* kind = "cleanup") {
  QString key;
  if (ResolvePath(ExcludeTrailingPathDelimiter(dir), key) != 0) key = ExcludeTrailingPathDelimiter(dir);
  const QByteArray hash = QCryptographicHash::hash(EncodeFileName(key), QCryptographicHash::Sha256).toHex().left(16);
  return QLatin1String(kind) + QLatin1Char('-') + QString::fromLatin1(hash) + QLatin1Char('-');
}

QString DeletingJournalPrefix(const QString& dir) { return JournalPrefix(dir); }

}  // namespace

TCleanupDelete::TCleanupDelete(TRunLog& log)
    : log_(log), beingDeleted_(Tr("is being deleted")), cleanupTitle_(Tr("Cleanup")) {}

bool TCleanupDelete::LogWrites(int mode) const {
  return LevelAllows(log_.ActMode, mode) || (log_.TempProt && LevelAllows(log_.TempMode, mode));
}

TCleanupDelete::~TCleanupDelete() = default;

bool TCleanupDelete::Stopped() const { return stopped_ || (Progress && Progress->Stopped()); }

void TCleanupDelete::CancelCopy(bool) {
  stopped_ = true;
  if (Progress) Progress->SetStopped(true);
}

bool TCleanupDelete::OpenRoot(const QString& dir, int& errors) {
  CloseRoot();
  root_ = IncludeTrailingPathDelimiter(dir);
  const QString folder = ExcludeTrailingPathDelimiter(dir);
  auto tree = std::make_unique<TConfinedTree>();
  int rc = tree->Open(folder);
  struct stat st {};
  if (rc == 0) rc = StatPath(folder, st, false);
  if (rc == 0 && !S_ISDIR(st.st_mode)) rc = ERROR_DIRECTORY;
  if (rc != 0) {
    ++errors;
    log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {folder}), rc);
    root_.clear();
    return false;
  }
  rootDev_ = st.st_dev;
  tree_ = std::move(tree);
  return true;
}

void TCleanupDelete::CloseRoot() {
  tree_.reset();
  root_.clear();
}

bool TCleanupDelete::NamedInside(const QString& path) const {
  if (root_.isEmpty() || !path.startsWith(root_) || path.size() == root_.size()) return false;
  for (const QStringView part : QStringView(path).mid(root_.size()).split(QLatin1Char('/')))
    if (part == QLatin1String("..") || part == QLatin1String(".")) return false;
  return true;
}

int TCleanupDelete::CheckInside(const QString& path) const {
  if (!NamedInside(path)) return ERROR_ACCESS_DENIED;
  struct stat st {};
  if (int rc = StatPath(path, st, false)) return rc;
  return st.st_dev == rootDev_ ? 0 : ERROR_NOT_SAME_DEVICE;
}

void TCleanupDelete::DeleteHeldFile(TDeletionBatch& batch, const TFolderScope* folder, bool inside, const QString& path,
                                    int attr, const std::function<void(int)>& done) {
  QByteArray name;
  bool held = false;
  if (folder && !(attr & faReadOnly)) {
    if (inside) {
      // The folder lies inside the root and holds the bytes of Path's folder
      // as they are: the last part alone decides.
      const QStringView last = QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
      held = !last.isEmpty() && last != QLatin1String(".") && last != QLatin1String("..");
      if (held) name = EncodeFileName(last.toString());
    } else {
      held = NamedInside(path) && folder->Shared()->Holds(EncodeFileName(path), name);
    }
  }
  if (!held) {
    // Whatever this cannot delete at once (a read-only file keeps its flag
    // when it stays) is left to the checks path by path.
    int rc = CheckInside(path);
    if (rc == 0) rc = DeleteOneFile(path, FileGetAttrXL(path, false));
    done(rc);
    return;
  }
  // A link goes itself; its target is never touched. A file that another
  // file system is mounted on is busy and stays.
  batch.Remove(folder->Dir(), name.constData(), [done](int e) { done(e == 0 ? 0 : WinErrorFromErrno(e)); });
}

QString TCleanupDelete::Relative(const QString& base, const QString& path) const {
  const QString b = IncludeTrailingPathDelimiter(base);
  return path.startsWith(b) ? path.mid(b.size()) : path;
}

int TCleanupDelete::DeleteOneFile(const QString& path, int attr) {
  // A link goes itself; its target is never touched.
  const bool link = attr & faSymLink;
  const bool readOnly = !link && (attr & faReadOnly);
  const int rc = DeleteFileXL(path, !link);
  // A file that stays keeps its read-only flag.
  if (rc != 0 && readOnly && FileExistsXL(path, false)) ChangeFileAttrXL(path, faReadOnly, false, false);
  return rc;
}

void TCleanupDelete::ShowEntry(int kind, const QString& name) {
  if (Progress) {
    Progress->SetSourceType(TSourceSelection(kind));
    Progress->SetActionHint(beingDeleted_);
    Progress->SetPrompt(name);
  }
  pump_();
}

void TCleanupDelete::ShowProgress(const QString& status, int index, int count) {
  const int percent = count > 0 ? int(std::lround(100.0 / count * index)) : 100;
  // Nobody sees the counts: none is given.
  if (Progress && Progress->ShowsTexts()) {
    Progress->WriteStatus(1, status);
    Progress->SetStepProgress(0);
    Progress->SetTotalProgress(percent);
    if (StartTime > 0) Progress->SetElapsedMs(int64_t((Now() - StartTime) * 86400000.0));
  }
  if (Main) Main->SetProgressInfo(cleanupTitle_, TaskName, percent);
  pump_();
}

void TCleanupDelete::DeleteSelectedFiles(const QString& dir, TFileTransferList& list, int& errors, int& files,
                                         bool recycle) {
  if (!OpenRoot(dir, errors)) return;
  const int count = list.Count();
  const QString movedText = Tr("File was moved to Recycle Bin: \"%s\""), deletedText = Tr("File was deleted: \"%s\"");
  const QString errorText = Tr("Error deleting file: \"%s\""), countText = Tr("%u files deleted");
  // The entries of one folder follow each other: its names resolve through
  // the folder opened once, not from the root again for every file.
  std::unique_ptr<TFolderScope> folder;
  QString folderPath;
  bool onRootDevice = false, inside = false;
  const QString base = IncludeTrailingPathDelimiter(dir);
  // The deleted entries of each folder the scan listed: a folder where
  // something else stays is not listed again for the empty folders.
  const bool fromScan = EmptyDirs && Scanned && !LogWrites(3) && !Scanned->Folders.empty() &&
                        Scanned->Root == ExcludeTrailingPathDelimiter(dir) && Scanned->Folders.front().Parent < 0 &&
                        Scanned->Folders.front().RelDir.isEmpty();
  QHash<QString, int> scannedAt;
  std::vector<int> taken;
  if (fromScan) {
    scannedAt.reserve(qsizetype(Scanned->Folders.size()));
    for (size_t k = 0; k < Scanned->Folders.size(); ++k) scannedAt.insert(Scanned->Folders[k].Path, int(k));
    taken.assign(Scanned->Folders.size(), 0);
  }
  int scannedFolder = -1;
  // Should the run not live to remove the folders it emptied, the next one does.
  const std::unique_ptr<TJournalFile> emptying = EmptyDirs ? RecordEmptying(dir, list) : nullptr;
  TDeletionBatch batch;
  for (int i = 0; i < count && !Stopped(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    if (e.FType != ftFile || !e.IsSelected) continue;
    const QString& path = e.FSource;
    const QString name = path.startsWith(base) ? path.mid(base.size()) : path;
    // The texts of each file only where a view shows them.
    const bool texts = Progress && Progress->ShowsTexts();
    if (texts) ShowEntry(ssFile, name);
    const QString parent = ExtractFileDir(path);
    if (!folder || parent != folderPath) {
      folder.reset();
      folder = std::make_unique<TFolderScope>(parent);
      folderPath = parent;
      // The files of a folder on another file system are left to the checks path by path.
      struct stat st {};
      onRootDevice = folder->IsOpen() && ::fstat(folder->Dir(), &st) == 0 && st.st_dev == rootDev_;
      // Checked once for all its files: the folder is named inside the root
      // and was opened by the bytes of its name as they are.
      inside = onRootDevice && (parent + QLatin1Char('/') == root_ || NamedInside(parent)) &&
               folder->Folder() == EncodeFileName(parent);
      scannedFolder = fromScan ? scannedAt.value(parent, -1) : -1;
    }
    // The result of a file may come when its batch finishes.
    const auto done = [&, name, scannedFolder](int rc) {
      if (rc == 0) {
        ++files;
        if (scannedFolder >= 0) ++taken[size_t(scannedFolder)];
        if (LogWrites(2)) log_.WriteToLog(2, kItem + Format(recycle ? movedText : deletedText, {name}));
      } else {
        ++errors;
        log_.WriteErrorToLog(kGroup, Format(errorText, {name}), rc);
      }
    };
    if (recycle) {
      int rc = CheckInside(path);
      if (rc == 0) rc = MoveToTrash(path);
      done(rc);
    } else {
      DeleteHeldFile(batch, onRootDevice ? folder.get() : nullptr, inside, path, e.FAttr, done);
    }
    ShowProgress(texts ? Format(countText, {files}) : QString(), i + 1, count);
  }
  batch.Finish();
  folder.reset();
  if (EmptyDirs && !Stopped()) {
    log_.WriteToLog(2, kStep + Tr("Delete empty directories"));
    if (fromScan) RemoveEmptiedFolders(dir, *Scanned, taken, errors);
    else RemoveEmptyFolders(dir, errors);
  }
  if (emptying) emptying->Remove();
  CloseRoot();
}

std::unique_ptr<TJournalFile> TCleanupDelete::RecordEmptying(const QString& dir, const TFileTransferList& list) const {
  const QString base = IncludeTrailingPathDelimiter(dir);
  // The folders of the selected files and those above them, below Dir.
  QSet<QString> folders;
  for (int i = 0; i < list.Count(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    if (e.FType != ftFile || !e.IsSelected) continue;
    QString rel = e.FSource.Path();
    if (!rel.startsWith(base)) continue;
    rel.remove(0, base.size());
    for (qsizetype slash = rel.lastIndexOf(QLatin1Char('/')); slash > 0; slash = rel.lastIndexOf(QLatin1Char('/'))) {
      rel.truncate(slash);
      if (folders.contains(rel)) break;
      folders.insert(rel);
    }
  }
  struct stat st {};
  if (folders.isEmpty() || StatPath(ExcludeTrailingPathDelimiter(dir), st, false) != 0) return nullptr;
  QByteArray data = QByteArray::number(qulonglong(st.st_dev)) + ' ' + QByteArray::number(qulonglong(st.st_ino)) + '\n';
  for (const QString& folder : folders) data += EncodeFileName(folder).toHex() + '\n';
  auto journal = std::make_unique<TJournalFile>();
  // Without it the run goes on: only a cut would leave its emptied folders.
  if (journal->Create(DeletingJournalDir(), JournalPrefix(dir, "emptying"), data) != 0) return nullptr;
  return journal;
}

void TCleanupDelete::FinishEmptying(const QString& dir, int& errors) {
  const auto journals = TJournalFile::TakeOrphans(DeletingJournalDir(), JournalPrefix(dir, "emptying"));
  if (journals.isEmpty() || !OpenRoot(dir, errors)) return;
  const QString top = ExcludeTrailingPathDelimiter(dir);
  struct stat root {};
  const bool same = StatPath(top, root, false) == 0;
  TFolderWay way(8);
  for (const std::shared_ptr<TJournalFile>& journal : journals) {
    QList<QByteArray> lines = journal->Data().split('\n');
    const QList<QByteArray> id = lines.takeFirst().split(' ');
    // Recorded for this folder, not one that took its name since.
    if (!same || id.size() != 2 || id[0].toULongLong() != qulonglong(root.st_dev) ||
        id[1].toULongLong() != qulonglong(root.st_ino)) {
      journal->Remove();
      continue;
    }
    QStringList folders;
    for (const QByteArray& line : lines) {
      const QString rel = DecodeFileName(QByteArray::fromHex(line));
      bool named = !rel.isEmpty();
      for (const QStringView part : QStringView(rel).split(QLatin1Char('/')))
        named = named && !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..");
      if (named) folders << rel;
    }
    // Each folder after those below it; only an empty one goes.
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    for (const QString& rel : folders) {
      if (Stopped()) return;
      const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
      const std::shared_ptr<const TSharedFolder> parent = way.Hold(slash < 0 ? top : JoinPath(top, rel.left(slash)));
      const QByteArray name = EncodeFileName(rel.mid(slash + 1));
      struct stat st {};
      if (!parent || ::fstatat(parent->Dir(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
          st.st_dev != rootDev_)
        continue;
      const int e = RemoveEntryDurably(parent->Dir(), name.constData(), true);
      const QString folder = JoinPath(top, rel);
      if (e == 0) {
        if (LogWrites(3)) log_.WriteToLog(3, kItem + Format(Tr("Empty directory was deleted: \"%s\""), {folder}));
      } else if (e != ENOTEMPTY && e != EEXIST && e != ENOENT) {
        ++errors;
        log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {folder}), WinErrorFromErrno(e, true));
      }
    }
    journal->Remove();
  }
  CloseRoot();
}

void TCleanupDelete::RemoveEmptiedFolders(const QString& dir, const TScannedFolders& scanned,
                                          const std::vector<int>& taken, int& errors) {
  const QString top = ExcludeTrailingPathDelimiter(dir);
  const std::vector<TScannedFolder>& folders = scanned.Folders;
  // What stays in each folder: the entries not deleted and the subfolders that stay.
  std::vector<int> left(folders.size());
  for (size_t i = 0; i < folders.size(); ++i) left[i] = std::max(folders[i].Entries - taken[i], 0);
  TFolderWay way(8);
  // Depth first, each folder after its subfolders, in the order they were listed.
  struct TStep {
    int Index;
    size_t Next = 0;
  };
  std::vector<TStep> stack{{0}};
  while (!stack.empty()) {
    if (Stopped()) return;
    TStep& step = stack.back();
    const int index = step.Index;
    const TScannedFolder& folder = folders[size_t(index)];
    if (step.Next < folder.Subfolders.size()) {
      const auto& [name, sub] = folder.Subfolders[step.Next++];
      if (sub >= 0) {
        stack.push_back({sub});
      } else if (!DeleteEmptyDirs(top, folder.RelDir.isEmpty() ? name : folder.RelDir + QLatin1Char('/') + name, errors,
                                  true)) {
        // Not entered by the scan: looked at as the whole pass would.
        ++left[size_t(index)];
      }
      continue;
    }
    stack.pop_back();
    // The cleaned folder is the task's own: it stays.
    if (folder.Parent < 0) continue;
    if (left[size_t(index)] != 0 || !RemoveEmptied(way, top, folder, errors)) ++left[size_t(folder.Parent)];
  }
}

bool TCleanupDelete::RemoveEmptied(TFolderWay& way, const QString& dir, const TScannedFolder& f, int& errors) {
  const qsizetype slash = f.RelDir.lastIndexOf(QLatin1Char('/'));
  const std::shared_ptr<const TSharedFolder> parent = way.Hold(slash < 0 ? dir : JoinPath(dir, f.RelDir.left(slash)));
  const QByteArray name = EncodeFileName(f.RelDir.mid(slash + 1));
  struct stat st {};
  if (!parent || ::fstatat(parent->Dir(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Gone: nothing to remove. Anything else is left to the folder's own look.
    if (parent && errno == ENOENT) return true;
    return DeleteEmptyDirs(dir, f.RelDir, errors, true);
  }
  // A link or no folder (swapped since the scan) is not removed here; a
  // folder of another file system stays.
  if (!S_ISDIR(st.st_mode)) return true;
  if (st.st_dev != rootDev_) return false;
  const QString folder = JoinPath(dir, f.RelDir);
  const int error = RemoveEntryDurably(parent->Dir(), name.constData(), true);
  if (error == 0) {
    if (LogWrites(3)) log_.WriteToLog(3, kItem + Format(Tr("Empty directory was deleted: \"%s\""), {folder}));
    return true;
  }
  // Something came into it since the scan: it stays.
  if (error == ENOTEMPTY || error == EEXIST) return false;
  ++errors;
  log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {folder}), WinErrorFromErrno(error, true));
  return false;
}

void TCleanupDelete::RemoveEmptyFolders(const QString& dir, int& errors) {
  // The cleaned folder is the task's own: it stays, also when nothing is left in it.
  DeleteEmptyDirs(ExcludeTrailingPathDelimiter(dir), QString(), errors, false);
}

bool TCleanupDelete::DeleteEmptyDirs(const QString& dir, const QString& relDir, int& errors, bool removeDir) {
  // Depth first on a stack of its own: a deep tree never exhausts the
  // thread's stack. A frame is a folder whose subfolders are being handled.
  struct TFrame {
    QString RelDir;
    bool Remove = false;
    QStringList Subfolders;
    qsizetype Next = 0;
    int Files = 0, Kept = 0;
  };
  std::vector<TFrame> stack;
  // Each folder is opened through the one above it, never through a link,
  // and listed once by name and kind: no status call per entry.
  TFolderWay way(8);
  auto folderOf = [&](const QString& rel) { return rel.isEmpty() ? ExcludeTrailingPathDelimiter(dir) : JoinPath(dir, rel); };
  // Pushes the folder Rel; false with its Result when there is nothing to enter.
  auto enter = [&](const QString& rel, bool remove, bool& result) {
    result = false;
    if (Stopped()) return false;
    // Missing, a link or no folder (the opening follows no link): nothing to do.
    result = true;
    const std::shared_ptr<const TSharedFolder> held = way.Hold(folderOf(rel));
    if (!held) return false;
    // A folder of another file system is not entered and stays.
    struct stat st {};
    result = false;
    if (::fstat(held->Dir(), &st) != 0 || st.st_dev != rootDev_) return false;
    TFrame frame;
    frame.RelDir = rel;
    frame.Remove = remove;
    // A folder that cannot be listed holds nothing known: its removal tells.
    TOpenFolder(held).ListKinds([&frame](QByteArrayView name, bool folder) {
      // A link to a folder is an entry that stays, like a file.
      if (folder) frame.Subfolders << DecodeFileName(name.toByteArray());
      else ++frame.Files;
    });
    stack.push_back(std::move(frame));
    return true;
  };
  // Removes the folder of a frame whose subfolders are done when it is empty.
  auto finish = [&](const TFrame& f) {
    const QString folder = folderOf(f.RelDir);
    if (f.Files + f.Kept != 0) {
      if (LogWrites(3))
        log_.WriteToLog(3, kItem + Format(Tr("Directory is not empty: \"%s\""), {folder}) + FileCountText(f.Files, true));
      return false;
    }
    if (!f.Remove) return true;
    int rc = 0;
    const qsizetype slash = f.RelDir.lastIndexOf(QLatin1Char('/'));
    const std::shared_ptr<const TSharedFolder> parent =
        f.RelDir.isEmpty() ? nullptr : way.Hold(folderOf(f.RelDir.left(std::max<qsizetype>(slash, 0))));
    if (!parent) rc = f.RelDir.isEmpty() ? DeleteDirectoryXL(folder, true) : int(ERROR_PATH_NOT_FOUND);
    else if (const int e = RemoveEntryDurably(parent->Dir(), EncodeFileName(f.RelDir.mid(slash + 1)).constData(), true))
      rc = WinErrorFromErrno(e, true);
    if (rc != 0) {
      ++errors;
      log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {folder}), rc);
      return false;
    }
    if (LogWrites(3)) log_.WriteToLog(3, kItem + Format(Tr("Empty directory was deleted: \"%s\""), {folder}));
    return true;
  };
  bool result = false;
  if (!enter(relDir, removeDir, result)) return result;
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next < top.Subfolders.size()) {
      const QString& name = top.Subfolders[top.Next++];
      // Entering pushes a frame: nothing of Top is used after it.
      const QString rel = top.RelDir.isEmpty() ? name : top.RelDir + QLatin1Char('/') + name;
      if (!enter(rel, true, result)) {
        if (!result) ++stack.back().Kept;
        if (Stopped()) return false;
      }
      continue;
    }
    const TFrame done = std::move(top);
    stack.pop_back();
    result = finish(done);
    if (stack.empty()) break;
    if (!result) ++stack.back().Kept;
    if (Stopped()) return false;
  }
  return result;
}

bool TCleanupDelete::DeleteDirTree(const QString& base, const QString& dir, int& errors, int& files, bool removeDir,
                                   int attr, const QString& relDir) {
  (void)attr;  // folders are never read-only here
  const QString folder = relDir.isEmpty() ? ExcludeTrailingPathDelimiter(dir) : JoinPath(dir, relDir);
  TListed self;
  if (!FolderEntry(folder, self) || IsLink(self) || !IsFolder(self)) return true;
  const QString name = Relative(base, folder);
  if (int rc = CheckInside(folder)) {
    log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {name}), rc);
    return false;
  }
  std::vector<TListed> entries;
  ListEntries(folder, entries, faAnyFile | faNoArchiveBit);
  bool ok = true;
  for (const TListed& e : entries) {
    if (!IsFolder(e) || IsLink(e)) continue;
    if (Stopped()) return false;
    if (!DeleteDirTree(base, dir, errors, files, true, e.Attr,
                       relDir.isEmpty() ? e.Name : relDir + QLatin1Char('/') + e.Name))
      ok = false;
  }
  if (Stopped()) return false;
  if (Progress) Progress->SetPrompt(name);
  for (const TListed& e : entries) {
    if (IsFolder(e) && !IsLink(e)) continue;
    const QString path = folder + QLatin1Char('/') + e.Name;
    const int rc = DeleteOneFile(path, e.Attr);
    if (rc == 0) {
      ++files;
      log_.WriteToLog(3, kItem + Format(Tr("File was deleted: \"%s\""), {Relative(base, path)}));
    } else {
      ++errors;
      ok = false;
      log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting file: \"%s\""), {Relative(base, path)}), rc);
    }
    RunHost::current().pump();
    if (Stopped()) return false;
  }
  if (!removeDir) return ok;
  const int rc = RemoveDirectoryXL(folder);
  if (rc == 0) {
    if (!relDir.isEmpty()) log_.WriteToLog(3, kItem + Format(Tr("Empty directory was deleted: \"%s\""), {name}));
  } else if (rc == ERROR_DIR_NOT_EMPTY) {
    log_.WriteToLog(3, kItem + Format(Tr("Directory is not empty: \"%s\""), {name}));
  } else {
    log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {name}), rc);
    ok = false;
  }
  return ok;
}

void TCleanupDelete::DeleteSelectedDirs(const QString& dir, TFileTransferList& list, int& errors, int& files,
                                        int& dirs, bool recycle) {
  dirs = 0;
  if (!OpenRoot(dir, errors)) return;
  const int count = list.Count();
  for (int i = 0; i < count && !Stopped(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    if (e.FType != ftDir || !e.IsSelected) continue;
    const QString path = ExcludeTrailingPathDelimiter(e.FSource);
    const QString name = Relative(dir, path);
    ShowEntry(ssDir, name);
    log_.WriteToLog(3, kStep + Tr("Subdirectory") + QStringLiteral(": ") + name);
    ++dirs;
    int held = 0;
    bool ok;
    QString done;
    int rc = CheckInside(path);
    // Only a root folder directly in the cleaned folder goes as a whole.
    if (rc == 0 && path.mid(root_.size()).contains(QLatin1Char('/'))) rc = ERROR_ACCESS_DENIED;
    // A folder swapped for a link since the scan is neither entered nor removed.
    TListed self;
    if (rc == 0 && FolderEntry(path, self) && (IsLink(self) || !IsFolder(self))) rc = ERROR_CANT_RESOLVE_FILENAME;
    if (rc != 0) {
      ok = false;
    } else if (recycle) {
      held = CountFiles(path, true, QString());
      rc = MoveToTrash(path);
      ok = rc == 0;
      done = Tr("Directory was moved to Recycle Bin: \"%s\"");
    } else {
      const int before = errors;
      std::unique_ptr<TJournalFile> journal;
      const QString moved = Hide(path, journal);
      if (moved.isEmpty()) {
        ok = DeleteDirTree(dir, path, errors, held, EmptyRoot, e.FAttr, QString());
      } else {
        ok = DeleteDirTree(ExtractFileDir(moved), moved, errors, held, EmptyRoot, e.FAttr, QString());
        // A stopped deletion stays out of sight until the next run finishes it.
        if (!Stopped() && !Unhide(path, moved, *journal)) ok = false;
      }
      done = Tr("Directory was deleted: \"%s\"");
      // A folder that stays counts as an error even when none of its files failed.
      if (!ok && errors == before && !Stopped()) ++errors;
      if (!ok && Stopped()) {
        files += held;
        break;
      }
    }
    if (ok) {
      files += held;
      log_.WriteToLog(2, kItem + Format(done, {name}) + QStringLiteral(" (") + FileCount(held) + QStringLiteral(")"));
    } else {
      if (recycle || rc != 0) ++errors;
      files += held;
      log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {name}), rc);
    }
    ShowProgress(Format(Tr("%u directories deleted"), {dirs}), i + 1, count);
  }
  CloseRoot();
}

QString TCleanupDelete::Hide(const QString& path, std::unique_ptr<TJournalFile>& journal) {
  QString holder;
  do
    holder = root_ + kDeletingPrefix + UniqueNameTag();
  while (FileExistsXL(holder, false) || DirectoryExistsXL(holder, false));
  struct stat st {};
  if (!ForceDirectoriesXL(holder)) return {};
  if (StatPath(holder, st, false) != 0 || st.st_dev != rootDev_) {
    RemoveDirectoryXL(holder);
    return {};
  }
  const QByteArray record = EncodeFileName(ExtractFileName(holder)).toHex() + ' ' +
                            QByteArray::number(qulonglong(st.st_dev)) + ' ' +
                            QByteArray::number(qulonglong(st.st_ino)) + '\n';
  journal = std::make_unique<TJournalFile>();
  const QString moved = holder + QLatin1Char('/') + ExtractFileName(path);
  if (journal->Create(DeletingJournalDir(), DeletingJournalPrefix(root_), record) != 0 ||
      RenameFileXL(path, moved) != 0) {
    if (!journal->Path().isEmpty()) journal->Remove();
    journal.reset();
    RemoveDirectoryXL(holder);
    return {};
  }
  return moved;
}

bool TCleanupDelete::Unhide(const QString& path, const QString& moved, TJournalFile& journal) {
  TListed self;
  if (FolderEntry(moved, self) && RenameFileXL(moved, path) != 0) return false;
  if (RemoveDirectoryXL(ExtractFileDir(moved)) != 0) return false;
  journal.Remove();
  return true;
}

bool TCleanupDelete::DeleteTreeBelow(const QString& root, const QString& dir, int& errors, int& files) {
  const QString folder = ExcludeTrailingPathDelimiter(dir);
  if (!OpenRoot(root, errors)) return false;
  TListed self;
  bool ok = FolderEntry(folder, self) && !IsLink(self) && IsFolder(self) && CheckInside(folder) == 0;
  if (ok) ok = DeleteDirTree(root, folder, errors, files, true, 0, QString());
  // A folder left behind (a mount point below it) is no success.
  if (ok && FolderEntry(folder, self)) ok = false;
  CloseRoot();
  return ok;
}

bool DeleteFolderBelow(const QString& root, const QString& dir, int& files) {
  TRunLog log(VkSettings);
  TCleanupDelete stage(log);
  int errors = 0;
  return stage.DeleteTreeBelow(root, dir, errors, files);
}

void TCleanupDelete::FinishInterrupted(const QString& dir, int& errors, int& files) {
  const auto journals = TJournalFile::TakeOrphans(DeletingJournalDir(), DeletingJournalPrefix(dir));
  if (!journals.isEmpty() && OpenRoot(dir, errors)) {
    FinishJournals(journals, errors, files);
    CloseRoot();
  }
  FinishEmptying(dir, errors);
  // A folder a run made to hide a root folder in, left empty when it was
  // killed before its journal was written: only an empty one goes.
  const QString base = IncludeTrailingPathDelimiter(dir);
  TOpenFolder(base).ListKinds([&](QByteArrayView name, bool folder) {
    const QString text = DecodeFileName(name.toByteArray());
    if (folder && IsDeletingFolder(text)) (void)RemoveDirectoryXL(base + text);
  });
}

void TCleanupDelete::FinishJournals(const QList<std::shared_ptr<TJournalFile>>& journals, int& errors, int& files) {
  for (const std::shared_ptr<TJournalFile>& journal : journals) {
    if (Stopped()) break;
    const QList<QByteArray> f = journal->Data().trimmed().split(' ');
    const QString name = f.size() == 3 ? DecodeFileName(QByteArray::fromHex(f[0])) : QString();
    if (!IsDeletingFolder(name) || name.contains(QLatin1Char('/'))) {
      journal->Remove();
      continue;
    }
    const QString holder = root_ + name;
    struct stat st {};
    if (StatPath(holder, st, false) != 0) {
      // Gone, unless the folder's disk is not the one it was on.
      if (rootDev_ == dev_t(f[1].toULongLong())) journal->Remove();
      continue;
    }
    if (!S_ISDIR(st.st_mode) || st.st_dev != dev_t(f[1].toULongLong()) || st.st_ino != ino_t(f[2].toULongLong())) {
      journal->Remove();
      continue;
    }
    std::vector<TListed> inside;
    ListEntries(holder, inside);
    QStringList names;
    for (const TListed& e : inside) names << e.Name;
    log_.WriteToLog(2, kStep + Format(Tr("Finishing an interrupted deletion: \"%s\""), {names.join(QStringLiteral("\", \""))}));
    const int before = errors;
    if (DeleteDirTree(holder, holder, errors, files, true, 0, QString())) {
      journal->Remove();
    } else if (!Stopped()) {
      if (errors == before) ++errors;
      log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {name}), 0);
    }
  }
}

namespace {

// A path below the cleaned folder of the server's names; false for one that
// could leave it.
bool SafeFtpPath(const QString& path) {
  if (path.isEmpty()) return false;
  for (const QString& part : path.split(QLatin1Char('/')))
    if (!IsSafeListingName(part)) return false;
  return true;
}

QString FtpJoin(const QString& dir, const QString& rel) {
  if (rel.isEmpty()) return dir;
  QString d = dir;
  while (d.size() > 1 && d.endsWith(QLatin1Char('/'))) d.chop(1);
  return d == QLatin1String("/") ? d + rel : d + QLatin1Char('/') + rel;
}

// The local form of a path of server names.
QString LocalFtpPath(const TExtFtp& ftp, const QString& path) {
  QStringList parts = path.split(QLatin1Char('/'));
  for (QString& p : parts) p = ftp.RetrieveName(p);
  return parts.join(QLatin1Char('/'));
}

// Says in the log each operation the client tried again since the last call.
void LogRetries(TExtFtp& ftp, TRunLog& log) {
  for (const QString& error : ftp.TakeRetries()) log.WriteToLog(1, QStringLiteral("      => ") + FtpRetryText(error));
}

}  // namespace

void TCleanupDelete::DeleteFtpFiles(TExtFtp& ftp, TFileTransferList& list, int& files, int& errors) {
  // Every path below the root is of names as listed, and goes back so.
  QString root = ftp.ServerDir();
  if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
  log_.WriteToLog(3, kStep + Format(Tr("FTP root directory: \"%s\""), {root}));
  QString current = root;
  bool inFolder = true;  // the files that follow can be reached
  const int count = list.Count();
  for (int i = 0; i < count && !Stopped(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    if (e.FType == ftTarget || e.FType == ftDir) {
      if (!e.FSource.isEmpty() && !SafeFtpPath(e.FSource)) {
        inFolder = false;
        continue;
      }
      QString folder;
      if (e.FType == ftTarget) folder = current = FtpJoin(root, e.FSource);
      else folder = FtpJoin(current, e.FSource);
      inFolder = ftp.ChangeToDir(folder, TFtpName::Listed);
      log_.WriteToLog(e.FType == ftTarget ? 2 : 3, kStep + Format(Tr("Current FTP directory: \"%s\""), {folder}));
      continue;
    }
    if (e.FType != ftFile || !e.IsSelected) continue;
    const QString local = LocalFtpPath(ftp, e.FSource);
    const QString name = ProtMode == 3 ? local.mid(local.lastIndexOf(QLatin1Char('/')) + 1) : local;
    const QString source = e.FSource;
    const QString listed = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
    ShowEntry(ssFile, local);
    // A file whose folder could not be entered would be looked for in another one.
    if (inFolder && SafeFtpPath(e.FSource) && ftp.DeleteFile(listed, true, TFtpName::Listed)) {
      ++files;
      log_.WriteToLog(2, kItem + Format(Tr("File was deleted: \"%s\""), {name}));
    } else {
      ++errors;
      log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting file: \"%s\""), {name}), ftp.IndyError(), QString());
    }
    LogRetries(ftp, log_);
    ShowProgress(Format(Tr("%u files deleted"), {files}), i + 1, count);
  }
  ftp.ChangeToDir(root, TFtpName::Listed);
  if (!EmptyDirs || Stopped()) return;
  log_.WriteToLog(2, kStep + Tr("Delete empty directories"));
  int removed = 0;
  try {
    // A folder that still holds something stays, the cleaned one always; only a failure is an error.
    if (!ftp.DeleteEmptyDirs(root, false, removed, [this] { return Stopped(); }, TFtpName::Listed) && !Stopped()) {
      ++errors;
      log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {root}), ftp.IndyError(), QString());
    }
  } catch (const ENetError& x) {
    ++errors;
    log_.WriteErrorToLog(kGroup, Tr("Delete empty directories"), x.Message(), QString());
  }
  log_.WriteToLog(3, kItem + DirsDeleted(removed));
}

void TCleanupDelete::DeleteFtpDirs(TExtFtp& ftp, TFileTransferList& list, int& dirs, int& files, int& errors) {
  dirs = 0;
  const int count = list.Count();
  for (int i = 0; i < count && !Stopped(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    if (e.FType != ftDir || !e.IsSelected) continue;
    const QString name = LocalFtpPath(ftp, e.FSource);
    ShowEntry(ssDir, name);
    log_.WriteToLog(3, kStep + Tr("Subdirectory") + QStringLiteral(": ") + name);
    int held = 0;
    bool ok = false;
    try {
      ok = SafeFtpPath(e.FSource) && !QString(e.FSource).contains(QLatin1Char('/')) &&
           ftp.DeleteTree(e.FSource, EmptyRoot, held, TFtpName::Listed);
    } catch (const ENetError& x) {
      ftp.SetIndyError(x.Message());
    }
    files += held;
    LogRetries(ftp, log_);
    const QString heldText = QStringLiteral(" (") + FileCount(held) + QStringLiteral(")");
    if (!ok) {
      ++errors;
      log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {name}), ftp.IndyError(), QString());
    } else if (EmptyRoot) {
      ++dirs;
      log_.WriteToLog(2, kItem + Format(Tr("Directory was deleted: \"%s\""), {name}) + heldText);
    } else {
      // The folder itself stays: only what it held went.
      log_.WriteToLog(2, kItem + Format(Tr("Directory was emptied: \"%s\""), {name}) + heldText);
    }
    ShowProgress(Format(Tr("%u directories deleted"), {dirs}), i + 1, count);
  }
}
