// The questions of a start on a new configuration: which starts ask them,
// and the import of a prepared archive that the first-start question offers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>

#include "app/first_start.h"
#include "app/settings_export.h"
#include "app/ui/settings_commands.h"
#include "foundation/icon_style.h"
#include "foundation/program_identity.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_values.h"
#include "support/answering_prompter.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

TEST(FirstStart, OnlyAStartThatRunsNoTaskAndMayAskIsAsked) {
  struct Case {
    const char* what;
    bool iniExisted;
    TIniLoc loc;
    std::function<void(TCmdValues&)> cmd;
    bool first, icon;
  };
  const std::vector<Case> cases = {
      {"plain start", false, ilNormal, [](TCmdValues&) {}, true, true},
      {"existing INI", true, ilNormal, [](TCmdValues&) {}, false, true},
      {"INI of the command line", false, ilCommand, [](TCmdValues&) {}, false, true},
      {"forced task", false, ilNormal, [](TCmdValues& c) { c.ForceTask = true; }, false, false},
      {"automatic start", false, ilNormal, [](TCmdValues& c) { c.StartTask = true; }, false, false},
      {"task file", false, ilNormal, [](TCmdValues& c) { c.CmdTasks = "T.buj"; }, false, false},
      {"verify task", false, ilNormal, [](TCmdValues& c) { c.VerifyTask = true; }, false, false},
      {"quiet", false, ilNormal, [](TCmdValues& c) { c.InterActiveMode = iaQuiet; }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCmdValues cmd;
    c.cmd(cmd);
    EXPECT_EQ(FirstStartQuestionDue(c.iniExisted, c.loc, cmd), c.first);
    EXPECT_EQ(IconStyleQuestionDue(cmd, 0), c.icon);
    EXPECT_FALSE(IconStyleQuestionDue(cmd, 1));
  }
}

TEST(FirstStart, ImportOfAPreparedArchiveFillsTheTaskFolderAndNoKeepsTheIconStyle) {
  EnsureWidgetApplication();
  TTempDir dir;
  TEnvGuard env;
  env.set("HOME", dir.path().toUtf8());
  env.set("XDG_CONFIG_HOME", dir.file("cfg").toUtf8());
  // The archive another computer exported: an INI naming its task folder, two tasks.
  const QString tasks = dir.file("imported/");
  const QString oldIni = dir.write("old/vaultkeep.ini", ("[Config]\nJobDir=" + tasks + "\n").toUtf8());
  dir.write("old/tasks/a.buj", "[Global]\n");
  dir.write("old/tasks/b.buj", "[Global]\n");
  TAnsweringPrompter prompts;
  const QString zip = dir.file("VkSave.zip");
  ASSERT_EQ(ExportToZip(zip, oldIni, dir.file("old/tasks/"), prompts), 2);

  const QString savedConfig = ConfigFile;
  const QString savedFolder = TaskFolder;
  const unsigned char savedSource = IconStyleSource;
  ConfigFile = dir.file("cfg/vaultkeep/vaultkeep.cfg");
  IconStyleSource = 0;
  TMainState state;
  TProgramIni ini(VkSettings);
  state.IniStart.DefTaskDir = dir.file("Documents/");
  ini.LoadFromIni(dir.file("cfg/vaultkeep/vaultkeep.ini"), state.IniStart);
  state.Ini = &ini;
  state.Prompts = &prompts;
  int asked = 0;
  OnNextModal("SelectDialog", [&](QWidget* w) {
    ++asked;
    OnNextModal("ImportDialog", [&](QWidget* d) {
      auto* files = static_cast<QFileDialog*>(d);
      files->setDirectory(dir.path());
      files->selectFile("VkSave.zip");
      OnNextModal("ShowMsgDialog", [](QWidget* m) { m->findChild<QAbstractButton*>("btClose")->click(); });
      QMetaObject::invokeMethod(files, "accept");
    });
    w->findChild<QAbstractButton*>("Button1")->click();
  });
  AskStartQuestions(state, TCmdValues(), false);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(TaskFolder, tasks);
  EXPECT_EQ(QDir(tasks).entryList(QDir::Files), QStringList({"a.buj", "b.buj"}));
  EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(';').toStdString();
  EXPECT_EQ(ReadIniInteger(ConfigFile, "Config", "IconStyle", -1), 0);
  ConfigFile = savedConfig;
  TaskFolder = savedFolder;
  IconStyleSource = savedSource;
}

}  // namespace
