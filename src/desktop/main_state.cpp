/*
 * Holds the running program's state and links the window, notification icon, editor, tool pane,
 * automatic runs and preferences, any of which may be absent. A task handed over by a second start
 * waits in openTaskName_ until no run is in progress. Ending goes through CloseWindow, which
 * either hides the window and stays in the notification area or sets ended_; EndBySignal sets it
 * directly. Once ended_ is set, requests to show the window do nothing. Wherever a visible window
 * is hidden, its place and the preferences are saved first and the autostart entry is renewed
 * after them.
 */
#include "desktop/main_state.h"

#include <cmath>

#include <QStringList>

#include "app/auto_runs.h"
#include "desktop/autostart_link.h"
#include "app/program_end.h"
#include "desktop/auto_backups_rules.h"
#include "desktop/task_info.h"
#include "app/tool_pane.h"
#include "app/tool_tasks.h"
#include "desktop/tray_menu.h"
#include "desktop/update_flow.h"
#include "engine/core/prompter.h"
#include "foundation/comma_text.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/icon_style.h"
#include "foundation/long_path.h"
#include "foundation/mem_ini_file.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/stream.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"
#include "program/printer_settings.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/update_settings.h"
#include "task/task_editor.h"

namespace {
constexpr int kAnimationMs = 200;
}  // namespace

TMainState::TMainState() {
  animation_.setInterval(kAnimationMs);
  // The timer is a member, so it dies with this object and no tick can reach a destroyed state.
  QObject::connect(&animation_, &QTimer::timeout, [this] { AnimationTick(); });
}

TMainState::~TMainState() = default;

QString TMainState::Tip() const {
  // The progress text begins with its own separator (" - " or a line break).
  return ProgramNameVersion(3) + ProgressInfo;
}

void TMainState::SetProgressInfo(const QString& action, const QString& name, int progress) {
  // Built from the end to the front: action "Copying", name "Docs" and 40 give " - Copying", a
  // line break and "Docs - 40%"; without a name it is " - Copying - 40%".
  QString info = QStringLiteral(" - ") + QString::number(progress) + u'%';
  if (!name.isEmpty()) info = u'\n' + name + info;
  if (!action.isEmpty()) info = QStringLiteral(" - ") + action + info;
  ProgressInfo = info;
}

QString TMainState::GetNotifyIcon() const {
  // Errors take precedence over the chosen style, so the error icon stays until ErrorCount is back
  // at 0.
  if (ErrorCount > 0) return QStringLiteral("BICA");
  return IconOfStyle(Ini() ? Ini()->OldIcon : 0);
}

void TMainState::SetIconStyle(int oldIcon) {
  if (!Ini()) return;
  Ini()->OldIcon = oldIcon;
  try {
    // Writes this one key at once instead of saving all preferences. The new style holds in memory
    // even when the write fails.
    WriteIniInteger(Ini()->IniName(), QStringLiteral("Config"), QStringLiteral("OldIcon"), oldIcon);
  } catch (const EStreamError& e) {
    if (Prompts()) Prompts()->ShowError(QString::fromUtf8(e.what()), 0);
  }
  // Put into the notification area anew, also for the style it shows.
  if (Icon && Icon->IconShown()) {
    Icon->RemoveIcon();
    ShowNotifyBalloon(QString(), QString());
  }
}

bool TMainState::ShowNotifyBalloon(const QString& title, const QString& text, const QString& icon) {
  // An empty Text only refreshes icon and tip, and an empty Icon means the one GetNotifyIcon
  // picks. With ShowNotifications off the message is still passed on, but without its title.
  if (!Icon) return false;
  if (RebuildTaskMenu) RebuildTaskMenu();
  if (Icon->Available()) Icon->ShowIcon(icon.isEmpty() ? GetNotifyIcon() : icon, Tip());
  if (!text.isEmpty())
    Icon->ShowMessage(Ini() && Ini()->Settings.ViewSettings.ShowNotifications ? title : QString(), text);
  return Icon->IconShown();
}

void TMainState::RemoveNotifyIcon() {
  animation_.stop();
  if (Icon) Icon->RemoveIcon();
}

