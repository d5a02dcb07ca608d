#pragma once
// What a test of the editor window needs around it: the widget application
// (before the window), a temp folder, factory preferences, a task, the recent
// list and an editor that calls nothing back. Fixtures derive from it after
// ::testing::Test, so these exist before their own members and outlive them.
#include <QDir>
#include <QDirIterator>
#include <QStringList>

#include "editor/ui/backup_editor.h"
#include "editor_ui/scripted_editor_dialogs.h"
#include "editor/ui/log_viewer.h"
#include "foundation/history_list.h"
#include "program/program_requests.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "task/backup_task.h"
#include "widgets/show_memo.h"
#include "widgets/widget_test_support.h"

// What the editor asks of the program, answered as the test says: the
// scheduler is there while Available, the scheduler commands and the verify
// window are recorded in Asked, a backup folder is deleted.
// The program as a test sees it: what the editor asked, in order, and the
// answers the test set.
struct TTestProgram : TScheduleRequests, TBackupRequests, TMainWindowRequests, TLogRequests {
  bool Available = false;
  bool Minimized = false;
  TSlotServices* Slots = nullptr;
  QString AutoBackups;
  TRunLog* Log = nullptr;
  QStringList Asked;
  QStringList Added;
  // The program as the window program hands it to the editor.
  TBackupEditor::TProgramParts Parts() {
    TBackupEditor::TProgramParts parts;
    parts.Backups = this;
    parts.Schedule = this;
    parts.MainWindow = this;
    parts.Log = this;
    parts.Slots = Slots;
    parts.RunLog = Log;
    return parts;
  }
  QString VerifyOpenTaskBackup() override {
    Asked << QStringLiteral("verify");
    return QString();
  }
  bool SchedulerAvailable() const override { return Available; }
  bool ScheduleTaskFile(const QString& taskFile) override {
    Asked << QStringLiteral("new ") + taskFile;
    return true;
  }
  void EditTaskSchedule(const QString& taskFile) override { Asked << QStringLiteral("edit ") + taskFile; }
  // The program's own deletion is the clean-up's and tested with it; here the
  // folder the editor names goes plainly, its files counted.
  bool DeleteBackupFolder(const QString&, const QString& dir, int& files) override {
    files = 0;
    for (QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();
         it.next())
      ++files;
    return QDir(dir).removeRecursively();
  }
  bool MainWindowMinimized() const override { return Minimized; }
  QString ShortcutAutoBackups() override { return AutoBackups; }
  void AddBackupTask(const QString& fileName) override { Added << fileName; }
  void StartBackup() override { Asked << QStringLiteral("start"); }
  void LogLine(const QString& line) override { Asked << QStringLiteral("log ") + line; }
  void ShowVersion() override { Asked << QStringLiteral("version"); }
  bool TimeSchedule(QPoint) override {
    Asked << QStringLiteral("time schedule");
    return false;
  }
  // A log to show goes to OnShowLog when set, else into Viewer as the
  // program shows it.
  std::function<void(const QString& file, bool modal, bool allowEdit)> OnShowLog;
  TTextViewer Viewer;
  void ShowLog(const QString& file, bool modal, bool allowEdit) override {
    if (OnShowLog) return OnShowLog(file, modal, allowEdit);
    Viewer.CloseShown();
    ShowLogViewer(Viewer, file, modal, allowEdit);
  }
  void CloseLogView() override { Viewer.CloseShown(); }
};

struct TEditorWindowParts {
  bool app_ = (EnsureWidgetApplication(), true);  // before the window
  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
  TBackupTask task{prefs};
  THistoryList recent;
  // What the editor asks of the program, once a test hands it in as
  // editor.Program = program.Parts(); it outlives the editor.
  TTestProgram program;
  // The editor's dialogs as the test scripts them; the unscripted ones are the window's own.
  TScriptedEditorDialogs dialogs;
  TBackupEditor editor{task, recent, nullptr, &dialogs};
  bool bound_ = (dialogs.Bind(editor), true);

  // Source folders are taken as typed, without looking at drives or labels.
  void TakeSourceDirsAsGiven() {
    task.CheckSourceDir = [](const QString& dir, const QString&, bool, QString& fullDir) {
      fullDir = dir;
      return 0;
    };
  }
};
