// One file of the walk: its comparison with the destination, its copy by a
// worker (some of them ahead of the walk) or into the archive, the copy put
// in place with the old one kept as a security copy or gone, and the
// counters and log lines of its result.
#include "backup/backup_directory.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include "backup/backup_archive.h"
#include "backup/backup_form.h"
#include "backup/backup_run_state.h"
#include "backup/dest_folder.h"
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
#include "foundation/file_copy.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/file_system_type.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/temp_names.h"
#include "platform/volumes.h"
#include "platform/win_errors.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/drive_ids.h"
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

QString Join(const QString& subDir, const QString& name) {
  return subDir.isEmpty() ? name : subDir + QLatin1Char('/') + name;
}

// The source path of Rel below the root folder Root.
QString SourcePath(const QString& root, const QString& rel) {
  if (rel.isEmpty()) return root;
  return root.endsWith(QLatin1Char('/')) ? root + rel : root + QLatin1Char('/') + rel;
}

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
  bool SameFile(const QString& a, const QString& b) override { return ::SameFile(a, b); }

 private:
  TLocalSync& files_;
  TRunCounters& c_;
};

// Whether the run's log or its mail copy takes lines of Level: the text of
// a line nobody takes is not made.
bool Logs(const TRunLog& log, int level) { return LevelAllows(log.ActMode, level) || LevelAllows(log.TempMode, level); }

}  // namespace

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
      sourceFiles_.insert(StoredKey(run_.DestFiles.DestName(sr.Name)), sr.Name);
  FindClose(sr);
  return sourceFiles_;
}

bool TDirBackup::OtherSourcesForm(const QString& sourceDir, const QString& own, const QString& form) {
  const QHash<QString, QString>& files = SourceFiles(sourceDir);
  const QString ownKey = StoredKey(own);
  const QString formKey = StoredKey(form);
  for (const QString& ext : kProcessingExts) {
    const QString extKey = StoredKey(ext);
    if (!formKey.endsWith(extKey)) continue;
    const QString base = formKey.chopped(extKey.size());
    if (base != ownKey && files.contains(base)) return true;
  }
  return false;
}

QString TDirBackup::StoredKey(const QString& name) const {
  return run_.NameKey(ftp_ ? run_.Ftp->ModifyName(name) : name);
}

QString TDirBackup::StoredFileKey(const QString& name, const QString& ext) const {
  return StoredKey((ext.isEmpty() ? StoredUserFileName(name) : name) + ext);
}

bool TDirBackup::ClaimName(TNameClaims& claims, const QString& key, const QString& own, const QString& dir,
                           const QString& rel) {
  const auto taken = claims.constFind(key);
  if (taken == claims.cend()) {
    claims.insert(key, {own, entryRoot_});
    return true;
  }
  if (taken->Own == own && taken->Root == entryRoot_) return true;
  const QString first = Join(dir, taken->Own);
  if (taken->Root == entryRoot_)
    run_.RefuseTakenName(rel, key, first);
  else  // two source entries meet: each by its full path
    run_.RefuseTakenName(SourcePath(entryRoot_, rel), key, SourcePath(taken->Root, first));
  return false;
}

QString TDirBackup::CompressedLikeOther(const QString& sourceDir, const QString& own, const QString& name, QString& ext) {
  // Only a plain copy of a task that compresses can take another file's
  // compressed name: "a.gz" beside a compressed "a".
  if (!ext.isEmpty() || !run_.Task.Processing.Compress) return QString();
  const QString key = StoredKey(name);
  const QString gzKey = StoredKey(QStringLiteral(".gz"));
  if (!key.endsWith(gzKey)) return QString();
  const QString other = SourceFiles(sourceDir).value(key.chopped(gzKey.size()));
  bool compressed = false;
  if (!other.isEmpty() && other != own) ProcessingExt(other, compressed);
  if (!compressed) return QString();
  ext = QStringLiteral(".gz");
  return other;
}

