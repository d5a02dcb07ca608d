#include "tools/restore_ftp.h"

#include <memory>

#include "backup/backup_form.h"
#include "engine/capped_stream.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "engine/formats/aes_stream.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_connection.h"
#include "engine/net/ftp_copy_threads.h"
#include "engine/net/ftp_paths.h"
#include "engine/net/ftp_set_switch.h"
#include "engine/net/net_text.h"
#include "foundation/file_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/path_at.h"
#include "platform/power_actions.h"
#include "platform/volumes.h"
#include "platform/win_file_types.h"
#include "program/program_folders.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/destination_info.h"
#include "run/drive_ids.h"
#include "run/run_log.h"
#include "run/run_texts.h"
#include "task/status_view.h"
#include "tools/backup_listing.h"
#include "tools/file_confirmation.h"
#include "tools/restore_task.h"

namespace {

const QString kGroup = QStringLiteral("R");
constexpr int kDisplayWidth = 50;

QString LowerExt(const QString& name) { return ExtractFileExt(name).toLower(); }

QString WithoutSlash(const QString& rel) { return rel.endsWith(QLatin1Char('/')) ? rel.chopped(1) : rel; }

// "/a/b" for the server folder Rel below Root ("/a/"); Root without its "/" for none.
QString RemotePath(const QString& root, const QString& rel) {
  return rel.isEmpty() ? RemoveFtpPathDelimiter(root) : AddFtpPathDelimiter(root) + rel;
}

// The server folder above Dir ("/a/b" -> "/a"; "/a" -> "/").
QString RemoteParent(const QString& dir) {
  const QString d = RemoveFtpPathDelimiter(dir);
  const qsizetype at = d.lastIndexOf(QLatin1Char('/'));
  return at <= 0 ? QStringLiteral("/") : d.left(at);
}

// The listing's time of an entry in Unix seconds: UTC, or the local time
// as it stands when the listing gave none.
int64_t ListedTime(const TFtpFileInfo& info) {
  return DateTimeToUnixTime(info.FModifiedDateGMT >= 0.1 ? info.FModifiedDateGMT : info.FModifiedDate);
}

int64_t LocalToUnixTime(TDateTime local) {
  FILETIME ft;
  LocalDateTimeToFileTime(local, ft);
  return FileTimeToUnixTime(ft);
}

}  // namespace

// The restore's download worker: it hands its header time over before it
// signals its end, so the caller reads it while the worker is freed.
class TFtpRestoreThread final : public TReadFtpThread {
 public:
  using TReadFtpThread::TReadFtpThread;
  std::shared_ptr<uint32_t> ModTimeOut = std::make_shared<uint32_t>(0);

 protected:
  void FinishThread(int result) override {
    *ModTimeOut = FModTime;
    TReadFtpThread::FinishThread(result);
  }
};

// ---------------------------------------------------------------- the scan

TRestoreFtpScan::TRestoreFtpScan(const TVkSettings& prefs, TExtFtp& ftp) : TRestoreScan(prefs), ftp_(ftp) {}

bool TRestoreFtpScan::Halted() const { return Status && Status->Stopped(); }

void TRestoreFtpScan::Refuse(const QString& text, TFileTransferList& list) {
  Errors << text;
  list.AddError(text);
}

bool TRestoreFtpScan::Takes(const QString& serverName, const QString& name, int64_t& time, bool exact,
                            const QString& dest, TScanCounters& counters) {
  if (!RFilter.MatchesFilter(name) || !MatchesAge(Age, time)) return false;
  ++counters.Matched;
  if (OverwriteRule == orAll) return true;
  TFileInfo info;
  if (!GetFileInfoXL(dest, info)) return true;
  if (OverwriteRule == orNewer && !exact) {
    // The listing's minute in the server's zone decides nothing: only the
    // exact time may replace a file.
    const TDateTime utc = ftp_.GetModTime(ftp_.MakeQuotedPath(ftp_.ModifyName(serverName)), true);
    if (utc < 1) {
      ++counters.Existing;
      Notes << QStringLiteral("      ") +
                   Format(Tr("Not replaced, the time of the file on the FTP server is not known exactly: \"%s\""),
                          {dest});
      return false;
    }
    time = DateTimeToUnixTime(utc);
  }
  if (!OverwriteRuleTakes(OverwriteRule, true, time, FileTimeToUnixTime(info.FileTime), std::max(DeltaTime, 1),
                          DstIgnore)) {
    ++counters.Existing;
    return false;
  }
  return true;
}

