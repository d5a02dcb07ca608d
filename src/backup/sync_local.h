#pragma once
// Synchronisation of a local destination folder with its source entry: what
// the destination holds and the source no longer does (or the entry does not
// select) is deleted, moved to the trash, or renamed as a sync copy; and the
// engine's helpers that empty destination folders. Nothing is ever deleted
// when the source cannot be read: an unmounted mount point, a missing or an
// unreadable folder stops the step (or that branch) with an error instead.
// A link in the destination is removed as itself, never followed.
// Main thread only; the loops pump events and test Stopped after each item.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/date_time.h"
#include "run/file_system_kind.h"

class TBackupForm;
class TDestFiles;
class TExtensionList;
class TRunLog;
struct TTaskProcessing;

// Where synchronisation puts its lines of the report mail besides the form's
// progress view and prompter; may be left unset.
struct TSyncView {
  std::function<void(const QString& line)> MailLine;
};

// "No files", "1 file", "N files" and the same with "deleted": the counts of the sync lines.
QString SyncFilesText(int n);
QString SyncFilesDeletedText(int n);

// A destination file name against its source: the processing extension that
// the task's processing gives (".zip", ".gz", ".gze", ".enc") cut off, and
// the form it names. A ".enc" name is marked encrypted even when the task
// does not encrypt, but keeps its extension then.
struct TSyncDestName {
  QString N;    // the source name
  QString Ext;  // the extension cut from the destination name to make N
  bool zip = false, gz = false, enc = false;
};
TSyncDestName CutProcessingExt(const QString& name, const TTaskProcessing& p);
// The source name of the destination file Name of the folder DestDir as
// synchronisation judges it: the processing extension cut, and with backup
// copies kept their suffix removed (Local: a gzip or zip copy named by the
// name its header stores).
TSyncDestName SyncSourceName(const QString& destDir, const QString& name, const TBackupForm& form, bool local);
// Whether synchronisation removes the destination file N (cut from its
// destination name) of the folder SubPath below the entry's destination,
// whose source folder is S (trailing "/"): its source is certainly gone, or it
// has a form the task no longer writes, or (by the mode) the entry does not
// select it. A file whose source is gone is selected by its name. With Local
// the mode that retains other files spares the files directly in the base
// folder of an entry with an include list.
bool SyncDeletes(const TSyncDestName& n, const QString& s, const QString& subPath, const TExtensionList& entry,
                 const TBackupForm& form, bool local);

// The source names of a folder by the names they take at the destination,
// for tasks that change names (case, refused characters): a destination
// name leads back to the source it was made from. Without a change of names
// every name stands for itself.
class TSourceNames {
 public:
  // The name a destination stores for a name the run gives it (a server's
  // client changes names again); null where it stores names as given.
  using TStored = std::function<QString(const QString& name)>;
  // SourceDir with a trailing "/"; listed only when Files or Stored change names.
  TSourceNames(const QString& sourceDir, const TDestFiles& files, TStored stored = nullptr);
  // The source name of DestName; DestName itself when no source gives it.
  QString Of(const QString& destName) const { return names_.value(stored_ ? stored_(destName) : destName, destName); }

 private:
  TStored stored_;
  QHash<QString, QString> names_;
};

// Where a destination folder Folder (below an entry's destination, with a
// trailing "/") stands to Inner, the destination folders of other entries
// inside that destination (the same form): one of them, holding one, or
// neither. An inner entry's copies are its own to synchronise.
enum class TInnerDest { None, Holds, Is };
TInnerDest InnerDestOf(const QStringList& inner, const QString& folder);

class TLocalSync {
 public:
  // Form (the task, its filters, its log, progress view and prompter) and
  // Files must outlive this object.
  TLocalSync(TBackupForm& form, TDestFiles& files);

  // Run state.
  QString BaseDir;  // the run's base folder at the destination
  TFileSystem TargetType = fsNotAvail;
  TDateTime StartTime = 0;
  bool Interactive = false;  // error windows may be shown
  int ErrorCount = 0;        // the run's errors: + 1 for an unavailable source
  int DeletedFiles = 0;      // the run's removed files
  TSyncView View;
  // The destination folders of other entries inside the step's (below Dest,
  // trailing "/"): neither entered nor removed.
  QStringList Inner;

