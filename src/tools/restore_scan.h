#pragma once
// Reading a local backup for a restore: the scans that list what a backup of
// each layout holds in a TFileTransferList, each entry with its source in the
// backup and its destination below the target, and the scan of a target for
// files the backup does not hold. Names read from the backup (gzip headers,
// zip entries) are used only when they name one file inside the target;
// every destination lies in the target.
//
// Main thread only. The scans show their progress in Status and stop at the
// next folder or file once it is stopped; they pump the run host at least
// every few milliseconds. Passwords are asked through Prompts.
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "engine/core/paced_pump.h"
#include "foundation/text_filter.h"
#include "task/sec_settings.h"
#include "tools/age_limits.h"
#include "tools/file_transfer_list.h"

class ProgressView;
class Prompter;
class StatusView;
class TZipRead;
struct TListed;
struct TVkSettings;

// The scan counters: passed to every scan and never reset by one.
struct TScanCounters {
  int Matched = 0;   // files that passed the name filter and the age window
  int Existing = 0;  // matched files left out as the destination holds them up to date
  int Added = 0;     // file entries added to the list
  int OutOfAge = 0;  // files that passed the name filter but no version of which lies in the age window
};

// Restore modes: separated files, zip archives per folder, one zip archive.
enum TRestoreMode : int { rmFiles = 0, rmZipPerDir = 1, rmSingleZip = 2 };

// Overwrite rules: every file, files newer than the existing one, no file
// where one exists.
enum TOverwriteRule : int { orAll = 0, orNewer = 1, orNone = 2 };

// Whether a backup file with time FileTime (Unix seconds) is taken under
// Rule where the destination holds a file with time DestTime (DestExists).
// orNewer takes it when it is more than DeltaTime seconds newer and, with
// DstIgnore, also not one hour plus or minus DeltaTime newer.
bool OverwriteRuleTakes(int rule, bool destExists, int64_t fileTime, int64_t destTime, int deltaTime, bool dstIgnore);

// The file system of Path holds symbolic links (the nearest folder that exists counts).
bool HoldsSymbolicLinks(const QString& path);

// The link a link description LinkFile (a name or a path) stands for:
// without the final ".vklink" (an earlier backup's description replaced the
// link's extension).
QString LinkPathOf(const QString& linkFile);

// A name from a gzip header or a per-file zip entry that may name the
// restored file: one component, not "." or "..", without NUL.
bool IsSafeRestoredName(const QString& name);

// After a scan of zip archives per folder: per folder group, one selected
// ftFile or ftLink entry per display text (the newest; the first of equal
// times), the others deselected. Display texts compare with case.
void SelectNewestVersions(TFileTransferList& list);

class TRestoreScan {
 public:
  // Prefs give the buffer size and the security-copy preferences; must
  // outlive the scan.
  explicit TRestoreScan(const TVkSettings& prefs);
  ~TRestoreScan();

  // The run's settings, set before the scans.
  TTextFilter RFilter{true, true};  // on the restored name
  TTextFilter FFilter{false, true}; // security copies, on the stored name (BuildSecCopyMasks)
  QString BakDirMask, SyncDirMask;  // folders not entered
  TSecSettings BakSec, SyncSec;
  bool SecCopies = false;           // "Take security copies into account"
  bool ExamineGz = true;            // "gz/gze": names and times from gzip headers
  bool ExamineZip = true;           // "zip files": names and times from per-file zips
  TAgeLimits Age;
  int OverwriteRule = orAll;
  int DeltaTime = 2;                // seconds, at least 1
  bool DstIgnore = false;
  QString Caption;                  // title of the password questions
  QString DefPwd;                   // a fixed password of the task
  QString CryptPwd;                 // the run's zip password once known
  int KeyMode = 0;
  StatusView* Status = nullptr;     // may be null
  Prompter* Prompts = nullptr;      // may be null: passwords are not asked
  ProgressView* Progress = nullptr; // ScanDestForSync only; may be null
  // The folder that stands for "/" when restoring to the source directory.
  QString RootDir = QStringLiteral("/");
  // Error entries for the log once it is begun, one per thing the scan had
  // to leave out: archives it could not read, names it refused, folders it
  // could not enter. Each is an error of the run.
  QStringList Errors;
  // Warning entries for the log once it is begun: symbolic links stored in
  // archives (as other programs store them) that are not restored as links
  // are not allowed; a target file kept since its name differs only in case
  // from another target file whose copy the backup may hold under it. Each
  // is a warning of the run.
  QStringList Warnings;
  // The zip scans list an archive's symbolic links (an entry whose Unix mode
  // is a link) as ftLink entries; else each is left out with a Warning.
  bool ZipLinks = false;
  // Lines for the log about what the scan took otherwise than it stands:
  // an archive entry whose name an earlier entry has, which replaces it; a
  // stored file left out as an older version of another of its name; a
  // link description left out as links are not allowed.
  QStringList Notes;
  int OlderVersions = 0;  // stored files left out for a newer one of their name (a Note each)
  // Files whose security copies were looked at and no version of which
  // lies in the age window (a Note each).
  int NoVersionInAge = 0;
  // The first stored file of a scan of separated files that is a zip
  // archive taken as it is (no per-file zip): a backup in zip archives
  // scanned as separated files, when nothing else is found.
  QString ZipArchive;

