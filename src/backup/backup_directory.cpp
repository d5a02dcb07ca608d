#include "backup/backup_directory.h"

#include <QByteArray>
#include <QSet>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "backup/backup_archive.h"
#include "backup/backup_form.h"
#include "backup/backup_run_state.h"
#include "engine/archive/zip_write.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/enc_file.h"
#include "engine/formats/gzip_header.h"
#include "engine/win_copy_thread.h"
#include "foundation/document_summary.h"
#include "foundation/file_attribute_data.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/reparse_points.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/file_system_type.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/symbolic_links.h"
#include "platform/volumes.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/drive_ids.h"
#include "run/lock_file.h"
#include "run/run_texts.h"
#include "run/sec_copy_names.h"
#include "task/file_selection.h"
#include "task/task_settings.h"

namespace {

constexpr int64_t kFatMaxFileSize = int64_t(1) << 32;
const QString kGroup = QStringLiteral("B");

// The processed forms a file can have at a destination.
const QStringList kProcessingExts = {QString(), QStringLiteral(".zip"), QStringLiteral(".gz"), QStringLiteral(".gze"),
                                     QStringLiteral(".enc")};

void TimestampsFromFind(const WIN32_FIND_DATA& fd, TFileTimestamps& ts) {
  ts.Valid = true;
  ts.CreationTime = fd.ftCreationTime;
  ts.LastAccessTime = fd.ftLastAccessTime;
  ts.LastWriteTime = fd.ftLastWriteTime;
}

QString Join(const QString& subDir, const QString& name) {
  return subDir.isEmpty() ? name : subDir + QLatin1Char('/') + name;
}

QString Blanks(int n) { return QString(n, QLatin1Char(' ')); }

FILETIME SecondsEarlier(const FILETIME& ft, int64_t seconds) {
  const uint64_t value = FileTimeToInt64(ft);
  const uint64_t step = uint64_t(std::max<int64_t>(seconds, 0)) * uint64_t(kFileTimeTicksPerSecond);
  return Int64ToFileTime(value > step ? value - step : 0);
}

// The replacement name of a file whose old copy could not make way:
// "-dup" before the first extension ("a.txt.gz" gives "a-dup.txt.gz").
QString DupName(const QString& path) {
  const QString name = ExtractFileName(path);
  const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
  const QString dup = dot < 0 ? name + QStringLiteral("-dup") : name.left(dot) + QStringLiteral("-dup") + name.mid(dot);
  return path.left(path.size() - name.size()) + dup;
}

// The rotation of security copies through the run's logging file helpers;
// failures count as errors of the run.
class TRunSecCopyFiles : public TSecCopyFiles {
 public:
  TRunSecCopyFiles(TLocalSync& files, TRunCounters& c) : files_(files), c_(c) {}
  bool Exists(const QString& path) override { return FileExistsXL(path, false); }
  TDateTime FileDate(const QString& path) override { return FileAgeXL(path, false); }
  bool Delete(const QString& path) override {
    if (files_.FileDelete(path)) return true;
    ++c_.ErrCount;
    return false;
  }
  bool Rename(const QString& from, const QString& to) override {
    int errors = 0, warnings = 0;
    const int r = files_.FileRename(from, to, errors, warnings);
    c_.ErrCount += errors;
    c_.WarnCount += warnings;
    return r <= 0;
  }

 private:
  TLocalSync& files_;
  TRunCounters& c_;
};

// Whether the run's log or its mail copy takes lines of Level: the text of
// a line nobody takes is not made.
bool Logs(const TRunLog& log, int level) { return LevelAllows(log.ActMode, level) || LevelAllows(log.TempMode, level); }

// Below this much free space left the destination's free space is asked
// before every copy; above it, once per folder and then counted down.
constexpr int64_t kFreeSpaceMargin = int64_t(64) << 20;

}  // namespace

// The destination folder of the files being handled: opened and listed once,
// so that a file that is not there costs no call, and one that is there one
// status call. The list follows what the walk puts there; after anything
// else it does there (a security copy, a replacement name) it asks the disk
// again. It keeps a digest of each name, not the name: a few bytes a file
// in a folder of a hundred thousand. A digest that two names share only
// costs a status call, so a name taken away keeps its digest. Its free space
// is asked once and counted down by the copies, and asked again before every
// copy once little is left. While it lives, the calls on its files (a copy's
// attributes and times, a replaced copy's names) resolve through the folder
// opened here.
class TDirBackup::TDestFolder {
 public:
  // Held: the scope the walk holds open on Folder, or null.
  TDestFolder(const QString& folder, const TFolderScope* held)
      : folder_(ExcludeTrailingPathDelimiter(folder)), prefix_(AddTrailingDelimiter(folder)) {
    if (held && held->IsOpen()) {
      shared_ = held->Shared();
      open_.emplace(shared_);
    } else {
      open_.emplace(folder_);
      scope_.emplace(folder_);
      shared_ = scope_->Shared();
    }
    listed_ = open_->Error() == 0 && open_->ListNames([this](QByteArrayView name) { names_.insert(Digest(name)); }) == 0;
  }

  // The destination file Path, when it is there.
  bool Find(const QString& path, TFileInfo& info) {
    QByteArray name;
    if (!Mine(path, name)) return GetFileInfoXL(path, info);
    if (listed_ && !names_.contains(Digest(name))) return false;
    TSearchRec sr;
    if (open_->Error() != 0) return GetFileInfoXL(path, info);
    if (open_->Entry(path.mid(prefix_.size()), sr) != 0) return false;
    SearchRecToFileInfo(sr, info);
    return true;
  }
  // False only when the list says Path is not there.
  bool MayExist(const QString& path) const {
    QByteArray name;
    return !listed_ || !Mine(path, name) || names_.contains(Digest(name));
  }
  void Added(const QString& path) {
    QByteArray name;
    if (Mine(path, name)) names_.insert(Digest(name));
  }
  // Something else changed the folder: ask the disk from now on.
  void Forget() { listed_ = false; }
  // The folder opened here, for the workers that make their files in it.
  std::shared_ptr<const TSharedFolder> Shared() const { return shared_; }
  // Whether several workers may make files in the folder at once.
  bool Parallel() {
    if (parallel_ < 0) parallel_ = shared_ && TakesParallelWrites(shared_->Dir());
    return parallel_ > 0;
  }

  // Room for Size more bytes.
  bool Fits(int64_t size) {
    if (freeLeft_ < 0 || freeLeft_ - size < kFreeSpaceMargin) freeLeft_ = GetDiskFree(folder_);
    return freeLeft_ > size;
  }
  void Used(int64_t size) {
    if (freeLeft_ >= 0) freeLeft_ -= size;
  }

 private:
  // Seeded per process: names made to share a digest cannot be planted.
  static size_t Digest(QByteArrayView name) { return qHash(name, QHashSeed::globalSeed()); }
  bool Mine(const QString& path, QByteArray& name) const {
    if (!path.startsWith(prefix_) || path.indexOf(QLatin1Char('/'), prefix_.size()) >= 0 || path.size() == prefix_.size())
      return false;
    name = EncodeFileName(path.mid(prefix_.size()));
    return true;
  }

  const QString folder_, prefix_;
  std::optional<TOpenFolder> open_;
  std::optional<TFolderScope> scope_;  // when the walk holds none
  std::shared_ptr<const TSharedFolder> shared_;
  QSet<size_t> names_;
  bool listed_ = false;
  int parallel_ = -1;  // not asked yet
  int64_t freeLeft_ = -1;
};

TDirBackup::TDirBackup(TBackupRunState& run, const TExtensionList& entry)
    : run_(run), entry_(entry), files_(run.Form, run.DestFiles),
      ftp_(run.Task.Dest.BuFtp && run.Task.Dest.DestMode < 4) {}

TDirBackup::~TDirBackup() = default;

