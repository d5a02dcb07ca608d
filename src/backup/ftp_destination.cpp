// The run's side of an FTP destination: reaching the server and the run's
// folder, each entry's remote folder with its emptying and synchronisation,
// the upload of zip archives part by part, the time-stamp file on the server
// and the end of the connection.
#include "backup/backup_archive.h"
#include <memory>
#include "backup/backup_directory.h"
#include "backup/backup_form.h"
#include "backup/backup_run.h"
#include "backup/ftp_sync.h"
#include "backup/security_rotation.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/split_archive.h"
#include "engine/net/ftp_connection.h"
#include "engine/net/ftp_copy_threads.h"
#include "engine/net/ftp_set_switch.h"
#include "foundation/ext_file_stream.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/win_errors.h"
#include "program/program_folders.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/drive_ids.h"
#include "run/run_texts.h"
#include "run/source_check.h"
#include "run/source_lines.h"
#include "task/task_settings.h"

namespace {

const QString kGroup = QStringLiteral("B");
const char* const kConnectFailed = N_("Connection to FTP server failed");
constexpr int kReconnectFailed = 0x11B;
constexpr int kRenameFailed = 0x123;

// The remote folder Base + "/" + Sub ("/" + Sub for the root, Base for an empty Sub).
QString RemoteJoin(const QString& base, const QString& sub) {
  if (sub.isEmpty()) return base;
  return AddTrailingDelimiter(base.isEmpty() ? QStringLiteral("/") : base) + sub;
}

// The file names in the zip archive Name in the client's folder, read from
// the end of its last file alone; false when they cannot be read so.
bool ReadFtpZipNames(TExtFtp& ftp, const QString& name, QStringList& names) {
  // The closing records lie in the last 64 KiB and a few bytes; the
  // directory before them is read only when it is not too long.
  constexpr int64_t kEndBytes = int64_t(128) << 10;
  constexpr int64_t kMaxDirectory = int64_t(16) << 20;
  // An empty file, or one whose size is not positive, cannot be read as an archive.
  const int64_t size = ftp.ServerFileSize(name);
  if (size <= 0) return false;
  // Fetches the bytes from the given offset to the end and wraps them with the full file size, so
  // that the zip functions can work with offsets of the whole file. A read that comes back short
  // is refused.
  const auto tail = [&](int64_t from, std::unique_ptr<TFileTailStream>& stream) {
    QByteArray bytes;
    if (!ftp.ReadFileTail(name, from, qsizetype(size - from), bytes) || bytes.size() != size - from) return false;
    stream = std::make_unique<TFileTailStream>(size, std::move(bytes));
    return true;
  };
  std::unique_ptr<TFileTailStream> last;
  // The lower bound of 0 makes an archive smaller than 128 KiB be read in full.
  if (!tail(std::max<int64_t>(0, size - kEndBytes), last)) return false;
  const int64_t dir = ZipDirectoryStart(*last);
  if (dir < 0 || size - dir > kMaxDirectory) return false;
  // A second read is needed just when the directory begins before the first tail. For an archive
  // of 1,048,576 bytes the tail starts at 917,504: a directory at 1,000,000 is already there, one
  // at 900,000 means reading the last 148,576 bytes.
  return (dir >= std::max<int64_t>(0, size - kEndBytes) || tail(dir, last)) && ReadZipFileNames(*last, names);
}

}  // namespace

QString TBackupRun::ZipSizeText(int parts, int64_t size) const {
  // The count includes the last file of a split archive, so 1 stands for an unsplit one and the
  // segment text is left out.
  if (parts <= 1) return QStringLiteral(" (") + Form.SizeText(size) + QStringLiteral(")");
  return QStringLiteral(" (") + Form.SizeText(size) + QStringLiteral(" - ") +
         TryFormat(Tr("%u segments"), {unsigned(parts)}) + QStringLiteral(")");
}

// The leading colons pick the free function; without them the method would call itself.
QString TBackupRun::FtpJournalDir() const { return ::FtpJournalDir(); }

// Needs a client whose Username is already set, which ReachFtpDestination does just before
// connecting. An anonymous login thus gets its key from "anonymous" and not from an empty name.
QString TBackupRun::FtpJournalKey() const {
  const TFtpParams& par = Task.Dest.FtpPar;
  return ::FtpJournalKey(par.Host, par.Port, Ftp->Username);
}

