// The editor's task commands with a scripted prompter and scripted file
// choices: save, save as, export, reset count, closing with changes (the
// session's decisions are tested without a window in
// tests/editor/editor_session_test.cpp); and task files that round-trip
// through the editor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "editor/ui/backup_editor.h"
#include "engine/core/prompter.h"
#include "foundation/file_version_info.h"
#include "foundation/program_identity.h"
#include "foundation/history_list.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_values.h"
#include "program/slot_services.h"
#include "program/vk_settings.h"
#include "support/null_task_editor.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "support/two_slots.h"
#include "task/backup_task.h"
#include "task/task_test_files.h"
#include "widgets/history_combo.h"
#include "widgets/widget_test_support.h"
#include "editor_ui/editor_window_parts.h"

namespace {

QString ProgramVersion() {
  TFileVersionInfo info;
  ReadProgramVersionInfo(info);
  return info.Version;
}

class TaskCommands : public ::testing::Test, protected TEditorWindowParts {
 protected:
  void SetUp() override {
    QDir().mkpath(tmp.file("a"));
    QDir().mkpath(tmp.file("b"));
    task.Prompts = &prompts;
    task.CheckSourceDir = [this](const QString& dir, const QString&, bool, QString& fullDir) {
      fullDir = dir;
      return dir.startsWith(tmp.path()) ? 0 : kSourceNotAvailable;
    };
    savedTaskFolder = TaskFolder;
    TaskFolder = tmp.path() + "/";
    taskName = WriteTaskText(tmp, "golden.buj",
                             "[Global]\nDirCount=2\nDestination=" + tmp.file("dest") + "\n[Dir000]\nSource=" +
                                 tmp.file("a") + "\n[Dir001]\nSource=" + tmp.file("b") + "\n");
    dialogs.ChooseSaveFileWith = [this](const QString& title, const QString&) {
      said() << "save dialog: " + title;
      return saveAs;
    };
    program.Slots = &autoSlots;
    editor.Program = program.Parts();
  }
  void TearDown() override { TaskFolder = savedTaskFolder; }
  QStringList& said() { return prompts.said; }
  void Open() {
    editor.show();
    ASSERT_TRUE(editor.OpenTask(taskName, false));
    said().clear();
  }

