// The editor's log commands: "Show ..." (first offering the log settings when
// the task's log is off), "Delete ..." and "Show other ...", with the last
// log, the default log and a missing one; the shared viewer beside the editor.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <deque>

#include "editor_ui/editor_window_parts.h"
#include "program/program_values.h"
#include "support/answering_prompter.h"
#include "widgets/show_memo.h"

namespace {

// Answers confirmations and choices from queues and keeps every question and message.
class TLogPrompter : public TAnsweringPrompter {
 public:
  // An empty queue answers No, so a test that expects no question, or a plain No, sets nothing.
  // Each call uses up one answer.
  bool Confirm(const QString&, const QString& text, bool) override {
    asked << text;
    const bool a = !confirms.empty() && confirms.front();
    if (!confirms.empty()) confirms.pop_front();
    return a;
  }
  // Records title, text and buttons as one string, such as "Show log: ... [Select|Default]". With
  // no answer queued it returns -1, the same as a dialog closed without a choice.
  int Choose(const QString& title, const QString& text, const QStringList& buttons, int) override {
    asked << title + ": " + text + " [" + buttons.join('|') + "]";
    const int a = choices.empty() ? -1 : choices.front();
    if (!choices.empty()) choices.pop_front();
    return a;
  }
  void ShowText(const QString&, const QString& text, int) override { infos << text; }
  std::deque<bool> confirms;
  std::deque<int> choices;
  QStringList infos;
};

// Fixture with the task's prompts, the run log and the log display replaced by recorders. A test
// puts log files in the temp folder, sets LastLogFile and the answers, runs a command, then
// compares asked, shown and infos.
class EditorLogView : public ::testing::Test, protected TEditorWindowParts {
 protected:
  void SetUp() override {
    savedDefault_ = DefaultLogFile;
    // DefaultLogFile is a global, so it points into the temp folder for the test and TearDown puts
    // the old value back.
    DefaultLogFile = tmp.file("logs/Vaultkeep.log");
    QDir().mkpath(tmp.file("logs"));
    task.Prompts = &prompter;
    // Must come before Parts(), which copies this pointer into the parts handed to the editor; set
    // later, the editor's RunLog would stay null.
    program.Log = &log;
    editor.Program = program.Parts();
    // Takes the place of the real viewer. A log opened with editing allowed is marked " (edit)",
    // so one string checks both file and mode.
    program.OnShowLog = [this](const QString& file, bool, bool allowEdit) {
      shown << file + (allowEdit ? " (edit)" : "");
    };
    // Reads chosen at the time of the call, so a test can change it between commands. An empty
    // string stands for a cancelled dialog.
    dialogs.ChooseLogFileWith = [this](const QString& title, const QString&) {
      prompter.asked << title;
      return chosen;
    };
  }
  void TearDown() override { DefaultLogFile = savedDefault_; }
  QAction* Item(const char* name) { return editor.pmMain->findChild<QAction*>(name); }
  QString Write(const QString& name) { return tmp.write("logs/" + name, "Vaultkeep - run\r\n"); }

