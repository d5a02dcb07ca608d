#pragma once
// The entry points of a clean-up that need no window: a new clean-up task
// pre-set from a backup task file, or on a folder or an FTP server folder
// (the window shows it afterwards); the run of the window's Start button; and
// the unattended run of a task file. Both runs keep the computer awake, write
// the task's log and report a run that could not start. Main thread.
#include <QString>
#include <functional>

#include "program/interaction.h"
#include "run/run_result.h"

struct TFtpParams;
class FileConfirmation;
class TRunContext;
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

// The Start button: runs Task as the window shows it (Prompt, not Quiet,
// the context's automatic wait; the free-space text is the task's
// VolSizeText), asking Confirm. Message is what the window then shows as an
// error, empty when nothing: an empty folder ("No directory specified!", no
// run), a cancel, a folder or server that cannot be reached; an invalid
// free-space amount the run said itself. Window is the run's CleanupWindow
// (TCleanupRun); the log the user asks for on the final page goes to the
// main services' log viewer, as does a result other than brOK and brError
// to their PerformAction.
TBuResult StartCleanupFromWindow(TCleanupTask& task, TRunContext& ctx, FileConfirmation* confirm,
                                 const std::function<void(bool enabled)>& window, QString& message);

// The unattended start of the clean-up task file TaskFile with Task and the
// context's log: loads the file into Task, opens the task's log, runs it
// (connecting first to an FTP folder) with Prompt for iaPrompt and Quiet for
// the quiet modes, and reports a run that did not start in the log, in a
// failure mail (error flag on) and, with iaPrompt, as an error message.
// SelAction is the after-action preset in the progress page. Confirm is
// asked when the run may prompt.
TBuResult StartClean(TCleanupTask& task, TRunContext& ctx, const QString& taskFile, int wtDel, int selAction,
                     TInteraction iaMode, FileConfirmation* confirm = nullptr);
