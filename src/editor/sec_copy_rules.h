#pragma once
// The rules of the three security-copy naming dialogs: the fields a record
// opens with, what the fields store on OK, the OK check, and the import of a
// backup task's names for the tools. Plain data; any thread.
#include <QString>
#include <cstdint>

#include "task/sec_settings.h"
#include "task/task_kinds.h"

struct TVkSecCopySettings;
struct TVkSettings;

// The kind of destination the backup copies are made at.
enum TBakOptions : uint8_t { boDefault, boFTP, boZip };
// Where copies go: rbOrg, rbDir, rbSepDir, rbRoot.
enum class TSecLocation : uint8_t { Org, Dir, SepDir, Root };

constexpr int kMaxSecAgeWeeks = 999;
constexpr int kMaxSecCounter = 99;

// "Security copies during backups".
struct TSuffixFields {
  TSecLocation Location = TSecLocation::Org;
  bool UseBuDate = false;   // cbUseBuDate
  bool SepDrives = false;   // cbSepDrives checked
  QString Suffix;           // edtSuffix
  QString DirPrefix;        // edPrefix
  QString DirSuffix;        // edtDir, read-only
  int MaxCounter = 1;
  int MinCounter = 1;
  int Age = 0;              // weeks
};

// What the options of the destination offer.
struct TSuffixOffer {
  bool Age = true;           // gbAge
  bool SepDirAndRoot = true; // rbSepDir and rbRoot
  bool Placeholders = true;  // btnFileDate, btnBuDate, btnBuTime
};

TSuffixOffer SuffixOffer(TBakOptions options);
// The fields BakSec opens with: FTP keeps copies no further than a
// subdirectory, a layout without drive folders has no root folder per drive,
// and numbered copies show their suffix without the "-#" the dialog adds.
TSuffixFields SuffixFields(TBakOptions options, bool sepDrives, const TSecSettings& bakSec);
// The OK check: an empty suffix only when the copies leave the original
// folder, else a valid file name.
bool SuffixAccepted(const TSuffixFields& fields);
// OK: the fields into BakSec; with sdNone an empty prefix takes the preference.
void StoreSuffix(const TSuffixFields& fields, const TVkSecCopySettings& prefs, TSecSettings& bakSec);
// Numbered copies need a fixed suffix: false while Suffix holds a date or time code.
bool MaxCounterAllowed(const QString& suffix);

// "Security copies during synchronization".
struct TSyncSuffixFields {
  TSecLocation Location = TSecLocation::Org;
  bool SepDrives = false;
  QString DirPrefix;   // edPrefix and edPrefix1
  QString DirSuffix;   // edDirSuffix
  QString Suffix;      // edtSuffix
  QString DirText;     // edtDir, read-only
};

TSyncSuffixFields SyncSuffixFields(bool isFtp, bool sepDrives, const TSecSettings& syncSec,
                                   const TVkSecCopySettings& prefs);
// OK: empty names take the preferences' (the file suffix only when the copies
// stay in their folder).
void StoreSyncSuffix(const TSyncSuffixFields& fields, const TVkSecCopySettings& prefs, TSecSettings& syncSec);

// "Take security copies into account on restore".
struct TRestBakFields {
  bool BakDirs = false, BakFiles = false;    // "Include"
  bool SyncDirs = false, SyncFiles = false;
  QString BakPrefix, BakSuffix;
  QString SyncPrefix, SyncSuffix;
};

// The hint line for the tool kind Action, to be translated where shown.
const char* RestBakHint(TTaskKind action);
TRestBakFields RestBakFields(const TSecSettings& bakSec, const TSecSettings& syncSec);
void StoreRestBak(const TRestBakFields& fields, TSecSettings& bakSec, TSecSettings& syncSec);
// The prefixes and suffixes of the backup task file TaskFile (section
// "Global") as the tools recognise them (ReadSecSettingsFromTask); Fields
// keep their selection. False, Fields unchanged, when the file cannot be read.
bool ImportRestBakFields(const QString& taskFile, const TVkSettings& prefs, TRestBakFields& fields);
