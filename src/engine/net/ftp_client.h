#pragma once
// TExtFtp: the backup's FTP client. On top of the plain protocol it adds
// explicit or implicit TLS with the program's client certificate and a check of
// the server certificate, a bounded connect retry, reconnection inside every
// transfer, the mapping of local names to names the server accepts, and
// uploads and downloads that end in one result code instead of raising.
// Failures are kept as the first error text (IndyError) and in the protocol log.
// Not thread-safe: one thread drives it at a time; only AbortTransfer may be
// called from another thread while a transfer runs.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/core/file_progress.h"
#include "engine/net/ftp_file_list.h"
#include "engine/net/ftp_listing.h"
#include "engine/net/ftp_params.h"
#include "engine/net/ftp_protocol.h"
#include "engine/net/peer_certificate.h"
#include "foundation/file_time.h"
#include "engine/net/protocol_log.h"
#include "engine/net/tls_context.h"

class Prompter;

enum class TFtpEncoding { feASCII, fe8Bit, feUtf8 };

// Asks the user to accept a server certificate that is not yet trusted.

// Rounds of a retried operation: the first attempt and the retries after reconnects.
inline constexpr int kFtpMaxRounds = 5;

// Where a name handed to the client comes from: the program's own names
// (Local) go to the server through ModifyName; a name or path the server
// listed or reported (Listed) goes back exactly as it came.
enum class TFtpName { Local, Listed };

// What a listing held that is not taken as it stands.
struct TFtpListingNote {
  enum TKind { NoPlainName, NoValidSize, Repeated };
  TKind Kind;
  QString Name;  // as the server sent it
};

class TExtFtp : public TFtpProtocol {
 public:
  // Without TLS files: TLS still works, without a client certificate.
  TExtFtp();
  // Root, Cert and Key are file names in folder Path (ending with '/'); the
  // client certificate and key are used when both files exist. Pwd is the key's password.
  TExtFtp(const QString& path, const QString& root, const QString& cert, const QString& key, const QByteArray& pwd);
  ~TExtFtp() override;

  // Settings.
  void SetParams(const TFtpParams& ftpPar);
  void ForceEncoding(TFtpEncoding value, bool useOpts);
  // 0 plain; 1 TLS when the server offers it; 2 TLS required; 3 implicit TLS.
  void SetSecureTransfer(int value);
  bool CanUseTls() const { return fTLS; }
  TTextChange CaseMode() const { return CMode; }
  void SetCaseMode(TTextChange v) { CMode = v; }
  bool UseQuotes() const { return fQuotes; }
  void SetUseQuotes(bool v) { fQuotes = v; }
  const QString& ReplaceChars() const { return fRepl; }
  void SetReplaceChars(const QString& v) { fRepl = v; }
  bool UseOpts() const { return fUseOpts; }
  void SetUseOpts(bool v) { fUseOpts = v; }
  bool ForceUtf8() const { return fForceUtf8; }
  void SetForceUtf8(bool v) { fForceUtf8 = v; }
  bool UseExts() const { return fUseExts; }
  void SetUseExts(bool v) { fUseExts = v; }
  bool UseIPv6();
  void SetUseIPv6(bool v);
  void SetUseKeepAlive(bool v) { fUseKeepAlive = v; }
  TFtpEncoding Encoding() const { return fEncoding; }
  void SetEncoding(TFtpEncoding v);
  int VerifyPeerMode() const { return fVerifyPeerMode; }
  void SetVerifyPeerMode(int v) { fVerifyPeerMode = v; }
  const QString& PeerFingerprint() const { return fPeerFingerprint; }
  void SetPeerFingerprint(const QString& v) { fPeerFingerprint = v; }
  int TimeOffset() const { return fTimeOffset; }
  void SetTimeOffset(int v) { fTimeOffset = v; }
  // Folder for temporary files, stored with a trailing '/' (empty stays empty).
  const QString& TempDir() const { return fTmpDir; }
  void SetTempDir(const QString& v);
  QString Logname() const { return fIdLogFile.FileName(); }
  void SetLogname(const QString& v) { fIdLogFile.SetFileName(v); }
  void SetWriteLogFile(bool v) { fIdLogFile.SetActive(v); }
  // Asks for the client key's password and confirms untrusted server
  // certificates; null: nobody is asked (the constructor's password is used,
  // an untrusted certificate is refused).
  Prompter* Questions = nullptr;

