#include "backup/backup_directory.h"

#include <QByteArray>
#include <cstdlib>
#include <memory>

#include "backup/backup_form.h"
#include "backup/backup_run.h"
#include "backup/dest_bookkeeping.h"
#include "backup/drive_ids.h"
#include "backup/file_selection.h"
#include "backup/lock_file.h"
#include "backup/run_texts.h"
#include "backup/security_rotation.h"
#include "backup/task_settings.h"
#include "backup/value_texts.h"
#include "backup/vk_settings.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/enc_file.h"
#include "engine/formats/gzip_header.h"
#include "engine/win_copy_thread.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/reparse_points.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "foundation/system_info.h"
#include "platform/volumes.h"
#include "engine/formats/write_file_stream.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"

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

}  // namespace

TDirBackup::TDirBackup(TBackupRun& run, const TExtensionList& entry) : run_(run), entry_(entry) {}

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

int64_t TDirBackup::OriginalSize(const QString& path, bool compressed, int64_t size) const {
  const TTaskProcessing& p = run_.Task.Processing;
  TGzFileInfo info;
  if (p.Compress && p.ZipCompress) return GetZipFileInfo(path, info) == 0 ? info.USize : 0;
  if (compressed) return GetGzFileInfo(path, info) ? info.USize : 0;
  if (run_.Encryption) return GetEncFileInfo(path, info) ? info.USize : 0;
  return size;
}

void TDirBackup::WriteLinkInfo(const QString& destPath, const QString& target, int kind) {
  QString name = ExcludeTrailingPathDelimiter(destPath);
  const QString file = ExtractFileName(name);
  const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  name = dot > 0 ? name.left(name.size() - (file.size() - dot)) + QLatin1Char('.') + kLinkInfoExt
                 : name + QLatin1Char('.') + kLinkInfoExt;
  if (!run_.DestFiles.ForceDestDir(ExtractFilePath(name), kGroup, true)) return;
  QByteArray bytes("\xEF\xBB\xBF# Junction\r\n");
  bytes += EncodeStoredName(target) + "\r\n" + QByteArray::number(kind) + "\r\n";
  try {
    DeleteExistingFileXL(name, true);
    TWriteFileStream file(name, true);
    file.Write(bytes.constData(), bytes.size());
    file.Finish();
  } catch (const EWriteFileStreamError& e) {
    run_.Form.Log.WriteErrorToLog(kGroup, Format(QStringLiteral("Error writing file: \"%s\""), {name}), e.ErrorCode());
    ++run_.C.ErrCount;
  }
}