  TLogPrompter prompter;
  TRunLog log{prefs};
  QStringList shown;
  QString chosen;
  QString savedDefault_;
};

const QString kLogOff = "Logging is disabled for opened task!\r\nChange settings?";

TEST_F(EditorLogView, ShowOnATaskWithItsLogOffAnsweredNoStillShowsTheLastLog) {
  task.Task.Log.TaskProtMode = 0;
  log.LastLogFile = Write("task.log");
  // No confirmation is queued, so the question about the log settings is answered No.
  editor.ProtBtn->click();
  EXPECT_EQ(prompter.asked, QStringList{kLogOff});
  EXPECT_EQ(shown, QStringList{log.LastLogFile + " (edit)"});
  // No changed the task in nothing.
  EXPECT_EQ(task.Task.Log.TaskProtMode, 0);
  EXPECT_NE(task.EditStatus, esChanged);
}

TEST_F(EditorLogView, AMissingLastLogAsksForAnotherOrTheDefault) {
  task.Task.Log.TaskProtMode = 0;
  const QString missing = tmp.file("logs/gone.log");
  const QString other = Write("other.log");
  // The buttons give the choice values of the table: Select is 0, Default is 1.
  const QString question = "Show log: Log file not found: \r\n" + missing + "\r\nShow other log file? [Select|Default]";
  struct TCase {
    const char* name;
    int choice;
    QString chosen;
    bool defaultExists;
    QStringList asked, shown, infos;
  };
  const TCase cases[] = {
      {"Select, a file chosen", 0, other, false, {kLogOff, question, "Load log"}, {other + " (edit)"}, {}},
      {"Select, cancelled", 0, "", true, {kLogOff, question, "Load log"}, {}, {}},
      {"Default", 1, "", true, {kLogOff, question}, {DefaultLogFile + " (edit)"}, {}},
      {"Default missing", 1, "", false, {kLogOff, question}, {}, {"No log available!"}},
      {"closed", -1, "", true, {kLogOff, question}, {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts without the default log, whatever the row before left behind.
    QFile::remove(DefaultLogFile);
    if (c.defaultExists) Write("Vaultkeep.log");
    log.LastLogFile = missing;
    prompter.asked.clear();
    prompter.infos.clear();
    shown.clear();
    // Answers the log settings question with No, so that the question about the missing file comes
    // next.
    prompter.confirms = {false};
    prompter.choices = {c.choice};
    chosen = c.chosen;
    Item("itmProtView")->trigger();
    EXPECT_EQ(prompter.asked, c.asked);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(prompter.infos, c.infos);
  }
}

TEST_F(EditorLogView, CheckModeShowsNothingWhileNoLogIsOpen) {
  log.LastLogFile = Write("task.log");
  log.ActMode = 0;
  // The last log exists on disk here, yet with ActMode 0 only the message appears; the file alone
  // is not enough.
  editor.ProtView(true, false);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(prompter.infos, QStringList{"No log available!"});
  log.ActMode = 1;
  editor.ProtView(true, false);
  // No " (edit)" mark: this call shows the log without allowing edits.
  EXPECT_EQ(shown, QStringList{log.LastLogFile});
}

TEST_F(EditorLogView, DeleteWithoutAnyLogSaysSoAndDeletesNothing) {
  const QString bystander = Write("other.log");
  // Neither this file nor the default log exists; the only file in the folder is one the command
  // must leave alone.
  log.LastLogFile = tmp.file("logs/gone.log");
  Item("itmProtDel")->trigger();
  EXPECT_EQ(prompter.errors, QStringList{"No log available!"});
  EXPECT_TRUE(prompter.asked.isEmpty());
  EXPECT_TRUE(QFile::exists(bystander));
  // Listing the folder also shows that no log was created on the way.
  EXPECT_EQ(QDir(tmp.file("logs")).entryList(QDir::Files), QStringList{"other.log"});
}

TEST_F(EditorLogView, DeleteAsksAndRepointsTheLastLog) {
  struct TCase {
    const char* name;
    bool lastExists, defaultExists, answer;
    QString deleted;         // the file asked about
    bool gone;               // it was deleted
    QString lastAfter;       // empty: the default log, "-": none
  };
  const TCase cases[] = {
      {"last log, yes, default there", true, true, true, "task.log", true, ""},
      {"last log, yes, no default", true, false, true, "task.log", true, "-"},
      {"last log, no", true, true, false, "task.log", false, "task"},
      {"only the default, yes", false, true, true, "Vaultkeep.log", true, "-"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(DefaultLogFile);
    // The "no" row leaves task.log in place, while the row after it needs the file missing to fall
    // back to the default.
    QFile::remove(tmp.file("logs/task.log"));
    if (c.defaultExists) Write("Vaultkeep.log");
    log.LastLogFile = c.lastExists ? Write("task.log") : tmp.file("logs/task.log");
    prompter.asked.clear();
    prompter.confirms = {c.answer};
    editor.ProtDelClick();
    const QString file = tmp.file("logs/" + c.deleted);
    EXPECT_EQ(prompter.asked, QStringList{"Delete log file \"" + file + "\"?"});
    EXPECT_EQ(QFile::exists(file), !c.gone);
    // Any other text, here "task", means the last log is unchanged. In the first row task.log is
    // deleted while the default exists, so LastLogFile becomes DefaultLogFile; in the second no
    // default is left, so it becomes empty.
    const QString expected = c.lastAfter.isEmpty() ? DefaultLogFile
                             : c.lastAfter == "-"  ? QString()
                                                   : tmp.file("logs/task.log");
    EXPECT_EQ(log.LastLogFile, expected);
  }
}

TEST_F(EditorLogView, ShowOtherOpensTheChosenFile) {
  chosen = Write("picked.log");
  Item("itmViewLogFile")->trigger();
  EXPECT_EQ(prompter.asked, QStringList{"Load log"});
  EXPECT_EQ(shown, QStringList{chosen + " (edit)"});
  // Second round with the dialog cancelled: nothing may be shown.
  chosen.clear();
  shown.clear();
  Item("itmViewLogFile")->trigger();
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(EditorLogView, TheViewerStaysOpenBesideTheShownEditor) {
  // Without the recorder, ShowLog of the test program opens the log in its own Viewer.
  program.OnShowLog = nullptr;
  editor.show();
  const QString file = Write("task.log");
  // The call returns with the viewer open; without editing it offers no deletion.
  ASSERT_TRUE(editor.ShowProt(file, false));
  ASSERT_TRUE(program.Viewer.Window());
  EXPECT_TRUE(program.Viewer.Window()->isVisible());
  EXPECT_TRUE(program.Viewer.Window()->windowTitle().contains("Show log file"));
  EXPECT_FALSE(program.Viewer.Window()->findChild<QWidget*>("DeleteBtn")->isVisible());
  // The test program closes the shown viewer before opening the next, so the window is fetched
  // anew after each call.
  ASSERT_TRUE(editor.ShowProt(file, true));
  EXPECT_TRUE(program.Viewer.Window()->isVisible());
  EXPECT_TRUE(program.Viewer.Window()->findChild<QWidget*>("DeleteBtn")->isVisible());
  EXPECT_FALSE(editor.ShowProt(tmp.file("logs/gone.log"), true));
  program.Viewer.Window()->close();
}

TEST_F(EditorLogView, DefaultTaskDialogStartsInAFolderThatExists) {
  QDir().mkpath(tmp.file("tasks"));
  const QString taskFolder = tmp.file("tasks/");
  EXPECT_EQ(DefaultTaskStartDir("", taskFolder), taskFolder);
  // Only the folder has to exist: a.buj is never created, and its folder is still used.
  EXPECT_EQ(DefaultTaskStartDir(tmp.file("logs/a.buj"), taskFolder), tmp.file("logs/"));
  EXPECT_EQ(DefaultTaskStartDir(tmp.file("gone/a.buj"), taskFolder), taskFolder);
}

}  // namespace
