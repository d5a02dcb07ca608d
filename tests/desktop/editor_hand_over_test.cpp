// The main window's state with a task editor: a task file handed over while
// the editor is open is refused, a program end closes the editor first, and
// the editor writes its settings with the preferences.
#include <gtest/gtest.h>

#include <QStringList>

#include "app/after_action.h"
#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "program/program_ini.h"
#include "program/vk_settings.h"
#include "support/answering_prompter.h"
#include "support/core_app.h"
#include "support/temp_dir.h"
#include "task/task_editor.h"
#include "support/null_task_editor.h"

namespace {

// Records its calls in one list, so a test can check their order as well as their number. Whatever
// is not overridden here comes from TNullTaskEditor.
class TFakeEditor : public TNullTaskEditor {
 public:
  void SaveSettings(const QString& iniName) override { calls << "save " + iniName; }
  bool EditorShown() const override { return shown; }
  // Clearing shown makes EditorShown answer false from now on, so a caller that asks again after
  // the close finds no open editor.
  void CloseEditor() override {
    calls << "close";
    shown = false;
  }
  bool shown = false;
  QStringList calls;
};

class EditorHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    iniName = dir.write("vaultkeep.ini", "[Config]\nTaskCount=0\n");
    TProgramIniStart start;
    start.DefTaskDir = dir.path() + "/";
    ini.LoadFromIni(iniName, start);
    startParts.ini = &ini;
    startParts.prompts = &prompts;
    startParts.editor = &editor;
    startParts.endState = &end;
  }

  TTempDir dir;
  QString iniName;
  TVkSettings settings = FactorySettings();
  TProgramIni ini{settings};
  TAnsweringPrompter prompts;
  TFakeEditor editor;
  TAfterActionState end;
  TMainState state;
  // Declared after state because it is built from it. SetUp also gives it pointers to the members
  // above, and members are destroyed in reverse order, so it goes before them.
  TTestStart startParts{state};
};

TEST_F(EditorHandOver, AForwardedTaskIsRefusedWhileTheEditorIsOpen) {
  state.CurrentTask = dir.file("mine.buj");
  editor.shown = true;
  // The returned text is the reason for a refusal and is also shown as an error; an empty text
  // means the file was taken.
  const QString why = state.OpenForwardedTask(false, dir.file("other.buj"));
  EXPECT_EQ(why, "The editor window is already opened for another task!");
  EXPECT_EQ(prompts.errors, QStringList{why});
  EXPECT_EQ(state.OpenTaskName(), QString());
  EXPECT_EQ(state.CurrentTask, dir.file("mine.buj"));

  editor.shown = false;
  EXPECT_EQ(state.OpenForwardedTask(false, dir.file("other.buj")), QString());
  EXPECT_EQ(state.CurrentTask, dir.file("other.buj"));
}

TEST_F(EditorHandOver, AnEndClosesTheEditorThenSavesItsSettingsWithThePreferences) {
  editor.shown = true;
  state.PerformAction(brLogOff);
  // The list comparison fixes the order too: one close, then one save, into the INI file the
  // fixture loaded.
  EXPECT_EQ(editor.calls, QStringList({"close", "save " + iniName}));
  EXPECT_TRUE(end.DownTask);
  EXPECT_TRUE(state.EndRequested());
}

}  // namespace
