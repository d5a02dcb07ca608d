#pragma once
// The program, without windows unless its caller hands over views. A plain
// start is the one guarded instance of the user or hands over to it (see
// single_instance.h); every start sets the program-wide values and the run
// engine's command-line values, then the start dispatch (start_modes.h)
// decides what it does and how it ends. SIGINT
// cancels the running task, SIGTERM cancels all; either ends with the cancel
// code after the run's clean-up. Needs a QCoreApplication; main thread.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/single_instance.h"
#include "engine/core/modal_result.h"
#include "task/task_editor.h"

class ProgressView;
class Prompter;
class StatusView;
class TBackupForm;
class TDesktopProgram;
class TProgramIni;
class TRunLogViews;
class TToolTasks;
struct TCmdValues;
struct TProgramIniStart;
struct TPrinterSettings;

// The views of the runs of a start: the window program's windows. The runs
// keep the headless views when Progress is nullptr or the command line asks
// for quiet runs (-prompt:quiet).
struct TRunViews {
  Prompter* Prompts = nullptr;
  ProgressView* Progress = nullptr;
  StatusView* Status = nullptr;
  // The live error list of tasks that ask for it; kept headless with the others.
  TRunLogViews* ErrorList = nullptr;
  // Prints a run's log without showing it, with the printer settings of the
  // program INI (section "Printer"), quiet runs too; empty: runs do not print.
  std::function<void(const QString& fileName, const TPrinterSettings& settings)> PrintLog;
  // Called once the preferences are read, before the first run: the windows
  // take the style and the user name, and their places from the program INI
  // IniName (with Cmd's reset: their default places), and write them back
  // there when they close.
  std::function<void(const QString& iniName, const TCmdValues& cmd)> Prepare;
  // Called on the main thread when SIGINT or SIGTERM arrives, also while a
  // window waits: nothing may wait for the user any more.
  std::function<void()> OnSignal;
  // The main window's state: the runs' main services, the receiver of a
  // second start's requests; an interactive start shows the window. It
  // reaches the program INI and the prompter only during RunVaultkeep.
  TDesktopProgram* Main = nullptr;
  // Adds what the windows know to the values the program INI is read with
  // (the main window's designed size).
  std::function<void(TProgramIniStart& start)> IniStart;
  // Hands the windows' procedures to the restore, verify and clean-up task
  // files of the start (its form and program INI set), before the first run.
  std::function<void(TToolTasks& tools)> Tools;
  // Makes the task editor on the start's open task, which outlives it; the
  // start reads the editor's settings from the program INI and makes it the
  // editor of the form and of the main window.
  std::function<std::unique_ptr<TaskEditor>(TBackupForm& form)> Editor;
  // The single-instance check the windows made before they were built, and
  // the instance it took, held until the start ends. nullptr: RunVaultkeep
  // checks, and a second start hands its backup task file over for the
  // running instance's main window.
  TSingleInstance* Instance = nullptr;
  const TInstanceCheck* Check = nullptr;
  // The start dialog of an interactive start naming a backup task file; see
  // TStartContext::StartDialog.
  std::function<TModalResult(const QString& caption, const QString& taskName)> StartDialog;
  // Called once the set-up is done, right before the start's dispatch.
  std::function<void(const TCmdValues& cmd)> Dispatching;
};

int RunVaultkeep(const QStringList& args, const TRunViews& views = {});

// The single-instance check of a start (see single_instance.h), made before
// any window is built: Choose answers a second start's backup task file.
// Why the instance is unguarded, or why a task file was not handed over, is
// said on standard error.
TInstanceCheck CheckInstance(const QStringList& args, TSingleInstance& instance,
                             const TSingleInstance::TStartChooser& choose);

// A folder of the command line with its placeholders replaced, absolute
// against Base when relative, with a trailing "/"; empty when not given.
QString CmdDir(const QString& dir, const QString& base);

// IniDir, the folder of the program INI, where option files are looked for
// too. AppDataDir: the program's configuration folder.
void InitIniDir(QString& appDataDir);
// ConfigFile as the language set-up places it: ProgramName + ".cfg" in the
// stored configuration folder, moved by Args' "-ini" or "-portable"; then the
// texts switch to the language of Args' "-lang", else of the configuration
// file, else of the environment. Call before any window is built.
void InitConfigFile(const QStringList& args);
// The program-wide values of a start, after InitIniDir and InitConfigFile:
// the update settings of the configuration file, then the program INI into
// VkSettings and ProgramIni (task folder, default log file beside the INI or
// in the preferred log folder, work folder: each as the command line gives
// it, else as the INI says, else the default), locale formats, event source.
// Returns the program INI's name.
QString InitProgramValues(const TCmdValues& cmd, const QString& appDataDir, TProgramIni& programIni,
                          const std::function<void(TProgramIniStart&)>& iniStart = {});