  TScriptedPrompter prompts;
  TTwoSlots autoSlots;
  QString taskName, saveAs, savedTaskFolder;
};

TEST_F(TaskCommands, AReadOnlyTaskFileInformsThenAsksForANewName) {
  Open();
  const QByteArray before = ReadWholeFile(taskName);
  ASSERT_EQ(chmod(taskName.toUtf8().constData(), 0444), 0);
  saveAs = tmp.file("copy.buj");
  editor.sbSaveTask->setEnabled(true);
  editor.sbSaveTask->click();
  EXPECT_EQ(said(), QStringList({"info: The loaded task file is read only, save task using another name!",
                                 "save dialog: Save current task"}));
  EXPECT_EQ(ReadWholeFile(taskName), before);
  EXPECT_TRUE(QFile::exists(saveAs));
  EXPECT_EQ(task.ActTaskName, saveAs);
  EXPECT_EQ(program.Added, QStringList{saveAs});
  EXPECT_EQ(recent.Strings().front(), "copy.buj");
  EXPECT_EQ(editor.laTaskName->text(), "Backup task: copy");
  EXPECT_EQ(task.EditStatus, esSaved);
  EXPECT_FALSE(editor.sbSaveTask->isEnabled());
}

// "Save as" of the window goes through the session: the slots follow the
// new name, the main window's list gets it and the caption shows it.
TEST_F(TaskCommands, SaveAsRepointsTheSlotsAndNamesTheWindow) {
  Open();
  autoSlots.old = taskName;
  saveAs = tmp.file("new.buj");
  editor.sbSaveTaskAs->click();
  EXPECT_EQ(said(), QStringList({"save dialog: Save current task",
                                 "ask: The task \"golden.buj\" is used for automatic backup 3,7.\nDo you want to "
                                 "replace it by the new task \"new.buj\"?"}));
  EXPECT_EQ(autoSlots.renamed, QStringList{taskName + " -> " + saveAs});
  EXPECT_EQ(program.Added, QStringList{saveAs});
  EXPECT_EQ(editor.laTaskName->text(), "Backup task: new");
  EXPECT_FALSE(editor.sbSaveTask->isEnabled());
}

TEST_F(TaskCommands, ExportWritesOnlyTheCheckedEntries) {
  Open();
  std::vector<int> chosen;
  QStringList shown;
  dialogs.ChooseEntriesWith = [&](const QString&, const QString&, const QStringList& items) {
    shown = items;
    return std::optional<std::vector<int>>(chosen);
  };
  saveAs = tmp.file("part.buj");
  editor.ExportClick();
  EXPECT_EQ(shown, QStringList({tmp.file("a"), tmp.file("b")}));
  EXPECT_EQ(said(), QStringList{"error: No directories selected!"});
  EXPECT_FALSE(QFile::exists(saveAs));

  chosen = {1};
  said().clear();
  editor.ExportClick();
  EXPECT_EQ(said(), QStringList{"save dialog: Save as new task for selected directories"});
  const TUnicodeIniFile part = TUnicodeIniFile::CreateForRead(saveAs);
  EXPECT_EQ(part.ReadString("Dir000", "Source", ""), tmp.file("b"));
  EXPECT_FALSE(part.SectionExists("Dir001"));
  EXPECT_EQ(task.ActTaskName, taskName);
  EXPECT_EQ(task.SourceList.size(), 2u);
  EXPECT_EQ(task.EditStatus, esSaved);
}

TEST_F(TaskCommands, ResetCountDoesNotMarkTheTaskChanged) {
  Open();
  task.Task.Info.BackupCount = 5;
  editor.ResetCountClick();
  EXPECT_EQ(said(), QStringList{"ask: Reset backup version count?"});
  EXPECT_EQ(task.Task.Info.BackupCount, 1);
  EXPECT_EQ(task.EditStatus, esSaved);
  said().clear();
  editor.close();
  EXPECT_FALSE(editor.isVisible());
  EXPECT_TRUE(said().isEmpty());
}

// "Close" on an unnamed, changed task asks through the session: No closes;
// Yes without a source and Cancel stay.
TEST_F(TaskCommands, ClosingAnUnnamedChangedTaskAsks) {
  for (const TModalResult answer : {mrNo, mrYes, mrCancel}) {
    editor.show();
    editor.ClearTask();
    editor.SetEditStatus(esChanged);
    said().clear();
    prompts.answer = answer;
    editor.bbBack->click();
    EXPECT_EQ(said().value(0), "ask: Save new backup task?") << answer;
    EXPECT_EQ(editor.isVisible(), answer != mrNo) << answer;
    editor.hide();
  }
}

// A golden task file opened and saved in the editor is byte-identical; a
// change made in the window survives a second round.
TEST_F(TaskCommands, EditorRoundTrip) {
  QDir().mkpath(tmp.file("docs/old"));
  QDir().mkpath(tmp.file("docs/old photos"));
  QString text = Utf16LeText(ReadTestData("task_file_test/full_task.buj"));
  text.replace("@VERSION@", ProgramVersion()).replace("@SRC@", tmp.file("docs"));
  // One split archive keeps no security copies, creation times, permissions
  // nor per-file zip compression: the editor unchecks what its layout does not offer.
  for (const char* key : {"BakFiles", "SyncFiles", "CopyPermissions", "CreationTime", "CompressAsZip"})
    text.replace("\n" + QString(key) + "=1\r\n", "\n" + QString(key) + "=0\r\n");
  const QString golden = tmp.write("full.buj", Utf16LeFile(text));
  const QByteArray bytes = ReadWholeFile(golden);
  // Not rescanned on opening: the file's own counts go back as they came.
  prefs.StartSettings.ScanOnStart = false;
  editor.show();
  ASSERT_TRUE(editor.OpenTask(golden, false));
  ASSERT_TRUE(editor.SaveTask());
  EXPECT_EQ(ReadWholeFile(golden), bytes);

  editor.BuZiel->setEditText(tmp.file("other dest"));
  EXPECT_EQ(task.EditStatus, esChanged);
  ASSERT_TRUE(editor.SaveTask());
  const QByteArray changed = ReadWholeFile(golden);
  EXPECT_NE(changed, bytes);
  ASSERT_TRUE(editor.OpenTask(golden, false));
  EXPECT_EQ(editor.BuZiel->currentText(), tmp.file("other dest"));
  EXPECT_EQ(task.EditStatus, esSaved);
  ASSERT_TRUE(editor.SaveTask());
  EXPECT_EQ(ReadWholeFile(golden), changed);
}

}  // namespace

namespace {

// "New for Thunderbird ...": the profile, the destination and the file are
// chosen, the template task written and opened; a cancel anywhere writes nothing.
TEST_F(TaskCommands, ANewTaskForTheMailProfile) {
  QDir().mkpath(tmp.file("profile"));
  QDir().mkpath(tmp.file("bk"));
  QStringList folders;
  QString profile = tmp.file("profile");
  dialogs.ChooseFolderWith = [&](const QString& title, const QString& start) {
    folders << title + " | " + start;
    return folders.size() == 1 ? profile : tmp.file("bk");
  };
  saveAs = tmp.file("mail.buj");
  editor.show();
  task.Task.Dest.Destination = tmp.file("bk/%date%");
  QString name = "Postwarden";
  ASSERT_TRUE(editor.NewTbTask(name));
  EXPECT_EQ(name, saveAs);
  EXPECT_EQ(folders, QStringList({"Select Thunderbird profile folder to be backed up | " + QDir::homePath() +
                                      "/.thunderbird/",
                                  "Select destination directory | " + tmp.file("bk/")}));
  const TUnicodeIniFile written = TUnicodeIniFile::CreateForRead(saveAs);
  EXPECT_EQ(written.ReadString("Global", "Destination", ""), tmp.file("bk"));
  EXPECT_EQ(written.ReadString("Dir000", "Source", ""), tmp.file("profile"));

  QFile::remove(saveAs);
  folders.clear();
  profile.clear();  // the profile picker cancelled
  EXPECT_FALSE(editor.NewTbTask(name));
  EXPECT_EQ(folders.size(), 1);
  EXPECT_FALSE(QFile::exists(saveAs));
}

}  // namespace
