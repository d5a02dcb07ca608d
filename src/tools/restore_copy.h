#pragma once
// The copy stage of a local restore: writes every selected entry of a
// confirmed TFileTransferList to its destination (folders, plain copies,
// gzip and per-file zip files, encrypted files, entries of zip archives and
// the symbolic links that link files stand for), then gives the restored
// folders their permissions, attributes and times. Also the worker runner,
// its progress and speed, pause and cancel, and the removal of empty folders,
// which the other restore stages share.
//
// Every file takes its name only when its data checked out: a failure, a
// cancel or a full disk leaves the file that was at the destination as it was
// and no new name. Below a root of the list nothing is written through a
// symbolic link: a link where a folder belongs fails the file with an error
// entry naming it. Links are made after all files and folders of the run.
//
// Main thread only; one worker at a time, polled through PollWorker.
#include <QString>
#include <QSet>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/run_control.h"
#include "engine/name_batches.h"
#include "platform/archive_ledger.h"
#include "platform/file_find.h"
#include "platform/path_at.h"
#include "run/copy_supervision.h"
#include "tools/file_transfer_list.h"

class MainServices;
class Prompter;
class ProgressView;
class TConfinedTree;
class TCopyThread;
class TFolderScope;
class TSharedFolder;
class TEncryption;
class TPkHeader;
class TReplaceFile;
class TRunLog;
class TZipRead;
struct TVkSettings;

// The options of a restore that the copy stage reads.
struct TRestoreCopyOptions {
  int Mode = 0;                 // TRestoreMode: 0 separated files, else zip archives
  bool EmptyDirs = false;       // "Restore empty directories"
  bool Permissions = false;     // "File permissions": mode bits and POSIX ACL (as root owner and group)
  bool AltStreams = false;      // "Alternate data streams": user extended attributes
  bool ResetArchiveBit = false; // "Reset archive bit"
  bool NoDecryptEnc = false;    // "No decryption of *.enc files"
  bool Links = false;           // "Junctions": link files become symbolic links
};

// A file's results beside the engine's code words: skipped at the password
// question; not restored as it is encrypted and nobody could give the password.
inline constexpr int kRestoreSkipped = 1;
inline constexpr int kRestoreNoPassword = 0x10000;

class TRestoreCopy : public RunControl {
 public:
  // Prefs give the buffer size; Log receives the lines and error entries.
  // Both must outlive the stage.
  TRestoreCopy(const TVkSettings& prefs, TRunLog& log);
  ~TRestoreCopy() override;
  TRestoreCopy(const TRestoreCopy&) = delete;
  TRestoreCopy& operator=(const TRestoreCopy&) = delete;

  TRestoreCopyOptions Options;
  ProgressView* Progress = nullptr;  // may be null
  MainServices* Main = nullptr;      // the notification icon's progress; may be null
  Prompter* Prompts = nullptr;       // null or one that cannot ask: passwords are not asked
  QString Caption;                   // title of the password question
  QString TaskName;                  // for the main window's progress information
  QString DefPwd;                    // the task's fixed password
  QString CryptPwd;                  // the run's password once known
  int KeyMode = 0;                   // key mode of the archives' AES entries
  int ProtMode = 0;                  // the run's log mode word
  int Skipped = 0;                   // files left as no password was given

  // The copy stage. Restored counts every file and link processed, also
  // those that ended with an error or a warning.
  void RestoreFileList(TFileTransferList& list, int& restored, int& warnings, int& errors);

  // Sets Worker's options, runs it to its end under the run's supervision
  // (progress, speed, pause and cancel reach it meanwhile) and frees it.
  // Returns its code word; ErrText gets its system error text when the code
  // is not 0. Here: a file of one block, copied on this thread without a
  // hand-off (there is nothing to pause), the run host pumped after it; a
  // destination it left without its name (SetNameLater) goes to unnamed_.
  int RunCopyThread(std::unique_ptr<TCopyThread> worker, bool compressed, QString& errText, bool here = false);

  // The workers' wait: step progress, elapsed time and speed in Progress.
  TCopySupervision Copy;

  // RunControl: the progress window's requests.
  void PauseCopy(bool paused) override;
  void CancelCopy(bool all) override;
  void CancelExternalProgram() override {}

  // Makes the symbolic link LinkPath from the link file LinkFile (line 2 the
  // target; line 3 the kind: a junction is a symbolic link here too). True
  // when it was made; else an error entry.
  bool CreateLinkFromFile(const QString& linkFile, const QString& linkPath);
  // Removes Base + Rel (Base when Rel is empty) and the folders below it
  // when they hold no file. True when it was removed or is missing or a
  // link; false when something stayed or the run was stopped.
  bool DeleteEmptyDirs(const QString& base, const QString& rel);