TBackupArchive* TDirBackup::Archive() const {
  return run_.Task.Dest.DestMode >= 6 ? folderZip_.get() : run_.Archive.get();
}

bool TDirBackup::Stop(TBuStatus status) {
  if (run_.Form.ProgressWindow) run_.Form.ProgressWindow->SetStopped(true);
  run_.SetStatus(status);
  return false;
}

QString TDirBackup::FileFlagsText(bool compressed) const {
  const TTaskSettings& task = run_.Task;
  QString flags = compressed ? QStringLiteral("C") : QStringLiteral("N");
  const std::pair<bool, char> options[] = {{run_.Encryption != nullptr, 'E'},      {task.Processing.Verify, 'V'},
                                           {task.CopyOptions.CopySummary, 'S'},    {task.CopyOptions.CopyAltStreams, 'A'},
                                           {task.CopyOptions.CopyPermissions, 'P'}, {task.CopyOptions.CreationTime, 'T'},
                                           {task.CopyOptions.CopyNoAttributes, 'X'}};
  for (const auto& [on, letter] : options)
    if (on) flags += QLatin1Char(letter);
  return flags;
}

QString TDirBackup::ProcessingExt(const QString& name, bool& compressed) const {
  const TTaskProcessing& p = run_.Task.Processing;
  compressed = p.Compress && !p.AktNoComp.contains(ExtensionKey(name), Qt::CaseInsensitive);
  if (p.Compress && p.ZipCompress) return QStringLiteral(".zip");
  const bool encrypted = run_.Encryption != nullptr;
  if (compressed && encrypted) return QStringLiteral(".gze");
  if (compressed) return QStringLiteral(".gz");
  if (encrypted) return QStringLiteral(".enc");
  return QString();
}

const QHash<QString, QString>& TDirBackup::SourceFiles(const QString& sourceDir) {
  if (sourceFilesDir_ == sourceDir) return sourceFiles_;
  sourceFilesDir_ = sourceDir;
  sourceFiles_.clear();
  TSearchRec sr;
  int code = FindFirstXL(sourceDir + QStringLiteral("*"), faAnyFileNoDirs, sr);
  for (; code == 0; code = FindNext(sr))
    if (!(sr.Attr & faDirectory) && sr.Name != QLatin1String(".") && sr.Name != QLatin1String(".."))
      sourceFiles_.insert(run_.DestFiles.DestName(sr.Name), sr.Name);
  FindClose(sr);
  return sourceFiles_;
}

bool TDirBackup::OtherSourcesForm(const QString& sourceDir, const QString& own, const QString& form) {
  const QHash<QString, QString>& files = SourceFiles(sourceDir);
  for (const QString& ext : kProcessingExts) {
    if (!form.endsWith(ext)) continue;
    const QString base = form.chopped(ext.size());
    if (base != own && files.contains(base)) return true;
  }
  return false;
}

bool TDirBackup::ClaimDestName(TCopyProps& p, const QString& sourceDir, const QString& name, QString& ext) {
  TRunLog& log = run_.Form.Log;
  const QString own = ExtractFileName(p.SName);
  if (run_.DestFiles.ChangesNames()) {
    const auto taken = takenNames_.constFind(name);
    if (taken != takenNames_.cend() && *taken != own) {
      log.WriteErrorToLog(1, kGroup,
                          Format(Tr("Not copied: \"%s\" takes the destination name \"%s\" of \"%s\""),
                                 {p.Rel, name, Join(subDir_, *taken)}),
                          QString(), QString());
      return false;
    }
    takenNames_.insert(name, own);
  }
  // Only a plain copy of a task that compresses can take another file's
  // compressed name: "a.gz" beside a compressed "a".
  if (ext.isEmpty() && run_.Task.Processing.Compress && name.endsWith(QLatin1String(".gz"))) {
    const QString other = SourceFiles(sourceDir).value(name.chopped(3));
    bool compressed = false;
    if (!other.isEmpty() && other != own) ProcessingExt(other, compressed);
    if (compressed) {
      p.Compressed = true;
      ext = QStringLiteral(".gz");
      log.WriteToLog(2, Blanks(6) + Format(Tr("Compressed, since its name is that of the compressed copy of \"%s\": \"%s\""),
                                           {Join(subDir_, other), p.Rel}));
    }
  }
  return true;
}

int64_t TDirBackup::OriginalSize(const QString& path, bool compressed, int64_t size) const {
  const TTaskProcessing& p = run_.Task.Processing;
  TGzFileInfo info;
  if (p.Compress && p.ZipCompress) return GetZipFileInfo(path, info) == 0 ? info.USize : 0;
  if (compressed) return GetGzFileInfo(path, info) ? info.USize : 0;
  if (run_.Encryption) return GetEncFileInfo(path, info) ? info.USize : 0;
  return size;
}

