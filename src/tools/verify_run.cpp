/*
 * Compares the files of a backup with their reference files and reports each difference in the
 * log, the progress window and a mail. RunLocalVerify finds both sides, BeginRun resets the run's
 * state and opens the log, and EndRun closes what BeginRun opened. In between the backup is walked
 * folder by folder; a small plain copy is compared directly, other files by a compare thread. Each
 * compared item ends in Report, which turns its outcome into counts and texts. Counts, Stopped()
 * and the remembered password are shared by the steps, so the setup must come before any walk.
 */
#include "tools/verify_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "engine/archive/zip_read.h"
#include "engine/compare_thread.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/worker_poll.h"
#include "engine/formats/aes_stream.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/enc_file.h"
#include "engine/formats/gzip_header.h"
#include "engine/formats/stored_form.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/file_find.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/whole_file.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/destination_info.h"
#include "run/drive_ids.h"
#include "run/main_services.h"
#include "run/report_mail.h"
#include "run/run_context.h"
#include "run/run_log.h"
#include "run/run_texts.h"
#include "run/volume_paths.h"
#include "tools/backup_listing.h"
#include "tools/restore_scan.h"
#include "tools/sec_copy_filter.h"

namespace {

const QString kGroup = QStringLiteral("V");
const QString kTimeStampFile = QStringLiteral("$TimeStamp.vku");
constexpr int kPromptWidth = 50;
constexpr uint32_t kBlue = 0xA07000;
constexpr uint32_t kRed = 0x0000FF;
// Plain copies up to this size are compared on the run's own thread: a
// thread per small file costs more than the comparison.
constexpr int64_t kInlineCompareLimit = 1 << 20;

// A folder descriptor closed with its holder; -1 when it could not be opened.
struct TOpenFd {
  explicit TOpenFd(int f) : fd(f) {}
  ~TOpenFd() {
    // Descriptor 0 is a valid one, so the test is for negative values and not for zero.
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptor number a second time, by then perhaps in use for
  // another file.
  TOpenFd(const TOpenFd&) = delete;
  TOpenFd& operator=(const TOpenFd&) = delete;
  const int fd;
};

}  // namespace

namespace {

// The name alone decides here; VerifyFolder also asks for the size before it takes such a file for
// the backup's own.
bool IsTimeStampFile(const QString& name) { return name.compare(kTimeStampFile, Qt::CaseInsensitive) == 0; }
bool IsLinkFile(const QString& name) { return IsLinkInfoFile(name); }

QString TakenText(int taken) {
  return CountText(Tr("No files verified"), Tr("1 file verified"), Tr("%u files verified"), taken, true);
}

// A folder of the backup that a walk may enter: not a link, not a
// security-copy folder.
bool EntersFolder(const QString& name, const QString& bakMask, const QString& syncMask) {
  // An empty mask excludes nothing. It is tested first so that an unset mask is not handed to the
  // pattern match.
  return (bakMask.isEmpty() || !MatchesFindPattern(name, bakMask)) &&
         (syncMask.isEmpty() || !MatchesFindPattern(name, syncMask));
}
bool Enters(const TListed& e, const QString& bakMask, const QString& syncMask) {
  return IsFolder(e) && !IsLink(e) && EntersFolder(e.Name, bakMask, syncMask);
}

// A listed file whose status was not read.
constexpr int64_t kSizeUnread = -1;

// Hands Each the entries of Folder for the walk one at a time, holding no
// listing; Each returns false to stop. With Times as ListEntries gives them;
// without, from the names and kinds alone, no status call per file: a file's
// size is then kSizeUnread (its time 0), and only a link is asked whether it
// leads to a folder, which the status listing tells. False when Folder
// cannot be read.
bool EachForWalk(const QString& folder, bool times, const std::function<bool(const TListed&)>& each) {
  // Nothing here asks the archive bit: the folder's marks are not read.
  if (times) return EachEntry(folder, faAnyFile | faNoArchiveBit, each);
  // One entry is reused for the whole listing. Each must therefore copy what it wants to keep, and
  // the fields set below have to be written anew for every name.
  TListed e;
  return EachKind(folder, [&](TKindListed& k) {
    e.Name = std::move(k.Name);
    e.Attr = 0;
    e.Size = 0;
    struct stat st;
    switch (k.Kind) {
      case TKindListed::kFolder: e.Attr = faDirectory; break;
      case TKindListed::kLink:
        e.Attr = faSymLink;
        // The status is read through the link. A link that leads to a folder gets both attributes,
        // so it is handled as a folder by name but is refused by Enters; a dangling link stays a
        // plain link.
        if (StatPath(folder + e.Name, st, true) == 0 && S_ISDIR(st.st_mode)) e.Attr |= faDirectory;
        break;
      case TKindListed::kFile:
      case TKindListed::kOther: e.Size = kSizeUnread; break;
    }
    return each(e);
  });
}

// Size, or the size of the file Path when Size is kSizeUnread (0 when it is gone).
int64_t KnownSize(int64_t size, const QString& path) {
  // Lets a walk without status calls fetch a size late, and only for files whose size is really
  // needed. A folder or a link found at the path gives 0, like a file that is gone.
  if (size != kSizeUnread) return size;
  struct stat st;
  return StatPath(path, st, false) == 0 && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) ? int64_t(st.st_size) : 0;
}

}  // namespace

TVerifyRun::TVerifyRun(const TVkSettings& prefs, const TVerifyTask& task, TRunLog& log, TReportMail& mail)
    : prefs_(prefs), task_(task), log_(log), mail_(mail), zipCheck_(std::make_unique<TRestoreScan>(prefs)) {
  Copy.SizeProgress = false;
  Copy.CopyTimeout = 0;
}

TVerifyRun::~TVerifyRun() = default;

// A stop can come from two sides: from CancelCompare or a cancelled password question through
// stopped_, or from the progress window. Loops must ask here and not read stopped_ alone.
bool TVerifyRun::Stopped() const { return stopped_ || (Progress && Progress->Stopped()); }

void TVerifyRun::Pump() { Copy.Host().pump(); }