  bool Stopped() const;

 protected:
  // Counts and logs the result of restoring E as the table of results says.
  void CountFileResult(const TFileTransferInfo& e, int result, const QString& errText, int& restored,
                       int& warnings, int& errors);
  // CreateLinkFromFile on the link file's bytes.
  bool CreateLinkFromText(QByteArray data, const QString& linkPath);
  // Makes the symbolic link LinkPath to Target (Kind 1 was a junction); a
  // link there to another target is replaced. True when it is there; else
  // an error entry.
  bool MakeLink(const QString& target, int kind, const QString& linkPath);
  // The target of the open archive's link entry E; false with Code and
  // ErrText when it cannot be read or is longer than a path can be.
  bool ReadZipLink(const TFileTransferInfo& e, QString& target, int& code, QString& errText);

  // WrongPassword: the entry failed with the password the run had, which
  // was cleared; the question says so.
  int RestoreFile(TFileTransferInfo& e, QString& errText, bool wrongPassword = false);
  // The folder of E's destination, made when missing and held open; null
  // (ErrText naming the link) when a link stands where a folder of its way
  // belongs.
  std::shared_ptr<const TSharedFolder> PrepareFolder(const TFileTransferInfo& e, QString& errText);
  // Makes the folder Dir with every missing folder on its way (Mode for Dir,
  // ParentMode for the others); below the root a link where one belongs is
  // left as it is and fails the call (1921). A Windows code; Why the error
  // text.
  int MakeFolder(const QString& dir, unsigned mode, unsigned parentMode, QString& why);
  // The text for Path refused by the confinement (a link on its way),
  // naming the link.
  QString LinkOnTheWayText(const QString& path) const;
  // Removes, once a list, what a cut-off run of this user left under a
  // temporary name in the folder Dir (Folder: it held open, or null) and in
  // those above it up to the root before the first file goes there, whether
  // or not that run's journal reached the disk.
  void SweepFolder(const QString& dir, const TSharedFolder* folder);
  // The progress prompt and the detail lines of E.
  void ShowEntry(const TFileTransferInfo& e);
  // Opens the archive Path with the run's password (none after an error entry).
  void OpenZip(const QString& path);
  // The permission bits archive entry E is restored with; Narrow: the file's
  // own bits are narrowed to them (the entry recorded none).
  unsigned EntryMode(const TFileTransferInfo& e, bool& narrow) const;
  // The configured worker that extracts E into Folder; null with Code and
  // ErrText for an entry that cannot be read, null with Code 0 for one whose
  // data runs on into another part.
  std::unique_ptr<TCopyThread> MakeExtractWorker(const TFileTransferInfo& e,
                                                 std::shared_ptr<const TSharedFolder> folder, int& code,
                                                 QString& errText);
  int ExtractEntry(const TFileTransferInfo& e, std::shared_ptr<const TSharedFolder> folder, QString& errText);

