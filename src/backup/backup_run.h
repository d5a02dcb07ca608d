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

#include "engine/net/ftp_set_switch.h"
#include "foundation/date_time.h"
#include "foundation/file_time.h"
#include "platform/btrfs_snapshot.h"
#include "platform/path_at.h"
#include "platform/power_actions.h"
#include "program/interaction.h"
#include "run/dest_files.h"
#include "run/file_system_kind.h"
#include "run/run_result.h"
#include "run/run_work_dir.h"

class TAutoTask;
struct TArchiveRun;
class TBackupArchive;
class TBackupForm;
class TDeviceState;
class TExtFtp;
class TEncryption;
class TExtensionList;
struct TExternalProg;
struct TSourceLocation;
struct TTaskSettings;

// The counters of a run, shared by every folder of every entry.
struct TRunCounters {
  int64_t FileCount = 0;    // selected files examined
  int64_t CopyCount = 0;    // files copied
  int64_t ErrCount = 0;
  int64_t WarnCount = 0;
  int64_t CopiedBytes = 0;
  int64_t TotalBytes = 0;   // bytes of the selected files examined
  int64_t ErrBytes = 0;     // bytes of files that failed or were refused
  int64_t ClearDeleted = 0; // files deleted by emptying destinations
  int64_t SyncDeleted = 0;  // files deleted by synchronisation
};

struct TSchedule;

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

// The run of the loaded task; see TBackupForm::RunBackup for the arguments.
// Installs nothing: the caller assigns it to the form.
TBuResult RunBackupTask(TBackupForm& form, int autoNr, const QString& taskName, TInteraction iaMode);

// Everything one run keeps between its phases. Used by the run's own steps
// and the per-folder walk only.
class TBackupRun {
 public:
  TBackupRun(TBackupForm& form, int autoNr, const QString& taskName, TInteraction iaMode);
  ~TBackupRun();
  TBackupRun(const TBackupRun&) = delete;
  TBackupRun& operator=(const TBackupRun&) = delete;

  TBuResult Run();

  // The log at Level (1 to 3) and, with Mail, the report mail.
  void Log(int level, const QString& line, bool mail = false);
  void SetExitCode(int code);
  // Code 4 only while the exit code is still 0.
  void SetErrorExitCode();
  bool Stopped() const;
  TBuStatus Status() const;
  void SetStatus(TBuStatus status);
  // The AES key length of the run's password: 1 (128 bits) or 3 (256 bits).
  int KeyMode() const;
  // What the run's archives take of it.
  TArchiveRun ArchiveRun();
  // The progress view's total from the counters against TotalSize.
  void UpdateTotalProgress();
  // Pumps while the user holds the run in the progress view (not once it stops).
  void WaitWhilePaused();
  // Gives the destination folder Folder the source folder's Times ("Set
  // timestamp" at level 3); a failure is a logged warning. FollowLink as for
  // SetFileTimestampsXL, else a drive root is left as it is.
  bool SetFolderTimesLogged(const QString& folder, const TFileTimestamps& times, bool followLink);

  TBackupForm& Form;
  TTaskSettings& Task;
  const int AutoNr;
  const QString TaskName;
  const TInteraction IaMode;

  QString Title, Header;
  bool Ok = true;
  int Wait = 0;
  bool Prompts = false, Retries = false, Sync = false;
  int ModeIndex = 0;
  QString ModeText;
  bool PreFailed = false;
  QString FatalText, StatusText;
  TRunCounters C;
  QStringList MailLines;

  // The automatic-task slot of a slot run (nullptr otherwise) and the mode
  // its alternating schedule sets.
  TAutoTask* Slot = nullptr;
  bool Alternating = false, FullStep = false, Differential = false;
  QString StepText;  // shown behind the destination: the slot folder's step