// The running copy thread and the workers started ahead are paused separately. The state is also
// kept in paused_, apart from the workers that exist at this moment.
void TVerifyRun::PauseCompare(bool paused) {
  Copy.PauseCopy(paused);
  paused_ = paused;
  for (TCompareAhead& a : ahead_)
    if (a.Worker) a.Worker->SetPaused(paused);
}

// The flag is set before any worker is cancelled, so that code which sees its comparison end
// already finds the run stopped. Workers that are done are left alone.
void TVerifyRun::CancelCompare() {
  stopped_ = true;
  Copy.CancelCopy(false);
  if (rzip_) rzip_->Cancel();
  for (TCompareAhead& a : ahead_)
    if (a.Worker && !a.Worker->Done()) CancelWorker(*a.Worker);
}

// Kept in ExitCode as well as passed on, because EndRun reads it back and Context may be null.
void TVerifyRun::SetExitCode(int code) {
  ExitCode = code;
  if (Context) Context->SetExitCode(code);
}

// Builds the joined text for both counts and leaves out a part that is zero. With 2 missing files
// and 1 error it gives "2 files not found - 1 error"; with both at zero it is empty, which
// FinalStatus uses to drop the separator.
QString TVerifyRun::FormatErrorCounts(int notFound, int errors) {
  QString s;
  if (notFound > 0) s = CountText(QString(), Tr("1 file not found"), Tr("%u files not found"), notFound, true);
  if (errors > 0) {
    if (!s.isEmpty()) s += QStringLiteral(" - ");
    s += CountText(QString(), Tr("1 error"), Tr("%u errors"), errors, true);
  }
  return s;
}

// The masks go two ways: those for files into FFilter, those for folders into the two members that
// the walks hand to EntersFolder. It must run before CountBackupTree and VerifyFiles, or security
// copies would be judged by the masks of an earlier run.
void TVerifyRun::BuildSecCopyFilter() {
  const TSecCopyMasks masks = SecCopyMasks(task_.Bak, task_.Bak.Selection, task_.SyncSec,
                                           task_.SyncSec.Selection, prefs_.SecCopySettings);
  SetSecCopyFilter(FFilter, masks);
  BakDirMask = masks.BakDirs;
  SyncDirMask = masks.SyncDirs;
}

void TVerifyRun::ShowScanning(const QString& prompt) {
  if (!Progress) return;
  Progress->SetSourceType(ssDir);
  Progress->SetAction(acScan);
  Progress->SetPrompt(prompt);
}

void TVerifyRun::LogCompareDirs(const QString& backup, const QString& reference, bool isZip) {
  const QString compare = QStringLiteral("  ") + Tr("Compare: ") + backup;
  const QString with = QStringLiteral("  ") + Tr("With: ") + reference;
  mail_.AddToMail(task_.MailMode, compare);
  mail_.AddToMail(task_.MailMode, with);
  log_.WriteToLog(1, compare);
  log_.WriteToLog(1, with);
  if (!Progress) return;
  Progress->SetDestination(reference);
  Progress->SetSourceType(isZip ? ssZip : ssDir);
  Progress->SetAction(acScan);
  Progress->SetPrompt(QString());
}

// Returns true only when the folder is reachable and exists. A failure is logged and counted as an
// error, so the run then ends with the error status even if no file was compared. A quiet run
// passes no prompter, so the connection cannot ask anything.
bool TVerifyRun::CheckReferenceDir(QString& refDir, bool quiet, TVerifyCounts& counts) {
  if (ConnectDestinationPath(Tr("Verify files"), refDir, quiet ? nullptr : Prompts) && DirectoryExistsXL(refDir)) {
    ConfineReference(refDir);
    return true;
  }
  log_.WriteToLog(2, QStringLiteral("      => ") + Format(Tr("Directory \"%s\" not found!"), {refDir}));
  ++counts.Errors;
  return false;
}

void TVerifyRun::ConfineReference(const QString& refDir) {
  // The tree of an earlier reference folder is dropped first, so when the new one is not opened
  // refTree_ is null and does not point into the wrong folder.
  refTree_.reset();
  const QString root = ExcludeTrailingPathDelimiter(refDir);
  // Only an absolute path with something after the slash is opened; the root directory itself and
  // relative paths leave refTree_ empty.
  if (!root.startsWith(QLatin1Char('/')) || root.size() < 2) return;
  auto tree = std::make_unique<TConfinedTree>();
  if (tree->Open(root) == 0) refTree_ = std::move(tree);
}

// Gives the total for the progress percentage, and several callers skip the comparison when it is
// 0. Names are judged without opening the files, so the result is an estimate: VerifyFolder may
// leave out files that were counted here.
int TVerifyRun::CountBackupTree(const QString& backupDir) {
  int count = 0;
  const QString root = IncludeTrailingPathDelimiter(backupDir);
  // Without an age limit the names and kinds tell the count: no status call per file.
  const auto countKinds = [&](const QString& rel, QStringList& subfolders) {
    QStringList folders;
    const bool read = EachKind(root + rel, [&](const TKindListed& e) {
      if (e.Kind == TKindListed::kFolder) {
        if (EntersFolder(e.Name, BakDirMask, SyncDirMask)) folders << e.Name;
      } else if (e.Kind != TKindListed::kLink && !IsTimeStampFile(e.Name) && !IsLinkFile(e.Name) &&
                 CountedForVerify(e.Name)) {
        ++count;
      }
      return true;
    });
    // A folder that could not be read to its end adds no subfolders to the walk, but the files
    // already seen in it stay counted.
    if (read) subfolders << folders;
    Pump();
  };
  const auto countFolder = [&](const QString& rel, QStringList& subfolders) {
    QStringList folders;
    const bool read = EachEntry(root + rel, faAnyFile | faNoArchiveBit, [&](const TListed& e) {
      if (Enters(e, BakDirMask, SyncDirMask)) folders << e.Name;
      // The same tests as in the variant above, plus the age, which needs the modification time
      // and thus the full listing.
      if (!IsFolder(e) && !IsLink(e) && !IsTimeStampFile(e.Name) && !IsLinkFile(e.Name) &&
          CountedForVerify(e.Name) && MatchesAge(Age, e.Time))
        ++count;
      return true;
    });
    if (read) subfolders << folders;
    Pump();
  };
  if (Progress) Progress->SetStepProgress(0);
  // Neither walk is given a stop condition; they only pump after each folder, so the window stays
  // responsive while counting.
  if (Age.Kind == akAll)
    WalkFolderTree(QString(), countKinds, {});
  else
    WalkFolderTree(QString(), countFolder, {});
  return count;
}