void TRestoreFtpScan::ScanFtpTree(const QString& localRoot, const QString& localRel, TScanCounters& counters,
                                  TFileTransferList& list, bool linksAllowed, const QString& remoteRel) {
  if (Halted()) return;
  const QString root = IncludeTrailingPathDelimiter(localRoot);
  const QString folder = root + localRel;
  const QString remote = remoteBase_.isEmpty() ? remoteRel
                         : remoteRel.isEmpty() ? remoteBase_
                                               : remoteBase_ + QLatin1Char('/') + remoteRel;
  int dirIndex;
  if (remoteRel.isEmpty()) {
    list.AddItem(FtpDir, ftRoot, QString(), root, Now(), 0);
    dirIndex = list.AddAndSelectItem(QStringLiteral("./"), ftDir, remote, folder, Now(), faDirectory);
  } else {
    const QString name = remoteRel.mid(remoteRel.lastIndexOf(QLatin1Char('/')) + 1);
    if (!ftp_.ChangeToDir(name)) {
      Refuse(Tr("Error changing to subdirectory on FTP server: ") + remote + QStringLiteral(" (") +
                 ftp_.IndyError() + QLatin1Char(')'),
             list);
      return;
    }
    if (counters.Added == 0) list.AddItem(ShortenPath(remoteRel, kDisplayWidth), ftSubRoot, remote, folder, Now(), 0);
    dirIndex = list.AddAndSelectItem(QStringLiteral("./") + WithoutSlash(localRel), ftDir, remote, folder, Now(),
                                     faDirectory);
  }
  if (Status) Status->SetStatus(localRel);

  TFileList files;
  TDirectoryList dirs;
  if (!ftp_.GetFileList(files) || !ftp_.GetDirList(dirs))
    Refuse(Format(Tr("Error reading directory on FTP server: \"%s\""), {RemotePath(QStringLiteral("/"), remote)}) +
               QStringLiteral(" (") + ftp_.IndyError() + QLatin1Char(')'),
           list);
  for (const QString& bad : ftp_.RefusedNames())
    Refuse(Format(Tr("Not restored, the FTP server listed no plain file name: \"%s\""),
                  {ShowControlChars(bad)}),
           list);
  // The listing's times are exact when they came as UTC (MLSD).
  const bool exact = ftp_.CanUseMLS();
  for (int i = 0; i < files.Count() && !Halted(); ++i) {
    const QString stored = files.Strings(i);
    const TFtpFileInfo& info = *files.Objects(i);
    if (stored.compare(kTimeStampFileName, Qt::CaseInsensitive) == 0) continue;
    const bool linkFile = IsLinkInfoFile(stored);
    if (linkFile && !linksAllowed) continue;
    QString name = stored;
    bool compressed = false, zip = false, encrypted = false;
    const QString ext = LowerExt(stored);
    if (!linkFile && ExamineGz && (ext == QLatin1String(".gz") || ext == QLatin1String(".gze"))) {
      compressed = true;
      encrypted = ext == QLatin1String(".gze");
      name = RemoveFileExt(stored);
    } else if (!linkFile && ExamineZip && ext == QLatin1String(".zip")) {
      compressed = zip = true;
      name = RemoveFileExt(stored);
    } else if (!linkFile && ext == QLatin1String(".enc")) {
      encrypted = true;
      name = RemoveFileExt(stored);
    }
    if (!IsSafeRestoredName(name)) continue;  // ".gz" alone names nothing
    const QString dest = folder + name;
    int64_t time = ListedTime(info);
    if (!IsInDir(root, dest) || !Takes(stored, name, time, exact, dest, counters)) continue;
    list.AddItem(name, linkFile ? ftLink : ftFile, stored, dest, UnixToLocalTime(time), 0, 0, info.FSize,
                 info.FSize, compressed, zip, encrypted, true);
    ++counters.Added;
    RunHost::current().pump();
  }
  if (Status) Status->SetInfo(Tr("Found: ") + CountText(Tr("No files"), Tr("1 file"), Tr("%u files"),
                                                        counters.Added, true));
  if (dirIndex == list.Count() - 1) list.SetFileType(dirIndex, ftEmpty);
  QStringList subfolders;
  for (int i = 0; i < dirs.Count(); ++i) subfolders << dirs.Strings(i);
  for (const QString& name : subfolders) {
    if (Halted()) break;
    try {
      ScanFtpTree(localRoot, localRel + name + QLatin1Char('/'), counters, list, linksAllowed,
                  remoteRel.isEmpty() ? name : remoteRel + QLatin1Char('/') + name);
    } catch (...) {
      if (!remoteRel.isEmpty()) ftp_.ChangeOneDirUp();
      throw;
    }
  }
  if (!remoteRel.isEmpty()) {
    ftp_.ChangeOneDirUp();
    list.AddItem(remoteRel.mid(remoteRel.lastIndexOf(QLatin1Char('/')) + 1), ftDirUp, remote, folder, Now(), 0);
  }
}

