#pragma once
// The local verify run: compares every file of a backup (plain copies,
// ".gz", ".gze", ".enc", per-file zips, zip archives per folder or one zip
// archive) with the source file it was made from, and reports the files
// whose reference is missing and those whose content differs. Nothing is
// changed, neither in the backup nor in the reference.
//
// The reference is the folder the task selects, or found from the drive
// folders of the backup ("DrvR" stands for RootDir, "/" unless a caller
// moves it). Below the backup location no symbolic link is walked.
//
// Main thread only. Small plain copies are compared on it, through their
// folders opened once; every other item by one worker at a time (a compare
// thread, or the zip reader's entry worker), waited for through
// TCopySupervision; the progress window's pause and cancel arrive through
// RunControl. A run that cannot ask (quiet, or no prompter that can) never
// waits for an answer.
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/run_control.h"
#include "foundation/text_filter.h"
#include "platform/power_actions.h"
#include "run/copy_supervision.h"
#include "run/run_result.h"
#include "tools/age_limits.h"
#include "tools/name_set.h"
#include "tools/verify_task.h"

class MainServices;
class ProgressView;
class Prompter;
class TConfinedTree;
class TCopyThread;
class TEncryption;
class TExtFtp;
class TRunContext;
class TReportMail;
class TRestoreScan;
class TRunLog;
class TZipRead;
struct TVkSettings;

// The counters of one run, never reset by a walk except the single-archive
// walk, which starts them anew once it has read its archive.
struct TVerifyCounts {
  int Errors = 0;    // comparisons that failed, missing reference folders, unreadable archives
  int NotFound = 0;  // missing reference files, items skipped at the password question
  int Taken = 0;     // items taken for comparison
};

// Which walk reports an item: their codes and log lines differ.
enum TVerifyWalk { vwFiles, vwZipTree, vwSingleZip, vwFtp };

// The location checks of RunLocalVerify: NotFound.
enum : int { vnFound = 0, vnBackupMissing = 1, vnReferenceMissing = 2 };

class TVerifyRun : public RunControl {
 public:
  // Prefs, Task, Log and Mail must outlive the run. The caller opens the log
  // (and writes its header) before RunLocalVerify and closes it afterwards.
  TVerifyRun(const TVkSettings& prefs, const TVerifyTask& task, TRunLog& log, TReportMail& mail);
  ~TVerifyRun() override;
  TVerifyRun(const TVerifyRun&) = delete;
  TVerifyRun& operator=(const TVerifyRun&) = delete;

  ProgressView* Progress = nullptr;  // may be null
  Prompter* Prompts = nullptr;       // null or one that cannot ask: nothing is asked
  MainServices* Main = nullptr;      // the icon; may be null
  TRunContext* Context = nullptr;    // keeps the exit code; may be null
  QString Caption;                   // the window's caption: title of the password questions
  QString RootDir = QStringLiteral("/");  // what the drive folder of "/" stands for

  // One run with the task's settings. NotFound: vnBackupMissing when the
  // backup location is missing, vnReferenceMissing when the selected
  // reference folder is; then nothing else happens and the result is
  // brError. Otherwise the answer of the final status page (brOK after a
  // cancel).
  TBuResult RunLocalVerify(bool prompt, bool quiet, int verifyMode, int wtDel, int& notFound);

  // Separated files below BackupDir + SubDir against RefDir + SubDir.
  void VerifyFiles(const QString& backupDir, const QString& refDir, TVerifyCounts& counts,
                   const QString& subDir = QString());
  // The files of the one folder BackupDir + SubDir; Subfolders gets the
  // names of the folders below it to walk.
  void VerifyFolder(const QString& backupDir, const QString& refDir, TVerifyCounts& counts, const QString& subDir,
                    QStringList& subfolders);
  // The progress total of separated files below BackupDir.
  int CountBackupTree(const QString& backupDir);
  // Whether the count takes the stored file Name (its time aside).
  bool CountedForVerify(const QString& name) const;
  // Reaches RefDir; when it is missing logs it and counts one error. Below
  // it nothing is followed from then on (ConfineReference).
  bool CheckReferenceDir(QString& refDir, bool quiet, TVerifyCounts& counts);
  // The reference folder RefDir opened as a confined tree until the next
  // one: its walk follows no link below it, whoever may change it.
  void ConfineReference(const QString& refDir);
  // "Compare:" and "With:" to the log and the mail; the progress window
  // prepared for a walk.
  void LogCompareDirs(const QString& backup, const QString& reference, bool isZip);
  // "2 files not found - 1 error"; empty when both are 0.
  static QString FormatErrorCounts(int notFound, int errors);

