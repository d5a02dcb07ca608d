#pragma once
// What a clean-up run picks in a local backup folder: root folders by age and
// name, or files and security copies by age, type, name, security-copy names
// and dates, synchronisation with the source, and the oldest files that add
// up to an amount of space. The scans fill a TFileTransferList; the run
// deletes only its selected entries.
//
// Never selected: anything outside the cleaned folder (folders that are
// symbolic links are neither listed nor entered, links are never listed; on
// FTP a listed name with "/", CR, LF, NUL, "." or ".." is neither),
// the newest root folder, "$TimeStamp.vku", and a part of a split zip archive
// without its ".zip" (a set is judged by the ".zip"). A synchronisation source
// that is not available is refused: nothing is selected against it. So is one
// on another device than at the last completed run, one that is empty while
// the cleaned folder holds files (an unmounted medium), and one against which
// more than half of the cleaned folder's files would go unless Prompts
// confirms it.
//
// Main thread only. The scans show their progress in Status, stop at the next
// folder or file once it is stopped and pump the run host after every file.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "engine/core/paced_pump.h"
#include "foundation/text_filter.h"
#include "task/sec_settings.h"
#include "tools/age_limits.h"
#include "tools/file_transfer_list.h"

class Prompter;
class StatusView;
class TDeviceState;
class TExtFtp;
struct TListed;

enum TCleanupSubject : int { csFiles = 0, csRootDirs = 1, csSecCopies = 2 };
enum TCleanupTypes : int { ctAllTypes = 0, ctOnlyTypes = 1, ctExceptTypes = 2 };
enum TCleanupSync : int { syNone = 0, syOrigin = 1, sySelect = 2 };
// Folder kinds of the recursive scan: ordinary, backup security copies,
// synchronisation security copies, expired dated copies (every file taken).
enum TCleanupDirKind : int { dkPlain = 0, dkBakCopies = 1, dkSyncCopies = 2, dkExpired = 3 };

// A root folder that a clean-up is deleting waits in a folder of this name
// prefix in the cleaned folder, out of every scan's sight.
inline const QString kDeletingPrefix = QStringLiteral(".vaultkeep-deleting-");
bool IsDeletingFolder(const QString& name);

// Text with every digit from index From (0-based) on replaced by "?".
QString DigitsToWildcards(const QString& text, qsizetype from);

// The folders a local scan listed, for removing those that become empty
// without listing every folder again: each folder once, before the folders
// below it.
struct TScannedFolder {
  QString RelDir;   // below the scanned folder; empty for the scanned folder itself
  QString Path;     // as the paths of its files begin
  int Parent = -1;  // its folder's index; -1 for the scanned folder
  // The entries listed in it that are no subfolder: files, links and the
  // like, which stay unless the deletion takes them.
  int Entries = 0;
  // Its subfolders in listing order, each with its index when it was
  // scanned too, else -1 (not entered, gone, unreadable).
  std::vector<QPair<QString, int>> Subfolders;
};
struct TScannedFolders {
  QString Root;  // the scanned folder; empty when no single scan of it was whole
  std::vector<TScannedFolder> Folders;
};

class TCleanupScan {
 public:
  // The run's settings.
  int Subject = csFiles;
  TAgeLimits Age;                    // GetCleanupAgeLimits
  int TypesMode = ctAllTypes;
  QStringList TypeList;              // extensions without dot, any case
  TTextFilter DFilter{true, true};   // on the display name
  bool UnPack = false;               // judge gzip and per-file zip files by the name inside
  bool HasCrypt = false;             // ".enc" left out of the name
  int SyncMode = syNone;
  QString SyncDir;                   // the chosen folder (sySelect)
  QString DriveIdent = QStringLiteral("Drv?");
  TSecSettings BakSec, SyncSec;
  bool SecAge = false;               // security copies by the date in their names
  int64_t SecLimit = 0;              // GetSecCopyAgeLimit
  bool DelVol = false;               // only the oldest files up to VolSize bytes
  int64_t VolSize = 0;
  StatusView* Status = nullptr;      // may be null
  Prompter* Prompts = nullptr;       // a run that asks; null for one that does not
  const TDeviceState* Devices = nullptr;  // the task's kept devices; may be null

  // What a synchronisation scan found: the identity of each source compared
  // with (to keep after a completed run), and the lines for the log of what
  // the user let go on (a device change accepted, a large deletion confirmed).
  QList<QPair<QString, QString>> SyncDevices;
  QStringList Notes;
  // The folder that the drive folder of "/" ("DrvR") stands for.
  QString RootDir = QStringLiteral("/");

  // Derived by BuildSecCopyFilters.
  TTextFilter BakFilter{true, true}, SyncFilter{true, true};
  QString BakDirMask, SyncDirMask;

  // After ScanLocal: every folder the scan listed (Root empty when the
  // selection came from more than one folder or the scan was stopped).
  TScannedFolders Scanned;

  // Filters and folder masks from BakSec and SyncSec: the filters exclude
  // copies when files are cleaned up and include them otherwise.
  void BuildSecCopyFilters();

