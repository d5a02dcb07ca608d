#pragma once
// What one backup run keeps between its phases, and what the steps working
// for it share: the folder walk (TDirBackup), FTP synchronisation (TFtpSync)
// and the run's archives. TBackupRun adds the phases. Main thread only.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "backup/name_claims.h"
#include "engine/net/ftp_set_switch.h"
#include "foundation/date_time.h"
#include "foundation/file_time.h"
#include "platform/win_file_types.h"
#include "program/interaction.h"
#include "run/dest_files.h"
#include "run/file_system_kind.h"
#include "run/run_result.h"
#include "run/run_work_dir.h"

class TAutoTask;
class TBackupArchive;
class TBackupForm;
class TDeviceState;
class TEncryption;
class TExtFtp;
struct TArchiveRun;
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

class TBackupRunState {
 public:
  TBackupRunState(TBackupForm& form, int autoNr, const QString& taskName, TInteraction iaMode);
  ~TBackupRunState();
  TBackupRunState(const TBackupRunState&) = delete;
  TBackupRunState& operator=(const TBackupRunState&) = delete;

  // The log at Level (1 to 3) and, with Mail, the report mail.
  void Log(int level, const QString& line, bool mail = false);
  void SetExitCode(int code);
  // Code 4 only while the exit code is still 0.
  void SetErrorExitCode();
  // The error that Own was not copied since its destination name Key is
  // First's in this run, counted.
  void RefuseTakenName(const QString& own, const QString& key, const QString& first);
  // A name as stored, in the form in which the destination compares names:
  // case-folded where it folds case.
  QString NameKey(const QString& stored) const { return DestFoldsCase ? stored.toCaseFolded() : stored; }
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
  // SetFileTimestampsXL, else a drive root is left as it is. Current, when
  // given, describes Folder as just read: times that are already there are
  // not set again (the line is written all the same).
  bool SetFolderTimesLogged(const QString& folder, const TFileTimestamps& times, bool followLink,
                            const WIN32_FILE_ATTRIBUTE_DATA* current = nullptr);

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
  QString FirstFailedSource;  // the first source folder that was not available; named on the terminal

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
  // The destination tells names apart regardless of case: FAT, exFAT, or a
  // server whose disk does so.
  bool DestFoldsCase = false;
  TFileSystem SourceType = fsNotAvail;
  QString ReplSourceDrv;  // source folder "=" where its snapshot is read
  TDateTime PreviousStart = 0;
  int64_t TotalSize = 0;
  TRunWorkDir WorkDir;
  TDestFiles DestFiles;
  bool SyncErrors = false;
  int TimeOutCount = 0;  // time-outs left before an unattended run stops
  QString LastEntryBase, LastDestDir;
  // With more than one entry: the names the entries' root folders take in
  // their destination folders, by the stored name of that folder (as the
  // server keeps it), so that two entries meeting there never take one name.
  bool EntriesMeet = false;
  std::map<QString, TNameClaims> RootClaims;
  // By entry: the stored destination folder of a selected one (empty for
  // the others), once synchronisation or clearing may delete there.
  std::vector<QString> EntryDestKeys;
  // Layout 5: the stored names of the entries' archives, each with the root folder that made it.
  QHash<QString, QString> RootArchives;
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
  // The entry folders read, and the mount points below them with their identities.
  QStringList SubfolderRoots;
  std::vector<std::pair<QString, QString>> SubfolderDevices;
  // FTP destinations: the connected client and the run's folder on the server.
  std::unique_ptr<TExtFtp> Ftp;
  QString FtpBase;
  // The temporary names of replacing uploads, recorded for the next run.
  std::unique_ptr<TFtpTempNames> FtpTemps;
};