  // Runs Thread under the run's supervision to its end and frees it; its
  // code word, and its system text in ErrText when the code is not 0.
  int RunCompareThread(std::unique_ptr<TCopyThread> thread, QString& errText);
  // The compare threads' progress, on the main thread: a negative Count
  // announces an item of -Count bytes.
  void ThreadProgress(TFileAction action, int64_t count, bool speedLimit);

  // Zip archives (verify_zip.cpp). 1 when the archive Dir + ZipName can be
  // read now, 3 when it is missing, else the answer of the password question.
  int CheckZipPassword(const QString& dir, const QString& zipName);
  // Zip archives per folder: every archive matching ZipName (as ".zip")
  // below BackupDir + SubDir against RefDir + SubDir.
  void VerifyZipTree(const QString& backupDir, const QString& zipName, TVerifyCounts& counts, const QString& subDir,
                     const QString& refDir);
  // One archive holding the whole backup; counts its own total.
  void VerifySingleZip(const QString& backupDir, const QString& zipName, TVerifyCounts& counts,
                       const QString& refDir);
  // What a backup holds of one reference folder: the reference names of its
  // files and the names of its folders. A folder that holds files, and every
  // folder below such a one, stands for its whole reference folder; one
  // above them is only the way to the source and stands for nothing else.
  struct THeldFolder {
    TNameSet Files;
    TNameSet Folders;
    bool Whole = false;
  };
  // Every file of RefRoot + Rel that the task selects and Held lacks, and
  // every file below a folder Held lacks, is a difference: logged, counted
  // as an error. Links and special files are no files to hold.
  void ReportNotBackedUp(const QString& refRoot, const QString& rel, const THeldFolder& held,
                         TVerifyCounts& counts);
  // The progress total of zip archives per folder.
  int CountZipFiles(const QString& backupDir, const QString& zipName);
  // A zip reader's directory status, shown as the progress window's prompt.
  void ShowZipDirStatus(const QString& text);

  // FTP backups (verify_ftp.cpp). Ftp is connected and stands in the
  // backup's folder; it is disconnected at the end. NotFound and the result
  // as for RunLocalVerify (only vnReferenceMissing is possible).
  TBuResult RunFtpVerify(TExtFtp& ftp, bool prompt, bool quiet, int wtDel, int& notFound);
  // The server folder FtpFolder ("/"-separated, relative to where the walk
  // began; empty: the current folder) against RefRoot + RelFolder.
  void VerifyFtpFiles(const QString& refRoot, const QString& relFolder, TVerifyCounts& counts,
                      const QString& ftpFolder = QString());
  // As RunCompareThread; ErrText is always the client's error text.
  int RunFtpCompareThread(std::unique_ptr<TCopyThread> thread, QString& errText);
  // The progress total of the current server folder and its sub-folders.
  int CountFtpTree();
  bool ZipEnc = false;  // a comparison failed to decrypt: every file may be encrypted

  // The progress window's requests.
  void PauseCompare(bool paused);
  void CancelCompare();
  void PauseCopy(bool paused) override { PauseCompare(paused); }
  void CancelCopy(bool all) override { CancelCompare(); }
  void CancelExternalProgram() override {}

  bool Stopped() const;

  // Run state, readable for the window and tests.
  QString CryptPwd;     // the run's password once known
  int KeyMode = 0;      // AES key mode of the last archive inspected
  TTextFilter RFilter{true, true};   // the task's file-name filter, on the reference name
  TTextFilter FFilter{false, true};  // security-copy files, on the stored name
  QString BakDirMask, SyncDirMask;   // security-copy folders not entered
  TAgeLimits Age;
  int TotalFiles = 0;   // progress total of the current walk
  TDateTime StartTime = 0;
  QString StatusText;   // the run's end status ("OK", ...)
  QString Summary;      // "Status: " + StatusText + every count: the terminal's line
  int ExitCode = 0;     // what the run set as the program's exit code
  int StatusAnswer = 0; // the final status page's answer (srShowLog: the user asked for the log)
  bool InfoFound = false;
  TVerifyCounts Counts;
  TCopySupervision Copy;