bool TDirBackup::IsEncryptedGz(const QString& path) const {
  if (!run_.Task.Info.EncChg) return false;
  TGzFileInfo info;
  return GetZipFileInfo(path, info) == 0 && info.Encrypted != (run_.Encryption != nullptr);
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

bool TDirBackup::FollowLink(const QString& linkDir, const QString& destDir, const QString& target, int kind,
                            bool selected) {
  const TTaskSettings& task = run_.Task;
  if (!task.Scanning.FollowJunctions || ftp_ || task.Dest.DestMode != 0 || !IsAbsolutePath(target) ||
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
  if (!task.Scanning.IgnoreJunctions) WriteLinkInfo(destDir, LinkText(linkDir, target), kind);
  const QString drive = PathDrive(target);
  const QString destBase = AddTrailingDelimiter(base + DriveIdDirName(task.Dest.DriveId, drive)) +
                           run_.DestFiles.DestPath(PathBelowDrive(target));
  TFileTimestamps times;
  GetDirTimestampsXL(target, true, times);
  int attr = FileGetAttrXL(target);
  if (attr < 0) attr = faDirectory;
  BackupDirectory(target, ExcludeTrailingPathDelimiter(destBase), QString(), real, times, attr, selected, true);
  return true;
}

void TDirBackup::BackupDirectory(const QString& sourceBase, const QString& destBase, const QString& subDir,
                                 const QString& realParent, const TFileTimestamps& timestamps, int dirAttr,
                                 bool selected, bool linkRoot) {
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  const TTaskSettings& task = run_.Task;
  const int destMode = task.Dest.DestMode;
  const bool zipRun = destMode == 4 || destMode == 5;
  sourceBase_ = sourceBase;
  destBase_ = destBase;
  const QString sourceDir = AddTrailingDelimiter(subDir.isEmpty() ? sourceBase : Join(ExcludeTrailingPathDelimiter(sourceBase), subDir));
  const QString destDir = subDir.isEmpty() ? ExcludeTrailingPathDelimiter(destBase)
                                           : Join(ExcludeTrailingPathDelimiter(destBase), run_.DestFiles.DestPath(subDir));
  const TFolderRule rule = ApplyFolderRule(entry_, sourceDir, selected);
  QString parent = realParent;

  // Links below the root.
  if (!subDir.isEmpty() && rule.Take) {
    QString target;
    TReparseType kind = rtNone;
    if (GetLinkInfo(ExcludeTrailingPathDelimiter(sourceDir), dirAttr, target, kind) && kind != rtNone) {
      const QString kindText = kind == rtJunction  ? Tr("Directory junction: \"%s\" => \"%s\"")
                               : kind == rtSymbolic ? Tr("Symbolic link: \"%s\" => \"%s\"")
                                                    : Tr("Other reparse point: \"%s\" => \"%s\"");
      const QString line = Blanks(6) + Format(kindText, {sourceDir, target});
      if (task.Scanning.UseJunctions) {
        if (!realParent.isEmpty() && IsInDir(AddTrailingDelimiter(target), realParent)) {
          log.WriteToLog(3, line + Tr(" - recursive (skipped)"));
          return;
        }
        log.WriteToLog(2, line);
        parent = AddTrailingDelimiter(target);
        if (FollowLink(sourceDir, destDir, target, int(kind), rule.HandDown)) return;
      } else {
        if (!task.Scanning.IgnoreJunctions && !target.isEmpty() && destMode < 4) {
          if (ftp_)
            WriteFtpLinkInfo(subDir, LinkText(sourceDir, target), int(kind));
          else
            WriteLinkInfo(destDir, LinkText(sourceDir, target), int(kind));
          log.WriteToLog(3, line + Tr(" - write info"));
        } else {
          log.WriteToLog(3, line + Tr(" - ignored"));
        }
        return;
      }
    } else {
      parent = sourceDir;
    }
  } else {
    parent = sourceDir;
  }

  bool usable = rule.Take;
  // Asked before the folders below, whose answers build on it.
  const bool everyoneMayPass = (rule.Take || rule.Descend) && MayPass(sourceDir);
  // Made no more open than its source folder; missing parents private until their own end.
  const unsigned folderMode = DestFolderMode(ExcludeTrailingPathDelimiter(sourceDir), everyoneMayPass);
  TFtpFolderScope ftpFolder;
  THeldFolder heldDest{*this, nullptr};
  if (rule.Take) {
    log.WriteToLog(3, Blanks(6) + Format(Tr("Current directory: \"%s\""), {sourceDir}) + QStringLiteral(" (") +
                          FileAttrToStr(uint16_t(dirAttr)) + QStringLiteral(")"));
    if (zipRun) {
      QString errMsg;
      if (!(subDir.isEmpty() && task.CopyOptions.EmptyDirs) && run_.Archive && !run_.Archive->AddDir(sourceDir, errMsg)) {
        log.WriteErrorToLog(kGroup, Tr("Error writing to zip archive"), errMsg, QString());
        ++run_.C.ErrCount;
        usable = false;
      }
    } else if (ftp_) {
      usable = EnterFtpFolder(subDir, ftpFolder);
      if (run_.Stopped()) return;
    } else if (!task.CopyOptions.EmptyDirs) {
      if (!run_.DestFiles.ForceDestDir(destDir, kGroup, true, folderMode, 0700)) {
        usable = false;
        ++run_.C.ErrCount;
      }
    }
    // The destination folder stays open while the folders below are walked:
    // their names resolve through it, not from the destination's root again.
    if (usable && !zipRun && !ftp_ && destMode < 4 && !task.CopyOptions.EmptyDirs && heldFolders_ < kHeldFolders)
      heldDest.Open(destDir);
  } else {
    log.WriteToLog(3, Blanks(6) +
                          Format(entry_.IncludeDirs ? Tr("Not selected: \"%s\"")
                                                    : Tr("Excluded directory: \"%s\""),
                                 {sourceDir}) +
                          QStringLiteral(" (") + FileAttrToStr(uint16_t(dirAttr)) + QStringLiteral(")"));
  }

  // Subfolders first.
  if ((usable || (entry_.IncludeDirs && rule.Descend)) && rule.Descend && !run_.Stopped()) {
    TSearchRec sr;
    int code = FindFirstXL(sourceDir + QStringLiteral("*.*"), faAnyFile | faFoldersOnly, sr);
    QString lastName;
    while (code == 0 && !run_.Stopped()) {
      if ((sr.Attr & faDirectory) && sr.Name != QLatin1String(".") && sr.Name != QLatin1String("..")) {
        lastName = sr.Name;
        TFileTimestamps ts;
        TimestampsFromFind(sr.FindData, ts);
        BackupDirectory(sourceBase, destBase, Join(subDir, sr.Name), parent, ts, sr.Attr, rule.HandDown);
        if (run_.Status() != bsOK) break;
      }
      code = FindNext(sr);
    }
    FindClose(sr);
    if (code != 0 && code != 18 && code != 2 && (usable || !entry_.IncludeDirs)) {
      log.WriteErrorToLog(kGroup, Format(DirErrorText(code), {sourceDir}) + QStringLiteral(" (") + lastName + QStringLiteral(")"),
                          code);
      ++run_.C.ErrCount;
      usable = false;
    }
  }
  if (run_.Stopped() || run_.Status() != bsOK) return;

  // Files of the folder.
  const bool scanFiles = usable && (!entry_.IncludeDirs || !subDir.isEmpty() || linkRoot || destMode > 5);
  if (!scanFiles) return;
  if (destMode >= 6) {
    // One archive for the files of this folder.
    if (!run_.DestFiles.ForceDestDir(destDir, kGroup, true, folderMode, 0700)) {
      ++run_.C.ErrCount;
      return;
    }
    log.WriteToLog(2, QStringLiteral("   => ") + Tr("Write to zip archive: ") + Join(subDir, form.ZipName));
    try {
      folderZip_ = std::make_unique<TBackupArchive>(run_.ArchiveRun(), AddTrailingDelimiter(destDir) + form.ZipName, sourceDir);
    } catch (const EZipError& e) {
      log.WriteErrorToLog(kGroup, e.Message(), e.SysErrorMsg, QString());
      ++run_.C.ErrCount;
      return;
    }
  }
  // A followed link's walk below may have used bases of its own.
  sourceBase_ = sourceBase;
  destBase_ = destBase;
  subDir_ = subDir;
  sourceFilesDir_.clear();
  takenNames_.clear();
  if (ftp_ && !ReadFtpListing()) return;
  if (form.ProgressWindow) {
    form.ProgressWindow->SetSourceType(ssDir);
    form.ProgressWindow->SetPrompt(Tr("is being scanned: ") + sourceDir);
  }
  log.WriteToLog(3, Blanks(6) + Format(Tr("Scan for files in \"%s\""), {sourceDir}));
  bool dirMade = !task.CopyOptions.EmptyDirs || DirectoryExistsXL(destDir);
  folderMode_ = folderMode;
  // The destination folder is read once for the files below (local layouts).
  struct TDestFolderScope {
    std::unique_ptr<TDestFolder>& folder;
    ~TDestFolderScope() { folder.reset(); }
  } destScope{destFolder_};
  if (!zipRun && !ftp_ && destMode < 4 && dirMade) destFolder_ = std::make_unique<TDestFolder>(destDir, heldDest.Scope.get());
  bool keptArchiveBit = false;
  const int filesBefore = zipRun && run_.Archive ? run_.Archive->Files() : 0;
  TSearchRec sr;
  int code = FindFirstXL(sourceDir + QStringLiteral("*.*"), faAnyFileNoDirs, sr);
  bool ended = false;
  while (code == 0) {
    run_.WaitWhilePaused();
    if (!(sr.Attr & faDirectory) && sr.Name != QLatin1String(".") && sr.Name != QLatin1String("..") &&
        sr.Name.compare(QString::fromUtf16(kLockFileName), Qt::CaseInsensitive) != 0) {
      TFileInfo info;
      SearchRecToFileInfo(sr, info);
      // A link to a file is backed up as the file it leads to, under its own
      // archive mark (which a change of that file sets too).
      QString linkTarget;
      if (sr.Attr & faSymLink) {
        if (GetLinkTarget(sourceDir + sr.Name, sr.Attr, linkTarget) && !linkTarget.isEmpty()) {
          if (!IsAbsolutePath(linkTarget)) linkTarget = sourceDir + linkTarget;
          TFileInfo target;
          if (GetFileInfo(linkTarget, target, false)) {
            target.Name = info.Name;
            target.Attr = (target.Attr & ~uint32_t(faSymLink | faArchive)) | (info.Attr & faArchive);
            info = target;
          } else {
            linkTarget.clear();
          }
        }
      }
      const QString rel = Join(subDir, sr.Name);
      if (info.Attr & FILE_ATTRIBUTE_DEVICE) {
        // Pipes, sockets and devices have no content to back up; opening one
        // could block or act on the device.
        struct stat st;
        const QString kind = StatPath(linkTarget.isEmpty() ? sourceDir + sr.Name : linkTarget, st) == 0
                                 ? SpecialFileKind(st) : QString();
        log.WriteToLog(3, Blanks(6) + Format(Tr("Skipped - %s: \"%s\""),
                                             {kind.isEmpty() ? Tr("special file") : kind, rel}));
        form.Copy.Host().pump();
        if (run_.Stopped() || run_.Status() != bsOK) {
          FindClose(sr);
          FinishCopiesAhead();
          return;
        }
        code = FindNext(sr);
        continue;
      }
      QString extKey;
      bool take = MatchesTypeList(sr.Name, entry_, extKey) && form.IsFileSelected(info, entry_) &&
                  !(entry_.IncludeDirs && destMode > 5 && subDir.isEmpty());
      if (take && !run_.ReplSourceDrv.isEmpty())
        take = FileExistsXL(ReplaceMappedDrive(sourceDir + sr.Name, run_.ReplSourceDrv), false) ||
               PathExists(ReplaceMappedDrive(sourceDir + sr.Name, run_.ReplSourceDrv));
      if (!take) {
        if (Logs(log, 3))
          log.WriteToLog(3, Blanks(6) + Format(Tr("Not selected: \"%s\""), {rel}) + QStringLiteral(" (") +
                                run_.Form.SizeText(info.Size) + QStringLiteral(" ") + FileAttrToStr(uint16_t(info.Attr)) +
                                QStringLiteral(")"));
      } else if (task.Mode.UseArch && (task.Mode.OnlyArch || task.Mode.ClearDest || destMode > 3) &&
                 !(info.Attr & faArchive)) {
        run_.C.TotalBytes += info.Size;
        ++run_.C.FileCount;
        log.WriteToLog(3, Blanks(6) + Format(Tr("Skipped - archive bit not set at source: \"%s\""), {rel}));
      } else {
        TFileTimestamps ts;
        TimestampsFromFind(sr.FindData, ts);
        if (!linkTarget.isEmpty()) {
          ts.LastWriteTime = info.FileTime;
          ts.Valid = true;
        }
        modeMask_ = everyoneMayPass && (linkTarget.isEmpty() || EveryoneMayPass(ExtractFilePath(linkTarget))) ? 0777 : 0700;
        if (!BackupFile(sourceDir, destDir, subDir, sr, info, ts, linkTarget, dirMade)) {
          ended = true;
          break;
        }
        if (task.Mode.ArchBit && (FileGetAttrXL(sourceDir + sr.Name, false) & faArchive)) keptArchiveBit = true;
      }
      run_.UpdateTotalProgress();
      form.Copy.Host().pump();
      if (run_.Stopped() || run_.Status() != bsOK) {
        FindClose(sr);
        FinishCopiesAhead();
        return;
      }
    }
    code = FindNext(sr);
  }
  FindClose(sr);
  if (!FinishCopiesAhead()) ended = true;
  if (!ended && code != 0 && code != 18 && code != 2) {
    log.WriteErrorToLog(kGroup, Tr("Error scanning directory: ") + sourceDir, code);
    ++run_.C.ErrCount;
  }

  // End of the folder.
  if (zipRun && task.CopyOptions.EmptyDirs && run_.Archive && run_.Archive->Files() == filesBefore) {
    const QString removed = run_.Archive->RemoveLastDir();
    if (!removed.isEmpty())
      log.WriteToLog(3, Blanks(6) + Format(Tr("Empty directory was deleted: \"%s\""), {removed}));
  }
  if (destMode >= 6) FinishFolderArchive(subDir);
  if (task.Mode.ArchBit && !subDir.isEmpty() && !keptArchiveBit) ChangeFileAttrXL(sourceDir, faArchive, true, true);
  // One status call tells whether the destination folder is there, its
  // attributes and its times (a link there is asked as before).
  WIN32_FILE_ATTRIBUTE_DATA destData;
  bool known = false;
  const auto destFolderThere = [&] {
    const int rc = GetAttributeDataXL(destDir, destData, false);
    known = rc == 0 && !(destData.dwFileAttributes & faSymLink);
    if (known || rc != 0) return known && (destData.dwFileAttributes & faDirectory);
    return DirectoryExistsXL(destDir);
  };
  if (!zipRun && !ftp_ && (!subDir.isEmpty() || linkRoot) && destFolderThere()) {
    if (task.CopyOptions.EmptyDirs && IsEmptyDirectoryXL(destDir)) {
      if (int rc = RemoveDirectoryXL(destDir))
        log.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {destDir}) + QStringLiteral(" (") +
                                        FileAttrToStr(uint16_t(dirAttr)) + QStringLiteral(")"),
                            rc);
      else
        log.WriteToLog(3, Blanks(6) + Format(Tr("Empty directory was deleted: \"%s\""), {destDir}));
    } else {
      if (!task.CopyOptions.CopyNoAttributes) {
        if (known)
          run_.DestFiles.SetKnownAttributesLogged(destDir, dirAttr, int(destData.dwFileAttributes), kGroup);
        else
          run_.DestFiles.SetAttributesLogged(destDir, dirAttr, false, kGroup);
      }
      if (timestamps.Valid) run_.SetFolderTimesLogged(destDir, timestamps, true, known ? &destData : nullptr);
      // With its files in: the source folder's permissions, or its mode no more open than made.
      if (task.CopyOptions.CopyPermissions && (IsPosixCapable(run_.SourceType) || run_.SourceType == fsRemote)) {
        if (const int rc = CopyFolderAclXL(ExcludeTrailingPathDelimiter(sourceDir), destDir))
          log.WriteErrorToLog(6, kGroup, GetCopyErrorText(cwPermissionsWarning, destDir, QString()), rc);
      } else if (const int rc = SetPathMode(destDir, folderMode)) {
        log.WriteErrorToLog(6, kGroup, GetCopyErrorText(cwPermissionsWarning, destDir, QString()), rc);
      }
    }
  }
  if (task.Processing.DeleteSource && (task.Processing.DelSourceDelDir & 1) && !subDir.isEmpty() && zipRun) {
    // Its files go only once the archive is in place.
    if (run_.Archive) run_.Archive->RemoveFolderLater(sourceDir);
  } else if (task.Processing.DeleteSource && (task.Processing.DelSourceDelDir & 1) && !subDir.isEmpty() &&
             IsEmptyDirectoryXL(sourceDir)) {
    if (int rc = RemoveDirectoryXL(sourceDir))
      log.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {sourceDir}), rc);
    else
      log.WriteToLog(3, Blanks(6) + Format(Tr("Empty directory was deleted: \"%s\""), {sourceDir}));
  }
  if (form.SizeProgress ? run_.TotalSize < run_.C.TotalBytes : run_.TotalSize < run_.C.FileCount) {
    run_.TotalSize = form.SizeProgress ? run_.C.TotalBytes : run_.C.FileCount;
    form.Copy.TotalSize = run_.TotalSize;
  }
}

