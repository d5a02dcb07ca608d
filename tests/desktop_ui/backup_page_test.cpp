// The page "Data backups": opening several task files, "Remove all" only with
// its box checked, "New" or "Open" for an empty list, the pane of a damaged
// and a missing task file, and the page in the light and the dark look.
#include "desktop/ui/backup_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "app/headless_views.h"
#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "app/run_tasks.h"
#include "desktop/ui/backup_page.h"
#include "backup/backup_form.h"
#include "desktop/ui/main_form.h"
#include "engine/core/prompter.h"
#include "engine/net/ftp_params.h"
#include "program/auto_task.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "run/run_texts.h"
#include "program/program_values.h"
#include "support/temp_dir.h"
#include "editor/ui/log_viewer.h"
#include "editor_ui/editor_window_parts.h"
#include "widgets/show_memo.h"
#include "widgets/style_utils.h"
#include "widgets/text_view.h"
#include "widgets/widget_test_support.h"
#include "support/null_task_editor.h"

namespace {

class TErrorRecorder : public THeadlessPrompter {
 public:
  void ShowError(const QString& text, int) override { errors << text; }
  bool Confirm(const QString&, const QString&, bool) override { return true; }
  QStringList errors;
};

// Records what the page asks of the task editor and answers with Result.
class TRecordingEditor : public TNullTaskEditor {
 public:
  QString EditBackupTask(const QString& taskName, int pageIndex) override {
    calls << QString("edit %1 %2").arg(taskName).arg(pageIndex);
    return result;
  }
  QString NewBackupTask(const QString& dir, bool ftp, const TFtpParams& ftpPar) override {
    calls << QString("new '%1' %2 %3").arg(dir).arg(ftp).arg(ftpPar.Host);
    return result;
  }
  bool NewTbTask(QString& taskName) override {
    calls << "mail " + taskName;
    taskName = result;
    return !result.isEmpty();
  }
  void CreateShortcut(const QString& taskName) override { calls << "shortcut " + taskName; }
  void CreateMultiShortcut(const QString& name, const QString& desc, const QStringList& taskNames) override {
    calls << "shortcuts " + name + " | " + desc + " | " + taskNames.join(" | ");
  }
  bool EditLogSettings(QPoint, int logKind, int& logMode, QString& logName) override {
    calls << QString("log %1 %2 %3").arg(logKind).arg(logMode).arg(logName);
    logMode = 2;
    logName = result;
    return !result.isEmpty();
  }
  QStringList calls;
  QString result;
};

// Records each choice as "title | text | buttons" and answers with Answer.
class TChooser : public TErrorRecorder {
 public:
  int Choose(const QString& title, const QString& text, const QStringList& buttons, int) override {
    asked << title + " | " + text + " | " + buttons.join(",");
    return answer;
  }
  QStringList asked;
  int answer = -1;
};

// Answers every text question with Text.
class TTextAnswer : public THeadlessPrompter {
 public:
  explicit TTextAnswer(const char* text) : text_(text) {}
  bool InputText(const QString&, const QString&, QString& value) override {
    value = text_;
    return true;
  }

 private:
  QString text_;
};

class BackupPage : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    savedTaskFolder_ = TaskFolder;
    savedLogFile_ = DefaultLogFile;
    savedWorkDir_ = WorkTempDir;
    TProgramIniStart start;
    start.DefTaskDir = tmp_.path() + "/tasks/";
    ini.LoadFromIni(tmp_.file("vaultkeep.ini"), start);
    TaskFolder = tmp_.path() + "/tasks/";
    startParts.ini = &ini;
    startParts.prompts = &prompts;
    form = std::make_unique<TBuMainForm>(state, &program);
    page = form->BackupPage;
    page->ChooseFiles = [this](const QString&, const QString&) {
      ++dialogs;
      return chosen;
    };
    form->show();
  }
  void TearDown() override {
    form.reset();
    TaskFolder = savedTaskFolder_;
    DefaultLogFile = savedLogFile_;
    WorkTempDir = savedWorkDir_;
  }
  QString Task(const QString& name, const QByteArray& text = "[Global]\nDestination=/nowhere/at/all\n") {
    return tmp_.write("tasks/" + name + ".buj", text);
  }
  QStringList Shown() {
    QStringList out;
    auto* list = page->findChild<QListWidget*>("lbMyBackups");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  QString Name() { return page->findChild<QLabel*>("laBackupName")->text(); }
  void Click(const char* button) { page->findChild<QPushButton*>(button)->click(); }

  QListWidget* List() { return page->findChild<QListWidget*>("lbMyBackups"); }
  // Shows a task by picking it in the list, as a user does, so that a mount
  // elsewhere redraws the same task; one not listed is shown directly.
  void Pick(const QString& entry) {
    const auto items = List()->findItems(entry, Qt::MatchExactly);
    if (items.isEmpty())
      page->ShowTaskInfo(entry);
    else
      List()->setCurrentItem(items.first(), QItemSelectionModel::ClearAndSelect);
  }

  TTempDir tmp_;
  QString savedTaskFolder_, savedLogFile_, savedWorkDir_;
  TVkSettings settings;
  TProgramIni ini{settings};
  TErrorRecorder prompts;
  TMainState state;
  TTestStart startParts{state};
  // What the pages ask of the program; it outlives the window.
  TTestProgram program;
  std::unique_ptr<TBuMainForm> form;
  TBackupPage* page = nullptr;
  QStringList chosen;
  int dialogs = 0;
};

// An empty list with no task file in the task folder runs "New", with one "Open".
TEST_F(BackupPage, AnEmptyListRunsNewOrOpen) {
  form->sbBackupClick();
  EXPECT_EQ(prompts.errors, QStringList{"The task editor is not available yet."});
  EXPECT_EQ(dialogs, 0);
  Task("one");
  form->sbBackupClick();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(prompts.errors.size(), 1);
}