// Connects and brings the client to the run's folder. It works on a copy of the task's parameters,
// so typed passwords and the anonymous name do not get into the task. On success FtpBase,
// FtpTemps, DestFoldsCase and BaseDir are set for the rest of the run; on failure the exit code
// and FatalText are.
bool TBackupRun::ReachFtpDestination() {
  TFtpParams par = Task.Dest.FtpPar;
  const QString host = par.Host;
  Ftp = std::make_unique<TExtFtp>(ProgramDir, kFtpRootCertFile, kFtpClientCertFile, kFtpClientKeyFile,
                                  kFtpClientKeyPassword);
  Ftp->SetTempDir(WorkDir.Path());
  if (par.SecureMode > 0) {
    if (Ftp->CanUseTls()) {
      Log(2, QStringLiteral("   => ") + Tr("Using secure connection (TLS)"));
    } else {
      // The first placeholder takes the separator: a blank keeps the log entry on one line, a line
      // break splits the text in the mail.
      const QString text = Tr("Requested secure connection is not available%son connection with \"%s\"!");
      Log(1, QStringLiteral("  *** ") + Format(text, {QStringLiteral(" "), host}));
      MailLines << QStringLiteral("  *** ") + Format(text, {QStringLiteral("\r\n"), host});
    }
  }
  QString logDir;
  GetLogDir(Form.Prefs.Directories, logDir);
  Ftp->SetLogname(AddTrailingDelimiter(logDir) + QStringLiteral("VkFtp.log"));
  Ftp->SetParams(par);
  Ftp->Questions = Form.Prompts;

  // Passwords: a prompt that is cancelled (or that nobody can answer) fails the connection.
  bool ok = true;
  // A password is asked for when a user name is given without one; an anonymous login needs no
  // question. A missing prompter counts as a cancelled prompt.
  if (!par.Username.isEmpty() && par.Password.isEmpty()) {
    QString pwd;
    ok = Form.Prompts && Form.Prompts->InputPassword(
                             Tr("FTP connection"),
                             Format(Tr("Connection to FTP server: %s:%u") + QStringLiteral("\r\n") +
                                        Tr("for user: %s") + QStringLiteral("\r\n") + Tr("requires a password!"),
                                    {host, unsigned(par.Port), par.Username}),
                             pwd);
    par.Password = pwd.toUtf8();
  }
  // The proxy question comes second, so a cancelled server password does not lead to another
  // prompt.
  if (ok && par.Proxy.Mode != TFtpProxyMode::fpcmNone) {
    if (!par.Proxy.Username.isEmpty() && par.Proxy.Password.isEmpty()) {
      QString pwd;
      ok = Form.Prompts && Form.Prompts->InputPassword(
                               Tr("FTP connection"),
                               Format(Tr("Connection to FTP proxy server: %s:%u") + QStringLiteral("\r\n") +
                                          Tr("for user: %s") + QStringLiteral("\r\n") + Tr("requires a password!"),
                                      {par.Proxy.Server, unsigned(par.Proxy.Port), par.Proxy.Username}),
                               pwd);
      par.Proxy.Password = pwd.toUtf8();
    }
    Ftp->ProxySettings = {par.Proxy.Mode, par.Proxy.Server, uint16_t(par.Proxy.Port), par.Proxy.Username,
                          QString::fromUtf8(par.Proxy.Password)};
  }
  QString dest = BaseDest;
  if (Form.ProgressWindow) {
    Form.ProgressWindow->SetPrompt(dest);
    Form.ProgressWindow->SetAction(acNone);
  }
  Form.Copy.Host().pump();

  QString remote = BaseDest;
  if (ok && IsZipPerFolder(Task.Dest.DestMode)) {
    // Archives per folder are built only for local destinations.
    Log(1, QStringLiteral("  *** ") + Tr("Zip archives per folder are not written to FTP servers"), true);
    ok = false;
    FatalText = Tr("Zip archives per folder are not written to FTP servers");
  } else if (ok) {
    // Filled in before the client gets the name, so that the login, the URL texts and the journal
    // key agree.
    if (par.Username.isEmpty()) par.Username = QStringLiteral("anonymous");
    Ftp->Username = par.Username;
    Ftp->Password = QString::fromUtf8(par.Password);
    Log(2, QStringLiteral("   => ") + Tr("Trying to connect to FTP server: ") + MakeFtpUrl(par, remote));
    ok = Ftp->DoConnect(par.ConnAttempts, true);
    if (!ok) {
      MailLines << QStringLiteral("  *** ") + Tr(kConnectFailed);
      Log(1, QStringLiteral("  *** ") + Tr(kConnectFailed) + QStringLiteral(" (") + Ftp->IndyError() +
                 QStringLiteral(")"));
    }
  } else {
    // Without the password there is no connection: the run fails, never "OK".
    MailLines << QStringLiteral("  *** ") + Tr(kConnectFailed);
    Log(1, QStringLiteral("  *** ") + Tr(kConnectFailed) + QStringLiteral(" (") + Tr("Canceled by user") +
               QStringLiteral(")"));
  }
  if (!ok) {
    // The refusal of archives per folder has already stored its own text, which the general one
    // must not replace.
    if (FatalText.isEmpty()) FatalText = Tr(kConnectFailed);
  } else {
    Log(2, QStringLiteral("   => ") + Tr("Connection to FTP server established"));
    if (par.WriteLog) Form.LastFtpEncoding = Ftp->Encoding();
    Log(2, QStringLiteral("   => ") + Tr("User name: ") + par.Username);
    if (Form.Log.CurrentLogMode() >= 3) {
      const TNetReply& greeting = Ftp->Greeting();
      // 220 is the FTP reply for a server that is ready; the lines of other replies are not shown
      // as a welcome message.
      if (greeting.Code == 220) {
        Log(3, QStringLiteral("   => ") + Tr("FTP welcome message:"));
        for (const QString& line : greeting.Lines) Log(3, QStringLiteral("      ") + line);
      }
      Log(3, QStringLiteral("   => ") + Tr("Supported features: ") + Ftp->CapabilitiesString());
    }
    ok = Ftp->SetRemoteDir(remote);
    if (!ok) {
      const QString text = Format(Tr("Could not create directory: \"%s\""), {remote});
      MailLines << QStringLiteral("  *** ") + text;
      Form.Log.WriteErrorToLog(kGroup, text, Tr("Response code: ") + QString::number(Ftp->LastResponseCode()),
                               QString());
    } else if (Form.BuDir.isEmpty()) {
      Log(3, QStringLiteral("      => ") + Tr("Directory: ") + remote);
    } else if (IsAbsolutePath(Form.BuDir)) {
      Log(1, QStringLiteral("  *** ") + Tr("Invalid FTP destination directory: ") + Form.BuDir);
    } else {
      remote = RemoteJoin(remote, Form.BuDir);
      dest = (dest.endsWith(QLatin1Char('/')) ? dest : dest + QLatin1Char('/')) + Form.BuDir;
      ok = Ftp->ForceDir(remote);
      if (ok)
        Log(3, QStringLiteral("   => ") + Tr("Directory: ") + remote);
      else
        Form.Log.WriteErrorToLog(kGroup, Format(Tr("Could not create directory: \"%s\""), {remote}),
                                 Tr("Response code: ") + QString::number(Ftp->LastResponseCode()), QString());
    }
    if (ok) {
      // The path as the client reports it after the change of folder. Remote folders of the
      // entries are built on it and later compared with CurrentDir, so both must be written the
      // same way.
      FtpBase = Ftp->CurrentDir();
      // What a killed run left on the server: uploads that never became
      // complete go, a switch of archives that had begun is completed.
      if (const int e = FinishFtpJournals(*Ftp, FtpJournalDir(), FtpJournalKey())) {
        Form.Log.WriteErrorToLog(kGroup, Tr("Unfinished uploads of an earlier run remain on the FTP server"), e);
        ++C.ErrCount;
      }
      // Created after FinishFtpJournals, because both work with the same journal folder and key:
      // leftovers of an earlier run are dealt with before this run records names of its own.
      // Leftovers that remain are counted as an error, but the run continues.
      FtpTemps = std::make_unique<TFtpTempNames>(*Ftp, FtpJournalDir(), FtpJournalKey());
      DestFoldsCase = Ftp->FoldsCase();
      if (DestFoldsCase) Log(2, QStringLiteral("   => ") + Tr("The server does not tell names apart by case"));
    } else
      FatalText = Tr("Could not create directory:") + QStringLiteral("\r\n\"") + remote + u'"';
  }
  // Failures of the password prompts, the connection and the folder meet here, so the exit code
  // and the closing line are written in one place.
  if (!ok) {
    SetExitCode(ecDestNotAvailable);
    Log(1, QStringLiteral("  ==> ") + Format(Tr("FTP server: %s"), {MakeFtpUrl(par, remote)}), true);
    return false;
  }
  // BaseDir is the URL shown to the user, whereas FtpBase is the path used in server commands.
  BaseDir = MakeFtpUrl(par, FtpBase);
  return true;
}