bool TDirBackup::BackupFile(const QString& sourceDir, const QString& destDir, const QString& subDir,
                            const TSearchRec& sr, const TFileInfo& info, const TFileTimestamps& timestamps,
                            const QString& linkTarget, bool& dirMade) {
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  const TTaskSettings& task = run_.Task;
  TRunCounters& c = run_.C;
  TCopyProps p;
  p.Rel = Join(subDir, sr.Name);
  p.SName = sourceDir + sr.Name;
  const QString readName = linkTarget.isEmpty() ? p.SName : linkTarget;
  p.RName = run_.ReplSourceDrv.isEmpty() ? readName : ReplaceMappedDrive(readName, run_.ReplSourceDrv);
  p.SInfo = info;
  p.Timestamps = timestamps;
  const QString name = run_.DestFiles.DestName(sr.Name);
  QString ext = ProcessingExt(sr.Name, p.Compressed);
  if (task.Dest.DestMode >= 4) {
    p.DName = name;
    return ZipFile(p);
  }
  if (!ClaimDestName(p, sourceDir, name, ext)) {
    ++c.ErrCount;
    c.ErrBytes += info.Size;
    c.TotalBytes += info.Size;
    ++c.FileCount;
    return true;
  }
  if (ftp_) return FtpFile(p, name, ext);
  p.DDir = destDir;
  p.DName = AddTrailingDelimiter(destDir) + name;
  p.EName = p.DName + ext;
  // The texts of the detailed log lines, made only for a log that takes them.
  const bool detail = Logs(log, 3);
  const QString attrText = detail ? QStringLiteral(" ") + FileAttrToStr(uint16_t(info.Attr)) : QString();
  const QString srcDate = detail ? TimestampToText(info.DateTime) : QString();

  // A copy started ahead to the same name is in place before this one is looked for.
  if (CopyAheadTo(p.EName) && !FinishCopiesAhead()) return false;
  TFileInfo dest;
  // A link where the copy belongs is an entry to replace: never compared
  // through, never entered (the destination's names do not follow links).
  const bool found = destFolder_ ? destFolder_->Find(p.EName, dest) : GetFileInfoXL(p.EName, dest);
  const bool destLink = found && (dest.Attr & faSymLink);
  p.DExist = found && (destLink || !(dest.Attr & faDirectory));
  if (p.DExist) p.LwTime = dest.DateTime;
  int status = 0;   // 0 not present, 1 times, 3 sizes, 4 archive bit
  int reason = 1;   // 1 up to date, 4 FAT limit, 5 attributes differ
  bool copy = true;
  if (task.Mode.UseArch) {
    status = 4;
    const bool archive = info.Attr & faArchive;
    copy = archive || (!task.Mode.OnlyArch && !task.Mode.ClearDest && !p.DExist);
  } else if (p.DExist) {
    if (!task.CopyOptions.CopyNoAttributes && ((info.Attr ^ dest.Attr) & 7)) reason = 5;
    // Differences of whole seconds in 64 bits: far-apart times must not wrap.
    const int64_t d = FileTimeToUnixTime(info.FileTime) - FileTimeToUnixTime(dest.FileTime);
    const int64_t span = task.Scanning.DeltaTime;
    const bool hour = task.Scanning.DstIgnore & 1;
    bool timesDiffer;
    switch (task.Scanning.CompareMode) {
      case 0:
        timesDiffer = d > span && (!hour || std::llabs(d - 3600) > span);
        copy = timesDiffer;
        status = 1;
        break;
      case 3:
        status = 3;
        break;
      default:
        timesDiffer = std::llabs(d) > span && (!hour || std::llabs(std::llabs(d) - 3600) > span);
        copy = timesDiffer;
        status = 1;
        if (!timesDiffer && task.Scanning.CompareMode == 2) status = 3;
        break;
    }
    if (status == 3) {
      const int64_t destSize = OriginalSize(p.EName, p.Compressed, dest.Size);
      copy = info.Size > 0 && destSize > 0 && info.Size != destSize;
    }
  }
  if (!copy && p.DExist && task.Processing.Compress && task.Processing.ZipCompress && IsEncryptedGz(p.EName)) copy = true;
  if (destLink) copy = true;
  // Where another source file has the name of this file's compressed copy,
  // the file there may be that file's earlier plain copy: it stands for this
  // file only as a gzip file of ours of its name and size.
  if (!copy && p.DExist && ext == QLatin1String(".gz") && SourceFiles(sourceDir).contains(ExtractFileName(p.EName))) {
    TGzFileInfo gz;
    bool own = false;
    try {
      own = GetGzFileInfo(p.EName, gz) && gz.Origin != poForeign && gz.Filename == sr.Name &&
            uint32_t(gz.USize) == uint32_t(info.Size);
    } catch (const std::exception&) {
    }
    copy = !own;
  }
  if (copy && !p.Compressed && (run_.TargetType == fsFat || run_.TargetType == fsNotAvail) && info.Size >= kFatMaxFileSize) {
    copy = false;
    reason = 4;
  }

  const bool ahead = copy && !run_.Stopped() && MayCopyAhead(p);
  // Whatever else happens to this file comes after the copies started ahead.
  if (!ahead && !FinishCopiesAhead()) return false;
  if (copy && !run_.Stopped()) {
    if (!dirMade || destDir != run_.CurDir) {
      if (!run_.DestFiles.ForceDestDir(destDir, kGroup, true, folderMode_, 0700)) {
        ++c.ErrCount;
        return false;
      }
      if (!dirMade && !destFolder_) destFolder_ = std::make_unique<TDestFolder>(destDir, nullptr);
      dirMade = true;
      run_.CurDir = destDir;
    }
    // Free space for an uncompressed copy.
    if (!p.Compressed && info.Size > 0 && !(destFolder_ ? destFolder_->Fits(info.Size) : GetDiskFree(destDir) > info.Size)) {
      log.WriteErrorToLog(1, kGroup,
                          Format(Tr("Not enough free space on \"%s\" to copy file \"%s\""), {destDir, p.EName}) +
                              QStringLiteral(" (") + run_.Form.SizeText(info.Size) + QStringLiteral(")"),
                          QString(), QString());
      ++c.ErrCount;
      c.ErrBytes += info.Size;
      c.TotalBytes += info.Size;
      ++c.FileCount;
      return true;
    }
    // The worker writes a private temporary file and gives it the name TName
    // only when complete; an existing copy is replaced through a name of our
    // own, which no source file takes.
    p.TName = p.DExist ? TempNameBeside(p.EName) : p.EName;
    if (detail) {
      log.WriteToLog(3, Blanks(6) +
                            Format(CopyActionText(false, p.Compressed, run_.Encryption != nullptr),
                                   {p.Rel, run_.Form.SizeText(info.Size), p.TName}) +
                            QStringLiteral(" [") + FileFlagsText(p.Compressed) + u']');
      log.WriteToLog(3, Blanks(9) + attrText + QStringLiteral(" ") + srcDate + QStringLiteral(" -> ") +
                            (status == 0   ? Tr("not present")
                             : status == 4 ? Tr("Archive bit is set")
                                           : TimestampToText(dest.DateTime)));
    }

    const uint16_t options =
        uint16_t((p.Compressed || task.Processing.ZipCompress ? (1u << coCompress) : 0) |
                 (task.Processing.Compress && task.Processing.ZipCompress ? (1u << coZipCompress) : 0) |
                 (task.Processing.Verify ? (1u << coVerify) : 0) | (task.Scanning.NoWriteCache ? (1u << coNoCache) : 0));
    if (task.Mode.ArchBit) {
      p.Marked = true;
      p.MarkCode = ReadArchiveMark(p.SName, false, p.Mark);
    }
    if (ahead) {
      // The oldest copy makes room first: when it ends the walk, this file is never started.
      while (!ahead_.empty() && (ahead_.size() >= kCopiesAhead || aheadBytes_ + info.Size > kCopyAheadBytes))
        if (!CompleteCopyAhead()) return false;
      ShowFile(p);
      TCopyAhead a;
      a.FileName = sr.Name;
      a.Options = options;
      a.ModeMask = modeMask_;
      a.Worker = MakeLocalWorker(p, sr.Name, options, modeMask_, false);
      a.P = std::move(p);
      a.Worker->Start();
      aheadBytes_ += info.Size;
      ahead_.push_back(std::move(a));
      // Counted when it completes.
      return true;
    }
    const int handled = CopyLocalUntilHandled(p, sr.Name, options, modeMask_);
    if (handled == 1) {
      c.TotalBytes += info.Size;
      ++c.FileCount;
      return false;
    }
  } else if (!copy) {
    if (reason == 5 && !task.CopyOptions.CopyNoAttributes) {
      if (detail)
        log.WriteToLog(3, Blanks(9) + attrText + QStringLiteral(" ") + srcDate + QStringLiteral(" -> ") +
                              FileAttrToStr(uint16_t(dest.Attr)) + QStringLiteral(" ") + TimestampToText(dest.DateTime));
      run_.DestFiles.SetAttributesLogged(p.EName, int(info.Attr), false, kGroup);
    } else if (reason == 4) {
      log.WriteErrorToLog(1, kGroup,
                          Format(Tr("File size exceeds maximum of 4GB for FAT32 destinations: \"%s\""), {p.Rel}) +
                              QStringLiteral(" (") + run_.Form.SizeText(info.Size) + QStringLiteral(")"),
                          QString(), QString());
      c.ErrBytes += info.Size;
      ++c.ErrCount;
    } else {
      QString a;
      if (status != 4 && task.Mode.ArchBit && (info.Attr & faArchive) &&
          ChangeFileAttrXL(p.SName, faArchive, true, false) == 0)
        a = QStringLiteral(" (A)");
      if (status == 4) {
        if (detail) log.WriteToLog(3, Blanks(6) + Format(Tr("Skipped - archive bit not set at source: \"%s\""), {p.Rel}));
      } else if ((detail && log.CurrentLogMode() >= 3) || (log.ActMode & pmDetails)) {
        // The line of an unchanged file, made only for a log that shows it.
        const QString line = Format(Tr("File at destination is up to date: \"%s\""), {p.Rel}) +
                             QStringLiteral(" (") + run_.Form.SizeText(info.Size) + QStringLiteral(")") + a;
        if (detail && log.CurrentLogMode() >= 3) {
          log.WriteToLog(3, Blanks(6) + line);
          log.WriteToLog(3, Blanks(9) + attrText + QStringLiteral(" ") + srcDate + QStringLiteral(" <-> ") +
                                TimestampToText(dest.DateTime));
        } else {
          log.WriteToLog(2, QStringLiteral("      * ") + line);
        }
      }
    }
  }
  c.TotalBytes += info.Size;
  ++c.FileCount;
  return true;
}

