// The zip walks of the verify run: zip archives per folder and one zip
// archive, the archive password check and the progress count.
#include <QStringList>
#include <algorithm>
#include <map>
#include <thread>

#include "engine/archive/zip_read.h"
#include "engine/core/file_errors.h"
#include "engine/core/modal_result.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/formats/split_archive.h"
#include "engine/worker_poll.h"
#include "foundation/file_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/file_find.h"
#include "platform/spare_files.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/run_log.h"
#include "task/status_view.h"
#include "tools/backup_listing.h"
#include "tools/restore_scan.h"
#include "tools/verify_run.h"

namespace {

const QString kGroup = QStringLiteral("V");

// Case is ignored. The walks skip such a file before they try to open it as an archive.
bool IsTimeStampFile(const QString& name) {
  return name.compare(QStringLiteral("$TimeStamp.vku"), Qt::CaseInsensitive) == 0;
}

// The zip readers' directory status, shown by the run.
class TZipDirStatus : public StatusView {
 public:
  // Holds a reference only, so the run must outlive this object; ReadZip creates it on the stack
  // for one call.
  explicit TZipDirStatus(TVerifyRun& run) : run_(run) {}
  void ShowStatus(const QString&, const QString&, bool, int) override {}
  void SetStatus(const QString&) override {}
  // Of the texts a reader can send, this one alone reaches the progress view; the others are
  // dropped.
  void SetInfo(const QString& text) override { run_.ShowZipDirStatus(text); }
  // Passes the run's stop on to the code that reads the directory.
  bool Stopped() const override { return run_.Stopped(); }
  void Close() override {}

 private:
  TVerifyRun& run_;
};

}  // namespace

void TVerifyRun::ShowZipDirStatus(const QString& text) {
  if (Progress) Progress->SetPrompt(text);
}

// Lends the run's password to the checker and takes back password and key mode, whatever the
// result. Results 1 and 3 go to the caller unchanged; any other one is either logged as an error
// or stops the run, depending on whether somebody can be asked for a password.
int TVerifyRun::CheckZipPassword(const QString& dir, const QString& zipName) {
  zipCheck_->CryptPwd = CryptPwd;
  const int result = zipCheck_->CheckZipPassword(dir, zipName);
  CryptPwd = zipCheck_->CryptPwd;
  KeyMode = zipCheck_->KeyMode;
  if (result == 1 || result == 3) return result;
  if (!passwords_ || !passwords_->CanAskBackupPassword()) {
    // Nobody to ask: the archive is not read, and that is an error.
    ++Counts.Errors;
    log_.WriteErrorToLog(1, kGroup, Format(Tr("Not verified, a password is needed: \"%s\""), {zipName}), QString(),
                         QString());
  } else {
    // Somebody could be asked and still there is no usable password: the whole run stops, and no
    // error is counted.
    stopped_ = true;
    if (Progress) Progress->SetStopped(true);
  }
  return result;
}

// Opens an archive with the current password and key mode and takes over the password that the
// checker ends with. On a code other than 0 the caller gets an empty pointer, so zip may be used
// only after the code was tested.
int TVerifyRun::ReadZip(const QString& path, const QString& name, std::unique_ptr<TZipRead>& zip) {
  TZipDirStatus status(*this);
  zipCheck_->Status = &status;
  zipCheck_->CryptPwd = CryptPwd;
  zipCheck_->KeyMode = KeyMode;
  const int code = zipCheck_->ReadArchive(path, name, zip);
  // The status object lives on this stack frame, so the checker must not keep its address after
  // the call.
  zipCheck_->Status = nullptr;
  CryptPwd = zipCheck_->CryptPwd;
  if (code != 0) zip.reset();
  else zip->SetOnProgress(Copy.ProgressHandler());
  return code;
}