// Guesses the original name from the extension, because opening each file just to count it would
// be slow. "report.doc.enc" is tested as "report.doc"; "report.doc.gz" becomes "report.doc" only
// when the task unpacks, otherwise it is tested as it is named.
bool TVerifyRun::CountedForVerify(const QString& name) const {
  QString ref = UserFileNameOf(name);
  const QString ext = ExtractFileExt(name).toLower();
  const bool packed = ext == QLatin1String(".gz") || ext == QLatin1String(".gze") || ext == QLatin1String(".zip");
  if (ext == QLatin1String(".enc") || (task_.UnCompress && packed)) ref = RemoveFileExt(name);
  // The name has to pass both the user's filter and the security-copy filter.
  return RFilter.MatchesFilter(ref) && FFilter.MatchesFilter(ref);
}

int TVerifyRun::RunCompareThread(std::unique_ptr<TCopyThread> thread, QString& errText) {
  thread->SetOnProgress(Copy.ProgressHandler());
  // Count and speed are reset for each file, so that progress does not continue from the values of
  // the previous one.
  Copy.LastCount = 0;
  Copy.CopySpeed = 0;
  int ratio = 0;
  const int code = Copy.WaitForCopyThread(thread, errText, ratio);
  // A text left by a successful comparison is dropped; Report would otherwise append it to a later
  // message for this item.
  if (code == 0) errText.clear();
  return code;
}

void TVerifyRun::ThreadProgress(TFileAction action, int64_t count, bool speedLimit) {
  Copy.CopyProgress(action, count, speedLimit);
}

// Looks for a password in a fixed order: the one already in CryptPwd, the task's fixed one, then
// the user. On true the password is in CryptPwd and serves the following files too. On false the
// outcome is set and the caller must report the item without comparing it.
bool TVerifyRun::EnsurePassword(const QString& path, bool retry, int& outcome) {
  if (!CryptPwd.isEmpty()) return true;
  if (!task_.FixedPwd.isEmpty()) {
    CryptPwd = task_.FixedPwd;
    return true;
  }
  if (!passwords_ || !passwords_->CanAskBackupPassword()) {
    // Nobody to ask: the item is not compared and counts as an error.
    outcome = ocNeedsPassword;
    return false;
  }
  // The second wording is for a password that has just failed to decrypt this same file.
  const QString prompt = retry ? Tr("The password entered for\n%s\nis invalid! Please try again!")
                               : Tr("To verify encrypted file:\n%s\nrequires a password!");
  QString pwd;
  const TModalResult answer =
      passwords_->InputBackupPassword(Caption, Format(prompt, {ShortenPath(path, kPromptWidth)}), true, pwd);
  if (answer == mrYes) {
    // Skip: this item is not compared and counts as not found.
    outcome = ocSkipped;
    return false;
  }
  if (answer != mrOk) {
    // Cancel stops the run.
    stopped_ = true;
    if (Progress) Progress->SetStopped(true);
    outcome = ocCancelled;
    return false;
  }
  CryptPwd = pwd;
  return true;
}

// Callers ask this before they build a line, so that a large run without detailed logging does not
// put together strings for every file. The temporary log counts only while TempProt is set.
bool TVerifyRun::LogWrites(int mode) const {
  return LevelAllows(log_.ActMode, mode) || (log_.TempProt && LevelAllows(log_.TempMode, mode));
}

// The total is computed from the files taken so far: 3 of 8 give 37.5, rounded to 38, and 9 of 8
// would give 113 and are held at 100. With no counted files it is 100, which also avoids a
// division by zero. The step value is passed on unchanged.
void TVerifyRun::ShowCounts(const TVerifyCounts& counts, const std::function<QString()>& prompt, int stepPercent) {
  // The counts may hold items a walk leaves out: never above 100.
  const int total =
      TotalFiles > 0 ? std::clamp(int(std::lround(100.0 * counts.Taken / TotalFiles)), 0, 100) : 100;
  if (Progress) {
    // Texts nobody sees are not made: they would cost more than comparing a small file.
    if (Progress->ShowsTexts()) {
      Progress->SetPrompt(prompt());
      Progress->WriteStatus(1, CountText(texts_.NoneTaken, texts_.OneTaken, texts_.Taken, counts.Taken, true));
      Progress->WriteStatus(2, FormatErrorCounts(counts.NotFound, counts.Errors));
    }
    Progress->SetStepProgress(stepPercent);
    Progress->SetTotalProgress(total);
  }
  if (Main) Main->SetProgressInfo(texts_.Program, texts_.TaskName, total);
  Pump();
}