bool TDirBackup::ZipFile(TCopyProps& p) {
  TBackupForm& form = run_.Form;
  TRunCounters& c = run_.C;
  c.TotalBytes += p.SInfo.Size;
  ++c.FileCount;
  TBackupArchive* zip = Archive();
  if (!zip) return false;
  ShowFile(p);
  form.Log.WriteToLog(3, Blanks(6) + Tr("Add to zip archive: ") + p.DName);
  p.TName = zip->WorkName();
  zip->Writer().SetMemberMask(modeMask_);
  TFileData data;
  data.FileName = ExtractFileName(p.SName);
  data.FullPath = p.SName;
  data.FileSize = p.SInfo.Size;
  data.FileAttr = p.SInfo.Attr;
  data.TimeStamps = p.Timestamps;
  const int result = zip->AddFile(p.RName, p.SName, data, p.Compressed, p.CRatio, p.ErrMsg);
  // In long logs here; shorter logs get the error from HandleCopyResult,
  // which logs warnings always.
  if (result != 2 && (result & 0xF00) != sevWarning)
    form.Log.WriteErrorToLog(3, kGroup, GetCopyErrorTextForFile(p.Rel, zip->WorkName(), result), p.ErrMsg, QString());
  return HandleCopyResult(result, p) != 1;
}