 private:
  // One item of a walk: the stored file (or the archive of an entry) and its reference.
  struct TItem {
    QString Stored;
    QString Rel;        // the path shown, relative to the backup folder
    QString Reference;  // the reference file
    int64_t Size = 0;   // the uncompressed size
    bool Compressed = false;
    bool Zip = false;
    bool Encrypted = false;
    int Code = 0;       // the comparison's code word
    QString ErrText;    // its system text
  };
  // What became of an item; ocNone: cancelled while compared, nothing to
  // report; ocSkipped: passed over at the password question (counted as not
  // found), ocCancelled: the run stopped there (not counted).
  enum TOutcome : int { ocNone = -1, ocVerified, ocMissing, ocFailed, ocCancelled, ocNeedsPassword, ocSkipped };
  // Makes the workers' progress calls answer through the run while it lives.
  struct THostScope {
    RunHost* previous = &RunHost::current();
    explicit THostScope(RunHost& host) { RunHost::setCurrent(&host); }
    ~THostScope() { RunHost::setCurrent(previous); }
    THostScope(const THostScope&) = delete;
    THostScope& operator=(const THostScope&) = delete;
  };
  // The run's start shared by both drivers: settings, counters, log, mail,
  // progress window; the status page's waiting value.
  int BeginRun(bool prompt, bool quiet, int wtDel, const QString& directoryLine);
  // The final status, end lines and mail; the run's result.
  TBuResult EndRun(bool prompt, int wait);
  // FTP helpers (verify_ftp.cpp).
  void CountFtpEntries(const QString& ftpFolder, int& count);
  // Says that the server folder the client stands in could not be listed,
  // and counts the error, once per folder.
  void FtpListingFailed(TVerifyCounts& counts);
  // Says in the log each operation the client tried again since the last call.
  void LogFtpRetries();
  bool FtpReference(const QString& name, QString& refName, bool& compressed, bool& zip, bool& encrypted) const;
  // Restores a dropped connection into Dir; false (with the error entry) when it cannot.
  bool FtpConnectionKept(const QString& dir, TVerifyCounts& counts);
  void CompareFtpFile(TItem& item, const QString& dir, TVerifyCounts& counts);
  // The exclusion of security copies, from the task.
  void BuildSecCopyFilter();
  void SetExitCode(int code);
  void Pump();
  void ShowScanning(const QString& prompt);
  // CryptPwd for an encrypted item: the fixed password, or asked. False when
  // the item is not compared; Outcome then tells why.
  bool EnsurePassword(const QString& path, bool retry, int& outcome);
  // EnsurePassword, then the decryption object for CryptPwd.
  bool PrepareDecryption(const QString& path, bool retry, int& outcome);
  // A password that failed may be asked once more.
  bool MayAskAgain() const;
  // What a comparison's code word makes of an item.
  static int CompareOutcome(int code);
  void ShowItem(const TItem& item);
  void CompareFile(TItem& item, TVerifyCounts& counts);
  void Report(TVerifyWalk walk, const TItem& item, int outcome, TVerifyCounts& counts);
  // The progress window's counts and, when Prompt is given, its prompt
  // (built only while there is a window).
  void ShowCounts(const TVerifyCounts& counts, const std::function<QString()>& prompt, int stepPercent);
  void ShowCounts(const TVerifyCounts& counts, const QString& prompt, int stepPercent) {
    ShowCounts(counts, [&prompt] { return prompt; }, stepPercent);
  }
  void FinalStatus(bool prompt, int wait);
  // Zip helpers (verify_zip.cpp).
  int ReadZip(const QString& path, const QString& name, std::unique_ptr<TZipRead>& zip);
  void CompareEntries(TVerifyWalk walk, std::unique_ptr<TZipRead>& zip, const QString& path, const QString& subDir,
                      const QString& refFolder, TVerifyCounts& counts);
  // Compares entry Index with Item's reference on its own, asking for the
  // password as needed (Retry: the last one was wrong) and reopening the
  // reader with a new one; the outcome.
  int CompareEntry(std::unique_ptr<TZipRead>& zip, int index, TItem& item, QString& zipPwd, bool retry);
  void ShowEntry(const TItem& item);
  // Entries of an archive are compared while the walk goes on: up to one
  // worker per processor at once, each reported in the archive's order. An
  // entry whose password has not proved right yet, and a large one (it
  // shows its progress), is compared alone after those before it. A worker
  // not done when the run stops gives no outcome.
  struct TCompareAhead {
    TItem Item;
    int Index = 0;                        // the entry
    std::unique_ptr<TCopyThread> Worker;  // null: Outcome is final
    int Outcome = ocNone;
    QString Password;  // the run's password when it started
    TCompareAhead() = default;
    TCompareAhead(TCompareAhead&&) = default;
    TCompareAhead& operator=(TCompareAhead&&) = default;
    ~TCompareAhead();  // gives up a worker still running (the walk failed)
  };
  static constexpr size_t kMaxComparesAhead = 16;
  // Descriptors a compare ahead holds (its part of the archive, the
  // reference and its folder), and those kept for everything else.
  static constexpr size_t kFilesPerCompareAhead = 3;
  static constexpr size_t kFilesBesideComparesAhead = 32;
  static constexpr int64_t kCompareAheadMaxSize = int64_t(64) << 20;
  // Starts entry Index ahead; false when it must be compared alone.
  bool CompareAhead(TVerifyWalk walk, std::unique_ptr<TZipRead>& zip, int index, TItem& item, const QString& zipPwd,
                    TVerifyCounts& counts);
  // Reports Outcome of Item after the entries started before it.
  void QueueOutcome(TVerifyWalk walk, std::unique_ptr<TZipRead>& zip, const TItem& item, int outcome,
                    TVerifyCounts& counts);
  void CompleteCompare(TVerifyWalk walk, std::unique_ptr<TZipRead>& zip, TVerifyCounts& counts);
  void FinishCompares(TVerifyWalk walk, std::unique_ptr<TZipRead>& zip, TVerifyCounts& counts);
  // The archives of the one folder BackupDir + SubDir; Subfolders gets the
  // names of the folders below it to walk.
  void VerifyZipFolder(const QString& backupDir, const QString& zipName, TVerifyCounts& counts, const QString& subDir,
                       const QString& refDir, QStringList& subfolders);
  void CountZipEntries(const QString& backupDir, const QString& zipName, const QString& subDir, int& count,
                       QStringList& subfolders);
  void ArchiveUnreadable(const QString& path, int code, TVerifyCounts& counts);
  // Whether a folder stands for its whole reference folder (THeldFolder):
  // it holds files, or the folder above it does.
  bool HeldWhole(const QString& rel, bool holdsFiles);

