#pragma once
// The deletion stage of a clean-up: deletes the selected files or root
// folders of a confirmed TFileTransferList, into the trash or for good, then
// removes the folders that became empty; counts, logs and shows each step.
//
// Nothing outside the cleaned folder is touched: while deleting, the cleaned
// folder is a confined tree, so every name below it resolves without
// following a link (a folder swapped for a link after the scan fails its
// entries and is never entered); a link is deleted itself, never what it
// points to; a folder on another file system (a mount point below the cleaned
// folder) is neither entered nor removed, and a file there is refused. Every
// failure is an error entry (group "C") and counts as an error.
//
// Main thread only; tests the progress view's Stopped flag before every
// entry and pumps the run host after each.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

#include "engine/core/paced_pump.h"
#include "engine/core/run_control.h"
#include "foundation/date_time.h"
#include "run/run_result.h"
#include "tools/file_transfer_list.h"

class FileConfirmation;
class MainServices;
class ProgressView;
class TRunContext;
class TCleanupScan;
class TCleanupTask;
class TConfinedTree;
class TDurableDeletions;
class TExtFtp;
class TFolderScope;
class TFolderWay;
class TJournalFile;
class TReportMail;
class TRunLog;
class TDeletionBatch;
struct TScannedFolder;
struct TScannedFolders;

class TCleanupDelete : public RunControl {
 public:
  // Log receives the lines and error entries; it must outlive the stage.
  explicit TCleanupDelete(TRunLog& log);
  ~TCleanupDelete() override;
  TCleanupDelete(const TCleanupDelete&) = delete;
  TCleanupDelete& operator=(const TCleanupDelete&) = delete;

  // The options (true = folders that became empty are removed: the inverse of
  // "Retain empty directories" and "Retain empty root directories").
  bool EmptyDirs = true;
  bool EmptyRoot = true;
  ProgressView* Progress = nullptr;  // may be null
  MainServices* Main = nullptr;      // the notification icon's progress; may be null
  QString TaskName;                  // shown with the progress in the notification icon
  TDateTime StartTime = 0;           // for the elapsed time
  // The folders the scan listed; null: none known. When they are the whole
  // cleaned folder and the log writes no line per folder, the folders that
  // became empty are found from them, not by listing every folder again.
  const TScannedFolders* Scanned = nullptr;

  // The selected file entries of List, each below Dir; then, unless
  // EmptyDirs is off or the run was stopped, the folders that became empty
  // (Dir itself too with EmptyRoot).
  void DeleteSelectedFiles(const QString& dir, TFileTransferList& list, int& errors, int& files, bool recycle);
  // The selected folder entries of List (root folders directly in Dir) with
  // everything in them; Files counts the files they held.
  void DeleteSelectedDirs(const QString& dir, TFileTransferList& list, int& errors, int& files, int& dirs,
                          bool recycle);
  // Deletes the folder Dir + RelDir depth first: its files and subfolders,
  // and the folder itself with RemoveDir. Names are logged relative to
  // Base. Missing or a link: true without action. False when a file, a
  // subfolder or the folder itself could not be deleted (a folder that is
  // still not empty for another reason excepted) or the run was stopped.
  bool DeleteDirTree(const QString& base, const QString& dir, int& errors, int& files, bool removeDir, int attr,
                     const QString& relDir);
  // Removes the folders below Dir + RelDir that hold no file, depth first,
  // and the folder itself when it is empty and RemoveDir. True when the
  // folder is empty (and removed when asked); missing or a link: true
  // without action; false when it holds something or the run was stopped.
  bool DeleteEmptyDirs(const QString& dir, const QString& relDir, int& errors, bool removeDir);

  // On the FTP server, the client standing in the cleaned folder: the
  // selected file entries, each in the folder its folder entry names (a
  // folder that cannot be entered fails its files); then, unless EmptyDirs
  // is off, the empty folders (the cleaned folder too with EmptyRoot). The
  // log names a file by its last name with the log word 3, else by its path
  // below the cleaned folder.
  void DeleteFtpFiles(TExtFtp& ftp, TFileTransferList& list, int& files, int& errors);
  // The selected root folders with everything in them; Files counts the
  // files they held.
  void DeleteFtpDirs(TExtFtp& ftp, TFileTransferList& list, int& dirs, int& files, int& errors);
  int ProtMode = 0;  // the run's log word

