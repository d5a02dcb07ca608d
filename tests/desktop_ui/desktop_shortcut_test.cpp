// Desktop shortcuts made by the task editor, read as a desktop reads them:
// the Exec line split by the Desktop Entry rules and handed to the program's
// command-line parser. One task, an automatic backup, several tasks with
// their option file, the replace question, failures, and the backup page's
// "Shortcut" on two selected tasks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

#include "app/command_line.h"
#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/main_form.h"
#include "editor/ui/backup_editor.h"
#include "editor_ui/editor_window_parts.h"
#include "foundation/comma_text.h"
#include "foundation/history_list.h"
#include "foundation/system_errors.h"
#include "program/program_ini.h"
#include "platform/win_errors.h"
#include "program/program_values.h"
#include "support/answering_prompter.h"
#include "support/env_guard.h"
#include "support/null_task_editor.h"
#include "support/temp_dir.h"
#include "task/backup_task.h"
#include "widgets/widget_test_support.h"

namespace {

// An Exec value split as a desktop does: the string escapes first, then
// quoting with \" \` \$ \\ inside quotes, "%%" for "%".
QStringList SplitExecLine(const QString& value) {
  QString exec;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] != u'\\' || i + 1 == value.size()) {
      exec += value[i];
      continue;
    }
    const QChar c = value[++i];
    exec += c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c == u'r' ? QChar(u'\r') : c;
  }
  QStringList argv;
  QString arg;
  bool have = false, quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted && c == u'\\' && i + 1 < exec.size()) {
      arg += exec[++i];
    } else if (c == u'"') {
      quoted = !quoted;
      have = true;
    } else if (!quoted && c == u' ') {
      if (have) argv << arg;
      arg.clear();
      have = false;
    } else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') {
      arg += c;
      ++i;
      have = true;
    } else {
      arg += c;
      have = true;
    }
  }
  if (have) argv << arg;
  return argv;
}

// The value of Key in the desktop entry File; null when it has none.
QString EntryValue(const QString& file, const QString& key) {
  for (const QString& line : QString::fromUtf8(ReadWholeFile(file)).split(u'\n'))
    if (line.startsWith(key + u'=')) return line.mid(key.size() + 1);
  return QString();
}

class DesktopShortcut : public ::testing::Test, protected TEditorWindowParts {
 protected:
  void SetUp() override {
    env.set("HOME", home.path().toUtf8());
    env.unset("XDG_CONFIG_HOME");
    savedTaskFolder = TaskFolder;
    TaskFolder = home.file("tasks/");
    QDir().mkpath(TaskFolder);
    task.Prompts = &prompts;
  }
  void TearDown() override { TaskFolder = savedTaskFolder; }

  QString Desktop(const QString& name) const { return home.file("Desktop/" + name); }