std::unique_ptr<TCopyThread> TDirBackup::MakeLocalWorker(const TCopyProps& p, const QString& fileName,
                                                         uint16_t options, unsigned modeMask, bool report) const {
  TBackupForm& form = run_.Form;
  auto copy = std::make_unique<TWinCopyThread>(p.RName, p.TName, run_.Encryption, TCopyOptions::FromBits(options),
                                               run_.Task.Transfer.TaskBufferSize, form.CopyPriority);
  // The name inside a gzip file or a zip is the entry's own: a link's, not its target's.
  copy->SetFilename(fileName);
  std::unique_ptr<TCopyThread> worker = std::move(copy);
  worker->SetTempDir(run_.WorkDir.Path());
  if (destFolder_) worker->SetDestFolder(destFolder_->Shared());
  worker->SetModeMask(modeMask);
  worker->SetOverwrite(false);
  worker->SetDeferredFlush(true);  // flushed at the end of the run
  worker->SetVerifyDelay(unsigned(form.Prefs.OtherSettings.MaxWaitTime));
  if (report) worker->SetOnProgress(form.Copy.ProgressHandler());
  return worker;
}

void TDirBackup::ShowFile(const TCopyProps& p) {
  if (!run_.Form.ProgressWindow) return;
  run_.Form.ProgressWindow->SetSourceType(ssFile);
  run_.Form.ProgressWindow->SetPrompt(p.SName);
  run_.Form.ProgressWindow->SetStepSize(p.SInfo.Size);
}

int TDirBackup::CopyLocalUntilHandled(TCopyProps& p, const QString& fileName, uint16_t options, unsigned modeMask) {
  int handled;
  do {
    ShowFile(p);
    std::unique_ptr<TCopyThread> worker = MakeLocalWorker(p, fileName, options, modeMask, true);
    handled = HandleCopyResult(CopyLocalFile(p, worker), p);
  } while (handled == 2);
  return handled;
}

bool TDirBackup::MayCopyAhead(const TCopyProps& p) const {
  const TTaskSettings& task = run_.Task;
  // A new file of a local layout, written in place by its worker, whose
  // completion nothing in the walk waits for: not with archive bits (the
  // folder's bit follows its files' bits), a speed limit (it holds the
  // worker's reports) or encryption (one cipher serves one worker at a time).
  // Read in one block, it has no progress to show before it is done.
  const int64_t block = task.Transfer.TaskBufferSize > 0 ? task.Transfer.TaskBufferSize : 65536;
  return !ftp_ && task.Dest.DestMode < 4 && !p.DExist && p.SInfo.Size <= std::min(kCopyAheadMaxSize, block) &&
         !task.Mode.ArchBit && !run_.Encryption && run_.Form.Copy.MaxRate <= 0 && destFolder_ != nullptr &&
         destFolder_->Parallel();
}