  // Entries of an archive are extracted while the list goes on: up to one
  // worker per processor at once (where the destination's file system takes
  // parallel writes), each completed, counted and logged in the list's
  // order. An entry that needs a password question, a large one (it shows
  // its progress) and any other kind of entry waits for those before it.
  // A worker not done when the run stops goes as if never started.
  struct TExtractAhead {
    int Index = 0;                        // in the list
    std::unique_ptr<TCopyThread> Worker;  // null: Result is final
    int Result = 0;
    QString ErrText;
    QString Password;  // the run's password when it started
    TExtractAhead() = default;
    TExtractAhead(TExtractAhead&&) = default;
    TExtractAhead& operator=(TExtractAhead&&) = default;
    ~TExtractAhead();  // gives up a worker still running (the stage failed)
  };
  static constexpr size_t kMaxExtractsAhead = 16;
  // Descriptors an extract ahead holds (archive, copy, their folders), and
  // those kept for everything else besides the batches of names.
  static constexpr size_t kFilesPerExtractAhead = 4;
  static constexpr size_t kFilesBesideExtractsAhead = 32;
  static constexpr int64_t kExtractAheadMaxSize = int64_t(64) << 20;
  // Starts the file entry Index ahead; false when it must be restored alone.
  bool ExtractAhead(int index);
  // Completes the oldest entry started ahead.
  void CompleteAhead();
  void FinishAhead();
  // Small files are named in batches (RestoreFile leaves them in unnamed_),
  // counted and logged in the list's order when named.
  struct TUnnamed {
    int Index = 0;   // in the list
    int Result = 0;  // the worker's: 0 or a warning
    QString ErrText;
  };
  using TNames = TNameBatches<TUnnamed>;
  // Counts and logs a batch of named files.
  void CountNamed(std::vector<TNames::TEntry>& batch);
  // The archive ledger's rows of Source's folder for its worker, read once
  // for the files of a folder restored one after another.
  std::shared_ptr<const TLedgerFolder> SourceLedgerRows(const QString& source);
  // Completes every entry started ahead when one of them goes to Folder or a
  // folder above it.
  void AwaitAheadIn(const QString& folder);
  bool MayAskAgain() const;
  // Opens the target Root as the confined tree below which every name of
  // its entries resolves, never through a link. The target keeps its own
  // owner, mode and ACL; the folder pass gives them to the folders below it.
  void OpenRoot(const QString& root);
  // For separated files, the backup folder of root entry E is read as a
  // confined tree (no link below it is followed) while its entries are
  // copied, and HoldSource keeps the backup's folder of folder entry E and
  // the ones on its way open, so that the files read from it resolve one
  // name. Any other entry lets the tree go.
  void OpenSourceRoot(const TFileTransferInfo& e);
  void HoldSource(const TFileTransferInfo& e);
  bool AskPassword(const QString& prompt, const QString& source, int& result);
  // The two detail lines of log level 3 before a file is restored.
  void LogDetails(const TFileTransferInfo& e, const QString& size);
  void ShowCounts(int restored, int warnings, int errors, int total);
  void FolderPass(TFileTransferList& list);
  // Keeps the folder Folder below the root open, so that calls on its
  // entries (and the worker's target) do not resolve the whole path again;
  // a folder below or beside one held is opened through it. Returns the
  // open folder for a worker, or null (outside the root, or not there).
  std::shared_ptr<const TSharedFolder> HoldFolder(const QString& folder);
  // The backup's own folder of folder entry E (separated files, per-folder
  // archives): the source of its mode, ACL and times; empty for the single
  // archive's folders.
  QString BackupFolderOf(const TFileTransferInfo& e) const;
  // The single archive's own entry of folder entry E, or null.
  const TPkHeader* ArchiveFolderOf(const TFileTransferInfo& e) const;
  // The permission bits folder entry E is made with: no more open than the
  // backup's folder or the archive's entry, 0700 without either.
  unsigned NewFolderMode(const TFileTransferInfo& e) const;

  const TVkSettings& prefs_;
  TRunLog& log_;
  std::shared_ptr<TEncryption> decryption_;
  std::unique_ptr<TZipRead> zip_;
  QString zipPath_;
  std::unique_ptr<TConfinedTree> tree_;
  QString root_;  // the root below which links are refused, with "/"
  // The folder held open and the ones above it on its way (a few
  // descriptors however deep the tree is).
  TFolderWay held_;
  std::unique_ptr<TConfinedTree> sourceTree_;
  TFolderWay sourceWay_;
  bool stopped_ = false;
  QStringList roots_;  // the roots of the list, for a failed flush
  QSet<QString> swept_;  // the folders SweepFolder cleared
  // Links met, made after all files and folders, so that no entry is
  // written through one: from a link file, or from an archive's entry
  // (its target read while the archive was open).
  struct TPendingLink {
    QString Root;    // the target it lies below
    QString Source;  // the link file, or the entry's name
    QString Path;
    bool FromZip = false;
    QString Target;  // FromZip
  };
  std::vector<TPendingLink> links_;

  struct TCounts {
    int& Restored;
    int& Warnings;
    int& Errors;
    int Total;
  };
  TCounts* counts_ = nullptr;  // during RestoreFileList
  TFileTransferList* list_ = nullptr;
  std::deque<TExtractAhead> ahead_;
  std::unique_ptr<TNames> names_;  // during RestoreFileList
  // Reads the files of a backup folder restored into a new folder ahead of the copies.
  TFolderReadAhead readAhead_;
  std::shared_ptr<const TLedgerFolder> ledgerRows_;
  QByteArray ledgerPrefix_;  // the key of their folder, with its "/"
  std::unique_ptr<TReplaceFile> unnamed_;  // left by the last RunCopyThread
  unsigned unnamedKeep_ = 0;
  QSet<QString> aheadDests_;  // their destinations
  size_t maxAhead_ = 2;  // 0 under a low limit of open files: each entry in turn
  int parallel_ = -1;   // the root's file system takes parallel writes; -1 not asked
  bool paused_ = false;
  QString confirmedPwd_;  // a password that restored an encrypted entry
  unsigned zipMode_ = 0;  // the archive's permission bits
  bool zipModeKnown_ = false;
};
