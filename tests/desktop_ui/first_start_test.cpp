// The questions of a start on a new configuration: which starts ask them,
// the import of a prepared archive that the first-start question offers, and
// a forced run on a new configuration that asks nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QListWidget>
#include <QProcess>

#include "desktop/first_start.h"
#include "desktop/settings_export.h"
#include "desktop/ui/main_form.h"
#include "desktop/ui/settings_commands.h"
#include "desktop_ui/program_fixture.h"
#include "foundation/icon_style.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"
#include "program/program_values.h"
#include "desktop/test_start.h"
#include "support/answering_prompter.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "widgets/widget_test_support.h"

namespace {

// A home of its own for each test; the program runs in process.
class FirstStart : public TProgramFixture {
 protected:
  static TBuMainForm* VisibleMainForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<TBuMainForm*>(w); form && form->isVisible()) return form;
    return nullptr;
  }
  // A plain start that answers the first-start question with Import of Zip
  // (or, without Zip, cancels it) and closes every other message; the
  // entries of the backup list once the window shows. Asked counts the
  // first-start questions.
  QStringList PlainStart(const QString& zip, int& asked) {
    QStringList listed;
    const int code = RunWithScript({}, [&](int64_t) {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal->objectName() == u"SelectDialog" && !zip.isEmpty()) {
          ++asked;
          modal->findChild<QAbstractButton*>("Button1")->click();
        } else if (modal->objectName() == u"SelectDialog") {
          ++asked;
          modal->close();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal); files && modal->objectName() == u"ImportDialog") {
          files->setDirectory(ExtractFilePath(zip));
          files->selectFile(ExtractFileName(zip));
          QMetaObject::invokeMethod(files, "accept");
        } else {
          modal->close();  // the import's report, or "New" of an empty list
        }
        return false;
      }
      TBuMainForm* w = VisibleMainForm();
      if (!w) return false;
      auto* list = w->findChild<QListWidget*>("lbMyBackups");
      for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
      w->close();
      return true;
    });
    EXPECT_EQ(code, 0);
    return listed;
  }
};

TEST_F(FirstStart, OnlyAStartThatRunsNoTaskAndMayAskIsAsked) {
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

TEST_F(FirstStart, ImportOfAPreparedArchiveFillsTheTaskFolderAndNoKeepsTheIconStyle) {
  const TTempDir& dir = home;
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
  TTestStart startParts{state};
  TProgramIni ini(VkSettings);
  state.IniStart.DefTaskDir = dir.file("Documents/");
  ini.LoadFromIni(dir.file("cfg/vaultkeep/vaultkeep.ini"), state.IniStart);
  startParts.ini = &ini;
  startParts.prompts = &prompts;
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

// The program started for the first time asks once; Import of an archive
// exported elsewhere brings its preferences, its task folder and its backup
// list, which the window shows. The next start does not ask again.
TEST_F(FirstStart, APlainStartOnANewConfigurationAsksOnceAndImportFillsTheLists) {
  const QString tasks = home.file("imported/");
  const QString oldIni = home.write("old/vaultkeep.ini", ("[Config]\nJobDir=" + tasks +
                                                          "\n[MyBackup]\nCount=2\nTask0=a.buj\nTask1=b.buj\n")
                                                             .toUtf8());
  home.write("old/tasks/a.buj", "[Global]\n");
  home.write("old/tasks/b.buj", "[Global]\n");
  TAnsweringPrompter prompts;
  const QString zip = home.file("stick/VkSave.zip");
  ASSERT_TRUE(QDir().mkpath(home.file("stick")));
  ASSERT_EQ(ExportToZip(zip, oldIni, home.file("old/tasks/"), prompts), 2);
  const QString savedFolder = TaskFolder;

  int asked = 0;
  QStringList listed = PlainStart(zip, asked);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(listed.size(), 2) << listed.join(';').toStdString();
  EXPECT_TRUE(listed[0].startsWith("a") && listed[1].startsWith("b")) << listed.join(';').toStdString();
  EXPECT_EQ(QDir(tasks).entryList(QDir::Files), QStringList({"a.buj", "b.buj"}));

  listed = PlainStart(QString(), asked);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(listed.size(), 2);
  TaskFolder = savedFolder;
}

// "-force -prompt:delay -wait:1" on a new configuration, as a scheduler
// starts it: no question waits, the backup is made and the program ends with 0.
TEST_F(FirstStart, AForcedRunOnANewConfigurationAsksNothing) {
  TTempDir home;
  home.write("src/a.txt", "hello");
  const QString task = WriteTaskText(home, "T.buj",
                                     "[Global]\nDestination=" + home.file("dest") + "\nDestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" +
                                         home.file("src") + "\nBackupMode=1\n");
  QDir().mkpath(home.file("run"));
  QProcessEnvironment env;
  for (const auto& [name, value] :
       {std::pair<QString, QString>{"PATH", "/usr/bin:/bin"}, {"HOME", home.path()}, {"XDG_CONFIG_HOME", home.file("cfg")},
        {"XDG_STATE_HOME", home.file("state")}, {"XDG_RUNTIME_DIR", home.file("run")}, {"QT_QPA_PLATFORM", "offscreen"},
        {"LANG", "C.UTF-8"}, {"LSAN_OPTIONS", "suppressions=" VK_SOURCE_DIR "/tests/support/qt_dbus_leaks.supp"}})
    env.insert(name, value);
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (qEnvironmentVariableIsSet(name)) env.insert(name, qEnvironmentVariable(name));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(home.path());
  program.start(QStringLiteral(VK_PROGRAM), {"-force", "-prompt:delay", "-wait:1", task});
  ASSERT_TRUE(program.waitForStarted());
  // A question would hold it until the deadline.
  const bool ended = program.waitForFinished(120000);
  if (!ended) program.kill();
  ASSERT_TRUE(ended) << "still waiting: " << program.readAllStandardError().toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  QStringList copied;
  for (QDirIterator it(home.file("dest"), {"a.txt"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    copied << QString::fromUtf8(ReadWholeFile(it.next()));
  EXPECT_EQ(copied, QStringList{"hello"});
  EXPECT_TRUE(FileExists(home.file("cfg/vaultkeep/vaultkeep.ini")));
}

// SIGTERM while the first-start question waits ends the question as Cancel
// and the start as a signal ends the main window: code 0, preferences written.
TEST_F(FirstStart, SigtermEndsTheFirstStartQuestion) {
  enum { kAsking, kSignalled } step = kAsking;
  int64_t signalledAt = 0;
  bool hung = false;
  const int code = RunWithScript({}, [&](int64_t ms) {
    QWidget* modal = QApplication::activeModalWidget();
    if (step == kAsking) {
      if (!modal || modal->objectName() != u"SelectDialog") return false;
      step = kSignalled;
      signalledAt = ms;
      ::raise(SIGTERM);
      return false;
    }
    if (ms - signalledAt < 60000) return false;
    hung = true;  // end it by hand so that the test can report
    if (modal) modal->close();
    if (TBuMainForm* w = VisibleMainForm()) w->close();
    return true;
  });
  EXPECT_EQ(step, kSignalled);
  EXPECT_FALSE(hung);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(FileExists(home.file("cfg/vaultkeep/" + ProgramName + ".ini")));
}

}  // namespace
