// The folder walk: links below the root, each folder's destination, its
// subfolders first, then its files, and its attributes, times and
// permissions at its end.
#include "backup/backup_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "backup/backup_archive.h"
#include "backup/backup_form.h"
#include "backup/backup_run_state.h"
#include "backup/dest_folder.h"
#include "engine/archive/zip_write.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "foundation/file_attribute_data.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/reparse_points.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/file_system_type.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/spare_files.h"
#include "platform/spare_temps.h"
#include "platform/symbolic_links.h"
#include "platform/win_errors.h"
#include "run/dest_bookkeeping.h"
#include "run/drive_ids.h"
#include "run/lock_file.h"
#include "run/run_texts.h"
#include "task/file_selection.h"
#include "task/task_settings.h"
namespace {

const QString kGroup = QStringLiteral("B");

void TimestampsFromFind(const WIN32_FIND_DATA& fd, TFileTimestamps& ts) {
  ts.Valid = true;
  ts.CreationTime = fd.ftCreationTime;
  ts.LastAccessTime = fd.ftLastAccessTime;
  ts.LastWriteTime = fd.ftLastWriteTime;
}

QString Join(const QString& subDir, const QString& name) {
  return subDir.isEmpty() ? name : subDir + QLatin1Char('/') + name;
}

// Whether the run's log or its mail copy takes lines of Level: the text of
// a line nobody takes is not made.
bool Logs(const TRunLog& log, int level) { return LevelAllows(log.ActMode, level) || LevelAllows(log.TempMode, level); }

// The error of a source folder another user swapped while the walk was in it.
QString ReplacedFolderText(const QString& dir) {
  return Format(Tr("Directory \"%s\" was replaced by a link or a file while it was backed up: left out"), {dir});
}

}  // namespace

TDirBackup::TDirBackup(TBackupRunState& run, const TExtensionList& entry)
    : names_([this](std::vector<TNames::TEntry>& batch) { PlaceNamed(batch); }),
      run_(run),
      entry_(entry),
      files_(run.Form, run.DestFiles),
      ftp_(run.Task.Dest.BuFtp && !IsZipLayout(run.Task.Dest.DestMode)) {
  // The run's archive keeps the source's names; a server may change them
  // itself, and a destination that folds case makes two of them one.
  const int destMode = run.Task.Dest.DestMode;
  claimsNames_ = destMode != dmOneZip && destMode != dmZipPerRoot &&
                 (run.DestFiles.ChangesNames() || run.DestFoldsCase ||
                  (ftp_ && run.Ftp && (run.Ftp->CaseMode() != tcNone || !run.Ftp->ReplaceChars().isEmpty())));
  // One archive a folder: where an entry nested in this one takes a folder, its archive is the inner one's.
  if (IsZipPerFolder(destMode) && run.EntriesMeet) {
    const QString root = AddTrailingDelimiter(entry.SPath);
    for (const auto& other : run.Form.SourceList) {
      const QString inner = AddTrailingDelimiter(other->SPath);
      if (other.get() != &entry && other->Selected && inner.size() > root.size() && inner.startsWith(root))
        innerEntries_.push_back(other.get());
    }
  }
  // Sized once names_ has raised the limit; two batches of up to two descriptors a file.
  copiesAhead_ = std::min(kCopiesAhead, SpareOpenFiles(kFilesBesideCopiesAhead + 4 * NameBatchFiles()) /
                                            kFilesPerCopyAhead);
}

TDirBackup::~TDirBackup() = default;

TBackupArchive* TDirBackup::Archive() const {
  return IsZipPerFolder(run_.Task.Dest.DestMode) ? folderZip_.get() : run_.Archive.get();
}

bool TDirBackup::Stop(TBuStatus status) {
  if (run_.Form.ProgressWindow) run_.Form.ProgressWindow->SetStopped(true);
  run_.SetStatus(status);
  return false;
}

void TDirBackup::WriteLinkInfo(const QString& destPath, const QString& target, int kind) {
  const QString name = LinkInfoFileName(destPath);
  if (target.contains(QLatin1Char('\r')) || target.contains(QLatin1Char('\n'))) {
    // The target is one line of the file: a line break in it would make the
    // following lines say something else.
    run_.Form.Log.WriteErrorToLog(kGroup, Format(Tr("Error writing file: \"%s\""), {name}),
                                  Tr("The link target holds a line break."), QString());
    ++run_.C.ErrCount;
    return;
  }
  if (StoredNameTooLong(ExtractFileName(name))) {
    run_.Form.Log.WriteErrorToLog(kGroup, StoredNameTooLongText(ExcludeTrailingPathDelimiter(destPath), ExtractFileName(name)));
    ++run_.C.ErrCount;
    return;
  }
  if (!run_.DestFiles.ForceDestDir(ExtractFilePath(name), kGroup, true)) return;
  // Replaced in one step: an older file keeps its place until the new one is complete.
  const int code = ReplaceFileBytes(name, LinkInfoBytes(target, kind));
  if (code != 0) {
    run_.Form.Log.WriteErrorToLog(kGroup, Format(Tr("Error writing file: \"%s\""), {name}), code);
    ++run_.C.ErrCount;
  }
}