// Gives the entry's folder relative to FtpBase; empty means FtpBase itself. For the relative path
// "Users\Docs\" dmRootFolders gives "Docs" and dmFullPath gives "Users/Docs", while the default
// case puts the drive's folder name in front.
QString TBackupRun::FtpEntryFolder(const TSourceLocation& loc) const {
  const QString rel = ExcludeTrailingPathDelimiter(loc.RelPath);
  QString destFolder;
  switch (Task.Dest.DestMode) {
    case dmOneFolder: break;
    case dmRootFolders: destFolder = ExtractFileName(rel); break;
    case dmFullPath:
    case dmZipPerDir: destFolder = rel; break;
    default: destFolder = RemoteJoin(ExcludeTrailingPathDelimiter(DriveIdDirName(Task.Dest.DriveId, loc.Drive)), rel); break;
  }
  // Source paths use backslashes. After the conversion leading slashes are removed, so that
  // RemoteJoin gets a relative path.
  destFolder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (destFolder.startsWith(QLatin1Char('/'))) destFolder.remove(0, 1);
  return destFolder;
}

// For FTP the path goes through ModifyName, so that entries whose folders the server would store
// under one name are seen as sharing a destination. Before the client exists the result is empty.
QString TBackupRun::EntryDestStored(const TSourceLocation& loc) const {
  if (Task.Dest.BuFtp) return Ftp ? Ftp->ModifyName(RemoteJoin(FtpBase, FtpEntryFolder(loc))) : QString();
  QString entryBase;
  return LocalEntryDest(loc, entryBase);
}

