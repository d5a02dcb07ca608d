// The editor session without a window: opening, the change state, saving in
// place and under a new name (the slots that follow, the task's passwords),
// the question before changes are dropped, and adding and removing sources.
#include "editor/editor_session.h"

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

#include "foundation/history_list.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_values.h"
#include "program/slot_services.h"
#include "program/vk_settings.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "support/two_slots.h"
#include "task/backup_task.h"
#include "task/extension_list.h"
#include "task/task_test_files.h"

namespace {

// Keeps what the session showed and answers its questions as scripted.
class TRecordingView : public TEditorSessionView {
 public:
  explicit TRecordingView(QStringList& said) : said(said) {}
  void ShowEditStatus(TEditStatus status) override { statuses.push_back(status); }
  void ShowTaskName() override { ++namesShown; }
  void ShowSaved(const QString& fileName, bool asNew) override { saved << (asNew ? "new: " : "in place: ") + fileName; }
  void ShowDestination() override {}
  TModalResult AskSaveChanges(const QString& text) override {
    said << "ask: " + text;
    return answer;
  }
  QString ChooseSaveFile(const QString& title, const QString& start) override {
    said << "save dialog: " + title + " | " + start;
    return saveAs;
  }
  TTaskCheckDialogs CheckDialogs() override { return {}; }
  TSlotServices* Slots() override { return slotServices; }
  void LogLine(const QString& line) override { logged << line; }
  TRemoveAnswer AskRemoveSource(int index) override {
    said << "remove? " + QString::number(index);
    return removeAnswer;
  }
  void DeleteSourceBackup(int index) override { deleted << task->SourceList[size_t(index)]->VPath; }

  QStringList& said;  // shared with the prompter: one order of questions
  std::vector<TEditStatus> statuses;
  int namesShown = 0;
  QStringList saved, logged, deleted;
  TModalResult answer = mrYes;
  QString saveAs;
  TSlotServices* slotServices = nullptr;
  TRemoveAnswer removeAnswer = raRemove;
  const TBackupTask* task = nullptr;
};

class EditorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(tmp.file("a"));
    QDir().mkpath(tmp.file("b"));
    task.Prompts = &prompts;
    // Folders whose path holds "offline" stand for an unmounted volume.
    task.CheckSourceDir = [](const QString& dir, const QString&, bool, QString& fullDir) {
      fullDir = dir;
      return dir.contains("offline") ? kSourceNotAvailable : 0;
    };
    savedTaskFolder = TaskFolder;
    TaskFolder = tmp.path() + "/";
    taskName = WriteTaskText(tmp, "golden.buj",
                             "[Global]\nDirCount=2\nDestination=" + tmp.file("dest") + "\n[Dir000]\nSource=" +
                                 tmp.file("a") + "\n[Dir001]\nSource=" + tmp.file("b") + "\n");
    view.slotServices = &autoSlots;
    view.task = &task;
  }
  void TearDown() override {
    TaskFolder = savedTaskFolder;
    TEditorSession::EndWithoutQuestions(false);
  }
  // The session on the golden task, nothing said yet.
  void Open() {
    ASSERT_TRUE(session.Open(taskName, false));
    said().clear();
  }
  QStringList& said() { return prompts.said; }
  QStringList Paths() const {
    QStringList paths;
    for (const auto& e : task.SourceList) paths << e->VPath;
    return paths;
  }

  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
  TBackupTask task{prefs};
  THistoryList recent;
  TScriptedPrompter prompts;
  TTwoSlots autoSlots;
  TRecordingView view{prompts.said};
  TEditorSession session{task, recent, view};
  QString taskName, savedTaskFolder;
};