void TVerifyRun::ArchiveUnreadable(const QString& path, int code, TVerifyCounts& counts) {
  // A stop by the user is no fault of the archive, so it is neither counted nor logged.
  if (CopyErrorNumber(code) == errUserBreak) return;
  ++counts.Errors;
  log_.WriteErrorToLog(1, kGroup, GetCopyErrorText(code, path, QString()), QString(), QString());
}

TVerifyRun::TCompareAhead::~TCompareAhead() {
  // A worker still busy is handed over with its ownership instead of being destroyed here in the
  // middle of its work. CompleteCompare has normally waited for it before.
  if (Worker && !Worker->Done()) TCopyThread::Abandon(std::move(Worker));
}

// Compares one entry on the calling thread. The loop comes round again only after a decryption
// error for which another password may be asked. If the reader holds password A and the user now
// gives B, the archive is opened again with B, and zip and zipPwd change together, so the caller
// must go on with the new reader.
int TVerifyRun::CompareEntry(std::unique_ptr<TZipRead>& zip, int index, TItem& item, QString& zipPwd, bool retry) {
  int outcome = ocVerified;
  for (;;) {
    if (item.Encrypted && !EnsurePassword(item.Rel, retry, outcome)) break;
    if (item.Encrypted && CryptPwd != zipPwd) {
      // The reader takes the password given now.
      rzip_ = nullptr;
      try {
        // Built beside the old reader: if opening or reading the directory throws, zip and zipPwd
        // still belong together.
        auto again = std::make_unique<TZipRead>(item.Stored, CryptPwd.toUtf8(), KeyMode, prefs_.CopySettings.BufferSize);
        again->ReadDirectory();
        again->SetOnProgress(Copy.ProgressHandler());
        zip = std::move(again);
        zipPwd = CryptPwd;
      } catch (const EZipError& x) {
        // Keeps the low 16 bits, the form in which this code handles copy error codes.
        item.Code = x.ZipError & 0xFFFF;
        item.ErrText = x.SysErrorMsg;
        outcome = ocFailed;
      } catch (const std::exception& x) {
        item.Code = sevError | opZip | errRead;
        item.ErrText = QString::fromUtf8(x.what());
        outcome = ocFailed;
      }
      // Reached after success and failure alike, so rzip_ names the reader that zip really owns.
      rzip_ = zip.get();
      if (outcome == ocFailed) break;
    }
    ShowEntry(item);
    // Removes the error of the round before, which would otherwise be reported after a successful
    // retry.
    item.Code = 0;
    item.ErrText.clear();
    try {
      zip->CompareToFile(zip->Directory().Header(index), item.Reference);
    } catch (const EZipError& x) {
      item.Code = x.ZipError & 0xFFFF;
      item.ErrText = x.SysErrorMsg;
    } catch (const std::exception& x) {
      item.Code = sevError | opZip | errRead;
      item.ErrText = QString::fromUtf8(x.what());
    }
    const int number = CopyErrorNumber(item.Code);
    if (item.Code == 0) {
      outcome = ocVerified;
      // Only an encrypted entry proves the password. CompareAhead reads this before it starts
      // further encrypted entries.
      if (item.Encrypted) confirmedPwd_ = CryptPwd;
    } else if (number == errUserBreak) {
      // An interrupted comparison says nothing about the file, so it counts neither as verified
      // nor as failed.
      outcome = ocNone;
    } else if (number == errDecrypt && item.Encrypted && MayAskAgain()) {
      // The rejected password is dropped and retry is set, so that EnsurePassword at the top of
      // the loop knows both.
      CryptPwd.clear();
      retry = true;
      continue;
    } else {
      outcome = ocFailed;
    }
    break;
  }
  return outcome;
}

void TVerifyRun::ShowEntry(const TItem& item) {
  if (!Progress) return;
  Progress->SetSourceType(ssFile);
  // Leaves before the text is built, which would be wasted work for every entry.
  if (!Progress->ShowsTexts()) return;
  Progress->SetPrompt(item.Rel + QStringLiteral(" (") + SizeToText(false, item.Size, prefs_.LogSettings) +
                      QLatin1Char(')'));
}