TEST_F(BackupPage, OpeningSeveralFilesAndRemovingAll) {
  chosen = {Task("first"), Task("second"), Task("third")};
  Click("bbBuOpen");
  EXPECT_EQ(Shown(), (QStringList{"first.buj", "second.buj", "third.buj"}));
  EXPECT_EQ(state.CurrentTask, chosen.first());
  EXPECT_EQ(Name(), "first");

  // "Yes" without the box keeps the list; with it the list is emptied.
  for (const bool check : {false, true}) {
    OnNextModal("RemoveAllBox", [check](QWidget* w) {
      auto* box = static_cast<QMessageBox*>(w);
      box->findChild<QCheckBox*>("cbConfirm")->setChecked(check);
      box->button(QMessageBox::Yes)->click();
    });
    Click("bbBuRemAll");
    EXPECT_EQ(Shown().size(), check ? 0 : 3);
  }
  EXPECT_EQ(state.CurrentTask, "");
  EXPECT_EQ(Name(), "");
}

// A damaged file shows the error with "Edit" disabled; a missing one clears the pane.
TEST_F(BackupPage, DamagedAndMissingTaskFiles) {
  Task("good", "[Global]\nDestination=/d\nDestMode=5\nLogFile=1\n");
  Task("damaged", "no task at all");
  chosen = {tmp_.file("tasks/good.buj")};
  Click("bbBuOpen");
  EXPECT_EQ(page->findChild<QLineEdit*>("edBuDest")->text(), "/d/VK-Zip-%date%.zip");
  EXPECT_TRUE(page->findChild<QPushButton*>("bbBuStart")->isEnabled());
  EXPECT_FALSE(page->ShowTaskInfo("damaged"));
  EXPECT_EQ(Name(), "Error reading backup task!");
  EXPECT_FALSE(page->findChild<QPushButton*>("bbBuEdit")->isEnabled());
  EXPECT_FALSE(page->findChild<QPushButton*>("bbBuStart")->isEnabled());
  EXPECT_FALSE(page->ShowTaskInfo("gone"));
  EXPECT_EQ(Name(), "");
  EXPECT_EQ(state.CurrentTask, "");
  EXPECT_EQ(page->findChild<QLineEdit*>("edBuDest")->text(), "");
  EXPECT_TRUE(page->findChild<QPushButton*>("bbBuEdit")->isEnabled());
}