  // State.
  const TCerticateInfo& CertInfo() const { return fCertInfo; }
  const QString& Fingerprint() const { return fFingerPrint; }
  const QString& RemoteDir() const { return fDir; }
  const QString& CurrentDir() const { return fCurrentDir; }
  const QString& ChangeDirResponse() const { return FChangeDirResponse; }
  bool Utf8Feature() const { return fUTF8; }
  QString CapabilitiesString() const;
  QString ServerName() const;
  TFileList& FileList() { return FList; }
  bool ValidDirectoryListing() const { return fValidDirectoryListing; }
  void SetValidDirectoryListing(bool v) { fValidDirectoryListing = v; }
  int LastResponseCode() const { return LastCmdResultCode(); }
  QString LastResponseString() const;
  // "Reported error: " + the stored error, else "Last FTP response: " + the last
  // reply; clears the stored error.
  QString IndyError();
  // Stores Value (trimmed, line breaks removed) unless an error is stored already.
  void SetIndyError(const QString& value);

  // Names.
  QString ModifyName(const QString& fName) const;
  QString RetrieveName(const QString& fName) const;
  QString MakeQuotedPath(const QString& s) const;
  // The command argument for Name: mapped unless it was listed, then quoted.
  QString SendName(const QString& name, TFtpName kind) const {
    return MakeQuotedPath(kind == TFtpName::Listed ? name : ModifyName(name));
  }

  // Connection. DoConnect makes max(NRepeat, 1) attempts; Verify checks the
  // server certificate by VerifyPeerMode.
  bool DoConnect(int nRepeat, bool verify);
  bool ReConnect(const QString& dir, bool check, bool updateList);
  bool Connected() override;
  // Stops the retries of the running transfer, which may end. Any thread.
  void AbortTransfer() { fAborted = true; }
  // Ends the running transfer (and any retry of it) at once: the connection
  // is shut down under the thread that drives the client; the next use
  // reconnects. Any thread.
  void InterruptTransfer() {
    fAborted = true;
    Interrupt();
  }
  // Writes "Trying to reconnect - " + Text to the log as an error line.
  void LogReconnect(const QString& text);
  // The errors after which an operation was tried again (a lost connection,
  // a time-out) since the last call, oldest first. Any thread.
  QStringList TakeRetries();

  // Listings of the current directory. The last listing is reused while
  // ValidDirectoryListing holds; a lost connection is re-established and the
  // listing tried again. Entries whose name is not a plain file name and
  // files without a valid size are left out; of a name listed more than
  // once only the newest entry is taken.
  bool GetFileList(TFileList& fileList);
  bool GetFileList() { return GetFileList(FList); }  // into FileList()
  bool GetDirList(TDirectoryList& dirList);  // without "." and ".."
  // What the last listing held that was left out or taken once (ListingNotes).
  QList<TFtpListingNote> ListingNotes() const;
  // Lookups by the server form of FName (ModifyName): the exists tests list
  // afresh, the others read FileList() or FileList as they stand (0 when missing).
  bool FtpFileExists(const QString& fName);
  bool FtpDirExists(const QString& dName);
  int64_t GetSize(const QString& fName) { return GetSize(FList, fName); }
  int64_t GetSize(const TFileList& fileList, const QString& fName) const;
  // True when the size of FName in FileList() differs from ASize.
  bool CheckSize(const QString& fName, int64_t aSize) { return GetSize(fName) != aSize; }
  // The size of FName as the server tells it now (SIZE); -1 when it does not.
  int64_t ServerFileSize(const QString& fName, TFtpName kind = TFtpName::Local);
  // The size of FName by SIZE, else by a fresh listing; -1 when neither tells it.
  int64_t StoredSize(const QString& fName);
  // The bytes of FName from Offset to its end when they are no more than
  // MaxBytes (TFtpProtocol::GetTail); false when the server does not give them.
  bool ReadFileTail(const QString& fName, int64_t offset, qsizetype maxBytes, QByteArray& bytes);

  // Files. DeleteExistingFile: 0 not listed, 1 deleted, -1 failed. DeleteSubDirFile
  // (ADir relative to the current directory, which it returns to): 0 error,
  // 1 deleted, 2 not found. DeleteMatchingFiles deletes the entries of FileList()
  // whose name matches AMask and returns how many matched.
  bool DeleteFile(const QString& fName, bool initListing, TFtpName kind = TFtpName::Local);
  int DeleteExistingFile(const QString& fName);
  int DeleteSubDirFile(const QString& aDir, const QString& fName);
  int DeleteMatchingFiles(const QString& aMask);
  // After a lost connection the rename counts as done when NewName exists and
  // OldName is gone; else it is tried again.
  bool RenameFile(const QString& oldName, const QString& newName, bool initListing);
  // Whether the server stores a file or folder sent as FName under that very
  // name, so that writing it can reach no other file. A name that begins or
  // ends with a blank, ends with a dot or holds a control character is tried
  // once per such form: an empty file of ours of that form goes up in the
  // current folder, the listing shows the name it got, and it is deleted by
  // that name. False, with an error naming FName, when the server stores the
  // form otherwise or it could not be tried.
  bool KeepsName(const QString& fName);
  // Whether the server tells names apart regardless of case (its disk folds
  // case), asked once: a folder on the way to the current one, entered by its
  // name in the other case; where no folder on the way has a name with case,
  // two folders of ours whose names differ only in case are made in the
  // current folder, listed and removed. A server that cannot be asked counts
  // as folding this time.
  bool FoldsCase();