bool TDirBackup::ClaimDestName(TCopyProps& p, const QString& sourceDir, const QString& name, QString& ext) {
  const QString own = ExtractFileName(p.SName);
  const QString other = CompressedLikeOther(sourceDir, own, name, ext);
  if (!other.isEmpty()) {
    p.Compressed = true;
    run_.Form.Log.WriteToLog(
        2, SpaceString(6) + Format(Tr("Compressed, since its name is that of the compressed copy of \"%s\": \"%s\""),
                                   {Join(subDir_, other), p.Rel}));
  }
  return !claims_ || ClaimName(*claims_, StoredFileKey(name, ext), own, subDir_, p.Rel);
}

int64_t TDirBackup::OriginalSize(const QString& path, bool compressed, int64_t size) const {
  const TTaskProcessing& p = run_.Task.Processing;
  TGzFileInfo info;
  try {
    if (p.Compress && p.ZipCompress) return GetZipFileInfo(path, info) == 0 ? info.USize : -1;
    // Header, body and trailer fill the file exactly, or it was cut short.
    if (compressed) return GetGzFileInfo(path, info) && info.BodyOffset + info.CSize + 8 == size ? info.USize : -1;
  } catch (const std::exception&) {
    return -1;
  }
  if (run_.Encryption) return GetEncFileInfo(path, info) ? info.USize : -1;
  return size;
}

bool TDirBackup::IsEncryptedGz(const QString& path) const {
  if (!run_.Task.Info.EncChg) return false;
  TGzFileInfo info;
  return GetZipFileInfo(path, info) == 0 && info.Encrypted != (run_.Encryption != nullptr);
}

bool TDirBackup::BackupFile(const QString& sourceDir, const QString& destDir, const QString& subDir,
                            const TSearchRec& sr, const TFileInfo& info, const TFileTimestamps& timestamps,
                            bool& dirMade) {
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  const TTaskSettings& task = run_.Task;
  TRunCounters& c = run_.C;
  TCopyProps p;
  p.Rel = Join(subDir, sr.Name);
  p.SName = sourceDir + sr.Name;
  p.RName = run_.ReplSourceDrv.isEmpty() ? p.SName : ReplaceMappedDrive(p.SName, run_.ReplSourceDrv);
  p.SInfo = info;
  p.Timestamps = timestamps;
  QString name = run_.DestFiles.DestName(sr.Name);
  QString ext = ProcessingExt(sr.Name, p.Compressed);
  if (IsZipLayout(task.Dest.DestMode)) {
    p.DName = name;
    return ZipFile(p);
  }
  if (!ClaimDestName(p, sourceDir, name, ext)) {
    c.ErrBytes += info.Size;
    c.TotalBytes += info.Size;
    ++c.FileCount;
    return true;
  }
  // A plain copy named like a file the backup keeps for itself gets a name
  // of its own that the tools map back.
  if (ext.isEmpty()) name = StoredUserFileName(name);
  if (ftp_) return FtpFile(p, name, ext);
  const QString refused = run_.DestFiles.RefusedName(name);
  if (StoredNameTooLong(name + ext) || !refused.isEmpty()) {
    log.WriteErrorToLog(1, kGroup,
                        refused.isEmpty() ? StoredNameTooLongText(p.Rel, name + ext) : RefusedNameText(p.Rel, refused),
                        QString(), QString());
    ++c.ErrCount;
    c.ErrBytes += info.Size;
    c.TotalBytes += info.Size;
    ++c.FileCount;
    return true;
  }
  p.DDir = destDir;
  p.DName = AddTrailingDelimiter(destDir) + name;
  p.EName = p.DName + ext;
  TFileCompare v;
  // The texts of the detailed log lines, made only for a log that takes them.
  v.Detail = Logs(log, 3);
  if (v.Detail) {
    v.AttrText = QStringLiteral(" ") + FileAttrToStr(uint16_t(info.Attr));
    v.SrcDate = TimestampToText(info.DateTime);
  }

  // A copy started ahead to the same name is in place before this one is looked for.
  if (CopyAheadTo(p.EName) && !NameCopies()) return false;
  CompareWithDest(p, sourceDir, sr.Name, ext, v);
  const bool ahead = v.Copy && !run_.Stopped() && MayCopyAhead(p);
  // Whatever else happens to this file comes after the copies started ahead.
  if (!ahead && !NameCopies()) return false;
  if (v.Copy && !run_.Stopped()) return CopyToDest(p, sr.Name, v, ahead, dirMade);
  if (!v.Copy) SkipUncopied(p, v);
  c.TotalBytes += info.Size;
  ++c.FileCount;
  return true;
}

