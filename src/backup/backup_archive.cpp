/*
 * Builds a backup's zip archive under a work name and gives it the final name only once it is
 * finished, so an aborted run leaves the older archive alone. The constructor opens the writer,
 * AddDir and AddFile fill it, Complete writes the directory, and PutInPlace compares it with the
 * older archive, moves or replaces that one and renames the new. Archive bits and source files are
 * touched only after that rename. A non-empty work_ marks an archive not yet settled, which the
 * destructor deletes.
 */
#include "backup/backup_archive.h"

#include <QSet>

#include "backup/backup_form.h"
#include "backup/security_rotation.h"
#include "engine/archive/zip_read.h"
#include "engine/archive/zip_write.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/core/run_host.h"
#include "engine/formats/split_archive.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/deferred_flush.h"
#include "platform/name_codec.h"
#include "platform/trash.h"
#include "platform/win_errors.h"
#include "program/vk_settings.h"
#include "run/copy_supervision.h"
#include "run/dest_files.h"
#include "run/run_log.h"
#include "run/sec_copy_names.h"
#include "run/sync_guard.h"
#include "task/task_settings.h"

namespace {

const QString kGroup = QStringLiteral("B");

// While the archive works, its waits pump the run's supervision, which
// answers the workers' progress calls and takes pause and cancel.
class TSupervisedArchive {
 public:
  // previous_ is read before the host is switched, so the destructor can put back whichever host
  // was current. Each method that makes the writer work holds one of these for its whole body, so
  // an exception restores the host too.
  TSupervisedArchive(TCopySupervision& copy, TZipWrite* zip) : copy_(copy), previous_(&RunHost::current()) {
    copy.ZipArchive = zip;
    copy.WatchArchive(true);
    RunHost::setCurrent(&copy.Host());
  }
  ~TSupervisedArchive() {
    RunHost::setCurrent(previous_);
    copy_.WatchArchive(false);
    copy_.ZipArchive = nullptr;
  }
  TSupervisedArchive(const TSupervisedArchive&) = delete;
  TSupervisedArchive& operator=(const TSupervisedArchive&) = delete;

 private:
  TCopySupervision& copy_;
  RunHost* previous_;
};

}  // namespace

QString ArchiveWorkName(const QString& finalName) { return InsertBeforeExt(finalName, QStringLiteral(".tmp")); }

// A failed flush skips the move, so the source stays. Either failure gives the same log line with
// its own code, counts one error and answers false.
bool TrashSourceFile(TRunLog& log, int64_t& errCount, const QString& sourceName) {
  // The copy is on disk before its source goes.
  int code = FlushDeferredCommits(false);
  if (code == 0) code = MoveToTrash(sourceName);
  if (code != 0) {
    log.WriteErrorToLog(kGroup, Tr("Could not delete source file: ") + DisplayFileName(sourceName), code);
    ++errCount;
    return false;
  }
  log.WriteToLog(
      3, QStringLiteral("      ") + Format(Tr("File was moved to Recycle Bin: \"%s\""), {DisplayFileName(sourceName)}));
  return true;
}

// errorsAtStart_ takes the count before the body runs. An error while completing an earlier switch
// therefore already makes this run count as partial in Keeps.
TBackupArchive::TBackupArchive(const TArchiveRun& run, const QString& finalName, const QString& baseDir)
    : run_(run), final_(finalName), work_(ArchiveWorkName(finalName)), errorsAtStart_(run.ErrCount) {
  const TTaskSettings& task = run.Task;
  // A switch of archives that a killed run left half done is completed first.
  if (const int e = FinishZipSwitches(ExtractFilePath(finalName))) {
    run.Form.Log.WriteErrorToLog(kGroup,
                                 Format(Tr("Error renaming %s: \"%s\" to \"%s\""),
                                        {Tr("File"), DisplayFileName(work_), DisplayFileName(final_)}),
                                 e);
    ++run.ErrCount;
  }
  zip_ = std::make_unique<TZipWrite>(work_, baseDir, task.Dest.MaxZipSize, run.Password.toUtf8(), run.KeyMode,
                                     task.Transfer.TaskBufferSize);
  zip_->SetTempDir(run.WorkDir);
  zip_->SetEncryptNames(task.Processing.EncNames);
  zip_->SetThreadPriority(run.Form.WorkerPriority());
  zip_->SetOnProgress(run.Form.Copy.ProgressHandler());
  zip_->SetOnVerifyProgress(run.Form.Copy.ProgressHandler());
  TCopySupervision& copy = run.Form.Copy;
  // The capture refers to the form's Copy object, not to the local name, so it stays valid after
  // the constructor as long as the form does.
  zip_->SetOnTimeout([&copy] { return copy.CopyTimedOut(); });
}

