/*
 * Defines the hooks through which the editor reaches windows and a deletion it cannot call
 * directly. They start out empty, and calling an empty std::function throws
 * std::bad_function_call, so a caller must test the hook first.
 */
#include "editor/tool_windows.h"

std::function<QString(const QString& buTask, const QString& source, const QString& base, const QString& dest,
                      const QString& driveId, int destMode, bool unCompress)>
    VerifyBackupDirWindow;
std::function<QString(const TFtpParams& ftpPar, const QString& buTask, const QString& dest, const QString& driveId)>
    VerifyBackupFtpWindow;
std::function<bool(TEditStatus status, const std::function<int()>& querySaveChanges,
                   const std::function<QString()>& taskFile)>
    ScheduleTaskWindow;
std::function<void(const QString& taskFile)> EditScheduledTaskWindow;
std::function<bool(const QString& root, const QString& dir, int& files)> DeleteBackupDirTree;
