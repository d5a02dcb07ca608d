#include "tools/restore_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/archive/gzip_thread.h"
#include "engine/archive/zip_read.h"
#include "engine/capped_stream.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/decrypt_thread.h"
#include "engine/formats/aes_stream.h"
#include "engine/formats/stored_form.h"
#include "engine/unzip_thread.h"
#include "engine/worker_poll.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/deferred_flush.h"
#include "platform/file_find.h"
#include "platform/file_system_type.h"
#include "platform/leftover_temps.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/archive_ledger.h"
#include "platform/replace_file.h"
#include "platform/spare_files.h"
#include "platform/symbolic_links.h"
#include "platform/temp_names.h"
#include "platform/win_errors.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/destination_info.h"
#include "run/main_services.h"
#include "run/run_log.h"
#include "run/run_texts.h"
#include "tools/restore_scan.h"

namespace {

const QString kGroup = QStringLiteral("R");
const QString kEncExt = QStringLiteral(".enc");
constexpr qsizetype kMaxLinkFile = 64 * 1024;
// The longest target a symbolic link holds (PATH_MAX less its NUL).
constexpr int64_t kMaxLinkTarget = 4095;

// While an archive extracts, its waits pump the supervision, which answers
// the entry worker's progress calls.
class TCurrentHost {
 public:
  explicit TCurrentHost(RunHost& host) : previous_(&RunHost::current()) { RunHost::setCurrent(&host); }
  ~TCurrentHost() { RunHost::setCurrent(previous_); }
  TCurrentHost(const TCurrentHost&) = delete;
  TCurrentHost& operator=(const TCurrentHost&) = delete;