// Starts a comparison on a worker and queues it. True means that the entry now belongs to the
// queue, even if starting it failed; false means that nothing was queued and the caller must
// compare it alone. The results are reported later by CompleteCompare, in the order of the queue.
bool TVerifyRun::CompareAhead(TVerifyWalk walk, std::unique_ptr<TZipRead>& zip, int index, TItem& item,
                              const QString& zipPwd, TVerifyCounts& counts) {
  // An encrypted entry waits for a password that proved right, unless a
  // wrong one could not be replaced anyway.
  if (item.Encrypted &&
      (CryptPwd.isEmpty() || CryptPwd != zipPwd || (confirmedPwd_ != CryptPwd && MayAskAgain())))
    return false;
  // With too few spare file handles maxAhead_ is 0, and then every entry is compared alone. Large
  // entries are too.
  if (maxAhead_ == 0 || item.Size > kCompareAheadMaxSize) return false;
  while (ahead_.size() >= maxAhead_) CompleteCompare(walk, zip, counts);
  TCompareAhead a;
  a.Index = index;
  // Taken after room was made in the queue, as CompleteCompare may have changed the password. It
  // is kept to tell later which password this worker began with.
  a.Password = CryptPwd;
  try {
    a.Worker = zip->CompareWorker(index, item.Reference);
  } catch (const EZipError& x) {
    // The failure is queued like a result, so it is reported in its turn and not ahead of earlier
    // entries.
    item.Code = x.ZipError & 0xFFFF;
    item.ErrText = x.SysErrorMsg;
    a.Outcome = ocFailed;
  }
  // Data that runs on into another part is gathered by the reader itself.
  if (!a.Worker && a.Outcome != ocFailed) return false;
  ShowEntry(item);
  if (a.Worker) {
    // Set before the start, so a worker begun during a pause does not run on.
    if (paused_) a.Worker->SetPaused(true);
    a.Worker->Start();
  }
  // Copied last, so that an error noted above goes along.
  a.Item = item;
  ahead_.push_back(std::move(a));
  return true;
}

// Reports an outcome that needs no worker without overtaking comparisons still under way: if entry
// 3 is being compared and entry 4 has no reference file, 4 waits in the queue behind 3. An entry
// gets into the queue only through CompareAhead while maxAhead_ is above 0, so the loop below
// ends.
void TVerifyRun::QueueOutcome(TVerifyWalk walk, std::unique_ptr<TZipRead>& zip, const TItem& item, int outcome,
                              TVerifyCounts& counts) {
  if (ahead_.empty()) {
    Report(walk, item, outcome, counts);
    return;
  }
  while (ahead_.size() >= maxAhead_) CompleteCompare(walk, zip, counts);
  TCompareAhead a;
  a.Item = item;
  a.Outcome = outcome;
  ahead_.push_back(std::move(a));
}

// Takes the oldest entry, waits for its worker if it has one, and reports it. The queue must not
// be empty. A wrong password is handled here too, and may replace the reader and zipPwd_.
void TVerifyRun::CompleteCompare(TVerifyWalk walk, std::unique_ptr<TZipRead>& zip, TVerifyCounts& counts) {
  TCompareAhead a = std::move(ahead_.front());
  ahead_.pop_front();
  TItem& item = a.Item;
  int outcome = a.Outcome;
  if (a.Worker) {
    // Stopped before it was done: no outcome.
    if (Stopped() && !a.Worker->Done()) CancelWorker(*a.Worker);
    int ratio = 0;
    item.Code = Copy.WaitForCopyThread(a.Worker, item.ErrText, ratio);
    if (item.Code == 0) item.ErrText.clear();
    outcome = CompareOutcome(item.Code);
    // Confirms the password the worker used, not CryptPwd, which may have changed since.
    if (outcome == ocVerified && item.Encrypted) confirmedPwd_ = a.Password;
    if (CopyErrorNumber(item.Code) == errDecrypt && item.Encrypted && MayAskAgain()) {
      // Another password, asked for as the entry would have asked alone.
      const bool same = CryptPwd == a.Password;
      // Two entries started with password A may both fail. The first clears A and the user gives
      // B; for the second, CryptPwd is already B, so B is kept and tried instead of being thrown
      // away.
      if (same) CryptPwd.clear();
      outcome = CompareEntry(zip, a.Index, item, zipPwd_, same);
    }
  }
  Report(walk, item, outcome, counts);
}