// The pane's hints, the description's scroll bar from 4 lines on, and the
// destination line: the button face with its text in the colour of the
// destination's state, green, blue or red, lighter in the dark look; a log
// below a destination that is not available is named so.
TEST_F(BackupPage, ThePaneHintsAndTheDestinationLine) {
  page->NetVolume().Ask = [](const QString&, int64_t&, int64_t&) { return false; };
  QDir().mkpath(tmp_.file("dest"));
  struct Row {
    const char* name;
    QByteArray global;
    QColor plain, dark;
  };
  const Row rows[] = {
      {"local", "Destination=" + tmp_.file("dest").toUtf8() + "\nNote=one,two,three", QColor(0, 128, 0),
       QColor(144, 238, 144)},
      {"server", "Destination=//dead/share/b\nNote=one,two,three,four", QColor(0, 0, 255), QColor(173, 216, 230)},
      {"ftp", "FtpBackup=1", QColor(0, 0, 255), QColor(173, 216, 230)},
      {"away", "Destination=:GoneLabel:/bak\nLogName=%dest%/away.log", QColor(255, 0, 0), QColor(255, 160, 122)},
  };
  for (const Row& row : rows) chosen << Task(row.name, "[Global]\n" + row.global + "\n[Ftp]\nHost=h\n");
  Click("bbBuOpen");
  auto* line = page->findChild<QLabel*>("pbInfo");
  // The colour farthest from the button face is the text's.
  auto ink = [line] {
    const QImage image = line->grab().toImage();
    const QColor face = line->palette().color(QPalette::Button);
    EXPECT_EQ(image.pixelColor(0, 0), face);
    QColor far = face;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (ColorDistance(image.pixelColor(x, y), face) > ColorDistance(far, face)) far = image.pixelColor(x, y);
    return far;
  };
  SetDarkStyleName(QString::fromLatin1(kDarkStyleName));
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Picked in the list as a user would: a mount elsewhere redraws the pane
    // with the current entry while the colours are read.
    List()->setCurrentRow(index++, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(Name(), row.name);
    EXPECT_EQ(page->findChild<QLabel*>("laBackupName")->toolTip(), tmp_.file(QString("tasks/%1.buj").arg(row.name)));
    EXPECT_TRUE(page->findChild<QLineEdit*>("edBuDest")->toolTip().startsWith("Directories to be backed up:\r\n"));
    EXPECT_EQ(page->findChild<QLabel*>("laBuMethod")->toolTip(), page->findChild<QLineEdit*>("edBuDest")->toolTip());
    auto* desc = page->findChild<QPlainTextEdit*>("meBackupDesc");
    EXPECT_EQ(desc->verticalScrollBarPolicy(), QString(row.name) == "server" ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(desc->textCursor().position(), 0);
    for (const bool dark : {false, true}) {
      ApplyDarkMode(dark);
      QCoreApplication::processEvents();
      const QColor want = dark ? row.dark : row.plain, got = ink();
      EXPECT_LT(ColorDistance(got, want), 30) << (dark ? "dark " : "plain ") << got.name().toStdString();
    }
    ApplyDarkMode(false);
  }
  EXPECT_EQ(page->findChild<QPushButton*>("bbBuViewLog")->toolTip(), "Log not available:\r\n%dest%/away.log");
  List()->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  EXPECT_TRUE(page->findChild<QPushButton*>("bbBuViewLog")->toolTip().startsWith("Show log file:\r\n"));
}

// Sort and the moves through the page's buttons and Alt+Down: the list shows
// the new order with the selection on the entries that moved; clearing the
// selection clears the pane.
TEST_F(BackupPage, SortAndMovesKeepTheSelectionOnTheirEntries) {
  chosen = {Task("b"), Task("a"), Task("d"), Task("c")};
  Click("bbBuOpen");
  TTextAnswer input("==> x");
  startParts.prompts = &input;
  List()->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
  Click("bbComment");  // before d
  startParts.prompts = &prompts;
  ASSERT_EQ(Shown(), (QStringList{"b.buj", "a.buj", "==> x", "d.buj", "c.buj"}));
  auto selected = [this] {
    QList<int> rows;
    for (int i = 0; i < List()->count(); ++i)
      if (List()->item(i)->isSelected()) rows << i;
    return rows;
  };
  List()->setCurrentRow(3, QItemSelectionModel::ClearAndSelect);  // d
  Click("bbBuSort");
  EXPECT_EQ(Shown(), (QStringList{"a.buj", "b.buj", "==> x", "c.buj", "d.buj"}));
  EXPECT_EQ(selected(), QList<int>{4});
  EXPECT_EQ(Name(), "d");

  List()->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  List()->setCurrentRow(1, QItemSelectionModel::Select);
  Click("bbBuUp");  // the two top entries stay
  EXPECT_EQ(Shown(), (QStringList{"a.buj", "b.buj", "==> x", "c.buj", "d.buj"}));
  EXPECT_EQ(selected(), (QList<int>{0, 1}));
  List()->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  List()->setCurrentRow(2, QItemSelectionModel::Select);
  Click("bbBuUp");  // entries 1 and 3: 3 goes to position 2
  EXPECT_EQ(Shown(), (QStringList{"a.buj", "==> x", "b.buj", "c.buj", "d.buj"}));
  EXPECT_EQ(selected(), (QList<int>{0, 1}));
  EXPECT_EQ(List()->currentRow(), 0);
  List()->setCurrentRow(3, QItemSelectionModel::ClearAndSelect);
  QTest::keyClick(form.get(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(Shown(), (QStringList{"a.buj", "==> x", "b.buj", "d.buj", "c.buj"}));
  EXPECT_EQ(selected(), QList<int>{4});

  List()->clearSelection();
  EXPECT_EQ(Name(), "");
  EXPECT_EQ(state.CurrentTask, "");
  EXPECT_FALSE(page->findChild<QPushButton*>("bbBuStart")->isEnabled());
}

// One selected task runs in this process: its files reach the destination and
// the pane shows the new last backup.
TEST_F(BackupPage, OneSelectedTaskRunsInThisProcess) {
  tmp_.write("src/a.txt", "hello");
  chosen = {Task("one", "[Global]\nDestination=" + tmp_.file("dest").toUtf8() + "\nLogName=" +
                            tmp_.file("run.log").toUtf8() + "\nCompress=0\nDirCount=1\n[Dir000]\nSource=" +
                            tmp_.file("src").toUtf8() + "\nBackupMode=1\n")};
  Click("bbBuOpen");
  auto* last = page->findChild<QLabel*>("laLastBuTime");
  EXPECT_EQ(last->text(), "");
  TBackupForm backup(VkSettings);
  THeadlessProgressView progress(VkSettings.LogSettings, nullptr, 0);
  backup.Prompts = &prompts;
  backup.ProgressWindow = &progress;
  backup.Copy.Progress = &progress;
  backup.Main = &state;
  startParts.form = &backup;
  Click("bbBuStart");
  startParts.form = nullptr;
  QStringList copied;
  for (QDirIterator it(tmp_.file("dest"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    copied << QFileInfo(it.next()).fileName();
  EXPECT_TRUE(copied.contains("a.txt")) << copied.join(", ").toStdString();
  EXPECT_TRUE(last->text().startsWith("Last backed up: ")) << last->text().toStdString();
  EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();

  // A task file that went away meanwhile is named.
  QFile::remove(chosen.first());
  Click("bbBuStart");
  EXPECT_EQ(prompts.errors, QStringList{"File\r\n\"" + chosen.first() + "\"\r\nnot found!"});
}

// Two selected tasks, or one while a parallel run is busy, open the choice: "In
// sequence" starts one process of the program with both task files, "In
// parallel" one child each; cancelling starts none.
TEST_F(BackupPage, SeveralSelectedTasksRunInSequenceOrInParallel) {
  const QString out = tmp_.file("argv"), hold = tmp_.file("hold");
  QDir().mkpath(out);
  // Records its arguments, then waits while the file "hold" exists.
  page->ProgramFile = tmp_.write("stand-in.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + out.toUtf8() +
                                                    "/tmp.$$ && mv " + out.toUtf8() + "/tmp.$$ " + out.toUtf8() +
                                                    "/argv.$$\nwhile [ -e " + hold.toUtf8() +
                                                    " ]; do sleep 0.05; done\n");
  QFile::setPermissions(page->ProgramFile, QFile::ReadOwner | QFile::ExeOwner);
  chosen = {Task("one"), Task("two with blank")};
  Click("bbBuOpen");
  List()->selectAll();
  auto recorded = [&](int count) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(out).entryList({"argv.*"}, QDir::Files).size() == count; }, 20000));
    QList<QStringList> lines;
    for (const QString& name : QDir(out).entryList({"argv.*"}, QDir::Files)) {
      QFile file(out + "/" + name);
      EXPECT_TRUE(file.open(QIODevice::ReadOnly));
      lines << QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
      file.remove();
    }
    return lines;
  };
  auto choose = [&](const char* button, bool closeAutomatically) {
    OnNextModal("StartChoiceBox", [=](QWidget* w) {
      EXPECT_TRUE(static_cast<QMessageBox*>(w)->text().startsWith("2 backup tasks selected\r\n"));
      w->findChild<QCheckBox*>("cbCloseAuto")->setChecked(closeAutomatically);
      w->findChild<QAbstractButton*>(button)->click();
    });
    Click("bbBuStart");
  };
  const QStringList base = {"/force", "/noaction", "/prompt:wait", "/ini:" + tmp_.file("vaultkeep.ini"), "/hide"};

  choose("btSequence", false);
  EXPECT_EQ(recorded(1), (QList<QStringList>{base + chosen}));

  tmp_.write("hold", "");
  choose("btParallel", true);
  ASSERT_NE(page->RunTasks(), nullptr);
  // One entry while the runner is still busy opens the choice too.
  List()->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  QString busy;
  OnNextModal("StartChoiceBox", [&busy](QWidget* w) {
    busy = static_cast<QMessageBox*>(w)->text();
    static_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click();
  });
  Click("bbBuStart");
  EXPECT_TRUE(busy.startsWith("1 backup tasks selected\r\n")) << busy.toStdString();
  QFile::remove(hold);
  EXPECT_TRUE(page->RunTasks()->WaitTerminated(20000));
  List()->selectAll();
  QStringList delayed = base;
  delayed[2] = "/prompt:delay";
  QList<QStringList> children = recorded(2);
  std::sort(children.begin(), children.end(), [](const QStringList& a, const QStringList& b) { return a.last() < b.last(); });
  EXPECT_EQ(children, (QList<QStringList>{delayed + QStringList{"/xinst:1", chosen[0]},
                                          delayed + QStringList{"/xinst:2", chosen[1]}}));

  // Closing the choice starts nothing; a runner that has ended is gone.
  OnNextModal("StartChoiceBox", [](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click(); });
  Click("bbBuStart");
  EXPECT_EQ(page->RunTasks(), nullptr);
  EXPECT_TRUE(QDir(out).entryList({"argv.*"}, QDir::Files).isEmpty());
  EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();
}

// New starts from the destination of the task shown (an FTP task: its FTP
// settings); a file the editor returns goes on top of the list and is shown.
TEST_F(BackupPage, NewTasksStartFromTheTaskShown) {
  TRecordingEditor editor;
  startParts.editor = &editor;
  chosen = {Task("local", "[Global]\nDestination=/media/disk/backups\nDestMode=4\nZipName=x\n"),
            Task("remote", "[Global]\nFtpBackup=1\n[Ftp]\nHost=ftp.example.org\n")};
  Click("bbBuOpen");
  Click("bbBuNew");
  page->ShowTaskInfo("remote.buj");
  editor.result = Task("made");
  Click("bbBuNew");
  EXPECT_EQ(editor.calls, (QStringList{"new '/media/disk/backups' 0 ", "new '' 1 ftp.example.org"}));
  EXPECT_EQ(Shown(), (QStringList{"made.buj", "local.buj", "remote.buj"}));
  EXPECT_EQ(state.CurrentTask, editor.result);
  EXPECT_EQ(Name(), "made");
  EXPECT_EQ(List()->selectedItems().size(), 1);
  EXPECT_TRUE(List()->item(0)->isSelected());

  // The mail-profile task is listed and opened in the editor.
  editor.calls.clear();
  editor.result = Task("Postwarden");
  page->pmiPostwardenNewTaskClick();
  EXPECT_EQ(editor.calls, (QStringList{"mail Postwarden", "edit " + editor.result + " 0"}));
  EXPECT_EQ(Shown().first(), "Postwarden.buj");
  EXPECT_TRUE(prompts.errors.isEmpty());
  startParts.editor = nullptr;
}

// Edit opens the current task on the asked page; a name the editor returns
// (saved under a new name) becomes the current task; a double click on a
// comment line edits its text; shortcuts name the selected tasks only.
TEST_F(BackupPage, EditingAndShortcuts) {
  TRecordingEditor editor;
  startParts.editor = &editor;
  chosen = {Task("first"), Task("second")};
  Click("bbBuOpen");
  Click("bbBuEdit");
  page->EditTaskOptions();
  editor.result = Task("renamed");
  page->EditTaskSettings();
  EXPECT_EQ(editor.calls, (QStringList{"edit " + chosen[0] + " 0", "edit " + chosen[0] + " 2", "edit " + chosen[0] + " 1"}));
  EXPECT_EQ(Shown(), (QStringList{"renamed.buj", "first.buj", "second.buj"}));
  EXPECT_EQ(Name(), "renamed");

  struct : THeadlessPrompter {
    bool InputText(const QString& title, const QString&, QString& value) override {
      asked << title + ": " + value;
      value = value == "==> " ? "==> old" : "==> new";
      return true;
    }
    QStringList asked;
  } input;
  startParts.prompts = &input;
  Click("bbComment");
  emit List()->itemDoubleClicked(List()->item(0));
  startParts.prompts = &prompts;
  EXPECT_EQ(input.asked, (QStringList{"Insert comment line: ==> ", "Edit comment: ==> old"}));
  EXPECT_EQ(Shown().first(), "==> new");

  editor.calls.clear();
  page->ShowTaskInfo("first.buj");
  Click("bbBuShortcut");
  List()->selectAll();
  Click("bbBuShortcut");
  EXPECT_EQ(editor.calls,
            (QStringList{"shortcut " + chosen[0],
                         "shortcuts Vk-Bu-renamed | Backup: renamed, first, second | " + editor.result + " | " + chosen[0] +
                             " | " + chosen[1]}));
  for (const char* name : {"bbBuEditSched", "bbBuScheduler"})
    EXPECT_FALSE(page->findChild<QPushButton*>(name)->isEnabled()) << name;
  // The main window binds "Add time schedule" to its slots.
  EXPECT_TRUE(page->findChild<QPushButton*>("bbBuAddSched")->isEnabled());

  // Without an editor nothing changes.
  startParts.editor = nullptr;
  const QStringList before = Shown();
  Click("bbBuEdit");
  Click("bbBuNew");
  EXPECT_EQ(Shown(), before);
  EXPECT_EQ(prompts.errors, QStringList(2, "The task editor is not available yet."));
}

// A description holding double quotes and commas survives a save and a
// reload; log settings go into the task file; "Show log" shows the task's
// log, or for a missing one the default log when the user chooses it.
TEST_F(BackupPage, DescriptionLogSettingsAndShowLog) {
  chosen = {Task("one", "[Global]\nDestination=/d\nLogName=" + tmp_.file("one.log").toUtf8() + "\n")};
  Click("bbBuOpen");
  const QStringList lines = {"say \"hi\", twice", "", "plain"};
  page->EditLines = [&](const QString& title, QStringList& edit) {
    EXPECT_EQ(title, "Backup task: one");
    EXPECT_EQ(edit, QStringList{""});
    edit = lines;
    return true;
  };
  page->EditDescription();
  EXPECT_EQ(page->findChild<QPlainTextEdit*>("meBackupDesc")->toPlainText(), lines.join('\n'));
  EXPECT_FALSE(QString::fromUtf16(reinterpret_cast<const char16_t*>(ReadWholeFile(chosen[0]).constData())).contains('"'));
  page->ShowTaskInfo(QString());
  page->ShowTaskInfo("one.buj");
  EXPECT_EQ(page->Info().Description, lines);

  TRecordingEditor editor;
  startParts.editor = &editor;
  editor.result = tmp_.file("logs/%taskname%.log");
  page->EditLogSettings();
  EXPECT_EQ(editor.calls, QStringList{"log 0 1 " + tmp_.file("one.log")});
  EXPECT_EQ(page->findChild<QLabel*>("paTaskLog")->text(), "Log: " + ProtModeText(2));
  page->ShowTaskInfo("one.buj");
  EXPECT_EQ(page->Info().LogMode, 2);
  EXPECT_EQ(page->Info().LogName, editor.result);
  EXPECT_EQ(page->Info().Description, lines);
  startParts.editor = nullptr;

  // Without the task editor a click on "Log: ..." opens the log settings all the same.
  OnNextModal("LogDialog", [](QWidget* w) {
    w->findChild<QAbstractButton*>("rbVerbose")->click();
    w->findChild<QAbstractButton*>("OKBtn")->click();
  });
  QTest::mouseClick(page->findChild<QLabel*>("paTaskLog"), Qt::LeftButton);
  page->ShowTaskInfo("one.buj");
  EXPECT_EQ(page->Info().LogMode & 3, 3);
  EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();

  QStringList shown;
  program.OnShowLog = [&](const QString& file, bool, bool) { shown << file; };
  TChooser chooser;
  startParts.prompts = &chooser;
  const QString log = tmp_.write("logs/one.log", "Vaultkeep - log\r\n");
  form->Page(mpBackup)->setFocus();
  QTest::keyClick(form.get(), Qt::Key_L, Qt::AltModifier);
  EXPECT_EQ(shown, QStringList{log});
  QFile::remove(log);
  Click("bbBuViewLog");  // cancelled: nothing shown
  chooser.answer = 1;
  Click("bbBuViewLog");
  EXPECT_EQ(shown, (QStringList{log, DefaultLogFile}));
  EXPECT_EQ(chooser.asked, QStringList(2, "View log | Log file not found: \r\n" + log +
                                              "\r\nShow other log file? | Select,Default"));
  startParts.prompts = &prompts;
}

// The log viewer steps through the runs in a log and through their errors.
TEST_F(BackupPage, TheLogViewerStepsThroughRunsAndErrors) {
  const QString log = tmp_.write("logs/two.log",
                                 "Vaultkeep - 64-bit (Version 6.0.0.0) [01] - Backup\n  ==> Start\n  *** first\n"
                                 "Vaultkeep - 64-bit (Version 6.0.0.0) [01] - Backup\n  ==> Start\n  *** second\n");
  TTextViewer viewer;
  ShowLogViewer(viewer, log, false);
  TShowTextDialog* shown = viewer.Window();
  ASSERT_TRUE(shown && shown->isVisible());
  EXPECT_EQ(shown->windowTitle(), "Vaultkeep - Show log file [" + log + "]");
  TTextView* memo = shown->Memo();
  auto line = [memo] { return memo->Lines().RowOf(memo->Position()) + 1; };
  memo->SetCaret(0);
  QList<qsizetype> lines;
  for (const char* button : {"NextErrBtn", "NextSectBtn", "NextErrBtn", "PrevSectBtn"}) {
    shown->findChild<QPushButton*>(button)->click();
    lines << line();
  }
  EXPECT_EQ(lines, (QList<qsizetype>{3, 4, 6, 4}));
  shown->close();
}

// The free space of a server destination comes from its own thread: a server
// that does not answer leaves the window going, and its late answer for a task
// no longer shown is dropped; a failed query says "not connected".
TEST_F(BackupPage, TheFreeSpaceOfAServerComesLateOrNotAtAll) {
  std::mutex mutex;
  std::condition_variable wake;
  bool release = false;
  page->NetVolume().Ask = [&](const QString& path, int64_t& free, int64_t& total) {
    if (path.contains("slow")) {
      std::unique_lock lock(mutex);
      wake.wait(lock, [&] { return release; });
      free = 1;
      total = 2;
      return true;
    }
    if (path.contains("fast")) {
      free = 5LL << 30;
      total = 10LL << 30;
      return true;
    }
    return false;
  };
  chosen = {Task("slow", "[Global]\nDestination=//slow/share/b\n"), Task("fast", "[Global]\nDestination=//fast/share/b\n"),
            Task("dead", "[Global]\nDestination=//dead/share/b\n")};
  Click("bbBuOpen");
  auto* line = page->findChild<QLabel*>("pbInfo");
  EXPECT_EQ(line->text(), "Backup destination on server");  // the slow server has not answered
  Pick("dead.buj");
  EXPECT_TRUE(QTest::qWaitFor([&] { return line->text() == "Backup destination on server (not connected)"; }, 20000))
      << line->text().toStdString();
  Pick("fast.buj");
  EXPECT_TRUE(QTest::qWaitFor([&] { return line->text() != "Backup destination on server"; }, 20000));
  const QString fast = line->text();
  EXPECT_TRUE(fast.startsWith("Backup destination on server (") && fast.contains(" free of ")) << fast.toStdString();
  const int dropped = page->NetVolume().Dropped();
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  wake.notify_all();
  // The slow server's answer arrives, and is dropped: the line stays that of the fast one.
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->NetVolume().Dropped() == dropped + 1; }, 20000));
  // (A mount elsewhere may redraw the fast one and ask it again.)
  EXPECT_TRUE(QTest::qWaitFor([&] { return line->text() == fast; }, 20000)) << line->text().toStdString();
}