// The one place where an item's outcome changes the NotFound and Errors counts and is put into
// words. Taken is not touched here; the walk has already raised it. Walk only selects the error
// numbers and the wording.
void TVerifyRun::Report(TVerifyWalk walk, const TItem& item, int outcome, TVerifyCounts& counts) {
  // The size shows in the window's prompt and in most log lines: made once, when one of them needs it.
  QString size;
  const auto sizeText = [&]() -> const QString& {
    if (size.isEmpty()) size = SizeToText(false, KnownSize(item.Size, item.Stored), prefs_.LogSettings);
    return size;
  };
  QString status;
  int step = 0;
  switch (outcome) {
    case ocVerified:
      status = texts_.Verified;
      step = 100;
      if (LogWrites(2))
        log_.WriteToLog(2, texts_.VerifiedLine + item.Rel + QStringLiteral(" (") + sizeText() + QLatin1Char(')'));
      if (LogWrites(3)) log_.WriteToLog(3, texts_.ReferenceLine + item.Reference);
      break;
    case ocMissing: {
      ++counts.NotFound;
      status = Tr("not verified - reference file not found");
      // The top digit tells the form of the file, the rest is the same for all. A file that is
      // both compressed and encrypted gets 0x320C, because compression is tested first.
      int code = 0x420C;
      if (walk == vwFiles || walk == vwFtp) code = item.Compressed ? 0x320C : item.Encrypted ? 0x620C : 0x020C;
      log_.WriteErrorToLog(walk == vwSingleZip || walk == vwFtp ? 1 : 6, kGroup, GetCopyErrorText(code, item.Rel, QStringLiteral("N")),
                           QString(), QString());
      log_.WriteToLog(2, QStringLiteral("      => ") + Tr("Reference file not found: ") + item.Reference);
      break;
    }
    case ocFailed:
      ++counts.Errors;
      status = Tr("verification failed");
      if (walk == vwFiles) {
        const int code = item.Compressed ? 0x310C : item.Encrypted ? 0x610C : 0x010C;
        log_.WriteErrorToLog(1, kGroup, GetCopyErrorText(code, item.Rel, QStringLiteral("D")), QString(), QString());
        // Two messages are written for a file: the error line says that verification failed, and
        // this one gives the cause, taken from the number inside item.Code.
        QString line = QStringLiteral("      => ") + GetCopyErrorText(CopyErrorNumber(item.Code), QString(), QString());
        if (!item.ErrText.isEmpty()) line += QStringLiteral(" (") + item.ErrText + QLatin1Char(')');
        log_.WriteToLog(2, line + QStringLiteral(" - ") + Tr("Reference file: ") + item.Reference);
      } else if (walk == vwFtp) {
        log_.WriteErrorToLog(1, kGroup, GetCopyErrorText(item.Code, item.Rel, QStringLiteral("D")), item.ErrText,
                             QString());
        log_.WriteToLog(2, QStringLiteral("      => ") + Tr("Verification failed") + QStringLiteral(": ") +
                               item.Reference);
      } else {
        log_.WriteErrorToLog(walk == vwSingleZip ? 1 : 6, kGroup, GetCopyErrorText(item.Code, item.Rel, QString()),
                             item.ErrText, QString());
        log_.WriteToLog(2, QStringLiteral("      => ") + Tr("Difference to reference file: ") + item.Reference +
                               QStringLiteral(" (D)"));
      }
      break;
    case ocNeedsPassword:
      ++counts.Errors;
      status = Tr("verification failed");
      log_.WriteErrorToLog(1, kGroup, Format(Tr("Not verified, a password is needed: \"%s\""), {item.Rel}),
                           QString(), QString());
      break;
    // A skipped item counts as not found, a cancelled one changes no count; apart from that both
    // are reported alike.
    case ocSkipped:
      ++counts.NotFound;
      [[fallthrough]];
    case ocCancelled:
      status = Tr("was skipped");
      log_.WriteToLog(2, QStringLiteral("      ") + Tr("Skipped: ") + item.Rel);
      break;
    default:
      // Cancelled during the comparison: nothing to report.
      Pump();
      return;
  }
  // The prompt is handed over as a function, so its text, and possibly a status call for the size,
  // is only made when the window shows texts. The step bar is full after a match and empty after
  // any other outcome.
  ShowCounts(
      counts,
      [&] {
        const QString& size = sizeText();
        QString prompt;
        prompt.reserve(item.Rel.size() + status.size() + size.size() + 6);
        return prompt.append(item.Rel).append(u" - ").append(status).append(u" (").append(size).append(u')');
      },
      step);
}

// The key object is built once and then shared by consecutive encrypted files. It is not rebuilt
// when CryptPwd changes, so whoever clears the password must reset decryption_ too, as CompareFile
// does. An empty password leaves no key object.
bool TVerifyRun::PrepareDecryption(const QString& path, bool retry, int& outcome) {
  if (!EnsurePassword(path, retry, outcome)) return false;
  if (CryptPwd.isEmpty())
    decryption_.reset();
  else if (!decryption_)
    decryption_ = std::make_shared<TEncryption>(CryptPwd.toUtf8(), KeyModeOfPassword(CryptPwd),
                                                prefs_.CopySettings.BufferSize);
  return true;
}

// A fixed password is excluded because EnsurePassword would return the same one again, and the
// retry loop in CompareFile would not end.
bool TVerifyRun::MayAskAgain() const {
  return task_.FixedPwd.isEmpty() && !Stopped() && passwords_ && passwords_->CanAskBackupPassword();
}

// The user break is looked for first, since it is no difference; it gives ocNone, for which Report
// writes nothing. Otherwise the low 12 bits decide: 0x3000 counts as verified, 0x310C leaves 0x10C
// and fails.
int TVerifyRun::CompareOutcome(int code) {
  if (CopyErrorNumber(code) == errUserBreak) return ocNone;
  return (code & 0xFFF) == 0 ? ocVerified : ocFailed;
}

void TVerifyRun::ShowItem(const TItem& item) {
  if (!Progress) return;
  Progress->SetSourceType(ssFile);
  // Returning here saves the status call that KnownSize may need for the text.
  if (!Progress->ShowsTexts()) return;
  Progress->SetPrompt(item.Stored + QStringLiteral(" (") +
                      SizeToText(false, KnownSize(item.Size, item.Stored), prefs_.LogSettings) + QLatin1Char(')'));
}

