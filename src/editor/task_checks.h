#pragma once
// The checks of the open task before it is saved or started: a usable
// destination that is neither the root of a source's drive nor overlapping a
// source, sources that fit the destination layout, and the confirmation of
// the options that delete. Each check reports through the task's Prompts and
// returns false; the caller stops then. "/" is one drive; a volume-label path
// has its volume's mount point as drive. Main thread.
#include <QString>
#include <functional>

class TBackupTask;

// What the checks may open, given by the window; a missing one counts as cancelled.
struct TTaskCheckDialogs {
  // The FTP settings of the task; true on OK (the task's settings changed).
  std::function<bool()> EditFtpSettings;
  // A destination folder, starting at Start; empty when cancelled.
  std::function<QString(const QString& start)> SelectDestDir;
};

// Every check in order, then ConfirmDestructiveOptions with Question ("Do you
// really want to save this task?" or "... execute ..."). The destination may
// be normalised or chosen on the way (the task is then marked changed).
bool CheckAndConfirmTask(TBackupTask& task, const TTaskCheckDialogs& dialogs, const QString& question);
// At least one source; an FTP server and user, or a local destination
// (normalised, or chosen when empty) that does not overlap a source.
bool CheckTaskSettings(TBackupTask& task, const TTaskCheckDialogs& dialogs);
// Asks about "Delete source files after backup" and, for the layouts 0 to 3,
// about a mode that empties the destination; Question ends each question.
bool ConfirmDestructiveOptions(const TBackupTask& task, const QString& question);
// Whether the sources (with Dir on Volume added unless Dir is empty; entry
// Skip left out) fit the layout: unique last folder names for the layouts 3
// and 5, one drive for 1, 2, 4 and 7.
bool CheckMethodForSources(const TBackupTask& task, const QString& dir, const QString& volume, int skip);
bool HasDuplicateLastDirNames(const TBackupTask& task);
// The local destination is the root of a source's drive, for a layout that
// copies paths below their drive.
bool DestIsSourceDriveRoot(const TBackupTask& task);
// No name of Path holds a control character; a label holds no "/" either.
bool IsValidDestPath(const QString& path);
// Blanks at the end of each name removed, an empty name made "NewDir", no
// trailing "/" unless the path is only a drive ("/", ":label:/"); a leading
// "//" (a share) stays.
QString NormalizeDestPath(const QString& path);
// The first entry but Skip that includes its subfolders and holds Dir, then,
// with BothWays, the first that lies in Dir; -1 when none.
int FindOverlappingSource(const TBackupTask& task, const QString& dir, bool bothWays, int skip);
int FindAnyOverlappingSource(const TBackupTask& task, const QString& dir, int skip);
// All sources lie on the first one's drive or volume.
bool SourcesShareVolume(const TBackupTask& task);
// A label path with its volume's mount point in place of the label; the path
// itself when it is none or the volume is not mounted.
QString ExpandLabelPath(const QString& path);
// The drive of a source folder: the mount point of its volume when it has a
// label (the label path's drive while that volume is not mounted), else "/".
QString SourceDrive(const QString& path, const QString& volume);
