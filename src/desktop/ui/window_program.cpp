#include "desktop/ui/window_program.h"

#include <QApplication>
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <initializer_list>
#include <memory>
#include <utility>

#include "app/command_line.h"
#include "desktop/main_state.h"
#include "app/single_instance.h"
#include "app/start_modes.h"
#include "app/tool_tasks.h"
#include "app/vaultkeep_app.h"
#include "backup/backup_form.h"
#include "desktop/session_end.h"
#include "desktop/start_summary.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/error_list_views.h"
#include "desktop/ui/main_form.h"
#include "desktop/ui/notify_menu.h"
#include "desktop/ui/prefs_dialog.h"
#include "desktop/ui/program_windows.h"
#include "desktop/ui/settings_commands.h"
#include "desktop/ui/small_dialogs.h"
#include "desktop/ui/start_dialogs.h"
#include "desktop/ui/tray_icon.h"
#include "desktop/ui/update_windows.h"
#include "desktop/ui/x_session.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/crypt_pwd_dialog.h"
#include "editor/ui/log_viewer.h"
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
#include "tools/ui/tool_window.h"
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

// The look every window of the start shares, in the chosen language.
void PrepareLook(const QStringList& args) {
  QApplication::setStyle(QStringLiteral("Fusion"));
  InitStyleNames();
  SetDarkStyleName(QString::fromLatin1(kDarkStyleName));
  InitConfigFile(args);  // the windows are built in the chosen language
  // Every window shows the program's icon, the notification icon's image.
  QApplication::setWindowIcon(TSVGIconItems({QStringLiteral("BIC")}).Icon(QStringLiteral("BIC")));
}

// A second start asks with the start dialog what to do with a backup task file.
TStartAnswer AskSecondStart(const QString& caption, const QString& taskName) {
  switch (ShowStartDialog(caption, taskName, FindAutoTaskSchedule)) {
    case mrOk: return saStart;
    case mrYes: return saEdit;
    case mrNo: return saMainWindow;
    default: return saCancel;
  }
}

// The windows of one start and the views they hand to it: made before the
// start and gone after it.
class TWindowStart {
 public:
  TWindowStart(TSingleInstance& instance, const TInstanceCheck& check, QPrinter* logPrinter, TPrinterSource printers);
  ~TWindowStart();
  TWindowStart(const TWindowStart&) = delete;
  TWindowStart& operator=(const TWindowStart&) = delete;

  int Run(const QStringList& args) { return RunVaultkeep(args, views_); }
  bool RestartWanted() const { return mainState_.RestartWanted; }
  const QStringList& RestartArgs() const { return restartArgs_; }

 private:
  void BindMainState();
  void BindSessionEnd();
  TModalResult ShowStart(const QString& caption, const QString& taskName);
  void Prepare(const QString& iniName, const TCmdValues& cmd);
  std::unique_ptr<TaskEditor> MakeEditor(TBackupForm& form);
  void EndBySignal();

  const TInstanceCheck& check_;
  const TPrinterSource printers_;
  // Shown while the start sets up, unless switched off; closed by the dispatch.
  std::unique_ptr<TStartScreen> splash_;
  TZeigFortschritt progress_{VkSettings};
  TStatusWindow status_;
  TWindowPrompter prompter_;
  TErrorListViews errorList_;
  TMainState mainState_;
  // The program-wide windows: made before the main window, whose pages ask
  // them from the start, and gone after it, so a page never asks a window
  // that has gone. They look the main window up on each request.
  TProgramWindows windows_{mainState_};
  // The main window, hidden until the start shows it.
  TBuMainForm mainForm_{mainState_, &windows_};
  TWindowUpdateViews updateViews_{&progress_};
  TUpdateFlow updates_{updateViews_};
  TTrayIcon trayIcon_{mainState_};
  TSessionEnd sessionEnd_{mainState_};
  TGnomeSessionClient gnomeSession_{ProgramName};
  TXSessionClient xSession_;
  // After a signal nothing waits for a click: the open page and every
  // message window, also those the run's clean-up still opens, close.
  QTimer closer_;
  QStringList restartArgs_;
  TRunViews views_;
};