void TDirBackup::CompareWithDest(TCopyProps& p, const QString& sourceDir, const QString& fileName, const QString& ext,
                                 TFileCompare& v) {
  const TTaskSettings& task = run_.Task;
  // A link where the copy belongs is an entry to replace: never compared
  // through, never entered (the destination's names do not follow links).
  const bool found = destFolder_ ? destFolder_->Find(p.EName, v.Dest) : GetFileInfoXL(p.EName, v.Dest);
  const bool destLink = found && (v.Dest.Attr & faSymLink);
  p.DExist = found && (destLink || !(v.Dest.Attr & faDirectory));
  if (p.DExist) p.LwTime = v.Dest.DateTime;
  if (task.Mode.UseArch) {
    v.Status = 4;
    const bool archive = p.SInfo.Attr & faArchive;
    v.Copy = archive || (!task.Mode.OnlyArch && !task.Mode.ClearDest && !p.DExist);
  } else if (p.DExist) {
    if (!task.CopyOptions.CopyNoAttributes && ((p.SInfo.Attr ^ v.Dest.Attr) & 7)) v.Reason = 5;
    // Differences of whole seconds in 64 bits: far-apart times must not wrap.
    const int64_t d = FileTimeToUnixTime(p.SInfo.FileTime) - FileTimeToUnixTime(v.Dest.FileTime);
    const int64_t span = task.Scanning.DeltaTime;
    const bool hour = task.Scanning.DstIgnore & 1;
    bool timesDiffer;
    switch (task.Scanning.CompareMode) {
      case 0:
        timesDiffer = d > span && (!hour || std::llabs(d - 3600) > span);
        v.Copy = timesDiffer;
        v.Status = 1;
        break;
      case 3:
        v.Status = 3;
        break;
      default:
        timesDiffer = std::llabs(d) > span && (!hour || std::llabs(std::llabs(d) - 3600) > span);
        v.Copy = timesDiffer;
        v.Status = 1;
        if (!timesDiffer && task.Scanning.CompareMode == 2) v.Status = 3;
        break;
    }
    if (v.Status == 3) {
      v.DestSize = OriginalSize(p.EName, p.Compressed, v.Dest.Size);
      v.Copy = p.SInfo.Size > 0 && v.DestSize > 0 && p.SInfo.Size != v.DestSize;
      // In mode 2 the times agreed: a copy of another size was damaged.
      v.SizeDiffers = v.Copy && task.Scanning.CompareMode == 2;
    }
    // A copy cut short or emptied (a power cut, a full disk) keeps its
    // source's time: whatever the mode, it is never up to date.
    if (!v.Copy && !destLink) {
      if (v.DestSize < 0) v.DestSize = OriginalSize(p.EName, p.Compressed, v.Dest.Size);
      // A gzip file without our sizes records the size modulo 2^32.
      const bool wrapped = p.Compressed && v.DestSize >= 0 && v.DestSize <= UINT32_MAX &&
                           uint32_t(v.DestSize) == uint32_t(p.SInfo.Size);
      v.SizeDiffers = v.DestSize != p.SInfo.Size && !wrapped;
      if (v.SizeDiffers) {
        v.Copy = true;
        v.Status = 3;
      }
    }
  }
  if (!v.Copy && p.DExist && task.Processing.Compress && task.Processing.ZipCompress && IsEncryptedGz(p.EName)) v.Copy = true;
  if (destLink) v.Copy = true;
  // Where another source file has the name of this file's compressed copy,
  // the file there may be that file's earlier plain copy: it stands for this
  // file only as a gzip file of ours of its name and size.
  if (!v.Copy && p.DExist && ext == QLatin1String(".gz") && SourceFiles(sourceDir).contains(ExtractFileName(p.EName))) {
    TGzFileInfo gz;
    bool own = false;
    try {
      own = GetGzFileInfo(p.EName, gz) && gz.Origin != poForeign && gz.Filename == fileName &&
            uint32_t(gz.USize) == uint32_t(p.SInfo.Size);
    } catch (const std::exception&) {
    }
    v.Copy = !own;
  }
  if (v.Copy && !p.Compressed && (run_.TargetType == fsFat || run_.TargetType == fsNotAvail) &&
      p.SInfo.Size >= kFatMaxFileSize) {
    v.Copy = false;
    v.Reason = 4;
  }
}

