#pragma once
// The names of security copies: the date and time codes of a suffix, the
// folder a copy goes to, the names of numbered versions and their rotation by
// count and age, the names of sync copies, and the masks and tests by which a
// security copy is recognised later. The texts that stand for an empty suffix
// come from the security-copy preferences Prefs handed in.
//
// Suffix codes, replaced case-insensitively wherever they stand:
//   %fdate%  the last-write time of the file or folder renamed  "yyyy-mm-dd-hh-nn"
//   %bdate%  the current local date when the name is made       "yyyy-mm-dd"
//   %btime%  the current local time when the name is made       "hh-nn-ss"
// A "#" marks where the number of a version goes.
#include <QString>
#include <cstdint>

#include "foundation/date_time.h"
#include "task/sec_settings.h"

struct TVkSecCopySettings;

// The highest version number a numbered copy can have.
inline constexpr int kMaxBakVersion = 99;

// The three codes expanded; an empty suffix gives the preference BakSuffix as
// it stands.
QString ExpandBakSuffix(const QString& suffix, TDateTime fileTime, const TVkSecCopySettings& prefs);
// %bdate% and %btime% expanded (FTP uploads know no file time); an empty
// suffix gives the preference BakSuffix.
QString ExpandBackupDateTime(const QString& suffix, const TVkSecCopySettings& prefs);
// "-" + the expanded suffix of a renamed folder; empty for an empty suffix.
QString ExpandSyncSuffix(const QString& suffix, TDateTime fileTime);
// As ExpandSyncSuffix without %fdate% (folders on FTP).
QString ExpandSyncDirSuffix(const QString& suffix);
// "." + the expanded suffix of a renamed file; empty for an empty suffix.
QString ExpandSyncExtSuffix(const QString& suffix, TDateTime fileTime);

// The codes replaced by wildcards of their length ("????-??-??-??-??",
// "????-??-??", "??-??-??"); a "#" stays. Empty stays empty.
QString BakSuffixMask(const QString& s);
// As BakSuffixMask, but an empty suffix gives the preference SyncSuffix.
QString SyncSuffixMask(const QString& s, const TVkSecCopySettings& prefs);

// Settings.BDateSeparator from its FileSuffix (TSecSettings::GetBDateSeparator);
// the tools call it whenever a record's suffix was read or edited.
void UpdateBDateSeparator(TSecSettings& settings);

// The folder for security copies of a file in the destination folder Dir:
//   sdNone Dir; sdSubDir Dir/S; sdSepDir EntryDir/S/<Dir below EntryDir>;
//   sdRootDir Base/S/<Dir below Base>; sdRootDate Base/F/S-<today>/<rest>;
//   sdRootDrive Base/F/S/<rest>
// with S = FolderName, F the first folder of Dir below Base and rest what
// follows it. Base is the run's base folder, EntryDir the destination folder of
// the source entry; both hold Dir. The result ends with a delimiter.
QString SecurityCopyDir(TSecDirMode mode, const QString& folderName, const QString& base, const QString& entryDir,
                        const QString& dir, TDateTime now);
// The folder names S of backup and of sync copies.
QString BakSecFolderName(const TSecSettings& bak);
QString SyncSecFolderName(const TSecSettings& sync, const TVkSecCopySettings& prefs);

// The names of the backup copies of one file: Name is its source name,
// Extra the extension its destination form adds (".gz", ".zip", ... or
// empty), Suffix the text inserted before Name's extension ("." + the expanded
// FileSuffix, or empty when the copies keep the plain name in their folder).
struct TBakCopyNames {
  QString Dir;  // the security folder, with trailing delimiter
  QString Name;
  QString Extra;
  QString Suffix;
  int MaxHist = 1;

  // The single copy (MaxHist < 2).
  QString Single() const;
  // Version K (1 = newest) with the "#" replaced by K in Width digits.
  QString Version(int k, int width) const;
  // 1 when MaxHist < 10, else 2.
  int Width() const { return MaxHist < 10 ? 1 : 2; }
};
// The names for a file of a local destination with the settings S.
TBakCopyNames MakeBakCopyNames(const TSecSettings& s, const QString& secDir, const QString& name,
                               const QString& extra, TDateTime fileTime, const TVkSecCopySettings& prefs);
