// The verify run over a backup on an FTP server: separated files only, read
// from the server and compared with their references on a local disk.
#include <QHash>

#include <functional>

#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/formats/aes_stream.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_connection.h"
#include "engine/net/ftp_copy_threads.h"
#include "engine/net/ftp_file_list.h"
#include "engine/net/ftp_paths.h"
#include "engine/net/ftp_set_switch.h"
#include "foundation/file_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/destination_info.h"
#include "run/drive_ids.h"
#include "run/report_mail.h"
#include "run/run_log.h"
#include "tools/backup_listing.h"
#include "tools/ftp_listing_notes.h"
#include "tools/restore_scan.h"
#include "tools/verify_run.h"

namespace {

const QString kGroup = QStringLiteral("V");

// Servers may change the case of names, so the comparison ignores it. Both passes leave this file
// out of the comparison, and it does not count as a file held by its folder.
bool IsTimeStampName(const QString& name) {
  return name.compare(QLatin1String("$TimeStamp.vku"), Qt::CaseInsensitive) == 0;
}

// The entry's time as Unix seconds: UTC, or local when the listing had none.
int64_t EntryTime(const TFtpFileInfo& info) {
  return DateTimeToUnixTime(info.FModifiedDateGMT >= 0.1 ? info.FModifiedDateGMT : info.FModifiedDate);
}

}  // namespace

// Works out from the stored name which reference file it stands for and how it must be read. With
// UnCompress, "a.txt.gz" gives "a.txt" as compressed, and a ".gze" file is encrypted as well,
// whatever NoDecrypt says. "report.doc.enc" gives "report.doc" unless NoDecrypt is set. A name
// that is nothing but ".enc" leaves an empty reference, and the result is false.
bool TVerifyRun::FtpReference(const QString& name, QString& refName, bool& compressed, bool& zip,
                              bool& encrypted) const {
  const QString lower = name.toLower();
  refName = UserFileNameOf(name);
  compressed = zip = encrypted = false;
  if (refName.size() != name.size()) {
    // A plain copy of the user's, stored under a name of its own.
  } else if (task_.UnCompress && (lower.endsWith(QLatin1String(".gz")) || lower.endsWith(QLatin1String(".gze")) ||
                           lower.endsWith(QLatin1String(".zip")))) {
    compressed = true;
    zip = lower.endsWith(QLatin1String(".zip"));
    encrypted = lower.endsWith(QLatin1String(".gze"));
    refName = RemoveFileExt(name);
  } else if (lower.endsWith(QLatin1String(".enc")) && !task_.NoDecrypt) {
    encrypted = true;
    refName = name.chopped(4);
  }
  return !refName.isEmpty();
}

// The set is shared by the counting pass and the walk and is keyed by the server folder, so a
// folder failing in both adds one error, not two.
void TVerifyRun::FtpListingFailed(TVerifyCounts& counts) {
  // Said once per folder, whichever pass met it first.
  const QString folder = ftp_->ServerDir();
  if (unlistedFtp_.contains(folder)) return;
  unlistedFtp_.insert(folder);
  log_.WriteErrorToLog(1, kGroup, Format(Tr("Error reading directory on FTP server: \"%s\""), {folder}),
                       ftp_->IndyError(), QString());
  ++counts.Errors;
}

// Called after the folder listings of both passes and after the walk's files, which puts the retry
// lines next to what caused them in the log.
void TVerifyRun::LogFtpRetries() {
  for (const QString& error : ftp_->TakeRetries())
    log_.WriteToLog(1, QStringLiteral("      => ") + FtpRetryText(error));
}