TEST_F(EditorSession, StartAndOpenNameTheTaskAndLeaveItSaved) {
  struct Case {
    const char* name;  // relative to the temp folder; empty: none
    bool read;
    TCaptType capt;
  };
  for (const Case c : {Case{"", false, ctNew}, Case{"later.buj", false, ctNewTask}, Case{"golden.buj", true, ctBuTask}}) {
    task.ActTaskName = *c.name ? tmp.file(c.name) : QString();
    EXPECT_EQ(session.Start(), c.read) << c.name;
    EXPECT_EQ(session.CaptType, c.capt) << c.name;
    EXPECT_EQ(task.SourceList.size(), c.read ? 2u : 0u) << c.name;
  }

  session.Clear();
  EXPECT_EQ(session.CaptType, ctNew);
  EXPECT_TRUE(task.ActTaskName.isEmpty());
  EXPECT_TRUE(task.SourceList.empty());

  session.SetStatus(esChanged);
  EXPECT_TRUE(session.Modified());
  ASSERT_TRUE(session.Open(taskName, false));
  EXPECT_EQ(task.ActTaskName, taskName);
  EXPECT_EQ(Paths(), QStringList({tmp.file("a"), tmp.file("b")}));
  EXPECT_EQ(session.CaptType, ctBuTask);
  EXPECT_FALSE(session.Modified());
  EXPECT_EQ(view.statuses.back(), esSaved);
  EXPECT_EQ(recent.Strings().front(), "golden.buj");
  EXPECT_GE(view.namesShown, 1);

  // A file that is no task: refused, nothing of it, the name stays.
  const QString broken = tmp.write("broken.buj", "not a task");
  said().clear();
  EXPECT_FALSE(session.Open(broken, false));
  EXPECT_EQ(said(), QStringList{"error: \"" + broken + "\" is not a task file."});
  EXPECT_EQ(task.ActTaskName, taskName);
  EXPECT_TRUE(task.SourceList.empty());
  EXPECT_EQ(recent.Strings().front(), "golden.buj");
}

TEST_F(EditorSession, OpenWithScanAllRescansWhenTheTaskAsksForIt) {
  for (const bool scanDirs : {false, true}) {
    const QString name = WriteTaskText(tmp, "scan.buj",
                                       QString("[Global]\nDirCount=1\nScanDirectories=%1\nDestination=").arg(scanDirs) +
                                           tmp.file("dest") + "\n[Dir000]\nSource=" + tmp.file("a") +
                                           "\nFileCount=7\n");
    ASSERT_TRUE(session.Open(name, true));
    // The count stored in the file stays unless the entries were rescanned.
    EXPECT_EQ(task.SourceList[0]->ICount != 7, scanDirs) << scanDirs;
  }
}

// "Save" writes in place; a read-only file informs and asks for a new name,
// a task without a name asks for one without the fixed-password question.
TEST_F(EditorSession, SaveWritesInPlaceOrUnderANewName) {
  Open();
  task.Task.Dest.Destination = tmp.file("elsewhere");
  session.SetStatus(esChanged);
  session.Save();
  EXPECT_TRUE(said().isEmpty()) << said().join('|').toStdString();
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(taskName).ReadString("Global", "Destination", ""), tmp.file("elsewhere"));
  EXPECT_EQ(session.Status(), esSaved);
  EXPECT_EQ(view.saved, QStringList{"in place: " + taskName});

  const QByteArray before = ReadWholeFile(taskName);
  ASSERT_EQ(chmod(taskName.toUtf8().constData(), 0444), 0);
  task.Task.Processing.Encrypt = task.Task.Processing.FixPwd = true;
  task.Task.Processing.CryptPwd = "fixed";
  view.saveAs = tmp.file("copy.buj");
  view.saved.clear();
  session.Save();
  EXPECT_EQ(said(), QStringList({"info: The loaded task file is read only, save task using another name!",
                                 "choose: This task is using a fixed password for encryption!\nHow should the "
                                 "password be processed?",
                                 "save dialog: Save current task | " + taskName}));
  EXPECT_EQ(ReadWholeFile(taskName), before);
  EXPECT_EQ(task.ActTaskName, view.saveAs);
  EXPECT_EQ(view.saved, QStringList{"new: " + view.saveAs});
  EXPECT_EQ(recent.Strings().front(), "copy.buj");

  session.Clear();
  task.Task.Dest.Destination = tmp.file("dest");
  session.AddSource(tmp.file("a"), false, 0);
  said().clear();
  view.saveAs = tmp.file("fresh.buj");
  session.Save();
  EXPECT_EQ(said(), QStringList{"save dialog: Save current task | " + tmp.path() + "/"});
  EXPECT_TRUE(QFile::exists(view.saveAs));
  EXPECT_EQ(session.CaptType, ctBuTask);
  EXPECT_EQ(session.Status(), esSaved);
}

