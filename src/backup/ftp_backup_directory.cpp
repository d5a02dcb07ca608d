// The walk's steps on an FTP destination with a layout that keeps folders:
// the remote folder of each source folder, the comparison of each file with
// its server copy, the upload under a temporary name with its read-back,
// reconnection, numbered versions of replaced files and the server times.
#include <QSet>
#include <memory>

#include "backup/backup_directory.h"
#include "backup/backup_form.h"
#include "backup/backup_run_state.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/net/ftp_copy_threads.h"
#include "engine/net/ftp_set_switch.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/stream.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/run_texts.h"
#include "run/sec_copy_names.h"
#include "task/task_settings.h"

namespace {

const QString kGroup = QStringLiteral("B");
// A copy result carries this number in its low byte, so results are masked with 0xFF before the
// comparison. A match makes UploadFtpFile reconnect and try once more.
constexpr int kFtpClosed = 27;
// The low byte of 0x11B is 0x1B, which is 27, so a failed reconnection is logged as a lost
// connection just like a transfer that broke off. The bit 0x200 is not set, so UploadFtpFile takes
// its failure branch.
constexpr int kReconnectFailed = 0x11B;
constexpr int kRenameFailed = 0x123;
constexpr int kTimestampWarning = 0x120F;

QString Blanks(int n) { return QString(n, QLatin1Char(' ')); }

// The processed forms a file can have on the server.
const QStringList kForms = {QString(), QStringLiteral(".zip"), QStringLiteral(".gz"), QStringLiteral(".gze"),
                            QStringLiteral(".enc")};

// The rotation of backup copies in one remote folder M below the client's
// current folder (M empty: the current folder itself). Names are "M/name";
// existence and dates come from one listing of M, kept up to date here.
class TFtpSecCopyFiles : public TSecCopyFiles {
 public:
  // Enters M just long enough to list it and then goes back, because the names given to Delete and
  // Rename are relative to the folder the client stood in. If M cannot be entered, the list stays
  // empty and Exists answers false.
  TFtpSecCopyFiles(TExtFtp& ftp, TRunLog& log, TRunCounters& c, const QString& m) : ftp_(ftp), log_(log), c_(c), m_(m) {
    const QString back = ftp_.CurrentDir();
    if (m_.isEmpty() || ftp_.ChangeToDir(m_)) {
      ftp_.GetFileList(list_);
      if (!m_.isEmpty()) ftp_.ChangeToDir(back);
    }
    for (int i = 0; i < list_.Count(); ++i) names_.insert(list_.Strings(i));
  }
  // Answers from the set of names without asking the server, so Delete and Rename have to update
  // that set after each success.
  bool Exists(const QString& path) override { return names_.contains(Name(path)); }
  // The date comes from the listing read in the constructor; a name that listing lacks gives 0.
  TDateTime FileDate(const QString& path) override {
    const int i = list_.IndexOf(Name(path));
    return i < 0 ? 0 : list_.Objects(i)->FModifiedDate;
  }
  // A file that is not there counts as deleted. KeepFtpSecurityCopy relies on this when it clears
  // the place of a single copy before the first one exists.
  bool Delete(const QString& path) override {
    if (!Exists(path)) return true;
    if (ftp_.DeleteFile(path, true)) {
      names_.remove(Name(path));
      log_.WriteToLog(3, Blanks(6) + Format(Tr("File was deleted: \"%s\""), {path}));
      return true;
    }
    log_.WriteErrorToLog(kGroup, Format(Tr("Error deleting file: \"%s\""), {path}), ftp_.IndyError(), QString());
    ++c_.ErrCount;
    return false;
  }
  bool Rename(const QString& from, const QString& to) override {
    // The bare target name is checked first: if the server stored it differently, the set of names
    // would no longer match the folder and later existence checks would go astray.
    if (ftp_.KeepsName(ExtractFileName(to)) && ftp_.RenameFile(from, to, true)) {
      names_.remove(Name(from));
      names_.insert(Name(to));
      log_.WriteToLog(3, Blanks(6) + Format(Tr("%s was renamed: \"%s\" to \"%s\""), {Tr("File"), from, to}));
      return true;
    }
    log_.WriteErrorToLog(kGroup, Format(Tr("Error renaming %s: \"%s\" to \"%s\""), {Tr("File"), from, to}),
                         ftp_.IndyError(), QString());
    ++c_.ErrCount;
    return false;
  }