void TMainState::StartIconAnimate(QChar id) {
  iconId_ = id;
  // Frame 1 is shown at once below; the ticks go on with 2, 3, 4, 5, 0 and 1 again, so a full turn
  // of six frames takes 1.2 seconds.
  iconCnt_ = 1;
  if (Icon && Icon->Available()) Icon->ShowIcon(QString(id) + QStringLiteral("M1"), Tip());
  animation_.start();
}

void TMainState::AnimationTick() {
  iconCnt_ = (iconCnt_ + 1) % 6;
  // Tests IconShown rather than Available, so that a tick does not bring back an icon that was
  // removed.
  if (Icon && Icon->IconShown()) Icon->ShowIcon(QString(iconId_) + u'M' + QString::number(iconCnt_), Tip());
}

void TMainState::StopIconAnimate(bool isBackup) {
  // The timer stops first, or a later tick would put a turning frame over the final icon. After a
  // backup that icon comes from GetNotifyIcon and so shows errors; otherwise it belongs to the
  // letter given to StartIconAnimate.
  animation_.stop();
  ProgressInfo.clear();  // the tip carries a run's progress only while it runs
  if (Icon && Icon->IconShown())
    Icon->ShowIcon(isBackup ? GetNotifyIcon() : QString(iconId_) + QStringLiteral("IC"), ProgramNameVersion(3));
}

void TMainState::RunEnded() {
  // The count stops at 0, so a surplus call cannot make it negative and block the waiting task for
  // good.
  if (runs_ > 0) --runs_;
  // Opened outside the run's call stack, once the last run has returned.
  if (runs_ == 0 && !openTaskName_.isEmpty()) QTimer::singleShot(0, &animation_, [this] { OpenPendingTask(); });
}

// The returned text is the reason for a refusal; it is empty when the task was taken, when it has
// to wait, and when the session is ending.
QString TMainState::OpenForwardedTask(bool mainWindow, const QString& name) {
  if (LogoffBackups) return QString();  // the session ends
  // The editor holds the open task: another one cannot come in meanwhile.
  if (!RunInProgress() && Editor() && Editor()->EditorShown()) {
    const QString why = Tr("The editor window is already opened for another task!");
    if (Prompts()) Prompts()->ShowError(why, 0);
    return why;
  }
  // Only one name is kept: a further request during a run replaces the one that waits.
  openTaskName_ = name;
  OpenPendingTask();  // nothing while a run is in progress: opened when it has ended
  return QString();
}

void TMainState::OpenPendingTask() {
  if (RunInProgress() || openTaskName_.isEmpty() || ended_) return;
  const QString name = openTaskName_;
  // Cleared before anything opens, so that a second call, such as one queued by RunEnded, finds
  // nothing left to do.
  openTaskName_.clear();
  AppMinimized = false;
  TTaskKind kind;
  if (Tools() && ToolKindOfFile(name, kind)) {
    // Its window waits for the user: the second start gets its answer first.
    QTimer::singleShot(0, &animation_, [this, kind, name] {
      // Tested again because this runs from the event loop, and the program may have ended since
      // it was queued.
      if (ended_ || !Tools()) return;
      const int code = Tools()->OpenTask(kind, name);
      if (code != kToolTaskNotOpened) ToolTaskSaved(kind, Tools()->Current[kind]);
      // The tool's window may have been open for a long time, so ended_ is checked once more
      // before the main window is shown.
      if (Window && !ended_) {
        // OpenTask's code is one higher than the page index: code 1 shows tools page 0.
        if (code != kToolTaskNotOpened) Window->ShowToolsPage(code - 1);
        Window->ShowMainWindow();
      }
    });
    return;
  }
  // The task editor opens an edited task later; until then both views show
  // the task as the current one of the backup page.
  CurrentTask = name;
  if (Window) {
    Window->ShowTask(name);
    Window->ShowMainWindow();
  }
}

void TMainState::ShowRequested() {
  AppMinimized = false;
  if (Window && !ended_) Window->ShowMainWindow();
}