// The error-status image shows while runs have failed; "Yes" shows the error
// log and clears the count, closing the question keeps it.
TEST_F(BackupPage, TheErrorStatusOffersTheErrorLog) {
  QString dir;
  GetLogDir(VkSettings.Directories, dir);
  const QString errorLog = dir + "VkErrors.log";
  const bool existed = QFile::exists(errorLog);
  if (!existed) {
    QDir().mkpath(dir);
    QFile f(errorLog);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QStringList shown;
  program.OnShowLog = [&](const QString& file, bool, bool) { shown << file; };
  TChooser chooser;
  startParts.prompts = &chooser;
  auto* image = page->findChild<QToolButton*>("sbErrorStatus");
  ErrorCount = 2;
  page->ShowTaskInfo(QString());
  EXPECT_TRUE(image->isVisible());
  image->click();
  EXPECT_EQ(ErrorCount, 2);
  EXPECT_TRUE(image->isVisible());
  chooser.answer = 0;
  image->click();
  EXPECT_EQ(ErrorCount, 0);
  EXPECT_FALSE(image->isVisible());
  EXPECT_EQ(shown, QStringList{errorLog});
  EXPECT_EQ(chooser.asked, QStringList(2, " | Errors have occurred during backups!\r\nDo you want to display the error "
                                          "log? | Yes,Ignore"));
  startParts.prompts = &prompts;
  if (!existed) QFile::remove(errorLog);
}

// The mode image and the option images show what the task does; a click on
// the mode image opens the mode settings, one on an option image the options.
TEST_F(BackupPage, TheImagesShowTheModeAndTheOptionsAndOpenTheEditor) {
  struct Row {
    const char* name;
    const char* text;
    const char* modeHint;  // nullptr: no mode image
    QStringList options;
  };
  const Row rows[] = {
      {"plain", "[Global]\nDestination=/d\n", nullptr, {}},
      {"zipped", "[Global]\nDestination=/d\nCompress=1\nSendMail=1\n", "Compress files", {"imgMail"}},
      {"sealed", "[Global]\nDestination=/d\nEncrypt=1\nSyncFiles=1\n", "Encrypt files", {"imgSec"}},
      {"both", "[Global]\nDestination=/d\nEncrypt=2\nCompress=1\nPreWait=8192\nBakFiles=1\n[User]\nUsername=u\n",
       "Encrypt and compress files", {"imgUser", "imgExec", "imgSec"}},
  };
  const QStringList images = {"imgUser", "imgExec", "imgMail", "imgSec", "imgSched"};
  for (const Row& row : rows) chosen << Task(row.name, row.text);
  Click("bbBuOpen");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(page->ShowTaskInfo(QString(row.name) + ".buj"));
    auto* mode = page->findChild<QToolButton*>("imgMode");
    EXPECT_EQ(mode->isVisible(), row.modeHint != nullptr);
    if (row.modeHint) {
      EXPECT_EQ(mode->toolTip(), row.modeHint);
      EXPECT_FALSE(mode->icon().isNull());
    }
    for (const QString& image : images)
      EXPECT_EQ(page->findChild<QToolButton*>(image)->isVisible(), row.options.contains(image)) << image.toStdString();
  }
  // The last task's images open the editor on its pages.
  TRecordingEditor editor;
  startParts.editor = &editor;
  QTest::mouseClick(page->findChild<QToolButton*>("imgMode"), Qt::LeftButton);
  QTest::mouseClick(page->findChild<QToolButton*>("imgUser"), Qt::LeftButton);
  QTest::mouseClick(page->findChild<QToolButton*>("imgSec"), Qt::LeftButton);
  const QString file = tmp_.file("tasks/both.buj");
  EXPECT_EQ(editor.calls, (QStringList{"edit " + file + " 1", "edit " + file + " 2", "edit " + file + " 2"}));
  // A missing task hides them all.
  page->ShowTaskInfo("gone.buj");
  for (const QString& image : images + QStringList{"imgMode"})
    EXPECT_FALSE(page->findChild<QToolButton*>(image)->isVisible()) << image.toStdString();
  startParts.editor = nullptr;
}

