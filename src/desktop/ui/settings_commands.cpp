/*
 * Runs the preferences dialog, exports and imports the settings archive, and asks the questions
 * due at program start. The menu commands and the start questions share ImportSettings, which
 * reloads the preferences into the state and then tells the main window. Dialog answers carry the
 * button index in the low byte and the check box as 256. Work on an archive reports through the
 * state's prompter where there is one, otherwise through a temporary one.
 */
#include "desktop/ui/settings_commands.h"

#include <QApplication>
#include <QFileDialog>

#include "desktop/first_start.h"
#include "desktop/settings_export.h"
#include "desktop/ui/prefs_dialog.h"
#include "foundation/icon_style.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/stream.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"
#include "program/printer_settings.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "widgets/select_dlg.h"
#include "widgets/shell_dir_dialog.h"
#include "widgets/show_message_dlg.h"
#include "widgets/style_utils.h"
#include "widgets/window_prompter.h"

namespace {

// The anchor's lower left corner in screen coordinates: for a button 24 pixels high, the point 24
// below its top left corner.
QPoint Below(QWidget* anchor) {
  return anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QPoint(-1, -1);
}

// Runs Action with the state's prompter, or one of its own before the start sets it.
template <typename F>
auto WithPrompter(TMainState& state, F action) {
  // This prompter dies when the function returns, so Action must not keep the reference it is
  // given.
  TWindowPrompter own;
  return action(state.Prompts() ? *state.Prompts() : static_cast<Prompter&>(own));
}

QString DocumentsOr(const QString& dir) {
  if (!dir.isEmpty()) return dir;
  return GetUserDocumentsDir();
}

}  // namespace

// Returns false when the dialog is not confirmed, with ViewStyle and the look left alone. The
// printer settings read beforehand stay in Edit even then.
bool RunPreferencesDialog(int page, TSettingsEdit& edit, const QStringList& printers) {
  // The printer settings live in their own section of the program INI.
  try {
    if (!edit.IniName.isEmpty()) LoadPrinterSettings(edit.IniName, QStringLiteral("Printer"), edit.Settings.PrinterSettings);
  } catch (const EStreamError&) {
    // the dialog shows the settings in memory
  }
  // Taken before the dialog, which overwrites Settings on OK.
  const bool followed = edit.Settings.ViewSettings.DarkMode;
  if (!EditPreferences(page, edit.Settings, edit.IniName, printers)) return false;
  // Keeps the low four bits: 0x12 gives 2.
  edit.ViewStyle = edit.Settings.ViewSettings.ViewStyle & 0x0F;
  // The look changes at once when the user changed whether it follows the desktop.
  const bool follows = edit.Settings.ViewSettings.DarkMode;
  // Switching it on applies the desktop's present mode, switching it off passes false. An
  // unchanged choice leaves the look untouched.
  if (follows != followed) ApplyDarkMode(follows && IsWindowsDarkMode());
  return true;
}

void ExportSettingsCommand(TMainState& state, QWidget* anchor) {
  if (!state.Ini()) return;
  const int answer = ShowSelectDialogAt(
      Below(anchor), Tr("Export program preferences and task files"),
      Tr("Export the program preferences and all configured tasks (backups, restores, etc.),\n"
         "preferably to a USB stick, so that you can import them later if necessary,\n"
         "e.g. in the event of problems or for use on another computer?"),
      mtConfirmation, false, {Tr("Continue")});
  // Continue is button 0; any other answer ends the command before anything is changed.
  if (answer != 0) return;
  QString dir = DocumentsOr(state.Ini()->LastExpDir);
  if (!SelectShellDirectory(Tr("Select folder to which the program preferences and task files are to be exported"),
                            true, true, GetUserDocumentsDir(), dir) ||
      dir.isEmpty())
    return;
  // Remembered before the question about replacing, so the folder is kept even if the user then
  // declines.
  state.Ini()->LastExpDir = dir;
  const QString zipName = AddTrailingDelimiter(dir) + QString::fromUtf16(kSettingsZipName);
  if (FileExists(zipName) &&
      !ConfirmDialog(Tr("Archive \"%1\" already exists.\nDo you want to replace it?").arg(zipName)))
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The export is given the INI by file name, so the preferences in memory have to be written to
  // it first.
  state.SavePreferences();
  WithPrompter(state, [&](Prompter& p) { return ExportToZip(zipName, state.Ini()->IniName(), TaskFolder, p); });
  QApplication::restoreOverrideCursor();
}