  // Server file times. GetModTime asks MDTM for a name already mapped and
  // quoted (0 when the server does not tell). GetTimeStamp takes the time of
  // the listing (FileList() without a list) and asks MDTM when the listing has
  // none or is not a MLSD listing. CheckTimeStamp compares it with Tm: 0 no time,
  // 1 older, 2 equal within Delta seconds, 3 newer.
  TDateTime GetModTime(const QString& aFileName, bool asGMT);
  TDateTime GetTimeStamp(const QString& fName, bool asGMT) { return GetTimeStamp(FList, fName, asGMT); }
  TDateTime GetTimeStamp(const TFileList& fileList, const QString& fName, bool asGMT);
  int CheckTimeStamp(const QString& fName, TDateTime tm, int delta, TDateTime& fdt, bool asGMT);
  int CheckTimeStamp(const QString& fName, TDateTime tm, int delta, bool asGMT);
  // The local time of the entry as a FILETIME, without zone conversion.
  FILETIME GetLocalFileTime(const TFileList& fileList, const QString& fName);
  FILETIME GetLocalFileTime(const QString& fName) { return GetLocalFileTime(FList, fName); }
  // Sets the server time of FName: ATime is UTC when UseGMT and the server
  // lists by MLSD, else local time plus TimeOffset minutes.
  bool SetTimeStamp(const QString& fName, TDateTime aTime, bool useGMT);
  // The local file's modification time; with CheckTime one more than a day
  // ahead is replaced by now. False when the local time cannot be read.
  bool SetTimeStampFromFile(const QString& aSourceFile, const QString& fName, bool checkTime);
  // Raw time setting (names mapped and quoted): MFMT when offered, else
  // "MDTM time name", else "SITE UTIME". Raise the ENetError family.
  void SetModTimeGMT(const QString& fileName, TDateTime utc);
  void SetModTime(const QString& fileName, TDateTime local);

  // Directories. ReadCurrentDir and GetCurrentDir give the local form of the
  // server's working directory ("" when it cannot be read); ServerDir the
  // server's own form of where the client stands, which a reconnect
  // re-enters ("" before the first connection).
  bool ReadCurrentDir(QString& dir);
  QString GetCurrentDir();
  const QString& ServerDir() const { return fServerDir; }
  // Raises the ENetError family.
  void FtpChangeDir(const QString& dName, TFtpName kind = TFtpName::Local);
  // True for an empty DName. After a lost connection it reconnects and is true
  // only when the change into DName then succeeds.
  bool ChangeToDir(const QString& dName, TFtpName kind = TFtpName::Local);
  bool ChangeOneDirUp();
  // 0 when DName existed, 1 when it was created, -1 on failure; in DName afterwards.
  int ChangeToNewDir(const QString& dName);
  // Changes into DName, creating missing levels; ForceDirLevels() counts the
  // levels entered below a relative start (0 for an absolute DName), which
  // ForceDirUp climbs back.
  bool ForceDir(const QString& dName);
  bool ForceDirUp();
  int ForceDirLevels() const { return DCount; }
  bool SetRemoteDir(const QString& dir) { const bool ok = ForceDir(dir); fValidDirectoryListing = false; return ok; }
  bool DeleteDir(const QString& dName, TFtpName kind = TFtpName::Local);
  // Remove the empty directories below DName (and DName itself with DelRoot),
  // counting them in DCount; WasCanceled (may be empty) is asked after each
  // level. DeleteTree deletes every file below DName (counted in FCount) and
  // the directories. Both return to the starting directory; a failure to
  // delete is a failure. Listing errors raise the ENetError family. What
  // lies below DName is named as listed.
  bool DeleteEmptyDirs(const QString& dName, bool delRoot, int& dCount, const TStatusEvent& wasCanceled,
                       TFtpName kind = TFtpName::Local);
  bool DeleteTree(const QString& dName, bool delRoot, int& fCount, TFtpName kind = TFtpName::Local);
  // The number of files in the tree below DName (the current directory when empty).
  int DirFiles(const QString& dName);

