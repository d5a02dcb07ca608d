#pragma once
// The program's restore window and its entry points for the main window and
// the command line: a new restore task pre-set from a backup task, editing a
// restore task file, the unattended run of one, putting the window back to
// its default place, and saving its settings at program end. The window and
// its task are made on first use and live until FreeRestoreDialog; the
// first call with a program INI name reads the window's settings from it.
// Ctx is the program's run context: its log, views and main services serve
// the window's runs. Interface thread only.
#include <QString>

#include "program/interaction.h"
#include "run/run_result.h"

class TRunContext;
class TRestoreDialog;

// The program's window, made on first use (the settings of IniName read once).
TRestoreDialog& RestoreDialog(TRunContext& ctx, const QString& iniName);

// A new restore task pre-set from the backup task file BuTask, shown
// modally; the restore task file saved, or empty.
QString NewRestoreTask(TRunContext& ctx, const QString& iniName, const QString& buTask);
// The restore task file RestFile shown modally for editing and running; its
// name, or empty when it cannot be read.
QString EditRestoreTask(TRunContext& ctx, const QString& iniName, const QString& restFile);
// Runs TaskFile unattended (StartRestore of restore_start.h) with the wait
// WtDel, the power action SelAction and IaMode; iaPrompt asks the
// confirmation list.
TBuResult StartRestoreTask(TRunContext& ctx, const QString& iniName, const QString& taskFile, int wtDel,
                           int selAction, TInteraction iaMode);
// Only for a window that exists.
void ResetRestoreDialogPosition();
// Program end: writes the window's settings to the program INI (errors are
// ignored) and forgets the INI name, so that nothing writes them again.
void SaveRestoreSettings();
// Frees the window, writing its settings first unless SaveRestoreSettings did.
void FreeRestoreDialog();