QString TBackupRun::EntryDestKey(const TSourceLocation& loc) const { return NameKey(EntryDestStored(loc)); }

// Handles one source entry: it enters the folder, clears or synchronises it, walks the source and
// then tidies up. If the folder cannot be entered, the entry is counted as an error and left out.
// The later steps expect the client to stand in the entry's folder, so it is brought back there
// where needed.
void TBackupRun::ProcessFtpEntry(int index, TExtensionList& entry, const TSourceLocation& loc, const QString& sourcePath) {
  TRunLog& log = Form.Log;
  const int destMode = Task.Dest.DestMode;
  const QString destFolder = FtpEntryFolder(loc);
  const QString folder = RemoteJoin(FtpBase, destFolder);
  if (!Ftp->ForceDir(folder)) {
    log.WriteErrorToLog(kGroup, Tr("Error changing to subdirectory on FTP server: ") + folder, Ftp->IndyError(),
                        QString());
    ++C.ErrCount;
    return;
  }
  log.WriteToLog(3, QStringLiteral("      ") + Format(Tr("Current FTP directory: \"%s\""), {folder}));
  const QString display = destFolder.isEmpty() ? BaseDir : AddTrailingDelimiter(BaseDir) + destFolder;
  if (Form.ProgressWindow) Form.ProgressWindow->SetPrompt(display);
  LogDestLine(log, MailLines, display);

  // Another entry's copies in the same folder are not this entry's to delete.
  const bool shared = (Sync || Task.Mode.ClearDest) && RefuseSharedDest(index, Ftp->ModifyName(folder), display);
  if (Task.Mode.ClearDest && !shared) {
    ClearEntryDest(index, sourcePath, display, true, [&](int64_t& count, QString& detail) {
      int deleted = 0;
      // The second call takes the client back to the entry's folder, creating it again if
      // necessary, since the walk starts there.
      const bool ok = Ftp->DeleteTree(QString(), false, deleted) && Ftp->ForceDir(folder);
      count = deleted;
      if (!ok) detail = Ftp->IndyError();
      return ok;
    });
  }
  if (Stopped()) {
    entryLoopEnded_ = true;
    return;
  }
  TFtpSync sync(*this);
  if (Sync && EntriesMeet) sync.Inner = InnerEntryDests(index, Ftp->ModifyName(folder));
  // Called either before or after the walk, depending on SyncBefore. With ClearDest neither call
  // takes place.
  auto synchronise = [&] {
    if (shared) return;
    CountSync(sync.ErrorCount, sync.DeletedFiles,
              [&] { return sync.SyncFtpDestination(entry, sourcePath, display, folder); });
  };
  if (Sync && !Task.Mode.ClearDest) {
    if (Task.Sync.SyncBefore) synchronise();
    Log(1, QStringLiteral("  ->  ") + Tr("Data backup"), true);
  }

  // A copy of the counters before the walk, from which WriteEntryStatus can work out this entry's
  // own share.
  const TRunCounters before = C;
  CurDir = folder;
  // Synchronising or clearing may have left the client in another folder, and EnterFtpFolder takes
  // the client's current folder as the start of its way.
  if (Ftp->CurrentDir() != folder) Ftp->ChangeToDir(folder);
  TDirBackup walk(*this, entry);
  walk.BackupDirectory(sourcePath, folder, QString(), QString(), TFileTimestamps(), faDirectory, false);

  WriteEntryStatus(entry, before);
  // Synchronising afterwards requires status OK, so a broken or stopped walk does not lead to
  // deletions on the server.
  if (Status() == bsOK && Sync && !Task.Sync.SyncBefore && !Task.Mode.ClearDest) synchronise();

  if (Status() == bsOK && !Stopped()) {
    // An entry stored directly in FtpBase is left out, since that folder belongs to the run as a
    // whole. The change of folder has to succeed because the deletion starts from the client's
    // current folder.
    if (!destFolder.isEmpty() && Task.CopyOptions.EmptyDirs && Ftp->ChangeToDir(folder)) {
      if (Form.ProgressWindow) Form.ProgressWindow->SetPrompt(Tr("Deleting empty directories"));
      log.WriteToLog(2, QStringLiteral("   => ") + Tr("Deleting empty directories"));
      int count = 0;
      try {
        Ftp->DeleteEmptyDirs(QString(), false, count, [this] { return Stopped(); });
      } catch (const std::exception&) {
        // A listing that fails leaves the folders as they are.
      }
      log.WriteToLog(3, QStringLiteral("      ") + CountText(Tr("No directory deleted"), Tr("1 directory deleted"),
                                                             Tr("%u directories deleted"), count, false));
    }
    // The next entry starts from the run's folder again.
    Ftp->ChangeToDir(FtpBase);
  }
  LastEntryBase = destMode == dmDriveFolders || destMode == dmZipPerDriveDir ? DriveIdDirName(Task.Dest.DriveId, loc.Drive) : QString();
  LastDestDir = folder;
}