  // The step for one entry whose source folder is Source and destination
  // folder Dest (both with trailing "/"). True when nothing failed.
  bool SyncLocalDestination(TExtensionList& entry, const QString& source, const QString& dest);
  // Counts the destination files the step will examine into the entry's SyncCount.
  void CountSyncFiles(const QString& source, const QString& dest, TExtensionList& entry, const QString& subPath);
  // The recursive worker; Selected tells whether the folder lies in a part of
  // the tree that the entry's folder list selects. True when nothing failed.
  bool SyncLocalDir(const QString& source, const QString& dest, const QString& subPath, bool selected, int& deleted,
                    int& examined, TExtensionList& entry) {
    return SyncDir(source + subPath, dest, subPath, selected, deleted, examined, entry);
  }

  // Deletes the files below BaseDir/SubDir (folders first, then, with
  // DeleteFiles, the files), removing each folder emptied, BaseDir/SubDir
  // itself when SubDir is set or DeleteBase. Links are removed, never
  // followed. True at once when the folder is missing; false after a failure.
  bool DeleteFilesBelow(const QString& baseDir, const QString& subDir, int& errCount, int& delCount, int countBase,
                        int total, bool log, bool deleteFiles, bool deleteBase, const QString& gMsg);
  bool DeleteDirTree(const QString& dir, const QString& subDir, int& delCount, bool log, bool deleteFiles,
                     bool deleteBase, const QString& gMsg);
  // Deletes FileName (a missing file counts as deleted); Dir is the base of
  // the name in an error entry (group "B"). True on success.
  bool FileDelete(const QString& dir, const QString& fileName);
  bool FileDelete(const QString& fileName) { return FileDelete(QString(), fileName); }
  // Renames U to S (retried, never replacing S), putting U's attributes back
  // unless the task says CopyNoAttributes. 0 success; > 0 the rename failed
  // (ECnt + 1); < 0 renamed without its attributes (WCnt + 1).
  int FileRename(const QString& dir, const QString& u, const QString& s, int& eCnt, int& wCnt);
  int FileRename(const QString& u, const QString& s, int& eCnt, int& wCnt) { return FileRename(QString(), u, s, eCnt, wCnt); }
  // Deletes the files (no folders, no links followed) matching APath/AMask
  // last written before ADate (local time).
  void DeleteOldFiles(const QString& aPath, const QString& aMask, TDateTime aDate);

 private:
  using TDestName = TSyncDestName;
  // SyncLocalDir with S the source folder of SubPath (trailing "/"): its
  // names may differ from the destination's.
  bool SyncDir(const QString& s, const QString& dest, const QString& subPath, bool selected, int& deleted,
               int& examined, TExtensionList& entry);
  TDestName SourceNameOf(const QString& destDir, const QString& name, bool local) const;
  bool DecideDelete(const TDestName& n, const QString& s, const QString& subPath, const TExtensionList& entry) const;
  // 1 removed from G, 0 kept (or renamed in place), -1 failed.
  int RemoveFile(const QString& dest, const QString& subPath, const QString& g, const QString& name,
                 const TDestName& n, int& deleted);
  bool RemoveFolder(const QString& dest, const QString& subPath, const QString& g, const QString& name, int& deleted,
                    int& examined);
  void DeleteBakCopies(const QString& dest, const QString& subPath, const QString& g, const TDestName& n);
  void RemoveEmptyBakFolders(const QString& dest, const QString& subPath, const QString& g);
  // Pairs of (backup security folder, relative path of G in it).
  std::vector<std::pair<QString, QString>> BakSecFolders(const QString& dest, const QString& subPath,
                                                         const QString& g) const;
  QString SyncCopyDir(const QString& dest, const QString& g) const;
  bool Stopped() const;
  void Prompt(const QString& text) const;
  void StepProgress(int percent) const;
  void Hint(const QString& text) const;
  void PauseEnabled(bool enabled) const;
  // "N files deleted" in the second status line.
  void DeletedStatus(const QString& text) const;
  void Mail(const QString& line) const;
  void Pump() const;

  TBackupForm& form_;
  TDestFiles& files_;
  TRunLog& log_;
};
