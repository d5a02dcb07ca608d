#pragma once
// One backup run of the open task, from its checks to its final status:
// preparation (lock, password, mode, headers, program before, snapshot),
// the destination, the loop over the source entries, and the completion
// (time-stamp file, snapshot release, program after, status, exit code).
// Runs on the main thread; workers are waited for through the form's copy
// supervision, which keeps the run host pumping.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "backup/backup_run_state.h"
#include "foundation/date_time.h"
#include "platform/btrfs_snapshot.h"
#include "platform/durable_delete.h"
#include "platform/path_at.h"
#include "platform/power_actions.h"
#include "program/interaction.h"
#include "run/run_result.h"

class TBackupArchive;
class TBackupForm;
class TExtensionList;
struct TExternalProg;
struct TSchedule;
struct TSourceLocation;

// The step of an alternating schedule (StepMode > 0, SchedMode not normal)
// at its current position: 1 full, 2 differential, 3 incremental.
int AlternatingStep(const TSchedule& s);
// The slot folder of a schedule with StepMode > 0 ("BD"/"BW" + position),
// with the letter of Step (1 "F", 2 "D", 3 "I") when the schedule alternates;
// empty for StepMode 0.
QString SlotFolderName(const TSchedule& s, int step);
// The step of a slot folder in words, for the progress view: " (day 3)",
// " (Wednesday)", " (week 2)"; empty for StepMode 0.
QString SlotStepText(const TSchedule& s);

// Called between the steps that open a local destination at a run's start:
// 0 before its root is opened, 1 once it is open, 2 after the write test.
// Tests change the destination there.
extern void (*DestStartHook)(int step);
// Given the kind of file system found at a local destination, the kind the
// run takes it for: tests stand one kind in for another.
extern TFileSystem (*DestKindHook)(TFileSystem found);

// The run of the loaded task; see TBackupForm::RunBackup for the arguments.
TBuResult RunBackupTask(TBackupForm& form, int autoNr, const QString& taskName, TInteraction iaMode);

// The phases of one run over the state they share with its steps.
class TBackupRun : public TBackupRunState {
 public:
  TBackupRun(TBackupForm& form, int autoNr, const QString& taskName, TInteraction iaMode);
  ~TBackupRun();

  TBuResult Run();

  // FTP destinations (ftp_destination.cpp). Uploads the completed archive
  // Zip (its parts under names of their own, which take the final names of
  // the older archive's set as a whole once all are there) into RemoteDir
  // under its final file name, then removes the local files
  // and deletes the sources noted: 0 or the engine code word of the first
  // failure (logged; the archive is discarded). Size and Parts of the archive.
  int UploadZipToFtp(TBackupArchive& zip, const QString& remoteDir, int64_t& size, int& parts);
  // Whether the older archive DestName in RemoteDir stays beside Zip (by
  // its file names, read from the server): Kept then gets the free numbered
  // name it takes. 0, or the engine code word of a failure (logged).
  int OlderFtpZipKept(TBackupArchive& zip, const QString& remoteDir, const QString& destName, QString& kept);
  // Layout 5 on FTP: the completed archive of an entry goes to the server.
  void UploadEntryArchive(TBackupArchive& zip);
  // " (" + size + ")", or with two parts or more " (" + size + " - " + parts + " segments)".
  QString ZipSizeText(int parts, int64_t size) const;