// Compares one file in a thread of its own and reports it exactly once. The reference is checked
// first, so no password is asked for a file that has nothing to be compared with.
void TVerifyRun::CompareFile(TItem& item, TVerifyCounts& counts) {
  int outcome = ocVerified;
  if (!FileExistsXL(item.Reference)) {
    Report(vwFiles, item, ocMissing, counts);
    return;
  }
  bool retry = false;
  // Runs a second time only after a wrong password that the user can correct. When no password is
  // obtained, the loop ends with the outcome set by EnsurePassword.
  for (;;) {
    if (item.Encrypted) {
      if (!PrepareDecryption(item.Stored, retry, outcome)) break;
    } else {
      // Only the key object goes; CryptPwd stays, so the next encrypted file rebuilds the key
      // without a new question.
      decryption_.reset();
    }
    ShowItem(item);
    auto thread = std::make_unique<TCompareThread>(item.Stored, item.Reference,
                                                   item.Encrypted ? decryption_ : std::shared_ptr<TEncryption>(),
                                                   item.Compressed, item.Zip, prefs_.CopySettings.BufferSize);
    item.Code = RunCompareThread(std::move(thread), item.ErrText);
    if (item.Encrypted && CopyErrorNumber(item.Code) == errDecrypt && MayAskAgain()) {
      // A password typed in is asked again; a fixed one, or one nobody can
      // be asked to mend, fails the item and stays for the next.
      CryptPwd.clear();
      decryption_.reset();
      retry = true;
      continue;
    }
    outcome = CompareOutcome(item.Code);
    break;
  }
  Report(vwFiles, item, outcome, counts);
}

void TVerifyRun::VerifyFiles(const QString& backupDir, const QString& refDir, TVerifyCounts& counts,
                             const QString& subDir) {
  // The set holds paths relative to one backup folder. Entries left from another pair of folders
  // would make unrelated folders with the same relative path look backed up.
  wholeFolders_.clear();
  WalkFolderTree(
      subDir,
      [&](const QString& rel, QStringList& subfolders) { VerifyFolder(backupDir, refDir, counts, rel, subfolders); },
      [this] { return Stopped(); }, [this] { Pump(); });
}

// Handles one folder in both directions: first each file of the backup against its reference, then
// the reference folder for files the backup lacks. The subfolders to enter are returned to the
// walk rather than called recursively.
void TVerifyRun::VerifyFolder(const QString& backupDir, const QString& refDir, TVerifyCounts& counts,
                              const QString& subDir, QStringList& subfolders) {
  ShowScanning(QString());
  const QString refFolder = IncludeTrailingPathDelimiter(refDir) + subDir;
  const QString folder = IncludeTrailingPathDelimiter(subDir.isEmpty() ? backupDir : IncludeTrailingPathDelimiter(backupDir) + subDir);
  // The location is the user's choice; below it no link is walked.
  if (!subDir.isEmpty() && IsReparsePointXL(ExcludeTrailingPathDelimiter(folder))) return;
  // Plain copies are compared here, through the two folders opened once;
  // anything else, and whatever this cannot decide, goes to a compare thread.
  const auto openFolder = [](const QString& f) { return OpenFolderAt(f.size() > 1 ? ExcludeTrailingPathDelimiter(f) : f); };
  const TOpenFd backupFd(openFolder(folder)), refFd(openFolder(refFolder));
  // Collects the names the backup accounts for here, under the names they have in the reference
  // folder. ReportNotBackedUp relies on this list being complete.
  THeldFolder held;
  bool holdsFiles = false, stopped = false;
  QStringList folders;
  // The listing is walked as it is read: a folder of many files holds no list of them.
  const auto visit = [&](const TListed& e) {
    if (Stopped()) {
      stopped = true;
      return false;
    }
    if (IsFolder(e)) {
      // Recorded before the test for entering, so a folder that is not walked, such as a link or a
      // security-copy folder, is still known to the check in the other direction.
      held.Folders.insert(e.Name);
      if (Enters(e, BakDirMask, SyncDirMask)) folders << e.Name;
      return true;
    }
    // The backup's own files are known by their mark; a file of the user's
    // named like them is compared under the name it had.
    const QString userName = UserFileNameOf(e.Name);
    // Equal length means that nothing was taken off the stored name, so the file may be one of the
    // backup's own. A name that was shortened belongs to a user's file and has to be compared.
    const bool own = userName.size() == e.Name.size();
    // Such a file is passed over before holdsFiles is set: a folder with nothing but a time stamp
    // does not count as one that holds backed-up files.
    if (own && IsTimeStampFile(e.Name) && IsOwnTimestampSize(KnownSize(e.Size, folder + e.Name))) return true;
    holdsFiles = true;
    // A link in the backup is none of its copies: never read through.
    if (IsLink(e) || (own && IsLinkFile(e.Name) && IsOwnLinkInfoFile(folder + e.Name))) return true;
    TItem item;
    item.Stored = folder + e.Name;
    item.Size = e.Size;
    int64_t time = e.Time;
    QString refName = userName;
    TGzFileInfo info;
    // Each case replaces the plain defaults above where the stored form differs. For an unpacking
    // task, "letter.txt.gz" with the recorded name "letter.txt" and size 5000 is compared with
    // "letter.txt" and shown with 5000 bytes.
    switch (StoredFormOf(item.Stored, task_.UnCompress, task_.UnCompress, info)) {
      case TStoredForm::Gzip:
      case TStoredForm::Zip:
        // The recorded name becomes part of a path, so an unsuitable one is not used; the file is
        // then compared as it is stored, under its own name.
        if (!IsSafeRestoredName(info.Filename)) break;
        refName = info.Filename;
        item.Size = info.USize;
        // The age limit below is then applied to the time of the original file and not to that of
        // the archive.
        time = info.UnixTime;
        item.Encrypted = info.Encrypted;
        item.Compressed = true;
        item.Zip = IsZipFile(e.Name);
        if (item.Zip && info.EncMode > 0) KeyMode = info.EncMode;
        break;
      case TStoredForm::Enc:
        // Without decryption the file keeps its stored name and is compared byte for byte as a
        // plain copy.
        if (task_.NoDecrypt) break;
        item.Encrypted = true;
        refName = RemoveFileExt(e.Name);
        break;
      case TStoredForm::AsIs:
        break;
    }
    // Inserted before the filters are asked: a file that is left out of the comparison is still in
    // the backup and must not be reported as lacking.
    held.Files.insert(refName);
    // The user's filter sees the original name, the security-copy filter the name as stored.
    if (!MatchesAge(Age, time) || !RFilter.MatchesFilter(refName) || !FFilter.MatchesFilter(e.Name)) {
      ShowScanning(refFolder);
      Pump();
      return true;
    }
    // Counted before the comparison, so Taken includes files that turn out to be different or
    // missing.
    ++counts.Taken;
    item.Rel = subDir + e.Name;
    item.Reference = refFolder + refName;
    // Both folders must have been opened. If one descriptor is -1, the file takes the thread path,
    // which works with full paths.
    if (!item.Compressed && !item.Encrypted && backupFd.fd >= 0 && refFd.fd >= 0) {
      decryption_.reset();
      const QByteArray name = EncodeFileName(e.Name), ref = EncodeFileName(refName);
      switch (CompareFilesAt(backupFd.fd, name.constData(), refFd.fd, ref.constData(), kInlineCompareLimit,
                             compareBuffer_)) {
        case TFileMatch::Same: Report(vwFiles, item, ocVerified, counts); return true;
        case TFileMatch::RefMissing: Report(vwFiles, item, ocMissing, counts); return true;
        case TFileMatch::SizeDiffers:
          // Report builds the cause line from this code, so it has to be set although no thread
          // ran that could have returned one.
          item.Code = cwSizeMismatch;
          Report(vwFiles, item, ocFailed, counts);
          return true;
        case TFileMatch::Different:
          item.Code = cwDifferent;
          Report(vwFiles, item, ocFailed, counts);
          return true;
        // Nothing has been reported yet at this point, so going on to the compare thread does not
        // count the file twice.
        case TFileMatch::Undecided: break;
      }
    }
    if (!FileExistsXL(item.Reference) && FileExistsXL(refFolder + e.Name)) {
      // The source itself held the stored name: compared as stored.
      item.Reference = refFolder + e.Name;
      // The name entered above was the unpacked one; without this entry the reference file would
      // be reported as not in the backup.
      held.Files.insert(e.Name);
      item.Compressed = item.Zip = false;
      if (item.Encrypted && !IsEncFile(e.Name)) item.Encrypted = false;
    }
    CompareFile(item, counts);
    return true;
  };
  // Only an age limit needs each file's status before its comparison.
  if (!EachForWalk(folder, Age.Kind != akAll, visit) || stopped) return;
  // Reached only after a complete listing. With a listing cut short, names would be missing from
  // held and files that are backed up would be reported as lacking.
  subfolders << folders;
  held.Whole = HeldWhole(subDir, holdsFiles);
  ReportNotBackedUp(refDir, subDir, held, counts);
}