// Decides what happens to an archive of the same name on the server. A result of 0 lets the upload
// go on: with kept empty the old archive is replaced, otherwise it is to be renamed to kept.
// Another result stops the upload before anything on the server has changed.
int TBackupRun::OlderFtpZipKept(TBackupArchive& zip, const QString& remoteDir, const QString& destName,
                                QString& kept) {
  kept.clear();
  if (!Ftp->FtpFileExists(destName)) return 0;
  QStringList names;
  const bool known = ReadFtpZipNames(*Ftp, destName, names);
  if (!known)
    Form.Log.WriteToLog(3, QStringLiteral("      ") +
                               Format(Tr("The entries of \"%s\" could not be read"), {RemoteJoin(remoteDir, destName)}) +
                               QStringLiteral(" (") + Ftp->IndyError() + QStringLiteral(")"));
  // A read that failed may have closed the connection.
  if (!Ftp->ReConnect(remoteDir, true, true) || (Ftp->CurrentDir() != remoteDir && !Ftp->ChangeToDir(remoteDir)))
    return kReconnectFailed;
  // A null list tells KeepsOlder that the entries are unknown, which is different from an archive
  // with no entries.
  if (!zip.KeepsOlder(known ? &names : nullptr, RemoteJoin(remoteDir, destName))) return 0;
  // Candidate names are tested on the server until a free one is found; an empty result means
  // there is none, and the upload is refused below.
  kept = FreeZipVersionName(QString(), destName, zip.KeptStem(), [&](const QString& name) { return Ftp->FtpFileExists(name); });
  if (!kept.isEmpty()) return 0;
  // The new archive does not take the place of one that it cannot stand for.
  Form.Log.WriteErrorToLog(kGroup, Format(Tr("Zip archive \"%s\" was not created!"), {RemoteJoin(remoteDir, destName)}),
                           ERROR_FILE_EXISTS);
  return 0x100 | errFtpWrite;
}