int TRestoreFtpScan::ResolveFtpTargets(const QString& remoteDir, bool toSource, const QString& destDir,
                                       const QString& driveIdent, bool linksAllowed, TScanCounters& counters,
                                       TFileTransferList& list, QString& targets) {
  targets.clear();
  remoteBase_.clear();
  if (!toSource) {
    const QString target = IncludeTrailingPathDelimiter(destDir);
    targets = target;
    ScanFtpTree(target, QString(), counters, list, linksAllowed && HoldsSymbolicLinks(target));
    return 1;
  }
  const QString ident = DriveIdPattern(driveIdent);
  const QString r = AddFtpPathDelimiter(AddFtpLeadingDelimiter(remoteDir));
  QString target = DriveFolderTarget(r, ident, RootDir);
  if (!target.isEmpty()) {
    target = IncludeTrailingPathDelimiter(target);
    list.AddItem(QStringLiteral("=> ") + target, ftTarget, QString(), QString(), Now(), 0);
    targets = target;
    ScanFtpTree(target, QString(), counters, list, linksAllowed && HoldsSymbolicLinks(target));
    return 1;
  }
  TDirectoryList dirs;
  if (!ftp_.GetDirList(dirs)) return 0;
  QStringList drives;
  for (int i = 0; i < dirs.Count(); ++i) drives << dirs.Strings(i);
  int count = 0;
  QStringList roots;
  for (const QString& name : drives) {
    if (Halted()) break;
    const QString drive = DriveFolderRoot(name, ident, RootDir);
    if (drive.isEmpty() || !ftp_.ChangeToDir(name)) continue;
    list.AddItem(QStringLiteral("=> ") + drive, ftTarget, name, QString(), Now(), 0);
    remoteBase_ = name;
    try {
      ScanFtpTree(drive, QString(), counters, list, linksAllowed && HoldsSymbolicLinks(drive));
    } catch (...) {
      remoteBase_.clear();
      ftp_.ChangeOneDirUp();
      throw;
    }
    remoteBase_.clear();
    ftp_.ChangeOneDirUp();
    roots << drive;
    ++count;
  }
  targets = roots.join(QStringLiteral(", "));
  return count;
}

// ---------------------------------------------------------------- the copy stage

TRestoreFtpCopy::TRestoreFtpCopy(const TVkSettings& prefs, TRunLog& log, TExtFtp& ftp)
    : TRestoreCopy(prefs, log), ftp_(ftp) {}