// "Save as" to a new name offers the slots of the old file to the new one and
// does not carry the task password over.
TEST_F(EditorSession, SaveAsRepointsTheSlotsAndLeavesTheTaskPasswordBehind) {
  Open();
  autoSlots.old = taskName;
  task.Task.Info.TaskPwd = "secret";
  view.saveAs = tmp.file("sub/new.buj");
  QDir().mkpath(tmp.file("sub"));
  EXPECT_TRUE(session.SaveAs(true));
  EXPECT_EQ(said(), QStringList({"save dialog: Save current task | " + taskName,
                                 "ask: The task \"golden.buj\" is used for automatic backup 3,7.\nDo you want to "
                                 "replace it by the new task \"sub/new.buj\"?"}));
  EXPECT_EQ(autoSlots.renamed, QStringList{taskName + " -> " + view.saveAs});
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(view.saveAs).ReadString("Global", "TaskPwd", "x"), "");
  EXPECT_EQ(task.ActTaskName, view.saveAs);

  // No: the slots stay; the same name saves in place and asks nothing.
  autoSlots.renamed.clear();
  autoSlots.old = view.saveAs;
  prompts.confirm = false;
  view.saveAs = tmp.file("third.buj");
  said().clear();
  EXPECT_TRUE(session.SaveAs(true));
  EXPECT_TRUE(autoSlots.renamed.isEmpty());
  said().clear();
  view.saved.clear();
  EXPECT_TRUE(session.SaveAs(true));
  EXPECT_EQ(said(), QStringList{"save dialog: Save current task | " + view.saveAs});
  EXPECT_EQ(view.saved, QStringList{"in place: " + view.saveAs});
}

