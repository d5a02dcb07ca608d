#pragma once
// The clean-up task as plain data: the settings the clean-up window shows and
// a clean-up task file (".cuj") stores, the window's own section "Cleanup" of
// the program INI with its folder histories ("CSource", "CSyncDir"), and the
// snapshot that keeps a loaded task file from changing those settings. The
// cleaned folder is Source (or the FTP folder of FtpPar with UseFtp), the
// synchronisation folder Dest. The window binds its controls to this record;
// a run reads it without a display. Main thread.
#include <QString>
#include <cstdint>

#include "tools/age_limits.h"
#include "tools/tool_task.h"

class TCleanupScan;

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

// The snapshot of the window's settings taken when a task file is loaded.
struct TDOptions : TToolOptions {
  int32_t DeleteMode = 2;  // age mode 0..6
  int32_t SyncMd = 0;      // TCleanupSync
  int32_t SMode = 0;       // TCleanupSubject
  int32_t SecMode = kDefaultSecOptions;
  int64_t VolSize = kDefaultCleanupVolSize;
  bool Incl = false, Excl = false;  // types mode 1, 2
  bool DelVol = false, Unpack = true, NoCrypt = true;
  bool EmptyDirs = false;  // "Retain empty directories" (the box, not inverted)
  bool Recycle = false;
  QString SDir, Types;
};

class TCleanupTask : public TToolTask {
 public:
  // A new task with the defaults of the window: older than 4 weeks, security
  // copies by the preferences' names, nothing selected; Prefs must outlive it.
  explicit TCleanupTask(const TVkSettings& prefs);

  // AgeMode: 0 all, 1..4 older than TimeCount (1..999) days/weeks/months/
  // years, 5 before Date, 6 since Date (time part 0); 2 and 4 at first.
  int Subject = 0;     // TCleanupSubject
  int SyncMode = 0;    // TCleanupSync; the chosen folder is Dest
  int TypesMode = 0;   // TCleanupTypes
  QString Types;       // comma text of extensions without dot
  bool DelVol = false;                       // only the oldest files up to VolSize
  int64_t VolSize = kDefaultCleanupVolSize;  // bytes to free
  bool UnPack = true;             // judge compressed single files by the name inside
  bool HasCrypt = true;           // ".enc" left out of the names
  bool RetainEmptyDirs = false;   // "Retain empty directories"
  bool RetainEmptyRoot = false;   // "Retain empty root directories"
  bool Recycle = false;           // to the Trash instead of deleting
  int32_t SecOptions = kDefaultSecOptions;
  // Filter: on the display name.
  // Age mode 5 or 6 with a "Date" that was missing or no date (today was
  // taken), or an age mode the run does not know: neither may decide what a
  // run deletes.
  bool InvalidAge = false;
  TDOptions DOptions;             // the snapshot (TToolTask::SaveOptions)

  // The window's free-space text while the user edits it; empty: VolSize
  // as it stands. A text that is no size is refused at saving.
  QString VolSizeText;

  // The window's settings from the program INI IniName (once; nothing for
  // an empty name): ReadProgramIni. Remembers the name for SaveToIni.
  void Init(const QString& iniName) override;

  // Section "Cleanup" and the histories of the program INI; Today fills an
  // unreadable date. Synchronisation ends off, the drive identifier is the
  // preferences', the cleaned and synchronisation folders the histories'
  // first.
  void ReadProgramIni(const TMemIniFile& ini, TDateTime today);
  void WriteProgramIni(TMemIniFile& ini) const;

  // Reads FileName over the task (after the snapshot, unless one is held):
  // the task is loaded and saved. False with SaveError set, nothing changed,
  // when the file cannot be read.
  bool LoadTaskFile(const QString& fileName, TDateTime today);
  bool LoadTaskFile(const QString& fileName) override;
  // Writes FileName through the replace guard. On failure SaveError is
  // "Error saving task "<file>"!" ("Invalid size value!" for a free-space
  // text that is no size: nothing is written), and the old file, the edit
  // status and TaskFile stay.
  bool SaveTaskFile(const QString& fileName) override;

  // The free-space text of the window as bytes; false when it is no size.
  static bool VolSizeFromText(const QString& text, int64_t& bytes);

  // Sets the settings of a run on Scan (age and security-copy limits from Today).
  void ConfigureScan(TCleanupScan& scan, TDateTime today) const;

 protected:
  void WriteWindowSettings(TUnicodeIniFile& ini) const override;
  void ExchangeSnapshot(bool take) override;
  // Also unchecks "Retain empty root directories" and forgets the
  // free-space text and an unreadable date.
  void SnapshotPutBack() override;
};