 private:
  RunHost* previous_;
};

bool IsLink(const QString& path) {
  struct stat st;
  return StatPath(path, st, false) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

TRestoreCopy::TRestoreCopy(const TVkSettings& prefs, TRunLog& log) : prefs_(prefs), log_(log) {
  Copy.SizeProgress = false;
  Copy.CopyTimeout = 0;
}

TRestoreCopy::~TRestoreCopy() = default;

bool TRestoreCopy::Stopped() const { return stopped_ || (Progress && Progress->Stopped()); }

std::shared_ptr<const TSharedFolder> TRestoreCopy::HoldFolder(const QString& folder) {
  if (!tree_ || !folder.startsWith(root_)) {
    held_.Clear();
    return nullptr;
  }
  return held_.Hold(folder);
}

void TRestoreCopy::OpenSourceRoot(const TFileTransferInfo& e) {
  sourceWay_.Clear();
  sourceTree_.reset();
  if (Options.Mode != rmFiles || e.FType != ftRoot || e.FSource.isEmpty()) return;
  // The backup folder as the scan found it: a real folder.
  const QString root = ExcludeTrailingPathDelimiter(QString(e.FSource));
  struct stat st;
  if (StatPath(root, st, false) != 0 || !S_ISDIR(st.st_mode)) return;
  auto tree = std::make_unique<TConfinedTree>();
  if (tree->Open(root) == 0) sourceTree_ = std::move(tree);
}

void TRestoreCopy::HoldSource(const TFileTransferInfo& e) {
  if (sourceTree_ && !e.FSource.isEmpty()) sourceWay_.Hold(e.FSource);
}

void TRestoreCopy::OpenRoot(const QString& root) {
  parallel_ = -1;
  held_.Clear();
  tree_.reset();
  root_.clear();
  if (root.isEmpty()) return;
  // The root is the user's choice; below it no link is followed.
  ForceDirectoriesXL(root);
  auto tree = std::make_unique<TConfinedTree>();
  if (tree->Open(ExcludeTrailingPathDelimiter(root)) == 0) tree_ = std::move(tree);
  root_ = IncludeTrailingPathDelimiter(root);
}

int TRestoreCopy::MakeFolder(const QString& dir, unsigned mode, unsigned parentMode, QString& why) {
  if (ForceDirectoriesXL(dir, mode, parentMode, TLinkAtFolder::Refuse)) return 0;
  const int code = GetLastWinError();
  why = code == ERROR_CANT_RESOLVE_FILENAME && tree_ ? LinkOnTheWayText(dir) : SystemErrorText(unsigned(code));
  return code != 0 ? code : ERROR_PATH_NOT_FOUND;
}

QString TRestoreCopy::LinkOnTheWayText(const QString& path) const {
  // The confinement refused the path; the link is named for the user, as it
  // is now (it may have gone meanwhile: then the path itself).
  QString walk = ExcludeTrailingPathDelimiter(root_);
  const QStringList parts = path.mid(root_.size()).split(u'/', Qt::SkipEmptyParts);
  QString link = path;
  for (const QString& part : parts) {
    walk += u'/' + part;
    if (IsLink(walk)) {
      link = walk;
      break;
    }
  }
  return Format(Tr("Not restored through the symbolic link \"%s\""), {link});
}

void TRestoreCopy::PauseCopy(bool paused) {
  Copy.PauseCopy(paused);
  paused_ = paused;
  for (TExtractAhead& a : ahead_)
    if (a.Worker) a.Worker->SetPaused(paused);
}

void TRestoreCopy::CancelCopy(bool all) {
  Copy.CancelCopy(all);
  if (zip_) zip_->Cancel();
  for (TExtractAhead& a : ahead_)
    if (a.Worker && !a.Worker->Done()) CancelWorker(*a.Worker);
  stopped_ = true;
}

TRestoreCopy::TExtractAhead::~TExtractAhead() {
  if (Worker && !Worker->Done()) TCopyThread::Abandon(std::move(Worker));
}

bool TRestoreCopy::MayAskAgain() const {
  return DefPwd.isEmpty() && Prompts && Prompts->CanAskBackupPassword();
}

bool TRestoreCopy::ExtractAhead(int index) {
  TFileTransferInfo& e = list_->GetFileTransferInfo(index);
  if (Options.Mode == rmFiles || !zip_ || parallel_ == 0 || maxAhead_ == 0 || e.USize > kExtractAheadMaxSize) return false;
  // An encrypted entry waits for a password that proved right, unless a
  // wrong one could not be replaced anyway.
  if (e.Encrypted && (CryptPwd.isEmpty() || (confirmedPwd_ != CryptPwd && MayAskAgain()))) return false;
  while (ahead_.size() >= maxAhead_) CompleteAhead();
  // The same file twice: written in the archive's order.
  if (aheadDests_.contains(e.FDest)) FinishAhead();
  if (Stopped()) return true;
  TExtractAhead a;
  a.Index = index;
  AwaitAheadIn(ExtractFileDir(e.FDest));
  std::shared_ptr<const TSharedFolder> folder = PrepareFolder(e, a.ErrText);
  if (!a.ErrText.isEmpty()) {
    a.Result = int(sevError) | errCreate;
  } else {
    if (parallel_ < 0) parallel_ = folder && TakesParallelWrites(folder->Dir()) ? 1 : 0;
    if (!folder || parallel_ == 0) return false;
    a.Worker = MakeExtractWorker(e, folder, a.Result, a.ErrText);
    // Data that runs on into another part is gathered by the reader itself.
    if (!a.Worker && a.Result == 0) return false;
    a.Password = CryptPwd;
  }
  ShowEntry(e);
  if (a.Worker) {
    if (paused_) a.Worker->SetPaused(true);
    a.Worker->Start();
  }
  aheadDests_.insert(e.FDest);
  ahead_.push_back(std::move(a));
  return true;
}

void TRestoreCopy::AwaitAheadIn(const QString& folder) {
  if (ahead_.empty()) return;
  // A folder that takes the place of a file still being written waits for it,
  // as it would have alone.
  QString path = ExcludeTrailingPathDelimiter(folder);
  while (path.size() >= root_.size()) {
    if (aheadDests_.contains(path)) {
      FinishAhead();
      return;
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0) break;
    path.truncate(slash);
  }
}

void TRestoreCopy::CompleteAhead() {
  TExtractAhead a = std::move(ahead_.front());
  ahead_.pop_front();
  TFileTransferInfo& e = list_->GetFileTransferInfo(a.Index);
  aheadDests_.remove(e.FDest);
  int result = a.Result;
  QString errText = a.ErrText;
  if (a.Worker) {
    // Stopped before it was done: as if it had never been started.
    if (Stopped() && !a.Worker->Done()) CancelWorker(*a.Worker);
    int ratio = 0;
    result = Copy.WaitForCopyThread(a.Worker, errText, ratio);
    if (result == 0) errText.clear();
  }
  if (result == 0 && e.Encrypted) confirmedPwd_ = a.Password;
  if (CopyErrorNumber(result) == errDecrypt && e.Encrypted && MayAskAgain() && !Stopped()) {
    // Another password, asked for as the entry would have asked alone.
    const bool same = CryptPwd == a.Password;
    if (same) CryptPwd.clear();
    result = RestoreFile(e, errText, same);
  }
  CountFileResult(e, result, errText, counts_->Restored, counts_->Warnings, counts_->Errors);
  ShowCounts(counts_->Restored, counts_->Warnings, counts_->Errors, counts_->Total);
}

void TRestoreCopy::FinishAhead() {
  while (!ahead_.empty()) CompleteAhead();
}

int TRestoreCopy::RunCopyThread(std::unique_ptr<TCopyThread> worker, bool compressed, QString& errText, bool here) {
  worker->SetCopyCreationTime(false);  // Linux keeps no settable creation time
  worker->SetCopyPermissions(Options.Permissions);
  worker->SetCopyStorage(false);
  worker->SetCopyAltStreams(Options.AltStreams && !compressed);
  worker->SetResetArchiveBit(Options.ResetArchiveBit);
  worker->SetOverwrite(true);
  // As open as the backup's file, never more: a replaced file's mode is narrowed to it.
  worker->SetSourceMode(true);
  worker->SetOnProgress(Copy.ProgressHandler());
  Copy.LastCount = 0;
  Copy.CopySpeed = 0;
  int result;
  unnamed_.reset();
  if (here) {
    worker->RunHere();
    result = worker->ErrorCode();
    errText = worker->SysErrorMsg();
    unnamed_ = worker->TakeUnnamed(unnamedKeep_);
    Copy.Host().pump();
  } else {
    int ratio = 0;
    result = Copy.WaitForCopyThread(worker, errText, ratio);
  }
  if (result == 0) errText.clear();
  return result;
}

bool TRestoreCopy::AskPassword(const QString& prompt, const QString& source, int& result) {
  if (!DefPwd.isEmpty()) {
    CryptPwd = DefPwd;
    return true;
  }
  if (!Prompts || !Prompts->CanAskBackupPassword()) {
    // Nobody can be asked: the file fails, the run goes on.
    result = kRestoreNoPassword;
    return false;
  }
  QString pwd;
  const TModalResult answer =
      Prompts->InputBackupPassword(Caption, Format(prompt, {ShortenPath(source, 50)}), true, pwd);
  if (answer != mrOk) {
    // Skip passes over this file; Cancel stops the run, this file skipped too.
    if (answer != mrYes) {
      stopped_ = true;
      if (Progress) Progress->SetStopped(true);
    }
    result = kRestoreSkipped;
    return false;
  }
  CryptPwd = pwd;
  return true;
}

void TRestoreCopy::OpenZip(const QString& path) {
  zip_.reset();
  zipPath_ = path;
  if (path.isEmpty()) return;
  struct stat st;
  zipModeKnown_ = StatPath(path, st) == 0;
  zipMode_ = zipModeKnown_ ? st.st_mode & 0777 : 0;
  try {
    auto zip = std::make_unique<TZipRead>(path, CryptPwd.toUtf8(), KeyMode, prefs_.CopySettings.BufferSize);
    zip->SetOnProgress(Copy.ProgressHandler());
    TCurrentHost host(Copy.Host());
    zip->ReadDirectory();
    zip_ = std::move(zip);
  } catch (const EZipError& x) {
    log_.WriteErrorToLog(kGroup, x.Message(), x.SysErrorMsg, QString());
  }
}

unsigned TRestoreCopy::EntryMode(const TFileTransferInfo& e, bool& narrow) const {
  // An entry that stores its file's mode gets its permission bits; one
  // without is no more open than the archive.
  const TPkHeader& h = zip_->Directory().Header(e.DirIndex);
  narrow = !S_ISREG(h.Mode);
  return narrow ? zipMode_ : h.Mode & 0777;
}

std::unique_ptr<TCopyThread> TRestoreCopy::MakeExtractWorker(const TFileTransferInfo& e,
                                                             std::shared_ptr<const TSharedFolder> folder, int& code,
                                                             QString& errText) {
  std::unique_ptr<TCopyThread> worker;
  try {
    // The archive bit stays.
    worker = zip_->ExtractWorker(e.DirIndex, e.FDest, false);
  } catch (const EZipError& x) {
    code = x.ZipError & 0xFFFF;
    errText = x.SysErrorMsg.isEmpty() ? x.Message() : x.SysErrorMsg;
    return nullptr;
  }
  if (!worker) return nullptr;
  if (folder) worker->SetDestFolder(std::move(folder));
  // A new file is named without waiting for the disk: RestoreFileList brings
  // all of them there before the run counts them. A file it replaces is
  // flushed first.
  worker->SetDeferredFlush(true);
  bool narrow = false;
  const unsigned mode = EntryMode(e, narrow);
  if (zipModeKnown_ || !narrow) worker->SetDestMode(mode, narrow);
  return worker;
}

int TRestoreCopy::ExtractEntry(const TFileTransferInfo& e, std::shared_ptr<const TSharedFolder> folder,
                               QString& errText) {
  if (!zip_) {
    errText = Tr("The zip archive could not be opened");
    return int(sevError) | errOpen;
  }
  int code = 0;
  std::unique_ptr<TCopyThread> worker = MakeExtractWorker(e, std::move(folder), code, errText);
  if (worker) {
    worker->SetOnProgress(Copy.ProgressHandler());
    Copy.LastCount = 0;
    Copy.CopySpeed = 0;
    int ratio = 0;
    code = Copy.WaitForCopyThread(worker, errText, ratio);
    if (code == 0) errText.clear();
    return code;
  }
  if (code != 0) return code;
  // An entry whose data runs on into another part of a split archive: the
  // reader gathers it and extracts it to a name of the guard's own beside
  // the destination, which takes the destination's name only when it
  // checked out.
  const QString temp = TempNameBeside(e.FDest);
  {
    TCurrentHost host(Copy.Host());
    try {
      zip_->ExtractToFile(e.DirIndex, temp, false);
    } catch (const EZipError& x) {
      code = x.ZipError & 0xFFFF;
      errText = x.SysErrorMsg.isEmpty() ? x.Message() : x.SysErrorMsg;
    }
  }
  if (code & sevError || CopyErrorNumber(code) == errUserBreak) {
    DeleteFileXL(temp, true);
    return code;
  }
  // A file it replaces passes on no wider mode either.
  bool narrow = false;
  const unsigned mode = EntryMode(e, narrow);
  if (!narrow)
    SetPathMode(temp, mode);
  else if (zipModeKnown_)
    NarrowFileMode(temp, mode);
  const int rc = ReplaceFileName(temp, e.FDest, rkKeepAll);
  if (rc != 0) {
    DeleteFileXL(temp, true);
    errText = SystemErrorMessage(rc);
    return int(sevError) | errRename;
  }
  return code;
}

std::shared_ptr<const TSharedFolder> TRestoreCopy::PrepareFolder(const TFileTransferInfo& e, QString& errText) {
  std::shared_ptr<const TSharedFolder> folder = HoldFolder(ExtractFilePath(e.FDest));
  if (!folder) {
    // A folder without an entry of its own is private.
    if (QString why; MakeFolder(ExtractFileDir(e.FDest), 0700, 0700, why) == ERROR_CANT_RESOLVE_FILENAME && tree_) {
      errText = why;
      return nullptr;
    }
    folder = HoldFolder(ExtractFilePath(e.FDest));
  }
  SweepFolder(ExtractFilePath(e.FDest), folder.get());
  return folder;
}

void TRestoreCopy::SweepFolder(const QString& dir, const TSharedFolder* folder) {
  if (swept_.contains(dir)) return;
  swept_.insert(dir);
  std::shared_ptr<const TSharedFolder> held;
  if (!folder) {
    held = HoldFolder(dir);
    folder = held.get();
  }
  if (folder) {
    RemoveLeftoverTemps(folder->Dir());
  } else if (tree_) {
    // Outside the confined tree nothing is opened by its path.
  } else if (const int fd = OpenFolderAt(dir); fd >= 0) {
    RemoveLeftoverTemps(fd);
    ::close(fd);
  }
  // A folder that holds only folders gets no file of its own: what a cut
  // left there (a folder in the making) goes with the first file below it.
  if (!root_.isEmpty() && dir.size() > root_.size() && dir.startsWith(root_)) {
    const QString parent = ExtractFilePath(ExcludeTrailingPathDelimiter(dir));
    if (!swept_.contains(parent)) SweepFolder(parent, HoldFolder(parent).get());
  }
}

void TRestoreCopy::ShowEntry(const TFileTransferInfo& e) {
  const QString size = SizeToText(false, e.USize, prefs_.LogSettings);
  if (Progress) {
    Progress->SetPrompt(QString(e.FSource) + QStringLiteral(" (") + size + QStringLiteral(")"));
    Progress->SetAction(acCopy);
  }
  if (log_.CurrentLogMode() > 2) LogDetails(e, size);
}

int TRestoreCopy::RestoreFile(TFileTransferInfo& e, QString& errText, bool wrongPassword) {
  int result = 0;
  QString prompt = wrongPassword ? Tr("The password entered for\n%s\nis invalid! Please try again!")
                                 : Tr("To restore encrypted file:\n%s\nrequires a password!");
  const bool archive = Options.Mode != rmFiles;
  // The entry's paths, built once.
  const QString source = e.FSource;
  QString dest = e.FDest;
  const auto appendToDest = [&](const QString& ext) {
    e.FDest += ext;
    dest += ext;
  };
  if (!archive && Options.NoDecryptEnc && e.Encrypted && !e.Compressed &&
      source.endsWith(kEncExt, Qt::CaseInsensitive)) {
    // Copied as stored.
    e.Encrypted = false;
    if (!dest.endsWith(kEncExt, Qt::CaseInsensitive)) appendToDest(kEncExt);
  }
  if (!archive && (e.Compressed || e.Encrypted)) {
    // Unpacked only while it still is the packed file the scan listed.
    TGzFileInfo info;
    const TStoredForm listed = e.ZipCompressed ? TStoredForm::Zip : e.Compressed ? TStoredForm::Gzip : TStoredForm::Enc;
    if (StoredFormOf(source, true, true, info) != listed) {
      errText = Tr("The backup file is no longer the packed file that was listed");
      return int(sevError) | errHeader;
    }
  }
  // The folders on the way: made and held below the root, never through a
  // link; the replace guard never writes through a link at the name itself.
  std::shared_ptr<const TSharedFolder> folder = PrepareFolder(e, errText);
  if (!errText.isEmpty()) return int(sevError) | errCreate;
  for (;;) {
    result = 0;
    errText.clear();
    if (e.Encrypted && CryptPwd.isEmpty()) {
      if (!AskPassword(prompt, source, result)) return result;
      if (archive) {
        OpenZip(zipPath_);
      } else if (CryptPwd.isEmpty()) {
        // An empty answer: the file is copied as stored, under the stored
        // file's extension.
        decryption_.reset();
        appendToDest(e.ZipCompressed ? QStringLiteral(".zip")
                     : e.Compressed  ? QStringLiteral(".gze")
                                     : kEncExt);
        e.Encrypted = e.Compressed = e.ZipCompressed = false;
      }
    }
    if (!archive && e.Encrypted && !decryption_)
      decryption_ = std::make_shared<TEncryption>(CryptPwd.toUtf8(), KeyModeOfPassword(CryptPwd),
                                                  prefs_.CopySettings.BufferSize);
    ShowEntry(e);
    if (archive) {
      result = ExtractEntry(e, folder, errText);
      if (result == 0 && e.Encrypted) confirmedPwd_ = CryptPwd;
    } else {
      const int buf = prefs_.CopySettings.BufferSize;
      const auto crypt = e.Encrypted ? decryption_ : std::shared_ptr<TEncryption>();
      std::unique_ptr<TCopyThread> worker;
      if (e.Compressed && e.ZipCompressed)
        worker = std::make_unique<TUnZipThread>(source, dest, crypt, buf);
      else if (e.Compressed)
        worker = std::make_unique<TGUnZipThread>(source, dest, crypt, buf);
      else
        worker = std::make_unique<TDecryptThread>(source, dest, crypt, buf);
      if (folder) worker->SetDestFolder(folder);
      worker->SetSourceLedgerFolder(SourceLedgerRows(source));
      // A new file is named without waiting for the disk: RestoreFileList
      // brings all of them there before the run counts them. A file it
      // replaces is flushed first.
      worker->SetDeferredFlush(true);
      const int64_t block = buf > 0 ? buf : 65536;
      const bool here = !e.Compressed && e.FSize <= block && e.USize <= block;
      // Named in a batch; the permissions (the mode, ACL and as root the
      // owner that the backup's file holds) go onto the open file.
      worker->SetNameLater(here);
      result = RunCopyThread(std::move(worker), e.Compressed, errText, here);
    }
    if (CopyErrorNumber(result) != errDecrypt || !e.Encrypted) break;
    // A wrong password: asked again unless the task fixes it or nobody can
    // answer any more; then it stays, and the next files fail alike.
    if (!DefPwd.isEmpty() || !Prompts || !Prompts->CanAskBackupPassword()) break;
    CryptPwd.clear();
    decryption_.reset();
    prompt = Tr("The password entered for\n%s\nis invalid! Please try again!");
  }
  return result;
}

void TRestoreCopy::LogDetails(const TFileTransferInfo& e, const QString& size) {
  log_.WriteToLog(3, QStringLiteral("      ") +
                         Format(CopyActionText(true, e.Compressed, e.Encrypted), {QString(e.FSource), size, QString(e.FDest)}));
  QString existing = Tr("not present");
  if (FileExistsXL(e.FDest, false))
    existing = FileAttrToStr(uint16_t(FileGetAttrXL(e.FDest, false))) + u' ' +
               TimestampToText(FileAgeXL(e.FDest, false));
  log_.WriteToLog(3, QStringLiteral("         ") + FileAttrToStr(uint16_t(e.FAttr)) + u' ' +
                         TimestampToText(e.FTimeStamp) + QStringLiteral(" -> ") + existing);
}

void TRestoreCopy::ShowCounts(int restored, int warnings, int errors, int total) {
  // Only links selected: no files to divide by.
  const int percent = total > 0 ? int(std::lround(100.0 * std::min(restored, total) / total)) : 100;
  if (Main) Main->SetProgressInfo(Caption, RemoveFileExt(ExtractFileName(TaskName)), percent);
  if (!Progress) return;
  const QString done = CountText(Tr("No files restored"), Tr("1 file restored"), Tr("%u files restored"),
                                 restored - errors, true);
  QString text = done;
  if (errors > 0)
    text += QStringLiteral(" - ") + CountText(QString(), Tr("1 error"), Tr("%u errors"), errors, true);
  else if (warnings > 0)
    text += QStringLiteral(" - ") + CountText(QString(), Tr("1 warning"), Tr("%u warnings"), warnings, true);
  Progress->WriteStatus(0, text);
  Progress->SetStepProgress(0);
  Progress->SetTotalProgress(percent);
}

void TRestoreCopy::RestoreFileList(TFileTransferList& list, int& restored, int& warnings, int& errors) {
  zip_.reset();
  zipPath_.clear();
  decryption_.reset();
  links_.clear();
  roots_.clear();
  swept_.clear();
  stopped_ = false;
  Copy.BuStatus = bsOK;
  Copy.Progress = Progress;
  Copy.StartTick = Copy.Host().tickMs();
  const int total = list.SelectedFileCount();
  TCounts counts{restored, warnings, errors, total};
  counts_ = &counts;
  list_ = &list;
  confirmedPwd_.clear();
  paused_ = false;
  names_ = std::make_unique<TNames>([this](std::vector<TNames::TEntry>& batch) { CountNamed(batch); });
  // Sized once names_ has raised the limit; two batches of up to two descriptors a file.
  maxAhead_ = std::min(std::clamp<size_t>(std::thread::hardware_concurrency(), 2, kMaxExtractsAhead),
                       SpareOpenFiles(kFilesBesideExtractsAhead + 4 * NameBatchFiles()) / kFilesPerExtractAhead);

  for (int i = 0; i < list.Count() && !Stopped(); ++i) {
    TFileTransferInfo& e = list.GetFileTransferInfo(i);
    switch (e.FType) {
      case ftRoot: {
        readAhead_.Stop();
        FinishAhead();
        names_->NameAll();
        const QString dest = e.FDest;
        if (!dest.isEmpty()) OpenRoot(dest);
        OpenSourceRoot(e);
        if (!dest.isEmpty() && !roots_.contains(dest)) roots_ << dest;
        break;
      }
      case ftZipName:
        FinishAhead();
        names_->NameAll();
        OpenZip(e.FSource);
        break;
      case ftDir:
      case ftEmpty: {
        if (!e.IsSelected || (e.FType == ftEmpty && !Options.EmptyDirs)) break;
        const QString dest = e.FDest;
        AwaitAheadIn(dest);
        HoldSource(e);
        const bool fresh = !DirectoryExistsXL(dest, false);
        if (QString why; fresh && MakeFolder(dest, NewFolderMode(e), 0700, why) != 0)
          log_.WriteErrorToLog(kGroup, Format(Tr("Error creating directory: \"%s\""), {dest}), why, QString());
        else
          HoldFolder(dest);
        // Into a new folder every file of the backup folder is read: ahead of
        // the copies, unless a low limit of open files leaves no room for work ahead.
        if (const QString source = e.FSource;
            fresh && maxAhead_ > 0 && zipPath_.isEmpty() && source.startsWith(QLatin1Char('/')))
          readAhead_.Start(source);
        else
          readAhead_.Stop();
        break;
      }
      case ftLink: {
        readAhead_.Passed();
        if (!e.IsSelected) break;
        if (Options.Mode == rmFiles) {
          ++restored;
          links_.push_back({root_, e.FSource, e.FDest, false, QString()});
          break;
        }
        FinishAhead();
        QString target, errText;
        int code = 0;
        if (!ReadZipLink(e, target, code, errText)) {
          CountFileResult(e, code, errText, restored, warnings, errors);
          break;
        }
        ++restored;
        links_.push_back({root_, e.FSource, e.FDest, true, target});
        break;
      }
      case ftFile: {
        readAhead_.Passed();
        if (!e.IsSelected || ExtractAhead(i)) break;
        FinishAhead();
        QString errText;
        const int result = RestoreFile(e, errText);
        if (unnamed_) {
          names_->Add({std::move(unnamed_), unnamedKeep_, 0, {i, result, errText}}, e.USize);
          break;
        }
        names_->NameAll();
        CountFileResult(e, result, errText, restored, warnings, errors);
        ShowCounts(restored, warnings, errors, total);
        break;
      }
      default:
        break;
    }
  }
  readAhead_.Stop();
  FinishAhead();
  names_->NameAll();
  names_.reset();
  counts_ = nullptr;
  // The files named without waiting for the disk reach it before the run counts them.
  if (const int code = FlushDeferredCommits()) {
    log_.WriteErrorToLog(kGroup, Format(Tr("Error writing to \"%s\""), {roots_.join(QStringLiteral(", "))}), code);
    ++errors;
  }
  if (!Stopped()) {
    for (const TPendingLink& l : links_) {
      // Made in its folder below its own root, reached through no link.
      if (l.Root != root_) OpenRoot(l.Root);
      if (!(l.FromZip ? MakeLink(l.Target, 2, l.Path) : CreateLinkFromFile(l.Source, l.Path))) ++errors;
    }
    FolderPass(list);
  }
  zip_.reset();
  held_.Clear();
  tree_.reset();
  root_.clear();
  sourceWay_.Clear();
  sourceTree_.reset();
}

std::shared_ptr<const TLedgerFolder> TRestoreCopy::SourceLedgerRows(const QString& source) {
  const QByteArray key = ArchiveLedgerKey(source);
  const QByteArray prefix = key.left(key.lastIndexOf('/') + 1);
  if (!ledgerRows_ || prefix != ledgerPrefix_) {
    // A fresh object: a worker still running keeps the rows it was given.
    auto rows = std::make_shared<TLedgerFolder>();
    ArchiveLedger().ReadFolder(prefix, *rows);
    ledgerRows_ = std::move(rows);
    ledgerPrefix_ = prefix;
  }
  return ledgerRows_;
}

void TRestoreCopy::CountNamed(std::vector<TNames::TEntry>& batch) {
  for (TNames::TEntry& n : batch) {
    if (n.Code != 0) {
      n.Item.Result = (n.Code == ERROR_DISK_FULL ? cwDiskFull : cwRename) | (n.Item.Result & 0xF000);
      n.Item.ErrText = SystemErrorMessage(n.Code);
    }
    CountFileResult(list_->GetFileTransferInfo(n.Item.Index), n.Item.Result, n.Item.ErrText, counts_->Restored,
                    counts_->Warnings, counts_->Errors);
  }
  if (!batch.empty()) ShowCounts(counts_->Restored, counts_->Warnings, counts_->Errors, counts_->Total);
}

void TRestoreCopy::CountFileResult(const TFileTransferInfo& e, int result, const QString& errText, int& restored,
                                   int& warnings, int& errors) {
  QString hint;
  if (result == 0) {
    ++restored;
    log_.WriteToLog(2, QStringLiteral("      ") + Tr("Restored: ") + e.FDest);
    hint = Tr("was restored");
  } else if (result == kRestoreSkipped) {
    ++Skipped;
    log_.WriteToLog(2, QStringLiteral("      ") + Tr("Skipped: ") + e.FDest);
    hint = Tr("was skipped");
  } else if (result == kRestoreNoPassword) {
    ++restored;
    ++errors;
    log_.WriteErrorToLog(kGroup, Format(Tr("Not restored, a password is needed: \"%s\""), {QString(e.FSource)}), QString(),
                         QString());
    hint = Tr(" - Error on restore!");
  } else if (CopyErrorNumber(result) == errUserBreak) {
    // Stopped by the user: not counted, but named.
    log_.WriteToLog(1, QStringLiteral("      ") + GetCopyErrorText(result & 0xFFF, QString(), QString()) +
                           QStringLiteral(": ") +
                           Format(Tr("Restoring %s to %s"), {QString(e.FSource), QString(e.FDest)}));
  } else {
    const bool failed = result & sevError;
    const bool warned = !failed && (result & sevWarning);
    if (failed || warned) ++restored;
    if (failed) ++errors;
    if (warned) ++warnings;
    log_.WriteErrorToLog(kGroup,
                         GetCopyErrorText(result & 0xFFF, QString(), QString()) + QStringLiteral(": ") +
                             Format(Tr("Restoring %s to %s"), {QString(e.FSource), QString(e.FDest)}),
                         errText, QString());
    if (failed) hint = Tr(" - Error on restore!");
  }
  if (Progress && !hint.isEmpty()) Progress->SetActionHint(hint);
}

QString TRestoreCopy::BackupFolderOf(const TFileTransferInfo& e) const {
  if (Options.Mode == rmSingleZip) return {};
  const QString source = e.FSource;
  if (!DirectoryExistsXL(source)) return {};
  return ExcludeTrailingPathDelimiter(source);
}

const TPkHeader* TRestoreCopy::ArchiveFolderOf(const TFileTransferInfo& e) const {
  if (Options.Mode != rmSingleZip || !zip_ || e.DirIndex < 0 || e.DirIndex >= zip_->Directory().Count()) return nullptr;
  const TPkHeader& h = zip_->Directory().Header(e.DirIndex);
  return h.IsDir ? &h : nullptr;
}

unsigned TRestoreCopy::NewFolderMode(const TFileTransferInfo& e) const {
  // Open to its owner: the files go in before the folder pass.
  if (const TPkHeader* h = ArchiveFolderOf(e)) return S_ISDIR(h->Mode) ? (h->Mode & 01777) | 0700 : 0700;
  const QString folder = BackupFolderOf(e);
  struct stat st;
  return !folder.isEmpty() && StatPath(folder, st) == 0 ? (st.st_mode & 01777) | 0700 : 0700;
}

void TRestoreCopy::FolderPass(TFileTransferList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    if (e.FType == ftRoot) {
      if (!e.FDest.isEmpty()) OpenRoot(e.FDest);
      OpenSourceRoot(e);
      continue;
    }
    if ((e.FType != ftDir && e.FType != ftEmpty) || !e.IsSelected || e.FDest.isEmpty()) continue;
    const QString dest = ExcludeTrailingPathDelimiter(QString(e.FDest));
    HoldFolder(ExtractFilePath(dest));
    HoldSource(e);
    // Only the folders themselves: a link at a folder's place is left alone.
    if (!DirectoryExistsXL(dest, false) || IsLink(dest)) continue;
    const QString backupFolder = BackupFolderOf(e);
    const TPkHeader* entry = ArchiveFolderOf(e);
    // The target the user chose keeps its owner, mode and ACL.
    const bool target = IncludeTrailingPathDelimiter(dest) == root_;
    if (Options.Permissions && !target && (!backupFolder.isEmpty() || entry)) {
      if (const int rc = entry ? SetPathMode(dest, NewFolderMode(e)) : CopyFolderAclXL(backupFolder, dest))
        log_.WriteErrorToLog(6, kGroup, Format(Tr("Error setting permissions of \"%s\""), {dest}), rc);
    }
    if (e.FAttr != 0) {
      if (const int rc = FileSetAttrXL(dest, e.FAttr, false))
        log_.WriteErrorToLog(6, kGroup,
                             Format(Tr("Error setting attributes of \"%s\""), {dest}) + QStringLiteral(" (") +
                                 FileAttrToStr(uint16_t(e.FAttr)) + QStringLiteral(")"),
                             rc);
    }
    TFileTimestamps ts;
    if (!backupFolder.isEmpty()) GetDirTimestampsXL(backupFolder, true, ts);
    if (ts.Valid || entry) {
      if (const int rc = entry ? SetZipEntryTime(dest, *entry, false) : SetFileTimestampsXL(dest, ts, false, false, false))
        log_.WriteErrorToLog(6, kGroup, Format(Tr("Error setting timestamps of \"%s\""), {dest}), rc);
    }
  }
  tree_.reset();
  root_.clear();
}

bool TRestoreCopy::CreateLinkFromFile(const QString& linkFile, const QString& linkPath) {
  QByteArray data;
  const int read = FileExistsXL(linkFile, false) ? ReadSmallFile(linkFile, data, kMaxLinkFile) : 2;
  if (read != 0) {
    log_.WriteErrorToLog(kGroup, Format(Tr("File not found: \"%s\""), {linkFile}), QString(),
                         QString());
    return false;
  }
  return CreateLinkFromText(data, linkPath);
}

bool TRestoreCopy::CreateLinkFromText(QByteArray data, const QString& linkPath) {
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  const QList<QByteArray> lines = data.split('\n');
  auto line = [&](int n) {
    QByteArray l = n < lines.size() ? lines[n] : QByteArray();
    if (l.endsWith('\r')) l.chop(1);
    return l;
  };
  // A target that is not UTF-8 is stored with its bytes as lone surrogates.
  const QString target = DecodeStoredName(line(1));
  bool ok = false;
  int kind = QString::fromUtf8(line(2)).trimmed().toInt(&ok);
  if (!ok) kind = 2;
  return MakeLink(target, kind, linkPath);
}

bool TRestoreCopy::ReadZipLink(const TFileTransferInfo& e, QString& target, int& code, QString& errText) {
  if (!zip_) {
    errText = Tr("The zip archive could not be opened");
    code = int(sevError) | errOpen;
    return false;
  }
  auto data = std::make_unique<TMemoryStream>();
  TMemoryStream* memory = data.get();
  TCappedStream capped(std::move(data), kMaxLinkTarget);
  try {
    TCurrentHost host(Copy.Host());
    zip_->ExtractToStream(e.DirIndex, capped);
  } catch (const EZipError& x) {
    code = x.ZipError & 0xFFFF;
    errText = x.SysErrorMsg.isEmpty() ? x.Message() : x.SysErrorMsg;
    if (!capped.Exceeded()) return false;
  }
  if (capped.Exceeded() || memory->Data().isEmpty() || memory->Data().contains('\0')) {
    errText = Tr("The entry holds no target of a symbolic link");
    code = int(sevError) | errCorrupt;
    return false;
  }
  target = DecodeFileName(memory->Data());
  return true;
}

bool TRestoreCopy::MakeLink(const QString& target, int kind, const QString& linkPath) {
  // A link already there from an earlier restore is kept when it points to
  // the target, else replaced; anything else there stays and fails the link.
  QString existing;
  if (!target.isEmpty() && ReadSymbolicLink(linkPath, existing) == 0) {
    if (existing == target) return true;
    DeleteFileXL(linkPath, false);
  }
  // A junction is a symbolic link here as well; either kind is made so.
  int rc = target.isEmpty() || target.contains(QChar(0)) ? 87 : CreateSymbolicLink(linkPath, target);
  if (rc != 0) {
    const QString fmt = kind == 1 ? Tr("Error creating folder link: \"%s\" (%s)")
                                  : Tr("Error creating symbolic link: \"%s\" (%s)");
    // A link on the way: the confinement refused the folder.
    const QString why = rc == ERROR_CANT_RESOLVE_FILENAME && tree_ ? LinkOnTheWayText(ExtractFileDir(linkPath))
                                                                   : SystemErrorMessage(rc);
    log_.WriteErrorToLog(kGroup, Format(fmt, {why, linkPath}), QString(), QString());
    return false;
  }
  return true;
}

bool TRestoreCopy::DeleteEmptyDirs(const QString& base, const QString& rel) {
  const QString dir = ExcludeTrailingPathDelimiter(rel.isEmpty() ? base : JoinPath(base, rel));
  if (!DirectoryExistsXL(dir, false) || IsLink(dir)) return true;
  int count = 0;
  TSearchRec f;
  if (FindFirstXL(IncludeTrailingPathDelimiter(dir) + u'*', faAnyFile | faSymLink, f) == 0) {
    do {
      if (f.Name == QLatin1String(".") || f.Name == QLatin1String("..")) continue;
      if ((f.Attr & faDirectory) && !(f.Attr & faSymLink)) {
        if (!DeleteEmptyDirs(IncludeTrailingPathDelimiter(dir), f.Name)) ++count;
      } else {
        ++count;
      }
    } while (FindNext(f) == 0);
    FindClose(f);
  }
  if (Stopped()) return false;
  if (count != 0) return false;
  return RemoveDirectoryXL(dir) == 0;
}