// The first matching case wins: a run shows its progress, a hidden window brings the overview, and
// a window already in front is hidden. In all other cases, such as a covered window or one with a
// modal form, the main window is brought up.
void TMainState::TrayLeftClick() {
  if (!Window || ended_) return;
  if (RunInProgress()) {
    Window->ShowProgress();
  } else if (!Window->WindowShown()) {
    Window->ShowScheduleOverview();
  } else if (Window->WindowOnTop() && Window->KeepRunning() && !Window->HasModalForm()) {
    // KeepRunning has just been tested, so CloseWindow sets GoStandby and stays in the
    // notification area unless DownTask is set.
    CloseWindow();  // hides
  } else {
    Window->ShowMainWindow();
  }
}

void TMainState::ShowBackupTaskPage() {
  if (!Window || ended_) return;
  AppMinimized = false;
  Window->ShowMainWindow();
  Window->ShowBackupPage();
}

void TMainState::RunMenuTask(int tag, TModalResult answer) {
  QString argument, name;
  // Nothing has been changed yet at this point, so a cancelled question or a tag without a task
  // needs no clean-up.
  if (answer == mrCancel || !Auto() || !Ini() || !TaskMenuArgument(tag, Ini()->AutoTasks, argument, name)) return;
  Auto()->TaskActive = true;
  // The turning icon's tip shows the run's task and progress.
  StartIconAnimate(u'B');
  Auto()->RunAutoTasks(argument, amRequest, BuThPr(), iaDelay);
  StopIconAnimate(true);
  Auto()->TaskActive = false;
  // The answer tells what follows the run: Yes is standby, No is hibernation, and any other answer
  // but Cancel only runs the task. The icon is already at rest by then.
  if (answer == mrYes) Suspend(smStandby);
  if (answer == mrNo) Suspend(smHibernate);
}

bool TMainState::BackupBeforeEnd(TDownMode mode) {
  if (EndState()) EndState()->LogOffMode = mode;
  SavePreferences();
  // Only brError keeps the program running, so that the user can react; without automatic runs
  // there is nothing to fail. DownTask then makes CloseWindow end the program even if it is set to
  // keep running.
  const bool ok = !Auto() || Auto()->RunLogoffBackups(BuThPr(), InterActiveMode()) != brError;
  if (EndState()) EndState()->DownTask = ok;
  if (ok) EndProgram(false);
  return ok;
}

bool TMainState::BackupBeforeSuspend(TSuspendMode mode) {
  SavePreferences();
  const bool ok = !Auto() || Auto()->RunLogoffBackups(BuThPr(), InterActiveMode()) != brError;
  // Unlike BackupBeforeEnd, a failed backup does not stop the request: the computer is suspended
  // anyway and the caller gets the result.
  Suspend(mode);
  return ok;
}

void TMainState::EndWithoutBackup(TDownMode mode) {
  if (EndState()) {
    // Without DownTask, CloseWindow would only hide a visible window whose KeepRunning is set.
    EndState()->DownTask = true;
    EndState()->LogOffMode = mode;
  }
  EndProgram(false);
}

void TMainState::Suspend(TSuspendMode mode) {
  if (EndState()) EndState()->SuspendMode = mode;
  SuspendComputer(mode, [this](const QString& text) {
    if (Prompts()) Prompts()->ShowError(text, 0);
  });
}

void TMainState::NewToolTask(TTaskKind kind) {
  if (!Tools() || !Tools()->Ops(kind).New || ended_) return;
  if (Auto()) Auto()->TaskActive = true;
  const QString saved = Tools()->Ops(kind).New(CurrentTask);
  if (Auto()) Auto()->TaskActive = false;
  // An empty name means that nothing was saved. Tools is tested again because the call above may
  // have waited for the user.
  if (!saved.isEmpty() && Tools()) {
    Tools()->Current[kind] = saved;
    ToolTaskSaved(kind, saved);
  }
}

void TMainState::ToolTaskSaved(TTaskKind kind, const QString& file) {
  if (!Ini()) return;
  AddToolTask(ToolList(*Ini(), kind), file, 0);
  if (Window) Window->ToolListsChanged();
}