bool TDirBackup::CopyToDest(TCopyProps& p, const QString& fileName, const TFileCompare& v, bool ahead, bool& dirMade) {
  TRunLog& log = run_.Form.Log;
  const TTaskSettings& task = run_.Task;
  TRunCounters& c = run_.C;
  const int64_t size = p.SInfo.Size;
  if (!dirMade || p.DDir != run_.CurDir) {
    if (!run_.DestFiles.ForceDestDir(p.DDir, kGroup, true, folderMode_, 0700)) {
      ++c.ErrCount;
      return false;
    }
    if (!dirMade && !destFolder_) destFolder_ = std::make_unique<TDestFolder>(p.DDir, nullptr);
    dirMade = true;
    run_.CurDir = p.DDir;
  }
  // Free space for an uncompressed copy.
  if (!p.Compressed && size > 0 && !(destFolder_ ? destFolder_->Fits(size) : GetDiskFree(p.DDir) > size)) {
    log.WriteErrorToLog(1, kGroup,
                        Format(Tr("Not enough free space on \"%s\" to copy file \"%s\""), {p.DDir, p.EName}) +
                            QStringLiteral(" (") + run_.Form.SizeText(size) + QStringLiteral(")"),
                        QString(), QString());
    ++c.ErrCount;
    c.ErrBytes += size;
    c.TotalBytes += size;
    ++c.FileCount;
    return true;
  }
  // The worker writes a private temporary file and gives it the name TName
  // only when complete; an existing copy is replaced through a name of our
  // own, which no source file takes.
  p.TName = p.DExist ? TempNameBeside(p.EName) : p.EName;
  p.PropsOnOpen = PropsOnOpenCopy(p);
  if (v.Detail) {
    log.WriteToLog(3, SpaceString(6) +
                          Format(CopyActionText(false, p.Compressed, run_.Encryption != nullptr),
                                 {p.Rel, run_.Form.SizeText(size), p.TName}) +
                          QStringLiteral(" [") + FileFlagsText(p.Compressed) + u']');
    log.WriteToLog(3, SpaceString(9) + v.AttrText + QStringLiteral(" ") + v.SrcDate + QStringLiteral(" -> ") +
                          (v.Status == 0   ? Tr("not present")
                           : v.Status == 4 ? Tr("Archive bit is set")
                           : v.Status == 3 ? QStringLiteral("(") + run_.Form.SizeText(v.DestSize) + u')'
                                           : TimestampToText(v.Dest.DateTime)));
  }
  if (v.SizeDiffers)
    log.WriteToLog(2, SpaceString(6) + Format(Tr("Copy at destination differs in size from its source: \"%s\""), {p.Rel}) +
                          QStringLiteral(" (") + run_.Form.SizeText(v.DestSize) + QStringLiteral(", ") +
                          run_.Form.SizeText(size) + QStringLiteral(")"));

  const uint16_t options =
      uint16_t((p.Compressed || task.Processing.ZipCompress ? (1u << coCompress) : 0) |
               (task.Processing.Compress && task.Processing.ZipCompress ? (1u << coZipCompress) : 0) |
               (task.Processing.Verify ? (1u << coVerify) : 0) | (task.Scanning.NoWriteCache ? (1u << coNoCache) : 0));
  if (task.Mode.ArchBit) {
    p.Marked = true;
    p.MarkCode = ReadArchiveMark(p.SName, false, p.Mark);
  }
  // A copy of lowered priority keeps a worker thread of its own.
  if (ahead && run_.Form.WorkerPriority() >= tpNormal && NamesLater(p)) return CopyUnnamed(p, fileName, options);
  if (ahead) {
    // In the order the files came: the copies waiting for their names first.
    if (!names_.Empty() && !NameCopies()) return false;
    // The oldest copy makes room first: when it ends the walk, this file is never started.
    while (!ahead_.empty() && (ahead_.size() >= copiesAhead_ || aheadBytes_ + size > kCopyAheadBytes))
      if (!CompleteCopyAhead()) return false;
    ShowFile(p);
    TCopyAhead a;
    a.FileName = fileName;
    a.Options = options;
    a.ModeMask = modeMask_;
    a.Worker = MakeLocalWorker(p, fileName, options, modeMask_, false);
    a.P = std::move(p);
    a.Worker->Start();
    aheadBytes_ += size;
    ahead_.push_back(std::move(a));
    // Counted when it completes.
    return true;
  }
  const int handled = CopyLocalUntilHandled(p, fileName, options, modeMask_);
  c.TotalBytes += size;
  ++c.FileCount;
  return handled != 1;
}