 private:
  bool Prepare();          // phases 1 to 7; false when the run ended before its start
  // The task's encryption password, or the one the user types twice; false
  // when the run ended before its start (nobody to ask, or cancelled).
  bool TakePassword();
  // The mode of this run (the command line's, the slot's alternating step or
  // the task's), its text and the log header with its letters.
  void SetModeAndHeader();
  // Status: the report's status text; empty: "Canceled by user".
  void CancelBeforeStart(const QString& status = QString());
  // The report mail: the start lines, MailLines and Text, with the status line
  // "  Status: " + Status. A failure of the sender is logged, never raised.
  void SendReport(TDateTime endTime, const QString& text, const QString& status, bool error);
  void CreateSnapshot();
  void ReleaseSnapshot();
  // True when the local destination overlaps a source folder; Dest gets the
  // destination that does, Source the entry's folder.
  bool DestOverlapsSources(QString& dest, QString& source) const;
  // The local destination a run of Mode reaches (a label path resolved when mounted).
  QString PlannedDest(int mode) const;
  bool ReachDestination();  // false when unavailable
  // Takes Kind for the local destination's file system: the names the run
  // gives there and how that file system compares them.
  void SetTargetType(TFileSystem kind);
  // Connects the destination share "//server/share/..." with the task's
  // account; Local receives the folder where it is mounted. Empty, or the
  // error text of a share that cannot be reached.
  QString ConnectDestinationShare(const QString& share, QString& local);
  // Whether Path (kept as Key and Stored) is on the device and file system
  // of the last completed run; a change is logged with the state entry to
  // remove, and the task's retry question may look again or accept it.
  // Identity receives what Path is on now.
  bool SameDevice(const QString& key, const QString& stored, const QString& path, QString& identity);
  // After a completed run: the devices of the destination and the sources read.
  void KeepDevices();
  // Notes the mount points below the entry's folder that its walk reaches, for KeepDevices.
  void KeepSubfolderDevices(const TExtensionList& entry, const QString& sourcePath);
  // An empty source root while the backup holds files at Dest: true when the
  // entry must neither synchronise nor replace anything (logged, an error).
  // Dest is the entry's folder (empty for one on a server, taken to hold
  // files) or, with Archive, the final name of the archive.
  bool RefuseEmptySource(const QString& sourcePath, const QString& dest, bool archive);
  // False when synchronising the entry would delete more than half of the
  // destination's files for sources that are gone, and nobody confirmed it
  // (logged, an error).
  bool SyncLooksSafe(const TExtensionList& entry, const QString& sourcePath, const QString& destDir,
                     const QStringList& inner);
  bool ReachFtpDestination();
  // The local folder and server key of the journals of FTP uploads.
  QString FtpJournalDir() const;
  QString FtpJournalKey() const;
  // One entry on an FTP destination, after its source was found.
  void ProcessFtpEntry(int index, TExtensionList& entry, const TSourceLocation& loc, const QString& sourcePath);
  // The run's archive (layout 4) uploaded, the time-stamp file written and
  // the connection closed.
  void FinishFtpRun(bool loopRan);
  // Layout 4 on FTP: the completed run archive goes to the server.
  void UploadRunArchive(TBackupArchive& zip);
  bool ApplyModeAndBase();
  void SourceLoop();
  void ProcessEntry(int index, TExtensionList& entry);
  // The entry's source found, on the device it was on, and logged; false
  // (an error, or the loop ended on a cancel) when the entry ends there.
  bool ReachEntrySource(int index, TExtensionList& entry, TSourceLocation& loc, QString& sourcePath);
  // The folder an entry at Loc goes into locally; EntryBase receives the
  // folder of its drive in layouts 0 and 6, else the base folder.
  QString LocalEntryDest(const TSourceLocation& loc, QString& entryBase) const;
  // The folder below FtpBase an entry at Loc goes into on a server.
  QString FtpEntryFolder(const TSourceLocation& loc) const;
  // The destination folder of an entry at Loc as it is stored, and as the
  // destination compares names (the key of its root's name claims).
  QString EntryDestStored(const TSourceLocation& loc) const;
  QString EntryDestKey(const TSourceLocation& loc) const;
  // Before the entries, when synchronisation or clearing may delete: each
  // selected entry's EntryDestKey by its stored path.
  void NoteEntryDests();
  // Whether entry Index's destination folder (Stored, shown as Shown) is
  // another selected entry's too, as the destination compares names: then
  // it is neither synchronised nor cleared, said once in the log and the
  // mail, not counted as an error.
  bool RefuseSharedDest(int index, const QString& stored, const QString& shown);
  // The stored destination folders of the other selected entries inside
  // Stored, entry Index's, relative to it with a trailing "/": nested
  // entries, whose copies Index's synchronisation leaves to them.
  QStringList InnerEntryDests(int index, const QString& stored) const;
  // The mode "clear destination" for entry Index, whose destination Shown is
  // Present: DeleteAll empties it (counting what it deleted; false with the
  // failure's detail) unless EntryDestClearable refuses (an overlap, logged
  // as an error) or a run by the archive bit began before the previous one.
  // Every outcome goes into the log and the mail.
  void ClearEntryDest(int index, const QString& sourcePath, const QString& shown, bool present,
                      const std::function<bool(int64_t& count, QString& detail)>& deleteAll);
  // The entry's own folder (Rel below the drive) after its walk: removed
  // when empty, else the source folder's attributes and times, and the
  // times of the folders above it.
  void EndEntryFolder(const QString& sourcePath, const QString& destDir, const QString& rel, int dirAttr,
                      const TFileTimestamps& times);
  // The entry's counters and its status line after its copies (Before: the
  // counters before them).
  void WriteEntryStatus(TExtensionList& entry, const TRunCounters& before);
  // Runs one synchronisation and adds what it counted (the sync's own
  // ErrorCount and DeletedFiles, read before and after) to the run.
  void CountSync(const int& errorCount, const int& deletedFiles, const std::function<bool()>& sync);
  // Layouts 4 and 5: starts the archive of the entry at Source (Drive: the
  // source's drive part). False when it cannot be created (logged). True
  // without an archive when another root's archive of this run took its
  // name (logged, an error).
  bool StartEntryArchive(const QString& source, const QString& drive, const QString& rel);
  // Layout 5 at the end of an entry, layout 4 at the end of the run: the
  // archive completed, verified and put in place, or discarded.
  void FinishEntryArchive();
  void FinishRunArchive();
  TBuResult Complete(bool loopRan);
  // The final status: StatusText, the exit code and the final page (or the
  // event log and the progress window's end); the page's answer or the
  // after-action. Completed: the run went through (errors or not).
  int ShowRunResult(const QString& counters, bool& completed);
  // Disconnects every share the run connected with an account (logged).
  void DisconnectShares();
  void RunProgramBefore();
  void RunProgramAfter(int state);
  // Runs Prog with Status (-1 before the backup) and adds its mail line; its ExtProgResult state.
  int RunProgram(const TExternalProg& prog, int status);
  QString ProgramText(const TExternalProg& prog) const;
  void CleanUp();
  void WriteSettingsLines();
  void WriteOptionsLines();
  // The slot's start mode in words for the log header.
  QString ScheduleText() const;
  // Completion step 3 for a local destination: the time-stamp file, or the
  // base folder removed when the run left nothing in it.
  void WriteBaseBookkeeping();
  // The end of a run that something unexpected broke: logged, exit code 4.
  void UnexpectedError(const QString& detail);

  bool lock_ = false;
  bool slotAsked_ = false;       // the command line's slot question got the task's slots
  // The logind lock that keeps the system awake during the run.
  TPowerInhibitor awake_;
  // What the run deletes (synchronisation, older versions) is on the disk before its result.
  TDurableDeletions deletions_;
  // The local destination root, open while the run works below it.
  TConfinedTree destTree_;
  bool snapshotMade_ = false;
  TBtrfsSnapshot snapshot_;
  bool cleanedUp_ = false;
  bool entryLoopEnded_ = false;
  bool preCancelled_ = false;
  QString programRefusal_;  // why the last program was not started as another user's
};
