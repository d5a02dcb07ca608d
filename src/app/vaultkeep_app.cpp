#include "app/vaultkeep_app.h"

#include <QString>
#include <algorithm>
#include <cstdio>

#include "app/command_line.h"
#include "app/desktop_program.h"
#include "app/ini_location.h"
#include "app/single_instance.h"
#include "app/start_modes.h"
#include "app/start_session.h"
#include "app/tool_pane.h"
#include "engine/core/prompter.h"
#include "foundation/language.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/program_identity.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/event_log.h"
#include "platform/posix_file.h"
#include "platform/volumes.h"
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

// A start refused before it began, said on standard error already: with
// windows also in the error window a refused task file gets, unless the
// start is quiet; it stays until clicked when the start waits for the user,
// else for the final page's time (the command line's: the settings are not
// read).
void ShowRefusal(const TRunViews& views, const TCmdValues& cmd, const QString& text) {
  if (!views.Prompts || cmd.InterActiveMode == iaQuiet) return;
  const bool waits = StartModeOf(cmd) == TStartMode::Interactive || cmd.InterActiveMode == iaPrompt ||
                     cmd.InterActiveMode == iaErrorPrompt;
  constexpr int kFinalPageSeconds = 5;
  views.Prompts->ShowError(text, waits ? 0 : cmd.Wt >= 0 ? int(std::min<int64_t>(cmd.Wt, 3600)) : kFinalPageSeconds);
}

// Without windows there is no start dialog: a second start's task file goes
// to the running instance.
TStartAnswer HandOver(const QString&, const QString&) { return saMainWindow; }

}  // namespace

QString CmdDir(const QString& dir, const QString& base) {
  if (dir.isEmpty()) return {};
  const QString expanded = ReplaceFolderPlaceholders(dir);
  return AddTrailingDelimiter(IsAbsolutePath(expanded) ? expanded : ExpandRelativePath(base, expanded));
}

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
  const QStringList errors = ParseCommandLine(args, IniDir, cmd, ProgramName);
  for (const QString& error : errors) PrintError(error);
  if (!cmd.NotUnderstood.isEmpty()) PrintError(NotUnderstoodText(cmd.NotUnderstood));
  // Without a refused option file's lines the start would do something else
  // than it was told: it does nothing.
  if (!cmd.Refused.isEmpty()) {
    ShowRefusal(views, cmd, errors.join(QStringLiteral("\r\n")));
    return ecErrors;
  }
  // A settings file names the folders of logs, temporary files and tasks: as
  // root it is used only when an option file would be.
  if (!cmd.IniName.isEmpty() && !TrustsOtherUsers(args)) {
    TIniLoc loc = ilNormal;
    const QString ini = ProgramIniName(cmd.IniName, IniDir, appData, ProgramName, loc);
    const QString reason = UntrustedFileReason(FileExists(ini) ? ini : ExtractFileDir(ini), Tr("Settings file"));
    if (!reason.isEmpty()) {
      PrintError(reason);
      ShowRefusal(views, cmd, reason);
      return ecErrors;
    }
  }
  if (TDesktopProgram* main = views.Main; main && check.Role == TInstanceRole::First) {
    instance.SetShowHandler([main] { main->ShowRequested(); });
    instance.SetForwardTaskHandler(
        [main](bool mainWindow, const QString& name) { return main->OpenForwardedTask(mainWindow, name); });
  }
  TStartSession session(std::move(cmd), appData, views);
  return session.Run(check.Role == TInstanceRole::RunSelf);
}
