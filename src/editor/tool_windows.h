#pragma once
// The tool windows the task editor opens on its task ("Verify backup ..."),
// the scheduled-task wizard of its scheduler commands and the clean-up's
// deletion of a removed source's backup. The editor cannot
// reach them; the window program fills these when it starts. Empty: no
// window is available. Interface thread only.
#include <QString>
#include <functional>

#include "engine/net/ftp_params.h"
#include "task/backup_task.h"

// A new verify task of a local backup: the backup task file, its location,
// zip base folder, reference folder, drive identifier, destination layout and
// compressed flag. Returns the verify task file the window saved, or empty.
extern std::function<QString(const QString& buTask, const QString& source, const QString& base,
                             const QString& dest, const QString& driveId, int destMode, bool unCompress)>
    VerifyBackupDirWindow;
// The same for a backup on an FTP server.
extern std::function<QString(const TFtpParams& ftpPar, const QString& buTask, const QString& dest,
                             const QString& driveId)>
    VerifyBackupFtpWindow;
// "Task Scheduler": once the open task is saved (Status esSaved, or its
// changes saved now by QuerySaveChanges giving 0), a new scheduled task for
// its file, which TaskFile gives after the saving. True when one was made.
extern std::function<bool(TEditStatus status, const std::function<int()>& querySaveChanges,
                          const std::function<QString()>& taskFile)>
    ScheduleTaskWindow;
// "Edit scheduled task": the program's scheduled tasks to choose from, the
// chosen one in the wizard, and again after an account error.
extern std::function<void(const QString& taskFile)> EditScheduledTaskWindow;
// Deletes the folder Dir, strictly below Root, with everything in it: never
// through a link nor onto another file system. Files counts the files
// deleted; false when the folder is not gone.
extern std::function<bool(const QString& root, const QString& dir, int& files)> DeleteBackupDirTree;