void TMainState::ToolHistoryClick(TTaskKind kind, const QString& entry) {
  if (!Tools() || ended_) return;
  QString path;
  ExpandTaskPath(entry, TaskFileExt(kind), path);
  if (FileExistsXL(path)) {
    if (Tools()->Ops(kind).Edit) Tools()->Ops(kind).Edit(path);
    return;
  }
  if (Prompts()) Prompts()->ShowError(FileNotFoundText(path), 0);
  if (!Ini()) return;
  // Removed under the text it is listed by, not under the expanded path that was looked up.
  RemoveToolTask(ToolList(*Ini(), kind), entry);
  if (Window) Window->ToolListsChanged();
}

void TMainState::ResetProgram() {
  if (Window) Window->ResetPlaces();  // the editor's place too
  if (Tools()) Tools()->ResetPositions();
  RenewAutostartLink();
  ShowBackupTaskPage();
}

void TMainState::WindowShowing() {
  AppMinimized = false;
  // CloseWindow turns the timer on again when it hides the window and a slot waits for its time.
  if (Auto()) Auto()->SetTimerActive(false);
}

void TMainState::AutoCheckForUpdate() {
  if (Updates) Updates->AutoCheckForUpdate();
}

bool TMainState::UpdateCheckRunning() const { return Updates && Updates->IsUpdating(); }

void TMainState::StopUpdateCheck() {
  if (Updates) Updates->StopUpdateCheck();
}

void TMainState::SavePreferences() {
  if (!Ini()) return;
  // Values that live in the window and the tool pane are copied into the INI object first; without
  // this the file would get those of the last save.
  if (Window) Ini()->SysTray = Window->KeepRunning();
  Ini()->BackupList.LastFile = CurrentTask;
  if (Tools())
    for (TTaskKind kind : kToolKinds) ToolList(*Ini(), kind).LastFile = Tools()->Current[kind];
  try {
    Ini()->SaveToIni();
  } catch (const EStreamError& e) {
    if (Prompts()) Prompts()->ShowError(QString::fromUtf8(e.what()), 0);
    // When the INI cannot be written, the editor's settings, which go to the same file, are not
    // tried either.
    return;
  }
  if (Editor()) Editor()->SaveSettings(Ini()->IniName());
}

