#include "backup/backup_archive.h"

#include "backup/backup_form.h"
#include "backup/backup_run.h"
#include "backup/copy_supervision.h"
#include "backup/run_log.h"
#include "backup/security_rotation.h"
#include "backup/task_settings.h"
#include "backup/vk_settings.h"
#include "engine/archive/zip_write.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/core/run_host.h"
#include "engine/formats/split_archive.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/name_codec.h"
#include "platform/replace_file.h"
#include "platform/trash.h"

namespace {

const QString kGroup = QStringLiteral("B");

// While the archive works, its waits pump the run's supervision, which
// answers the workers' progress calls and takes pause and cancel.
class TSupervisedArchive {
 public:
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

bool TrashSourceFile(TBackupRun& run, const QString& sourceName) {
  TRunLog& log = run.Form.Log;
  // The copy is on disk before its source goes.
  int code = FlushDeferredCommits(false);
  if (code == 0) code = MoveToTrash(sourceName);
  if (code != 0) {
    log.WriteErrorToLog(kGroup, QStringLiteral("Could not delete source file: ") + DisplayFileName(sourceName), code);
    ++run.C.ErrCount;
    return false;
  }
  log.WriteToLog(3, QStringLiteral("      ") +
                        Format(QStringLiteral("File was moved to Recycle Bin: \"%s\""), {DisplayFileName(sourceName)}));
  return true;
}

TBackupArchive::TBackupArchive(TBackupRun& run, const QString& finalName, const QString& baseDir)
    : run_(run), final_(finalName), work_(ArchiveWorkName(finalName)) {
  const TTaskSettings& task = run.Task;
  zip_ = std::make_unique<TZipWrite>(work_, baseDir, task.Dest.MaxZipSize, run.ActPwd.toUtf8(), run.KeyMode(),
                                     task.Transfer.TaskBufferSize);
  zip_->SetTempDir(run.WorkDir.Path());
  zip_->SetEncryptNames(task.Processing.EncNames);
  zip_->SetThreadPriority(run.Form.CopyPriority);
  zip_->SetOnProgress(run.Form.Copy.ProgressHandler());
  zip_->SetOnVerifyProgress(run.Form.Copy.ProgressHandler());
  TCopySupervision& copy = run.Form.Copy;
  zip_->SetOnTimeout([&copy] { return copy.CopyTimedOut(); });
}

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
    if (zip_->Broken()) Failed = true;
    return false;
  }
}

int TBackupArchive::AddFile(const QString& readName, const QString& sourceName, const TFileData& data, bool compress,
                            int& ratio, QString& errMsg) {
  TSupervisedArchive supervised(run_.Form.Copy, zip_.get());
  int result = 2;
  try {
    zip_->AddFileFrom(readName, sourceName, data, ratio, compress);
    ++files_;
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
}

int TBackupArchive::PutInPlace(bool rotate) {
  TRunLog& log = run_.Form.Log;
  zip_.reset();
  if (rotate) {
    int errors = 0;
    RotateZipVersions(final_, run_.Task.Sync.BakSec, run_.DestFiles, log, errors);
    run_.C.ErrCount += errors;
  }
  // Without rotation the new archive replaces the old one in place: there is
  // no moment without an archive under the final name.
  const int waitSeconds = run_.Form.Prefs.OtherSettings.MaxWaitTime;
  if (const int r = rotate ? RenameZipArchive(work_, final_, waitSeconds) : ReplaceZipArchive(work_, final_, waitSeconds)) {
    log.WriteErrorToLog(kGroup,
                        Format(QStringLiteral("Error renaming %s: \"%s\" to \"%s\""),
                               {QStringLiteral("File"), DisplayFileName(work_), DisplayFileName(final_)}),
                        r);
    work_.clear();
    return r;
  }
  work_.clear();
  DeleteSources();
  return 0;
}

void TBackupArchive::DeleteSources() {
  for (const QString& source : sources_) TrashSourceFile(run_, source);
  sources_.clear();
  // Folders were noted innermost first.
  for (const QString& dir : folders_) {
    if (!IsEmptyDirectoryXL(dir)) continue;
    if (const int rc = RemoveDirectoryXL(dir))
      run_.Form.Log.WriteErrorToLog(kGroup, Format(QStringLiteral("Error deleting directory: \"%s\""), {dir}), rc);
    else
      run_.Form.Log.WriteToLog(3, QStringLiteral("      ") +
                                      Format(QStringLiteral("Empty directory was deleted: \"%s\""), {dir}));
  }
  folders_.clear();
}