QString TDirBackup::LinkText(const QString& linkDir, const QString& target) {
  // The file keeps the link's own text: a relative link stays relative.
  QString text;
  if (ReadSymbolicLink(ExcludeTrailingPathDelimiter(linkDir), text) != 0) text = target;
  return text;
}

bool TDirBackup::FollowLink(const TWalkFolder& f, const QString& target, int kind) {
  const TTaskSettings& task = run_.Task;
  if (!task.Scanning.FollowJunctions || ftp_ || task.Dest.DestMode != dmDriveFolders || !IsAbsolutePath(target) ||
      IsNetworkName(target))
    return false;
  TRunLog& log = run_.Form.Log;
  // A target at the destination, or holding it, would back up the backup into itself.
  const QString base = AddTrailingDelimiter(run_.BaseDir);
  const QString real = AddTrailingDelimiter(target);
  if (IsInDir(base, real) || IsInDir(real, base)) {
    log.WriteErrorToLog(kGroup, Format(Tr("Link target \"%s\" overlaps the destination: not followed"), {target}));
    ++run_.C.ErrCount;
    return true;
  }
  if (!task.Scanning.IgnoreJunctions && ClaimFolder(f, true)) WriteLinkInfo(f.DestDir, LinkText(f.SourceDir, target), kind);
  const QString drive = PathDrive(target);
  const QString destBase = AddTrailingDelimiter(base + DriveIdDirName(task.Dest.DriveId, drive)) +
                           run_.DestFiles.DestPath(PathBelowDrive(target));
  // The target is walked through the folder the link leads to now, as a
  // tree of its own: nothing below it is followed.
  std::shared_ptr<const TConfinedTree> tree = OpenLinkTree(ExcludeTrailingPathDelimiter(target), ExcludeTrailingPathDelimiter(f.SourceDir));
  if (!tree) return true;
  // The target judged above, not one the link was changed to since.
  struct stat held {}, named {};
  if (::fstat(tree->Dir(), &held) != 0 || ::stat(EncodeFileName(target).constData(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    log.WriteErrorToLog(kGroup, ReplacedFolderText(ExcludeTrailingPathDelimiter(f.SourceDir)));
    ++run_.C.ErrCount;
    return true;
  }
  linkTree_ = std::move(tree);
  TFileTimestamps times;
  GetDirTimestampsXL(target, true, times);
  int attr = FileGetAttrXL(target);
  if (attr < 0) attr = faDirectory;
  BackupDirectory(target, ExcludeTrailingPathDelimiter(destBase), QString(), real, times, attr, f.Rule.HandDown, true);
  linkTree_.reset();
  return true;
}

std::shared_ptr<const TConfinedTree> TDirBackup::OpenLinkTree(const QString& root, const QString& link) {
  auto tree = std::make_shared<TConfinedTree>();
  if (const int code = tree->OpenLink(root, link)) {
    run_.Form.Log.WriteErrorToLog(kGroup, Format(DirErrorText(code), {link}), code);
    ++run_.C.ErrCount;
    return nullptr;
  }
  return tree;
}

bool TDirBackup::SourceFolderStill(const TWalkFolder& f) {
  const QString dir = f.SourceDir == QLatin1String("/") ? f.SourceDir : ExcludeTrailingPathDelimiter(f.SourceDir);
  const int fd = OpenFolderAt(dir);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // Gone meanwhile: the listing says so as before.
  if (errno != ELOOP && errno != ENOTDIR) return true;
  run_.Form.Log.WriteErrorToLog(kGroup, ReplacedFolderText(dir));
  ++run_.C.ErrCount;
  return false;
}

void TDirBackup::BackupDirectory(const QString& sourceBase, const QString& destBase, const QString& subDir,
                                 const QString& realParent, const TFileTimestamps& timestamps, int dirAttr,
                                 bool selected, bool linkRoot) {
  if (++depth_ == 1 && !linkRoot) entryRoot_ = ExcludeTrailingPathDelimiter(sourceBase);
  WalkDirectory(sourceBase, destBase, subDir, realParent, timestamps, dirAttr, selected, linkRoot);
  if (--depth_ != 0) return;
  NameCopies();
  // The synchronisation and the next entry find no files made ahead.
  RemoveSpareTemps();
}

void TDirBackup::WalkDirectory(const QString& sourceBase, const QString& destBase, const QString& subDir,
                               const QString& realParent, const TFileTimestamps& timestamps, int dirAttr,
                               bool selected, bool linkRoot) {
  sourceBase_ = sourceBase;
  destBase_ = destBase;
  TWalkFolder f;
  f.SourceBase = sourceBase;
  f.DestBase = destBase;
  f.SubDir = subDir;
  f.SourceDir = AddTrailingDelimiter(subDir.isEmpty() ? sourceBase : JoinPath(sourceBase, subDir));
  f.DestDir = subDir.isEmpty() ? ExcludeTrailingPathDelimiter(destBase)
                               : Join(ExcludeTrailingPathDelimiter(destBase), run_.DestFiles.DestPath(subDir));
  f.RealParent = realParent;
  f.Parent = f.SourceDir;
  f.Timestamps = timestamps;
  f.Attr = dirAttr;
  f.LinkRoot = linkRoot;
  f.LinkTree = std::move(linkTree_);
  f.Rule = ApplyFolderRule(entry_, f.SourceDir, selected);
  f.Up = std::exchange(parentClaims_, nullptr);
  // An entry's root folder takes its names where another entry's root may meet it.
  const int destMode = run_.Task.Dest.DestMode;
  if (subDir.isEmpty() && depth_ == 1 && !linkRoot && run_.EntriesMeet && destMode != dmOneZip && destMode != dmZipPerRoot)
    f.Shared = &run_.RootClaims[StoredKey(f.DestDir)];

  if (!subDir.isEmpty() && f.Rule.Take && WalkedAsLink(f)) return;
  const bool walked = f.Rule.Take || f.Rule.Descend;
  const bool checked = !subDir.isEmpty() && !f.LinkTree && walked;
  if (checked && IsReparseAttr(f.Attr) && !f.Rule.Take) {
    // A link not selected itself, walked for what is selected below it:
    // only where the task follows links.
    if (!run_.Task.Scanning.UseJunctions) return;
    const QString link = ExcludeTrailingPathDelimiter(f.SourceDir);
    if (!(f.LinkTree = OpenLinkTree(link, link))) return;
  }
  // The source folder stays open while it is walked: the folders and files
  // in it, and its own listings, resolve through it in one call each.
  THeldFolder heldSource{*this, nullptr};
  if (walked && heldFolders_ < kHeldFolders) heldSource.Open(f.SourceDir);
  if (checked && !f.LinkTree && !heldSource.Scope && !SourceFolderStill(f)) return;
  // A folder whose name another entry took, or the destination refuses, is left out whole.
  if ((f.Rule.Take || f.Rule.Descend) && (!DestTakesFolder(f) || !ClaimFolder(f, false))) return;
  f.Usable = f.Rule.Take;
  // Asked before the folders below, whose answers build on it.
  f.EveryoneMayPass = (f.Rule.Take || f.Rule.Descend) && MayPass(f.SourceDir);
  // Made no more open than its source folder; missing parents private until their own end.
  f.Mode = DestFolderMode(ExcludeTrailingPathDelimiter(f.SourceDir), f.EveryoneMayPass);
  TFtpFolderScope ftpFolder;
  THeldFolder heldDest{*this, nullptr};
  if (!OpenFolderDest(f, ftpFolder, heldDest)) return;
  if ((f.Usable || (entry_.IncludeDirs && f.Rule.Descend)) && f.Rule.Descend && !run_.Stopped()) BackupSubfolders(f);
  if (run_.Stopped() || run_.Status() != bsOK) return;
  if (!BackupFolderFiles(f, heldSource, heldDest)) return;
  EndFolderAfterNames(f);
}

void TDirBackup::EndFolderAfterNames(const TWalkFolder& f) {
  // Its times and mode go on once the names in it are made; an emptied
  // folder is removed only when nothing waits to be named in it.
  if (names_.Empty())
    EndFolder(f);
  else
    names_.Add({nullptr, 0, 0, {{}, 0, {}, 0, 0, std::make_shared<const TWalkFolder>(f)}});
}

bool TDirBackup::WalkedAsLink(TWalkFolder& f) {
  TRunLog& log = run_.Form.Log;
  const TTaskSettings& task = run_.Task;
  const QString& sourceDir = f.SourceDir;
  QString target;
  TReparseType kind = rtNone;
  if (!GetLinkInfo(ExcludeTrailingPathDelimiter(sourceDir), f.Attr, target, kind) || kind == rtNone) return false;
  const QString kindText = kind == rtJunction  ? Tr("Directory junction: \"%s\" => \"%s\"")
                           : kind == rtSymbolic ? Tr("Symbolic link: \"%s\" => \"%s\"")
                                                : Tr("Other reparse point: \"%s\" => \"%s\"");
  const QString line = SpaceString(6) + Format(kindText, {sourceDir, target});
  if (task.Scanning.UseJunctions) {
    if (!f.RealParent.isEmpty() && IsInDir(AddTrailingDelimiter(target), f.RealParent)) {
      log.WriteToLog(3, line + Tr(" - recursive (skipped)"));
      return true;
    }
    log.WriteToLog(2, line);
    f.Parent = AddTrailingDelimiter(target);
    if (FollowLink(f, target, int(kind))) return true;
    // Walked as a folder of its own, through the folder it leads to now.
    const QString link = ExcludeTrailingPathDelimiter(sourceDir);
    f.LinkTree = OpenLinkTree(link, link);
    return !f.LinkTree;
  }
  if (!task.Scanning.IgnoreJunctions && !target.isEmpty() && !IsZipLayout(task.Dest.DestMode)) {
    if (!ClaimFolder(f, true)) return true;
    if (ftp_)
      WriteFtpLinkInfo(f.SubDir, LinkText(sourceDir, target), int(kind));
    else
      WriteLinkInfo(f.DestDir, LinkText(sourceDir, target), int(kind));
    log.WriteToLog(3, line + Tr(" - write info"));
  } else {
    log.WriteToLog(3, line + Tr(" - ignored"));
  }
  return true;
}

bool TDirBackup::OpenFolderDest(TWalkFolder& f, TFtpFolderScope& ftpFolder, THeldFolder& heldDest) {
  TRunLog& log = run_.Form.Log;
  const TTaskSettings& task = run_.Task;
  const int destMode = task.Dest.DestMode;
  const bool zipRun = destMode == dmOneZip || destMode == dmZipPerRoot;
  if (!f.Rule.Take) {
    log.WriteToLog(3, SpaceString(6) +
                          Format(entry_.IncludeDirs ? Tr("Not selected: \"%s\"")
                                                    : Tr("Excluded directory: \"%s\""),
                                 {f.SourceDir}) +
                          QStringLiteral(" (") + FileAttrToStr(uint16_t(f.Attr)) + QStringLiteral(")"));
    return true;
  }
  log.WriteToLog(3, SpaceString(6) + Format(Tr("Current directory: \"%s\""), {f.SourceDir}) + QStringLiteral(" (") +
                        FileAttrToStr(uint16_t(f.Attr)) + QStringLiteral(")"));
  if (zipRun) {
    QString errMsg;
    if (!(f.SubDir.isEmpty() && task.CopyOptions.EmptyDirs) && run_.Archive && !run_.Archive->AddDir(f.SourceDir, errMsg)) {
      log.WriteErrorToLog(kGroup, Tr("Error writing to zip archive"), errMsg, QString());
      ++run_.C.ErrCount;
      f.Usable = false;
    }
  } else if (ftp_) {
    f.Usable = EnterFtpFolder(f.SubDir, ftpFolder);
    if (run_.Stopped()) return false;
  } else if (!task.CopyOptions.EmptyDirs) {
    if (!run_.DestFiles.ForceDestDir(f.DestDir, kGroup, true, f.Mode, 0700)) {
      f.Usable = false;
      ++run_.C.ErrCount;
    }
  }
  // The destination folder stays open while the folders below are walked:
  // their names resolve through it, not from the destination's root again.
  if (f.Usable && !zipRun && !ftp_ && !IsZipLayout(destMode) && !task.CopyOptions.EmptyDirs && heldFolders_ < kHeldFolders)
    heldDest.Open(f.DestDir);
  return true;
}

void TDirBackup::BackupSubfolders(TWalkFolder& f) {
  TSearchRec sr;
  int code = FindFirstXL(f.SourceDir + QStringLiteral("*.*"), faAnyFile | faFoldersOnly, sr);
  QString lastName;
  while (code == 0 && !run_.Stopped()) {
    if ((sr.Attr & faDirectory) && sr.Name != QLatin1String(".") && sr.Name != QLatin1String("..")) {
      lastName = sr.Name;
      TFileTimestamps ts;
      TimestampsFromFind(sr.FindData, ts);
      parentClaims_ = claimsNames_ || f.Shared ? &f.Names() : nullptr;
      BackupDirectory(f.SourceBase, f.DestBase, Join(f.SubDir, sr.Name), f.Parent, ts, sr.Attr, f.Rule.HandDown);
      if (run_.Status() != bsOK) break;
    }
    code = FindNext(sr);
  }
  FindClose(sr);
  if (code != 0 && code != ERROR_NO_MORE_FILES && code != ERROR_FILE_NOT_FOUND && (f.Usable || !entry_.IncludeDirs)) {
    run_.Form.Log.WriteErrorToLog(
        kGroup, Format(DirErrorText(code), {f.SourceDir}) + QStringLiteral(" (") + lastName + QStringLiteral(")"), code);
    ++run_.C.ErrCount;
    f.Usable = false;
  }
}

bool TDirBackup::BackupFolderFiles(TWalkFolder& f, const THeldFolder& heldSource, const THeldFolder& heldDest) {
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  const TTaskSettings& task = run_.Task;
  const int destMode = task.Dest.DestMode;
  const bool zipRun = destMode == dmOneZip || destMode == dmZipPerRoot;
  const QString& sourceDir = f.SourceDir;
  const QString& destDir = f.DestDir;
  const QString& subDir = f.SubDir;
  const bool scanFiles = f.Usable && (!entry_.IncludeDirs || !subDir.isEmpty() || f.LinkRoot || IsZipPerFolder(destMode));
  if (!scanFiles) return false;
  archiveOwner_ = IsZipPerFolder(destMode) ? ArchiveOwner(sourceDir) : nullptr;
  if (IsZipPerFolder(destMode) && !archiveOwner_) {
    // One archive for the files of this folder; another entry's at its place stays.
    if (f.Shared && !ClaimName(*f.Shared, StoredKey(form.ZipName), QString(), QString(), QString())) return false;
    if (!run_.DestFiles.ForceDestDir(destDir, kGroup, true, f.Mode, 0700)) {
      ++run_.C.ErrCount;
      return false;
    }
    log.WriteToLog(2, QStringLiteral("   => ") + Tr("Write to zip archive: ") + Join(subDir, form.ZipName));
    try {
      folderZip_ = std::make_unique<TBackupArchive>(run_.ArchiveRun(), AddTrailingDelimiter(destDir) + form.ZipName, sourceDir);
    } catch (const EZipError& e) {
      log.WriteErrorToLog(kGroup, e.Message(), e.SysErrorMsg, QString());
      ++run_.C.ErrCount;
      return false;
    }
  }
  // A followed link's walk below may have used bases of its own.
  sourceBase_ = f.SourceBase;
  destBase_ = f.DestBase;
  subDir_ = subDir;
  sourceFilesDir_.clear();
  // The files of a zip layout keep their names in the archive.
  claims_ = (claimsNames_ || f.Shared) && !IsZipLayout(destMode) ? &f.Names() : nullptr;
  if (ftp_ && !ReadFtpListing()) return false;
  if (form.ProgressWindow) {
    form.ProgressWindow->SetSourceType(ssDir);
    form.ProgressWindow->SetPrompt(Tr("is being scanned: ") + sourceDir);
  }
  log.WriteToLog(3, SpaceString(6) + Format(Tr("Scan for files in \"%s\""), {sourceDir}));
  bool dirMade = !task.CopyOptions.EmptyDirs || DirectoryExistsXL(destDir);
  folderMode_ = f.Mode;
  // The destination folder is read once for the files below (local layouts).
  struct TDestFolderScope {
    std::unique_ptr<TDestFolder>& folder;
    ~TDestFolderScope() { folder.reset(); }
  } destScope{destFolder_};
  if (!zipRun && !ftp_ && !IsZipLayout(destMode) && dirMade) destFolder_ = std::make_unique<TDestFolder>(destDir, heldDest.Scope.get());
  f.FilesBefore = zipRun && run_.Archive ? run_.Archive->Files() : 0;
  // Into a folder that holds nothing yet every file is read: read ahead of
  // the copies, unless the run is to take little of the machine or a low
  // limit of open files leaves no room for copies ahead.
  const bool readsAhead =
      destFolder_ && destFolder_->Empty() && copiesAhead_ > 0 && form.WorkerPriority() >= tpNormal;
  struct TReadAheadScope {
    TFolderReadAhead* readAhead;
    ~TReadAheadScope() {
      if (readAhead) readAhead->Stop();
    }
  } readAhead{readsAhead ? &readAhead_ : nullptr};
  if (readAhead.readAhead) readAhead_.StartNamed(sourceDir);
  // The folder's files are opened through the folder itself.
  std::optional<TFolderScope> sourceScope;
  if (!heldSource.Scope) {
    sourceScope.emplace(sourceDir);
    if (!sourceScope->IsOpen() && IsConfinedPath(sourceDir) && !SourceFolderStill(f)) return false;
  }
  // With the read-ahead, the listing runs up to kAhead entries ahead of the
  // walk and hands it the files the walk will copy; else one entry ahead.
  struct TListedFile {
    TSearchRec Rec;
    bool Wanted = false;  // handed to the read-ahead
  };
  std::deque<TListedFile> listed;
  const size_t window = readAhead.readAhead ? size_t(TFolderReadAhead::kAhead) : 1;
  TSearchRec sr;
  int code = FindFirstXL(sourceDir + QStringLiteral("*.*"), faAnyFileNoDirs, sr);
  bool listedAll = false;
  const auto listMore = [&] {
    for (; code == 0 && listed.size() < window; code = FindNext(sr)) {
      if ((sr.Attr & faDirectory) || sr.Name == QLatin1String(".") || sr.Name == QLatin1String("..") ||
          sr.Name.compare(QString::fromUtf16(kLockFileName), Qt::CaseInsensitive) == 0)
        continue;
      TListedFile e;
      e.Rec.Size = sr.Size;
      e.Rec.Attr = sr.Attr;
      e.Rec.Name = sr.Name;
      e.Rec.ExcludeAttr = sr.ExcludeAttr;
      e.Rec.FindData = sr.FindData;
      if (readAhead.readAhead && WillCopy(f, e.Rec)) {
        readAhead_.Want(e.Rec.Name);
        e.Wanted = true;
      }
      listed.push_back(std::move(e));
    }
    if (code != 0 && readAhead.readAhead && !listedAll) readAhead_.Listed();
    listedAll = code != 0;
  };
  bool ended = false;
  for (listMore(); !listed.empty(); listMore()) {
    run_.WaitWhilePaused();
    const TListedFile e = std::move(listed.front());
    listed.pop_front();
    if (e.Wanted) readAhead_.Passed();
    if (!BackupListedFile(f, e.Rec, dirMade)) {
      ended = true;
      break;
    }
    form.Copy.Host().pump();
    if (run_.Stopped() || run_.Status() != bsOK) {
      FindClose(sr);
      FinishCopiesAhead();
      return false;
    }
  }
  FindClose(sr);
  if (!FinishCopiesAhead()) ended = true;
  if (!ended && code != 0 && code != ERROR_NO_MORE_FILES && code != ERROR_FILE_NOT_FOUND) {
    log.WriteErrorToLog(kGroup, Tr("Error scanning directory: ") + sourceDir, code);
    ++run_.C.ErrCount;
  }
  return true;
}

bool TDirBackup::Selected(const TWalkFolder& f, const TSearchRec& sr, const TFileInfo& info) const {
  QString extKey;
  return MatchesTypeList(sr.Name, entry_, extKey) && run_.Form.IsFileSelected(info, entry_) &&
         !(entry_.IncludeDirs && IsZipPerFolder(run_.Task.Dest.DestMode) && f.SubDir.isEmpty());
}

const TExtensionList* TDirBackup::ArchiveOwner(const QString& dir) const {
  const TExtensionList* owner = nullptr;
  for (const TExtensionList* inner : innerEntries_) {
    const QString root = AddTrailingDelimiter(inner->SPath);
    if (!dir.startsWith(root) || (owner && owner->SPath.size() >= inner->SPath.size())) continue;
    // The inner entry's walk down to Dir, by its own folder rules.
    QString at = root;
    TFolderRule rule = ApplyFolderRule(*inner, at, false);
    for (const QString& part : dir.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
      if (!rule.Descend) break;
      at += part + QLatin1Char('/');
      rule = ApplyFolderRule(*inner, at, rule.HandDown);
    }
    if (at == dir && rule.Take) owner = inner;
  }
  return owner;
}

bool TDirBackup::LeftToOwner(const TWalkFolder& f, const TSearchRec& sr, const TFileInfo& info) {
  const TExtensionList& owner = *archiveOwner_;
  QString extKey;
  const bool rootFiles = owner.IncludeDirs && AddTrailingDelimiter(owner.SPath) == f.SourceDir;
  const QString rel = Join(f.SubDir, sr.Name);
  if (!rootFiles && MatchesTypeList(sr.Name, owner, extKey) && run_.Form.IsFileSelected(info, owner)) {
    run_.Form.Log.WriteToLog(3, SpaceString(6) + Format(Tr("Stored by the source entry \"%s\": \"%s\""),
                                                        {ExcludeTrailingPathDelimiter(owner.SPath), rel}));
    return true;
  }
  run_.Form.Log.WriteErrorToLog(
      kGroup, Format(Tr("Not copied: \"%s\": the zip archive of its folder belongs to the source entry \"%s\", "
                        "which does not select it"),
                     {f.SourceDir + sr.Name, ExcludeTrailingPathDelimiter(owner.SPath)}));
  ++run_.C.ErrCount;
  run_.C.ErrBytes += info.Size;
  return false;
}

bool TDirBackup::PassesArchiveGate(const TFileInfo& info) const {
  const TTaskSettings& task = run_.Task;
  return !(task.Mode.UseArch && (task.Mode.OnlyArch || task.Mode.ClearDest || IsZipLayout(task.Dest.DestMode)) &&
           !(info.Attr & faArchive));
}

bool TDirBackup::WillCopy(const TWalkFolder& f, const TSearchRec& sr) const {
  TFileInfo info;
  SearchRecToFileInfo(sr, info);
  return !(info.Attr & FILE_ATTRIBUTE_DEVICE) && !(sr.Attr & faSymLink) && Selected(f, sr, info) &&
         PassesArchiveGate(info);
}

bool TDirBackup::BackupListedFile(TWalkFolder& f, const TSearchRec& sr, bool& dirMade) {
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  const TTaskSettings& task = run_.Task;
  const QString& sourceDir = f.SourceDir;
  const QString& subDir = f.SubDir;
  TFileInfo info;
  SearchRecToFileInfo(sr, info);
  const QString rel = Join(subDir, sr.Name);
  const bool link = sr.Attr & faSymLink;
  if ((info.Attr & FILE_ATTRIBUTE_DEVICE) && !link) {
    // Pipes, sockets and devices have no content to back up; opening one
    // could block or act on the device.
    struct stat st;
    const QString kind = StatPath(sourceDir + sr.Name, st) == 0 ? SpecialFileKind(st) : QString();
    log.WriteToLog(3, SpaceString(6) + Format(Tr("Skipped - %s: \"%s\""),
                                              {kind.isEmpty() ? Tr("special file") : kind, rel}));
    return true;
  }
  bool take = Selected(f, sr, info);
  if (take && !run_.ReplSourceDrv.isEmpty())
    take = FileExistsXL(ReplaceMappedDrive(sourceDir + sr.Name, run_.ReplSourceDrv), false) ||
           PathExists(ReplaceMappedDrive(sourceDir + sr.Name, run_.ReplSourceDrv));
  if (take && archiveOwner_) {
    LeftToOwner(f, sr, info);
  } else if (!take) {
    if (Logs(log, 3))
      log.WriteToLog(3, SpaceString(6) + Format(Tr("Not selected: \"%s\""), {rel}) + QStringLiteral(" (") +
                            run_.Form.SizeText(info.Size) + QStringLiteral(" ") + FileAttrToStr(uint16_t(info.Attr)) +
                            QStringLiteral(")"));
  } else if (link) {
    // A link is never followed: what it leads to may lie anywhere.
    BackupFileLink(f, sr);
  } else if (!PassesArchiveGate(info)) {
    run_.C.TotalBytes += info.Size;
    ++run_.C.FileCount;
    // Its copy stays its own: no other file of the folder is copied over it.
    if (claims_) {
      bool compressed = false;
      QString ext = ProcessingExt(sr.Name, compressed);
      const QString name = run_.DestFiles.DestName(sr.Name);
      CompressedLikeOther(sourceDir, sr.Name, name, ext);
      if (!ClaimName(*claims_, StoredFileKey(name, ext), sr.Name, subDir, rel)) run_.C.ErrBytes += info.Size;
    }
    log.WriteToLog(3, SpaceString(6) + Format(Tr("Skipped - archive bit not set at source: \"%s\""), {rel}));
  } else {
    TFileTimestamps ts;
    TimestampsFromFind(sr.FindData, ts);
    modeMask_ = f.EveryoneMayPass ? 0777 : 0700;
    if (!BackupFile(sourceDir, f.DestDir, subDir, sr, info, ts, dirMade)) return false;
    if (task.Mode.ArchBit && (FileGetAttrXL(sourceDir + sr.Name, false) & faArchive)) f.KeptArchiveBit = true;
  }
  run_.UpdateTotalProgress();
  return true;
}

void TDirBackup::BackupFileLink(const TWalkFolder& f, const TSearchRec& sr) {
  TRunLog& log = run_.Form.Log;
  const QString path = f.SourceDir + sr.Name;
  QString text;
  if (const int code = ReadSymbolicLink(path, text)) {
    log.WriteErrorToLog(kGroup, Format(Tr("Error reading symbolic link: \"%s\""), {path}), code);
    ++run_.C.ErrCount;
    return;
  }
  const QString line = SpaceString(6) + Format(Tr("Symbolic link: \"%s\" => \"%s\""), {path, text});
  if (IsZipLayout(run_.Task.Dest.DestMode)) {
    // A zip archive of this program holds no links: said in every log.
    log.WriteToLog(1, line + Tr(" - not backed up: a zip archive holds no links"));
    return;
  }
  const QString name = run_.DestFiles.DestName(sr.Name);
  if (claims_ && !ClaimName(*claims_, StoredKey(LinkInfoFileName(name)), sr.Name, f.SubDir, Join(f.SubDir, sr.Name)))
    return;
  if (ftp_)
    WriteFtpLinkInfo(name, text, int(rtSymbolic));
  else
    WriteLinkInfo(Join(f.DestDir, name), text, int(rtSymbolic));
  log.WriteToLog(3, line + Tr(" - write info"));
}

bool TDirBackup::DestTakesFolder(const TWalkFolder& f) {
  const int destMode = run_.Task.Dest.DestMode;
  if (f.SubDir.isEmpty() || ftp_ || destMode == dmOneZip || destMode == dmZipPerRoot) return true;
  const QString refused = run_.DestFiles.RefusedName(run_.DestFiles.DestName(ExtractFileName(f.SubDir)));
  if (refused.isEmpty()) return true;
  run_.Form.Log.WriteErrorToLog(kGroup, RefusedNameText(f.SubDir, refused));
  ++run_.C.ErrCount;
  return false;
}

bool TDirBackup::ClaimFolder(const TWalkFolder& f, bool link) {
  if (!f.Up) return true;
  const qsizetype slash = f.SubDir.lastIndexOf(QLatin1Char('/'));
  const QString own = f.SubDir.mid(slash + 1);
  // A server folder takes the source's name (the client changes it); a local one its destination name.
  const QString name = ftp_ ? own : run_.DestFiles.DestName(own);
  return ClaimName(*f.Up, StoredKey(link ? LinkInfoFileName(name) : name), own, slash < 0 ? QString() : f.SubDir.left(slash),
                   f.SubDir);
}

void TDirBackup::EndFolder(const TWalkFolder& f) {
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  const TTaskSettings& task = run_.Task;
  const int destMode = task.Dest.DestMode;
  const bool zipRun = destMode == dmOneZip || destMode == dmZipPerRoot;
  if (zipRun && task.CopyOptions.EmptyDirs && run_.Archive && run_.Archive->Files() == f.FilesBefore) {
    const QString removed = run_.Archive->RemoveLastDir();
    if (!removed.isEmpty())
      log.WriteToLog(3, SpaceString(6) + Format(Tr("Empty directory was deleted: \"%s\""), {removed}));
  }
  if (IsZipPerFolder(destMode)) FinishFolderArchive(f.SubDir);
  if (task.Mode.ArchBit && !f.SubDir.isEmpty() && !f.KeptArchiveBit) ChangeFileAttrXL(f.SourceDir, faArchive, true, true);
  // One status call tells whether the destination folder is there, its
  // attributes and its times (a link there is asked as before).
  WIN32_FILE_ATTRIBUTE_DATA destData;
  bool known = false;
  const auto destFolderThere = [&] {
    const int rc = GetAttributeDataXL(f.DestDir, destData, false);
    known = rc == 0 && !(destData.dwFileAttributes & faSymLink);
    if (known || rc != 0) return known && (destData.dwFileAttributes & faDirectory);
    return DirectoryExistsXL(f.DestDir);
  };
  if (!zipRun && !ftp_ && (!f.SubDir.isEmpty() || f.LinkRoot) && destFolderThere()) {
    if (task.CopyOptions.EmptyDirs && IsEmptyDirectoryXL(f.DestDir)) {
      if (int rc = RemoveDirectoryXL(f.DestDir))
        log.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {f.DestDir}) + QStringLiteral(" (") +
                                        FileAttrToStr(uint16_t(f.Attr)) + QStringLiteral(")"),
                            rc);
      else
        log.WriteToLog(3, SpaceString(6) + Format(Tr("Empty directory was deleted: \"%s\""), {f.DestDir}));
    } else {
      if (!task.CopyOptions.CopyNoAttributes) {
        if (known)
          run_.DestFiles.SetKnownAttributesLogged(f.DestDir, f.Attr, int(destData.dwFileAttributes), kGroup);
        else
          run_.DestFiles.SetAttributesLogged(f.DestDir, f.Attr, false, kGroup);
      }
      if (f.Timestamps.Valid) run_.SetFolderTimesLogged(f.DestDir, f.Timestamps, true, known ? &destData : nullptr);
      // With its files in: the source folder's permissions, or its mode no more open than made.
      if (task.CopyOptions.CopyPermissions && (IsPosixCapable(run_.SourceType) || run_.SourceType == fsRemote)) {
        if (const int rc = CopyFolderAclXL(ExcludeTrailingPathDelimiter(f.SourceDir), f.DestDir))
          log.WriteErrorToLog(6, kGroup, GetCopyErrorText(cwPermissionsWarning, f.DestDir, QString()), rc);
      } else if (const int rc = SetPathMode(f.DestDir, f.Mode)) {
        log.WriteErrorToLog(6, kGroup, GetCopyErrorText(cwPermissionsWarning, f.DestDir, QString()), rc);
      }
    }
  }
  if (task.Processing.DeleteSource && (task.Processing.DelSourceDelDir & 1) && !f.SubDir.isEmpty() && zipRun) {
    // Its files go only once the archive is in place.
    if (run_.Archive) run_.Archive->RemoveFolderLater(f.SourceDir);
  } else if (task.Processing.DeleteSource && (task.Processing.DelSourceDelDir & 1) && !f.SubDir.isEmpty() &&
             IsEmptyDirectoryXL(f.SourceDir)) {
    if (int rc = RemoveDirectoryXL(f.SourceDir))
      log.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {f.SourceDir}), rc);
    else
      log.WriteToLog(3, SpaceString(6) + Format(Tr("Empty directory was deleted: \"%s\""), {f.SourceDir}));
  }
  if (form.SizeProgress ? run_.TotalSize < run_.C.TotalBytes : run_.TotalSize < run_.C.FileCount) {
    run_.TotalSize = form.SizeProgress ? run_.C.TotalBytes : run_.C.FileCount;
    form.Copy.TotalSize = run_.TotalSize;
  }
}