int TRestoreFtpCopy::RunFtpCopyThread(std::unique_ptr<TReadFtpThread> worker, QString& errText, uint32_t& modTime) {
  modTime = 0;
  std::shared_ptr<uint32_t> time;
  if (auto* own = dynamic_cast<TFtpRestoreThread*>(worker.get())) time = own->ModTimeOut;
  worker->SetOnProgress(Copy.ProgressHandler());
  Copy.LastCount = 0;
  Copy.CopySpeed = 0;
  std::unique_ptr<TCopyThread> base = std::move(worker);
  QString sysText;
  const int result = Copy.WaitForFtpThread(base, sysText);
  if (result == 0) {
    errText.clear();
    if (time) modTime = *time;
  } else {
    errText = ftp_.IndyError();
    if (!sysText.isEmpty()) errText = sysText + QStringLiteral(" - ") + errText;
  }
  return result;
}

bool TRestoreFtpCopy::EnterFolder(const QString& dir) {
  if (dir == current_) return true;
  if (!ftp_.ChangeToDir(dir)) return false;
  current_ = dir;
  log_.WriteToLog(3, QStringLiteral("   => ") + Format(Tr("Current FTP directory: \"%s\""), {dir}));
  return true;
}

void TRestoreFtpCopy::LoseConnection() {
  lost_ = true;
  stopped_ = true;
  if (Progress) Progress->WriteStatus(1, Tr("FTP connection lost!"));
}

bool TRestoreFtpCopy::Reconnect(bool asError, int& errors) {
  bool ok = ftp_.Connected();
  if (!ok) {
    current_.clear();
    ok = ftp_.ReConnect(wanted_, false, false);
  }
  if (ok && EnterFolder(wanted_)) return true;
  LoseConnection();
  if (asError) {
    ++errors;
    log_.WriteErrorToLog(kGroup, Tr("FTP connection lost!"), ftp_.IndyError(), QString());
  } else {
    log_.WriteToLog(1, QStringLiteral("  *** ") + Tr("FTP connection lost!"));
  }
  return false;
}

bool TRestoreFtpCopy::CreateLinkFromFtpFile(const QString& remoteFile, const QString& linkPath) {
  TCappedStream data(std::make_unique<TMemoryStream>(), kMaxFtpLinkFile);
  const int64_t listed = ftp_.GetSize(remoteFile);
  int rc = listed > kMaxFtpLinkFile ? 1 : ftp_.Fill(remoteFile, data);
  if (rc == 0 && data.Exceeded()) rc = 1;
  if (rc != 0) {
    const QString why = listed > kMaxFtpLinkFile || data.Exceeded()
                            ? Format(Tr("The link file is larger than %s bytes"), {QString::number(kMaxFtpLinkFile)})
                            : ftp_.IndyError();
    log_.WriteErrorToLog(kGroup, Format(Tr("File not found: \"%s\""), {remoteFile}), why, QString());
    return false;
  }
  QByteArray bytes(int(data.Size()), '\0');
  data.SetPosition(0);
  data.Read(bytes.data(), bytes.size());
  // Line 1 is a comment: a file of one line names no link.
  const qsizetype eol = bytes.indexOf('\n');
  if (eol < 0 || bytes.mid(eol + 1).trimmed().isEmpty()) return false;
  linkData_.emplace_back(bytes, linkPath);
  return true;
}