// Copy may point to another archive by now, so its pointer is cleared only when it is this one.
// work_ is empty after PutInPlace or Discard; otherwise the archive was abandoned and goes.
TBackupArchive::~TBackupArchive() {
  if (run_.Form.Copy.ZipArchive == zip_.get()) run_.Form.Copy.ZipArchive = nullptr;
  if (!work_.isEmpty()) Discard();
}

bool TBackupArchive::AddDir(const QString& dir, QString& errMsg) {
  TSupervisedArchive supervised(run_.Form.Copy, zip_.get());
  try {
    zip_->AddDir(dir);
    return true;
  } catch (const EZipError& e) {
    errMsg = e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg;
    // Failed is set only when the writer itself is broken. After another error the archive can
    // still take further entries.
    if (zip_->Broken()) Failed = true;
    return false;
  }
}

// Answers 2 for a clean add, opZip with cwChangedWarning for a file that changed while it was
// read, 3 for a full disk, else the writer's error code. errMsg is set only in the changed and
// failed cases.
int TBackupArchive::AddFile(const QString& readName, const QString& sourceName, const TFileData& data, bool compress,
                            int& ratio, QString& errMsg) {
  TSupervisedArchive supervised(run_.Form.Copy, zip_.get());
  // The bit as the file is before it is read: a change while it is added keeps it set.
  TPendingMark mark{sourceName, data.FileAttr, 0, {}};
  // A failure to read the mark does not stop the add. Its code travels in the mark and is reported
  // by ResetArchiveBits, once the archive is in place.
  if (run_.Task.Mode.ArchBit) mark.Code = ReadArchiveMark(sourceName, false, mark.Mark);
  int result = 2;
  try {
    zip_->AddFileFrom(readName, sourceName, data, ratio, compress);
    ++files_;
    if (zip_->LastEntryChanged()) {
      // Stored as read: its bit stays set, so the next run adds it again.
      result = int(opZip) | int(cwChangedWarning);
      errMsg = ChangedWhileReadText();
    } else if (run_.Task.Mode.ArchBit) {
      marks_.push_back(std::move(mark));
    }
  } catch (const EZipError& e) {
    errMsg = e.SysErrorMsg;
    if (zip_->Broken()) Failed = true;
    result = CopyErrorNumber(e.ZipError) == errDiskFull ? 3 : e.ZipError;
    // The watchdog broke the entry off: a time-out, not the user's break.
    if (CopyErrorNumber(result) == errUserBreak && run_.Form.Copy.CopyTimedOut()) result = (result & ~0xFF) | errTimeout;
  }
  return result;
}

QString TBackupArchive::RemoveLastDir() { return zip_->RemLastDir(); }

// Answers 0 or the writer's error code, with text and detail filled only on failure. An exception
// from WriteDirectory skips the verification. Nothing is deleted here: after a failure the caller
// discards the archive, or the destructor does.
int TBackupArchive::Complete(bool verify, QString& text, QString& detail) {
  TSupervisedArchive supervised(run_.Form.Copy, zip_.get());
  int code = 0;
  try {
    zip_->WriteDirectory();
    if (verify) {
      if (ProgressView* p = run_.Form.ProgressWindow) {
        p->SetPrompt(QString());
        p->SetAction(acZipVerify);
      }
      zip_->Verify();
    }
  } catch (const EZipError& e) {
    code = e.ZipError;
    text = e.Message();
    detail = e.SysErrorMsg;
  }
  segments_ = zip_->NumberOfSegments();
  return code;
}

// Gives up the new archive. Clearing the lists matters as much as deleting the file: with them
// empty, no source is moved to the trash and no archive bit is cleared for a copy that no longer
// exists.
void TBackupArchive::Discard() {
  if (zip_) {
    // An unfinished archive drops what it wrote; a completed one is deleted.
    try {
      zip_->DeleteZipFile();
    } catch (const EZipError&) {
    }
    zip_.reset();
  }
  if (FileExistsXL(work_, false)) DeleteWholeZipArchive(work_);
  work_.clear();
  sources_.clear();
  folders_.clear();
  marks_.clear();
}