bool TDirBackup::MayPass(const QString& dir) {
  // The folders above Dir that the walk passed: only Dir itself is new.
  while (!passChain_.empty() && !dir.startsWith(passChain_.back().first)) passChain_.pop_back();
  bool pass;
  const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'), dir.size() - 2);
  if (!passChain_.empty() && slash >= 0 && passChain_.back().first.size() == slash + 1) {
    struct stat st;
    pass = passChain_.back().second && StatPath(dir, st, false) == 0 && (st.st_mode & S_IXOTH);
  } else {
    pass = EveryoneMayPass(dir);
  }
  passChain_.emplace_back(AddTrailingDelimiter(dir), pass);
  return pass;
}

void TDirBackup::THeldFolder::Open(const QString& folder) {
  Scope = std::make_unique<TFolderScope>(folder);
  if (Scope->IsOpen())
    ++Walk.heldFolders_;
  else
    Scope.reset();
}

TDirBackup::THeldFolder::~THeldFolder() {
  if (Scope) --Walk.heldFolders_;
}

void TDirBackup::FinishFolderArchive(const QString& subDir) {
  if (!folderZip_) return;
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  std::unique_ptr<TBackupArchive> zip = std::move(folderZip_);
  const QString shown = Join(subDir, form.ZipName);
  if (zip->Files() == 0 && !subDir.isEmpty()) {
    zip->Discard();
    log.WriteToLog(2, QStringLiteral("   => ") + Tr("Delete empty zip archive: ") + shown);
    return;
  }
  QString text, detail;
  int code = zip->Failed ? 0x4000 : zip->Complete(run_.Task.Processing.Verify, text, detail);
  if (code != 0 && !text.isEmpty()) log.WriteErrorToLog(kGroup, text, detail, QString());
  if (code == 0 && run_.Task.Processing.Verify)
    log.WriteToLog(2, SpaceString(6) + Format(Tr("Zip archive \"%s\" was verified"), {shown}));
  if (code != 0) {
    zip->Discard();
    log.WriteErrorToLog(kGroup, Format(Tr("Zip archive \"%s\" was not created!"), {shown}),
                        GetCopyErrorText(code, zip->FinalName(), QString()), QString());
    ++run_.C.ErrCount;
    return;
  }
  const int r = zip->PutInPlace(false);
  if (r > 0) ++run_.C.ErrCount;
}