// Tells whether files missing from this folder may be reported: it holds backed-up files itself or
// lies below a folder that counts as whole. The answer is stored for the subfolders, so a parent
// must be handled before its children, as the walk does.
bool TVerifyRun::HeldWhole(const QString& rel, bool holdsFiles) {
  // Finds the end of the parent's path, skipping the trailing slash. For "a/b/" the search starts
  // at index 2 and finds 1, so the parent is "a/"; for "a/" it finds nothing, gives -1, and the
  // parent is the empty path of the top folder.
  const qsizetype cut = rel.isEmpty() ? -1 : rel.lastIndexOf(QLatin1Char('/'), rel.size() - 2);
  const bool whole = holdsFiles || (!rel.isEmpty() && wholeFolders_.contains(rel.left(cut + 1)));
  if (whole) wholeFolders_.insert(rel);
  return whole;
}

// Looks for reference files that the backup lacks and counts each as an error. Only the first
// folder is compared with held; the walk goes down just into folders the backup does not have,
// since the others get their own call from VerifyFolder.
void TVerifyRun::ReportNotBackedUp(const QString& refRoot, const QString& rel, const THeldFolder& held,
                                   TVerifyCounts& counts) {
  if (!held.Whole || Stopped()) return;
  const QString root = IncludeTrailingPathDelimiter(refRoot);
  bool top = true;
  WalkFolderTree(
      rel,
      [&](const QString& r, QStringList& subfolders) {
        // The first call is for the folder that held describes. Below it the names in held mean
        // nothing, so a file there is reported even if one of the same name exists higher up.
        const bool inHeld = top;
        top = false;
        // Names and kinds as they are read: a status call only for a file the backup lacks.
        QStringList folders;
        const bool read = EachKind(root + r, [&](const TKindListed& e) {
          if (e.Kind == TKindListed::kLink) return true;
          if (e.Kind == TKindListed::kFolder) {
            if (!inHeld || !held.Folders.contains(e.Name)) folders << e.Name;
            return true;
          }
          if (inHeld && held.Files.contains(e.Name)) return true;
          // Files the task leaves out are no gaps in the backup. The filter and the age limit are
          // applied here as in the comparison, the name first because it costs no status call.
          if (!RFilter.MatchesFilter(e.Name)) return true;
          const QString path = root + r + e.Name;
          struct stat st;
          // A file that has vanished since the listing, or is not a regular file, is passed over
          // without an error.
          if (StatPath(path, st, false) != 0 || !S_ISREG(st.st_mode)) return true;
          if (!MatchesAge(Age, int64_t(st.st_mtime))) return true;
          ++counts.Errors;
          log_.WriteErrorToLog(1, kGroup, Format(Tr("Not in the backup: \"%s\""), {r + e.Name}), QString(), QString());
          log_.WriteToLog(2, QStringLiteral("      => ") + Tr("Reference file: ") + path);
          ShowCounts(counts, r + e.Name + QStringLiteral(" - ") + Tr("not in the backup"), 0);
          return true;
        });
        if (read) subfolders << folders;
      },
      [this] { return Stopped(); });
}