// The wildcard mask of all dated copies of one file: Name with
// BakSuffixMask("." + FileSuffix) inserted before its extension, then Extra.
QString DatedBakCopyMask(const QString& name, const QString& extra, const QString& fileSuffix);
// The last moment a version may have been written and still be pruned by age:
// Today minus AgeInWeeks weeks.
TDateTime BakCutOff(TDateTime today, int ageInWeeks);

// What the rotation does to files; the run engine supplies one that logs and
// counts errors, LocalSecCopyFiles() works on the local file system quietly.
class TSecCopyFiles {
 public:
  virtual ~TSecCopyFiles() = default;
  virtual bool Exists(const QString& path) = 0;
  // Last-write time, local; only asked for files that exist.
  virtual TDateTime FileDate(const QString& path) = 0;
  // True when the file is gone afterwards (also when it was not there).
  virtual bool Delete(const QString& path) = 0;
  // Never replaces To; true on success.
  virtual bool Rename(const QString& from, const QString& to) = 0;
  // Whether both names hold one file (where files can have two names).
  virtual bool SameFile(const QString& a, const QString& b) {
    (void)a;
    (void)b;
    return false;
  }
};
TSecCopyFiles& LocalSecCopyFiles();

// Makes the file Current version 1 of Names (MaxHist >= 2), moving the older
// versions up by one: a version that reaches past MaxHist, or that is older
// than the cut-off and numbered above MinHist, is deleted instead; versions
// above MaxHist up to 99 are deleted. Where version 1 already is Current (a
// cut fell after it got that name), nothing moves and Current only loses its
// name. Returns true when Current's name is free.
bool RotateBakVersions(const TBakCopyNames& names, const QString& current, const TSecSettings& s,
                       TDateTime today, TSecCopyFiles& files);

// The sync copy of a file Name: a Suffix beginning with "+" appends "." + the
// rest expanded to the whole name; otherwise "." + the expanded Suffix goes
// before Name's extension.
QString MakeSyncCopyName(const QString& name, const QString& suffix, TDateTime fileTime);
// The sync copy of a folder Name: prefix + Name + "-" + expanded folder suffix;
// the FTP form knows no folder time.
QString SyncDirCopyName(const TSecSettings& sync, const QString& name, TDateTime folderTime);
QString SyncFtpDirCopyName(const TSecSettings& sync, const QString& name);

// The fixed part of a suffix: the text before its first "%", or without one
// before its first "#"; the whole suffix when it holds neither.
QString SuffixStem(const QString& suffix);
// Whether FileName (without its extension when WithoutExt) holds "." + the
// stem, case-insensitively; false for an empty stem.
bool HasBakSuffix(const QString& fileName, const QString& suffix, bool withoutExt);
// FileName without the first "." + stem and what follows it up to the next
// ".": "report.bak3.txt" gives "report.txt". Unchanged without the stem.
QString RemoveBakSuffix(const QString& fileName, const QString& suffix);
// True when FileName does not carry the sync suffix (for "+" suffixes after
// the extension of the destination form: ".zip" with AsZip, else ".gz*" with
// Gzip, else ".enc" with Encrypted).
bool IsNotSyncCopy(const QString& fileName, const QString& suffix, bool asZip, bool encrypted, bool gzip,
                   const TVkSecCopySettings& prefs);

// Reads "yyyy-mm-dd" at Pos (0-based): four digits at Pos, two at Pos + 5 and
// two at Pos + 8, the separators not checked. False, with Date 0, when a part
// is no number or the date does not exist.
bool ParseDateAt(const QString& text, qsizetype pos, TDateTime& date);
// The same date as seconds since 1970-01-01 (the date taken as UTC); 0 on failure.
bool ParseDateUnixTime(const QString& text, qsizetype pos, int64_t& seconds);