 private:
  // Cuts "M/" off the path of a file inside M: with M "bak", "bak/a.txt" loses its first 4
  // characters and becomes "a.txt". The length is cut without a look at the prefix.
  QString Name(const QString& path) const { return m_.isEmpty() ? path : path.mid(m_.size() + 1); }

  TExtFtp& ftp_;
  TRunLog& log_;
  TRunCounters& c_;
  QString m_;
  TFileList list_;
  QSet<QString> names_;
};

}  // namespace

// Takes the client back to the folder it stood in before EnterFtpFolder. A null Walk means that no
// folder was entered, and after a stop no more commands are sent. If the way back fails, the run
// is ended as broken, since the files that follow would otherwise land in the wrong folder.
TDirBackup::TFtpFolderScope::~TFtpFolderScope() {
  if (!Walk || Walk->run_.Stopped()) return;
  TBackupRunState& run = Walk->run_;
  TExtFtp& ftp = *run.Ftp;
  ftp.SetValidDirectoryListing(false);
  if (ftp.ChangeToDir(Saved)) {
    run.Form.Log.WriteToLog(3, QStringLiteral("      <- ") + Format(Tr("Current FTP directory: \"%s\""), {Saved}));
    return;
  }
  run.Form.Log.WriteErrorToLog(kGroup, Tr("Error changing to subdirectory on FTP server: ") + Saved, ftp.IndyError(),
                               QString());
  ++run.C.ErrCount;
  if (run.Form.ProgressWindow) run.Form.ProgressWindow->SetStopped(true);
  run.SetStatus(bsBroken);
}

// Moves the client to the remote folder of subDir, creating what is missing, and leaves its path
// in ftpDir_ for FtpFile and UploadFtpFile. The scope is armed through Walk as soon as the client
// may have moved, and its destructor undoes the move. A lost connection stops the run; a folder
// that cannot be entered is counted as an error and reported by the return value.
bool TDirBackup::EnterFtpFolder(const QString& subDir, TFtpFolderScope& scope) {
  TBackupRunState& run = run_;
  TRunLog& log = run.Form.Log;
  TExtFtp& ftp = *run.Ftp;
  const QString saved = ftp.CurrentDir();
  if (!ftp.ReConnect(saved, true, true)) {
    log.WriteToLog(1, QStringLiteral("  *** ") + Tr("FTP connection lost!"));
    ++run.C.ErrCount;
    Stop(bsBroken);
    return false;
  }
  // An empty subDir means the folder the client is already in. The scope stays unarmed, so its
  // destructor changes nothing.
  if (subDir.isEmpty()) {
    ftpDir_ = saved;
    return true;
  }
  // Just the part of the way that is still missing is walked. With destBase_ "/data", subDir "x/y"
  // and the client in "/data/x", the target "/data/x/y" leaves the single part "y".
  const QString target = AddTrailingDelimiter(destBase_) + subDir;
  const QString below = AddTrailingDelimiter(saved);
  QStringList parts;
  if (target.startsWith(below)) parts = target.mid(below.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  scope.Saved = saved;
  auto enter = [&](const QString& name) {
    if (!ftp.KeepsName(name)) return false;
    // A positive answer means the folder was created, 0 that it existed, and a negative one that
    // it could not be entered.
    const int r = ftp.ChangeToNewDir(name);
    if (r > 0) log.WriteToLog(3, Blanks(6) + Format(Tr("Creating subdirectory: \"%s\""), {name}));
    return r >= 0;
  };
  bool ok = true;
  if (parts.isEmpty()) {
    // Not below the folder the client stands in: the whole path from the base.
    ok = ftp.ForceDir(target);
    // Set even when ForceDir failed, because it may have gone part of the way before failing.
    scope.Walk = this;
  } else {
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
      if (!enter(parts[i])) {
        log.WriteErrorToLog(kGroup, Tr("Error changing to subdirectory on FTP server: ") + parts[i], ftp.IndyError(),
                            QString());
        ok = false;
        break;
      }
      // Set after the first successful step, so a failure further down still brings the client
      // back, while a failure at the very first part leaves nothing to undo.
      scope.Walk = this;
    }
    if (ok) {
      ok = enter(parts.last());
      scope.Walk = this;
    }
  }
  // Taken from the client rather than from target, so that later reconnections name the folder the
  // way the client itself does.
  ftpDir_ = ftp.CurrentDir();
  if (!ok) {
    log.WriteErrorToLog(kGroup, Tr("Error changing to subdirectory on FTP server: ") + target, ftp.IndyError(),
                        QString());
    ++run.C.ErrCount;
  }
  return ok;
}

