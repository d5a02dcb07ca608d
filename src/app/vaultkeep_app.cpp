#include "app/vaultkeep_app.h"

#include <QScopeGuard>
#include <QString>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "app/command_line.h"
#include "app/headless_views.h"
#include "app/ini_location.h"
#include "app/desktop_program.h"
#include "app/signal_cancel.h"
#include "app/single_instance.h"
#include "app/start_modes.h"
#include "app/terminal_prompter.h"
#include "app/tool_pane.h"
#include "app/tool_tasks.h"
#include "backup/backup_form.h"
#include "backup/backup_run.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "foundation/language.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/program_identity.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/event_log.h"
#include "platform/posix_file.h"
#include "platform/volumes.h"
#include "program/printer_settings.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "program/update_settings.h"
#include "program/vk_settings.h"
#include "run/root_trust.h"
#include "run/run_result.h"
#include "task/task_kinds.h"

namespace {

void PrintError(const QString& text) {
  QString line = text;
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  std::fprintf(stderr, "vaultkeep: %s\n", line.toLocal8Bit().constData());
}

// A folder of the command line with its placeholders replaced, absolute
// against Base when relative, with a trailing "/"; empty when not given.
QString CmdDir(const QString& dir, const QString& base) {
  if (dir.isEmpty()) return {};
  const QString expanded = ReplaceFolderPlaceholders(dir);
  return AddTrailingDelimiter(IsAbsolutePath(expanded) ? expanded : ExpandRelativePath(base, expanded));
}

int ClampToInt(int64_t value) { return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// Without windows there is no start dialog: a second start's task file goes
// to the running instance.
TStartAnswer HandOver(const QString&, const QString&) { return saMainWindow; }

}  // namespace

void InitIniDir(QString& appDataDir) {
  QString documents, programs;
  GetProgramFolders(appDataDir, documents, programs);
  TIniLoc loc = ilNormal;
  IniDir = ProgramIniDir(appDataDir, ProgramDir, IsUsbDrive(ProgramDir), loc);
}

void InitConfigFile(const QStringList& args) {
  QString dir;
  ReadIniPathFromRegistry(QString::fromUtf16(kProgramFolderName) + u'/', dir);
  if (!IsRootedPath(dir)) dir = AddTrailingDelimiter(GetAppDataDir()) + dir;
  ConfigFile = AddTrailingDelimiter(dir) + ProgramName + QStringLiteral(".cfg");
  TLangCodeString lang;
  GetStartupLanguage(args, lang);
  UseLanguage(lang);
}

QString InitProgramValues(const TCmdValues& cmd, const QString& appDataDir, TProgramIni& programIni,
                          const std::function<void(TProgramIniStart&)>& iniStart) {
  TIniLoc loc = ilNormal;
  const QString iniName = ProgramIniName(cmd.IniName, IniDir, appDataDir, ProgramName, loc);
  QString appData, documents, programs;
  GetProgramFolders(appData, documents, programs);

  TProgramIniStart start;
  start.CmdTaskDir = CmdDir(cmd.DirName, AddTrailingDelimiter(GetCurrentDir()));
  if (!cmd.LDir.isEmpty()) start.CmdLogDir = ReplaceFolderPlaceholders(cmd.LDir);
  if (!cmd.TDir.isEmpty()) start.CmdTempDir = ReplaceFolderPlaceholders(cmd.TDir);
  // An INI of the command line far from the usual folder keeps its logs beside itself.
  if (start.CmdLogDir.isEmpty() && loc == ilCommand && CommonPath(ExtractFilePath(iniName), IniDir).size() <= 1)
    start.CmdLogDir = ExtractFilePath(iniName);
  start.DefTaskDir = DefaultTaskDir(documents);
  start.DocumentsDir = documents;
  start.OldIniName = AddTrailingDelimiter(ProgramDir) + ProgramName + QStringLiteral(".ini");
  start.ResetPos = cmd.ResetForm;
  if (iniStart) iniStart(start);

  // Factory values first: a key the INI lacks keeps its default.
  InitDefaultSettings(VkSettings, start.DefTaskDir);
  TUpdateSettings update;
  LoadUpdateSettings(ConfigFile, VkSettings, update);
  programIni.LoadFromIni(iniName, start);
  if (!programIni.ReadError.isEmpty())
    PrintError(Tr("Program settings \"%1\" not read: %2").arg(iniName, programIni.ReadError));
  VkSettings.Directories.IniLoc = loc;
  VkSettings.ViewSettings.DarkMode = ReadDarkMode(ConfigFile);
  InitLocaleFormats();
  LogonUserName = GetLogonUserName();
  StartApp = cmd.StartApp;
  EventSourceRegistered = IsEventSourceRegistered(QStringLiteral("Vaultkeep"));
  return iniName;
}

TInstanceCheck CheckInstance(const QStringList& args, TSingleInstance& instance,
                             const TSingleInstance::TStartChooser& choose) {
  QString appData;
  InitIniDir(appData);
  // A second start's task name means what it would mean to a first start.
  const auto resolve = [&args, &appData](const QString& name) {
    TCmdValues cmd;
    ParseCommandLine(args, IniDir, cmd, ProgramName);
    TProgramIni ini(VkSettings);
    InitProgramValues(cmd, appData, ini, {});
    TTaskKind kind;
    QString path;
    ExpandTaskPath(name, ToolKindOfFile(name, kind) ? TaskFileExt(kind)
                                                    : TaskFileExt(tkBackup),
                   path);
    return path;
  };
  const TInstanceCheck check = instance.Check(args, ProductVersionCaption(), choose, resolve);
  if (!check.Error.isEmpty()) PrintError(check.Error);
  if (check.Role == TInstanceRole::End && !check.EndError.isEmpty()) PrintError(TerminalText(check.EndError));
  return check;
}

int RunVaultkeep(const QStringList& args, const TRunViews& views) {
  // The language comes first: everything the start says is in it.
  QString appData;
  InitIniDir(appData);
  InitConfigFile(args);
  if (IsHelpRequest(args)) {
    std::fputs(CommandLineHelp().toLocal8Bit().constData(), stdout);
    return ecSuccess;
  }
  // A plain start while another runs hands over to it and ends; batch starts
  // run beside it. The windows made the check before they were built.
  TSingleInstance ownInstance;
  TSingleInstance& instance = views.Instance ? *views.Instance : ownInstance;
  const TInstanceCheck check = views.Check ? *views.Check : CheckInstance(args, instance, HandOver);
  if (check.Role == TInstanceRole::End) return check.EndCode;

  TCmdValues cmd;
  for (const QString& missing : ParseCommandLine(args, IniDir, cmd, ProgramName)) PrintError(missing);
  if (!cmd.NotUnderstood.isEmpty()) PrintError(NotUnderstoodText(cmd.NotUnderstood));
  // Without a refused option file's lines the start would do something else
  // than it was told: it does nothing.
  if (!cmd.Refused.isEmpty()) return ecErrors;
  const bool runSelf = check.Role == TInstanceRole::RunSelf;
  if (views.Main && check.Role == TInstanceRole::First) {
    TDesktopProgram* main = views.Main;
    instance.SetShowHandler([main] { main->ShowRequested(); });
    instance.SetForwardTaskHandler(
        [main](bool mainWindow, const QString& name) { return main->OpenForwardedTask(mainWindow, name); });
  }

  TProgramIni programIni(VkSettings);
  const QString iniName = InitProgramValues(cmd, appData, programIni, views.IniStart);
  if (views.Main) views.Main->Ini = &programIni;
  // The windows outlive this INI: they must not reach it once it is gone.
  const auto releaseIni = qScopeGuard([&views] {
    if (views.Main) views.Main->Ini = nullptr;
  });
  // Before the start's questions, so that a signal ends them as it ends the windows.
  TSignalCancel host;
  host.OnSignal = views.OnSignal;
  RunHost::setCurrent(&host);
  if (views.Prepare) views.Prepare(iniName, cmd);

  // Without windows a terminal is still asked for a backup's password,
  // never in a quiet start.
  THeadlessPrompter headlessPrompter;
  TTerminalPrompter terminalPrompter;
  THeadlessPrompter& prompter =
      !IsQuietMode(cmd.InterActiveMode) && TTerminalPrompter::Usable() ? terminalPrompter : headlessPrompter;
  THeadlessProgressView progress(VkSettings.LogSettings);
  THeadlessMainServices headlessMain;
  THeadlessMainServices& main = views.Main ? *views.Main : headlessMain;
  main.AutoTasks = &programIni.AutoTasks;
  int exitCode = ecSuccess;
  {
    TBackupForm form(VkSettings);
    host.SetControl(&form.Copy);
    const bool windows = views.Progress && cmd.InterActiveMode != iaQuiet;
    form.Prompts = windows && views.Prompts ? views.Prompts : &prompter;
    form.ProgressWindow = windows ? views.Progress : &progress;
    form.StatusWindow = windows ? views.Status : nullptr;
    form.Main = &main;
    form.Copy.Progress = form.ProgressWindow;
    if (windows && views.ErrorList) form.Log.SetViews(views.ErrorList);
    if (views.PrintLog) {
      form.Log.PrintLog = [&views, &iniName](const QString& fileName) {
        TPrinterSettings settings;
        InitPrinterSettings(settings);
        LoadPrinterSettings(iniName, QStringLiteral("Printer"), settings);
        views.PrintLog(fileName, settings);
      };
    }
    // The command line's values for every run of this start.
    SetTrustOtherUsers(cmd.TrustOthers);
    form.Log.CmdProtMode = cmd.Pm < 0 ? -1 : ClampToInt(cmd.Pm);
    form.CmdZip = cmd.AltZip.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) ? cmd.AltZip.chopped(4)
                                                                                   : cmd.AltZip;
    form.CmdTmPeriod = cmd.tp;
    if (windows && views.Prompts) form.AskTimeSlot = TimeSlotQuestion(*views.Prompts);
    if (!cmd.SubDir.isEmpty()) form.BuDir = cmd.SubDir;
    form.ReplSourceDir = cmd.SDir;
    form.CmdAltUser = {cmd.User, cmd.Pwd};
    if (cmd.BuM > 0) form.SpecMode = cmd.BuM;
    form.AutoWaitTime = VkSettings.ViewSettings.AutoWaitTime;
    if (cmd.Wt >= 0) form.AutoWaitTime = ClampToInt(cmd.Wt);
    form.SizeProgress = VkSettings.ViewSettings.SizeProgress;
    form.RunBackup = [&form](int nr, const QString& name, TInteraction ia) { return RunBackupTask(form, nr, name, ia); };
    if (views.Main) {
      views.Main->Prompts = form.Prompts;
      views.Main->Form = &form;
      views.Main->InterActiveMode = cmd.InterActiveMode;
      views.Main->BuThPr = cmd.BuThPr;
      views.Main->NoAutoMenu = cmd.NoAutoMenu;
    }
    // The editor goes before the form it shows.
    std::unique_ptr<TaskEditor> editor = views.Editor ? views.Editor(form) : nullptr;
    if (editor) {
      editor->LoadSettings(iniName);
      if (cmd.ResetForm) {
        editor->SetDefaultPos();
        editor->SetDefaultSize();
      }
      form.Editor = editor.get();
      if (views.Main) views.Main->Editor = editor.get();
    }
    TToolTasks tools(form, iniName);
    for (TTaskKind kind : kToolKinds)
      ExpandTaskPath(ToolList(programIni, kind).LastFile, TaskFileExt(kind),
                     tools.Current[kind]);
    if (views.Tools) views.Tools(tools);
    if (views.Main) views.Main->Tools = &tools;
    TStartContext start;
    start.Cmd = &cmd;
    start.Form = &form;
    start.Host = &host;
    start.Ini = &programIni;
    start.IniName = iniName;
    start.CmdLogDir = CmdDir(cmd.LDir, TaskFolder);
    start.RunSelf = runSelf;
    start.Windows = windows;
    start.PrintSummary = !windows;
    start.Main = views.Main;
    start.Tools = &tools;
    start.StartDialog = views.StartDialog;
    if (views.Dispatching) views.Dispatching(cmd);
    exitCode = DispatchStart(start);
    // The tool windows keep their settings until the program ends.
    tools.SaveSettings();
    host.SetControl(nullptr);
    if (views.Main) {
      views.Main->Prompts = nullptr;
      views.Main->Form = nullptr;
      views.Main->Tools = nullptr;
      views.Main->Editor = nullptr;
    }
  }
  RunHost::setCurrent(nullptr);
  if (views.Main) {
    views.Main->Ini = nullptr;
    views.Main->AutoTasks = nullptr;
  }
  return exitCode;
}