void TDirBackup::SkipUncopied(const TCopyProps& p, const TFileCompare& v) {
  TRunLog& log = run_.Form.Log;
  const TTaskSettings& task = run_.Task;
  TRunCounters& c = run_.C;
  if (v.Reason == 5 && !task.CopyOptions.CopyNoAttributes) {
    if (v.Detail)
      log.WriteToLog(3, SpaceString(9) + v.AttrText + QStringLiteral(" ") + v.SrcDate + QStringLiteral(" -> ") +
                            FileAttrToStr(uint16_t(v.Dest.Attr)) + QStringLiteral(" ") + TimestampToText(v.Dest.DateTime));
    run_.DestFiles.SetAttributesLogged(p.EName, int(p.SInfo.Attr), false, kGroup);
  } else if (v.Reason == 4) {
    log.WriteErrorToLog(1, kGroup,
                        Format(Tr("File size exceeds maximum of 4GB for FAT32 destinations: \"%s\""), {p.Rel}) +
                            QStringLiteral(" (") + run_.Form.SizeText(p.SInfo.Size) + QStringLiteral(")"),
                        QString(), QString());
    c.ErrBytes += p.SInfo.Size;
    ++c.ErrCount;
  } else {
    QString a;
    if (v.Status != 4 && task.Mode.ArchBit && (p.SInfo.Attr & faArchive) &&
        ChangeFileAttrXL(p.SName, faArchive, true, false) == 0)
      a = QStringLiteral(" (A)");
    if (v.Status == 4) {
      if (v.Detail)
        log.WriteToLog(3, SpaceString(6) + Format(Tr("Skipped - archive bit not set at source: \"%s\""), {p.Rel}));
    } else if ((v.Detail && log.CurrentLogMode() >= 3) || (log.ActMode & pmDetails)) {
      // The line of an unchanged file, made only for a log that shows it.
      const QString line = Format(Tr("File at destination is up to date: \"%s\""), {p.Rel}) +
                           QStringLiteral(" (") + run_.Form.SizeText(p.SInfo.Size) + QStringLiteral(")") + a;
      if (v.Detail && log.CurrentLogMode() >= 3) {
        log.WriteToLog(3, SpaceString(6) + line);
        log.WriteToLog(3, SpaceString(9) + v.AttrText + QStringLiteral(" ") + v.SrcDate + QStringLiteral(" <-> ") +
                              TimestampToText(v.Dest.DateTime));
      } else {
        log.WriteToLog(2, QStringLiteral("      * ") + line);
      }
    }
  }
}