// Uploads the parts under temporary names and switches them in together. The local archive is used
// up in both outcomes: put in place and deleted after success, discarded after a failure. Callers
// must not use it afterwards.
int TBackupRun::UploadZipToFtp(TBackupArchive& zip, const QString& remoteDir, int64_t& size, int& parts) {
  TRunLog& log = Form.Log;
  const QString work = zip.WorkName();
  const QString destName = ExtractFileName(zip.FinalName());
  // The numbered parts as the archive's end record counts them: none for an unsplit one.
  int segments = 0;
  // An archive whose segment count cannot be read is treated as unsplit.
  try {
    segments = GetZipSegmentCount(work);
  } catch (const EExtFileStreamError&) {
  }
  // Size and part count are set before the first server command, because the callers put them in
  // their failure messages too.
  size = GetZipArchiveSize(work);
  parts = segments + 1;
  if (Form.ProgressWindow) Form.ProgressWindow->SetPrompt(QString());
  int result = 0;
  // The client must stand in remoteDir, since the archive names used below carry no path.
  if (!Ftp->ReConnect(remoteDir, true, true) || (Ftp->CurrentDir() != remoteDir && !Ftp->ChangeToDir(remoteDir)))
    result = kReconnectFailed;
  if (result == 0 && !Ftp->KeepsName(destName)) {
    // The archive would take the name of another file on the server.
    log.WriteErrorToLog(kGroup, Format(Tr("Error writing file: \"%s\""), {destName}), Ftp->IndyError(), QString());
    result = 0x100 | errFtpWrite;
  }
  QString kept;
  if (result == 0) result = OlderFtpZipKept(zip, remoteDir, destName, kept);
  TFtpZipSwitch change(*Ftp, FtpJournalDir(), FtpJournalKey());
  if (result == 0) {
    // Begin learns the final name, the number of segments and the name for the older archive
    // before the first part is sent. Nothing is uploaded if it fails.
    if (const int e = change.Begin(destName, segments, kept)) {
      log.WriteErrorToLog(kGroup, Format(Tr("Error writing file: \"%s\""), {destName}), e);
      result = 0x100 | errFtpWrite;
    }
  }
  // With 3 segments there are 4 files: rounds 1 to 3 send segments 0 to 2, round 4 sends the work
  // file itself. The first failure ends the loop.
  for (int i = 1; i <= parts && result == 0; ++i) {
    const bool last = i == parts;
    const QString local = last ? work : GetZipSegmentName(work, i - 1);
    const QString upload = change.UploadName(i - 1);
    if (Form.ProgressWindow) Form.ProgressWindow->SetPrompt(last ? destName : GetZipSegmentName(destName, i - 1));
    QString errMsg;
    const TCopyOptions options = Task.Processing.Verify ? TCopyOptions{coVerify} : TCopyOptions();
    std::unique_ptr<TCopyThread> worker = std::make_unique<TWriteFtpThread>(
        *Ftp, local, remoteDir, upload, nullptr, options, Task.Transfer.TaskBufferSize, Form.WorkerPriority());
    worker->SetOnProgress(Form.Copy.ProgressHandler());
    result = Form.Copy.WaitForFtpThread(worker, errMsg);
    if (result != 0)
      log.WriteErrorToLog(kGroup, GetCopyErrorText(result, upload, QString()),
                          errMsg.isEmpty() ? Ftp->IndyError() : errMsg, QString());
  }
  if (result == 0) {
    // Every part is there under its own name: the older set makes way as a whole.
    if (const int e = change.Finish()) {
      log.WriteErrorToLog(
          kGroup,
          Format(Tr("Error renaming %s: \"%s\" to \"%s\""), {Tr("File"), change.UploadName(parts - 1), destName}),
          Ftp->IndyError(), SystemErrorMessage(e));
      result = kRenameFailed;
    }
  } else if (Ftp->ReConnect(remoteDir, true, true)) {
    change.Abandon();
  }
  if (result == 0 && !kept.isEmpty())
    log.WriteToLog(1, QStringLiteral("   => ") +
                          Format(Tr("Zip archive \"%s\" holds files that the new one lacks: kept as \"%s\""),
                                 {RemoteJoin(remoteDir, destName), RemoteJoin(remoteDir, kept)}));
  if (result == 0) {
    // Sources that the task deletes after the backup go only now.
    zip.PutInPlace(false);
    DeleteZipArchive(zip.FinalName(), -1);
  } else {
    zip.Discard();
  }
  return result;
}