// Chooses the final state in a fixed order: no source information, then errors, then cancelled,
// then success. A cancelled run that already found differences therefore ends with the error code.
// The answer from the window is kept in StatusAnswer for EndRun; without a window it stays
// srActionNone.
void TVerifyRun::FinalStatus(bool prompt, int wait) {
  const TVerifyCounts& c = Counts;
  bool error = true;
  int answer = srActionNone;
  if (!InfoFound) {
    const QString text = Tr("No information found concerning with which source the files are to be compared!");
    if (Progress) answer = Progress->ShowStatus(psError, Tr("Verification completed"), text, QString(), kBlue, wait);
    StatusText = Tr("Verification failed") + QStringLiteral(" - ") + text;
    SetExitCode(ecSourceNotAvailable);
  } else if (c.Errors + c.NotFound > 0) {
    if (Progress)
      answer = Progress->ShowStatus(psError, Tr("Verification completed"), TakenText(c.Taken),
                                    FormatErrorCounts(c.NotFound, c.Errors), kRed, wait);
    // The status line adds both kinds together: 2 missing files and 1 error read as 3 errors,
    // while the window and the summary show them apart.
    StatusText = Format(Tr("%s during verification"),
                        {CountText(QString(), Tr("1 error"), Tr("%u errors"), c.Errors + c.NotFound, true)});
    SetExitCode(ecErrors);
  } else if (Stopped()) {
    if (Progress) Progress->Terminate();
    StatusText = Tr("Canceled by user");
    SetExitCode(ecCanceled);
    answer = srActionNone;
  } else {
    if (Progress) {
      if (c.Taken > 0)
        answer = Progress->ShowStatus(psOK, Tr("Verification completed"), TakenText(c.Taken), Tr("No errors"), kBlue,
                                      wait);
      else
        answer = Progress->ShowStatus(psOK, Tr("Verification completed"), Tr("No files found"), QString(), kBlue, wait);
    }
    StatusText = Tr("OK");
    error = false;
  }
  StatusAnswer = answer;
  if (Main) Main->StopIconAnimate(false);
  log_.WriteErrorSummary();
  const QString end = QStringLiteral("  ==> ") + Tr("End: ") + DateTimeToStr(Now());
  mail_.AddToMail(task_.MailMode, end);
  log_.WriteToLog(1, end);
  const QString statusLine = QStringLiteral("  ") + Tr("Status: ") + StatusText;
  const QString errorCounts = FormatErrorCounts(c.NotFound, c.Errors);
  Summary = Tr("Status: ") + StatusText + QStringLiteral(" (") + TakenText(c.Taken) +
            (errorCounts.isEmpty() ? QString() : QStringLiteral(" - ") + errorCounts) + QLatin1Char(')');
  log_.WriteToLog(1, statusLine + QStringLiteral(" (") + TakenText(c.Taken) + QLatin1Char(')'));
  // The answer is a set of flags, so the log is written out before it is to be shown, whatever
  // else was chosen.
  if (answer & srShowLog) log_.FlushLogFile(1);
  mail_.SendMail(task_.MailMode, task_.MailData, StartTime, Now(), task_.TaskFile, Tr("Verified on "),
                 statusLine + QStringLiteral(" (") + TakenText(c.Taken) + QLatin1Char(')'), statusLine, error,
                 prompt);
}

// Must run before anything is counted or logged, as it clears Counts, builds the filters and opens
// the log. The sleep lock taken here is released in EndRun, so the two calls belong together.
int TVerifyRun::BeginRun(bool prompt, bool quiet, int wtDel, const QString& directoryLine) {
  Age = GetAgeLimits(task_.AgeMode, task_.TimeCount, task_.Date);
  // Quiet takes precedence over prompt. With wtDel at 10 a quiet run gets -10, a prompting one 0
  // and any other 10. The value returned must reach FinalStatus through EndRun.
  const int wait = quiet ? -wtDel : prompt ? 0 : wtDel;
  // The filter is a member, so rules from an earlier run would remain if the task's rules were
  // added without a reset.
  RFilter.Reset();
  task_.Filter.ApplyTo(RFilter);
  BuildSecCopyFilter();
  Counts = TVerifyCounts();
  // Translated once per run, since Report and ShowCounts use these texts for every file.
  texts_ = {Tr("was verified"),
            QStringLiteral("      ") + Tr("Verified: "),
            QStringLiteral("      => ") + Tr("Reference file: "),
            Tr("No files verified"),
            Tr("1 file verified"),
            Tr("%u files verified"),
            Tr("Verify files"),
            RemoveFileExt(ExtractFileName(task_.TaskFile))};
  StatusText.clear();
  Summary.clear();
  StartTime = Now();
  Copy.Progress = Progress;
  Copy.StartTick = Copy.Host().tickMs();
  zipCheck_->Prompts = passwords_;
  zipCheck_->Caption = Caption;
  zipCheck_->DefPwd = task_.FixedPwd;
  awake_.Acquire(QStringLiteral("sleep:idle"), Tr("Verifying"));

  const QString title = task_.LoadedTask && !task_.TaskFile.isEmpty()
                            ? Tr("Verify task") + QStringLiteral(": ") + ExtractFileName(task_.TaskFile)
                            : Tr("Verifying");
  log_.BeginLog(StartTime, title);
  mail_.InitMail(task_.MailMode, StartTime, Tr("Verify backed-up files"), title);
  log_.WriteToLog(1, directoryLine);
  if (Progress)
    Progress->ShowProgress(this, title, Tr("Compare to"), QString(), ProgressOption(poAction) | ProgressOption(poPause),
                           task_.VfAction, wait, false);
  if (Main) Main->StartIconAnimate(u'V');
  Pump();

  return wait;
}

