// The editor's task commands with a scripted prompter and scripted file
// choices: save, save as, export, reset count, closing with changes; and task
// files that round-trip through the editor.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include "support/temp_dir.h"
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

// Answers as scripted and keeps every message and question, in order.
class TScriptedPrompter : public THeadlessPrompter {
 public:
  TScriptedPrompter() : THeadlessPrompter({}, nullptr) {}
  void ShowError(const QString& text, int) override { said << "error: " + text; }
  void ShowText(const QString&, const QString& text, int) override { said << "info: " + text; }
  bool Confirm(const QString&, const QString& text, bool) override {
    said << "ask: " + text;
    return confirm;
  }
  TModalResult YesNoCancel(const QString& text, TModalResult) override {
    said << "ask: " + text;
    return answer;
  }
  bool InputPassword(const QString& title, const QString&, QString& pwd) override {
    said << "password: " + title;
    pwd = password;
    return true;
  }
  int Choose(const QString&, const QString& text, const QStringList&, int) override {
    said << "choose: " + text;
    return choice;
  }
  QStringList said;
  bool confirm = true;
  TModalResult answer = mrYes;
  QString password;
  int choice = 0;
};

// Slots 3 and 7 (indices 2 and 6) run Old.
class TSlots : public TSlotServices {
 public:
  int AutoTaskIndexOf(const QString& taskFile, int startIndex) override {
    for (int i : {2, 6})
      if (i >= startIndex && taskFile == old) return i;
    return -1;
  }
  int RenameAutoTasks(const QString& oldPath, const QString& newPath) override {
    renamed << oldPath + " -> " + newPath;
    return 2;
  }
  QString old;
  QStringList renamed;
};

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
    editor.ChooseSaveFile = [this](const QString& title, const QString&) {
      said() << "save dialog: " + title;
      return saveAs;
    };
    editor.Slots = &autoSlots;
    editor.AddBackupTask = [this](const QString& file) { added << file; };
  }
  void TearDown() override { TaskFolder = savedTaskFolder; }
  QStringList& said() { return prompts.said; }
  void Open() {
    editor.show();
    ASSERT_TRUE(editor.OpenTask(taskName, false));
    said().clear();
  }

  TScriptedPrompter prompts;
  TSlots autoSlots;
  QString taskName, saveAs, savedTaskFolder;
  QStringList added;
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
  EXPECT_EQ(added, QStringList{saveAs});
  EXPECT_EQ(recent.Strings().front(), "copy.buj");
  EXPECT_EQ(editor.laTaskName->text(), "Backup task: copy");
  EXPECT_EQ(task.EditStatus, esSaved);
  EXPECT_FALSE(editor.sbSaveTask->isEnabled());
}

// "Save as" to a new name offers the autoSlots of the old file to the new one and
// does not carry the task password over.
TEST_F(TaskCommands, SaveAsRepointsTheSlotsAndLeavesTheTaskPasswordBehind) {
  Open();
  autoSlots.old = taskName;
  task.Task.Info.TaskPwd = "secret";
  saveAs = tmp.file("sub/new.buj");
  QDir().mkpath(tmp.file("sub"));
  EXPECT_TRUE(editor.SaveTaskAs(true));
  EXPECT_EQ(said(), QStringList({"save dialog: Save current task",
                                 "ask: The task \"golden.buj\" is used for automatic backup 3,7.\nDo you want to "
                                 "replace it by the new task \"sub/new.buj\"?"}));
  EXPECT_EQ(autoSlots.renamed, QStringList{taskName + " -> " + saveAs});
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(saveAs).ReadString("Global", "TaskPwd", "x"), "");

  // No: the autoSlots stay; the same name saves in place and asks nothing.
  autoSlots.renamed.clear();
  autoSlots.old = saveAs;
  prompts.confirm = false;
  saveAs = tmp.file("third.buj");
  said().clear();
  EXPECT_TRUE(editor.SaveTaskAs(true));
  EXPECT_TRUE(autoSlots.renamed.isEmpty());
  said().clear();
  EXPECT_TRUE(editor.SaveTaskAs(true));
  EXPECT_EQ(said(), QStringList{"save dialog: Save current task"});
}

TEST_F(TaskCommands, AWrongTaskPasswordWritesNothing) {
  Open();
  task.Task.Info.TaskPwd = "secret";
  task.Task.Dest.Destination = tmp.file("elsewhere");
  editor.SetEditStatus(esChanged);
  const QByteArray before = ReadWholeFile(taskName);
  prompts.password = "Secret";
  EXPECT_FALSE(editor.SaveTask());
  EXPECT_EQ(said(), QStringList({"password: Save current task",
                                 "error: Unauthorized attempt to overwrite the taskfile!"}));
  EXPECT_EQ(ReadWholeFile(taskName), before);
  EXPECT_EQ(task.EditStatus, esChanged);
  prompts.password = "secret";
  EXPECT_TRUE(editor.SaveTask());
  EXPECT_NE(ReadWholeFile(taskName), before);
}