// Empties the queue from the front, so that a comparison on the calling thread, or the end of an
// archive, finds no earlier entry unreported.
void TVerifyRun::FinishCompares(TVerifyWalk walk, std::unique_ptr<TZipRead>& zip, TVerifyCounts& counts) {
  while (!ahead_.empty()) CompleteCompare(walk, zip, counts);
}

// Walks the archive's directory once and sends each chosen entry one of three ways: an outcome
// known at once, a worker, or a comparison on this thread. In the zip tree, rel is the bare name;
// in a single archive, it is the path below the reference folder. The queue is empty again on
// return, so the caller may then free the reader.
void TVerifyRun::CompareEntries(TVerifyWalk walk, std::unique_ptr<TZipRead>& zip, const QString& path,
                                const QString& subDir, const QString& refFolder, TVerifyCounts& counts) {
  zipPwd_ = CryptPwd;  // the password the reader holds
  // An unknown number of processors, reported as 0, counts as 2. The spare file handles divided by
  // those each comparison needs set a second limit; that whole-number division can give 0, which
  // turns comparing ahead off.
  maxAhead_ = std::min(std::clamp<size_t>(std::thread::hardware_concurrency(), 2, kMaxComparesAhead),
                       SpareOpenFiles(kFilesBesideComparesAhead) / kFilesPerCompareAhead);
  // A cancel stops the reader's comparison at once.
  struct THeld {
    // Refers to rzip_ itself and clears it on every way out, exceptions included, as the reader
    // belongs to the caller.
    TZipRead*& held;
    ~THeld() { held = nullptr; }
  } held{rzip_};
  rzip_ = zip.get();
  // A missing part of a split archive is one error; the entries that begin
  // in it are not compared.
  QSet<int> missing;
  for (int part : MissingZipSegments(path, zip->NumberOfSegments())) {
    missing.insert(part);
    ++counts.Errors;
    log_.WriteErrorToLog(1, kGroup,
                         Format(Tr("Part of the split zip archive missing: \"%s\""), {GetZipSegmentName(path, part)}),
                         QString(), QString());
  }
  for (int i = 0; i < zip->Directory().Count(); ++i) {
    if (Stopped()) break;
    const TPkHeader header = zip->Directory().Header(i);
    const QString name = zip->Directory().Name(i);
    QString rel;
    if (walk == vwZipTree) {
      // Each folder has its own archive: names with a folder part are left out.
      if (name.contains(QLatin1Char('/'))) continue;
      rel = name;
      // Noted before the age, the filter and missing parts are looked at: a file left out of the
      // comparison is still in the backup and must not be reported as not backed up.
      if (heldNames_) heldNames_->insert(name);
    } else {
      if (header.IsDir) continue;
      // An empty rel marks a name that cannot be placed below the reference folder. It is reported
      // as a failure further down instead of being skipped silently.
      if (!SafeZipEntryPath(name, rel) || rel.isEmpty()) rel.clear();
    }
    if (missing.contains(header.Segment)) continue;
    // An archive holds no link files nor time stamps of the backup's: every entry is the user's file.
    const QString fileName = walk == vwZipTree ? name : ExtractFileName(name);
    // The filter sees the file name without its folders: "a/b.txt" is tested as "b.txt" in a
    // single archive. Entries left out here are not in Taken.
    if (!MatchesAge(Age, DosTimeToUnixTime(int(header.TimeStamp))) || !RFilter.MatchesFilter(fileName)) {
      Pump();
      continue;
    }
    // Counted before the checks below, so refused names and missing reference files are included.
    ++counts.Taken;
    TItem item;
    item.Stored = path;
    item.Rel = subDir + (rel.isEmpty() ? name : rel);
    item.Size = header.USize;
    // Bit 0 of the general purpose flag marks an encrypted entry in the zip format.
    item.Encrypted = header.GpFlag & 1;
    if (rel.isEmpty() || !IsSafeRestoredName(ExtractFileName(rel)) || (walk == vwZipTree && !IsSafeRestoredName(rel))) {
      // A name that leaves the reference folder is never compared.
      item.Code = sevError | opZip | errExtract;
      item.ErrText = Format(Tr("Unsafe name in the zip archive: \"%s\""), {name});
      item.Reference = refFolder;
      QueueOutcome(walk, zip, item, ocFailed, counts);
      continue;
    }
    item.Reference = refFolder + rel;
    if (!FileExistsXL(item.Reference)) {
      // No reference file means there is nothing to compare; the outcome still goes through the
      // queue to keep its place.
      QueueOutcome(walk, zip, item, ocMissing, counts);
      continue;
    }
    if (walk == vwZipTree && header.CSize == 0) {
      // An empty entry matches only an empty reference.
      const bool empty = FileSizeXL(item.Reference) == 0;
      item.Code = empty ? 0 : sevError | opZip | errSizeMismatch;
      QueueOutcome(walk, zip, item, empty ? ocVerified : ocFailed, counts);
      continue;
    }
    // True also covers an entry that could not be started, as its failure is already queued.
    if (CompareAhead(walk, zip, i, item, zipPwd_, counts)) continue;
    // Alone, after the entries before it.
    FinishCompares(walk, zip, counts);
    // Completing the earlier entries can take long, and the user may have stopped the run
    // meanwhile.
    if (Stopped()) break;
    const int outcome = CompareEntry(zip, i, item, zipPwd_, false);
    // Reported directly: the queue was emptied just before, so the order holds.
    Report(walk, item, outcome, counts);
  }
  // Also reached after a stop. CompleteCompare then cancels workers that are not done, so none is
  // left using the reader.
  FinishCompares(walk, zip, counts);
}

