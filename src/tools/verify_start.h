#pragma once
// The entry points of a verification that need no window: a new verify task
// pre-set from a backup task file or from the backup's parts, and the run of
// a verify task file that nobody watches (from the task list, the command
// line or a scheduled task) with the report of what the run itself cannot
// report. Main thread.
#include <QString>

#include "engine/net/ftp_params.h"
#include "program/interaction.h"
#include "run/run_result.h"

class TRunContext;
class TVerifyTask;

// Pre-sets Task for a local backup: made from BuTask, the backup lies at
// Location (cut before its first folder with a placeholder; empty: the
// location stays), zip archives per folder below ZipBase, compared with
// Reference (empty: "Source directory"), drive identifier DriveId (with "?"
// unless it has one), the verify mode of the backup's layout DestMode (0 up
// to layout 3, 1 for layouts 6 and 7, 2 for layouts 4 and 5), "Examine
// compressed single files" by Compressed. Log mode, age and filter start
// anew; the task is new and not loaded.
void PresetVerifyDir(TVerifyTask& task, const QString& buTask, const QString& location, const QString& zipBase,
                     const QString& reference, const QString& driveId, int destMode, bool compressed);
// The same for a backup on the server FtpPar (its folder cut before its
// first placeholder): separated files, the FTP kind.
void PresetVerifyFtp(TVerifyTask& task, const TFtpParams& ftpPar, const QString& buTask, const QString& reference,
                     const QString& driveId);

// Pre-sets Task from the backup task file BuTask by the backup's layout:
// where the backup lies (a folder, an archive, archives per folder or an FTP
// server folder), the reference folder, the security-copy names (both kinds
// left out) and the network account. A file that does not exist gives
// layout 0 with the documents folder as reference.
void PresetVerifyTask(TVerifyTask& task, const QString& buTask);

// Runs the verify task file TaskFile in Ctx (log, prompter, views, main
// services) with the log mode PMode (the file's "LogFile" wins), the wait
// WtDel, the power action SelAction preset on the final page, and
// Interaction. What keeps the run from starting is reported here: in the
// log, the failure mail and (for iaPrompt) an error window, with the exit
// code: 1 a task file that is missing (6 unreadable), 6 an empty location or
// reference, 3 a missing location, archive or reference folder, or a failed
// connection.
TBuResult StartVerify(TVerifyTask& task, TRunContext& ctx, const QString& taskFile, int pMode, int wtDel,
                      int selAction, TInteraction interaction);