void TDirBackup::BackupDirectory(const QString& sourceBase, const QString& destBase, const QString& subDir,
                                 const QString& realParent, const TFileTimestamps& timestamps, int dirAttr,
                                 bool selected) {
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  const TTaskSettings& task = run_.Task;
  const QString sourceDir = AddTrailingDelimiter(subDir.isEmpty() ? sourceBase : Join(ExcludeTrailingPathDelimiter(sourceBase), subDir));
  const QString destDir = subDir.isEmpty() ? ExcludeTrailingPathDelimiter(destBase)
                                           : Join(ExcludeTrailingPathDelimiter(destBase), subDir);
  const TFolderRule rule = ApplyFolderRule(entry_, sourceDir, selected);
  QString parent = realParent;

  // Links below the root.
  if (!subDir.isEmpty() && rule.Take) {
    QString target;
    TReparseType kind = rtNone;
    if (GetLinkInfo(ExcludeTrailingPathDelimiter(sourceDir), dirAttr, target, kind) && kind != rtNone) {
      const QString kindText = kind == rtJunction  ? QStringLiteral("Directory junction: \"%s\" => \"%s\"")
                               : kind == rtSymbolic ? QStringLiteral("Symbolic link: \"%s\" => \"%s\"")
                                                    : QStringLiteral("Other reparse point: \"%s\" => \"%s\"");
      const QString line = Blanks(6) + Format(kindText, {sourceDir, target});
      if (task.Scanning.UseJunctions) {
        if (!realParent.isEmpty() && IsInDir(AddTrailingDelimiter(target), realParent)) {
          log.WriteToLog(3, line + QStringLiteral(" - recursive (skipped)"));
          return;
        }
        log.WriteToLog(2, line);
        parent = AddTrailingDelimiter(target);
      } else {
        if (!task.Scanning.IgnoreJunctions && !target.isEmpty()) {
          WriteLinkInfo(destDir, target, int(kind));
          log.WriteToLog(3, line + QStringLiteral(" - write info"));
        } else {
          log.WriteToLog(3, line + QStringLiteral(" - ignored"));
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
  if (rule.Take) {
    log.WriteToLog(3, Blanks(6) + Format(QStringLiteral("Current directory: \"%s\""), {sourceDir}) + QStringLiteral(" (") +
                          FileAttrToStr(uint16_t(dirAttr)) + QStringLiteral(")"));
    if (!task.CopyOptions.EmptyDirs) {
      if (!run_.DestFiles.ForceDestDir(destDir, kGroup, true)) {
        usable = false;
        ++run_.C.ErrCount;
      }
    }
  } else {
    log.WriteToLog(3, Blanks(6) +
                          Format(entry_.IncludeDirs ? QStringLiteral("Not selected: \"%s\"")
                                                    : QStringLiteral("Excluded directory: \"%s\""),
                                 {sourceDir}) +
                          QStringLiteral(" (") + FileAttrToStr(uint16_t(dirAttr)) + QStringLiteral(")"));
  }

  // Subfolders first.
  if ((usable || (entry_.IncludeDirs && rule.Descend)) && rule.Descend && !run_.Stopped()) {
    TSearchRec sr;
    int code = FindFirstXL(sourceDir + QStringLiteral("*.*"), faAnyFile, sr);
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
  const bool scanFiles = usable && (!entry_.IncludeDirs || !subDir.isEmpty());
  if (!scanFiles) return;
  if (form.ProgressWindow) form.ProgressWindow->SetPrompt(QStringLiteral("is being scanned: ") + sourceDir);
  log.WriteToLog(3, Blanks(6) + Format(QStringLiteral("Scan for files in \"%s\""), {sourceDir}));
  bool dirMade = !task.CopyOptions.EmptyDirs || DirectoryExistsXL(destDir);
  bool keptArchiveBit = false;
  TSearchRec sr;
  int code = FindFirstXL(sourceDir + QStringLiteral("*.*"), faAnyFileNoDirs, sr);
  bool ended = false;
  while (code == 0) {
    if (!(sr.Attr & faDirectory) && sr.Name != QLatin1String(".") && sr.Name != QLatin1String("..") &&
        sr.Name.compare(QString::fromUtf16(kLockFileName), Qt::CaseInsensitive) != 0) {
      TFileInfo info;
      SearchRecToFileInfo(sr, info);
      // A link to a file is backed up as the file it leads to.
      QString linkTarget;
      if (sr.Attr & faSymLink) {
        if (GetLinkTarget(sourceDir + sr.Name, sr.Attr, linkTarget) && !linkTarget.isEmpty()) {
          if (!IsAbsolutePath(linkTarget)) linkTarget = sourceDir + linkTarget;
          TFileInfo target;
          if (GetFileInfo(linkTarget, target, false)) {
            target.Name = info.Name;
            target.Attr = (target.Attr & ~uint32_t(faSymLink)) | (info.Attr & faArchive);
            info = target;
          } else {
            linkTarget.clear();
          }
        }
      }
      QString extKey;
      const QString rel = Join(subDir, sr.Name);
      bool take = MatchesTypeList(sr.Name, entry_, extKey) && form.IsFileSelected(info, entry_);
      if (take && !run_.ReplSourceDrv.isEmpty())
        take = FileExistsXL(ReplaceMappedDrive(sourceDir + sr.Name, run_.ReplSourceDrv), false) ||
               PathExists(ReplaceMappedDrive(sourceDir + sr.Name, run_.ReplSourceDrv));
      if (!take) {
        log.WriteToLog(3, Blanks(6) + Format(QStringLiteral("Not selected: \"%s\""), {rel}) + QStringLiteral(" (") +
                              SizeToText(false, info.Size) + QStringLiteral(" ") + FileAttrToStr(uint16_t(info.Attr)) +
                              QStringLiteral(")"));
      } else if (task.Mode.UseArch && (task.Mode.OnlyArch || task.Mode.ClearDest) && !(info.Attr & faArchive)) {
        run_.C.TotalBytes += info.Size;
        ++run_.C.FileCount;
        log.WriteToLog(3, Blanks(6) + Format(QStringLiteral("Skipped - archive bit not set at source: \"%s\""), {rel}));
      } else {
        TFileTimestamps ts;
        TimestampsFromFind(sr.FindData, ts);
        if (!linkTarget.isEmpty()) {
          ts.LastWriteTime = info.FileTime;
          ts.Valid = true;
        }
        if (!BackupFile(sourceDir, destDir, destBase, subDir, sr, info, ts, linkTarget, dirMade)) {
          ended = true;
          break;
        }
        if (task.Mode.ArchBit && (FileGetAttrXL(sourceDir + sr.Name) & faArchive)) keptArchiveBit = true;
      }
      form.Copy.Host().pump();
      if (run_.Stopped() || run_.Status() != bsOK) {
        FindClose(sr);
        return;
      }
    }
    code = FindNext(sr);
  }
  FindClose(sr);
  if (!ended && code != 0 && code != 18 && code != 2) {
    log.WriteErrorToLog(kGroup, QStringLiteral("Error scanning directory: ") + sourceDir, code);
    ++run_.C.ErrCount;
  }

  // End of the folder.
  if (task.Mode.ArchBit && !subDir.isEmpty() && !keptArchiveBit) ChangeFileAttrXL(sourceDir, faArchive, true, true);
  if (!subDir.isEmpty() && DirectoryExistsXL(destDir)) {
    if (task.CopyOptions.EmptyDirs && IsEmptyDirectoryXL(destDir)) {
      if (int rc = RemoveDirectoryXL(destDir))
        log.WriteErrorToLog(kGroup, Format(QStringLiteral("Error deleting directory: \"%s\""), {destDir}) + QStringLiteral(" (") +
                                        FileAttrToStr(uint16_t(dirAttr)) + QStringLiteral(")"),
                            rc);
      else
        log.WriteToLog(3, Blanks(6) + Format(QStringLiteral("Empty directory was deleted: \"%s\""), {destDir}));
    } else {
      if (!task.CopyOptions.CopyNoAttributes) run_.DestFiles.SetAttributesLogged(destDir, dirAttr, false, kGroup);
      if (timestamps.Valid) {
        if (int rc = SetFileTimestampsXL(destDir, timestamps, true, task.CopyOptions.CreationTime, true)) {
          log.WriteErrorToLog(6, kGroup, GetCopyErrorText(527, destDir, QString()), rc);
          ++run_.C.WarnCount;
        } else {
          log.WriteToLog(3, Blanks(6) + Format(QStringLiteral("Set timestamp: \"%s\" => %s"),
                                               {destDir, TimestampToText(FileTimeToDateTimeOrNull(timestamps.LastWriteTime))}));
        }
      }
    }
  }
  if (task.Processing.DeleteSource && (task.Processing.DelSourceDelDir & 1) && !subDir.isEmpty() &&
      IsEmptyDirectoryXL(sourceDir)) {
    if (int rc = RemoveDirectoryXL(sourceDir))
      log.WriteErrorToLog(kGroup, Format(QStringLiteral("Error deleting directory: \"%s\""), {sourceDir}), rc);
    else
      log.WriteToLog(3, Blanks(6) + Format(QStringLiteral("Empty directory was deleted: \"%s\""), {sourceDir}));
  }
  if (form.SizeProgress ? run_.TotalSize < run_.C.TotalBytes : run_.TotalSize < run_.C.FileCount) {
    run_.TotalSize = form.SizeProgress ? run_.C.TotalBytes : run_.C.FileCount;
    form.Copy.TotalSize = run_.TotalSize;
  }
}

bool TDirBackup::BackupFile(const QString& sourceDir, const QString& destDir, const QString& destBase,
                            const QString& subDir, const TSearchRec& sr, const TFileInfo& info,
                            const TFileTimestamps& timestamps, const QString& linkTarget, bool& dirMade) {
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  const TTaskSettings& task = run_.Task;
  TRunCounters& c = run_.C;
  const QString rel = Join(subDir, sr.Name);
  const QString sName = sourceDir + sr.Name;
  const QString readName = linkTarget.isEmpty() ? sName : linkTarget;
  const QString rName = run_.ReplSourceDrv.isEmpty() ? readName : ReplaceMappedDrive(readName, run_.ReplSourceDrv);
  QString name = ApplyTextChange(sr.Name, task.Processing.FnMode);
  if (task.Scanning.ReplMode == cpSimple) name = ReplaceInvalidChars(name, QChar(task.Scanning.ReplChar));
  bool compressed = false;
  const QString ext = ProcessingExt(sr.Name, compressed);
  const QString dName = AddTrailingDelimiter(destDir) + name;
  const QString eName = dName + ext;
  const QString attrText = QStringLiteral(" ") + FileAttrToStr(uint16_t(info.Attr));
  const QString srcDate = TimestampToText(info.DateTime);

  TFileInfo dest;
  const bool dExist = GetFileInfoXL(eName, dest) && !(dest.Attr & faDirectory);
  int status = 0;   // 0 not present, 1 times, 3 sizes, 4 archive bit
  int reason = 1;   // 1 up to date, 4 FAT limit, 5 attributes differ
  bool copy = true;
  if (task.Mode.UseArch) {
    status = 4;
    const bool archive = info.Attr & faArchive;
    copy = archive || (!task.Mode.OnlyArch && !task.Mode.ClearDest && !dExist);
  } else if (dExist) {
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
      const int64_t destSize = OriginalSize(eName, compressed, dest.Size);
      copy = info.Size > 0 && destSize > 0 && info.Size != destSize;
    }
  }
  if (copy && !compressed && (run_.TargetType == fsFat) && info.Size >= kFatMaxFileSize) {
    copy = false;
    reason = 4;
  }

  if (copy && !run_.Stopped()) {
    if (!dirMade || destDir != run_.CurDir) {
      if (!run_.DestFiles.ForceDestDir(destDir, kGroup, true)) {
        ++c.ErrCount;
        return false;
      }
      dirMade = true;
      run_.CurDir = destDir;
    }
    // Free space for an uncompressed copy.
    if (!compressed && info.Size > 0 && GetDiskFree(destDir) <= info.Size) {
      log.WriteErrorToLog(1, kGroup,
                          Format(QStringLiteral("Not enough free space on \"%s\" to copy file \"%s\""), {destDir, eName}) +
                              QStringLiteral(" (") + SizeToText(false, info.Size) + QStringLiteral(")"),
                          QString(), QString());
      ++c.ErrCount;
      c.ErrBytes += info.Size;
      c.TotalBytes += info.Size;
      ++c.FileCount;
      return true;
    }
    // The worker writes a private temporary file and gives it the name TName
    // only when complete; an existing copy is replaced through a second name.
    QString tName = eName;
    if (dExist) {
      tName = eName + QStringLiteral(".tmp");
      if (FileExistsXL(tName, false)) tName = eName + QStringLiteral(".~tmp");
      DeleteExistingFileXL(tName, true);
    }
    log.WriteToLog(3, Blanks(6) + Format(CopyActionText(false, compressed, run_.Encryption != nullptr),
                                         {rel, SizeToText(false, info.Size), tName}));
    if (form.ProgressWindow) {
      form.ProgressWindow->SetPrompt(sName);
      form.ProgressWindow->SetStepSize(info.Size);
    }
    const QString compareText = Blanks(9) + attrText + QStringLiteral(" ") + srcDate + QStringLiteral(" -> ") +
                                (status == 0   ? QStringLiteral("not present")
                                 : status == 4 ? QStringLiteral("Archive bit is set")
                                               : TimestampToText(dest.DateTime));
    log.WriteToLog(3, compareText);

    TCopyOptions options = TCopyOptions::FromBits(
        uint16_t((compressed || task.Processing.ZipCompress ? (1u << coCompress) : 0) |
                 (task.Processing.Compress && task.Processing.ZipCompress ? (1u << coZipCompress) : 0) |
                 (task.Processing.Verify ? (1u << coVerify) : 0) | (task.Scanning.NoWriteCache ? (1u << coNoCache) : 0)));
    std::unique_ptr<TCopyThread> worker = std::make_unique<TWinCopyThread>(rName, tName, run_.Encryption, options,
                                                   task.Transfer.TaskBufferSize, form.CopyPriority);
    worker->SetTempDir(run_.WorkDir.Path());
    worker->SetOverwrite(false);
    worker->SetVerifyDelay(unsigned(VkSettings.OtherSettings.MaxWaitTime));
    worker->SetOnProgress(form.Copy.ProgressHandler());
    QString errMsg;
    int ratio = -1;
    int result = form.Copy.WaitForCopyThread(worker, errMsg, ratio);
    if (result == 0) {
      // In place: an older copy under the final name makes way only now.
      if (dExist) {
        if (task.Sync.BakFiles) {
          int errs = 0;
          RotateZipVersions(eName, task.Sync.BakSec, run_.DestFiles, log, errs);
          c.ErrCount += errs;
        }
        int rc = DeleteExistingFileXL(eName, true);
        if (rc == 0) rc = RenameFileXL(tName, eName);
        if (rc != 0) {
          log.WriteErrorToLog(kGroup,
                              Format(QStringLiteral("Error renaming %s: \"%s\" to \"%s\""), {QStringLiteral("File"), tName, eName}),
                              rc);
          ++c.ErrCount;
          c.ErrBytes += info.Size;
          c.TotalBytes += info.Size;
          ++c.FileCount;
          return true;
        }
      }
      for (const QString& other : kProcessingExts)
        if (dName + other != eName) DeleteExistingFileXL(dName + other, true);
      int warn = 0;
      if (!task.CopyOptions.CopyNoAttributes &&
          run_.DestFiles.SetAttributesLogged(eName, int(info.Attr), true, kGroup) != 0)
        warn = 512;
      if (int rc = SetFileTimestampsXL(eName, timestamps, !task.Mode.UseArch && task.Scanning.CompareMode == 0,
                                       task.CopyOptions.CreationTime, false)) {
        log.WriteErrorToLog(6, kGroup, GetCopyErrorText(527, eName, QString()), rc);
        warn = 512;
      }
      ++c.CopyCount;
      c.CopiedBytes += info.Size;
      if (warn) ++c.WarnCount;
      QString note;
      if (task.Mode.ArchBit) {
        if (ChangeFileAttrXL(sName, faArchive, true, true) == 0) note = QStringLiteral("(A");
      }
      if (dExist) note += note.isEmpty() ? QStringLiteral("(U") : QStringLiteral(",U");
      if (ratio >= 0 && (compressed || task.Processing.ZipCompress))
        note += (note.isEmpty() ? QStringLiteral("(") : QStringLiteral(" - ")) + QString::number(ratio / 10.0, 'f', 1) +
                QStringLiteral("%)");
      else if (!note.isEmpty())
        note += QStringLiteral(")");
      QString indent;
      LogIndent(log.CurrentLogMode(), indent);
      log.WriteToLog(2, indent + Format(task.Processing.Verify ? QStringLiteral("Copied and verified: \"%s\" %s")
                                                                 : QStringLiteral("Copied: \"%s\" %s"),
                                        {rel, note}));
    } else {
      if ((result & 0xFF) == 7 || (result & 0xFF) == 112) {
        form.Copy.BuStatus = bsFull;
        if (form.ProgressWindow) form.ProgressWindow->SetStopped(true);
        log.WriteToLog(1, QStringLiteral("  *** Canceled because of full destination volume"));
      }
      const bool warning = (result & 0xF00) == 0x200;
      if (warning) {
        ++c.WarnCount;
        c.CopiedBytes += info.Size;
        ++c.CopyCount;
      } else {
        ++c.ErrCount;
        c.ErrBytes += info.Size;
      }
      if ((result & 0xFF) != 128)
        log.WriteErrorToLog(warning ? 6 : 1, kGroup, GetCopyErrorTextForFile(rel, tName, result), errMsg, QString());
      // A failed copy never leaves a file under its temporary name.
      if (tName != eName) DeleteExistingFileXL(tName, true);
      if ((result & 0xFF) == 17 && --run_.TimeOutCount <= 0 && form.ProgressWindow) {
        form.ProgressWindow->SetStopped(true);
        form.Copy.BuStatus = bsCanceled;
      }
    }
  } else if (!copy) {
    if (reason == 5 && !task.CopyOptions.CopyNoAttributes) {
      log.WriteToLog(3, Blanks(9) + attrText + QStringLiteral(" ") + srcDate + QStringLiteral(" -> ") +
                            FileAttrToStr(uint16_t(dest.Attr)) + QStringLiteral(" ") + TimestampToText(dest.DateTime));
      run_.DestFiles.SetAttributesLogged(eName, int(info.Attr), false, kGroup);
    } else if (reason == 4) {
      log.WriteErrorToLog(1, kGroup,
                          Format(QStringLiteral("File size exceeds maximum of 4GB for FAT32 destinations: \"%s\""), {rel}) +
                              QStringLiteral(" (") + SizeToText(false, info.Size) + QStringLiteral(")"),
                          QString(), QString());
      c.ErrBytes += info.Size;
      ++c.ErrCount;
    } else {
      QString a;
      if (status != 4 && task.Mode.ArchBit && (info.Attr & faArchive) &&
          ChangeFileAttrXL(sName, faArchive, true, true) == 0)
        a = QStringLiteral(" (A)");
      if (status == 4) {
        log.WriteToLog(3, Blanks(6) + Format(QStringLiteral("Skipped - archive bit not set at source: \"%s\""), {rel}));
      } else {
        const QString line = Format(QStringLiteral("File at destination is up to date: \"%s\""), {rel}) +
                             QStringLiteral(" (") + SizeToText(false, info.Size) + QStringLiteral(")") + a;
        if (log.CurrentLogMode() >= 3) {
          log.WriteToLog(3, Blanks(6) + line);
          log.WriteToLog(3, Blanks(9) + attrText + QStringLiteral(" ") + srcDate + QStringLiteral(" <-> ") +
                                TimestampToText(dest.DateTime));
        } else if (log.ActMode & pmDetails) {
          log.WriteToLog(2, QStringLiteral("      * ") + line);
        }
      }
    }
  }
  c.TotalBytes += info.Size;
  ++c.FileCount;
  (void)destBase;
  return true;
}