void TVerifyRun::VerifyZipTree(const QString& backupDir, const QString& zipName, TVerifyCounts& counts,
                               const QString& subDir, const QString& refDir) {
  // Begins each walk with an empty set, so that folders noted for another backup do not count
  // here.
  wholeFolders_.clear();
  WalkFolderTree(
      subDir,
      [&](const QString& rel, QStringList& subfolders) {
        VerifyZipFolder(backupDir, zipName, counts, rel, refDir, subfolders);
      },
      [this] { return Stopped(); });
}

// Handles one folder of the backup: first compares its archives, then lists its subfolders for the
// walk, and last reports what the reference folder holds beyond them. That order matters, as the
// report needs the names gathered by both steps. A stop on the way leaves without a report, since
// the gathered names would be incomplete.
void TVerifyRun::VerifyZipFolder(const QString& backupDir, const QString& zipName, TVerifyCounts& counts,
                                 const QString& subDir, const QString& refDir, QStringList& subfolders) {
  if (Progress) {
    Progress->SetSourceType(ssDir);
    Progress->SetAction(acScan);
  }
  const QString refFolder = IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(refDir) + subDir);
  const QString folder = IncludeTrailingPathDelimiter(backupDir) + subDir;
  // The location is the user's choice; below it no link is walked.
  if (!subDir.isEmpty() && IsReparsePointXL(ExcludeTrailingPathDelimiter(folder))) return;
  THeldFolder held;
  bool holdsArchive = false, unreadable = false;
  struct TCollect {
    TNameSet*& names;
    // Held is a local of this call, so the early returns must not leave heldNames_ pointing to it.
    ~TCollect() { names = nullptr; }
  } collect{heldNames_};
  heldNames_ = &held.Files;
  for (const TListed& e : ListFolder(folder, ReplaceFileExt(zipName, QStringLiteral(".zip")), faAnyFileNoDirs)) {
    if (Stopped()) return;
    if (IsLink(e) || IsTimeStampFile(e.Name)) continue;
    // Set before the archive is opened, so an unreadable one still shows that this folder was
    // backed up.
    holdsArchive = true;
    std::unique_ptr<TZipRead> zip;
    const int code = ReadZip(folder + e.Name, e.Name, zip);
    if (code != 0) {
      // Counted and logged; the other archives and folders are still verified.
      unreadable = true;
      ArchiveUnreadable(folder + e.Name, code, counts);
      // A stop by the user ends the folder here, without the report on files not backed up.
      if (CopyErrorNumber(code) == errUserBreak) return;
      continue;
    }
    CompareEntries(vwZipTree, zip, folder + e.Name, subDir, refFolder, counts);
  }
  std::vector<TListed> entries;
  ListEntries(folder, entries);
  for (const TListed& e : entries) {
    if (Stopped()) return;
    const bool secCopy = (!BakDirMask.isEmpty() && MatchesFindPattern(e.Name, BakDirMask)) ||
                         (!SyncDirMask.isEmpty() && MatchesFindPattern(e.Name, SyncDirMask));
    // Security-copy folders and links are not walked into. An empty mask is tested first, so it
    // excludes nothing.
    if (IsFolder(e) && !IsLink(e) && !secCopy) subfolders << e.Name;
    // Covers links and security-copy folders as well: they are not verified, yet they exist in the
    // backup and so must not be reported as absent from it.
    if (IsFolder(e)) held.Folders.insert(e.Name);
    Pump();
  }
  // Collecting ends before the report uses the set.
  heldNames_ = nullptr;
  held.Whole = HeldWhole(subDir, holdsArchive);
  // What an unreadable archive holds is not known: it was the difference.
  if (!unreadable) ReportNotBackedUp(refDir, subDir, held, counts);
}

