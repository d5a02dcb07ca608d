#pragma once
// The window side of the preferences: the dialog as the state's Preferences,
// the export and import of the settings archive with their questions and
// choosers, and the questions of a start on a new configuration. Interface
// thread only.
#include "app/command_line.h"
#include "desktop/main_state.h"

class QWidget;

// TMainState::Preferences: the preferences dialog on Page with Printers.
bool RunPreferencesDialog(int page, TSettingsEdit& edit, const QStringList& printers);
// "Export": asks, chooses the folder, asks before replacing an archive, saves
// the preferences and writes the archive.
void ExportSettingsCommand(TMainState& state, QWidget* anchor);
// "Import": asks, with the check box "Import program preferences".
void ImportSettingsCommand(TMainState& state, QWidget* anchor);
// Chooses an archive and imports it (WithPrefs: the preferences too); false
// when none was chosen.
bool ImportSettings(TMainState& state, bool withPrefs);
// The first-start question when the program INI did not exist (IniExisted),
// then the icon-style question; neither for a start that runs a task.
void AskStartQuestions(TMainState& state, const TCmdValues& cmd, bool iniExisted);