// Recursive counting pass that moves the connection through the tree. An empty ftpFolder is the
// folder the connection is already in; otherwise only the last part of the path is opened, as the
// parent is current. The ChangeOneDirUp at the end undoes that step, so the caller finds its own
// folder again.
void TVerifyRun::CountFtpEntries(const QString& ftpFolder, int& count) {
  TExtFtp& ftp = *ftp_;
  if (!ftpFolder.isEmpty() && !ftp.ChangeToDir(ExtractFtpFileName(QStringLiteral("/"), ftpFolder), TFtpName::Listed))
    return;  // the walk says so
  TFileList files;
  TDirectoryList dirs;
  const bool listed = ftp.GetFileList(files) && ftp.GetDirList(dirs);
  LogFtpRetries();
  if (!listed) {
    FtpListingFailed(Counts);
    // A partial listing is dropped here and counts nothing; CountFtpTree makes up for it. The
    // walk, in contrast, still verifies what it did get.
    files.Clear();
    dirs.Clear();
  }
  QStringList leftOut;
  const std::vector<bool> newest = NewestOfLocalName(files, leftOut);
  for (int i = 0; i < files.Count(); ++i) {
    if (!newest[size_t(i)]) continue;
    const QString& name = files.Strings(i);
    QString ref;
    bool compressed, zip, encrypted;
    if (!IsSafeRestoredName(name) || IsTimeStampName(name) || !FtpReference(name, ref, compressed, zip, encrypted))
      continue;
    // The same age and name tests as in the walk, with the filter applied to the reference name:
    // "a.txt.gz" is matched as "a.txt" when compressed files are examined.
    if (MatchesAge(Age, EntryTime(*files.Objects(i))) && RFilter.MatchesFilter(ref)) ++count;
  }
  for (int i = 0; i < dirs.Count(); ++i)
    if (IsSafeRestoredName(dirs.Strings(i)))
      CountFtpEntries(AddFtpPathDelimiter(ftpFolder) + dirs.Objects(i)->FFileName, count);
  Pump();
  if (!ftpFolder.isEmpty()) ftp.ChangeOneDirUp();
}

// The callers skip the walk when this returns 0. If no file was counted but a folder failed during
// this count, the result is 1 instead, and the walk still runs.
int TVerifyRun::CountFtpTree() {
  if (Progress) Progress->SetStepProgress(0);
  int count = 0;
  const qsizetype failed = unlistedFtp_.size();
  CountFtpEntries(QString(), count);
  // A folder that could not be counted may still hold files: the walk goes on.
  return unlistedFtp_.size() > failed ? std::max(count, 1) : count;
}

// Takes over the thread, waits for it and returns its code. The counters are cleared first so that
// the speed of the previous file does not carry over, and the error text is read only after the
// wait, when the transfer has set it.
int TVerifyRun::RunFtpCompareThread(std::unique_ptr<TCopyThread> thread, QString& errText) {
  thread->SetOnProgress(Copy.ProgressHandler());
  Copy.LastCount = 0;
  Copy.CopySpeed = 0;
  int ratio = 0;
  QString systemText;
  const int code = Copy.WaitForCopyThread(thread, systemText, ratio);
  errText = ftp_->IndyError();
  return code;
}

bool TVerifyRun::FtpConnectionKept(const QString& dir, TVerifyCounts& counts) {
  if (ftp_->ReConnect(dir, true, true)) return true;
  const QString text = Tr("FTP connection lost!");
  if (Progress) Progress->WriteStatus(2, text);
  log_.WriteErrorToLog(1, kGroup, text, ftp_->IndyError(), QString());
  // A lost connection is an error of the run, never a user's cancel.
  ++counts.Errors;
  return false;
}

// Compares one file, repeating the attempt while encryption is unclear. Take an encrypted zip read
// without a key: the first compare gives errDecrypt, ZipEnc is set, and the second round prepares
// a key and compares again. If that fails too, the password is cleared and asked for anew as long
// as MayAskAgain allows it. The loop leaves with one outcome, which is reported once.
void TVerifyRun::CompareFtpFile(TItem& item, const QString& dir, TVerifyCounts& counts) {
  if (!FileExistsXL(item.Reference)) {
    Report(vwFtp, item, ocMissing, counts);
    return;
  }
  int outcome = ocVerified;
  bool retry = false;
  for (;;) {
    const bool decrypt = item.Encrypted || ZipEnc;
    if (decrypt && !PrepareDecryption(item.Rel, retry, outcome)) break;
    if (!FtpConnectionKept(dir, counts)) {
      // The file gets no report of its own: FtpConnectionKept has already logged and counted the
      // loss, and the stop flag ends the walk.
      stopped_ = true;
      if (Progress) Progress->SetStopped(true);
      return;
    }
    ShowItem(item);
    auto compare = [&](bool withKey) {
      auto thread = std::make_unique<TCompareFtpThread>(*ftp_, item.Stored, item.Reference, item.Size,
                                                        withKey ? decryption_ : std::shared_ptr<TEncryption>(),
                                                        item.Compressed, item.Zip, prefs_.CopySettings.FTPBufferSize);
      // Read by the name the server listed.
      thread->SetSourceKind(TFtpName::Listed);
      return RunFtpCompareThread(std::move(thread), item.ErrText);
    };
    item.Code = compare(decrypt);
    // ZipEnc stays set for later files, so a plain file may now be tried with a key. A second read
    // without one settles whether it was simply not encrypted.
    if (ZipEnc && CopyErrorNumber(item.Code) == errDecrypt && !Stopped()) item.Code = compare(false);
    if (CopyErrorNumber(item.Code) == errDecrypt && !Stopped()) {
      ZipEnc = true;
      // Read without a key: an encrypted per-file zip; compared again with the
      // password, a fixed one too.
      if (!decrypt) continue;
      // The key in use did not fit. Both the password and the key made from it go, so that the
      // next PrepareDecryption cannot take them again.
      CryptPwd.clear();
      decryption_.reset();
      if (MayAskAgain()) {
        retry = true;
        continue;
      }
    }
    outcome = CompareOutcome(item.Code);
    break;
  }
  Report(vwFtp, item, outcome, counts);
}

