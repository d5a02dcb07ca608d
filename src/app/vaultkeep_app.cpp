#include "app/vaultkeep_app.h"

#include <QString>
#include <cstdio>

#include "app/headless_views.h"
#include "app/run_args.h"
#include "app/signal_cancel.h"
#include "backup/backup_form.h"
#include "backup/program_folders.h"
#include "backup/program_values.h"
#include "backup/run_result.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "foundation/path_utils.h"
#include "platform/event_log.h"

void InitProgramValues() {
  QString appData, documents, programs;
  GetProgramFolders(appData, documents, programs);
  ReadIniPathFromRegistry(appData, IniDir);
  IniDir = AddTrailingDelimiter(IniDir);
  TaskFolder = AddTrailingDelimiter(documents);
  QString logDir;
  GetLogDir(logDir);
  ForceDirOrDefault(logDir, IniDir, logDir);
  DefaultLogFile = AddTrailingDelimiter(logDir) + QStringLiteral("vaultkeep.log");
  GetTempWorkDir(DefaultTempDir);
  WorkTempDir = DefaultTempDir;
  InitLocaleFormats();
  EventSourceRegistered = IsEventSourceRegistered(QStringLiteral("Vaultkeep"));
}

int RunVaultkeep(const QStringList& args) {
  const TRunArgs cmd = ParseRunArgs(args);
  if (!cmd.Error.isEmpty() || !cmd.Force || cmd.Tasks.isEmpty()) {
    const QString text = !cmd.Error.isEmpty() ? cmd.Error
                         : !cmd.Force        ? QStringLiteral("Only batch runs (-force) work without windows")
                                             : QStringLiteral("No task file given");
    std::fprintf(stderr, "vaultkeep: %s\n", text.toLocal8Bit().constData());
    return ecErrors;
  }

  InitProgramValues();
  TSignalCancel host;
  RunHost::setCurrent(&host);

  THeadlessPrompter prompter;
  THeadlessProgressView progress;
  THeadlessMainServices main;
  int exitCode = ecSuccess;
  {
    TBackupForm form;
    host.SetControl(&form.Copy);
    form.Prompts = &prompter;
    form.ProgressWindow = &progress;
    form.Main = &main;
    form.Copy.Progress = &progress;
    form.Log.CmdProtMode = cmd.LogMode;
    main.SetExitCode(ecSuccess, 0);
    for (const QString& task : cmd.Tasks) {
      QString path;
      ExpandTaskPath(task, QStringLiteral(".buj"), path);
      form.Copy.BuStatus = bsOK;
      form.DoBackupJob(0, cmd.Interaction, tpNormal, path);
      host.pump();
      if (form.Copy.BuStatus == bsCancelAll || host.Received()) break;
    }
    exitCode = host.Received() ? int(ecCanceled) : ProgramExitCode;
    host.SetControl(nullptr);
  }
  RunHost::setCurrent(nullptr);
  return exitCode;
}
