// "vaultkeep -edit": the program with windows, in process, opens the task
// editor on a task file or a new task and ends when it closes.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QFileDialog>
#include <QTimer>

#include "desktop/ui/main_form.h"
#include "desktop_ui/program_fixture.h"
#include "editor/ui/backup_editor.h"
#include "foundation/unicode_ini_file.h"
#include "foundation/program_identity.h"
#include "program/program_folders.h"
#include "task/task_test_files.h"
#include "widgets/history_combo.h"

namespace {

// How long a signalled start may take to end before it counts as hung.
constexpr int64_t kWaitMs = 60000;

// Fixture for starts with "-edit". Its helpers write and read the program INI below the temporary
// home, so a test can list one task before the start and see afterwards which task stands first.
class EditStart : public TProgramFixture {
 protected:
  QString IniName() const { return home.file("cfg/vaultkeep/" + ProgramName + ".ini"); }
  // Gives a null string when the INI or its Task0 entry is missing, so a comparison with a task
  // name then fails instead of passing by accident.
  QString FirstListed() const {
    return TUnicodeIniFile::CreateForRead(IniName()).ReadString("MyBackup", "Task0", QString());
  }
  // The program INI lists Task.
  void ListTask(const QString& task) {
    // The folder must exist before the open, because QFile creates the file but no missing
    // folders.
    QDir().mkpath(home.file("cfg/vaultkeep"));
    QFile ini(IniName());
    // A failed assertion leaves only this helper, not the test that called it. On success the file
    // is flushed and closed when ini goes out of scope, before the program starts.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(Utf16LeFile("[MyBackup]\nCount=1\nTask0=" + task + "\n"));
  }
  // Looks for a visible main window by type. One that was created but stays hidden does not count.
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
  // Another task is listed at first, so the last check can pass only if the start itself put T.buj
  // in front.
  ListTask(home.file("other.buj"));
  const QByteArray before = ReadWholeFile(task);
  QString shown;
  bool mainShown = false;
  // The name is given without its extension; the checks below expect the program to find T.buj.
  const int code = RunWithScript({"-edit", home.file("T")}, [&](int64_t) {
    // Collected over all polls, so a main window that appears briefly before the editor still
    // fails the test.
    mainShown = mainShown || MainShown();
    auto* editor = dynamic_cast<TBackupEditor*>(QApplication::activeModalWidget());
    if (!editor) return false;
    shown = editor->laTaskName->text() + " | " + editor->BuZiel->currentText();
    const QString shot = SaveScreenshot(editor, "editor_edit_start");
    // QFile::copy does not overwrite, so an earlier picture has to go first.
    QFile::remove("/work/notes/shots-88/editor_edit_start.png");
    QFile::copy(shot, "/work/notes/shots-88/editor_edit_start.png");
    editor->close();
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(mainShown);
  EXPECT_EQ(shown, "Backup task: T | " + home.file("dest"));
  // Opening and closing without a change must leave the file the same byte for byte.
  EXPECT_EQ(ReadWholeFile(task), before);
  EXPECT_EQ(FirstListed(), TaskNameInFolder(task));
}

// "-edit" alone: a new task, whose saved file is listed first.
TEST_F(EditStart, ANewTaskSavedFromTheEditorIsListedFirst) {
  QDir().mkpath(home.file("src"));
  // Holds a source but no destination. The editor imports it, so the source found later in new.buj
  // can only have come through the import.
  const QString sources = WriteTaskText(home, "sources.buj",
                                        "[Global]\nDirCount=1\n[Dir000]\nSource=" + home.file("src") + "\n");
  ListTask(home.file("other.buj"));
  QStringList messages;
  QString saved;
  // The script is polled again while the queued actions run; kSaving keeps those polls from
  // queuing them twice or closing the editor too early.
  enum { kOpen, kSaving, kDone } step = kOpen;
  const int code = RunWithScript({"-edit"}, [&](int64_t) {
    QWidget* modal = QApplication::activeModalWidget();
    auto* editor = dynamic_cast<TBackupEditor*>(modal);
    if (modal && modal->objectName() == u"WizardDialog") {
      modal->findChild<QAbstractButton*>("btnNew")->click();  // "Configure task"
      return false;
    }
    if (qobject_cast<QFileDialog*>(modal)) return false;  // answered by ChooseInNextFileDialog
    // No message is expected here. Its text is kept for the check at the end and the window
    // closed, so that the test fails with the text rather than waiting on it.
    if (modal && !editor) {
      messages << (modal->findChild<QLabel*>("stInfo") ? modal->findChild<QLabel*>("stInfo")->text() : "?");
      modal->close();
      return false;
    }
    if (!editor) return false;
    switch (step) {
      case kOpen:
        step = kSaving;
        // Import and save open file dialogs that block until answered, so they run from the event
        // loop after this poll has returned. The editor pointer is copied because it is a local of
        // this poll; the other captures belong to the test body, which outlives the timer.
        QTimer::singleShot(0, editor, [&, editor] {
          // The answer has to be set before the action that opens the dialog, here and again
          // before the save.
          ChooseInNextFileDialog(sources);
          editor->pmMain->findChild<QAction*>("itmImport")->trigger();
          editor->BuZiel->setEditText(home.file("dest"));
          ChooseInNextFileDialog(home.file("new.buj"));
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
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(home.file("new.buj")).ReadString("Dir000", "Source", ""), home.file("src"));
  EXPECT_EQ(FirstListed(), TaskNameInFolder(home.file("new.buj")));
}

// "Start backup" runs the open task with the progress window and writes the
// run's counters back into the task file.
TEST_F(EditStart, StartBackupRunsTheTaskAndWritesTheCountersBack) {
  home.write("src/a.txt", "hello\n");
  const QString task = WriteTaskText(home, "T.buj",
                                     "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                                         "\nLogFile=2\nDestMode=2\nCompress=0\nBackupCount=4\nDirCount=1\n[Dir000]\nSource=" +
                                         home.file("src") + "\nBackupMode=1\n");
  QStringList asked;
  QString done;
  enum { kEditor, kRunning, kRan } step = kEditor;
  const int code = RunWithScript({"-edit", task}, [&](int64_t) {
    QWidget* modal = QApplication::activeModalWidget();
    // The progress window is looked for first, and while it is visible the poll ends here, so the
    // code below sees the editor only before or after the run.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != u"ZeigFortschritt" || !w->isVisible()) continue;
      auto* button = w->findChild<QPushButton*>("Button");
      if (button && button->text().startsWith("Done")) {
        // Read before the click, which dismisses the window.
        done = w->findChild<QLabel*>("ActionLabel")->text();
        button->click();
        step = kRan;
      }
      return false;
    }
    auto* editor = dynamic_cast<TBackupEditor*>(modal);
    // A question is recorded and answered with "Yes" where there is such a button, otherwise
    // closed. The run can then go on, and the test reports the question at the end.
    if (modal && !editor) {
      auto* info = modal->findChild<QLabel*>("stInfo");
      asked << (info ? info->text() : modal->objectName());
      for (auto* b : modal->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove('&') == "Yes") {
          b->click();
          return false;
        }
      modal->close();
      return false;
    }
    if (!editor) return false;
    if (step == kEditor) {
      step = kRunning;
      QTimer::singleShot(0, editor, [editor] { editor->StartBtn->click(); });
      return false;
    }
    // Between the click on the start button and the progress window the editor can still be the
    // active window; it must not be closed until the run has finished.
    if (step != kRan) return false;
    editor->close();
    return true;
  });
  EXPECT_EQ(code, 0);
  // Without an option that deletes, the start asks nothing.
  EXPECT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();
  EXPECT_EQ(done, "Backup completed") << ReadWholeFile(home.file("run.log")).toStdString();
  EXPECT_EQ(ReadWholeFile(home.file("dest/a.txt")), "hello\n");
  const TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(task);
  // The task file started with BackupCount=4, so one run makes it 5. LastBackup was not in it at
  // all, so any value comes from the run.
  EXPECT_EQ(back.ReadInteger("Global", "BackupCount", 0), 5);
  EXPECT_FALSE(back.ReadString("Global", "LastBackup", "").isEmpty());
}

// The text of every log file below Dir (UTF-16 LE with its mark, else UTF-8).
QString LogTexts(const QString& dir) {
  QString all;
  QDirIterator it(dir, {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QByteArray bytes = ReadWholeFile(it.next());
    // Skips the two bytes of the mark and counts in 16-bit units: FF FE 41 00 is 4 bytes, (4 - 2)
    // / 2 = 1 unit, "A".
    all += bytes.startsWith("\xFF\xFE") ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                             (bytes.size() - 2) / 2)
                                        : QString::fromUtf8(bytes);
  }
  return all;
}

// SIGTERM ends the editor without its save question, also when that question
// is already open: the change goes to a side file (never over an earlier one)
// that the log names, the task file stays as it was, and the start ends with
// the cancel code.
TEST_F(EditStart, SigtermEndsTheEditorAndKeepsTheChangeInASideFile) {
  const QString task = WriteTaskText(home, "T.buj",
                                     "[Global]\nDestination=" + home.file("dest") + "\nDirCount=1\n[Dir000]\nSource=" +
                                         home.file("src") + "\n");
  QDir().mkpath(home.file("src"));
  ListTask(task);
  const QByteArray before = ReadWholeFile(task);
  struct Case {
    bool questionOpen;
    const char* side;
  };
  // Both passes share one home folder. The first leaves "T (unsaved).buj" behind, so the second
  // has to pick "T (unsaved 2).buj"; the order of the cases matters.
  for (const Case c : {Case{false, "T (unsaved).buj"}, Case{true, "T (unsaved 2).buj"}}) {
    SCOPED_TRACE(c.questionOpen);
    enum { kOpen, kAsking, kSignalled } step = kOpen;
    int64_t signalledAt = 0;
    bool hung = false;
    const int code = RunWithScript({"-edit", task}, [&](int64_t ms) {
      QWidget* modal = QApplication::activeModalWidget();
      auto* editor = dynamic_cast<TBackupEditor*>(modal);
      switch (step) {
        case kOpen:
          if (!editor || !editor->isVisible()) return false;
          editor->BuZiel->setEditText(home.file("elsewhere"));
          if (c.questionOpen) {
            // Closing the changed editor opens the save question, which waits in a loop of its
            // own, so it is queued and the next polls can see the question.
            QTimer::singleShot(0, editor, [editor] { editor->close(); });
            step = kAsking;
            return false;
          }
          break;
        case kAsking:
          // Goes on only when the active window is the save question itself, so that the signal
          // arrives while it is open.
          if (!modal || editor || !modal->findChild<QLabel*>("stInfo") ||
              !modal->findChild<QLabel*>("stInfo")->text().startsWith("Save changed task"))
            return false;
          break;
        case kSignalled:
          // Normally the program ends during this wait and the script is not called again.
          if (ms - signalledAt < kWaitMs) return false;
          // Still open: end it by hand so that the test can report.
          hung = true;
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = dynamic_cast<TBackupEditor*>(w)) {
              // Marked as saved first, so that closing does not bring up the save question again.
              e->SetEditStatus(esSaved);
              e->close();
            }
          return true;
      }
      signalledAt = ms;
      // Reached by both cases through their break. The step changes before the signal is raised,
      // so each pass sends it once.
      step = kSignalled;
      ::raise(SIGTERM);
      return false;
    });
    EXPECT_FALSE(hung);
    EXPECT_EQ(code, 5);  // cancelled
    EXPECT_EQ(ReadWholeFile(task), before);
    const QString side = home.file(c.side);
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(side).ReadString("Global", "Destination", ""), home.file("elsewhere"));
    // The task names no log, so all logs below the home are searched. The first pass's entry
    // cannot satisfy the second, since "T (unsaved).buj" is not part of "T (unsaved 2).buj".
    EXPECT_TRUE(LogTexts(home.path()).contains(side)) << LogTexts(home.path()).toStdString();
  }
}

}  // namespace