bool TDirBackup::ZipFile(TCopyProps& p) {
  TBackupForm& form = run_.Form;
  TRunCounters& c = run_.C;
  c.TotalBytes += p.SInfo.Size;
  ++c.FileCount;
  TBackupArchive* zip = Archive();
  if (!zip) return false;
  ShowFile(p);
  form.Log.WriteToLog(3, SpaceString(6) + Tr("Add to zip archive: ") + p.DName);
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
                                               run_.Task.Transfer.TaskBufferSize, form.WorkerPriority());
  // The name inside a gzip file or a zip is the entry's own: a link's, not its target's.
  copy->SetFilename(fileName);
  std::unique_ptr<TCopyThread> worker = std::move(copy);
  worker->SetTempDir(run_.WorkDir.Path());
  if (destFolder_) worker->SetDestFolder(destFolder_->Shared());
  // Found absent by the comparison just made.
  worker->SetDestAbsent(!p.DExist);
  // A plain copy on a local file system: closing it reports nothing.
  const bool plain = !p.Compressed && !run_.Encryption && !run_.Task.Processing.ZipCompress;
  worker->SetLocalDest(plain && destFolder_ && destFolder_->Parallel());
  if (p.PropsOnOpen) {
    const TTaskSettings& task = run_.Task;
    TCopyThread::TNamedProps props;
    props.Times = CopyTimes(p, false);
    props.Changed = CopyTimes(p, true);
    props.Check = !task.Mode.UseArch && task.Scanning.CompareMode == 0;
    props.AllTimes = task.CopyOptions.CreationTime;
    props.ReadOnly = !task.CopyOptions.CopyNoAttributes && (p.SInfo.Attr & faReadOnly);
    worker->SetNamedProps(props);
  }
  worker->SetModeMask(modeMask);
  worker->SetOverwrite(false);
  worker->SetDeferredFlush(true);  // flushed at the end of the run
  worker->SetVerifyDelay(unsigned(form.Prefs.OtherSettings.MaxWaitTime));
  if (report) worker->SetOnProgress(form.Copy.ProgressHandler());
  return worker;
}

bool TDirBackup::PropsOnOpenCopy(const TCopyProps& p) const {
  const TTaskSettings& task = run_.Task;
  const auto& o = task.CopyOptions;
  return !p.DExist && !p.Compressed && !run_.Encryption && !task.Processing.ZipCompress && !task.Processing.Verify &&
         !o.CopyAltStreams && !o.CopySummary && !o.CopyPermissions &&
         (o.CopyNoAttributes || (p.SInfo.Attr & faArchive)) && !Logs(run_.Form.Log, 3);
}

TFileTimestamps TDirBackup::CopyTimes(const TCopyProps& p, bool changed) const {
  TFileTimestamps times = p.Timestamps;
  if (changed) times.LastWriteTime = SecondsEarlier(times.LastWriteTime, run_.Task.Scanning.DeltaTime + 1);
  return times;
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
  return copiesAhead_ > 0 && !ftp_ && !IsZipLayout(task.Dest.DestMode) && !p.DExist && p.SInfo.Size <= std::min(kCopyAheadMaxSize, block) &&
         !task.Mode.ArchBit && !run_.Encryption && run_.Form.Copy.MaxRate <= 0 && destFolder_ != nullptr &&
         destFolder_->Parallel();
}

bool TDirBackup::CopyAheadTo(const QString& path) const {
  return unnamedDests_.contains(path) ||
         std::any_of(ahead_.begin(), ahead_.end(), [&](const TCopyAhead& a) { return a.P.EName == path; });
}

bool TDirBackup::NamesLater(const TCopyProps& p) const {
  if (!p.PropsOnOpen || !destFolder_) return false;
  // Another processed form of the file goes once the copy has its name.
  return std::none_of(kProcessingExts.begin(), kProcessingExts.end(), [&](const QString& other) {
    const QString form = p.DName + other;
    return form != p.EName && destFolder_->MayExist(form);
  });
}