// The fixed encryption password of "Save as": retained, edited, cleared, or
// the question closed (nothing saved, not even a name asked).
TEST_F(EditorSession, SaveAsAsksWhatBecomesOfTheFixedPassword) {
  struct Case {
    int choice;
    const char* newPassword;
    bool saves;
    bool fixPwd;
    const char* cryptPwd;
  };
  const Case cases[] = {
      {0, "", true, true, "fixed"},
      {1, "changed", true, true, "changed"},
      {1, "", true, true, "fixed"},  // the new password dialog cancelled
      {2, "", true, false, ""},
      {-1, "", false, true, "fixed"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    Open();
    TTaskProcessing& p = task.Task.Processing;
    p.Encrypt = p.FixPwd = true;
    p.CryptPwd = "fixed";
    prompts.choice = c.choice;
    prompts.newPassword = c.newPassword;
    view.saveAs = tmp.file(QString("pwd%1.buj").arg(++n));
    EXPECT_EQ(session.SaveAs(true), c.saves);
    EXPECT_EQ(QFile::exists(view.saveAs), c.saves);
    EXPECT_EQ(said().size(), c.saves ? (c.choice == 1 ? 3 : 2) : 1) << said().join('|').toStdString();
    EXPECT_EQ(p.FixPwd, c.fixPwd);
    EXPECT_EQ(p.CryptPwd, c.cryptPwd);
  }
}

TEST_F(EditorSession, AWrongTaskPasswordWritesNothing) {
  Open();
  task.Task.Info.TaskPwd = "secret";
  task.Task.Dest.Destination = tmp.file("elsewhere");
  session.SetStatus(esChanged);
  const QByteArray before = ReadWholeFile(taskName);
  prompts.password = "Secret";
  EXPECT_FALSE(session.SaveInPlace());
  EXPECT_EQ(said(), QStringList({"password: Save current task",
                                 "error: Unauthorized attempt to overwrite the taskfile!"}));
  EXPECT_EQ(ReadWholeFile(taskName), before);
  EXPECT_EQ(session.Status(), esChanged);
  prompts.password = "secret";
  EXPECT_TRUE(session.SaveInPlace());
  EXPECT_NE(ReadWholeFile(taskName), before);
}

// A save the kernel refuses (the folder is a file) keeps the task changed and
// the old file as it was.
TEST_F(EditorSession, AFailedSaveKeepsTheTaskChanged) {
  Open();
  tmp.write("plain", "x");
  view.saveAs = tmp.file("plain/new.buj");
  session.SetStatus(esChanged);
  EXPECT_FALSE(session.SaveAs(false));
  EXPECT_EQ(session.Status(), esChanged);
  EXPECT_EQ(task.ActTaskName, taskName);
  EXPECT_TRUE(view.saved.isEmpty());
  ASSERT_EQ(said().size(), 2);
  EXPECT_TRUE(said()[1].startsWith("error: Error saving task")) << said()[1].toStdString();
  // Asked before closing, Yes saves under the old name.
  EXPECT_EQ(session.AskSaveChanges(), 0);
  EXPECT_EQ(session.Status(), esSaved);
}

// A second user swaps the task file in her folder for a link to a root-only
// file, then for a pipe, and plants a link at the name "Save as" is given in
// a folder everyone may write to: each save shows its error naming the file,
// writes nothing through the link and never waits on the pipe.
TEST_F(EditorSession, APlantedLinkOrPipeAtTheNameIsRefusedWithItsError) {
  ASSERT_EQ(::geteuid(), 0u) << "a second user's files need root";
  Open();
  ASSERT_EQ(::chmod(tmp.path().toUtf8().constData(), 0755), 0);
  const QString secret = tmp.write("secret", "root only");
  ASSERT_EQ(::chmod(secret.toUtf8().constData(), 0600), 0);
  ASSERT_EQ(RunShell("install -d -o nobody -m 0755 '" + tmp.file("hers") + "' && install -d -m 1777 '" +
                     tmp.file("sticky") + "'"),
            0);
  const QString hers = tmp.file("hers/task.buj");
  view.saveAs = hers;
  ASSERT_TRUE(session.SaveAs(false));
  said().clear();
  const QString asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c ";
  auto plant = [&](const QString& command) { ASSERT_EQ(RunShell(asNobody + "'" + command + "'"), 0); };
  auto saysRefused = [&](const QString& file, const char* reason) {
    ASSERT_EQ(said().size(), 1) << said().join('|').toStdString();
    EXPECT_TRUE(said()[0].startsWith("error: Error saving task \"" + file + "\"!\r\n")) << said()[0].toStdString();
    EXPECT_TRUE(said()[0].contains(reason)) << said()[0].toStdString();
    EXPECT_EQ(session.Status(), esChanged);
    EXPECT_EQ(ReadWholeFile(secret), "root only");
    said().clear();
  };

  plant("rm " + hers + " && ln -s " + secret + " " + hers);
  session.SetStatus(esChanged);
  session.Save();
  saysRefused(hers, "another user");
  EXPECT_TRUE(QFileInfo(hers).isSymLink());

  plant("rm " + hers + " && mkfifo " + hers);
  // Should the save wait on the pipe, a writer lets it go on after a while:
  // it then fails below instead of hanging.
  std::atomic<bool> done{false};
  std::thread release([&] {
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) ::close(::open(hers.toUtf8().constData(), O_WRONLY | O_NONBLOCK));
  });
  session.Save();
  done = true;
  release.join();
  saysRefused(hers, "cannot be opened");
  struct stat st;
  ASSERT_EQ(::lstat(hers.toUtf8().constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  view.saveAs = tmp.file("sticky/new.buj");
  plant("ln -s " + secret + " " + view.saveAs);
  session.SaveAs(true);
  ASSERT_FALSE(said().isEmpty());
  EXPECT_TRUE(said().takeFirst().startsWith("save dialog: Save current task"));
  saysRefused(view.saveAs, "another user");
  EXPECT_TRUE(QFileInfo(view.saveAs).isSymLink());
  EXPECT_EQ(task.ActTaskName, hers);
}

// The question before changes are dropped: Yes saves (an unnamed task asks
// for a name, and one without a source stays), No drops, Cancel stays.
TEST_F(EditorSession, AskSaveChangesDecidesByTheAnswer) {
  struct Case {
    bool named;
    TModalResult answer;
    int result;
    TEditStatus status;
    QStringList said;
  };
  const QString named = "ask: Save changed task to \"golden.buj\"?";
  const Case cases[] = {
      {true, mrYes, 0, esSaved, {named}},
      {true, mrNo, 0, esSaved, {named}},
      {true, mrCancel, 2, esChanged, {named}},
      {false, mrNo, 1, esChanged, {"ask: Save new backup task?"}},
      {false, mrYes, 2, esChanged,
       {"ask: Save new backup task?", "error: You must select at least one directory for backup!"}},
      {false, mrCancel, 2, esChanged, {"ask: Save new backup task?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.named << " " << c.answer);
    if (c.named)
      Open();
    else
      session.Clear();
    const QByteArray before = ReadWholeFile(taskName);
    task.Task.Dest.Destination = tmp.file("elsewhere");
    session.SetStatus(esChanged);
    view.answer = c.answer;
    said().clear();
    EXPECT_EQ(session.AskSaveChanges(), c.result);
    EXPECT_EQ(said(), c.said);
    EXPECT_EQ(session.Status(), c.status);
    EXPECT_EQ(ReadWholeFile(taskName) != before, c.named && c.answer == mrYes);
  }
  // Nothing changed: nothing asked.
  said().clear();
  session.SetStatus(esSaved);
  EXPECT_EQ(session.AskSaveChanges(), 0);
  session.SetStatus(esNew);
  EXPECT_EQ(session.AskSaveChanges(), 0);
  EXPECT_TRUE(said().isEmpty());
}

// Once the program ends, the changes go to a side file beside the task, never
// over an existing one, and nothing is asked.
TEST_F(EditorSession, AtTheEndTheChangesGoToASideFile) {
  Open();
  const QByteArray before = ReadWholeFile(taskName);
  TEditorSession::EndWithoutQuestions();
  for (const char* side : {"golden (unsaved).buj", "golden (unsaved 2).buj"}) {
    task.Task.Dest.Destination = tmp.file(side);
    session.SetStatus(esChanged);
    EXPECT_EQ(session.AskSaveChanges(), 1);
    EXPECT_TRUE(said().isEmpty());
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(tmp.file(side)).ReadString("Global", "Destination", ""), tmp.file(side));
    EXPECT_EQ(view.logged.takeFirst(),
              "Unsaved changes of \"" + taskName + "\" kept in \"" + tmp.file(side) + "\"");
    EXPECT_EQ(session.Status(), esSaved);
  }
  EXPECT_EQ(ReadWholeFile(taskName), before);
}

TEST_F(EditorSession, AddingPlacesChecksAndRefuses) {
  const QString a = tmp.file("a");
  tmp.write("a/f1", "x");
  session.Clear();
  ASSERT_EQ(session.AddSource(a + "/", false, 0), 0);
  EXPECT_EQ(task.SourceList[0]->VPath, a);
  EXPECT_EQ(task.SourceList[0]->ICount, 1);
  EXPECT_TRUE(session.Modified());

  // Not available: added where asked, not scanned.
  ASSERT_EQ(session.AddSource(tmp.file("offline/data"), false, 0), 0);
  EXPECT_FALSE(task.SourceList[0]->IsAvailable);
  EXPECT_EQ(Paths(), QStringList({tmp.file("offline/data"), a}));

  // Overlaps ask: inside a normal entry, or holding one; No refuses.
  prompts.confirm = false;
  QDir().mkpath(a + "/sub");
  EXPECT_EQ(session.AddSource(a + "/sub", false, 2), -1);
  ASSERT_EQ(said().size(), 1);
  EXPECT_TRUE(said()[0].contains("overlaps existing entry 2:\n" + a)) << said()[0].toStdString();
  EXPECT_EQ(session.AddSource(tmp.path(), false, 2), -1);
  EXPECT_EQ(said().size(), 2);
  // Chosen files of a folder that holds an entry do not overlap it.
  EXPECT_EQ(session.AddSource(tmp.path(), true, 2), 2);
  EXPECT_EQ(said().size(), 2);
  EXPECT_EQ(task.SourceList[2]->SubDirMode, sdmFiles);
  // Yes adds; with a sort key the entry's place after sorting.
  prompts.confirm = true;
  EXPECT_EQ(session.AddSource(a + "/sub", false, 0, [](const TExtensionList& e) { return e.VPath; }), 2);
  EXPECT_EQ(Paths(), QStringList({tmp.path(), a, a + "/sub", tmp.file("offline/data")}));

  // A layout that needs unique last folder names refuses a second "a".
  task.Task.Dest.DestMode = dmRootFolders;
  QDir().mkpath(tmp.file("x/a"));
  said().clear();
  EXPECT_EQ(session.AddSource(tmp.file("x/a"), false, 0), -1);
  EXPECT_EQ(task.SourceList.size(), 4u);
  ASSERT_EQ(said().size(), 1);
  EXPECT_TRUE(said()[0].contains("requires\nunique names")) << said()[0].toStdString();
}

// Removing asks the window; its backed-up folder goes first when asked for.
TEST_F(EditorSession, RemovingAsksAndDeletesTheBackupFirst) {
  struct Case {
    TRemoveAnswer answer;
    bool removed;
    QStringList deleted;
  };
  const Case cases[] = {
      {raCancel, false, {}},
      {raRemove, true, {}},
      {raRemoveWithBackup, true, {tmp.file("b")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Open();
    view.deleted.clear();
    view.removeAnswer = c.answer;
    EXPECT_EQ(session.RemoveSource(1), c.removed);
    EXPECT_EQ(said(), QStringList{"remove? 1"});
    EXPECT_EQ(view.deleted, c.deleted);
    EXPECT_EQ(Paths(), c.removed ? QStringList{tmp.file("a")} : QStringList({tmp.file("a"), tmp.file("b")}));
    EXPECT_EQ(session.Modified(), c.removed);
  }
  said().clear();
  EXPECT_FALSE(session.RemoveSource(2));
  EXPECT_FALSE(session.RemoveSource(-1));
  EXPECT_TRUE(said().isEmpty());
}

}  // namespace