// The schedule list names the slots that run the task; "Edit time schedule"
// opens the selected line's slot once the schedule page binds it, "Add time
// schedule" binds the current task.
TEST_F(BackupPage, TheScheduleListNamesTheSlotsOfTheTask) {
  const QString a = Task("a"), b = Task("b");
  ini.AutoTasks.resize(16);
  for (const int slot : {3, 9}) {
    ini.AutoTasks[size_t(slot)].TaskPath = a;
    ini.AutoTasks[size_t(slot)].TaskName = "a";
    ini.AutoTasks[size_t(slot)].BuProcess = slot == 3 ? asLogon : asByRequest;
  }
  chosen = {a, b};
  page->AddTimeSchedule = nullptr;
  page->EditTimeSchedule = nullptr;
  Click("bbBuOpen");
  auto* list = page->findChild<QListWidget*>("lbTimeSched");
  auto lines = [list] {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  };
  EXPECT_EQ(lines(), (QStringList{"1: Always on logon (4)", "2: By request (10)"}));
  EXPECT_EQ(page->ScheduleSlots(), (QList<int>{4, 10}));
  EXPECT_TRUE(list->isEnabled());
  EXPECT_EQ(list->currentRow(), 0);
  // Unbound, the schedule buttons stay disabled.
  EXPECT_FALSE(page->findChild<QPushButton*>("bbBuAddSched")->isEnabled());
  EXPECT_FALSE(page->findChild<QPushButton*>("bbBuEditSched")->isEnabled());

  QList<int> edited;
  QStringList added;
  page->EditTimeSchedule = [&](int slot) { edited << slot; };
  page->AddTimeSchedule = [&](QPoint, const QString& task) { added << task; };
  page->ShowTaskInfo("a.buj");
  list->setCurrentRow(1);
  Click("bbBuEditSched");
  emit list->itemDoubleClicked(list->item(0));
  Click("bbBuAddSched");
  EXPECT_EQ(edited, (QList<int>{10, 10}));
  EXPECT_EQ(added, QStringList{a});

  page->ShowTaskInfo("b.buj");
  EXPECT_EQ(lines(), QStringList{"No schedule configured for this task"});
  EXPECT_FALSE(list->isEnabled());
  EXPECT_EQ(list->currentRow(), -1);
  EXPECT_TRUE(page->ScheduleSlots().isEmpty());
  EXPECT_FALSE(page->findChild<QPushButton*>("bbBuEditSched")->isEnabled());
  EXPECT_TRUE(page->findChild<QPushButton*>("bbBuAddSched")->isEnabled());
  page->ShowTaskInfo("gone.buj");
  EXPECT_EQ(list->count(), 0);
  EXPECT_FALSE(list->isEnabled());
  EXPECT_FALSE(page->findChild<QPushButton*>("bbBuAddSched")->isEnabled());
  EXPECT_EQ(edited.size(), 2);
}

