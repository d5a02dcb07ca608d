#pragma once
// What a test of the editor window needs around it: the widget application
// (before the window), a temp folder, factory preferences, a task, the recent
// list and an editor that calls nothing back. Fixtures derive from it after
// ::testing::Test, so these exist before their own members and outlive them.
#include "editor/ui/backup_editor.h"
#include "foundation/history_list.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "task/backup_task.h"
#include "widgets/widget_test_support.h"

struct TEditorWindowParts {
  bool app_ = (EnsureWidgetApplication(), true);  // before the window
  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
  TBackupTask task{prefs};
  THistoryList recent;
  TBackupEditor editor{task, recent};

  // Source folders are taken as typed, without looking at drives or labels.
  void TakeSourceDirsAsGiven() {
    task.CheckSourceDir = [](const QString& dir, const QString&, bool, QString& fullDir) {
      fullDir = dir;
      return 0;
    };
  }
};