  QString ActPwd;
  std::shared_ptr<TEncryption> Encryption;
  QString BaseDest;   // the expanded destination
  QString ReachedDest;  // the destination reached, before any slot folder
  QString BaseDir;    // the base folder of the run
  QString CurDir;     // the destination folder last made
  TFileSystem TargetType = fsNotAvail;
  TFileSystem SourceType = fsNotAvail;
  QString ReplSourceDrv;  // source folder "=" where its snapshot is read
  TDateTime PreviousStart = 0;
  int64_t TotalSize = 0;
  TRunWorkDir WorkDir;
  TDestFiles DestFiles;
  bool SyncErrors = false;
  int TimeOutCount = 0;  // time-outs left before an unattended run stops
  QString LastEntryBase, LastDestDir;
  // The archive of layouts 4 (the run's) and 5 (the current entry's).
  std::unique_ptr<TBackupArchive> Archive;
  bool ZipFailed = false;  // the archive could not be started
  // Layout 4: the archive lacks the files of an empty source root and does
  // not replace the one the backup holds.
  bool KeepOldArchive = false;
  // The devices of the last completed run, and what this run found.
  std::unique_ptr<TDeviceState> Devices;
  QString DestIdentity;
  std::vector<std::pair<QString, QString>> SourceDevices;  // entry folder, identity
  // FTP destinations: the connected client and the run's folder on the server.
  std::unique_ptr<TExtFtp> Ftp;
  QString FtpBase;
  // The temporary names of replacing uploads, recorded for the next run.
  std::unique_ptr<TFtpTempNames> FtpTemps;

  // FTP destinations (ftp_destination.cpp). Uploads the completed archive
  // Zip (its parts under names of their own, which take the final names of
  // the older archive's set as a whole once all are there) into RemoteDir
  // under its final file name, then removes the local files
  // and deletes the sources noted: 0 or the engine code word of the first
  // failure (logged; the archive is discarded). Size and Parts of the archive.
  int UploadZipToFtp(TBackupArchive& zip, const QString& remoteDir, int64_t& size, int& parts);
  // Layout 5 on FTP: the completed archive of an entry goes to the server.
  void UploadEntryArchive(TBackupArchive& zip);
  // " (" + size + ")", or with two parts or more " (" + size + " - " + parts + " segments)".
  QString ZipSizeText(int parts, int64_t size) const;

 private:
  bool Prepare();          // phases 1 to 7; false when the run ended before its start
  // Status: the report's status text.
  void CancelBeforeStart(const QString& status = QStringLiteral("Canceled by user"));
  // The report mail: the start lines, MailLines and Text, with the status line
  // "  Status: " + Status. A failure of the sender is logged, never raised.
  void SendReport(TDateTime endTime, const QString& text, const QString& status, bool error);
  void CreateSnapshot();
  void ReleaseSnapshot();
  // True when the local destination overlaps a source folder; Dest gets the
  // destination that does.
  bool DestOverlapsSources(QString& dest) const;
  // The local destination a run of Mode reaches (a label path resolved when mounted).
  QString PlannedDest(int mode) const;
  bool ReachDestination();  // false when unavailable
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
  // An empty source root while the backup holds files at Dest: true when the
  // entry must neither synchronise nor replace anything (logged, an error).
  // Dest is the entry's folder (empty for one on a server, taken to hold
  // files) or, with Archive, the final name of the archive.
  bool RefuseEmptySource(const QString& sourcePath, const QString& dest, bool archive);
  // False when synchronising the entry would delete more than half of the
  // destination's files for sources that are gone, and nobody confirmed it
  // (logged, an error).
  bool SyncLooksSafe(const TExtensionList& entry, const QString& sourcePath, const QString& destDir);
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
  // The entry's counters and its status line after its copies (Before: the
  // counters before them).
  void WriteEntryStatus(TExtensionList& entry, const TRunCounters& before);
  // Runs one synchronisation and adds what it counted (the sync's own
  // ErrorCount and DeletedFiles, read before and after) to the run.
  void CountSync(const int& errorCount, const int& deletedFiles, const std::function<bool()>& sync);
  // Layouts 4 and 5: starts the archive of the entry at Source (Drive: the
  // source's drive part). False when it cannot be created (logged).
  bool StartEntryArchive(const QString& source, const QString& drive, const QString& rel);
  // Layout 5 at the end of an entry, layout 4 at the end of the run: the
  // archive completed, verified and put in place, or discarded.
  void FinishEntryArchive();
  void FinishRunArchive();
  TBuResult Complete(bool loopRan);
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
  // The local destination root, open while the run works below it.
  TConfinedTree destTree_;
  bool snapshotMade_ = false;
  TBtrfsSnapshot snapshot_;
  bool cleanedUp_ = false;
  bool entryLoopEnded_ = false;
  bool preCancelled_ = false;
};