// The page's main-menu items follow the task shown and run the page's commands.
TEST_F(BackupPage, TheMainMenuItemsFollowTheTaskShown) {
  TRecordingEditor editor;
  startParts.editor = &editor;
  Task("damaged", "no task at all");
  chosen = {Task("good")};
  Click("bbBuOpen");
  auto item = [this](const char* name) { return form->findChild<QAction*>(name); };
  for (const char* name : {"pmiStartTasks", "pmiEditTask", "pmiEditLogSettings", "pmiPostwardenNewTask"})
    EXPECT_TRUE(item(name)->isEnabled()) << name;
  item("pmiEditTask")->trigger();
  item("pmiEditLogSettings")->trigger();
  editor.result = Task("Postwarden");
  item("pmiPostwardenNewTask")->trigger();
  EXPECT_EQ(editor.calls, (QStringList{"edit " + chosen[0] + " 0", "log 0 1 ", "mail Postwarden",
                                       "edit " + editor.result + " 0"}));
  page->ShowTaskInfo("damaged.buj");
  for (const char* name : {"pmiStartTasks", "pmiEditTask", "pmiEditLogSettings"})
    EXPECT_FALSE(item(name)->isEnabled()) << name;
  EXPECT_TRUE(item("pmiPostwardenNewTask")->isEnabled());
  startParts.editor = nullptr;
}