int TRestoreFtpCopy::RestoreFtpFile(TFileTransferInfo& e, QString& errText) {
  int result = 0;
  QString prompt = Tr("To restore encrypted file:\n%s\nrequires a password!");
  if (!PathIsSafe(e.FDest, e.FSource)) return int(sevError) + int(errCreate);
  ForceDirectoriesXL(ExtractFileDir(e.FDest));
  bool plainRetry = false;
  for (;;) {
    result = 0;
    errText.clear();
    const bool decrypt = (e.Encrypted || wrongPwd_) && !plainRetry;
    if (decrypt) {
      if (CryptPwd.isEmpty()) {
        if (!AskPassword(prompt, e.FDest, result)) {
          if (result != kRestoreSkipped) errText = Tr("The file is encrypted and no password was given");
          return result;
        }
        if (CryptPwd.isEmpty() && e.Encrypted) {
          // An empty answer: the file is copied as stored, under the stored file's extension.
          decryption_.reset();
          e.FDest += e.ZipCompressed ? QStringLiteral(".zip")
                     : e.Compressed  ? QStringLiteral(".gze")
                                     : QStringLiteral(".enc");
          e.Encrypted = e.Compressed = e.ZipCompressed = false;
        }
      }
      if (!CryptPwd.isEmpty() && !decryption_)
        decryption_ = std::make_shared<TEncryption>(CryptPwd.toUtf8(), KeyModeOfPassword(CryptPwd),
                                                    prefs_.CopySettings.BufferSize);
      // A prompt may have kept the connection idle for long.
      int none = 0;
      if (!Reconnect(false, none)) return kRestoreSkipped;
    }
    const QString size = SizeToText(false, e.USize, prefs_.LogSettings);
    if (Progress) {
      Progress->SetPrompt(e.FDest + QStringLiteral(" (") + size + QStringLiteral(")"));
      Progress->SetAction(acFtpRead);
    }
    if (log_.CurrentLogMode() > 2) {
      QString existing = Tr("not present");
      if (FileExistsXL(e.FDest, false)) existing = TimestampToText(FileAgeXL(e.FDest, false));
      log_.WriteToLog(3, QStringLiteral("         ") + TimestampToText(e.FTimeStamp) +
                             (existing == Tr("not present") ? QStringLiteral(" -> ") : QStringLiteral(" ")) +
                             existing);
    }
    auto worker = std::make_unique<TFtpRestoreThread>(
        ftp_, e.FSource, e.FDest, e.FSize, decrypt ? decryption_ : nullptr,
        e.Compressed, e.ZipCompressed, prefs_.CopySettings.BufferSize);
    uint32_t modTime = 0;
    result = RunFtpCopyThread(std::move(worker), errText, modTime);
    if (CopyErrorNumber(result) == errDecrypt && !e.Encrypted && wrongPwd_ && !plainRetry) {
      // After a wrong password every file is tried with it first: this one is not encrypted.
      plainRetry = true;
      continue;
    }
    if (CopyErrorNumber(result) == errDecrypt && e.Encrypted) {
      CryptPwd.clear();
      decryption_.reset();
      wrongPwd_ = true;
      prompt = Tr("The password entered for\n%s\nis invalid! Please try again!");
      if (!DefPwd.isEmpty() || !Prompts || !Prompts->CanAsk()) break;
      continue;
    }
    if (result == 0) {
      int64_t unix = modTime;
      if (unix == 0 && !exact_) {
        // The listing's minute is not the file's time: the server's is.
        const TDateTime utc = ftp_.GetModTime(ftp_.MakeQuotedPath(ftp_.ModifyName(e.FSource)), true);
        if (utc >= 1) unix = DateTimeToUnixTime(utc);
      }
      if (unix == 0) unix = LocalToUnixTime(e.FTimeStamp);
      TFileTimestamps ts;
      ts.Valid = true;
      ts.LastWriteTime = UnixTimespecToFileTime(unix, 0);
      ts.LastAccessTime = ts.LastWriteTime;
      ts.CreationTime = ts.LastWriteTime;
      if (const int rc = SetFileTimestampsXL(e.FDest, ts, false, false, false)) {
        result = cwTimestampWarning;
        errText = SystemErrorMessage(rc);
      } else if (Options.ResetArchiveBit) {
        if (const int rc2 = ChangeFileAttrXL(e.FDest, faArchive, true, false)) {
          result = cwAttrWarning;
          errText = SystemErrorMessage(rc2);
        } else {
          e.FAttr &= ~faArchive;
        }
      }
    }
    break;
  }
  return result;
}