void TVerifyRun::VerifySingleZip(const QString& backupDir, const QString& zipName, TVerifyCounts& counts,
                                 const QString& refDir) {
  // No reader is open yet, and one from an earlier walk must not be reached by a cancel.
  rzip_ = nullptr;
  // Result 3 ends here as well, since only 1 lets the archive be read.
  if (CheckZipPassword(backupDir, zipName) != 1) return;
  const QString path = IncludeTrailingPathDelimiter(backupDir) + zipName;
  std::unique_ptr<TZipRead> zip;
  const int code = ReadZip(path, zipName, zip);
  if (code != 0) {
    ArchiveUnreadable(path, code, counts);
    return;
  }
  // Starts from zero only after the archive could be read, so the error counted by
  // ArchiveUnreadable is not wiped out.
  counts = TVerifyCounts();
  TotalFiles = 0;
  // Counts all entries that are not folders, including those that age or filter later leave out.
  for (int i = 0; i < zip->Directory().Count(); ++i)
    if (!zip->Directory().Header(i).IsDir) ++TotalFiles;
  if (TotalFiles > 0)
    CompareEntries(vwSingleZip, zip, path, QString(), IncludeTrailingPathDelimiter(refDir), counts);
  if (Stopped()) return;
  // What the archive holds of each folder; a folder is known by its entry or
  // by a file below it.
  std::map<QString, THeldFolder> held;  // ordered: a folder before those below it
  // The top folder gets a record even if the archive is empty, so the reference folder is still
  // checked.
  held[QString()];
  for (int i = 0; i < zip->Directory().Count(); ++i) {
    QString rel;
    // A name that cannot be placed below the reference folder counts for no folder.
    if (!SafeZipEntryPath(zip->Directory().Name(i), rel) || rel.isEmpty()) continue;
    const bool isDir = zip->Directory().Header(i).IsDir;
    // The closing delimiter lets the loop below treat the folder's own name like any folder part.
    if (isDir) rel = IncludeTrailingPathDelimiter(rel);
    qsizetype start = 0;
    for (qsizetype slash = rel.indexOf(u'/'); slash >= 0; slash = rel.indexOf(u'/', start)) {
      // For "a/b/c.txt" the first round adds "a" to the folders of "" and creates "a/"; the second
      // adds "b" to the folders of "a/" and creates "a/b/". Start is then 4, and "c.txt" goes to
      // the files of "a/b/".
      held[rel.left(start)].Folders.insert(rel.mid(start, slash - start));
      // The bare access creates the record, so a folder without files or subfolders is reported on
      // too.
      held[rel.left(slash + 1)];
      start = slash + 1;
    }
    if (!isDir) held[rel.left(start)].Files.insert(rel.mid(start));
  }
  // From here on the gathered names suffice, so the archive is closed before the folders are
  // walked.
  zip.reset();
  wholeFolders_.clear();
  for (auto& [rel, folder] : held) {
    if (Stopped()) return;
    // A single archive has no archive per folder, so a file directly in the folder takes the place
    // of that sign.
    folder.Whole = HeldWhole(rel, !folder.Files.isEmpty());
    ReportNotBackedUp(refDir, rel, folder, counts);
  }
}

