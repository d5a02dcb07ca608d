#pragma once
// The state of the main window, without widgets: whether closing the window
// hides the program or ends it, the guard that holds a forwarded task file
// back while any run is in progress and opens it once every run has ended,
// the exit code of the last run, and the notification icon with its tip,
// balloons and animation. The main window (src/desktop/ui) implements TMainWindowHost
// and TNotifyIcon; the start asks it as TDesktopProgram, the runs reach it as
// their MainServices. Main thread.
#include <QChar>
#include <QString>
#include <QTimer>
#include <functional>

#include "app/after_action.h"
#include "app/desktop_program.h"
#include "app/tool_tasks.h"
#include "engine/core/modal_result.h"
#include "program/program_ini.h"
#include "program/vk_settings.h"

class TUpdateFlow;

// The notification-area icon. A desktop without a notification area shows
// no icon, but still gets the balloons as notifications.
class TNotifyIcon {
 public:
  virtual ~TNotifyIcon() = default;
  // The desktop shows icons in a notification area.
  virtual bool Available() const = 0;
  // Shows the icon (changed in place when it is shown) with the image
  // Resource ("BIC", "BM3" ...) and the tip.
  virtual void ShowIcon(const QString& resource, const QString& tip) = 0;
  virtual void RemoveIcon() = 0;
  virtual bool IconShown() const = 0;
  // A desktop notification; no title when Title is empty.
  virtual void ShowMessage(const QString& title, const QString& text) = 0;
};

// What the state needs of the window.
class TMainWindowHost {
 public:
  virtual ~TMainWindowHost() = default;
  virtual bool WindowShown() const = 0;
  // Shows the window, or brings it to the front.
  virtual void ShowMainWindow() = 0;
  virtual void HideMainWindow() = 0;
  // "Keep running in background" is checked.
  virtual bool KeepRunning() const = 0;
  // Stores the window's place and size in the program INI's FormPos.
  virtual void StorePlace() = 0;
  // The backup page with the task file Name as the current task.
  virtual void ShowTask(const QString& name) = 0;
  // The backup page as its page button shows it, once the window is up:
  // with no task listed, "New" or "Open" follows.
  virtual void ShowBackupPage() {}
  // The task file FileName joins the backup page's list.
  virtual void AddBackupTask(const QString& fileName) {}
  // A modal window is open (the progress window's final page, a message).
  virtual bool HasModalForm() const { return false; }
  // The window is shown, not minimised, and no other window of the program
  // is active.
  virtual bool WindowOnTop() const = 0;
  // Brings a visible progress window to the front.
  virtual void ShowProgress() = 0;
  // The main window and the progress window go back to their default places.
  virtual void ResetPlaces() = 0;
  // Cancels the parallel runs the window started, waits for them up to a
  // deadline and kills those left; true when any was running or waiting.
  virtual bool EndParallelRuns() { return false; }

  // The schedule page. StoreEditedSlot keeps what its editor shows in the
  // slot being edited; ForgetEditedSlot leaves none edited, so that the next
  // page switch stores nothing.
  virtual void StoreEditedSlot() {}
  virtual void ForgetEditedSlot() {}
  // The page shown on slot Index (from 0).
  virtual void ShowAutoBackups(int index) {}
  // Its list of all slots, the rows of slot SelIndex selected.
  virtual void UpdateSchedules(int selIndex) {}
  // Slots were bound anew: the slot buttons' hints, the list and the flags;
  // the editor shows slot ShowIndex, or again the slot it shows when negative.
  virtual void SlotsChanged(int showIndex) {}

  // The tools page on sub-page Value (0 restore, 1 verify, 2 clean-up).
  virtual void ShowToolsPage(int value) {}
  // A tool list of the program INI changed: a shown tools page shows it again.
  virtual void ToolListsChanged() {}

  // The overview of the automatic backups of a left click on the icon;
  // nothing while it is open.
  virtual void ShowScheduleOverview() {}

  // The preferences were changed: the task list, hints, the progress
  // window's stay-on-top and the printer's menu item and status follow them.
  virtual void SettingsApplied() {}
  // The program INI was read again (an import): the task lists and the slots
  // show what it holds.
  virtual void IniReloaded() {}
};

// What the preferences dialog edits: the preferences and the program INI,
// which it may move into another folder (storing the new "IniPath"), and the
// view style (IconStyleIndex).
struct TSettingsEdit {
  TVkSettings Settings;
  QString IniName;
  int ViewStyle = 0;
};
// Runs the preferences dialog on page Page; true on OK.
using TPreferencesDialog = std::function<bool(int page, TSettingsEdit& edit)>;