bool TDirBackup::MayPass(const QString& dir) {
  // The folders above Dir that the walk passed: only Dir itself is new.
  while (!passChain_.empty() && !dir.startsWith(passChain_.back().first)) passChain_.pop_back();
  bool pass;
  const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'), dir.size() - 2);
  if (!passChain_.empty() && slash >= 0 && passChain_.back().first.size() == slash + 1) {
    struct stat st;
    pass = passChain_.back().second && ::stat(EncodeFileName(dir).constData(), &st) == 0 && (st.st_mode & S_IXOTH);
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

bool TDirBackup::CopyAheadTo(const QString& path) const {
  return std::any_of(ahead_.begin(), ahead_.end(), [&](const TCopyAhead& a) { return a.P.EName == path; });
}

TDirBackup::TCopyAhead::~TCopyAhead() {
  if (Worker && !Worker->Done()) TCopyThread::Abandon(std::move(Worker));
}

bool TDirBackup::CompleteCopyAhead() {
  TCopyAhead a = std::move(ahead_.front());
  ahead_.pop_front();
  aheadBytes_ -= a.P.SInfo.Size;
  TCopyProps& p = a.P;
  if ((run_.Stopped() || run_.Status() != bsOK) && !a.Worker->Done()) {
    a.Worker->CancelThread();
    a.Cancelled = true;
  }
  const int e = run_.Form.Copy.WaitForCopyThread(a.Worker, p.ErrMsg, p.CRatio);
  // Cancelled before it was done and not put in place: as if never started.
  if (a.Cancelled && e != 0) return false;
  int handled = HandleCopyResult(PlaceLocalCopy(p, e), p);
  if (handled == 2) handled = CopyLocalUntilHandled(p, a.FileName, a.Options, a.ModeMask);
  run_.C.TotalBytes += p.SInfo.Size;
  ++run_.C.FileCount;
  return handled != 1;
}

bool TDirBackup::FinishCopiesAhead() {
  while (!ahead_.empty()) {
    if (CompleteCopyAhead()) continue;
    // The walk ends: the copies after this one are stopped; those already
    // in place are completed.
    for (TCopyAhead& a : ahead_) {
      a.Worker->CancelThread();
      a.Cancelled = true;
    }
    while (!ahead_.empty()) CompleteCopyAhead();
    return false;
  }
  return true;
}

int TDirBackup::CopyLocalFile(TCopyProps& p, std::unique_ptr<TCopyThread>& worker) {
  const int e = run_.Form.Copy.WaitForCopyThread(worker, p.ErrMsg, p.CRatio);
  return PlaceLocalCopy(p, e);
}

int TDirBackup::PlaceLocalCopy(TCopyProps& p, int e) {
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  const TTaskSettings& task = run_.Task;
  int result = e == 0 ? 2 : e;
  if (CopyErrorNumber(e) == 7) {
    // Short of space: the destination is full unless less than a buffer was asked for.
    const int64_t buffer = task.Transfer.TaskBufferSize > 0 ? task.Transfer.TaskBufferSize : 0x80000;
    const int64_t free = GetDiskFree(p.DDir);
    if (free < buffer) {
      result = 3;
      log.WriteToLog(3, QStringLiteral("   => ") + Format(Tr("%s remaining on drive %s"),
                                                          {run_.Form.SizeText(std::max<int64_t>(free, 0)), p.DDir}));
    } else {
      e = (e & 0xF00) | 5;
      result = e;
    }
  }
  if (e & 0x180) {
    // Failed or stopped: the old copy stays as it was; only the new one goes.
    // In long logs here; shorter logs get the error from HandleCopyResult.
    log.WriteErrorToLog(3, kGroup, GetCopyErrorTextForFile(p.Rel, p.TName, e), p.ErrMsg, QString());
    if (p.TName != p.EName && FileExistsXL(p.TName, false)) {
      if (const int rc = DeleteExistingFileXL(p.TName, true))
        log.WriteErrorToLog(kGroup, Format(Tr("Error deleting file: \"%s\""), {p.TName}), rc);
      else
        log.WriteToLog(3, Blanks(6) + Format(Tr("File was deleted: \"%s\""), {p.TName}));
    }
    return result;
  }

  bool inPlace = !p.DExist;
  if (p.DExist) {
    log.WriteToLog(3, Blanks(6) + Format(Tr("Temporary file was copied successfully: \"%s\""), {p.TName}));
    const int64_t errorsBefore = run_.C.ErrCount;
    // Without a security copy the new file replaces the old one in one step and
    // keeps its mode, owner, ACL and attributes, unless the copy sets them from the source.
    unsigned keep = rkKeepAll;
    if (task.CopyOptions.CopyPermissions) keep &= ~unsigned(rkMode | rkOwner | rkAcl);
    if (task.CopyOptions.CopyAltStreams) keep &= ~unsigned(rkXattrs);
    if (!task.Sync.BakFiles && ReplaceFileName(ExtendedLengthPath(p.TName), ExtendedLengthPath(p.EName), keep) == 0)
      inPlace = true;
    else if (task.Sync.BakFiles)
      KeepSecurityCopy(p);
    else if (!files_.FileDelete(p.EName))
      result = 294;
    // What else happens to the folder now is not followed by its list.
    if (!inPlace && destFolder_) destFolder_->Forget();
    if (!inPlace && FileExistsXL(p.TName, false) && FileExistsXL(p.EName, false)) {
      // The old file could not make way: the new one takes a name of its own.
      const QString dup = DupName(p.EName);
      log.WriteErrorToLog(1, kGroup, Tr("Copying to replacement file") + QStringLiteral(": ") + dup);
      if (FileExistsXL(dup, false) && !files_.FileDelete(dup)) {
        result = 291;
      } else {
        p.EName = dup;
        // An error nobody counted yet (the security copy's folder was missing).
        if (result == 2 && run_.C.ErrCount == errorsBefore) result = 294;
      }
    }
    if (!inPlace && result != 291) {
      QString errMsg;
      if (run_.DestFiles.RenameWithRetry(destBase_, p.TName, p.EName, errMsg, 3, -1) > 0) {
        result = 291;
        p.ErrMsg = errMsg;
      } else {
        inPlace = true;
      }
    }
  }
  if (!inPlace) return result;
  if (destFolder_) {
    destFolder_->Added(p.EName);
    if (!p.DExist) destFolder_->Used(p.SInfo.Size);
  }
  // Another processed form of the file (plain, gzip, zip, ...) goes now.
  if (result == 2 || (result & 0xF00) == 0x200)
    for (const QString& other : kProcessingExts) {
      const QString form = p.DName + other;
      if (form == p.EName || (destFolder_ && !destFolder_->MayExist(form))) continue;
      // A name that another source file's copy may have is never this file's old form.
      if (OtherSourcesForm(ExtractFilePath(p.SName), ExtractFileName(p.DName), ExtractFileName(form))) continue;
      DeleteExistingFileXL(form, true);
    }

  auto warn = [&](int code, int rc) {
    log.WriteErrorToLog(6, kGroup, GetCopyErrorText(code, p.EName, QString()), rc);
    if (result == 2) result = 512;
  };
  const bool plain = !p.Compressed && !run_.Encryption && !task.Processing.ZipCompress;
  QStringList done;
  if (task.CopyOptions.CopyAltStreams && plain) {
    if (const int rc = CopyAlternateStreamsXL(p.RName, p.EName))
      warn(cwStreamsWarning, rc);
    else
      done << Tr("Copy alternate data streams");
  }
  if (task.CopyOptions.CopySummary && plain) {
    if (const int rc = CopyFileSummary(p.RName, p.EName))
      warn(cwSummaryWarning, rc);
    else
      done << Tr("Copy document summary");
  }
  if (task.CopyOptions.CopyPermissions && (IsPosixCapable(run_.SourceType) || run_.SourceType == fsRemote)) {
    if (const int rc = CopyFileAclXL(p.RName, p.EName))
      warn(cwPermissionsWarning, rc);
    else
      done << Tr("Copy file permissions");
  }
  if (!done.isEmpty()) log.WriteToLog(3, Blanks(6) + Tr("Options:  ") + done.join(QStringLiteral(", ")));
  if (!task.CopyOptions.CopyNoAttributes &&
      run_.DestFiles.SetAttributesLogged(p.EName, int(p.SInfo.Attr), true, kGroup) != 0 && result == 2)
    result = 512;
  TFileTimestamps times = p.Timestamps;
  // A copy of a file that changed while it was read looks older than its
  // source, by more than the comparison allows: the next run copies it again.
  if ((e & 0xFFF) == cwChangedWarning) times.LastWriteTime = SecondsEarlier(times.LastWriteTime, task.Scanning.DeltaTime + 1);
  const bool checkTime = !task.Mode.UseArch && task.Scanning.CompareMode == 0;
  if (const int rc = SetFileTimestampsXL(p.EName, times, checkTime, task.CopyOptions.CreationTime, false))
    warn(cwTimestampWarning, rc);
  else if (checkTime && times.Valid && TimeReplacedByNow(times.LastWriteTime))
    log.WriteToLog(1, Blanks(6) + Format(Tr("Time stamp in the future or invalid, the copy is dated now: \"%s\""),
                                         {p.Rel}));
  return result;
}

void TDirBackup::KeepSecurityCopy(const TCopyProps& p) {
  TRunLog& log = run_.Form.Log;
  const TSecSettings& s = run_.Task.Sync.BakSec;
  const QString secDir = SecurityCopyDir(s.DirMode, BakSecFolderName(s), run_.BaseDir, destBase_, p.DDir, Now());
  // Without its folder the old file stays, and the new one takes the "-dup" name.
  if (s.DirMode != sdNone && !run_.DestFiles.ForceDestDir(secDir, kGroup, true)) return;
  const QString m = ExtractFileName(p.DName);
  const QString x = p.EName.mid(p.DName.size());
  const TBakCopyNames names = MakeBakCopyNames(s, secDir, m, x, p.LwTime, run_.Form.Prefs.SecCopySettings);
  QString copyName;
  bool moved = false;
  if (s.MaxHist < 2) {
    if (s.AgeInWeeks > 0) {
      const QString suffix = s.FileSuffix.isEmpty() ? run_.Form.Prefs.SecCopySettings.BakSuffix : s.FileSuffix;
      const QString mask = names.Suffix.isEmpty() ? m + x : DatedBakCopyMask(m, x, suffix);
      files_.DeleteOldFiles(secDir, mask, BakCutOff(Date(), s.AgeInWeeks));
    }
    copyName = names.Single();
    TRunSecCopyFiles files(files_, run_.C);
    moved = (!files.Exists(copyName) || files.Delete(copyName)) && files.Rename(p.EName, copyName);
  } else {
    TRunSecCopyFiles files(files_, run_.C);
    copyName = names.Version(1, names.Width());
    moved = RotateBakVersions(names, p.EName, s, Date(), files);
  }
  if (!moved || log.CurrentLogMode() != 2) return;
  if (s.DirMode == sdNone) {
    log.WriteToLog(2, Blanks(6) + Format(Tr("%s was renamed: \"%s\" to \"%s\""),
                                         {Tr("File"), ExtractFileName(p.EName), ExtractFileName(copyName)}));
  } else {
    const bool root = s.DirMode >= sdRootDir;
    const QString shown = root ? QStringLiteral("/") + MakeRelativePath(AddTrailingDelimiter(run_.BaseDir), copyName)
                               : MakeRelativePath(AddTrailingDelimiter(destBase_), copyName);
    log.WriteToLog(2, Blanks(6) + Format(Tr("File \"%s\" was moved to: \"%s\""),
                                         {ExtractFileName(p.EName), shown}));
  }
}

int TDirBackup::HandleCopyResult(int result, TCopyProps& p) {
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  const TTaskSettings& task = run_.Task;
  TRunCounters& c = run_.C;
  const int destMode = task.Dest.DestMode;
  const bool interactive = run_.Prompts && form.Prompts;
  const QString next = Join(subDir_, ExtractFileName(p.SName));
  const QString fullLine = QStringLiteral("  *** ") + Tr("Canceled because of full destination volume");
  if (result == 3) {
    if (destMode >= 4) {
      if (interactive)
        form.Prompts->ShowError(
            Tr("The destination volume is full!") + QStringLiteral("\r\n") + Tr("Zip backup will be terminated!"), 0);
      log.WriteToLog(1, fullLine);
      if (destMode <= 5) {
        if (run_.Archive) run_.Archive->Failed = true;
      } else {
        folderZip_.reset();
      }
      Stop(bsFull);
      return 1;
    }
    while (interactive && form.Prompts->Confirm(QString(),
                                                Tr("The destination volume is full!") + QStringLiteral("\r\n") +
                                                    Tr("Insert new media and continue backup?") +
                                                    QStringLiteral("\r\n") + Tr("Next File: ") + next,
                                                true)) {
      if (run_.DestFiles.ForceDestDir(destBase_, kGroup, false) && run_.DestFiles.ForceDestDir(p.DDir, kGroup, true)) {
        log.WriteToLog(1, Blanks(6) + Tr("Storage medium changed at: ") + next);
        return 2;
      }
    }
    log.WriteToLog(1, fullLine);
    Stop(bsFull);
    return 1;
  }
  if (result == 2) {
    c.CopiedBytes += p.SInfo.Size;
    ++c.CopyCount;
    QString note;
    if (task.Mode.ArchBit && destMode >= 4) {
      // Reset by the archive once it is in place.
      note = QStringLiteral("(A");
    } else if (task.Mode.ArchBit) {
      const int rc = !p.Marked ? ChangeFileAttrXL(p.SName, faArchive, true, false)
                     : p.MarkCode ? p.MarkCode
                                  : ClearArchiveMark(p.Mark);
      if (rc) {
        log.WriteErrorToLog(kGroup,
                            Format(Tr("Error setting attributes of \"%s\""), {p.SName}) + QStringLiteral(" (") +
                                FileAttrToStr(uint16_t(p.SInfo.Attr)) + QStringLiteral(")"),
                            rc);
        ++c.ErrCount;
      } else {
        note = QStringLiteral("(A");
      }
    }
    if (p.DExist) note += note.isEmpty() ? QStringLiteral("(U") : QStringLiteral(",U");
    if (p.CRatio >= 0 && (p.Compressed || task.Processing.ZipCompress || destMode >= 4))
      note += (note.isEmpty() ? QStringLiteral("(") : QStringLiteral(" - ")) +
              NumberLocale().toString(p.CRatio / 10.0, 'f', 1) + QStringLiteral("%)");
    else if (!note.isEmpty())
      note += QStringLiteral(")");
    if (task.Processing.DeleteSource) {
      if (destMode >= 4) {
        // The source goes only once the archive that holds it is in place.
        if (TBackupArchive* zip = Archive()) zip->DeleteSourceLater(p.SName);
      } else if (TrashSourceFile(run_.Form.Log, run_.C.ErrCount, p.SName)) {
        note += Tr(" - Source deleted");
      }
    }
    QString indent;
    LogIndent(log.CurrentLogMode(), indent);
    log.WriteToLog(2, indent + Format(task.Processing.Verify && destMode < 4 ? Tr("Copied and verified: \"%s\" %s")
                                                                              : Tr("Copied: \"%s\" %s"),
                                      {p.Rel, note}));
    return 0;
  }
  if (result <= 4) return 0;
  const int b = CopyErrorNumber(result);
  if (result & 0x100) {
    c.ErrBytes += p.SInfo.Size;
    ++c.ErrCount;
  } else if (result & 0x200) {
    c.CopiedBytes += p.SInfo.Size;
    ++c.WarnCount;
    ++c.CopyCount;
  }
  if (b == 17 || b == 29) {
    --run_.TimeOutCount;
    const bool stop = interactive ? form.Prompts->Confirm(QString(),
                                                          Tr("Time out while copying files!") + QStringLiteral("\r\n") +
                                                              Tr("Cancel backup?"),
                                                          true)
                                  : run_.TimeOutCount <= 0;
    if (stop) Stop(bsCanceled);
  }
  if (b == 128 || b == 27 || run_.Stopped()) {
    if (destMode >= 6) folderZip_.reset();
  } else if (b == 7 && destMode > 3) {
    Stop(bsFull);
  }
  if (result & 0x100) {
    // Long logs have it from the copy step; in shorter ones a failed deletion
    // of the old copy was logged where it failed.
    const int level = log.CurrentLogMode();
    if (level < 3 && !(level == 2 && b == errDelete))
      log.WriteErrorToLog(1, kGroup, GetCopyErrorTextForFile(p.Rel, p.TName, result), p.ErrMsg, QString());
  } else {
    if (b != 0)
      log.WriteErrorToLog(6, kGroup, GetCopyErrorTextForFile(p.Rel, p.TName, result), p.ErrMsg, QString());
    QString indent;
    LogIndent(log.CurrentLogMode(), indent);
    log.WriteToLog(2, indent + Format(Tr("Copied: \"%s\" %s"), {p.Rel, QString()}));
  }
  return 0;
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
    log.WriteToLog(2, Blanks(6) + Format(Tr("Zip archive \"%s\" was verified"), {shown}));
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
