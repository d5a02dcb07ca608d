#pragma once
// The entry points of the verify window for the main window, the task editor
// and the command line. The window is made by the first of them, reads the
// program INI IniName once and lives until FreeVerifyDialog (called by the
// window program at its end); its runs use Ctx's log, prompter, progress window and
// main services, which must live as long as the window may be shown.
// Interface thread only.
#include <QString>

#include "engine/net/ftp_params.h"
#include "program/interaction.h"
#include "run/run_result.h"

class TRunContext;
class TVerifyDialog;

// The window, made on first use; Ctx and IniName as above.
TVerifyDialog& VerifyDialog(TRunContext& ctx, const QString& iniName);

// Runs the verify task file TaskFile unattended on the window's task
// (StartVerify of verify_start.h): nothing is shown but the run's progress;
// a loaded task's settings stay in the window until it is next closed.
TBuResult StartVerifyTask(TRunContext& ctx, const QString& iniName, const QString& taskFile, int logMode, int wtDel,
                          int selAction, TInteraction interaction);
// Shows the window on a new task made from the backup task file BuTask;
// returns as EditVerifyTask.
QString NewVerifyTask(TRunContext& ctx, const QString& iniName, const QString& buTask);
// Shows the window on the verify task file VerFile. Returns the task file the
// window last loaded or saved, empty when none (the main window lists it).
QString EditVerifyTask(TRunContext& ctx, const QString& iniName, const QString& verFile);
// Shows the window on a new task of a backup that the task editor describes
// (see PresetVerifyDir and PresetVerifyFtp of verify_start.h); returns as EditVerifyTask.
QString VerifyBackupDir(TRunContext& ctx, const QString& iniName, const QString& buTask, const QString& source,
                        const QString& base, const QString& dest, const QString& driveId, int destMode,
                        bool unCompress);
QString VerifyBackupFtp(TRunContext& ctx, const QString& iniName, const TFtpParams& ftpPar, const QString& buTask,
                        const QString& dest, const QString& driveId);
// When the window exists: moves it to its default place.
void ResetVerifyDialogPosition();
// At the program's end, when the window exists: writes its settings into the
// program INI and forgets the INI, so that freeing the window does not write
// them again.
void SaveVerifySettings();
// Frees the window, writing its settings first unless SaveVerifySettings did.
void FreeVerifyDialog();