// Drops the listing the client holds before asking for a new one, so that entries of the previous
// folder are not mistaken for those of this one. A failure here ends the run as broken.
bool TDirBackup::ReadFtpListing() {
  TExtFtp& ftp = *run_.Ftp;
  ftp.SetValidDirectoryListing(false);
  if (ftp.GetFileList()) {
    run_.Form.Log.WriteToLog(3, Blanks(6) + Format(Tr("Current FTP directory: \"%s\""), {ftp.CurrentDir()}));
    return true;
  }
  run_.Form.Log.WriteErrorToLog(kGroup, Tr("FTP connection lost!"), ftp.IndyError(), QString());
  ++run_.C.ErrCount;
  return Stop(bsBroken);
}

// Decides whether one file is copied, picks the name it is uploaded under and hands it to
// UploadFtpFile. The byte and file counters rise for skipped files too. Skipped files, refused
// names and a missing temporary name return true, so the walk goes on; false comes from a stopped
// run or from HandleCopyResult giving 1.
bool TDirBackup::FtpFile(TCopyProps& p, const QString& name, const QString& ext) {
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  const TTaskSettings& task = run_.Task;
  TRunCounters& c = run_.C;
  TExtFtp& ftp = *run_.Ftp;
  const TFileInfo& info = p.SInfo;
  c.TotalBytes += info.Size;
  ++c.FileCount;
  p.DDir = ftpDir_;
  p.DName = name;
  p.EName = name + ext;
  // The lookup uses the name with its extension. If "a.txt" was stored plain and is now to be
  // stored as "a.txt.gz", it counts as not present and is uploaded; UploadFtpFile then removes the
  // plain form.
  p.DExist = ftp.FtpFileExists(p.EName);
  // A compressed or encrypted copy differs in size from its source, so the size comparisons below
  // are left out for it.
  const bool processed = p.Compressed || run_.Encryption || (task.Processing.Compress && task.Processing.ZipCompress);
  int status = 0;  // 0 not present, 1 older, 2 equal, 3 newer, 4 archive bit
  bool copy = true;
  TDateTime serverTime = 0;
  // With the archive bit as the criterion, neither dates nor sizes are looked at. A file that is
  // on the server is copied if its bit is set. A missing file is copied without the bit as well,
  // unless OnlyArch or ClearDest is on.
  if (task.Mode.UseArch) {
    status = 4;
    const bool archive = info.Attr & faArchive;
    if (p.DExist) {
      copy = archive;
    } else {
      copy = archive || (!task.Mode.OnlyArch && !task.Mode.ClearDest);
      status = 0;
    }
  } else if (p.DExist) {
    const int mode = task.Scanning.CompareMode;
    // Mode 3 compares sizes alone. A processed file that exists on the server is therefore left as
    // it is in this mode.
    if (mode == 3) {
      status = 2;
      copy = !processed && ftp.CheckSize(p.EName, info.Size);
    } else {
      // The other modes begin with the time. For equal times, mode 2 also lets the size decide.
      // For different times, mode 0 copies just over an older server file, while modes 1 and 2
      // copy in both directions: status 3 is skipped in mode 0 but copied in mode 1.
      status = ftp.CheckTimeStamp(p.EName, info.DateTime, task.Scanning.DeltaTime, serverTime, false);
      if (status == 2)
        copy = mode >= 2 && !processed && ftp.CheckSize(p.EName, info.Size);
      else if (mode == 0)
        copy = status <= 1;
      else
        copy = true;
    }
  }
  const QString shown = AddTrailingDelimiter(ftp.CurrentDir()) + p.EName;
  log.WriteToLog(3, Blanks(6) + Format(Tr("File at FTP destination is being examined: \"%s\""), {shown}));
  p.TName = p.EName;
  const QString attrText = FileAttrToStr(uint16_t(info.Attr));
  const QString srcDate = TimestampToText(info.DateTime);
  if (run_.Stopped()) return false;
  if (!copy) {
    if (status == 4) {
      log.WriteToLog(3, Blanks(6) + Format(Tr("Skipped - archive bit not set at source: \"%s\""), {p.Rel}));
    } else {
      const QString line = Format(Tr("File at destination is up to date: \"%s\""), {p.Rel}) + QStringLiteral(" (") +
                           run_.Form.SizeText(info.Size) + QStringLiteral(")");
      if (log.CurrentLogMode() >= 3) {
        log.WriteToLog(3, Blanks(6) + line);
        log.WriteToLog(3, Blanks(10) + QStringLiteral(" ") + attrText + QStringLiteral(" ") + srcDate +
                              QStringLiteral(" <-> ") + TimestampToText(serverTime));
      } else if (log.ActMode & pmDetails) {
        log.WriteToLog(2, QStringLiteral("      * ") + line);
      }
    }
    return true;
  }
  // A name the server would change could replace another file's copy.
  if (!ftp.KeepsName(p.EName)) {
    log.WriteErrorToLog(kGroup, Format(Tr("The FTP server would store \"%s\" under another name: not copied"), {shown}),
                        ftp.IndyError(), QString());
    ++c.ErrCount;
    return true;
  }
  if (p.DExist) {
    // The new copy waits under a name of its own until the old one made way.
    int code = 0;
    // An empty name means that none could be obtained, with the reason in code. The name is given
    // back through Done once the file under it has been deleted or renamed; until then FtpTemps
    // keeps it on record.
    p.TName = run_.FtpTemps->NewName(code);
    if (p.TName.isEmpty()) {
      log.WriteErrorToLog(kGroup, Format(Tr("Error writing file: \"%s\""), {p.EName}), code);
      ++run_.C.ErrCount;
      return true;
    }
  }

  log.WriteToLog(3, Blanks(6) +
                        Format(CopyActionText(false, p.Compressed, run_.Encryption != nullptr),
                               {p.Rel, run_.Form.SizeText(info.Size), p.TName}) +
                        QStringLiteral(" [") + FileFlagsText(p.Compressed) + u']');
  // Status 2 gets this far only when CheckSize asked for the copy, so the size is shown here
  // instead of the server's time.
  if (status == 2)
    log.WriteToLog(3, Blanks(9) + QStringLiteral(" ") + attrText + QStringLiteral(" ") + srcDate + QStringLiteral(" -> (") +
                          run_.Form.SizeText(info.Size) + QStringLiteral(")"));
  else
    log.WriteToLog(3, Blanks(10) + QStringLiteral(" ") + attrText + QStringLiteral(" ") + srcDate +
                          QStringLiteral(" -> ") +
                          (status == 0   ? Tr("not present")
                           : status == 4 ? Tr("Archive bit is set")
                                         : TimestampToText(serverTime)));
  if (form.ProgressWindow) {
    form.ProgressWindow->SetSourceType(ssFile);
    form.ProgressWindow->SetPrompt(p.SName);
    form.ProgressWindow->SetStepSize(info.Size);
  }
  return HandleCopyResult(UploadFtpFile(p), p) != 1;
}