// Adds the matching entries of one folder's archives to count and hands its subfolders to the
// walk. Errors are neither logged nor counted, as the verification itself reports them.
void TVerifyRun::CountZipEntries(const QString& backupDir, const QString& zipName, const QString& subDir,
                                 int& count, QStringList& subfolders) {
  const QString folder = IncludeTrailingPathDelimiter(backupDir) + subDir;
  if (!subDir.isEmpty() && IsReparsePointXL(ExcludeTrailingPathDelimiter(folder))) return;
  for (const TListed& e : ListFolder(folder, zipName, faAnyFileNoDirs)) {
    if (Stopped()) return;
    if (IsLink(e) || IsTimeStampFile(e.Name)) continue;
    try {
      TZipRead zip(folder + e.Name, CryptPwd.toUtf8(), KeyMode, prefs_.CopySettings.BufferSize);
      // Set while the directory is read, and cleared on both ways out before the local reader is
      // gone.
      rzip_ = &zip;
      try {
        zip.ReadDirectory();
      } catch (const EZipError&) {
        // What the list holds still counts.
      }
      rzip_ = nullptr;
      for (int i = 0; i < zip.Directory().Count(); ++i) {
        const TPkHeader& h = zip.Directory().Header(i);
        const QString name = zip.Directory().Name(i);
        // Only what the walk compares: entries without a folder part.
        if (name.contains(QLatin1Char('/')) || (h.Attr & 0x10) || IsDots(name))
          continue;
        // The same age and filter tests as in CompareEntries, so the total fits what will be
        // compared.
        if (RFilter.MatchesFilter(name) && MatchesAge(Age, DosTimeToUnixTime(int(h.TimeStamp)))) ++count;
      }
    } catch (const std::exception&) {
      // An archive that cannot be opened adds nothing to the total.
      rzip_ = nullptr;
    }
  }
  std::vector<TListed> entries;
  ListEntries(folder, entries);
  for (const TListed& e : entries) {
    if (Stopped()) return;
    if (IsFolder(e) && !IsLink(e)) subfolders << e.Name;
    Pump();
  }
}

// Adds up over the whole tree through the shared count. After a stop the number covers only the
// folders visited so far.
int TVerifyRun::CountZipFiles(const QString& backupDir, const QString& zipName) {
  int count = 0;
  if (Progress) Progress->SetStepProgress(0);
  Pump();
  WalkFolderTree(
      QString(),
      [&](const QString& rel, QStringList& subfolders) { CountZipEntries(backupDir, zipName, rel, count, subfolders); },
      [this] { return Stopped(); });
  return count;
}