  // A root folder is emptied inside a folder of kDeletingPrefix, recorded
  // in a journal of the user's: a run killed or stopped halfway leaves no
  // half backup that a scan would take for one. This finishes what such
  // runs left in Dir, empty folders of that kind too, and removes the
  // folders a run of files killed before it removed them left empty; Files
  // counts the files it deleted.
  void FinishInterrupted(const QString& dir, int& errors, int& files);
  // The folder Dir, strictly below Root, with everything in it, Root being the
  // confined tree; Files counts the files deleted. False with nothing done
  // when Dir is not below Root, is no folder or is a link.
  bool DeleteTreeBelow(const QString& root, const QString& dir, int& errors, int& files);

  bool Stopped() const;

  // RunControl: the progress window's requests.
  void PauseCopy(bool) override {}
  void CancelCopy(bool all) override;
  void CancelExternalProgram() override {}

 private:
  // Opens Dir as the confined tree of the stage; false with an error entry
  // when it cannot be opened.
  bool OpenRoot(const QString& dir, int& errors);
  void CloseRoot();
  // 0 when Path lies below the root on the root's file system, else the
  // Windows code that refuses it.
  int CheckInside(const QString& path) const;
  // The same without the status call: Path names an entry below the root.
  bool NamedInside(const QString& path) const;
  int DeleteOneFile(const QString& path, int attr);
  // Deletes the file Path (Attr as the scan saw it), which lies directly in
  // Folder, through the open folder in Batch; Folder null or a read-only
  // file: path by path with every check. Inside: Folder was found named
  // inside the root and opened by its name's bytes as they are. Done gets a
  // Windows code, at once or when the batch finishes.
  void DeleteHeldFile(TDeletionBatch& batch, const TFolderScope* folder, bool inside, const QString& path, int attr,
                      const std::function<void(int)>& done);
  QString Relative(const QString& base, const QString& path) const;
  void ShowEntry(int kind, const QString& name);
  void ShowProgress(const QString& status, int index, int count);
  void RemoveEmptyFolders(const QString& dir, int& errors);
  // The same from what the scan listed: Taken counts the entries deleted in
  // each scanned folder; a folder in which something else stays is not
  // looked at again.
  void RemoveEmptiedFolders(const QString& dir, const TScannedFolders& scanned, const std::vector<int>& taken,
                            int& errors);
  // Removes the scanned folder F below Dir, in which nothing is known to
  // stay, when it is empty (the kernel removes only an empty folder); true
  // when it is gone, false when it stays.
  bool RemoveEmptied(TFolderWay& way, const QString& dir, const TScannedFolder& f, int& errors);
  // Moves the root folder Path into a new folder of kDeletingPrefix in the
  // root, recorded in Journal; its new path, or empty when it stays.
  QString Hide(const QString& path, std::unique_ptr<TJournalFile>& journal);
  // Puts what is left of the root folder Moved back at Path, when it is
  // still there, and ends Journal; false when it cannot go back (the journal
  // then stays for the next run).
  bool Unhide(const QString& path, const QString& moved, TJournalFile& journal);
  // FinishInterrupted for Journals, the root open.
  void FinishJournals(const QList<std::shared_ptr<TJournalFile>>& journals, int& errors, int& files);
  // Records the folders below Dir that deleting the selected files of List
  // may empty (their folders and those above them); null when there are
  // none or the record could not be written.
  std::unique_ptr<TJournalFile> RecordEmptying(const QString& dir, const TFileTransferList& list) const;
  // Removes what such a record of a run that ended before it removed its
  // emptied folders names below Dir, each only when it is empty.
  void FinishEmptying(const QString& dir, int& errors);

  // Whether the log or its mail copy writes lines of Mode.
  bool LogWrites(int mode) const;

  TRunLog& log_;
  // Texts shown for every file, translated once a stage.
  const QString beingDeleted_, cleanupTitle_;
  std::unique_ptr<TConfinedTree> tree_;
  QString root_;  // with a trailing "/"
  dev_t rootDev_ = 0;
  bool stopped_ = false;
  TPacedPump pump_;
};

// DeleteTreeBelow without log lines: the editor deletes a removed source
// entry's backup folder with it. Files counts the files deleted.
bool DeleteFolderBelow(const QString& root, const QString& dir, int& files);

// A clean-up run of the task's local folder: select (TCleanupScan), confirm
// when Prompt, delete, and report in the final page, the log (opened by the
// caller) and the report mail. The exit code goes to the context: 3 when
// the folder or a synchronisation source is not available (a mount point
// with nothing mounted too: then nothing is deleted), 4 after a failed
// deletion, 5 after a cancel, 6 for an invalid free-space amount or date.
class TCleanupRun {
 public:
  // Task and Ctx (log, preferences, prompter, status and progress views,
  // main services) must outlive the run.
  TCleanupRun(const TCleanupTask& task, TRunContext& ctx);