// Uploads the file to TName, verifies it if asked, makes room at EName, renames, sets the time and
// removes other forms of the file. The order keeps the old server copy untouched until the new one
// is complete. Returns 2 for a clean copy, otherwise the error or warning code.
int TDirBackup::UploadFtpFile(TCopyProps& p) {
  TBackupForm& form = run_.Form;
  TRunLog& log = form.Log;
  const TTaskSettings& task = run_.Task;
  TExtFtp& ftp = *run_.Ftp;
  const bool zip = task.Processing.Compress && task.Processing.ZipCompress;
  // Verify is passed to the upload thread for files that are not zipped; a per-file zip gets a
  // comparison pass of its own after the upload.
  const TCopyOptions options = TCopyOptions::FromBits(
      uint16_t((p.Compressed || zip ? (1u << coCompress) : 0) | (zip ? (1u << coZipCompress) : 0) |
               (task.Processing.Verify && !zip ? (1u << coVerify) : 0)));
  // Builds a new thread object for each attempt, since the lambda may run a second time after a
  // reconnection.
  auto upload = [&] {
    auto thread = std::make_unique<TWriteFtpThread>(ftp, p.RName, ftpDir_, p.TName, run_.Encryption, options,
                                                    task.Transfer.TaskBufferSize, form.WorkerPriority());
    // The name inside a gzip file or a zip is the entry's own: a link's, not its target's.
    thread->SetFilename(ExtractFileName(p.SName));
    std::unique_ptr<TCopyThread> worker = std::move(thread);
    worker->SetOnProgress(form.Copy.ProgressHandler());
    if (options.Has(coVerify)) log.WriteToLog(3, Blanks(6) + Format(Tr("Verifying: \"%s\""), {p.TName}));
    return form.Copy.WaitForFtpThread(worker, p.ErrMsg);
  };
  int result;
  if (!ftp.ReConnect(ftpDir_, true, true)) {
    result = kReconnectFailed;
    p.ErrMsg = ftp.IndyError();
  } else {
    result = upload();
    if ((result & 0xFF) == kFtpClosed && !run_.Stopped()) {
      // Waits up to 100 times 20 ms, about two seconds, before reconnecting. Pumping in each round
      // lets a stop request arrive and end the wait early.
      for (int i = 0; i < 100 && !run_.Stopped(); ++i) {
        form.Copy.Host().sleepMs(20);
        form.Copy.Host().pump();
      }
      log.WriteToLog(3, QStringLiteral("   => ") + Tr("FTP connection broken - try to reconnect (") +
                            DateTimeToStr(Now()) + QStringLiteral(")"));
      if (ftp.ReConnect(ftpDir_, true, true)) {
        // Removes what the broken attempt left under this name before the second upload. If the
        // reconnection fails instead, the first result stands.
        ftp.DeleteExistingFile(p.TName);
        log.WriteToLog(3, QStringLiteral("   => ") + Format(Tr("Current FTP directory: \"%s\""), {ftp.CurrentDir()}));
        result = upload();
      }
    }
  }
  if (result == 0 && task.Processing.Verify && zip) {
    // A per-file zip is read back and unpacked against the source.
    log.WriteToLog(3, Blanks(6) + Format(Tr("Verifying: \"%s\""), {p.TName}));
    std::unique_ptr<TCopyThread> worker = std::make_unique<TCompareFtpThread>(
        ftp, p.TName, p.RName, -1, run_.Encryption, p.Compressed, true, task.Transfer.TaskBufferSize, form.WorkerPriority());
    worker->SetOnProgress(form.Copy.ProgressHandler());
    result = form.Copy.WaitForFtpThread(worker, p.ErrMsg);
  }
  if (result != 0 && p.ErrMsg.isEmpty()) p.ErrMsg = ftp.IndyError();
  if ((result & 0xFF) == kFtpClosed)
    log.WriteErrorToLog(kGroup, Tr("FTP connection lost!"));
  else if (result != 0 && CopyErrorNumber(result) != 128)
    log.WriteErrorToLog(kGroup, GetCopyErrorTextForFile(p.Rel, p.TName, result), p.ErrMsg, QString());

  // Results with the bit 0x200 go on like a success and the file is kept. 0x11B lacks that bit, so
  // the upload is removed.
  if (result != 0 && !(result & 0x200)) {
    // The old copy stays as it was; only the new upload goes.
    if (ftp.ReConnect(ftpDir_, true, true)) {
      if (ftp.DeleteExistingFile(p.TName) < 0)
        log.WriteErrorToLog(kGroup, Format(Tr("Error deleting file: \"%s\""), {p.TName}), ftp.IndyError(), QString());
      else if (p.DExist)
        run_.FtpTemps->Done(p.TName);
    }
    return result;
  }
  // From here on the upload counts as good: 0 becomes 2 for HandleCopyResult, while a warning code
  // is passed on as it is.
  int handed = result == 0 ? 2 : result;
  // Without an older copy TName equals EName, so the file already has its final name.
  bool inPlace = !p.DExist;
  if (p.DExist) {
    bool cleared;
    if (task.Sync.BakFiles) {
      cleared = KeepFtpSecurityCopy(p);
    } else {
      cleared = ftp.DeleteFile(p.EName, true);
      if (!cleared)
        log.WriteErrorToLog(kGroup, Format(Tr("Error deleting file: \"%s\""), {p.EName}), ftp.IndyError(), QString());
    }
    if (cleared) {
      if (ftp.RenameFile(p.TName, p.EName, true)) {
        inPlace = true;
        run_.FtpTemps->Done(p.TName);
        log.WriteToLog(3, Blanks(6) + Format(Tr("%s was renamed: \"%s\" to \"%s\""), {Tr("File"), p.TName, p.EName}));
      } else {
        log.WriteErrorToLog(3, kGroup,
                            Format(Tr("Error renaming %s: \"%s\" to \"%s\""), {Tr("File"), p.TName, p.EName}),
                            ftp.IndyError(), QString());
        handed = kRenameFailed;
      }
    } else {
      // The new copy waits under its temporary name; nothing was lost.
      handed = kRenameFailed;
    }
  }
  // While the new copy lacks its final name, the older forms of the file must stay and there is
  // nothing at EName to stamp.
  if (!inPlace) return handed;
  const bool checkTime = !task.Mode.UseArch && task.Scanning.CompareMode == 0;
  if (!ftp.SetTimeStampFromFile(p.SName, p.EName, checkTime))
    log.WriteErrorToLog(6, kGroup, QStringLiteral("   => ") + GetCopyErrorText(kTimestampWarning, p.EName, QString()),
                        ftp.IndyError(), QString());
  // The other processed forms of the file go only now that the new one is in place.
  for (const QString& form2 : kForms) {
    // For DName "a.txt" stored as "a.txt.gz" the candidates are "a.txt", "a.txt.zip", "a.txt.gze"
    // and "a.txt.enc"; the empty first form stands for the plain name.
    const QString other = p.DName + form2;
    // A name that another source file's copy may have is never this file's old form.
    if (other == p.EName || OtherSourcesForm(ExtractFilePath(p.SName), p.DName, other)) continue;
    if (ftp.DeleteExistingFile(other) < 0)
      log.WriteErrorToLog(kGroup, Format(Tr("Error deleting file: \"%s\""), {other}), ftp.IndyError(), QString());
  }
  return handed;
}