// Sends the single archive of the whole run. A failure sets FatalText, because without this
// archive the run has no result. With EmptyDirs on, an archive without files is dropped and
// nothing is sent.
void TBackupRun::UploadRunArchive(TBackupArchive& zip) {
  const QString zipName = ExtractFileName(zip.FinalName());
  if (Task.CopyOptions.EmptyDirs && zip.Files() == 0) {
    zip.Discard();
    return;
  }
  if (!Ftp->ReConnect(FtpBase, true, true)) {
    zip.Discard();
    FatalText = Tr(kConnectFailed);
    Log(1, QStringLiteral("  *** ") + Tr(kConnectFailed), true);
    return;
  }
  if (Form.ProgressWindow) Form.ProgressWindow->SetPrompt(QString());
  int64_t size = 0;
  int parts = 1;
  const int r = UploadZipToFtp(zip, FtpBase, size, parts);
  if (r == 0) {
    Log(1, QStringLiteral("   => ") + Format(Tr("Zip archive \"%s\" was copied to FTP server"), {zipName}) +
               (Task.Processing.Verify ? Tr(" and verified") : QString()) + ZipSizeText(parts, size));
    return;
  }
  FatalText = Tr("Error writing to FTP server: ") + zipName;
  MailLines << QStringLiteral("  *** ") + GetCopyErrorText(r, zipName, QString());
  Log(1, QStringLiteral("  *** ") + Tr("Error writing to FTP server: ") + zipName + ZipSizeText(parts, size));
}

// Sends the archive of one entry. Unlike UploadRunArchive it counts a failure as an error and
// leaves FatalText alone, so that the other entries still count.
void TBackupRun::UploadEntryArchive(TBackupArchive& zip) {
  const QString zipName = ExtractFileName(zip.FinalName());
  if (!Ftp->ReConnect(FtpBase, true, true)) {
    zip.Discard();
    Form.Log.WriteErrorToLog(kGroup, Tr("FTP connection lost!"));
    Log(1, QStringLiteral("  *** ") + Tr(kConnectFailed), true);
    ++C.ErrCount;
    return;
  }
  int64_t size = 0;
  int parts = 1;
  const int r = UploadZipToFtp(zip, FtpBase, size, parts);
  if (r == 0) {
    Log(2, QStringLiteral("   => ") + Format(Tr("Zip archive \"%s\" was copied to FTP server"), {zipName}) +
               (Task.Processing.Verify ? Tr(" and verified") : QString()) + ZipSizeText(parts, size));
    return;
  }
  MailLines << QStringLiteral("  *** ") + GetCopyErrorText(r, zipName, QString());
  Log(1, QStringLiteral("  *** ") + Tr("Error writing to FTP server: ") + zipName + ZipSizeText(parts, size));
  ++C.ErrCount;
}

// Closes the FTP side of a run and does nothing if no client was created. The time-stamp file goes
// to FtpBase, and just when the entry loop ran and the task clears its destination or asks for the
// file. A failure there is counted but does not hold up the disconnection.
void TBackupRun::FinishFtpRun(bool loopRan) {
  if (!Ftp) return;
  if (loopRan && (Task.Mode.ClearDest || Task.Scanning.WriteTsFile)) {
    int code = Ftp->ReConnect(FtpBase, true, false) && Ftp->ChangeToDir(FtpBase) ? 0 : kReconnectFailed;
    if (code == 0) code = WriteFtpTimestampFile(*Ftp, Form.StartTime);
    if (code != 0) {
      Form.Log.WriteErrorToLog(kGroup, Format(Tr("Error writing file: \"%s\""), {kTimeStampFileName}), Ftp->IndyError(),
                               QString());
      ++C.ErrCount;
    }
  }
  // FtpTemps works on the client it was given, so it is closed while the connection is still
  // there.
  if (FtpTemps) FtpTemps->Close();
  Ftp->Disconnect();
  Ftp->SetWriteLogFile(false);
}