TWindowStart::TWindowStart(TSingleInstance& instance, const TInstanceCheck& check, QPrinter* logPrinter,
                           TPrinterSource printers)
    : check_(check), printers_(printers ? std::move(printers) : TPrinterSource(SystemPrinters)) {
  // A run's new encryption password is asked in the editor's password window.
  TWindowPrompter::SetNewPasswordWindow(InputNewCryptPassword);
  mainForm_.SetScheduler(&windows_.Scheduler());
  mainForm_.Progress = &progress_;
  mainForm_.Printers = printers_;
  BindMainState();
  BindSessionEnd();
  closer_.setInterval(50);
  QObject::connect(&closer_, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  views_.Instance = &instance;
  views_.Check = &check;
  views_.StartDialog = [this](const QString& caption, const QString& taskName) { return ShowStart(caption, taskName); };
  views_.ErrorList = &errorList_;
  views_.Main = &mainState_;
  views_.IniStart = [this](TProgramIniStart& start) {
    mainForm_.SetDesignedPos(start);
    mainState_.IniStart = start;
  };
  views_.Prompts = &prompter_;
  views_.Tools = [this](TToolTasks& tools) { windows_.BindTools(tools); };
  views_.Editor = [this](TBackupForm& form) { return MakeEditor(form); };
  views_.Progress = &progress_;
  views_.Status = &status_;
  views_.PrintLog = [logPrinter](const QString& fileName, const TPrinterSettings& settings) {
    PrintTextFile(fileName, settings, 0, logPrinter);
  };
  views_.Prepare = [this](const QString& iniName, const TCmdValues& cmd) { Prepare(iniName, cmd); };
  views_.Dispatching = [this](const TCmdValues& cmd) {
    splash_.reset();
    windows_.SetQuiet(IsQuietMode(cmd.InterActiveMode));
  };
  views_.OnSignal = [this] { EndBySignal(); };
}

TWindowStart::~TWindowStart() {
  mainForm_.SetScheduler(nullptr);
  mainState_.Updates = nullptr;
}

void TWindowStart::BindMainState() {
  // Beside the main window the viewer stays open; without it the run's end
  // waits until the viewer is closed.
  mainState_.ShowLogFile = [this](const QString& logFile) {
    ShowLogViewer(windows_.Viewer(), logFile, !mainForm_.isVisible());
  };
  mainState_.ShowVersion = [] { ShowVersionMessage(); };
  mainState_.ReloadLogView = [this] { windows_.Viewer().Reload(); };
  // The update check, weekly and on request.
  mainState_.Updates = &updates_;
  mainState_.Preferences = [this](int page, TSettingsEdit& edit) {
    return RunPreferencesDialog(page, edit, printers_().Names);
  };
}

// The session manager asks before the session ends: the log-off slots run first.
void TWindowStart::BindSessionEnd() {
  sessionEnd_.BackupsRunning = [this](bool running) { progress_.IdleBackup = running; };
  for (TSessionManagerClient* client : std::initializer_list<TSessionManagerClient*>{&gnomeSession_, &xSession_})
    client->QueryEnd = [this](QString& reason) { return sessionEnd_.QueryEnd(reason); };
}

TModalResult TWindowStart::ShowStart(const QString& caption, const QString& taskName) {
  return ShowStartDialog(
      caption, taskName,
      [this](const QString& name, bool& active, QString& schedule) {
        const int index = mainState_.AutoTaskIndexOf(name, 0);
        if (index < 0) return false;
        active = mainState_.AutoTaskIsActive(index);
        schedule = mainState_.GetSchedule(index);
        return true;
      },
      [this](const QString& name) { return mainForm_.GetSchedIndex(name); });
}

void TWindowStart::Prepare(const QString& iniName, const TCmdValues& cmd) {
  // Taken before anything of this start writes the program INI.
  const bool iniExisted = FileExists(iniName);
  updates_.Init(ConfigFile, cmd.UpdateCheck, cmd.IsPortable, cmd.StartTask);
  updates_.Quiet = IsQuietMode(cmd.InterActiveMode);
  if (VkSettings.Directories.IniLoc == ilCommand) restartArgs_ = {QStringLiteral("-ini:") + iniName};
  // "-dark" chooses the dark look; else the preference lets the desktop's choice decide.
  if (cmd.UseDarkMode)
    ApplyDarkMode(true);
  else if (VkSettings.ViewSettings.DarkMode)
    FollowWindowsDarkMode();
  progress_.WriteVersion(ProgramNameVersion(3), UserNameText());
  progress_.LoadFromIni(iniName);
  progress_.VkInstance = int(cmd.VkInstance);
  if (cmd.ResetForm) {
    progress_.ResetPosition();
    progress_.ResetSize();
  }
  mainForm_.InitProgram();
  AskStartQuestions(mainState_, cmd, iniExisted);
  if (!SplashSwitchedOff(cmd, VkSettings.StartSettings.NoSplashScreen)) {
    splash_ = std::make_unique<TStartScreen>();
    splash_->ShowMsg(ProgramNameVersion(3), MakerText(),
                     check_.StartFlags & sfBatch ? Tr("Starting batch processing") : Tr("Starting Vaultkeep"));
  }
}

// The task editor on the start's open task.
std::unique_ptr<TaskEditor> TWindowStart::MakeEditor(TBackupForm& form) {
  auto editor = std::make_unique<TBackupEditor>(form, form.TaskList, &mainForm_);
  TBackupEditor::TProgramParts& program = editor->Program;
  program.Backups = &windows_;
  program.Schedule = &windows_;
  program.MainWindow = &windows_;
  program.Log = &windows_;
  program.Slots = &mainState_;
  program.RunLog = &form.Log;
  program.MailSender = windows_.MailSender();
  return editor;
}

void TWindowStart::EndBySignal() {
  progress_.EndWaits();
  TToolWindow::EndWithoutQuestions();
  TBackupEditor::EndWithoutQuestions();
  if (!closer_.isActive()) closer_.start();
}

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

int RunVaultkeepWithWindows(const QStringList& args, QPrinter* logPrinter, TPrinterSource printers) {
  if ((g_offscreenFallback && QApplication::platformName() == u"offscreen") || IsHelpRequest(args))
    return RunVaultkeep(args);
  // The status page hides the last window while its caller still waits.
  QApplication::setQuitOnLastWindowClosed(false);
  // A signal of an earlier run in this process is not this one's.
  TToolWindow::EndWithoutQuestions(false);
  TBackupEditor::EndWithoutQuestions(false);
  PrepareLook(args);
  // Before any window: a second start hands over to the running instance.
  TSingleInstance instance;
  const TInstanceCheck check = CheckInstance(args, instance, AskSecondStart);
  if (check.Role == TInstanceRole::End) return check.EndCode;
  if (QApplication::platformName() != u"offscreen") ShareSessionWithScheduledRuns();
  int exitCode;
  bool restart;
  QStringList restartArgs;
  {
    TWindowStart start(instance, check, logPrinter, std::move(printers));
    exitCode = start.Run(args);
    restart = start.RestartWanted();
    restartArgs = start.RestartArgs();
  }
  if (restart) {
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
