#pragma once
// The entry points of a restore that need no window: a new restore task
// pre-set from a backup task file, and the run of a restore task file that
// nobody watches (from the task list, the command line or a scheduled task)
// with the report of what the run itself cannot report. Main thread.
#include <QString>

#include "program/interaction.h"
#include "run/run_result.h"

class FileConfirmation;
class TRunContext;
class TRestoreTask;

// Pre-sets Task from the backup task file BuTask by the backup's layout:
// where the backup lies (a folder, an archive or an FTP server folder), the
// restore mode, the destination, the unpack kind, the drive identifier, the
// security-copy names and the network account. A file that does not exist
// gives mode 0, the documents folder as destination and "zip files". The
// FTP settings are taken but not asked for; the task is new.
void PresetRestoreTask(TRestoreTask& task, const QString& buTask);

// Runs the restore task file TaskFile in Ctx (log, prompter, views, main
// services) with the wait WtDel, the power action SelAction preset on the
// final page, and Interaction. A missing location, a failed connection or a
// cancelled scan are reported here: in the log, the failure mail and (for
// iaPrompt) an error window, with the exit code. A task file that cannot be
// read answers brError with exit code 1. Confirm is asked for iaPrompt
// (nullptr: the scan's selection stands). The task's own settings from
// before the load are put back afterwards, so that the run leaves no trace
// in the settings a window keeps.
TBuResult StartRestore(TRestoreTask& task, TRunContext& ctx, const QString& taskFile, int wtDel, int selAction,
                       TInteraction interaction, FileConfirmation* confirm = nullptr);