void TRestoreFtpCopy::RestoreFtpFileList(TFileTransferList& list, int& restored, int& warnings, int& errors) {
  decryption_.reset();
  linkData_.clear();
  stopped_ = lost_ = wrongPwd_ = false;
  Copy.BuStatus = bsOK;
  Copy.Progress = Progress;
  Copy.StartTick = Copy.Host().tickMs();
  exact_ = ftp_.CanUseMLS();
  ftpRoot_ = AddFtpPathDelimiter(ftp_.GetCurrentDir());
  wanted_ = current_ = RemoveFtpPathDelimiter(ftpRoot_).isEmpty() ? QStringLiteral("/")
                                                                  : RemoveFtpPathDelimiter(ftpRoot_);
  log_.WriteToLog(3, QStringLiteral("   => ") + Format(Tr("FTP root directory: \"%s\""), {ftpRoot_}));
  const int total = list.SelectedFileCount();

  for (int i = 0; i < list.Count() && !Stopped(); ++i) {
    TFileTransferInfo& e = list.GetFileTransferInfo(i);
    switch (e.FType) {
      case ftRoot:
        if (!e.FDest.isEmpty()) OpenRoot(e.FDest);
        break;
      case ftTarget:
        wanted_ = RemotePath(ftpRoot_, e.FSource);
        break;
      case ftDirUp:
        wanted_ = RemoteParent(wanted_);
        break;
      case ftDir:
      case ftEmpty:
        // The folder's place on the server counts also when it is not restored.
        wanted_ = RemotePath(ftpRoot_, e.FSource);
        if (!e.IsSelected || (e.FType == ftEmpty && !Options.EmptyDirs)) break;
        if (PathIsSafe(e.FDest, e.FSource) && !DirectoryExistsXL(e.FDest, false) && !ForceDirectoriesXL(e.FDest))
          log_.WriteErrorToLog(kGroup, Format(Tr("Error creating directory: \"%s\""), {e.FDest}),
                               LastSystemErrorText(), QString());
        break;
      case ftLink:
        if (!e.IsSelected) break;
        ++restored;
        if (!EnterFolder(wanted_) && !Reconnect(true, errors)) break;
        if (!CreateLinkFromFtpFile(e.FSource, LinkPathOf(e.FDest))) ++errors;
        break;
      case ftFile: {
        if (!e.IsSelected) break;
        QString errText;
        int result;
        if (!EnterFolder(wanted_)) {
          result = int(sevError) + int(errFtpRead);
          errText = Tr("Error changing to subdirectory on FTP server: ") + wanted_ + QStringLiteral(" - ") +
                    ftp_.IndyError();
        } else {
          result = RestoreFtpFile(e, errText);
        }
        if (lost_) {
          // The connection went before the transfer: nothing was written.
          CountFileResult(e, kRestoreSkipped, errText, restored, warnings, errors);
          break;
        }
        CountFileResult(e, result, errText, restored, warnings, errors);
        ShowCounts(restored, warnings, errors, total);
        if (Stopped()) break;
        // A transfer that failed may have left the client without a connection.
        if (result != 0 && result != kRestoreSkipped && !ftp_.Connected()) Reconnect(true, errors);
        break;
      }
      default:
        break;
    }
  }
  // Links last, so that no file of the stage is written through one; the
  // folders keep the times they got (the server's are not those of the source).
  if (!Stopped())
    for (const auto& [data, path] : linkData_)
      // The link itself may be there from an earlier restore: only its folders must be real.
      if (!PathIsSafe(ExtractFileDir(path), path) || !CreateLinkFromText(data, path)) ++errors;
  tree_.reset();
  root_.clear();
}

// ---------------------------------------------------------------- the run

namespace {

void CloseQuietly(TExtFtp& ftp) {
  try {
    ftp.Disconnect();
  } catch (const std::exception&) {
  }
}

}  // namespace

int TFtpRestore::MissingDestination() const {
  // An absent medium or a mount point with nothing mounted is no destination.
  if (task_.Origin) return 0;
  return task_.Dest.isEmpty() || GetDriveKind(IncludeTrailingPathDelimiter(task_.Dest)) == DRIVE_NO_ROOT_DIR ? 2 : 0;
}

TBuResult TFtpRestore::RunFtpRestore(bool prompt, bool quiet, int& notFound, int wtDel) {
  notFound = MissingDestination();
  if (notFound != 0) return brError;
  // A restore changes nothing on the server: a missing folder is not made.
  std::unique_ptr<TExtFtp> ftp;
  if (!OpenFtpConnection(ToolFtpContext(form_.Prefs, quiet ? nullptr : form_.Prompts, false), task_.FtpPar, ftp)) {
    notFound = 1;
    return brError;
  }
  return RunFtpRestore(*ftp, prompt, quiet, notFound, wtDel);
}

