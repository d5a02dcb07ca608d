#pragma once
// Restoring a backup of separated files that lies on an FTP server: the scan
// of the server's folder tree into a TFileTransferList, the targets on the
// local side, and the copy stage that downloads every selected file through
// TReadFtpThread (which inflates, unpacks and decrypts on the way).
//
// The scan walks the server by changing into each subfolder by its name and
// back up one level; the list keeps those steps (ftDir, ftDirUp), and the copy
// stage replays them to know the server folder of every file, which it enters
// by its full path. Every folder and file goes back to the server by the name
// it listed, never through the client's name mapping (a server may list
// "OLD.TXT" beside "old.txt"). Names of the listing are server input: a name that is no
// plain file name is never restored (an error entry names it), the time-stamp
// file is never restored, and a file lands only inside its target.
//
// A LIST line gives the server's local time to the minute at best: with the
// overwrite rule "existing files when older" an existing file is replaced only
// when the server tells the backup file's exact time (MDTM); a file whose
// time cannot be known so stays as it is (counted as existing, the reason
// noted). Restored files get the time of their header, or else the server's
// exact time, or else the listing's.
//
// Every file goes through the platform's replace guard (the worker's), and
// nothing is written through a link below the target: see TRestoreCopy.
// Main thread only; the client is used by one worker at a time.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "run/run_result.h"
#include "tools/restore_copy.h"
#include "tools/restore_run.h"
#include "tools/restore_scan.h"

class TExtFtp;
class TReadFtpThread;
class TRestoreTask;

// The largest link file that is read.
inline constexpr int64_t kMaxFtpLinkFile = 64 * 1024;

class TRestoreFtpScan : public TRestoreScan {
 public:
  // Ftp stands in the backup folder; both must outlive the scan.
  TRestoreFtpScan(const TVkSettings& prefs, TExtFtp& ftp);

  QString FtpDir;  // the backup folder on the server as shown in the root entry
  // Lines for the log once it is begun saying why an existing file was left
  // as it is.
  QStringList Notes;

  // The current server folder (RemoteRel empty) or its subfolder named by
  // the last component of RemoteRel, into LocalRoot + LocalRel (LocalRel
  // empty or ending with "/"), recursively. LinksAllowed: link files are
  // listed as ftLink, else left out.
  void ScanFtpTree(const QString& localRoot, const QString& localRel, TScanCounters& counters,
                   TFileTransferList& list, bool linksAllowed, const QString& remoteRel = QString());

  // The targets of a restore from the server folder RemoteDir (the backup
  // folder, where the client stands). ToSource: RemoteDir inside a drive
  // folder restores below the drive it names, else every drive folder of
  // RemoteDir restores to its drive (ftTarget entries); otherwise DestDir is
  // the single target. Scans into each; the number of targets, Targets the
  // list for the log. LinksAllowed: the user allows link files, which are
  // listed where the target's file system holds symbolic links.
  int ResolveFtpTargets(const QString& remoteDir, bool toSource, const QString& destDir, const QString& driveIdent,
                        bool linksAllowed, TScanCounters& counters, TFileTransferList& list, QString& targets);

 private:
  bool Halted() const;
  // Name filter, age window and overwrite rule; Time may become the server's exact time.
  bool Takes(const QString& serverName, const QString& name, int64_t& time, bool exact, const QString& dest,
             TScanCounters& counters);
  void Refuse(const QString& text, TFileTransferList& list);

  TExtFtp& ftp_;
  QString remoteBase_;  // the scanned drive folder below the backup folder; empty for the backup folder
};

class TRestoreFtpCopy : public TRestoreCopy {
 public:
  // Ftp is connected and stands in the backup folder; Prefs, Log and Ftp
  // must outlive the stage.
  TRestoreFtpCopy(const TVkSettings& prefs, TRunLog& log, TExtFtp& ftp);

  // The copy stage. Restored counts every file and link processed, also
  // those that ended with an error or a warning (518 attributes, 527 time).
  void RestoreFtpFileList(TFileTransferList& list, int& restored, int& warnings, int& errors);

  // Runs the prepared worker to its end under the run's supervision and frees
  // it: its code word, the connection's error text when not 0, and the
  // modification time of the downloaded file's header (0 when none).
  int RunFtpCopyThread(std::unique_ptr<TReadFtpThread> worker, QString& errText, uint32_t& modTime);

  // Downloads the link file RemoteFile (as listed, Listed bytes long) of the
  // current server folder (at most kMaxFtpLinkFile bytes) and makes the
  // symbolic link LinkPath from it
  // once every file of the stage is written. False with an error entry when
  // it cannot be read; false without one when it names no target.
  bool CreateLinkFromFtpFile(const QString& remoteFile, int64_t listed, const QString& linkPath);

  // The connection was lost and could not be made again: the walk ended.
  bool ConnectionLost() const { return lost_; }

 private:
  int RestoreFtpFile(TFileTransferInfo& e, QString& errText);
  // Into the server folder Dir (absolute) unless the client stands there.
  bool EnterFolder(const QString& dir);
  // The client connected again and in the remembered folder; else the run stops.
  bool Reconnect(bool asError, int& errors);
  void LoseConnection();
  // Says in the log each operation the client tried again since the last call.
  void LogRetries();

  TExtFtp& ftp_;
  QString ftpRoot_;   // the server folder of the stage's start, with "/"
  QString wanted_;    // the server folder of the entries being walked
  QString current_;   // the server folder the client was last put into
  bool exact_ = false;  // the listing of the scan gave UTC times
  bool wrongPwd_ = false;
  bool lost_ = false;
  struct TLinkData {
    QString Root;  // the target it lies below
    QByteArray Data;  // the link file's bytes
    QString Path;  // the link's
  };
  std::vector<TLinkData> linkData_;
};

// The restore run of Task from its FTP server folder (Task.FtpPar), from the
// connection to the report mail: the scan, what the target lacks for links,
// the confirmation, the copy stage over a new connection, the final status,
// the log and the mail. No synchronisation and no emptying of the
// destination. Prompt, Quiet and WtDel as for the local run.
class TFtpRestore : public TRestoreRun {
 public:
  using TRestoreRun::TRestoreRun;

  // Connects through OpenFtpConnection (questions to the context's prompter
  // unless Quiet) and runs. NotFound: 1 no connection, 2 no destination
  // folder (also an unmounted mount point); brError then, nothing logged:
  // the caller reports it.
  TBuResult RunFtpRestore(bool prompt, bool quiet, int& notFound, int wtDel);
  // The run over Ftp, connected and standing in the backup folder; it is
  // closed after the scan, connected again for the copy stage and closed at
  // the end. The caller frees it.
  TBuResult RunFtpRestore(TExtFtp& ftp, bool prompt, bool quiet, int& notFound, int wtDel);

 private:
  // 2 when "Selected directory" names no usable folder, else 0.
  int MissingDestination() const;
  // The log's and the mail's head: the connection, where from and to, the
  // selection, and what the scan could not take.
  void BeginFtpReport(TRestoreReport& report, const TRestoreFtpScan& scan, bool tls, const QString& remoteDir,
                      const QString& destText, const QString& filterText);
  // The copy stage into Dest (empty: the sources) over Ftp connected again;
  // the final page's answer (0 when the connection failed). Passwords asks
  // for the backup's password (may be null).
  int CopyFromFtp(TExtFtp& ftp, TFileTransferList& list, TRestoreReport& report, const QString& dest,
                  Prompter* passwords, int wait, int scanErrors);
};
