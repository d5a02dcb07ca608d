// "vaultkeep -edit": the program with windows, in process, opens the task
// editor on a task file or a new task and ends when it closes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "app/ui/main_form.h"
#include "app_ui/program_fixture.h"
#include "editor/ui/backup_editor.h"
#include "foundation/unicode_ini_file.h"
#include "foundation/program_identity.h"
#include "program/program_folders.h"
#include "task/task_test_files.h"
#include "widgets/history_combo.h"

namespace {

// Runs the program in process with a script that is called again until it returns true, and reads
// the program INI afterwards. ListTask puts another task in the list beforehand, so FirstListed
// shows whether the edited one took the front place.
class EditStart : public TProgramFixture {
 protected:
  QString IniName() const { return home.file("cfg/vaultkeep/" + ProgramName + ".ini"); }
  QString FirstListed() const {
    return TUnicodeIniFile::CreateForRead(IniName()).ReadString("MyBackup", "Task0", QString());
  }
  // The program INI lists Task.
  void ListTask(const QString& task) {
    QDir().mkpath(home.file("cfg/vaultkeep"));
    // WriteOnly empties an existing INI, so the list holds just this entry. It has to be written
    // before the program starts.
    QFile ini(IniName());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(Utf16LeFile("[MyBackup]\nCount=1\nTask0=" + task + "\n"));
  }
  static bool MainShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<TBuMainForm*>(w) && w->isVisible()) return true;
    return false;
  }
};

TEST_F(EditStart, TheEditorOpensOnTheTaskAndTheProgramEnds) {
  const QString task = WriteTaskText(home, "T.buj",
                                     "[Global]\nDestination=" + home.file("dest") + "\nDirCount=1\n[Dir000]\nSource=" +
                                         home.file("src") + "\n");
  QDir().mkpath(home.file("src"));
  ListTask(home.file("other.buj"));
  const QByteArray before = ReadWholeFile(task);
  QString shown;
  bool mainShown = false;
  // The task is named without its extension and must still open T.buj.
  const int code = RunWithScript({"-edit", home.file("T")}, [&](int64_t) {
    // Looked at on each call and kept once true, so a main form that has closed again by the end
    // still counts.
    mainShown = mainShown || MainShown();
    auto* editor = dynamic_cast<TBackupEditor*>(QApplication::activeModalWidget());
    if (!editor) return false;
    shown = editor->laTaskName->text() + " | " + editor->BuZiel->currentText();
    const QString shot = SaveScreenshot(editor, "editor_edit_start");
    QFile::remove("/work/notes/shots-88/editor_edit_start.png");
    QFile::copy(shot, "/work/notes/shots-88/editor_edit_start.png");
    // Closed without saving: the file must keep its bytes, yet the task is listed first.
    editor->close();
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(mainShown);
  EXPECT_EQ(shown, "Backup task: T | " + home.file("dest"));
  EXPECT_EQ(ReadWholeFile(task), before);
  EXPECT_EQ(FirstListed(), TaskNameInFolder(task));
}

// "-edit" alone: a new task, whose saved file is listed first.
TEST_F(EditStart, ANewTaskSavedFromTheEditorIsListedFirst) {
  QDir().mkpath(home.file("src"));
  const QString sources = WriteTaskText(home, "sources.buj",
                                        "[Global]\nDirCount=1\n[Dir000]\nSource=" + home.file("src") + "\n");
  ListTask(home.file("other.buj"));
  QStringList messages;
  QString saved;
  // The script is called many times, so the step remembers how far the editor has been driven.
  enum { kOpen, kSaving, kDone } step = kOpen;
  const int code = RunWithScript({"-edit"}, [&](int64_t) {
    QWidget* modal = QApplication::activeModalWidget();
    auto* editor = dynamic_cast<TBackupEditor*>(modal);
    // A modal window other than the editor would block the run. Its text is noted, or "?" without
    // an stInfo label, and it is closed; the check for no messages then fails the test.
    if (modal && !editor) {
      messages << (modal->findChild<QLabel*>("stInfo") ? modal->findChild<QLabel*>("stInfo")->text() : "?");
      modal->close();
      return false;
    }
    if (!editor) return false;
    switch (step) {
      case kOpen:
        // Moved on before the work is queued, so that a later call cannot queue it twice.
        step = kSaving;
        editor->ChooseOpenFile = [&](const QString&, const QString&) { return sources; };
        editor->ChooseSaveFile = [&](const QString&, const QString&) { return home.file("new.buj"); };
        // Queued so that the script call returns first and later calls can still close a message
        // the import or the save brings up. The editor pointer is copied because it is a local of
        // this call; what is captured by reference outlives the run.
        QTimer::singleShot(0, editor, [&, editor] {
          editor->pmMain->findChild<QAction*>("itmImport")->trigger();
          editor->BuZiel->setEditText(home.file("dest"));
          editor->sbSaveTaskAs->click();
          saved = editor->laTaskName->text();
          step = kDone;
        });
        return false;
      case kSaving: return false;
      case kDone:
        editor->close();
        return true;
    }
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
  EXPECT_EQ(saved, "Backup task: new");
  // The source folder can only have come from the import of sources.buj, as the script itself sets
  // just the destination.
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(home.file("new.buj")).ReadString("Dir000", "Source", ""), home.file("src"));
  EXPECT_EQ(FirstListed(), TaskNameInFolder(home.file("new.buj")));
}

}  // namespace