  // Texts every item shows, translated once a run: a lookup per file costs
  // more than the comparison of a small one.
  struct TItemTexts {
    QString Verified, VerifiedLine, ReferenceLine, NoneTaken, OneTaken, Taken, Program, TaskName;
  };
  TItemTexts texts_;
  // Whether the log or its mail copy writes lines of Mode.
  bool LogWrites(int mode) const;

  const TVkSettings& prefs_;
  const TVerifyTask& task_;
  TRunLog& log_;
  TReportMail& mail_;
  std::unique_ptr<TRestoreScan> zipCheck_;  // the restore scan's archive password check and reading
  std::unique_ptr<TConfinedTree> refTree_;  // the reference folder being compared with
  std::shared_ptr<TEncryption> decryption_;
  QSet<QString> wholeFolders_;  // relative folders of the walk that stand for their whole reference
  TNameSet* heldNames_ = nullptr;  // while set, the zip walk adds each entry's reference name
  TZipRead* rzip_ = nullptr;  // the reader a cancel stops
  TExtFtp* ftp_ = nullptr;    // the client of an FTP run
  QSet<QString> unlistedFtp_;  // server folders of the run that could not be listed
  Prompter* passwords_ = nullptr;  // asks for the backup's password; null: nobody
  std::vector<char> compareBuffer_;  // plain copies compared on this thread
  std::deque<TCompareAhead> ahead_;
  size_t maxAhead_ = 2;  // 0 under a low limit of open files: each entry in turn
  QString zipPwd_;        // the password the walk's reader holds
  QString confirmedPwd_;  // a password that verified an encrypted entry
  bool paused_ = false;
  bool stopped_ = false;
  TPowerInhibitor awake_;
};