// The first start of a slot bound by the new-task wizard: Time is a time of
// day (a full date and time is taken as it is); the modes with a time start
// at its next occurrence, the others today (the weekly ones tomorrow), each on
// a day of WeekDays where the mode has days.
TDateTime FirstSlotStart(TAutoStart mode, int weekDays, TDateTime time, TDateTime now);

class TMainState : public TDesktopProgram {
 public:
  TMainState();
  ~TMainState() override;
  TMainState(const TMainState&) = delete;
  TMainState& operator=(const TMainState&) = delete;

  // MainServices.
  using MainServices::StartIconAnimate;
  // Shows the frames Id + "M0" .. "M5" every 200 ms.
  void StartIconAnimate(QChar id) override;
  void StopIconAnimate(bool isBackup) override;
  // ProgressInfo := [" - " + Action + line break] + [Name] + " - " + Progress + "%".
  void SetProgressInfo(const QString& action, const QString& name, int progress) override;
  void PerformAction(TBuResult result) override;
  void RunStarted() override { ++runs_; }
  // Rebuilds the menu's "Start backups" from the slots (set by the window
  // program); called whenever the icon is shown.
  std::function<void()> RebuildTaskMenu;
  void RunEnded() override;
  // The log viewer the window program hands in; nothing without one.
  void ShowLog(const QString& logFile) override {
    if (ShowLogFile) ShowLogFile(logFile);
  }
  std::function<void(const QString&)> ShowLogFile;
  // A shown log viewer reads its file again (set by the window program).
  void UpdateLogView() override {
    if (ReloadLogView) ReloadLogView();
  }
  std::function<void()> ReloadLogView;
  // The version message the window program hands in; nothing without one.
  void ShowVersionInfo() override {
    if (ShowVersion) ShowVersion();
  }
  std::function<void()> ShowVersion;
  // Through the window's backup page; nothing without a window.
  void AddBackupTask(const QString& fileName) override {
    if (Window) Window->AddBackupTask(fileName);
  }

  // The slot services, over Ini's AutoTasks; the page parts through Window.
  int AutoTaskIndexOf(const QString& taskFile, int startIndex) override;
  bool AutoTaskIsActive(int index) override;
  int GetFreeAutoTask() override;
  // The question "Add new schedule for this backup?" and the error of a full
  // list go through Prompts.
  bool AddSchedule(QPoint pos, const QString& taskName, bool noPrompt) override;
  void SetAutoTask(const TNewTaskSlot& task) override;
  QString GetSchedule(int index) override;
  void UpdateSchedules(int selIndex) override {
    if (Window) Window->UpdateSchedules(selIndex);
  }
  void ShowAutoBackups(int index) override {
    if (Window) Window->ShowAutoBackups(index);
  }
  int RenameAutoTasks(const QString& oldPath, const QString& newPath) override;

  bool Animating() const { return animation_.isActive(); }
  // A dispatch, a pass or a run is going on.
  bool RunInProgress() const { return runs_ > 0; }

  // The icon of the program: "BICA" while ErrorCount > 0, else the normal
  // icon of the preference OldIcon ("BIC", "BICB", "BICC").
  QString GetNotifyIcon() const;
  // Shows the icon with Icon (GetNotifyIcon when empty) and the program's
  // tip, and a notification with Text unless it is empty; its title is
  // Title only when the preference ShowNotifications is on. False when the
  // desktop shows no icon.
  bool ShowNotifyBalloon(const QString& title, const QString& text, const QString& icon = QString()) override;
  void RemoveNotifyIcon() override;

  // The main window's part of the start's questions, through Window.
  bool WindowShown() const override { return Window && Window->WindowShown(); }
  void ShowTask(const QString& name) override {
    if (Window) Window->ShowTask(name);
  }
  void ShowBackupPage() override {
    if (Window) Window->ShowBackupPage();
  }
  bool EndParallelRuns() override { return Window && Window->EndParallelRuns(); }

  // A task file that a second start handed over; MainWindow: show it in the
  // main window, else edit it (both show it as the current task until the
  // editor opens edited tasks). A restore, verify or clean-up task file opens
  // in its window (through Tools), then the main window shows. Held back
  // while a run is in progress; refused while the task editor is open.
  // Returns why it was refused (also shown); empty when it was taken.
  QString OpenForwardedTask(bool mainWindow, const QString& name) override;
  // A second start asked the program to show itself.
  void ShowRequested() override;
  // A left click on the notification icon: during a run the progress window
  // comes to the front; a visible window on top with "Keep running in
  // background" hides (unless a modal window is open), any other comes to
  // the front; with the window hidden the schedule overview opens.
  void TrayLeftClick();