void ImportSettingsCommand(TMainState& state, QWidget* anchor) {
  const int answer = ShowSelectDialogAt(
      Below(anchor), Tr("Import program preferences and task files"),
      Tr("Do you want to import the formerly exported program preferences and task files?\n"
         "The current preferences (if selected) and all existing tasks of same name will be overwritten!"),
      mtConfirmation, false, {Tr("Continue")}, Tr("Import program preferences"));
  // Continue gives 0, or 256 with the box ticked; 256 & 0xFF is 0, so both go on, and the bit
  // tells ImportSettings whether to take the preferences.
  if (answer < 0 || (answer & 0xFF) != 0) return;
  ImportSettings(state, answer & 256);
}

// True means that an archive was chosen and tried, not that something was imported: a count of 0
// returns true as well. False comes from a missing INI or a cancelled file dialog, before the
// cursor is changed.
bool ImportSettings(TMainState& state, bool withPrefs) {
  if (!state.Ini()) return false;
  QFileDialog dialog(QApplication::activeWindow(), Tr("Import program preferences and task files"),
                     DocumentsOr(state.Ini()->LastExpDir), Tr("Zip archives") + QStringLiteral(" (*.zip)"));
  dialog.setObjectName(QStringLiteral("ImportDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDefaultSuffix(QStringLiteral("zip"));
  dialog.selectFile(QString::fromUtf16(kSettingsZipName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QString zipName = dialog.selectedFiles().first();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The import works on a copy, so TaskFolder itself is not handed over.
  QString folder = TaskFolder;
  const int count = WithPrompter(state, [&](Prompter& p) {
    return ImportFromZip(
        zipName, withPrefs, state.Ini()->IniName(), folder, [&state] { return state.ReloadPreferences(); }, p);
  });
  // The task lists keep only task files that exist: read again once the
  // imported ones are in place.
  if (withPrefs && count > 0) state.ReloadPreferences();
  // Told after the last reload, so the window takes over the final state; this happens without
  // imported preferences too.
  if (state.Window) state.Window->SettingsApplied();
  QApplication::restoreOverrideCursor();
  return true;
}

// The first start question comes before the one about icons, and both may appear in one start.
void AskStartQuestions(TMainState& state, const TCmdValues& cmd, bool iniExisted) {
  // Asked before the session has made the open task with its prompter: the
  // preferences say their errors through one of their own meanwhile.
  TWindowPrompter own;
  // Declared after own and therefore destroyed before it, so the start parts lose their pointer
  // while the prompter still exists. Start is null when a prompter is already set, and then
  // nothing is replaced or cleared.
  struct TPromptsGuard {
    TStartParts* start;
    ~TPromptsGuard() {
      if (start) start->SetPrompts(nullptr);
    }
  } guard{state.Start() && !state.Prompts() ? state.Start() : nullptr};
  if (guard.start) guard.start->SetPrompts(&own);
  if (FirstStartQuestionDue(iniExisted, VkSettings.Directories.IniLoc, cmd)) {
    const int answer = ShowSelectDialog(
        ProgramName, Tr("The program was started for the first time on your computer.\n"
                        "Do you want to use the default program preferences\n"
                        "or import formerly exported program preferences and task files?"),
        mtConfirmation, false, {Tr("Default"), Tr("Import")}, Tr("Customize the program preferences"));
    // A negative number such as -1 has bit 256 set as well, so it must be excluded before the bits
    // are tested.
    if (answer >= 0) {
      // With Import and the box ticked the answer is 257: 257 & 0xFF is 1, so the import runs,
      // then bit 256 opens the preferences, which thus start from the imported values.
      if ((answer & 0xFF) == 1) ImportSettings(state, true);
      if (answer & 256) state.EditSettings(ppCopy);
    }
  }
  if (IconStyleQuestionDue(cmd, GetIconStyleSource()) && !ConfigFile.isEmpty()) {
    if (ConfirmDialog(Tr("Version 6.4 supports different icon styles.\nDo you want to change the default setting?"))) {
      state.EditSettings(ppView);
    } else {
      // Declining stores the style now in use. The folder is created first because the INI cannot
      // be written into a missing one.
      try {
        ForceDirectoriesXL(ExtractFileDir(ConfigFile));
        WriteIniInteger(ConfigFile, QStringLiteral("Config"), QStringLiteral("IconStyle"), GetIconStyle());
      } catch (const EStreamError&) {
        // asked again at the next start
      }
    }
  }
}
