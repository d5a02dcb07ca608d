#pragma once
// What a restore deletes: the contents of the destination when a task asks to
// empty it first, and after the copy stage the files of the target that the
// backup does not hold (synchronisation). Both delete only inside one real
// folder: never "/" or the drive root of the restore, never a mount root or a
// mount point with nothing mounted, never through a symbolic link and never
// on another file system than the folder's own.
//
// Main thread only; the loops pump the run host and stop when the progress
// view is stopped.
#include <QString>

class FileConfirmation;
class ProgressView;
class Prompter;
class TFileTransferList;
class TRestoreScan;
class TRunLog;

// Why the folder Dir may not be emptied or synchronised; empty when it may.
// RootDir is the folder that stands for "/" in the restore.
QString RestoreFolderRefusal(const QString& dir, const QString& rootDir);
// The same for emptying the destination Dest, which also must neither hold
// nor lie inside the backup location Backup (a folder or an archive), nor
// hold a mount point.
QString ClearDestRefusal(const QString& dest, const QString& backup, const QString& rootDir);

// Deletes everything below Dest and keeps Dest, after ClearDestRefusal
// allowed it. Nothing on another file system is entered. Empty on success,
// else why something stayed.
QString ClearDestination(const QString& dest);

// Synchronisation of a restore's target with the backup folder it was
// restored from.
class TRestoreSync {
 public:
  // Scan gives the name filter and the destination scan; Log gets the lines
  // and error entries. Both must outlive this object.
  TRestoreSync(TRestoreScan& scan, TRunLog& log);

  ProgressView* Progress = nullptr;       // may be null
  FileConfirmation* Confirm = nullptr;    // asked when Prompt
  bool Prompt = false;                    // the user confirms the deletion
  Prompter* Prompts = nullptr;            // a run that asks: confirms deleting more than half
  bool EmptyDirs = false;                 // "Restore empty directories": empty folders stay
  QString TaskName;                       // shown by the confirmation
  QString SourceText;                     // the restore's source, for the confirmation
  QString FilterText;                     // the filter's description
  QString RootDir = QStringLiteral("/");  // the folder that stands for "/"

  // Results, added to. A target refused counts as a warning: the restore
  // itself went well.
  int Deleted = 0;
  int Errors = 0;
  int Warnings = 0;

  // Lists the files below Target that BackupDir does not hold and deletes
  // those confirmed, then the folders left empty unless EmptyDirs (Target
  // itself stays). A target that may not be synchronised gets an error entry
  // saying why, and nothing is deleted; so does a deletion of more than half
  // of the target's files that Prompts did not confirm. List is cleared first.
  void Run(const QString& backupDir, const QString& target, TFileTransferList& list);

 private:
  bool Stopped() const;
  // Removes the entries of List that lie on another device than Dev; the
  // number of file entries left.
  int KeepOwnDevice(TFileTransferList& list, const QString& target, unsigned long long dev) const;
  void DeleteFiles(TFileTransferList& list, const QString& target, unsigned long long dev);

  TRestoreScan& scan_;
  TRunLog& log_;
};