// The dialog works on a copy, so a cancelled one leaves VkSettings as it was. True means that the
// dialog was accepted, even if a later write failed and was reported.
bool TMainState::EditSettings(int page) {
  if (!Preferences || !Ini()) return false;
  const QString oldIni = Ini()->IniName();
  QString oldIniPath;
  // Read before the dialog opens, so that a failed move can write the old path back.
  ReadIniPathFromRegistry(QString(), oldIniPath);
  TSettingsEdit edit{VkSettings, oldIni, GetIconStyle()};
  if (!Preferences(page, edit)) {
    // Source 0 means that no style is configured. Writing the current one even after a cancel
    // keeps the icon-style question from coming up at the next start.
    if (GetIconStyleSource() == 0 && !ConfigFile.isEmpty()) {
      try {
        WriteIniInteger(ConfigFile, QStringLiteral("Config"), QStringLiteral("IconStyle"), GetIconStyle());
      } catch (const EStreamError&) {
        // the style stays the default one
      }
    }
    return false;
  }
  VkSettings = edit.Settings;
  // Only the folder counts: going from /a/x.ini to /b/x.ini copies the files, while another file
  // name in the same folder changes nothing.
  if (!edit.IniName.isEmpty() && ExtractFilePath(edit.IniName) != ExtractFilePath(oldIni)) {
    // The configuration file moves along; the new names hold only once both
    // copies are there, else the next start would find no preferences.
    const QString newCfg = ReplaceFileExt(edit.IniName, QStringLiteral(".cfg"));
    QString error;
    try {
      // A file that does not exist yet is skipped and is no error; the saves further down create
      // it in the new place.
      if (!ConfigFile.isEmpty() && FileExists(ConfigFile)) CopyFileChecked(ConfigFile, newCfg, -1, 0);
      if (FileExists(oldIni)) CopyFileChecked(oldIni, edit.IniName, -1, 0);
    } catch (const EExtFileStreamError& e) {
      error = QString::fromUtf8(e.what());
    }
    if (error.isEmpty()) {
      ConfigFile = newCfg;
      Ini()->SetIniName(edit.IniName);
      IniDir = ExtractFilePath(edit.IniName);
    } else {
      try {
        WriteIniPathToRegistry(oldIniPath);
      } catch (const EStreamError&) {
        // shown below with the copy's error
      }
      if (Prompts())
        Prompts()->ShowError(Tr("The program settings were not moved to \"%1\": %2\nThey stay in \"%3\".")
                                 .arg(ExtractFileDir(edit.IniName), error, ExtractFileDir(oldIni)),
                             0);
    }
  }
  try {
    // These saves come after the move, so they go to the new files when it succeeded and to the
    // old ones when it failed.
    if (!ConfigFile.isEmpty()) {
      SaveUpdateSettings(ConfigFile, VkSettings);
      SaveDarkMode(ConfigFile, VkSettings.ViewSettings.DarkMode);
    }
    Ini()->SaveToIni();
    SavePrinterSettings(Ini()->IniName(), QStringLiteral("Printer"), VkSettings.PrinterSettings);
    if (Editor()) Editor()->SaveSettings(Ini()->IniName());
  } catch (const EStreamError& e) {
    if (Prompts()) Prompts()->ShowError(QString::fromUtf8(e.what()), 0);
  }
  QString logDir;
  GetLogDir(VkSettings.Directories, logDir);
  // The current log keeps its file name and only changes folder; an empty name stays empty.
  if (!DefaultLogFile.isEmpty()) DefaultLogFile = AddTrailingDelimiter(logDir) + ExtractFileName(DefaultLogFile);
  WorkTempDir = VkSettings.Directories.TempDir;
  if (!VkSettings.Directories.TaskDir.isEmpty()) {
    TaskFolder = AddTrailingDelimiter(VkSettings.Directories.TaskDir);
  } else {
    QString appData, documents, programs;
    GetProgramFolders(appData, documents, programs);
    TaskFolder = DefaultTaskDir(documents);
  }
  ForceDirectories(TaskFolder);
  // Called once the log, temporary and task folders are set, so that the window does not pick up
  // old ones.
  if (Window) Window->SettingsApplied();
  if (edit.ViewStyle != GetIconStyle() && GetIconStyleSource() != 2) {
    try {
      TMemIniFile cfg(ConfigFile);
      cfg.DeleteKey(QStringLiteral("Config"), QStringLiteral("ImageStyle"));
      cfg.WriteInteger(QStringLiteral("Config"), QStringLiteral("IconStyle"), edit.ViewStyle);
      cfg.UpdateFile();
    } catch (const EStreamError& e) {
      if (Prompts()) Prompts()->ShowError(QString::fromUtf8(e.what()), 0);
    }
    if (Prompts() && Prompts()->Confirm(QString(),
                                        Tr("The program must be restarted for the change to the view style to take "
                                           "effect!\n\nRestart immediately?"),
                                        true)) {
      RestartWanted = true;
      EndProgram(false);
    }
  }
  return true;
}

QString TMainState::ReloadPreferences() {
  if (!Ini()) return TaskFolder;
  const TIniLoc loc = VkSettings.Directories.IniLoc;
  // Defaults go in first, so that a key missing from the files gets its default and not the value
  // used until now. IniLoc is not part of what is reloaded and is carried over this reset.
  InitDefaultSettings(VkSettings, IniStart.DefTaskDir);
  TUpdateSettings update;
  LoadUpdateSettings(ConfigFile, VkSettings, update);
  Ini()->LoadFromIni(Ini()->IniName(), IniStart);
  VkSettings.Directories.IniLoc = loc;
  VkSettings.ViewSettings.DarkMode = ReadDarkMode(ConfigFile);
  ForceDirectoriesXL(TaskFolder);
  if (Window) {
    Window->IniReloaded();
    Window->SettingsApplied();
  }
  return TaskFolder;
}