  // The whole selection of a local run in Dir: one scan against SyncDir, or
  // with the origin one scan per target found through the drive folders,
  // then the free-space selection. Returns the number of targets found (0
  // when the origin gave none: "No info found for synchronizing with
  // origin!"). A target whose source is not available is not scanned:
  // Errors gets a line for it.
  int ScanLocal(const QString& dir, int& count, TFileTransferList& list, QStringList& errors);
  // The same on the FTP server: the client stands in the cleaned folder,
  // which FtpDir names as the settings do ("/"-separated). The filters of
  // security copies are built in security-copy mode only. Errors also gets
  // the folders that could not be read or left; after a folder that could
  // not be left the scan stops and nothing further is listed.
  int ScanFtp(TExtFtp& ftp, const QString& ftpDir, int& count, TFileTransferList& list, QStringList& errors);

  // One folder Dir + RelDir (its subfolders recursively) against the
  // synchronisation folder SyncFolder. Count rises per entry taken.
  void ScanDirectory(const QString& dir, const QString& syncFolder, int& count, TFileTransferList& list,
                     int dirKind = dkPlain, const QString& relDir = QString());
  // One FTP folder (the current one, or the subfolder RelFtp below it whose
  // last name is entered) and its subfolders against SyncFolder + RelSync.
  // False when the scan must stop: cancelled, or a folder could not be left.
  bool ScanFtpDirectory(TExtFtp& ftp, const QString& syncFolder, const QString& relSync, int& count,
                        TFileTransferList& list, int dirKind = dkPlain, const QString& relFtp = QString());
  // Keeps of the file entries only the oldest (a split archive as one set)
  // whose sizes add up to more than Amount, the one passing it included.
  // When that would leave no file in the cleaned folder (its own
  // "$TimeStamp.vku" aside), it keeps none and RefusedSpace gets what they
  // add up to.
  void SelectOldestForSpace(TFileTransferList& list, int64_t amount);
  // After ScanLocal: -1, or the bytes deleting every file would have freed
  // when the free-space selection refused to empty the cleaned folder.
  int64_t RefusedSpace = -1;

  // Name holds the date of a dated security copy before Limit.
  bool IsOldSecCopy(const QString& name, int64_t limit) const;
  // The first "yyyy-mm-dd" in Name is a date before Limit.
  static bool IsOldDatedDir(const QString& name, int64_t limit);
  // SyncFolder/RelDir/Name does not exist (empty parts left out).
  static bool SourceFileMissing(const QString& syncFolder, const QString& relDir, const QString& name);
  // Empty when SyncFolder can be compared with, else the reason for the log.
  static QString SyncSourceError(const QString& syncFolder);
  // The same, and the device kept for Source and, unless Dir is empty (a
  // folder on a server, taken to hold files), Source not empty while Dir
  // holds files. Keeps the identity found in SyncDevices.
  QString SyncSourceRefusal(const QString& source, const QString& dir);

 private:
  bool Stopped() const;
  bool SyncActive() const { return SyncMode != syNone && Subject != csRootDirs; }
  // Whether a test after the name and age ones turns on the name stored in a packed file.
  bool InsideNameDecides() const {
    return DFilter.GetMode() != fmOff || TypesMode != ctAllTypes || (Subject == csSecCopies && SecAge) || SyncActive();
  }
  void ScanRootDirs(const QString& dir, int& count, TFileTransferList& list);
  // The files of the one folder Dir + RelDir; Entries receives its
  // subfolders (links left out). False when it is not scanned (gone, a link,
  // unreadable) or the scan stopped.
  bool ScanFolder(const QString& dir, const QString& syncFolder, int& count, TFileTransferList& list, int dirKind,
                  const QString& relDir, std::vector<TListed>& entries, int parent);
  bool PassesSecCopyTest(const QString& name, int dirKind) const;
  int SubfolderKind(const QString& name, int dirKind) const;
  // Adds a target entry and scans Dir against Source unless it is refused.
  void ScanTarget(const QString& dir, const QString& source, int& count, TFileTransferList& list,
                  QStringList& errors);
  // Scans Dir against Source unless the source is refused.
  void ScanAgainst(const QString& dir, const QString& source, int& count, TFileTransferList& list,
                   QStringList& errors);
  // After a scan against Source that started with the list at Entries and
  // Count and examined Examined files: what would delete more than half of
  // them is taken back (an error) unless Prompts confirms it.
  void KeepHalf(const QString& source, const QString& where, int entries, int selectedBefore, int examinedBefore,
                int& count, TFileTransferList& list, QStringList& errors);

  int ScanLocalTargets(const QString& dir, int& count, TFileTransferList& list, QStringList& errors);
  void ScanFtpRootDirs(TExtFtp& ftp, int& count, TFileTransferList& list);
  // What the last listing of the server folder RelFtp left out (errors) or
  // took once (notes); FoldersOnly: only its folders are looked at.
  void NoteListing(TExtFtp& ftp, const QString& relFtp, bool foldersOnly);
  // The operations the client tried again, as notes.
  void NoteRetries(TExtFtp& ftp);
  bool ScanFtpTarget(TExtFtp& ftp, const QString& source, int& count, TFileTransferList& list,
                     QStringList& errors);
  void ShowFound(int count) const;

  QHash<QString, QString> splitParts_;
  // Entries of the scanned folders that no scan may ever take: every file,
  // link and part listed (the time stamp file aside) and every subfolder not
  // entered. What a selection keeps of them stays in the cleaned folder.
  int64_t listed_ = 0;
  QStringList errors_;  // folders that could not be read or left  // part's path -> its ".zip"'s path
  int examined_ = 0;     // files the scans looked at
  bool keeping_ = false;  // the folders listed go to Scanned
  int wholeScans_ = 0;    // scans from the top of a folder since ScanLocal began
  TPacedPump pump_;
};
