#pragma once
// The entry points of a clean-up that need no window: a new clean-up task
// pre-set from a backup task file, or on a folder or an FTP server folder.
// The window shows the task afterwards; the unattended start of a task file
// is StartCleanupTask (tools/cleanup_run.h). Main thread.
#include <QString>

struct TFtpParams;
class TCleanupTask;

// Pre-sets Task from the backup task file BuTask: where the backup lies (its
// destination folder or FTP server folder), the drive identifier, the
// security-copy names and the network account; subject files, a new task.
// A file that does not exist gives the documents folder, the default drive
// identifier and default FTP settings.
void PresetCleanupTask(TCleanupTask& task, const QString& buTask);

// A new task on the folder Dir (empty: the folder stays) or the FTP
// settings FtpPar, with the drive identifier DriveId ("?" appended when it
// has none): the clean-up log mode of the preferences, no log name, no task
// file. A location is cut before its first component with a placeholder.
void PresetCleanupDir(TCleanupTask& task, const QString& dir, const QString& driveId);
void PresetCleanupFtp(TCleanupTask& task, const TFtpParams& ftpPar, const QString& driveId);
