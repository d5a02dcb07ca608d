#pragma once
// The program's clean-up window and its entry points for the main window and
// the command line: a new clean-up task pre-set from a backup task, editing a
// clean-up task file, the unattended run of one, putting the window back to
// its default place, and saving its settings at program end. The window and
// its task are made on first use and live until the application quits; the
// first call with a program INI name reads the window's settings from it.
// Ctx is the program's run context: its log, views and main services serve
// the window's runs. Interface thread only.
#include <QString>

#include "program/interaction.h"
#include "run/run_result.h"

class TRunContext;
class TCleanUpDialog;

// The program's window, made on first use (the settings of IniName read once).
TCleanUpDialog& CleanupDialog(TRunContext& ctx, const QString& iniName);

// A new clean-up task pre-set from the backup task file BuTask, shown
// modally; the clean-up task file saved, or empty.
QString NewCleanupTask(TRunContext& ctx, const QString& iniName, const QString& buTask);
// The clean-up task file CleanFile shown modally for editing and running;
// its name, or empty when it cannot be read.
QString EditCleanupTask(TRunContext& ctx, const QString& iniName, const QString& cleanFile);
// Runs TaskFile unattended (StartClean of cleanup_start.h) with the wait
// WtDel, the power action SelAction and IaMode; iaPrompt asks the
// confirmation list. The window's own settings stay as they were.
TBuResult StartCleanupTask(TRunContext& ctx, const QString& iniName, const QString& taskFile, int wtDel,
                           int selAction, TInteraction iaMode);
// Only for a window that exists.
void ResetCleanupDialogPosition();
// Program end: writes the window's settings to the program INI (errors are
// ignored) and forgets the INI name, so that nothing writes them again.
void SaveCleanupSettings();
// Frees the window, writing its settings first unless SaveCleanupSettings did.
void FreeCleanupDialog();
