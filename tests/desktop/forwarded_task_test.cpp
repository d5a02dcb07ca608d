// A task file that a second start hands over to the desktop program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "app/tool_tasks.h"
#include "backup/backup_form.h"
#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "engine/core/prompter.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/core_app.h"
#include "support/temp_dir.h"
#include "tools/restore_task.h"

namespace {

// A restore task file opens in its window once the second start has its
// answer; a backup task file becomes the backup page's current task.
TEST(ForwardedTask, ARestoreTaskFileOpensInItsWindow) {
  EnsureCoreApplication();
  TTempDir home;
  const TVkSettings prefs = FactorySettings();
  TRestoreTask restore(prefs);
  restore.Source = home.file("bk");
  restore.Dest = home.file("back");
  const QString task = home.file("handed.rsj");
  ASSERT_TRUE(restore.SaveTaskFile(task)) << restore.SaveError.toStdString();

  TMainState state;
  TTestStart startParts{state};
  TBackupForm form(prefs);
  THeadlessPrompter prompter({}, nullptr);
  form.Prompts = &prompter;
  form.Main = &state;
  TToolTasks tools(form, QString());
  QStringList edited;
  tools.Ops(tkRestore).Edit = [&edited](const QString& file) {
    edited << file;
    return file;
  };
  startParts.tools = &tools;
  EXPECT_EQ(state.OpenForwardedTask(false, task), QString());
  EXPECT_TRUE(edited.isEmpty());
  for (int i = 0; i < 100 && edited.isEmpty(); ++i) QCoreApplication::processEvents();
  EXPECT_EQ(edited, QStringList{task});
  EXPECT_EQ(tools.Current[tkRestore], task);
  EXPECT_TRUE(state.CurrentTask.isEmpty());
  EXPECT_EQ(state.OpenForwardedTask(true, home.file("t.buj")), QString());
  EXPECT_EQ(state.CurrentTask, home.file("t.buj"));
  EXPECT_EQ(edited.size(), 1);
  startParts.tools = nullptr;
}

}  // namespace