void TMainState::CloseWindow() {
  if (ended_) return;
  const bool visible = Window && Window->WindowShown();
  if (visible) {
    // A visible window decides by KeepRunning, whatever EndProgram was given; for a hidden one
    // GoStandby keeps the value set before the call.
    GoStandby = Window->KeepRunning();
    Window->StorePlace();
    SavePreferences();
    RenewAutostartLink();
  }
  const bool downTask = EndState() && EndState()->DownTask;
  if (Window) Window->HideMainWindow();
  // DownTask outranks GoStandby: a requested shutdown or log-off ends the program even when it
  // should keep running.
  if (downTask || !GoStandby) {
    RemoveNotifyIcon();
    ended_ = true;
    return;
  }
  // Used up here, so that the next close of a hidden window does not inherit it.
  GoStandby = false;
  ShowNotifyBalloon(QStringLiteral("Vaultkeep"), Tr("will remain active to perform scheduled backups!"));
  // Timed slots are checked only while the program waits hidden.
  if (Auto()) Auto()->SetTimerActive(Auto()->WaitActive());
}

void TMainState::EndProgram(bool standby) {
  GoStandby = standby;
  CloseWindow();
}

// Saves like CloseWindow but does not look at KeepRunning: a signal always ends the program,
// without a balloon.
void TMainState::EndBySignal() {
  if (ended_) return;
  if (Window && Window->WindowShown()) {
    Window->StorePlace();
    SavePreferences();
    RenewAutostartLink();
    Window->HideMainWindow();
  }
  RemoveNotifyIcon();
  ended_ = true;
}

// Only saves and hides; ended_ and the icon stay as they are, so the program can still work until
// the session is gone. A hidden window was saved when it was hidden.
void TMainState::HideForSessionEnd() {
  if (!Window || !Window->WindowShown()) return;
  Window->StorePlace();
  SavePreferences();
  RenewAutostartLink();
  Window->HideMainWindow();
}

void TMainState::RenewAutostartLink() {
  if (NoAutoMenu() || !Ini()) return;
  // The window knows the current choice; SysTray gets it only in SavePreferences and stands in
  // when there is no window.
  UpdateAutostartLink(Ini()->AutoActive, Window ? Window->KeepRunning() : Ini()->SysTray);
}

void TMainState::DoEndProg(TDownMode mode) {
  // The editor is closed before the preferences are saved and the backups run.
  if (Editor()) Editor()->CloseEditor();
  if (EndState()) {
    EndState()->DownTask = true;
    EndState()->LogOffMode = mode;
  }
  SavePreferences();
  // The result is not looked at: unlike in BackupBeforeEnd, the program ends even after a failed
  // backup.
  if (Auto()) Auto()->RunLogoffBackups(tpNormal, InterActiveMode());
  EndProgram(false);
}

void TMainState::PerformAction(TBuResult result) {
  switch (result) {
    case brShutdown: DoEndProg(dmShutdown); break;
    case brLogOff: DoEndProg(dmLogOff); break;
    case brStandby: Suspend(smStandby); break;
    case brHibernate: Suspend(smHibernate); break;
    default: break;
  }
}

int TMainState::AutoTaskIndexOf(const QString& taskFile, int startIndex) {
  // The leading colons pick the free function; without them the name would mean this method.
  return Ini() ? ::AutoTaskIndexOf(Ini()->AutoTasks, taskFile, startIndex) : -1;
}

bool TMainState::AutoTaskIsActive(int index) {
  return Ini() && index >= 0 && index < int(Ini()->AutoTasks.size()) && Ini()->AutoTasks[size_t(index)].IsActive();
}