// Counts the older names and those absent from the new archive, by exact, case-sensitive match.
// Older a, b, c against new a, c gives Files 3 and Lacking 1. Needs the writer alive, as the new
// names come from its directory.
TBackupArchive::TOlderFiles TBackupArchive::CompareNames(const QStringList& olderNames) const {
  TOlderFiles older;
  QSet<QString> names;
  const TZipEntryList& entries = zip_->Directory();
  for (int i = 0; i < entries.Count(); ++i) names.insert(entries.Name(i));
  for (const QString& name : olderNames) {
    ++older.Files;
    if (!names.contains(name)) ++older.Lacking;
  }
  return older;
}

TBackupArchive::TOlderFiles TBackupArchive::CompareOlder() const {
  if (!FileExistsXL(final_, false)) return TOlderFiles();
  QStringList olderNames;
  try {
    TZipRead zip(final_, run_.Password.toUtf8(), run_.KeyMode, run_.Task.Transfer.TaskBufferSize);
    zip.ReadDirectory();
    for (int i = 0; i < zip.Directory().Count(); ++i) {
      const QString& name = zip.Directory().Name(i);
      // Folder entries are left out, so the counts compare files only.
      if (!name.endsWith(QLatin1Char('/'))) olderNames << name;
    }
  } catch (const std::exception&) {
    // What it holds is not known: it may be the only copy of something.
    TOlderFiles older;
    older.Unknown = true;
    return older;
  }
  return CompareNames(olderNames);
}

bool TBackupArchive::Keeps(const TOlderFiles& older, const QString& shown) {
  // An archive of every file that lacks more than half the files of the older
  // one: their sources are gone, and the older archive stays beside it.
  const bool halfGone = !run_.Task.Mode.UseArch && LosesMostOf(older.Lacking, older.Files);
  // Partial means the run took only files with the archive bit, or met errors since the
  // constructor. Then a single lacking file keeps the older archive: Lacking 1 of 10 with one new
  // error keeps it, while without errors and without UseArch only the half-gone test can.
  const bool partial = run_.Task.Mode.UseArch || run_.ErrCount != errorsAtStart_;
  if (halfGone) {
    run_.Form.Log.WriteErrorToLog(kGroup,
                                  Format(Tr("The new zip archive \"%s\" lacks %u of the %u files of the older one"),
                                         {shown, older.Lacking, older.Files}));
    // Counted after partial was computed, so this loss does not influence the present answer; a
    // later call sees the raised count and takes the run as partial.
    ++run_.ErrCount;
  }
  return halfGone || (partial && (older.Unknown || older.Lacking > 0));
}

// For an older archive whose names the caller supplies. A null list means its contents are
// unknown, which is not the same as an empty list, where nothing can be lacking.
bool TBackupArchive::KeepsOlder(const QStringList* names, const QString& shown) {
  TOlderFiles older;
  if (names)
    older = CompareNames(*names);
  else
    older.Unknown = true;
  return Keeps(older, shown);
}

QString TBackupArchive::KeptStem() const {
  QString stem = SuffixStem(run_.Task.Sync.BakSec.FileSuffix);
  if (stem.isEmpty()) stem = run_.Form.Prefs.SecCopySettings.BakSuffix;
  if (stem.isEmpty()) stem = QStringLiteral("bak");
  return stem;
}