  // The notification menu. The title item: the main window on the backup page.
  void ShowBackupTaskPage();
  // A "Start backups" item of Tag after the immediate-start dialog answered
  // Answer: the slot (or every by-request slot) runs; mrYes suspends, mrNo
  // hibernates afterwards whatever the run gave; mrCancel runs nothing.
  void RunMenuTask(int tag, TModalResult answer);
  // "with backup": saves the preferences, runs the log-off slots, and ends
  // the program with the power action Mode unless they failed (true then).
  bool BackupBeforeEnd(TDownMode mode);
  // The same, then suspends by Mode in any case; true unless the slots failed.
  bool BackupBeforeSuspend(TSuspendMode mode);
  // "without backup": ends the program with the power action Mode at once.
  void EndWithoutBackup(TDownMode mode);
  void Suspend(TSuspendMode mode);
  // "Open dialog ..." of a tool: a new task of Kind pre-set from the current
  // backup task, in its window.
  void NewToolTask(TTaskKind kind);
  // A task file of Kind saved in its window goes to the top of its list.
  void ToolTaskSaved(TTaskKind kind, const QString& file);
  // An entry of a history submenu: the existing task file in its window;
  // a missing one is said and leaves its list.
  void ToolHistoryClick(TTaskKind kind, const QString& entry);
  // The windows go back to their default places and sizes, then the main
  // window shows the backup page.
  void ResetProgram();
  // Opens the held-back task file (the backup page with it current) and
  // clears it; nothing while a run is in progress or none is held.
  void OpenPendingTask();
  const QString& OpenTaskName() const override { return openTaskName_; }

  // Closing the window: a visible window stores its place and the
  // preferences; then with a pending shutdown or log-off, or without
  // GoStandby (taken from "Keep running in background" while the window is
  // visible), the program ends; otherwise it hides, the icon says so, and
  // the schedule timer runs while timed slots wait.
  void CloseWindow();
  // GoStandby := Standby, then CloseWindow.
  void EndProgram(bool standby);
  // SIGTERM, SIGINT: a visible window stores as its closing does, then the
  // program ends whatever "Keep running in background" says.
  void EndBySignal() override;
  bool EndRequested() const override { return ended_; }
  // Writes the preferences and the window place to the program INI; a
  // failure is shown.
  void SavePreferences() override;

  // The preferences dialog (Preferences) on page Page, then applies what it
  // changed. Cancelled: nothing, but a configuration file without a view
  // style of its own gets the current one. An INI moved into another folder
  // takes the configuration file along; when copying either fails, the old
  // stored "IniPath" comes back, the program keeps its files and says so. A
  // changed view style asks for a restart (RestartWanted, and the program
  // ends). False when cancelled or without a dialog.
  bool EditSettings(int page);
  TPreferencesDialog Preferences;
  // The program starts again once this instance has ended.
  bool RestartWanted = false;

  // Reads the program INI again over the factory defaults (an import put
  // another one in place) with the start's IniStart; the task folder it names
  // is made and returned, and a shown window follows.
  QString ReloadPreferences();
  // What the start read the program INI with (set by the start).
  TProgramIniStart IniStart;

  // Chooses the icon style OldIcon: written to the program INI at once, and
  // the icon shown anew.
  void SetIconStyle(int oldIcon);

  // The window shows: the schedule timer is off meanwhile.
  void WindowShowing();

  // The weekly update check, through Updates.
  void AutoCheckForUpdate() override;
  bool UpdateCheckRunning() const override;
  void StopUpdateCheck() override;

  // Set by the window program (the start hands in its session: SetStart).
  TMainWindowHost* Window = nullptr;
  TNotifyIcon* Icon = nullptr;
  // The update check of the window program; nullptr: none.
  TUpdateFlow* Updates = nullptr;
  // Text added to the tip while a run goes on.
  QString ProgressInfo;
  bool GoStandby = false;
  // Log-off backups of a refused session end are pending or running:
  // forwarded task files are dropped meanwhile.
  bool LogoffBackups = false;
  // A refused session end: a visible window stores what its closing stores
  // and hides, so that the program stays for the log-off backups.
  void HideForSessionEnd();

 private:
  void AnimationTick();
  QString Tip() const;
  void DoEndProg(TDownMode mode);
  // The autostart entry by the slots and "Keep running in background".
  void RenewAutostartLink();

  QTimer animation_;
  QChar iconId_ = u'B';
  int iconCnt_ = 0;
  int runs_ = 0;
  QString openTaskName_;
  bool ended_ = false;
};