bool TDirBackup::CopyUnnamed(TCopyProps& p, const QString& fileName, uint16_t options) {
  // In the order the files came: the copies started ahead on threads first.
  if (!FinishCopiesAhead()) return false;
  ShowFile(p);
  std::unique_ptr<TCopyThread> worker = MakeLocalWorker(p, fileName, options, modeMask_, false);
  worker->SetNameLater(true);
  worker->RunHere();
  const int e = worker->ErrorCode();
  p.CRatio = worker->Ratio();
  if (e != 0) p.ErrMsg = worker->SysErrorMsg();
  unsigned keep = 0;
  std::unique_ptr<TReplaceFile> file = worker->TakeUnnamed(keep);
  worker.reset();
  if (!file) {
    // Failed, or named by its worker (the source changed while it was read):
    // handled now, after the copies before it.
    if (!names_.Empty() && !NameCopies()) return false;
    return FinishCopy(p, PlaceLocalCopy(p, e), fileName, options, modeMask_);
  }
  // What PlaceLocalCopy notes in its folder's list, while it is the current one.
  if (destFolder_) {
    destFolder_->Added(p.EName);
    destFolder_->Used(p.SInfo.Size);
  }
  unnamedDests_.insert(p.EName);
  const int64_t size = p.SInfo.Size;
  names_.Add({std::move(file), keep, 0, {std::move(p), e, fileName, options, modeMask_, nullptr}}, size);
  return !namesEnded_;
}

bool TDirBackup::NameCopies() {
  const bool finished = FinishCopiesAhead();
  names_.NameAll();
  return finished && !namesEnded_;
}

void TDirBackup::PlaceNamed(std::vector<TNames::TEntry>& batch) {
  for (TNames::TEntry& n : batch) {
    TUnnamedCopy& copy = n.Item;
    if (copy.Folder) {
      EndFolder(*copy.Folder);
      continue;
    }
    TCopyProps& p = copy.P;
    unnamedDests_.remove(p.EName);
    int e = copy.Result;
    if (n.Code != 0) {
      e = n.Code == ERROR_DISK_FULL ? cwDiskFull : cwRename;
      p.ErrMsg = SystemErrorMessage(n.Code);
    }
    // A new copy left without its name needs nothing more by it; its times
    // were set on the open file (KeepUnnamed takes no changed source).
    if (e == 0) LogDatedNow(p, false);
    const int result = e & 0x180 ? PlaceLocalCopy(p, e) : e == 0 ? 2 : e;
    if (!FinishCopy(p, result, copy.FileName, copy.Options, copy.ModeMask)) namesEnded_ = true;
  }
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
  return FinishCopy(p, PlaceLocalCopy(p, e), a.FileName, a.Options, a.ModeMask);
}

bool TDirBackup::FinishCopy(TCopyProps& p, int result, const QString& fileName, uint16_t options, unsigned modeMask) {
  int handled = HandleCopyResult(result, p);
  if (handled == 2) handled = CopyLocalUntilHandled(p, fileName, options, modeMask);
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
        log.WriteToLog(3, SpaceString(6) + Format(Tr("File was deleted: \"%s\""), {p.TName}));
    }
    return result;
  }

  bool inPlace = !p.DExist;
  if (p.DExist) {
    log.WriteToLog(3, SpaceString(6) + Format(Tr("Temporary file was copied successfully: \"%s\""), {p.TName}));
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
      done << Tr("Copy extended attributes");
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
  if (!done.isEmpty()) log.WriteToLog(3, SpaceString(6) + Tr("Options:  ") + done.join(QStringLiteral(", ")));
  // The worker set them on the open file, before it had its name.
  const bool setByWorker = p.PropsOnOpen;
  if (!setByWorker && !task.CopyOptions.CopyNoAttributes &&
      run_.DestFiles.SetAttributesLogged(p.EName, int(p.SInfo.Attr), true, kGroup) != 0 && result == 2)
    result = 512;
  const bool changed = (e & 0xFFF) == cwChangedWarning;
  const bool checkTime = !task.Mode.UseArch && task.Scanning.CompareMode == 0;
  const int rc =
      setByWorker ? 0 : SetFileTimestampsXL(p.EName, CopyTimes(p, changed), checkTime, task.CopyOptions.CreationTime, false);
  if (rc != 0)
    warn(cwTimestampWarning, rc);
  else
    LogDatedNow(p, changed);
  return result;
}

