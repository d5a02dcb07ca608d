// The copy stage of a restore from an FTP server: each listed file
// downloaded into its target, links made at the end.
#include "tools/restore_ftp.h"

#include <memory>

#include "engine/capped_stream.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "engine/formats/aes_stream.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_copy_threads.h"
#include "engine/net/ftp_paths.h"
#include "engine/net/ftp_set_switch.h"
#include "foundation/file_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/path_at.h"
#include "platform/win_errors.h"
#include "platform/win_file_types.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/destination_info.h"
#include "run/run_log.h"
#include "task/status_view.h"
#include "tools/ftp_listing_notes.h"

namespace {

const QString kGroup = QStringLiteral("R");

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
  if (!ftp_.ChangeToDir(dir, TFtpName::Listed)) return false;
  current_ = dir;
  log_.WriteToLog(3, QStringLiteral("   => ") + Format(Tr("Current FTP directory: \"%s\""), {dir}));
  return true;
}

void TRestoreFtpCopy::LogRetries() {
  for (const QString& error : ftp_.TakeRetries()) log_.WriteToLog(1, QStringLiteral("      => ") + FtpRetryText(error));
}

void TRestoreFtpCopy::LoseConnection() {
  lost_ = true;
  stopped_ = true;
  if (Progress) Progress->WriteStatus(1, Tr("FTP connection lost!"));
}

bool TRestoreFtpCopy::Reconnect(bool asError, int& errors) {
  bool ok = ftp_.Connected();
  if (!ok) {
    // A new connection stands in the login folder; the folder is entered by its listed path.
    current_.clear();
    ok = ftp_.ReConnect(QString(), false, false);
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

bool TRestoreFtpCopy::CreateLinkFromFtpFile(const QString& remoteFile, int64_t listed, const QString& linkPath) {
  TCappedStream data(std::make_unique<TMemoryStream>(), kMaxFtpLinkFile);
  int rc = listed > kMaxFtpLinkFile ? 1 : ftp_.Fill(remoteFile, data, TFtpName::Listed);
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
  linkData_.push_back({root_, bytes, linkPath});
  return true;
}

int TRestoreFtpCopy::RestoreFtpFile(TFileTransferInfo& e, QString& errText) {
  int result = 0;
  QString prompt = Tr("To restore encrypted file:\n%s\nrequires a password!");
  // The folders on the way: made below the root, never through a link.
  if (MakeFolder(ExtractFileDir(e.FDest), 0777, 0777, errText) == ERROR_CANT_RESOLVE_FILENAME && tree_)
    return int(sevError) + int(errCreate);
  errText.clear();
  SweepFolder(ExtractFilePath(e.FDest), nullptr);
  bool plainRetry = false;
  for (;;) {
    result = 0;
    errText.clear();
    const bool decrypt = (e.Encrypted || wrongPwd_) && !plainRetry;
    if (decrypt) {
      if (CryptPwd.isEmpty()) {
        if (!AskPassword(prompt, e.FDest, result)) return result;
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
    worker->SetSourceKind(TFtpName::Listed);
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
      if (!DefPwd.isEmpty() || !Prompts || !Prompts->CanAskBackupPassword()) break;
      continue;
    }
    if (result == 0) {
      int64_t unix = modTime;
      if (unix == 0 && !exact_) {
        // The listing's minute is not the file's time: the server's is.
        const TDateTime utc = ftp_.GetModTime(ftp_.SendName(e.FSource, TFtpName::Listed), true);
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
  swept_.clear();
  stopped_ = lost_ = wrongPwd_ = false;
  Copy.BuStatus = bsOK;
  Copy.Progress = Progress;
  Copy.StartTick = Copy.Host().tickMs();
  exact_ = ftp_.CanUseMLS();
  // The server's own form of its folder: every path below it is of listed names.
  ftpRoot_ = AddFtpPathDelimiter(ftp_.ServerDir());
  wanted_ = current_ = RemoveFtpPathDelimiter(ftpRoot_).isEmpty() ? QStringLiteral("/")
                                                                  : RemoveFtpPathDelimiter(ftpRoot_);
  log_.WriteToLog(3, QStringLiteral("   => ") + Format(Tr("FTP root directory: \"%s\""), {ftpRoot_}));
  const int total = list.SelectedFileCount();

  for (int i = 0; i < list.Count() && !Stopped(); ++i) {
    LogRetries();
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
        if (QString why, dest = e.FDest; !DirectoryExistsXL(dest, false) && MakeFolder(dest, 0777, 0777, why) != 0)
          log_.WriteErrorToLog(kGroup, Format(Tr("Error creating directory: \"%s\""), {dest}), why, QString());
        break;
      case ftLink:
        if (!e.IsSelected) break;
        ++restored;
        if (!EnterFolder(wanted_) && !Reconnect(true, errors)) break;
        if (!CreateLinkFromFtpFile(e.FSource, e.FSize, e.FDest)) ++errors;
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
  LogRetries();
  // Links last, so that no file of the stage is written through one; the
  // folders keep the times they got (the server's are not those of the source).
  if (!Stopped())
    for (const TLinkData& l : linkData_) {
      // Made in its folder below its own root, reached through no link.
      if (l.Root != root_) OpenRoot(l.Root);
      if (!CreateLinkFromText(l.Data, l.Path)) ++errors;
    }
  tree_.reset();
  root_.clear();
}