// Verifies one backup location. When a side is missing it returns brError with the reason in
// notFound, before BeginRun, so no log or window has been opened and EndRun is not needed.
TBuResult TVerifyRun::RunLocalVerify(bool prompt, bool quiet, int verifyMode, int wtDel, int& notFound) {
  decryption_.reset();
  notFound = vnFound;
  stopped_ = false;
  passwords_ = BackupPasswordPrompter(Prompts, !quiet);
  // In a quiet run the connection gets a null prompter; the password prompter above is built with
  // the same condition.
  Prompter* const asking = quiet ? nullptr : Prompts;

  QString location = task_.Source;
  QString label;
  QString archive;
  int switchError = 0;
  if (ResolveVolumePath(location, label, prompt ? Prompts : nullptr) == kVolumeMissing) {
    notFound = vnBackupMissing;
  } else if (!task_.Origin && !DirectoryExistsXL(task_.Dest)) {
    notFound = vnReferenceMissing;
  }
  if (notFound == vnFound) {
    if (verifyMode == vmFiles) {
      location = IncludeTrailingPathDelimiter(location);
    } else {
      // For the archive modes the source is a file path. It is split so that location is a folder
      // in each mode: "/bak/a.zip" gives the archive "a.zip" and the folder "/bak/".
      archive = ExtractFileName(location);
      location = ExtractFilePath(location);
    }
    if (!ConnectDestination(Tr("Verify files"), task_.UserAccount, task_.UserPwd, asking, location)) {
      notFound = vnBackupMissing;
    } else {
      // Archives that a killed backup left half switched are made whole first.
      if (verifyMode != vmFiles) switchError = FinishArchiveSwitches(location, verifyMode != vmSingleZip);
      // Checked after the archives were completed, because that step can change which archive
      // files the folder holds. A files backup needs its folder, the archive modes a name that
      // matches at least one file.
      if (verifyMode == vmFiles ? !DirectoryExistsXL(location)
                                : archive.isEmpty() || ListFolder(location, archive, faAnyFileNoDirs).empty())
        notFound = vnBackupMissing;
    }
  }
  if (notFound != vnFound) return brError;

  // Lives until the return, so it also covers the work done in EndRun.
  const THostScope hostScope(Copy.Host());
  const int wait = BeginRun(prompt, quiet, wtDel, QStringLiteral("  ") + Tr("Directory") + QStringLiteral(": ") + location);
  // The error was found before the log existed. It is written and counted only now, since BeginRun
  // opens the log and sets Counts to zero.
  if (switchError != 0) {
    log_.WriteErrorToLog(1, kGroup, Format(UnfinishedSwitchText(), {ExcludeTrailingPathDelimiter(location)}),
                         switchError);
    ++Counts.Errors;
  }
  // Set again as soon as a reference is known. If it stays false, FinalStatus reports that the
  // source could not be determined, whatever the counts say.
  InfoFound = false;
  TVerifyCounts& c = Counts;
  const QString source = task_.Source;
  if (task_.Origin) {
    // A target means that the location itself belongs to one source folder. An empty result leads
    // to the search for one subfolder per drive further down.
    const QString target = DriveFolderTarget(location, task_.DriveId, RootDir);
    if (!target.isEmpty()) {
      InfoFound = true;
      QString ref = target;
      if (verifyMode == vmFiles) {
        LogCompareDirs(location, ref, false);
        TotalFiles = CountBackupTree(location);
        if (TotalFiles > 0 && CheckReferenceDir(ref, quiet, c)) VerifyFiles(location, ref, c);
      } else if (verifyMode == vmZipPerDir) {
        // Logs the task's full source path, because location has lost the archive's name by now.
        LogCompareDirs(source, ref, false);
        TotalFiles = 0;
        // Any result but 1 skips the count and the walk, and TotalFiles stays at the 0 set above.
        if (CheckZipPassword(location, archive) == 1) {
          TotalFiles = CountZipFiles(location, archive);
          if (TotalFiles > 0 && CheckReferenceDir(ref, quiet, c)) VerifyZipTree(location, archive, c, QString(), ref);
        }
      }
    } else if (verifyMode == vmFiles) {
      // One backup can hold a folder for each of several drives. Each matching folder whose root
      // is found is counted and verified on its own, but all add to the same Counts.
      const QString ident = DriveIdPattern(task_.DriveId);
      for (const TListed& e : ListFolder(location, ident + QStringLiteral(".*"), faAnyFile)) {
        if (Stopped()) break;
        // A link is not followed, even if it leads to a folder with a fitting name.
        if (!IsFolder(e) || IsLink(e)) continue;
        QString ref = DriveFolderRoot(e.Name, ident, RootDir);
        if (ref.isEmpty()) continue;
        InfoFound = true;
        const QString backup = location + e.Name + QLatin1Char('/');
        LogCompareDirs(backup, ref, false);
        TotalFiles = CountBackupTree(backup);
        if (TotalFiles > 0 && CheckReferenceDir(ref, quiet, c)) VerifyFiles(backup, ref, c);
      }
    }
  } else {
    InfoFound = true;
    QString ref = task_.Dest;
    if (verifyMode == vmFiles) {
      LogCompareDirs(location, ref, false);
      TotalFiles = CountBackupTree(location);
      // Unlike the branches for the original location, the reference is checked even if no file
      // was counted, so a folder that cannot be reached still counts as an error.
      if (CheckReferenceDir(ref, quiet, c)) VerifyFiles(location, ref, c);
    } else if (verifyMode == vmZipPerDir) {
      ref = IncludeTrailingPathDelimiter(ref);
      LogCompareDirs(source, ref, false);
      TotalFiles = 0;
      const int check = CheckZipPassword(location, archive);
      if (check == 1) {
        TotalFiles = CountZipFiles(location, archive);
        if (TotalFiles > 0 && CheckReferenceDir(ref, quiet, c)) VerifyZipTree(location, archive, c, QString(), ref);
      }
    } else {
      LogCompareDirs(source, ref, true);
      if (CheckReferenceDir(ref, quiet, c)) VerifySingleZip(location, archive, c, ref);
    }
  }
  return EndRun(prompt, wait);
}

// FinalStatus has to come first, because it sets the exit code and the answer from which the
// result is made. The key object and the sleep lock are given up after it, so the machine is kept
// awake while the log and mail are finished.
TBuResult TVerifyRun::EndRun(bool prompt, int wait) {
  if (Progress) Progress->SetSpeed(0);
  FinalStatus(prompt, wait);
  decryption_.reset();
  awake_.Release();
  // A cancelled run without errors returns brOK; if errors were found first, ExitCode is not
  // ecCanceled and the window's answer decides.
  return Stopped() && ExitCode == ecCanceled ? brOK : StatusToBuResult(StatusAnswer);
}