TDateTime FirstSlotStart(TAutoStart mode, int weekDays, TDateTime time, TDateTime now) {
  // A value from 1 up carries a date as well as a time and is taken as it is; below 1 it is a time
  // of day, 0.25 being 06:00.
  if (time >= 1) return time;
  const TDateTime today = std::floor(now);
  TDateTime base = today + 1.0 / 864000;  // a tenth of a second into today
  if (mode == asDailyAt || mode == asLogoff) {
    base = today + time;
    // At noon a daily 06:00 slot starts tomorrow, an 18:00 slot today. A time equal to now also
    // moves on a day.
    if (base <= now) base += 1;
  } else if (mode == asWeekly) {
    base += 1;
  }
  const bool days = mode == asDailyAt || mode == asWeekly || mode == asWeekDay || mode == asByRequest;
  // Moves on to a day of the weekday set for the modes that use one; for the others, log-off
  // included, the start found above stands.
  return days ? NextScheduledDay(weekDays, true, base) : base;
}

int TMainState::GetFreeAutoTask() {
  if (!Ini()) return -1;
  for (size_t i = 0; i < Ini()->AutoTasks.size(); ++i)
    if (Ini()->AutoTasks[i].TaskName.isEmpty()) return int(i);
  return -1;
}

bool TMainState::AddSchedule(QPoint /*pos*/, const QString& taskName, bool noPrompt) {
  if (taskName.isEmpty() || !Ini()) return false;
  int slot = -1;
  if (noPrompt || !Prompts() || Prompts()->Confirm(QString(), Tr("Add new schedule for this backup?"), true)) {
    // Slot stays -1 both after a No and when all slots are taken, but only the second case gets a
    // message.
    slot = GetFreeAutoTask();
    if (slot < 0 && Prompts()) Prompts()->ShowError(Tr("The maximum number of 16 backup schedules is exceeded!"), 0);
  }
  if (Window) Window->ForgetEditedSlot();
  if (slot < 0) return false;
  TAutoTask& t = Ini()->AutoTasks[size_t(slot)];
  t.Reset();
  BindSlotFile(t, taskName);
  ShowAutoBackups(slot);
  return true;
}

void TMainState::SetAutoTask(const TNewTaskSlot& task) {
  if (!Ini() || task.AutoNr < 0 || task.AutoNr >= int(Ini()->AutoTasks.size())) return;
  // What the schedule page shows is stored before the slot is filled; stored afterwards, it could
  // overwrite the new values.
  if (Window) Window->StoreEditedSlot();
  TAutoTask& t = Ini()->AutoTasks[size_t(task.AutoNr)];
  BindSlotFile(t, task.NewTaskName);
  t.Reset();
  t.BuProcess = task.AutoMode;
  // Only the seven weekday bits are kept, here and in WeekDay: 0xFF becomes 127, every day.
  t.NextTime = FirstSlotStart(task.AutoMode, task.AutoDays & 0x7F, task.AutoTime, Now());
  t.WeekDay = task.AutoDays & 0x7F;
  t.RunIfMissed = task.Resume;
  // The flags are worked out from the slots, so this has to follow the last change to the slot.
  UpdateAutoFlags(*Ini());
  if (Window) Window->SlotsChanged(task.AutoNr);
}

QString TMainState::GetSchedule(int index) {
  if (!Ini() || index < 0 || index >= int(Ini()->AutoTasks.size())) return QString();
  return Ini()->AutoTasks[size_t(index)].GetScheduleDesc();
}

int TMainState::RenameAutoTasks(const QString& oldPath, const QString& newPath) {
  if (!Ini() || oldPath.isEmpty() || newPath.isEmpty()) return 0;
  // What the schedule page shows goes in first, so that showing it again keeps it.
  if (Window && ::AutoTaskIndexOf(Ini()->AutoTasks, oldPath, 0) >= 0) Window->StoreEditedSlot();
  int count = 0;
  // Several slots may run the same file. Each search starts after the last hit, so the loop ends
  // even when both paths are equal.
  for (int i = ::AutoTaskIndexOf(Ini()->AutoTasks, oldPath, 0); i >= 0;
       i = ::AutoTaskIndexOf(Ini()->AutoTasks, oldPath, i + 1)) {
    BindSlotFile(Ini()->AutoTasks[size_t(i)], newPath);
    ++count;
  }
  // The -1 names no single slot, since several may have changed.
  if (count > 0 && Window) Window->SlotsChanged(-1);
  return count;
}