// Moves the old server copy aside as a security copy and returns true when its name is free for
// the new file. On false UploadFtpFile leaves the new file under its temporary name.
bool TDirBackup::KeepFtpSecurityCopy(const TCopyProps& p) {
  TRunLog& log = run_.Form.Log;
  const TSecSettings& s = run_.Task.Sync.BakSec;
  TExtFtp& ftp = *run_.Ftp;
  ftp.SetValidDirectoryListing(false);
  QString m;
  if (s.DirMode != sdNone) {
    m = s.DirPrefix + s.DirSuffix;
    const QString back = ftp.CurrentDir();
    // The folder is entered merely to create it; the client goes straight back because the renames
    // use paths relative to the file's folder. If it cannot be created, m is cleared and the
    // copies are kept beside the file itself.
    const int r = ftp.ChangeToNewDir(m);
    if (r > 0) log.WriteToLog(3, Blanks(6) + Format(Tr("Creating subdirectory: \"%s\""), {m}));
    if (r < 0) {
      log.WriteErrorToLog(kGroup, Format(Tr("Could not create directory: \"%s\""), {m}), ftp.IndyError(), QString());
      m.clear();
    }
    if (r >= 0 && !ftp.ChangeToDir(back)) return false;
  }
  // What FtpFile appended to the name: "a.txt.gz" with DName "a.txt" gives ".gz".
  const QString extra = p.EName.mid(p.DName.size());
  TBakCopyNames names =
      MakeBakCopyNames(s, QString(), p.DName, extra, Now(), run_.Form.Prefs.SecCopySettings);
  // The prefix must be m plus one slash, because TFtpSecCopyFiles cuts exactly that many
  // characters off again.
  names.Dir = m.isEmpty() ? QString() : m + QLatin1Char('/');
  TFtpSecCopyFiles files(ftp, log, run_.C, m);
  bool moved;
  QString copyName;
  // With fewer than two versions to keep, the previous copy is deleted first, and a failed
  // deletion prevents the rename.
  if (s.MaxHist < 2) {
    copyName = names.Single();
    moved = files.Delete(copyName) && files.Rename(p.EName, copyName);
  } else {
    copyName = names.Version(1, names.Width());
    moved = RotateBakVersions(names, p.EName, s, Date(), files);
  }
  // The renames have made the client's listing out of date, so it is read again before the next
  // file is looked up.
  ftp.SetValidDirectoryListing(false);
  ftp.GetFileList();
  return moved;
}

// Writes the description of a link as a small file in the client's current folder, named after the
// last part of subDir. The conditions run in order: connection, then name, then upload, where 0
// means success. A failure is logged and counted, and the caller is not told.
void TDirBackup::WriteFtpLinkInfo(const QString& subDir, const QString& target, int kind) {
  TExtFtp& ftp = *run_.Ftp;
  const QString name = LinkInfoFileName(ExtractFileName(subDir));
  TMemoryStream data(LinkInfoBytes(target, kind));
  if (!ftp.ReConnect(ftp.CurrentDir(), true, true) || !ftp.KeepsName(name) || ftp.Flush(data, name, false) != 0) {
    run_.Form.Log.WriteErrorToLog(kGroup, Format(Tr("Error writing file: \"%s\""), {name}), ftp.IndyError(), QString());
    ++run_.C.ErrCount;
  }
}