void TDirBackup::LogDatedNow(const TCopyProps& p, bool changed) {
  const TTaskSettings& task = run_.Task;
  const TFileTimestamps times = CopyTimes(p, changed);
  if (!task.Mode.UseArch && task.Scanning.CompareMode == 0 && times.Valid && TimeReplacedByNow(times.LastWriteTime))
    run_.Form.Log.WriteToLog(1, SpaceString(6) + Format(Tr("Time stamp in the future or invalid, the copy is dated now: \"%s\""),
                                                   {p.Rel}));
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
    log.WriteToLog(2, SpaceString(6) + Format(Tr("%s was renamed: \"%s\" to \"%s\""),
                                         {Tr("File"), ExtractFileName(p.EName), ExtractFileName(copyName)}));
  } else {
    const bool root = s.DirMode >= sdRootDir;
    const QString shown = root ? QStringLiteral("/") + MakeRelativePath(AddTrailingDelimiter(run_.BaseDir), copyName)
                               : MakeRelativePath(AddTrailingDelimiter(destBase_), copyName);
    log.WriteToLog(2, SpaceString(6) + Format(Tr("File \"%s\" was moved to: \"%s\""),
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
  const QString next = p.Rel;
  // The full volume ends the run with an error naming the file that did not fit.
  auto logFull = [&](const QString& target) {
    log.WriteToLog(1, QStringLiteral("  *** ") + Tr("Canceled because of full destination volume"));
    log.WriteToLog(1, SpaceString(6) + Format(Tr("Error writing file: \"%s\""), {target}));
  };
  if (result == 3) {
    if (IsZipLayout(destMode)) {
      if (interactive)
        form.Prompts->ShowError(
            Tr("The destination volume is full!") + QStringLiteral("\r\n") + Tr("Zip backup will be terminated!"), 0);
      const TBackupArchive* zip = Archive();
      logFull(zip ? zip->FinalName() : p.EName);
      if (destMode <= dmZipPerRoot) {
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
        log.WriteToLog(1, SpaceString(6) + Tr("Storage medium changed at: ") + next);
        return 2;
      }
    }
    logFull(p.EName);
    Stop(bsFull);
    return 1;
  }
  if (result == 2) {
    c.CopiedBytes += p.SInfo.Size;
    ++c.CopyCount;
    QString note;
    if (task.Mode.ArchBit && IsZipLayout(destMode)) {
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
    if (p.CRatio >= 0 && (p.Compressed || task.Processing.ZipCompress || IsZipLayout(destMode)))
      note += (note.isEmpty() ? QStringLiteral("(") : QStringLiteral(" - ")) +
              NumberLocale().toString(p.CRatio / 10.0, 'f', 1) + QStringLiteral("%)");
    else if (!note.isEmpty())
      note += QStringLiteral(")");
    if (task.Processing.DeleteSource) {
      if (IsZipLayout(destMode)) {
        // The source goes only once the archive that holds it is in place.
        if (TBackupArchive* zip = Archive()) zip->DeleteSourceLater(p.SName);
      } else if (TrashSourceFile(run_.Form.Log, run_.C.ErrCount, p.SName)) {
        note += Tr(" - Source deleted");
      }
    }
    QString indent;
    LogIndent(log.CurrentLogMode(), indent);
    log.WriteToLog(2, indent + Format(task.Processing.Verify && !IsZipLayout(destMode) ? Tr("Copied and verified: \"%s\" %s")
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
    if (IsZipPerFolder(destMode)) folderZip_.reset();
  } else if (b == 7 && IsZipLayout(destMode)) {
    Stop(bsFull);
  }
  if (b == errUserBreak && !(result & 0x300)) {
    // Stopped before its copy was complete: not copied, and named once (long
    // logs have it from the copy step).
    if (log.CurrentLogMode() < 3)
      log.WriteErrorToLog(1, kGroup, GetCopyErrorTextForFile(p.Rel, p.TName, result), p.ErrMsg, QString());
    return 0;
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