// Opening several files puts all but the first taken (the dialog's last) on
// top of the backup form's recent tasks; a start puts the selected ones there.
TEST_F(BackupPage, OpeningAndStartingFillTheRecentTasks) {
  TBackupForm backup(VkSettings);
  startParts.form = &backup;
  chosen = {Task("first"), Task("second"), Task("third")};
  Click("bbBuOpen");
  EXPECT_EQ(backup.TaskList.Strings(), (QStringList{"first.buj", "second.buj"}));
  List()->item(1)->setSelected(true);
  List()->item(2)->setSelected(true);
  OnNextModal("StartChoiceBox", [](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click(); });
  Click("bbBuStart");
  EXPECT_EQ(backup.TaskList.Strings(), (QStringList{"third.buj", "second.buj", "first.buj"}));
  startParts.form = nullptr;
}

// A task file the start or a second start names goes on top of the list and
// is shown on the backup page; a missing one changes nothing.
TEST_F(BackupPage, ANamedTaskFileBecomesTheCurrentTask) {
  chosen = {Task("listed")};
  Click("bbBuOpen");
  form->ShowToolsPage(tkVerify);
  const QString named = Task("named");
  form->ShowTask(named);
  EXPECT_EQ(form->ActivePage(), form->Page(mpBackup));
  EXPECT_EQ(form->findChild<QLabel*>("laTitle")->text(), "Data backups");
  EXPECT_EQ(Shown(), (QStringList{"named.buj", "listed.buj"}));
  EXPECT_EQ(state.CurrentTask, named);
  EXPECT_EQ(Name(), "named");
  form->ShowTask(tmp_.file("tasks/gone.buj"));
  EXPECT_EQ(Shown(), (QStringList{"named.buj", "listed.buj"}));
  EXPECT_EQ(state.CurrentTask, named);
  EXPECT_TRUE(prompts.errors.isEmpty());
}

// Comment lines are drawn in the preference's colours, swapped when selected;
// a selected task entry, and the selected line of the schedule list, in the
// selection colours: RGB 166, 202, 240 with navy text in the plain look, the
// dark look's own; the schedule list's texts 5 pixels from the left.
TEST_F(BackupPage, TheListsAreDrawnInTheirColours) {
  ini.AutoTasks.resize(16);
  for (const int slot : {3, 9}) {
    ini.AutoTasks[size_t(slot)].TaskPath = tmp_.file("tasks/one.buj");
    ini.AutoTasks[size_t(slot)].TaskName = "one";
  }
  chosen = {Task("one"), Task("two")};
  Click("bbBuOpen");
  TTextAnswer input("==> note");
  startParts.prompts = &input;
  List()->clearSelection();
  Click("bbComment");  // at the end
  startParts.prompts = &prompts;
  ASSERT_EQ(Shown().last(), "==> note");
  auto colourOf = [this](int row) {
    QCoreApplication::processEvents();
    const QRect rect = List()->visualItemRect(List()->item(row));
    return List()->viewport()->grab().toImage().pixelColor(rect.right() - 3, rect.center().y());
  };
  const auto bgr = [](int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
  const QColor bg = bgr(VkSettings.ViewSettings.ComBgCol), fg = bgr(VkSettings.ViewSettings.ComFgCol);
  List()->clearSelection();
  List()->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  EXPECT_EQ(colourOf(2), bg);
  List()->item(2)->setSelected(true);
  List()->item(0)->setSelected(true);
  EXPECT_EQ(colourOf(2), fg);
  EXPECT_EQ(colourOf(0), QColor(166, 202, 240));

  page->ShowTaskInfo("one.buj");
  auto* sched = page->findChild<QListWidget*>("lbTimeSched");
  ASSERT_EQ(sched->count(), 2);
  ASSERT_TRUE(sched->item(0)->isSelected());
  SetDarkStyleName(QString::fromLatin1(kDarkStyleName));
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ApplyDarkMode(dark);
    QCoreApplication::processEvents();
    const QImage image = sched->viewport()->grab().toImage();
    const QRect selected = sched->visualItemRect(sched->item(0)), other = sched->visualItemRect(sched->item(1));
    const QColor selectedBg = dark ? QColor(42, 130, 218) : QColor(166, 202, 240);
    EXPECT_EQ(image.pixelColor(selected.right() - 3, selected.center().y()), selectedBg);
    EXPECT_EQ(image.pixelColor(other.right() - 3, other.center().y()), sched->palette().color(QPalette::Base));
    // The text of the selected line: nothing left of 5 pixels, navy (white when dark) from there.
    int firstInk = -1;
    QColor ink = selectedBg;
    for (int x = selected.left(); x < selected.left() + 40 && firstInk < 0; ++x)
      for (int y = selected.top(); y <= selected.bottom(); ++y)
        if (image.pixelColor(x, y) != selectedBg) {
          firstInk = x - selected.left();
          break;
        }
    for (int x = selected.left(); x < selected.left() + 40; ++x)
      for (int y = selected.top(); y <= selected.bottom(); ++y)
        if (ColorDistance(image.pixelColor(x, y), selectedBg) > ColorDistance(ink, selectedBg)) ink = image.pixelColor(x, y);
    EXPECT_GE(firstInk, 5);
    EXPECT_LE(firstInk, 8);
    if (dark)
      EXPECT_GT(ink.lightness(), 200);
    else
      EXPECT_TRUE(ink.blue() > 100 && ink.red() < 60 && ink.green() < 60) << ink.name().toStdString();
  }
  ApplyDarkMode(false);
}