  // Transfers; each returns 0 or a result code word with severity "error":
  // errCreate (empty destination name), errOpen (local source missing), errFtpRead,
  // errFtpWrite, errFtpConnect, errFtpClosed, errFtpData, errFtpTimeout. A server
  // name holding CR, LF or NUL is refused (errFtpWrite, errFtpRead) before
  // anything is sent, as every command line holding them is. An upload (not
  // an append) whose source fails to read is errFtpWrite and leaves no file
  // under its name. An upload that the server does not hold whole afterwards
  // (StoredSize) is errFtpWrite, and what it holds under that name is deleted.
  int CopyFile(const QString& sourceFile, const QString& destFile);
  int Flush(TStream& source, const QString& destFile, bool append);
  int Fill(const QString& sourceFile, TStream& dest, TFtpName kind = TFtpName::Local);

 protected:
  void AfterLogin() override;

 private:
  void Init();
  void InitIOHandler();
  void GetEncoding();
  bool RefreshListing();
  bool VerifyCertificate();
  // False, keeping an error that names it, when ServerName holds CR, LF or NUL.
  bool IsSendableName(const QString& serverName);
  void PauseBeforeRetry();
  // One entry of FileList by the server form of FName; null when missing.
  const TFtpFileInfo* FindEntry(const TFileList& fileList, const QString& fName) const;
  // The listing, parsed; Fresh lists the server again (no retry, raises).
  QList<TFtpListItem> ListItems(bool fresh);
  // The names of a fresh listing that hold Tag, in any case.
  bool ListTagged(const QString& tag, QStringList& names);
  // FoldsCase's question without writing: 1 a folder on the way to the current
  // one is entered by its name in the other case, 0 it is not or the other
  // form is listed beside it, -1 no verdict. Back in the current folder after.
  int FoldsCaseOnTheWay();
  // The server's working directory as it names it, and a change back to it; raise.
  QString RawCurrentDir();
  void RawChangeDir(const QString& dir);
  // Runs raw commands; false when they raise, keeping a network error in IndyError.
  bool TryCommand(const std::function<void()>& command);
  // TryCommand again after each lost connection that a reconnect mends, up to
  // the bound; DoneAfterReconnect (may be empty) tells that the lost attempt did the work.
  bool RetryCommand(const std::function<void()>& command, const std::function<bool()>& doneAfterReconnect = {});
  // From Start into DName of a tree walk (nothing for an empty one); on failure
  // back to Start and false. The way back raises.
  bool EnterWalkDir(const QString& dName, const QString& start, TFtpName kind);
  int CountFiles(const QString& dName, TFtpName kind);
  // The server's form of the folder path DName, unquoted.
  QString DirArgument(const QString& dName, TFtpName kind) const;
  bool ServerTimesAreLocal() const;
  // One attempt of a transfer: 0, Failure, DataRefused (reply 425), or the codes of a
  // time-out and a lost connection, after which Retry is set.
  int RunAttempt(const std::function<void()>& transfer, int failure, int dataRefused, bool& retry);
  // Before a transfer of the server's file Name: 0, or Unsendable for a name
  // the server cannot be sent, kResultConnect without a connection.
  int BeginTransfer(const QString& name, int unsendable);
  // RunAttempt in up to kFtpMaxRounds rounds while a failure may be retried:
  // BeforeRetry (false: stop), a pause, a reconnect (failed: kResultConnect),
  // AfterReconnect (may be empty; false: stop) before each next round.
  int RunRounds(const std::function<void()>& transfer, int failure, int dataRefused,
                const std::function<bool()>& beforeRetry, const std::function<bool()>& afterReconnect);

  TFileList FList;
  TTextChange CMode = TTextChange::tcNone;
  bool fQuotes = false;
  bool fTLS = false;
  bool fUseOpts = false;
  bool fForceUtf8 = false;
  bool fUseIPv6 = false;
  bool fUseExts = false;
  bool fUTF8 = false;
  bool fUseKeepAlive = false;
  std::atomic<bool> fAborted{false};
  QString fDir;
  QString fCurrentDir;
  QString fServerDir;  // fCurrentDir as the server names it
  QString FChangeDirResponse;
  QString fRepl;
  QString fFingerPrint;
  TCerticateInfo fCertInfo;
  QByteArray fCertPwd;
  TFtpEncoding fEncoding = TFtpEncoding::feUtf8;
  TProtocolLog fIdLogFile;
  QString fPeerFingerprint;
  QString fRoot, fCert, fKey;
  QString fTmpDir;
  QString fIdError;
  int fVerifyPeerMode = 0;
  int fTimeOffset = 0;
  bool fValidDirectoryListing = false;
  int DCount = 0;
  bool ioHandlerReady_ = false;
  QStringList listing_;  // raw lines of the last listing
  bool listingMlsd_ = false;
  QHash<QString, bool> keptForms_;  // KeepsName's verdicts by name form
  int foldsCase_ = -1;              // FoldsCase's verdict: -1 not yet asked
  std::mutex retriesLock_;
  QStringList retries_;  // TakeRetries' errors
};