  // The arguments the Exec line of Link gives the program, after its own name.
  QStringList ExecArguments(const QString& link) {
    const QStringList argv = SplitExecLine(EntryValue(link, "Exec"));
    if (argv.isEmpty()) return argv;
    EXPECT_EQ(argv.front(), QCoreApplication::applicationFilePath());
    return argv.mid(1);
  }
  TCmdValues Parse(const QStringList& args) {
    TCmdValues values;
    EXPECT_EQ(ParseCommandLine(args, home.path(), values), QStringList());
    return values;
  }
  void ExpectValidEntry(const QString& link) {
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start("desktop-file-validate", {link});
    ASSERT_TRUE(validate.waitForFinished(120000)) << "desktop-file-validate (desktop-file-utils) is needed";
    EXPECT_EQ(validate.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
  }

  TTempDir& home = tmp;
  TEnvGuard env;
  QString savedTaskFolder;
  TAnsweringPrompter prompts;
};

// The editor's "Shortcut" on the open task "Daily.buj" with the dialog's
// defaults: a valid desktop entry that starts the program on the task with
// force, prompt "delay" and hide.
TEST_F(DesktopShortcut, OneTaskWithTheDefaults) {
  task.ActTaskName = home.file("tasks/Daily.buj");
  ClickInNextModal("DesktopIconDialog", "OKBtn", [this](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Create Desktop shortcut to start backups");
    EXPECT_EQ(w->findChild<QLineEdit*>("edShortcut")->text(), "Vk-Bu-Daily");
    EXPECT_EQ(w->findChild<QLineEdit*>("edDescription")->text(), "Backup: Daily");
    EXPECT_EQ(w->findChild<QLineEdit*>("edTasks")->text(), "\"" + task.ActTaskName + "\"");
    // No automatic backups, one task, and no elevation on this system.
    for (const char* hidden : {"btAutoTask", "cbParallel", "cbRunAs"})
      EXPECT_FALSE(w->findChild<QWidget*>(hidden)->isVisible()) << hidden;
    EXPECT_TRUE(w->findChild<QWidget*>("cbAction")->isVisible());
    EXPECT_FALSE(w->findChild<QWidget*>("bbErrorAction")->isEnabled());
    SaveScreenshot(w, "desktop_icon_dialog");
  });
  editor.bbShortcut->click();
  const QString link = Desktop("Vk-Bu-Daily.desktop");
  ASSERT_TRUE(QFileInfo::exists(link)) << prompts.errors.join("|").toStdString();
  EXPECT_TRUE(prompts.asked.isEmpty());
  ExpectValidEntry(link);
  EXPECT_EQ(EntryValue(link, "Comment"), "Backup: Daily");
  EXPECT_EQ(EntryValue(link, "Path"), TaskFolder);

  const QStringList args = ExecArguments(link);
  EXPECT_EQ(args, (QStringList{task.ActTaskName, "/force", "/prompt:delay", "/hide"}));
  const TCmdValues cmd = Parse(args);
  EXPECT_EQ(CommaTextToList(cmd.CmdTasks), QStringList{task.ActTaskName});
  EXPECT_TRUE(cmd.ForceTask);
  EXPECT_EQ(cmd.InterActiveMode, iaDelay);
  EXPECT_TRUE(cmd.NoSplash);
  EXPECT_TRUE(cmd.AllowAction);
  EXPECT_TRUE(cmd.NotUnderstood.isEmpty()) << cmd.NotUnderstood.join("|").toStdString();
}

// A task file whose name holds characters that quoting and the Exec rules
// treat specially reaches the parser unchanged.
TEST_F(DesktopShortcut, AnAwkwardTaskNameReachesTheParserUnchanged) {
  const QString file = home.file("tasks/it's \"$HOME\" `100%` \\ a,b.buj");
  ClickInNextModal("DesktopIconDialog", "OKBtn");
  editor.CreateShortcut(file);
  const QString link = Desktop("Vk-Bu-it's \"$HOME\" `100%` \\ a,b.desktop");
  ASSERT_TRUE(QFileInfo::exists(link)) << prompts.errors.join("|").toStdString();
  ExpectValidEntry(link);
  const QStringList args = ExecArguments(link);
  ASSERT_FALSE(args.isEmpty());
  EXPECT_EQ(args.front(), file);
  EXPECT_EQ(CommaTextToList(Parse(args).CmdTasks), QStringList{file});
}

// Choosing an automatic backup in the dialog: its number is the target, the
// description names it, and "Action changeable by user" goes away.
TEST_F(DesktopShortcut, AnAutomaticBackupIsStartedByItsNumber) {
  program.AutoBackups = "\"3: Weekly\",\"5: Photos\"";
  editor.Program = program.Parts();
  const struct {
    const char* item;
    const char* target;
    const char* description;
  } rows[] = {{"3: Weekly", "#3", "Automatic backup 3: Weekly"},
              {"0: All \"By request\"", "#0", "Automatic backups: All \"By request\""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.item);
    ClickInNextModal("DesktopIconDialog", "OKBtn", [&row](QWidget* w) {
      auto* button = w->findChild<QWidget*>("btAutoTask");
      EXPECT_TRUE(button->isVisible());
      auto* list = w->findChild<QComboBox*>("cbAutoTask");
      QStringList items;
      for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
      EXPECT_EQ(items, (QStringList{"Automatic backups:", "0: All \"By request\"", "3: Weekly", "5: Photos", "None"}));
      // The button drops the list down at the right end of the task field, nothing chosen.
      static_cast<QAbstractButton*>(button)->click();
      EXPECT_TRUE(list->isVisible());
      EXPECT_EQ(list->currentIndex(), -1);
      EXPECT_EQ(list->geometry().right(), w->findChild<QLineEdit*>("edTasks")->geometry().right());
      EXPECT_LE(list->width(), 201);
      list->hidePopup();
      EXPECT_FALSE(list->isVisible());
      const int index = items.indexOf(row.item);
      list->setCurrentIndex(index);
      emit list->activated(index);
      EXPECT_EQ(w->findChild<QLineEdit*>("edTasks")->text(), row.description);
      EXPECT_FALSE(w->findChild<QWidget*>("cbAction")->isVisible());
    });
    prompts.answer = true;
    editor.CreateShortcut(home.file("tasks/Daily.buj"));
    const QString link = Desktop("Vk-Bu-Daily.desktop");
    ASSERT_TRUE(QFileInfo::exists(link)) << prompts.errors.join("|").toStdString();
    EXPECT_EQ(EntryValue(link, "Comment"), row.description);
    const QStringList args = ExecArguments(link);
    ASSERT_FALSE(args.isEmpty());
    EXPECT_EQ(args.front(), row.target);
    EXPECT_EQ(Parse(args).CmdTasks, row.target);
  }
}

// An existing shortcut of that name is replaced only after "Yes".
TEST_F(DesktopShortcut, AnExistingShortcutIsReplacedOnlyAfterTheQuestion) {
  const QString file = home.file("tasks/Daily.buj");
  const QString link = Desktop("Vk-Bu-Daily.desktop");
  ClickInNextModal("DesktopIconDialog", "OKBtn");
  editor.CreateShortcut(file);
  const QByteArray first = ReadWholeFile(link);
  ASSERT_FALSE(first.isEmpty());

  auto quiet = [](QWidget* w) { w->findChild<QWidget*>("rbStatus0")->setProperty("checked", true); };
  prompts.answer = false;
  ClickInNextModal("DesktopIconDialog", "OKBtn", quiet);
  editor.CreateShortcut(file);
  EXPECT_EQ(prompts.asked, QStringList{"Replace existing desktop shortcut \"Vk-Bu-Daily\"?"});
  EXPECT_EQ(ReadWholeFile(link), first);

  prompts.answer = true;
  ClickInNextModal("DesktopIconDialog", "OKBtn", quiet);
  editor.CreateShortcut(file);
  EXPECT_EQ(prompts.asked.size(), 2);
  EXPECT_TRUE(ExecArguments(link).contains("/prompt:quiet"));

  // Cancel in the dialog writes nothing and asks nothing.
  ClickInNextModal("DesktopIconDialog", "CancelBtn");
  editor.CreateShortcut(home.file("tasks/Other.buj"));
  EXPECT_FALSE(QFileInfo::exists(Desktop("Vk-Bu-Other.desktop")));
  EXPECT_EQ(prompts.asked.size(), 2);
  EXPECT_TRUE(prompts.errors.isEmpty());
}

// Forty tasks with long paths: the command line goes to "NAME.scopt" in the
// task folder, the shortcut passes "@" and that file, and the parser reads
// the same forty tasks back. A name with a dot gets no extension at all.
TEST_F(DesktopShortcut, FortyLongTaskPathsGoToAnOptionFile) {
  QStringList tasks;
  for (int i = 1; i <= 40; ++i)
    tasks << QString("/srv/backup tasks/of the whole office/kept for a long time/Daily backup of folder %1.buj").arg(i);
  const struct {
    const char* name;
    const char* link;
    const char* optionFile;
  } rows[] = {{"Vk-Bu-Office", "Vk-Bu-Office.desktop", "Vk-Bu-Office.scopt"},
              {"Office.all", "Office.all", "Office.all"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ClickInNextModal("DesktopIconDialog", "OKBtn", [](QWidget* w) {
      EXPECT_EQ(w->findChild<QLineEdit*>("edTasks")->text(), "40 selected tasks");
      EXPECT_TRUE(w->findChild<QWidget*>("cbParallel")->isVisible());
      EXPECT_FALSE(w->findChild<QWidget*>("btAutoTask")->isVisible());
    });
    editor.CreateMultiShortcut(row.name, "Backup: office", tasks);
    const QString link = Desktop(row.link);
    ASSERT_TRUE(QFileInfo::exists(link)) << prompts.errors.join("|").toStdString();
    const QString optionFile = TaskFolder + row.optionFile;
    EXPECT_EQ(ReadWholeFile(optionFile), ReadWholeFile(VK_SOURCE_DIR "/tests/data/desktop_shortcut_test/forty_tasks.scopt"));
    const QStringList args = ExecArguments(link);
    EXPECT_EQ(args, QStringList{"@" + optionFile});
    const TCmdValues cmd = Parse(args);
    EXPECT_EQ(CommaTextToList(cmd.CmdTasks), tasks);
    EXPECT_TRUE(cmd.ForceTask);
    EXPECT_EQ(cmd.InterActiveMode, iaDelay);
    EXPECT_TRUE(cmd.NoSplash);
  }
  ExpectValidEntry(Desktop("Vk-Bu-Office.desktop"));
  EXPECT_EQ(QDir(TaskFolder).entryList(QDir::Files), (QStringList{"Office.all", "Vk-Bu-Office.scopt"}));
}

// What cannot be written is reported and leaves nothing behind: a task path
// that no line of an option file can hold, a name that would leave the
// desktop folder, and a desktop folder that cannot be made.
TEST_F(DesktopShortcut, FailuresAreReportedAndWriteNothing) {
  QStringList tasks;
  for (int i = 0; i < 40; ++i) tasks << QString("/srv/tasks/a long folder name to pass the limit/task %1.buj").arg(i);
  tasks[7] = "/srv/tasks/two\nlines;comment.buj";
  ClickInNextModal("DesktopIconDialog", "OKBtn");
  editor.CreateMultiShortcut("Vk-Bu-Lines", "Backup", tasks);
  ClickInNextModal("DesktopIconDialog", "OKBtn",
                   [](QWidget* w) { w->findChild<QLineEdit*>("edShortcut")->setText("../Escaped"); });
  editor.CreateShortcut(home.file("tasks/Daily.buj"));
  const QString invalid = "Error creating desktop shortcut!\n" + SystemErrorMessage(ERROR_INVALID_NAME);
  EXPECT_EQ(prompts.errors, (QStringList{invalid, invalid}));
  EXPECT_EQ(QDir(TaskFolder).entryList(QDir::Files), QStringList());
  EXPECT_FALSE(QFileInfo::exists(home.file("Escaped.desktop")));

  prompts.errors.clear();
  home.write("Desktop", "a file where the folder belongs");
  ClickInNextModal("DesktopIconDialog", "OKBtn");
  editor.CreateShortcut(home.file("tasks/Daily.buj"));
  ASSERT_EQ(prompts.errors.size(), 1);
  EXPECT_TRUE(prompts.errors[0].startsWith("Error creating desktop shortcut!\n")) << prompts.errors[0].toStdString();
}

// The backup page's "Shortcut" with two selected tasks, on the real editor:
// one desktop entry whose Exec line names both.
TEST_F(DesktopShortcut, TheBackupPageMakesOneShortcutForTwoSelectedTasks) {
  TVkSettings settings;
  TProgramIni ini{settings};
  TProgramIniStart start;
  start.DefTaskDir = TaskFolder;
  ini.LoadFromIni(home.file("vaultkeep.ini"), start);
  TMainState state;
  TTestStart startParts{state};
  startParts.ini = &ini;
  startParts.prompts = &prompts;
  startParts.editor = &editor;
  TBuMainForm form(state);
  const QStringList files = {home.write("tasks/first.buj", "[Global]\nDestination=/nowhere\n"),
                             home.write("tasks/second.buj", "[Global]\nDestination=/nowhere\n")};
  form.BackupPage->ChooseFiles = [&files](const QString&, const QString&) { return files; };
  form.show();
  form.BackupPage->findChild<QPushButton*>("bbBuOpen")->click();
  form.BackupPage->findChild<QListWidget*>("lbMyBackups")->selectAll();
  ClickInNextModal("DesktopIconDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(w->findChild<QLineEdit*>("edTasks")->text(), "2 selected tasks");
    EXPECT_EQ(w->findChild<QLineEdit*>("edDescription")->text(), "Backup: first, second");
  });
  form.BackupPage->findChild<QPushButton*>("bbBuShortcut")->click();
  startParts.editor = nullptr;
  EXPECT_EQ(QDir(home.file("Desktop")).entryList(QDir::Files), QStringList{"Vk-Bu-first.desktop"});
  const QString link = Desktop("Vk-Bu-first.desktop");
  ExpectValidEntry(link);
  const QStringList args = ExecArguments(link);
  EXPECT_EQ(args.mid(0, 3), (QStringList{files[0], files[1], "/f"}));
  EXPECT_EQ(CommaTextToList(Parse(args).CmdTasks), files);
}

}  // namespace