// "In sequence" and "In parallel" have access keys, no two keys of the
// choice alike, in English and in German.
TEST_F(BackupPage, TheStartChoiceHasDistinctAccessKeys) {
  chosen = {Task("one"), Task("two")};
  Click("bbBuOpen");
  for (const TLook look : {TLook::Light, TLook::German}) {
    TLookScope scope(look);
    SCOPED_TRACE(scope.Name().toStdString());
    List()->selectAll();
    QStringList keys, without;
    OnNextModal("StartChoiceBox", [&](QWidget* w) {
      for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        const QString key = QKeySequence::mnemonic(b->text()).toString();
        if (!key.isEmpty()) keys << key;
        else if (b->objectName() == "btSequence" || b->objectName() == "btParallel") without << b->objectName();
      }
      static_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click();
    });
    Click("bbBuStart");
    EXPECT_EQ(without, QStringList());
    EXPECT_GE(keys.size(), 2);
    EXPECT_EQ(keys.removeDuplicates(), 0) << keys.join(' ').toStdString();
    EXPECT_EQ(keys.contains("Alt+N"), look == TLook::German) << keys.join(' ').toStdString();
  }
}

// Each look, saved for review: the dark one really is dark; in every one the
// description keeps three whole lines and the schedule lines wrap inside
// the list instead of running under its scroll bar.
TEST_F(BackupPage, ScreenshotsInEachLook) {
  SetDarkStyleName(QString::fromLatin1(kDarkStyleName));
  chosen = {Task("Documents", "[Global]\nDestination=" + tmp_.path().toUtf8() +
                                  "\nDestMode=4\nZipName=docs\nCompress=1\nEncrypt=1\nLogFile=198\nSendMail=1\nBakFiles=1\n"
                                  "Note=#Daily copy of the documents#,#kept for a year#,#and a third line#\n"
                                  "LastBackup=12.12.2026 18:00\n"),
            Task("Photos"), Task("Music")};
  Click("bbBuOpen");
  page->findChild<QListWidget*>("lbMyBackups")->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
  TTextAnswer input("==> weekly");
  startParts.prompts = &input;
  Click("bbComment");
  startParts.prompts = &prompts;
  EXPECT_EQ(Shown(), (QStringList{"Documents.buj", "==> weekly", "Photos.buj", "Music.buj"}));
  ini.AutoTasks.resize(16);
  const struct {
    size_t slot;
    TAutoStart mode;
  } bound[] = {{1, asLogon}, {4, asWeekDay}, {6, asDailyAt}};
  for (const auto& s : bound) {
    ini.AutoTasks[s.slot].TaskPath = chosen.first();
    ini.AutoTasks[s.slot].TaskName = "Documents";
    ini.AutoTasks[s.slot].BuProcess = s.mode;
    ini.AutoTasks[s.slot].WeekDay = 0x5F;
  }
  int lightness[2] = {};
  for (const TLook look : kLooks) {
    TLookScope scope(look);
    SCOPED_TRACE(scope.Name().toStdString());
    // Built in the look's language.
    form = std::make_unique<TBuMainForm>(state, &program);
    page = form->BackupPage;
    form->InitProgram();
    form->show();
    state.CurrentTask = chosen.first();
    page->SelectCurrentTask();
    EXPECT_EQ(Name(), "Documents");
    EXPECT_EQ(page->ScheduleSlots(), (QList<int>{2, 5, 7}));
    QCoreApplication::processEvents();
    auto* desc = page->findChild<QPlainTextEdit*>("meBackupDesc");
    EXPECT_GE(desc->viewport()->height(), 3 * desc->fontMetrics().lineSpacing());
    auto* slotList = page->findChild<QListWidget*>("lbTimeSched");
    slotList->doItemsLayout();
    for (int i = 0; i < slotList->count(); ++i) {
      const QRect line = slotList->visualItemRect(slotList->item(i));
      EXPECT_LE(line.right(), slotList->viewport()->width()) << slotList->item(i)->text().toStdString();
      EXPECT_GE(line.left(), 0);
    }
    const QImage image(SaveScreenshot(form.get(), "main_backup_page_" + scope.Name()));
    ASSERT_FALSE(image.isNull());
    if (look != TLook::German) lightness[look == TLook::Dark] = image.pixelColor(image.width() - 20, image.height() / 2).lightness();
  }
  EXPECT_GT(lightness[0], 160);
  EXPECT_LT(lightness[1], 100);
}

}  // namespace

namespace {

// Answers events until Done, at most a minute; Done's last word.
bool PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

}  // namespace

// A file system mounted on the destination of the task shown, and unmounted
// again, changes its destination line at once (as root).
TEST_F(BackupPage, AMountOnTheDestinationRefreshesThePane) {
  ASSERT_EQ(geteuid(), 0u) << "mounting needs root";
  QDir().mkpath(tmp_.file("dest"));
  chosen << Task("local", "[Global]\nDestination=" + tmp_.file("dest").toUtf8() + "\n");
  Click("bbBuOpen");
  auto* line = page->findChild<QLabel*>("pbInfo");
  // The disk's size: its free space changes while other work fills the disk.
  const auto total = [&] { return line->text().section(" free of ", 1); };
  const QString before = total();
  ASSERT_FALSE(before.isEmpty()) << line->text().toStdString();
  ASSERT_EQ(RunShell("mount -t tmpfs -o size=1m vk-dest '" + tmp_.file("dest") + "'"), 0);
  const bool mounted = PumpUntil([&] { return total() != before; });
  const QString onTmpfs = total();
  ASSERT_EQ(RunShell("umount '" + tmp_.file("dest") + "'"), 0);
  EXPECT_TRUE(mounted);
  EXPECT_TRUE(PumpUntil([&] { return total() == before; })) << line->text().toStdString();
  EXPECT_NE(onTmpfs, before);
}
