#include "desktop/ui/window_program.h"

#include <QApplication>
#include <QByteArray>
#include <QProcess>
#include <memory>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <initializer_list>

#include "app/command_line.h"
#include "app/main_state.h"
#include "desktop/ui/settings_commands.h"
#include "desktop/session_end.h"
#include "app/single_instance.h"
#include "app/start_modes.h"
#include "desktop/start_summary.h"
#include "desktop/ui/error_list_views.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/main_form.h"
#include "desktop/ui/notify_menu.h"
#include "sched_tasks/ui/scheduler_page.h"
#include "desktop/ui/small_dialogs.h"
#include "desktop/ui/start_dialogs.h"
#include "sched_tasks/ui/program_scheduler.h"
#include "desktop/ui/tray_icon.h"
#include "desktop/ui/update_windows.h"
#include "desktop/ui/x_session.h"
#include "app/tool_tasks.h"
#include "app/vaultkeep_app.h"
#include "desktop/ui/verify_hand_over.h"
#include "backup/backup_form.h"
#include "editor/desktop_shortcut.h"
#include "editor/schedule_button.h"
#include "editor/tool_windows.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/crypt_pwd_dialog.h"
#include "editor/ui/mail_dialog.h"
#include "engine/net/ftp_connection.h"
#include "engine/net/quillpost.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "platform/session_manager.h"
#include "program/program_ini.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/run_result.h"
#include "run/run_texts.h"
#include "tools/cleanup_run.h"
#include "tools/ui/confirm_files_dialog.h"
#include "tools/ui/tool_window.h"
#include "tools/ui/tool_windows.h"
#include "tools/ui/verify_dialog.h"
#include "widgets/progress_window.h"
#include "widgets/show_message_dlg.h"
#include "widgets/show_memo.h"
#include "widgets/status_window.h"
#include "widgets/style_utils.h"
#include "widgets/svg_icons.h"
#include "widgets/window_prompter.h"

namespace {
// The offscreen platform was added as the fallback, not asked for.
bool g_offscreenFallback = false;
QString g_restartProgram;
}  // namespace

void SetRestartProgram(const QString& program) { g_restartProgram = program; }

bool DisplayAvailable() {
  for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
    if (!qEnvironmentVariableIsEmpty(name)) return true;
  return false;
}

void PrepareDisplayFallback() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  const QByteArray platforms =
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QByteArray("xcb;offscreen") : QByteArray("wayland;xcb;offscreen");
  qputenv("QT_QPA_PLATFORM", platforms);
  g_offscreenFallback = true;
}