// Walks one folder of the backup and then its subfolders. relFolder is the path below refRoot in
// the reference's spelling and is empty or ends in a slash; ftpFolder is the same place in the
// server's spelling. For a server folder "DOCS" and a local "Docs" they are "Docs/" and "DOCS".
// The connection must stand in the parent folder on entry, and stands there again after a
// completed call.
void TVerifyRun::VerifyFtpFiles(const QString& refRoot, const QString& relFolder, TVerifyCounts& counts,
                                const QString& ftpFolder) {
  if (Stopped()) return;
  TExtFtp& ftp = *ftp_;
  if (Progress) Progress->SetSourceType(ssFile);
  const QString refFolder = IncludeTrailingPathDelimiter(refRoot) + relFolder;
  // Only the top call of a tree has an empty relFolder, so this state is set up once for each
  // reference root.
  if (relFolder.isEmpty()) {
    wholeFolders_.clear();
    ConfineReference(refRoot);
  }
  if (!ftpFolder.isEmpty() && !ftp.ChangeToDir(ExtractFtpFileName(QStringLiteral("/"), ftpFolder), TFtpName::Listed)) {
    // Left unverified: said, and counted.
    log_.WriteErrorToLog(1, kGroup, Format(Tr("Directory \"%s\" not found!"), {ftpFolder}), ftp.IndyError(),
                         QString());
    ++counts.Errors;
    return;
  }
  TFileList files;
  TDirectoryList dirs;
  // What the folder holds of its reference folder is known only from a whole listing.
  const bool filesListed = ftp.GetFileList(files);
  // The folders are asked for even when the file listing failed, so the subfolders can still be
  // walked. listed is true only when both succeeded.
  bool listed = ftp.GetDirList(dirs) && filesListed;
  LogFtpRetries();
  if (!listed) {
    FtpListingFailed(counts);
  } else {
    for (const TFtpListingNote& note : ftp.ListingNotes()) {
      if (note.Kind == TFtpListingNote::Repeated) {
        log_.WriteToLog(2, QStringLiteral("      ") + FtpRepeatedText(AddFtpPathDelimiter(ftpFolder) + note.Name));
      } else {
        log_.WriteErrorToLog(1, kGroup, FtpLeftOutText(note, TFtpTool::Verify), QString(), QString());
        ++counts.Errors;
      }
    }
  }
  // A backup that changed the case of names (or a server that did) stores
  // a reference name in another case: the one reference name of the stored
  // name's folded form stands for it when the stored name is not there.
  QHash<QString, QString> folded;  // empty: two reference names fold to it
  EachKind(refFolder, [&](TKindListed& e) {
    const QString key = e.Name.toCaseFolded();
    if (const auto it = folded.find(key); it != folded.end())
      it->clear();
    else
      folded.insert(key, e.Name);
    return true;
  });
  // A stored "README.TXT" finds "Readme.txt" when that is the only reference name folding to it.
  // With "readme.txt" beside it the entry in folded is empty, the stored name is returned as it
  // is, and the file counts as missing rather than being compared with a guess.
  const auto reference = [&](const QString& stored, bool folder) {
    const QString path = refFolder + stored;
    if (folder ? DirectoryExistsXL(path) : FileExistsXL(path)) return stored;
    const QString other = folded.value(stored.toCaseFolded());
    return other.isEmpty() ? stored : other;
  };
  THeldFolder held;
  bool holdsFiles = false;
  QStringList leftOut;
  const std::vector<bool> newest = NewestOfLocalName(files, leftOut);
  for (const QString& line : leftOut) log_.WriteToLog(2, QStringLiteral("      ") + line);
  for (int i = 0; i < files.Count(); ++i) {
    if (Stopped()) break;
    if (!newest[size_t(i)]) continue;
    const QString name = files.Strings(i);
    const TFtpFileInfo& info = *files.Objects(i);
    TItem item;
    QString refName;
    // Set before the name is checked, so a file with a name that is not allowed still shows that
    // the folder holds files.
    if (!IsTimeStampName(name)) holdsFiles = true;
    if (!IsSafeRestoredName(name)) {
      // Never used as a path.
      log_.WriteErrorToLog(1, kGroup, Format(Tr("Not verified, the name is not allowed: \"%s\""), {name}), QString(),
                           QString());
      ++counts.Errors;
      continue;
    }
    FtpReference(name, refName, item.Compressed, item.Zip, item.Encrypted);
    refName = reference(refName, false);
    if (!IsLinkInfoFile(name) && !IsTimeStampName(name)) {
      // Noted before the age and name filters, because a file that is filtered out is nevertheless
      // in the backup and must not be reported as not backed up. The second insert serves a source
      // that itself has "x.gz": if "x" is missing there but "x.gz" exists, that name is held as
      // well.
      held.Files.insert(refName);
      // The source's own file of the stored name, as the local walk takes it.
      if (refName != name && !FileExistsXL(refFolder + refName) && FileExistsXL(refFolder + name))
        held.Files.insert(name);
    }
    const bool taken = MatchesAge(Age, EntryTime(info)) && RFilter.MatchesFilter(refName) &&
                       !IsLinkInfoFile(name) && !IsTimeStampName(name);
    // Remembered before the transfer, so that a reconnect can return to this folder.
    const QString dir = ftp.CurrentDir();
    if (taken) {
      ++counts.Taken;
      item.Stored = info.FFileName;
      item.Size = info.FSize;
      item.Rel = AddFtpPathDelimiter(ftpFolder) + info.FFileName;
      item.Reference = refFolder + refName;
      CompareFtpFile(item, dir, counts);
      if (Stopped()) break;
    } else {
      ShowCounts(counts, refFolder, 0);
    }
    const bool kept = FtpConnectionKept(dir, counts);
    LogFtpRetries();
    if (!kept) {
      // The rest of the folder was not looked at, so ReportNotBackedUp must not run on it.
      listed = false;
      break;
    }
  }
  decryption_.reset();
  for (int i = 0; i < dirs.Count(); ++i) held.Folders.insert(reference(dirs.Strings(i), true));
  held.Whole = HeldWhole(relFolder, holdsFiles);
  // Needs a whole listing and a run that was not stopped; otherwise files that were merely not
  // seen would be reported as not backed up.
  if (listed && !Stopped()) ReportNotBackedUp(refRoot, relFolder, held, counts);
  for (int i = 0; i < dirs.Count() && !Stopped(); ++i) {
    const QString sub = dirs.Strings(i);
    if (!IsSafeRestoredName(sub)) continue;
    // Each path is extended in its own spelling: the reference name for the local side, the listed
    // name for the server.
    VerifyFtpFiles(refRoot, relFolder + reference(sub, true) + QLatin1Char('/'), counts,
                   AddFtpPathDelimiter(ftpFolder) + dirs.Objects(i)->FFileName);
  }
  // Matches the ChangeToDir above. The early returns skip it because the folder was not entered
  // there.
  if (!ftpFolder.isEmpty()) ftp.ChangeOneDirUp();
}