TBuResult TFtpRestore::RunFtpRestore(TExtFtp& ftp, bool prompt, bool quiet, int& notFound, int wtDel) {
  Counts = TRestoreCounts();
  Status.clear();
  Summary.clear();
  ErrorFlag = false;
  notFound = MissingDestination();
  if (notFound != 0) {
    CloseQuietly(ftp);
    return brError;
  }
  const TFtpParams& par = task_.FtpPar;
  const bool origin = task_.Origin;
  const QString dest = origin ? QString() : IncludeTrailingPathDelimiter(task_.Dest);
  const QString remoteDir = AddFtpLeadingDelimiter(par.Directory);
  const QString caption = Tr("Restore files");
  Prompter* const prompts = prompt ? form_.Prompts : nullptr;
  const int wait = quiet ? -wtDel : prompt ? 0 : wtDel;

  TRestoreReport report(form_, task_);
  report.ShowLog = ShowLog;
  report.SetExitCode(ecSuccess);
  TPowerInhibitor awake;
  awake.Acquire(QStringLiteral("sleep:idle"), caption);

  TRestoreFtpScan scan(form_.Prefs, ftp);
  // What a killed backup left on the server: uploads that never became
  // complete go, a switch of archives that had begun is completed.
  if (FinishFtpJournals(ftp, FtpJournalDir(), FtpJournalKey(par.Host, par.Port, ftp.Username)) != 0)
    scan.Errors << Tr("Unfinished uploads of an earlier run remain on the FTP server");
  SetUpRestoreScan(scan, task_);
  scan.RootDir = RootDir;
  scan.FtpDir = par.Directory;
  StatusView* const status = quiet ? nullptr : form_.StatusWindow;
  scan.Status = status;
  const QString filterText = FilterDescription(scan.RFilter);
  if (status && RestoreWindow) RestoreWindow(false);
  if (status) status->ShowStatus(Tr("Scanning directories"), QString(), true, 10);

  TFileTransferList list;
  TScanCounters counters;
  QString targets;
  int targetCount = 0;
  try {
    targetCount = scan.ResolveFtpTargets(remoteDir, origin, dest, task_.DriveId, task_.Links, counters, list, targets);
  } catch (const std::exception& e) {
    scan.Errors << Tr("Unexpected error") + QStringLiteral(" (") + QString::fromLocal8Bit(e.what()) +
                       QStringLiteral(")");
  }
  bool stopped = false;
  if (status) {
    if (!status->Stopped()) RunHost::current().pumpWaiting(1000);
    stopped = status->Stopped();
    status->Close();
    if (stopped) report.SetExitCode(ecCanceled);
    if (RestoreWindow) RestoreWindow(true);
  }
  // Whether the scan's connection was secured, before it is closed.
  const bool tls = ftp.TlsActive();
  CloseQuietly(ftp);
  if (stopped) return brError;

  const QString firstTarget = targets.section(QStringLiteral(", "), 0, 0);
  if (targetCount > 0 && task_.Links) {
    for (const QString& text : LackedRestoreOptions(task_, firstTarget, true)) {
      if (prompts) prompts->ShowText(caption, text, 0);
      form_.Log.WriteToLog(2, QStringLiteral("  *** ") + text);
    }
  }

  // Whether to go on.
  bool goOn = false;
  bool failed = false;
  QString statusText;
  const QString destText = origin ? Tr("to source directory") + QStringLiteral(" (") + targets + QStringLiteral(")")
                                  : Tr("to: ") + dest;
  if (targetCount == 0) {
    statusText = Tr("No information found to which source the files are to be restored!");
    failed = true;
    if (prompts) prompts->ShowText(caption, statusText, 0);
  } else if (counters.Added == 0) {
    statusText = Tr("No matching files for Restore found!");
    if (prompts) prompts->ShowText(caption, NothingToRestoreText(counters.Existing, task_.Overwrite), 0);
  } else if (prompt && Confirm) {
    TConfirmRequest request =
        RestoreConfirmRequest(task_, origin, targets, dest, scan.Age.Text, filterText, counters.Added);
    request.Mode = cmRestore;
    request.Context = cmNone;
    request.Source = GetFtpUrl(par);
    goOn = Confirm->ConfirmFileSelection(request, list);
    statusText = goOn ? QString() : Tr("Canceled by user");
  } else {
    goOn = true;
    for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);
  }

  report.Begin();
  if (par.SecureMode > 0) {
    if (tls) {
      report.Line(2, QStringLiteral("      => ") + Tr("Using secure connection (TLS)"));
    } else {
      const QString text = Tr("Requested secure connection is not available%son connection with \"%s\"!");
      form_.Log.WriteToLog(1, QStringLiteral("  *** ") + Format(text, {QStringLiteral(" "), par.Host}));
      report.MailLine(QStringLiteral("  *** ") + Format(text, {QStringLiteral("\n"), par.Host}));
    }
  }
  report.Line(1, QStringLiteral("  ") + Tr("From: ") + MakeFtpUrl(par, remoteDir) + QStringLiteral(" ") + destText,
              true);
  report.Line(1, QStringLiteral("  ") + Tr("Selection: ") + scan.Age.Text +
                     (scan.RFilter.GetMode() == fmOff ? QString() : QStringLiteral(" [") + filterText + QStringLiteral("]")));
  // What the scan could not take: listed names that are no file names,
  // folders it could not enter. Each is a file or folder not restored.
  for (const QString& text : scan.Errors) form_.Log.WriteErrorToLog(QStringLiteral("R"), text);
  for (const QString& text : scan.Notes) form_.Log.WriteToLog(1, text);
  const int scanErrors = int(scan.Errors.size());

  int answer = 0;
  if (!goOn) {
    report.EndEarly(statusText, !failed, failed ? 0 : scanErrors);
    if (failed) report.SetExitCode(ecSourceNotAvailable);
  } else if (origin || report.MakeDestination(dest, prompts)) {
    TRestoreFtpCopy copy(form_.Prefs, form_.Log, ftp);
    ProgressView* const progress = form_.ProgressWindow;
    SetUpRestoreCopy(copy, task_, progress, prompts);
    if (progress)
      progress->ShowProgress(&copy, report.TaskText, Tr("Destination"), origin ? Tr("to source directory") : dest,
                             ProgressOption(poAction) | ProgressOption(poPause), RsAction, wait, false);
    if (!ftp.DoConnect(std::max(par.ConnAttempts, 1), false) || !ftp.ChangeToDir(remoteDir)) {
      // Nothing is created on the server by a restore: the folder was there at the scan.
      if (progress) progress->Terminate();
      const QString text = Tr("Connection to FTP server failed");
      report.Line(1, QStringLiteral("  *** ") + text + QStringLiteral(" (") + ftp.IndyError() + QStringLiteral(")"));
      report.Status = text;
      report.MailText = QStringLiteral("  *** ") + text;
      report.SetExitCode(ecSourceNotAvailable);
    } else {
      QString failure;
      try {
        copy.RestoreFtpFileList(list, Counts.Restored, Counts.Warnings, Counts.Errors);
        Counts.Skipped = copy.Skipped;
        // Not the user's cancel: the files after it are missing.
        if (copy.ConnectionLost()) failure = Tr("FTP connection lost!");
      } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
        if (failure.isEmpty()) failure = Tr("Unknown FTP errror");
      }
      if (!failure.isEmpty()) {
        // The run failed as a whole: only the files that came back count.
        Counts.Restored = std::max(0, Counts.Restored - std::max(0, Counts.Errors));
        Counts.Errors = -1;
      } else {
        Counts.ScanErrors = scanErrors;
      }
      const QString page = failure + QStringLiteral(" - ") + Format(Tr("%u files restored"), {Counts.Restored});
      answer = report.Finish(Counts, copy.Stopped() || (progress && progress->Stopped()), false, page, failure, wait);
      if (!(answer & srShowLog) && RestoreWindow) RestoreWindow(true);
      CloseQuietly(ftp);
    }
  }
  report.Send(prompt);
  Status = report.Status;
  Summary = report.Summary;
  ErrorFlag = report.ErrorFlag;
  return answer == 0 ? brOK : StatusToBuResult(answer);
}