int RunVaultkeepWithWindows(const QStringList& args, QPrinter* logPrinter) {
  if ((g_offscreenFallback && QApplication::platformName() == u"offscreen") || IsHelpRequest(args))
    return RunVaultkeep(args);
  // The status page hides the last window while its caller still waits.
  QApplication::setQuitOnLastWindowClosed(false);
  // A signal of an earlier run in this process is not this one's.
  TToolWindow::EndWithoutQuestions(false);
  TBackupEditor::EndWithoutQuestions(false);
  QApplication::setStyle(QStringLiteral("Fusion"));
  InitStyleNames();
  SetDarkStyleName(QString::fromLatin1(kDarkStyleName));
  InitConfigFile(args);  // the windows are built in the chosen language
  // Every window shows the program's icon, the notification icon's image.
  QApplication::setWindowIcon(TSVGIconItems({QStringLiteral("BIC")}).Icon(QStringLiteral("BIC")));

  // Before any window: a second start hands over to the running instance,
  // asking with the start dialog what to do with a backup task file.
  TSingleInstance instance;
  const TInstanceCheck check =
      CheckInstance(args, instance, [](const QString& caption, const QString& taskName) {
        switch (ShowStartDialog(caption, taskName, FindAutoTaskSchedule)) {
          case mrOk: return saStart;
          case mrYes: return saEdit;
          case mrNo: return saMainWindow;
          default: return saCancel;
        }
      });
  if (check.Role == TInstanceRole::End) return check.EndCode;
  if (QApplication::platformName() != u"offscreen") ShareSessionWithScheduledRuns();
  // Shown while the start sets up, unless switched off; closed by the dispatch.
  std::unique_ptr<TStartScreen> splash;
  TZeigFortschritt progress(VkSettings);
  TStatusWindow status;
  TWindowPrompter prompter;
  // A run's new encryption password is asked in the editor's password window.
  TWindowPrompter::SetNewPasswordWindow(InputNewCryptPassword);
  TErrorListViews errorList;
  // The scheduler is connected with the window; the wizard is made on first use.
  TProgramScheduler scheduler;
  // The main window, hidden until the start shows it.
  TMainState mainState;
  TBuMainForm mainForm(mainState);
  mainForm.SetScheduler(&scheduler);
  // Beside the main window the viewer stays open; without it the run's end
  // waits until the viewer is closed.
  mainState.ShowLogFile = [&mainForm](const QString& logFile) { ShowLogViewer(logFile, !mainForm.isVisible()); };
  mainState.ShowVersion = [] { ShowVersionMessage(); };
  mainState.ReloadLogView = [] {
    if (ShowTextDialog) ShowTextDialog->ReloadText();
  };
  // The update check, weekly and on request.
  TWindowUpdateViews updateViews(&progress);
  TUpdateFlow updates(updateViews);
  mainState.Updates = &updates;
  struct TUpdatesEnd {
    TMainState& state;
    ~TUpdatesEnd() { state.Updates = nullptr; }
  } updatesEnd{mainState};
  TTrayIcon trayIcon(mainState);
  mainForm.Progress = &progress;
  // The session manager asks before the session ends: the log-off slots run first.
  TSessionEnd sessionEnd(mainState);
  sessionEnd.BackupsRunning = [&progress](bool running) { progress.IdleBackup = running; };
  TGnomeSessionClient gnomeSession(ProgramName);
  TXSessionClient xSession;
  for (TSessionManagerClient* client : std::initializer_list<TSessionManagerClient*>{&gnomeSession, &xSession})
    client->QueryEnd = [&sessionEnd](QString& reason) { return sessionEnd.QueryEnd(reason); };
  // The mail sender of the option dialogs' test mails, with the program's TLS files.
  TQuillpost mailer(ProgramDir, kFtpRootCertFile, kFtpClientCertFile, kFtpClientKeyFile,
                    QString::fromLatin1(kFtpClientKeyPassword));
  struct TMailerHandOver {
    ~TMailerHandOver() { SetMailDialogProgram(nullptr, QString()); }
  } handOver;
  TRunViews views;
  views.Instance = &instance;
  views.Check = &check;
  views.StartDialog = [&mainState, &mainForm](const QString& caption, const QString& taskName) {
    return ShowStartDialog(
        caption, taskName,
        [&mainState](const QString& name, bool& active, QString& schedule) {
          const int index = mainState.AutoTaskIndexOf(name, 0);
          if (index < 0) return false;
          active = mainState.AutoTaskIsActive(index);
          schedule = mainState.GetSchedule(index);
          return true;
        },
        [&mainForm](const QString& name) { return mainForm.GetSchedIndex(name); });
  };
  views.ErrorList = &errorList;
  views.Main = &mainState;
  views.IniStart = [&mainForm, &mainState](TProgramIniStart& start) {
    mainForm.SetDesignedPos(start);
    mainState.IniStart = start;
  };
  mainState.Preferences = RunPreferencesDialog;
  views.Prompts = &prompter;
  // The tool windows run and show the task files of their kind; they go
  // before the windows they use.
  struct TSharedWindowsEnd {
    ~TSharedWindowsEnd() {
      ScheduleTaskWindow = nullptr;
      EditScheduledTaskWindow = nullptr;
      FreeConfirmFiles();
      FreeShowTextDialog();
    }
  } sharedWindowsEnd;
  TToolWindows toolWindows;
  // Their "Scheduled tasks" button puts the saved task file in a schedule.
  toolWindows.OnMade = [&scheduler](TTaskKind kind, TToolWindow& window) { scheduler.BindToolWindow(window, kind); };
  views.Tools = [&toolWindows](TToolTasks& tools) {
    for (TTaskKind kind : kToolKinds) {
      auto window = [&toolWindows, &tools, kind]() -> TToolWindow& {
        return toolWindows.Window(kind, tools.Form(), tools.IniName());
      };
      TToolKindOps& ops = tools.Ops(kind);
      ops.Start = [window](const QString& file, int wtDel, int selAction, TInteraction ia) {
        return window().StartTask(file, wtDel, selAction, ia);
      };
      ops.Edit = [window](const QString& file) { return window().EditTask(file); };
      ops.New = [window](const QString& buTask) { return window().NewTask(buTask); };
      ops.ResetPosition = [&toolWindows, kind] { toolWindows.ResetPosition(kind); };
      ops.SaveSettings = [&toolWindows, kind] { toolWindows.SaveSettings(kind); };
    }
  };
  // The task editor on the start's open task.
  views.Editor = [&mainState, &mainForm](TBackupForm& form) -> std::unique_ptr<TaskEditor> {
    auto editor = std::make_unique<TBackupEditor>(form, form.TaskList, &mainForm);
    editor->MainMinimized = [&mainForm] { return mainForm.isMinimized(); };
    editor->Slots = &mainState;
    editor->AutoBackups = [&mainState] { return mainState.Ini ? ShortcutAutoTasks(mainState.Ini->AutoTasks) : QString(); };
    editor->AddBackupTask = [&mainState](const QString& fileName) { mainState.AddBackupTask(fileName); };
    editor->StartBackup = [&form] { form.StartDirectBackup(QString()); };
    editor->VerifyBackup = [&form] { VerifyTaskBackup(form, GetUserDocumentsDir()); };
    editor->RunLog = &form.Log;
    editor->LogLine = [&form](const QString& line) {
      ProgramLog(form, QString(), QStringLiteral("  *** ") + DateTimeToStr(Now()) + QStringLiteral(" - ") + line);
    };
    editor->SchedulerAvailable = [&mainForm] { return mainForm.TaskSchedulerAvailable; };
    editor->ShowVersion = [&mainState] { mainState.ShowVersionInfo(); };
    editor->TimeSchedule = [&mainState, &form](QPoint pos) {
      return form.Prompts && sbAutoClick(mainState, *form.Prompts, form.ActTaskName, pos,
                                         [&form] { return form.EditStatus == esSaved; });
    };
    return editor;
  };
  views.Progress = &progress;
  views.Status = &status;
  views.PrintLog = [logPrinter](const QString& fileName, const TPrinterSettings& settings) {
    PrintTextFile(fileName, settings, 0, logPrinter);
  };
  QStringList restartArgs;
  views.Prepare = [&progress, &mainForm, &mainState, &mailer, &splash, &check, &restartArgs, &updates](
                      const QString& iniName, const TCmdValues& cmd) {
    // Taken before anything of this start writes the program INI.
    const bool iniExisted = FileExists(iniName);
    updates.Init(ConfigFile, cmd.UpdateCheck, cmd.IsPortable, cmd.StartTask);
    updates.Quiet = IsQuietMode(cmd.InterActiveMode);
    if (VkSettings.Directories.IniLoc == ilCommand) restartArgs = {QStringLiteral("-ini:") + iniName};
    SetMailDialogProgram(&mailer, iniName);
    // "-dark" chooses the dark look; else the preference lets the desktop's choice decide.
    if (cmd.UseDarkMode)
      ApplyDarkMode(true);
    else if (VkSettings.ViewSettings.DarkMode)
      FollowWindowsDarkMode();
    progress.WriteVersion(ProgramNameVersion(3), UserNameText());
    progress.LoadFromIni(iniName);
    progress.VkInstance = int(cmd.VkInstance);
    if (cmd.ResetForm) {
      progress.ResetPosition();
      progress.ResetSize();
    }
    mainForm.InitProgram();
    AskStartQuestions(mainState, cmd, iniExisted);
    if (!SplashSwitchedOff(cmd, VkSettings.StartSettings.NoSplashScreen)) {
      splash = std::make_unique<TStartScreen>();
      splash->ShowMsg(ProgramNameVersion(3), MakerText(),
                      check.StartFlags & sfBatch ? Tr("Starting batch processing") : Tr("Starting Vaultkeep"));
    }
  };
  views.Dispatching = [&splash, &toolWindows](const TCmdValues& cmd) {
    splash.reset();
    toolWindows.NoWindows = IsQuietMode(cmd.InterActiveMode);
  };
  // After a signal nothing waits for a click: the open page and every
  // message window, also those the run's clean-up still opens, close.
  QTimer closer;
  closer.setInterval(50);
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  views.OnSignal = [&progress, &closer] {
    progress.EndWaits();
    TToolWindow::EndWithoutQuestions();
    TBackupEditor::EndWithoutQuestions();
    if (!closer.isActive()) closer.start();
  };
  // The task editor's "Verify backup ..." opens the verify window on the run form.
  VerifyBackupDirWindow = [&mainState, &toolWindows](const QString& buTask, const QString& source,
                                                     const QString& base, const QString& dest,
                                                     const QString& driveId, int destMode, bool unCompress) {
    if (!mainState.Form || !mainState.Ini) return QString();
    return toolWindows.Verify(*mainState.Form, mainState.Ini->IniName())
        .VerifyDir(buTask, source, base, dest, driveId, destMode, unCompress);
  };
  VerifyBackupFtpWindow = [&mainState, &toolWindows](const TFtpParams& ftpPar, const QString& buTask,
                                                     const QString& dest, const QString& driveId) {
    if (!mainState.Form || !mainState.Ini) return QString();
    return toolWindows.Verify(*mainState.Form, mainState.Ini->IniName()).VerifyFTP(ftpPar, buTask, dest, driveId);
  };
  // The task editor's scheduler commands run the program's wizard.
  ScheduleTaskWindow = [&scheduler](TEditStatus status, const std::function<int()>& querySaveChanges,
                                    const std::function<QString()>& taskFile) {
    return scheduler.ScheduleEditorTask(status, querySaveChanges, taskFile);
  };
  EditScheduledTaskWindow = [&scheduler](const QString& taskFile) { scheduler.EditEditorSchedule(taskFile); };
  DeleteBackupDirTree = DeleteFolderBelow;
  const int exitCode = RunVaultkeep(args, views);
  DeleteBackupDirTree = nullptr;
  mainForm.SetScheduler(nullptr);
  VerifyBackupDirWindow = nullptr;
  VerifyBackupFtpWindow = nullptr;
  if (mainState.RestartWanted) {
    // Started while this instance still held the lock, it would hand itself over to it.
    instance.Release();
    const QString program =
        g_restartProgram.isEmpty() ? QCoreApplication::applicationFilePath() : g_restartProgram;
    if (!QProcess::startDetached(program, restartArgs)) {
      ErrorDialog(Tr("The program could not be started again: %1").arg(program));
      return exitCode == ecSuccess ? int(ecErrors) : exitCode;
    }
  }
  return exitCode;
}