  // FFilter, BakDirMask and SyncDirMask from BakSec and SyncSec (all off
  // without SecCopies).
  void BuildSecCopyMasks();

  // 1 when Archive in Dir can be read (not encrypted, or a password is known
  // now), 3 when no file matches it, else the answer of the password question
  // (mrCancel when nobody can be asked). Sets KeyMode.
  int CheckZipPassword(const QString& dir, const QString& archive);

  // CheckZipPassword for a restore: an archive whose password nobody can be
  // asked for is also an entry of Errors.
  int CheckArchivePassword(const QString& dir, const QString& archive);

  // Reads the directory of Path with the run's password, asking again while
  // the password is wrong; the engine's code word, 0 on success.
  int ReadArchive(const QString& path, const QString& archiveName, std::unique_ptr<TZipRead>& zip);

  // Separated files below BackupDir + RelDir into DestDir + RelDir.
  // LinksAllowed: link files are listed (ftLink), else left out.
  void ScanBackupTree(const QString& backupDir, const QString& destDir, TScanCounters& counters,
                      TFileTransferList& list, bool linksAllowed, const QString& relDir = QString());
  // Zip archives per folder: every file matching Archive (its extension
  // ".zip") in BackupDir + RelDir and its subfolders.
  void ScanZipTree(const QString& backupDir, const QString& archive, TScanCounters& counters, TFileTransferList& list,
                   const QString& relDir, const QString& destDir);
  // One zip archive Archive in BackupDir holding the whole backup.
  void ScanSingleZip(const QString& backupDir, const QString& archive, TScanCounters& counters,
                     TFileTransferList& list, const QString& destDir);
  // Files below DestDir + RelDir that BackupDir + RelDir does not hold (as
  // they are, or with ".enc", ".gz", ".gze" appended, or as a per-file zip);
  // link files are never listed. Count rises per file listed. Only folders
  // of the target's own file system are entered: no link, no mount point
  // below it (known from the mount table, so a dead one is never read).
  void ScanDestForSync(const QString& backupDir, const QString& destDir, int& count, TFileTransferList& list,
                       const QString& relDir = QString());

  // Restoring to the source directory: BackupDir inside a drive folder
  // restores below the drive it names; in rmFiles a folder holding drive
  // folders restores each to its drive. Adds an ftTarget entry per target,
  // scans into it and returns the number of targets (0 when none, -1 when
  // the archive of rmZipPerDir is missing); Targets gets the drive roots
  // for the log. LinksAllowed: the user allows link files, which are then
  // listed where the target's file system holds symbolic links.
  int ResolveTargets(int mode, const QString& backupDir, const QString& archive, const QString& driveIdent,
                     bool linksAllowed, TScanCounters& counters, TFileTransferList& list, QString& targets);

 private:
  struct TCandidate;
  bool Stopped() const;
  void Pump() const;
  // Adds the folder entries of a scanned folder; the index of its ftDir entry.
  int AddFolderEntries(const QString& backupFolder, const TListed& self, const QString& destFolder,
                       const QString& relDir, const TScanCounters& counters, TFileTransferList& list);
  void ShowFound(const TScanCounters& counters) const;
  // The name filter, age window and overwrite rule; true when taken.
  bool TakeCandidate(const QString& name, int64_t time, const QString& dest, bool ageRequired, bool& ageOk,
                     TScanCounters& counters) const;
  void AddOrReplace(const TCandidate& c, bool ageOk, TScanCounters& counters, TFileTransferList& list);
  // One folder of ScanBackupTree and ScanZipTree; Subfolders gets the names
  // of the folders below it to walk.
  void ScanBackupFolder(const QString& backupDir, const QString& destDir, TScanCounters& counters,
                        TFileTransferList& list, bool linksAllowed, const QString& relDir, QStringList& subfolders);
  void ScanZipFolder(const QString& backupDir, const QString& archive, TScanCounters& counters,
                     TFileTransferList& list, const QString& relDir, const QString& destDir,
                     QStringList& subfolders);
  void AddArchiveEntry(const TZipRead& zip, const QString& path, int index, const QString& name,
                       const QString& destDir, TScanCounters& counters, TFileTransferList& list, bool& added);
  // An entry of Archive that stores a symbolic link: listed as ftLink when
  // ZipLinks, else a Warning; false when left out.
  bool TakeZipLink(const QString& stored, const QString& archive);
  // The parts of the split archive Path that are missing, each an entry of
  // Errors once; the entries that begin in them are not listed.
  QSet<int> MissingParts(const TZipRead& zip, const QString& path, TFileTransferList& list);

  const TVkSettings& prefs_;
  mutable TPacedPump pump_;
  // ScanDestForSync: the target's device and the mount points below it.
  unsigned long long syncDev_ = 0;
  QString syncReal_;
  QStringList syncMounts_;
};