  FileConfirmation* Confirm = nullptr;  // asked when Prompt; none: every entry is taken
  int CuAction = 0;                     // after-action preset in the progress page
  // Shows the log file when the user asks for it on the final page; empty: none.
  std::function<void(const QString& logFile)> ShowLog;
  // The clean-up window: disabled (false) while the scan's status window
  // shows, enabled and brought to the front (true) after it and after the
  // final page when the log is not shown. Empty: no window.
  std::function<void(bool enabled)> CleanupWindow;

  // Prompt: messages and the confirmation; Quiet: no status window and a
  // negative wait for the progress page; WtDel: the final page's wait.
  // brError when the run did not start (no log line then).
  TBuResult RunLocalCleanup(bool prompt, bool quiet, int wtDel);
  // The same for the task's FTP folder over Ftp, which the caller connected
  // (OpenFtpConnection) and frees: the connection is closed after the scan
  // and made again for the deletion; when that fails the status is
  // "Connection to FTP server failed" and the exit code 3.
  TBuResult RunFtpCleanup(TExtFtp& ftp, bool prompt, bool quiet, int wtDel);

  // Results of the last run.
  int Files = 0, Dirs = 0, Errors = 0;
  // Why a run that did not start (brError, exit code 6) refused its folder
  // or its task (naming the key of the task file); empty otherwise.
  QString Refusal;
  QString StatusText;
  bool ErrorFlag = false;
  // The status line of the log ("Status: OK (2 files deleted)"), or the
  // reason nothing was deleted; empty when the run did not start.
  QString Summary;

 private:
  void SetExitCode(int code);
  // "Invalid task configuration" naming Key and the task file.
  QString InvalidKeyText(const QString& key) const;
  // With an age the task file could not give: Refusal, exit code 6, true.
  bool RefuseInvalidAge();
  QString TaskName() const;
  QString Title() const;
  QString TypesText() const;
  QString SyncText() const;
  // The final page, status text and exit code after a deletion; returns
  // the page's answer (2 when none was shown).
  int ShowResult(bool dirs, bool stopped, int wait);
  // The scan's settings and its status window (unless Quiet).
  void BeginScan(TCleanupScan& scan, bool quiet);
  // Closes the status window; true (exit code 5) when it was cancelled.
  bool EndScan(TCleanupScan& scan);
  struct TScanResult {
    TFileTransferList List;
    int Count = 0;    // entries taken
    int Targets = 1;  // 0: the origin gave no synchronisation source
    QStringList Errors;  // what could not be read: not deleted, reported
  };
  // Whether what the scan selected is deleted: asked when Prompt, all of it
  // otherwise. Reason: why not; Warning: the refusal to free space;
  // NotAvailable: the source of a synchronisation could not be read.
  bool ConfirmDeletion(const TCleanupScan& scan, TScanResult& r, const QString& dir, TExtFtp* ftp, bool prompt,
                       QString& reason, QString& warning, bool& notAvailable);
  // The log's and the mail's lines on the connection, the mode and the selection.
  void LogSelection(const TCleanupScan& scan, const QString& dir, TExtFtp* ftp, TReportMail& mail);
  // Deletes the selected entries of List below Dir (Ftp: on the server, over
  // a new connection) and shows the result; the status line, StatusCode the
  // final page's answer.
  QString DeleteSelection(TFileTransferList& list, const QString& dir, TExtFtp* ftp, int wait, TReportMail& mail,
                          int& statusCode, const TScannedFolders* scanned);
  // Brings the run's local deletions below Dir onto the disk; a failure is
  // an error of the run (logged).
  void FlushDeletions(const QString& dir);
  // Nothing deleted: the reason logged, the status and the exit code.
  void LogNoDeletion(const QString& reason, const QString& warning, bool notAvailable, TReportMail& mail);
  // Confirm, log, delete (Ftp: on the server), show and mail what a scan
  // of Dir selected.
  TBuResult Finish(const TCleanupScan& scan, TScanResult& r, const QString& dir, TExtFtp* ftp, bool prompt, bool quiet,
                   int wtDel);

  const TCleanupTask& task_;
  TRunContext& ctx_;
  TDurableDeletions* deletions_ = nullptr;  // while Finish runs
};
