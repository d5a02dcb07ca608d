#pragma once
// The clean-up task as plain data: the settings the clean-up window shows and
// a clean-up task file (".cuj") stores, the window's own section "Cleanup" of
// the program INI with its folder histories, and the snapshot that keeps a
// loaded task file from changing those settings. The window binds its
// controls to this record; a run reads it without a display. Main thread.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "engine/net/ftp_params.h"
#include "foundation/date_time.h"
#include "task/backup_task.h"
#include "task/mail_data.h"
#include "task/sec_settings.h"
#include "tools/age_limits.h"
#include "tools/tool_task.h"
#include "tools/tool_task_file.h"

class TCleanupScan;
class TMemIniFile;
struct TVkSettings;

inline constexpr char kCleanupTaskExt[] = "cuj";
inline constexpr int64_t kDefaultCleanupVolSize = 104857600;
// "SecOptions": count 1 to 999 in bits 0 to 11, unit in bits 12 to 15 (1
// months, 2 years, else weeks), bit 16 the option "Delete security copies
// older than". 4102: 6 months, off.
inline constexpr int32_t kDefaultSecOptions = 4102;
inline constexpr int32_t kSecOptionsOn = 0x10000;

int32_t MakeSecOptions(int count, int unit, bool on);  // unit: TSecCopyAgeUnit
int SecOptionsCount(int32_t word);                     // clamped to 1..999
int SecOptionsUnit(int32_t word);                      // TSecCopyAgeUnit
inline bool SecOptionsSet(int32_t word) { return (word & kSecOptionsOn) != 0; }

// The window's settings, and the snapshot of them taken when a task file is
// loaded. Subject, sync mode and types are TCleanupSubject, TCleanupSync and
// the two flags Incl/Excl of TCleanupScan's types mode.
struct TDOptions {
  int32_t DeleteMode = 2;  // age mode 0..6
  int32_t SyncMd = 0;      // TCleanupSync
  int32_t TmCount = 4;     // age count 1..999
  int32_t SMode = 0;       // TCleanupSubject
  int32_t PMode = 0;       // log mode word
  int32_t SecMode = kDefaultSecOptions;
  int64_t VolSize = kDefaultCleanupVolSize;  // bytes to free
  TDateTime Date = 0;      // age date, time part 0
  bool Incl = false;       // only the listed types
  bool Excl = false;       // all but the listed types
  bool DelVol = false;     // only the oldest files up to VolSize
  bool Unpack = true;      // judge compressed single files by the name inside
  bool NoCrypt = true;     // ".enc" left out of the names
  bool EmptyDirs = false;  // "Retain empty directories" (the box, not inverted)
  bool Recycle = false;    // to the Trash instead of deleting
  TSecSettings Bak, Sync;
  QString SDir;   // synchronisation folder
  QString DrvId;  // drive-identifier pattern
  QString Types;  // comma text of extensions without dot
  bool RegExp = false;
  TFilterMode FilterMode = fmOff;
  QString FilterString = QStringLiteral("*");
  TFtpParams FFtpPar;

  int TypesMode() const { return Incl ? 1 : Excl ? 2 : 0; }
  void SetTypesMode(int mode) {
    Incl = mode == 1;
    Excl = mode == 2;
  }
  TToolFilter Filter() const { return {RegExp, FilterMode, FilterString}; }
  void SetFilter(const TToolFilter& f) {
    RegExp = f.Regular;
    FilterMode = f.Mode;
    FilterString = f.Text;
  }
};

class TCleanupTask {
 public:
  // A new task with the defaults of the window: older than 4 weeks, security
  // copies by the preferences' names, nothing selected; Prefs must outlive it.
  explicit TCleanupTask(const TVkSettings& prefs);
  TCleanupTask(const TVkSettings&&) = delete;

  const TVkSettings& Prefs;

  TDOptions Opt;            // the settings in the window
  QString Directory;        // the cleaned folder (local)
  bool EmptyRoot = false;   // "Retain empty root directories"
  bool CuFtp = false;       // the cleaned folder is Opt.FFtpPar's
  TMailMode MailMode = mmNone;
  TMailData MailData;
  QString UserAccount, UserPwd;
  QString TaskLogName;      // "LogName"
  QString BuJobName;        // backup task the task was made from
  QString CJobName;         // the task file; empty for a new task
  QStringList DirHistory;   // [CSource]
  QStringList SyncHistory;  // [CSyncDir]

  TDOptions DOptions;        // snapshot
  bool SnapshotTaken = false;
  bool LoadedTask = false;   // a task file was loaded or saved
  TEditStatus EditStatus = esSaved;
  // Age mode 5 or 6 with a "Date" that was missing or no date: today was
  // taken, which must not decide an unattended run.
  bool InvalidDate = false;
  // The message of the last failed load or save.
  QString LastError;

  // Section "Cleanup" and the histories of the program INI; Today fills an
  // unreadable date. Synchronisation ends off, the drive identifier is the
  // preferences'.
  void ReadProgramIni(const TMemIniFile& ini, TDateTime today);
  void WriteProgramIni(TMemIniFile& ini) const;

  // Reads FileName (snapshot first). False, nothing changed, when the file
  // cannot be read.
  bool LoadTaskFile(const QString& fileName, TDateTime today);
  // Writes FileName in one step. False when it cannot be written: LastError
  // is "Error saving task "<file>"!", the old file, the edit status and
  // CJobName stay.
  bool SaveTaskFile(const QString& fileName);

  void SaveOptions();     // snapshot := Opt
  // Puts the snapshot back when one was taken (once), mail off; clears
  // LoadedTask.
  void RestoreOptions();

  // The free-space text of the window as bytes; false when it is no size.
  static bool VolSizeFromText(const QString& text, int64_t& bytes);

  // Sets the settings of a run on Scan (age and security-copy limits from Today).
  void ConfigureScan(TCleanupScan& scan, TDateTime today) const;
};