// Moves the older archive off the final name and answers 0 only when that name is free for the new
// one.
int TBackupArchive::KeepOlder(bool rotate) {
  TRunLog& log = run_.Form.Log;
  const TSecSettings& sec = run_.Task.Sync.BakSec;
  const QString folder = ZipSecurityFolder(final_, sec);
  const QString name = ExtractFileName(final_);
  // Both conditions are needed: MaxHist 3 with a "#" in the suffix rotates into version 1, whereas
  // MaxHist 1 or a suffix without "#" uses the single version 0.
  const bool numbered = sec.MaxHist > 1 && sec.FileSuffix.contains(QLatin1Char('#'));
  QString kept;
  int code = 0;
  // The single version is used only while its name is free, so an earlier security copy is not
  // displaced; otherwise the branch below finds a free name.
  if (rotate && (numbered || !FileExistsXL(ZipVersionName(folder, name, sec, 0), false))) {
    int errors = 0;
    RotateZipVersions(final_, sec, run_.DestFiles, log, errors);
    run_.ErrCount += errors;
    kept = ZipVersionName(folder, name, sec, numbered ? 1 : 0);
    // Rotation is judged by its effect: if the older archive still has the final name, the new one
    // must not take it.
    if (FileExistsXL(final_, false)) code = ERROR_ALREADY_EXISTS;
  } else {
    // A numbered name beside the security copies, never one that is taken.
    const QString stem = KeptStem();
    if (sec.DirMode != sdNone && !run_.DestFiles.ForceDestDir(folder, kGroup, false)) return ERROR_PATH_NOT_FOUND;
    kept = FreeZipVersionName(folder, name, stem);
    code = kept.isEmpty() ? ERROR_FILE_EXISTS : RenameZipArchive(final_, kept, run_.Form.Prefs.OtherSettings.MaxWaitTime);
    if (code != 0)
      log.WriteErrorToLog(kGroup,
                          Format(Tr("Error renaming %s: \"%s\" to \"%s\""),
                                 {Tr("File"), DisplayFileName(final_), DisplayFileName(kept)}),
                          code);
  }
  if (code == 0)
    log.WriteToLog(1, QStringLiteral("   => ") +
                          Format(Tr("Zip archive \"%s\" holds files that the new one lacks: kept as \"%s\""),
                                 {DisplayFileName(final_), DisplayFileName(kept)}));
  return code;
}

// Answers 0 when the new archive has the final name, else the error code. Call it after Complete
// succeeded.
int TBackupArchive::PutInPlace(bool rotate) {
  TRunLog& log = run_.Form.Log;
  // Must precede the reset below, because the comparison reads the new archive's names from the
  // writer.
  const bool keep = Keeps(CompareOlder(), DisplayFileName(final_));
  zip_.reset();
  if (keep) {
    if (const int r = KeepOlder(rotate)) {
      // The new archive does not take the place of one that it cannot stand for.
      log.WriteErrorToLog(kGroup, Format(Tr("Zip archive \"%s\" was not created!"), {DisplayFileName(final_)}), r);
      Discard();
      return r;
    }
  } else if (rotate) {
    int errors = 0;
    RotateZipVersions(final_, run_.Task.Sync.BakSec, run_.DestFiles, log, errors);
    run_.ErrCount += errors;
  }
  // Without rotation the new archive replaces the old one in place: there is
  // no moment without an archive under the final name.
  const int waitSeconds = run_.Form.Prefs.OtherSettings.MaxWaitTime;
  // When the older archive was rotated or kept, the final name should be free and a plain rename
  // is enough.
  const bool moved = rotate || keep;
  if (const int r = moved ? RenameZipArchive(work_, final_, waitSeconds) : ReplaceZipArchive(work_, final_, waitSeconds)) {
    log.WriteErrorToLog(kGroup,
                        Format(Tr("Error renaming %s: \"%s\" to \"%s\""),
                               {Tr("File"), DisplayFileName(work_), DisplayFileName(final_)}),
                        r);
    // The finished archive stays under its work name: with work_ empty the destructor does not
    // delete it. Bits and sources are left as they were.
    work_.clear();
    return r;
  }
  work_.clear();
  ResetArchiveBits();
  DeleteSources();
  return 0;
}

void TBackupArchive::ResetArchiveBits() {
  for (const TPendingMark& m : marks_) {
    // A code stored by AddFile is reported without trying to clear the bit. A failure counts as an
    // error, and the loop goes on with the next file.
    if (const int rc = m.Code ? m.Code : ClearArchiveMark(m.Mark)) {
      run_.Form.Log.WriteErrorToLog(kGroup,
                                    Format(Tr("Error setting attributes of \"%s\""), {m.Name}) + QStringLiteral(" (") +
                                        FileAttrToStr(uint16_t(m.Attr)) + QStringLiteral(")"),
                                    rc);
      ++run_.ErrCount;
    }
  }
  marks_.clear();
}

// A source that could not be moved stays, so its folder is not empty and is skipped below.
void TBackupArchive::DeleteSources() {
  for (const QString& source : sources_) TrashSourceFile(run_.Form.Log, run_.ErrCount, source);
  sources_.clear();
  // Folders were noted innermost first.
  for (const QString& dir : folders_) {
    if (!IsEmptyDirectoryXL(dir)) continue;
    if (const int rc = RemoveDirectoryXL(dir))
      run_.Form.Log.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {dir}), rc);
    else
      run_.Form.Log.WriteToLog(3, QStringLiteral("      ") + Format(Tr("Empty directory was deleted: \"%s\""), {dir}));
  }
  folders_.clear();
}