// Checks the reference, finishes leftovers of earlier uploads, begins the run, and then counts and
// walks each tree. The helpers reach the server through ftp_, which is valid only during this
// call; both ways out disconnect and clear it.
TBuResult TVerifyRun::RunFtpVerify(TExtFtp& ftp, bool prompt, bool quiet, int wtDel, int& notFound) {
  decryption_.reset();
  notFound = vnFound;
  stopped_ = false;
  passwords_ = BackupPasswordPrompter(Prompts, !quiet);
  ftp_ = &ftp;
  // Checked as the local run does: otherwise every file would be missing.
  if (!task_.Origin && (task_.Dest.isEmpty() || !DirectoryExistsXL(task_.Dest))) {
    // Returned before BeginRun, so no run has to be ended, and the caller shows the message.
    notFound = vnReferenceMissing;
    ftp.Disconnect(false);
    ftp_ = nullptr;
    return brError;
  }
  const THostScope hostScope(Copy.Host());
  const TFtpParams& par = task_.FtpPar;
  const QString folder = AddFtpLeadingDelimiter(par.Directory);
  const QString url = GetFtpUrl(par);
  const QString dirLine = QStringLiteral("  ") + Tr("Directory") + QStringLiteral(": ") + url;
  // What a killed backup left on the server: uploads that never became
  // complete go, a switch of archives that had begun is completed.
  const int switchError = FinishFtpJournals(ftp, FtpJournalDir(), FtpJournalKey(par.Host, par.Port, ftp.Username));
  const int wait = BeginRun(prompt, quiet, wtDel, dirLine);
  // The error is kept until BeginRun has been called and is then logged and counted as part of
  // this run.
  if (switchError != 0) {
    log_.WriteErrorToLog(1, kGroup, Tr("Unfinished uploads of an earlier run remain on the FTP server"), switchError);
    ++Counts.Errors;
  }
  mail_.AddToMail(task_.MailMode, dirLine);
  if (par.SecureMode > 0) {
    if (ftp.TlsActive()) {
      log_.WriteToLog(2, QStringLiteral("      => ") + Tr("Using secure connection (TLS)"));
    } else {
      const QString text = Tr("Requested secure connection is not available%son connection with \"%s\"!");
      // The text has two placeholders: the first is a space in the log, where the notice stays on
      // one line, and a line break in the mail.
      log_.WriteToLog(1, QStringLiteral("  *** ") + Format(text, {QStringLiteral(" "), par.Host}));
      mail_.AddToMail(task_.MailMode, QStringLiteral("  *** ") + Format(text, {QStringLiteral("\n"), par.Host}));
    }
  }
  InfoFound = false;
  ZipEnc = false;
  unlistedFtp_.clear();
  TVerifyCounts& c = Counts;
  if (task_.Origin) {
    const QString ident = DriveIdPattern(task_.DriveId);
    // With a target, the backup folder itself belongs to one source folder. Without one, each
    // subfolder is matched by its name to a drive root, and those that yield no root are passed
    // over. InfoFound stays false when nothing could be matched.
    const QString target = DriveFolderTarget(AddFtpPathDelimiter(folder), task_.DriveId, RootDir);
    if (!target.isEmpty()) {
      if (ftp.ChangeToDir(folder)) {
        InfoFound = true;
        LogCompareDirs(MakeFtpUrl(par, folder), target, false);
        TotalFiles = CountFtpTree();
        // The count has to come first: it supplies TotalFiles, and at 0 the walk is left out,
        // together with its report of files not backed up.
        if (TotalFiles > 0) VerifyFtpFiles(target, QString(), c);
      }
    } else {
      TDirectoryList dirs;
      if (!ftp.GetDirList(dirs)) {
        FtpListingFailed(c);
      } else {
        for (int i = 0; i < dirs.Count() && !Stopped(); ++i) {
          const QString name = dirs.Strings(i);
          if (!IsSafeRestoredName(name)) continue;
          const QString ref = DriveFolderRoot(name, ident, RootDir);
          if (ref.isEmpty()) continue;
          InfoFound = true;
          if (!ftp.ChangeToDir(dirs.Objects(i)->FFileName, TFtpName::Listed)) {
            log_.WriteErrorToLog(1, kGroup, Format(Tr("Directory \"%s\" not found!"), {name}), ftp.IndyError(),
                                 QString());
            ++c.Errors;
            continue;
          }
          LogCompareDirs(AddFtpPathDelimiter(url) + name, ref, false);
          TotalFiles = CountFtpTree();
          if (TotalFiles > 0) VerifyFtpFiles(ref, QString(), c);
          // The folder names are relative to the backup folder, so the connection must be back
          // there before the next one is opened. A folder that could not be entered skips this
          // step.
          ftp.ChangeOneDirUp();
        }
      }
    }
  } else {
    InfoFound = true;
    TotalFiles = CountFtpTree();
    if (TotalFiles > 0) VerifyFtpFiles(task_.Dest, QString(), c);
  }
  ftp.Disconnect(false);
  ftp_ = nullptr;
  return EndRun(prompt, wait);
}