// A save the kernel refuses (the folder is a file) keeps the task changed and
// the old file as it was.
TEST_F(TaskCommands, AFailedSaveKeepsTheTaskChanged) {
  Open();
  tmp.write("plain", "x");
  saveAs = tmp.file("plain/new.buj");
  editor.SetEditStatus(esChanged);
  EXPECT_FALSE(editor.SaveTaskAs(false));
  EXPECT_EQ(task.EditStatus, esChanged);
  EXPECT_EQ(task.ActTaskName, taskName);
  EXPECT_TRUE(added.isEmpty());
  ASSERT_EQ(said().size(), 2);
  EXPECT_TRUE(said()[1].startsWith("error: Error saving task")) << said()[1].toStdString();
  // Closing asks, and Yes saves under the old name.
  EXPECT_EQ(editor.AskSaveChanges(), 0);  // a named task saves in place
  EXPECT_EQ(task.EditStatus, esSaved);
}

// A second user swaps the task file in her folder for a link to a root-only
// file, then for a pipe, and plants a link at the name "Save as" is given in
// a folder everyone may write to: each save shows its error naming the file,
// writes nothing through the link and never waits on the pipe.
TEST_F(TaskCommands, APlantedLinkOrPipeAtTheNameIsRefusedWithItsError) {
  ASSERT_EQ(::geteuid(), 0u) << "a second user's files need root";
  Open();
  ASSERT_EQ(::chmod(tmp.path().toUtf8().constData(), 0755), 0);
  const QString secret = tmp.write("secret", "root only");
  ASSERT_EQ(::chmod(secret.toUtf8().constData(), 0600), 0);
  ASSERT_EQ(RunShell("install -d -o nobody -m 0755 '" + tmp.file("hers") + "' && install -d -m 1777 '" +
                     tmp.file("sticky") + "'"),
            0);
  saveAs = tmp.file("hers/task.buj");
  ASSERT_TRUE(editor.SaveTaskAs(false));
  said().clear();
  const QString asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c ";
  auto plant = [&](const QString& command) { ASSERT_EQ(RunShell(asNobody + "'" + command + "'"), 0); };
  auto saysRefused = [&](const QString& file, const char* reason) {
    ASSERT_EQ(said().size(), 1) << said().join('|').toStdString();
    EXPECT_TRUE(said()[0].startsWith("error: Error saving task \"" + file + "\"!\r\n")) << said()[0].toStdString();
    EXPECT_TRUE(said()[0].contains(reason)) << said()[0].toStdString();
    EXPECT_EQ(task.EditStatus, esChanged);
    EXPECT_EQ(ReadWholeFile(secret), "root only");
    said().clear();
  };

  plant("rm " + saveAs + " && ln -s " + secret + " " + saveAs);
  editor.SetEditStatus(esChanged);
  editor.sbSaveTask->click();
  saysRefused(saveAs, "another user");
  EXPECT_TRUE(QFileInfo(saveAs).isSymLink());

  plant("rm " + saveAs + " && mkfifo " + saveAs);
  // Should the save wait on the pipe, a writer lets it go on after a while:
  // it then fails below instead of hanging.
  std::atomic<bool> done{false};
  std::thread release([&] {
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) ::close(::open(saveAs.toUtf8().constData(), O_WRONLY | O_NONBLOCK));
  });
  editor.sbSaveTask->click();
  done = true;
  release.join();
  saysRefused(saveAs, "cannot be opened");
  struct stat st;
  ASSERT_EQ(::lstat(saveAs.toUtf8().constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  saveAs = tmp.file("sticky/new.buj");
  plant("ln -s " + secret + " " + saveAs);
  editor.sbSaveTaskAs->click();
  ASSERT_FALSE(said().isEmpty());
  EXPECT_EQ(said().takeFirst(), "save dialog: Save current task");
  saysRefused(saveAs, "another user");
  EXPECT_TRUE(QFileInfo(saveAs).isSymLink());
  EXPECT_EQ(task.ActTaskName, tmp.file("hers/task.buj"));
}

TEST_F(TaskCommands, ExportWritesOnlyTheCheckedEntries) {
  Open();
  std::vector<int> chosen;
  QStringList shown;
  editor.ChooseEntries = [&](const QString&, const QString&, const QStringList& items) {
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

// Closing an unnamed, changed task: No closes (1); Yes without a source
// stays (2); Cancel stays.
TEST_F(TaskCommands, ClosingAnUnnamedChangedTask) {
  struct Case {
    TModalResult answer;
    int result;
    QStringList said;
  };
  const Case cases[] = {
      {mrNo, 1, {"ask: Save new backup task?"}},
      {mrYes, 2, {"ask: Save new backup task?", "error: You must select at least one directory for backup!"}},
      {mrCancel, 2, {"ask: Save new backup task?"}},
  };
  for (const Case& c : cases) {
    editor.show();
    editor.ClearTask();
    editor.SetEditStatus(esChanged);
    said().clear();
    prompts.answer = c.answer;
    EXPECT_EQ(editor.AskSaveChanges(), c.result) << c.answer;
    EXPECT_EQ(said(), c.said) << c.answer;
    said().clear();
    editor.bbBack->click();
    EXPECT_EQ(editor.isVisible(), c.result == 2) << c.answer;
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
  editor.ChooseFolder = [&](const QString& title, const QString& start) {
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
