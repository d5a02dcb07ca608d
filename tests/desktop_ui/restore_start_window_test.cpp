// Restore task files started from the command line by the program with its
// windows, in process under the offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "desktop_ui/program_fixture.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "tools/restore_task.h"
#include "widgets/widget_test_support.h"

namespace {

// Runs the program in process on restore task files and checks the windows it shows, its exit code
// and what lands on disk. A test that needs data first makes a real backup into "bk", then saves a
// restore task pointing there, so the backup has to come before the run that reads it. The
// function handed to RunWithScript is called repeatedly while the program runs. It finds the
// window by object name, acts on it and returns true once its part is done. What it sees is copied
// into locals of the test, because the windows are gone by the time the expectations run.
class RestoreStart : public TProgramFixture {
 protected:
  // Backs up "src" into "bk" with the program, quietly.
  void Backup() {
    home.write("src/a.txt", "hello");
    home.write("src/sub/b.txt", QByteArray(5000, 'b'));
    const QString buj = WriteTaskText(home, "t.buj",
                                      "[Global]\nDestination=" + home.file("bk") + "\nLogName=" + home.file("backup.log") +
                                          "\nLogFile=2\nDestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" +
                                          home.file("src") + "\nBackupMode=1\n");
    // The script has nothing to do in a quiet run, so it returns true on its first call.
    ASSERT_EQ(RunWithScript({"-force", "-prompt:quiet", buj}, [](int64_t) { return true; }), 0);
  }
  // A restore task file: "bk" into Dest.
  QString RestoreTask(const QString& dest) {
    TRestoreTask task(prefs);
    task.Source = home.file("bk");
    task.Dest = dest;
    task.RestoreMode = rmFiles;
    task.Overwrite = orAll;
    task.ProtMode = 2;
    task.TaskLogName = home.file("restore.log");
    const QString file = home.file("r.rsj");
    // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function returning
    // void and this one returns the path.
    EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
    return file;
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("restore.log"))); }
  // Finds a top-level window by its exact object name, or gives null. A window that exists but is
  // hidden counts as absent, so a null after the run means closed or hidden, not necessarily
  // destroyed.
  static QWidget* Visible(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
  }

  TVkSettings prefs = FactorySettings();
};

// Without a prompt mode the run closes its final page after the wait.
TEST_F(RestoreStart, AListWithWindowsShowsItsProgressAndEndsByItself) {
  Backup();
  const QString task = RestoreTask(home.file("back"));
  QString action;
  const int code = RunWithScript({"-restore", "-wait:1", task}, [&](int64_t) {
    QWidget* w = Visible("ZeigFortschritt");
    if (!w) return false;
    // Overwritten on each call, so after the run it holds the last text seen; a run that stops
    // early shows in the expectation below how far it got.
    action = w->findChild<QLabel*>(QStringLiteral("ActionLabel"))->text();
    if (action != u"Restore finished") return false;
    SaveScreenshot(w, QStringLiteral("restore-start-final-page"));
    return true;
  });
  EXPECT_EQ(code, 0) << Log().toStdString();
  EXPECT_EQ(action, QStringLiteral("Restore finished"));
  EXPECT_EQ(ReadWholeFile(home.file("back/sub/b.txt")), QByteArray(5000, 'b'));
  EXPECT_EQ(Visible("ZeigFortschritt"), nullptr);
}

// An interactive start naming a restore task file that does not exist says
// so and ends.
TEST_F(RestoreStart, AMissingTaskFileOfAnInteractiveStartIsSaidAndEndsTheProgram) {
  QString message;
  // Set up before the run, because the script below never closes anything: this handler alone
  // dismisses the message and lets the program end.
  OnNextModal(QStringLiteral("ShowMsgDialog"), [&message](QWidget* error) {
    message = error->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
    error->findChild<QAbstractButton*>(QStringLiteral("btClose"))->click();
  });
  const int code = RunWithScript({home.file("gone.rsj")}, [](int64_t) { return false; });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(message.contains(home.file("gone.rsj"))) << message.toStdString();
  EXPECT_TRUE(message.contains("not found!")) << message.toStdString();
  EXPECT_EQ(Visible("RestoreDialog"), nullptr);
}

// An interactive start naming a restore task file opens the restore window
// on it; the program ends when the window closes.
TEST_F(RestoreStart, AnInteractiveStartOpensTheRestoreWindowOnTheTask) {
  Backup();
  const QString task = RestoreTask(home.file("back"));
  QString source, caption;
  bool mainShown = false;
  const int code = RunWithScript({task}, [&](int64_t) {
    // Stands before the early return and keeps an earlier true, so a main window that appears only
    // briefly, or before the restore window, is still noticed.
    mainShown = mainShown || Visible("BuMainForm");
    QWidget* w = Visible("RestoreDialog");
    if (!w || QApplication::activeModalWidget() != w) return false;
    source = w->findChild<QComboBox*>(QStringLiteral("cbSource"))->currentText();
    caption = w->windowTitle();
    SaveScreenshot(w, QStringLiteral("restore-start-interactive"));
    w->findChild<QAbstractButton*>(QStringLiteral("bbtBack"))->click();
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(source, home.file("bk"));
  EXPECT_TRUE(caption.contains("r.rsj")) << caption.toStdString();
  EXPECT_FALSE(mainShown);
  EXPECT_EQ(Visible("RestoreDialog"), nullptr);
  // The window was left by "bbtBack" without starting, so the destination folder must not have
  // been created.
  EXPECT_FALSE(QFileInfo::exists(home.file("back")));
}

// "-restore" without a task file opens the restore window on a new task.
TEST_F(RestoreStart, TheSwitchWithoutATaskFileOpensTheWindowOnANewTask) {
  bool modal = false;
  const int code = RunWithScript({"-restore"}, [&](int64_t) {
    QWidget* w = Visible("RestoreDialog");
    if (!w) return false;
    // Recorded instead of waited for: a window that is not modal is still closed, and the test
    // fails on the expectation rather than waiting on.
    modal = QApplication::activeModalWidget() == w;
    w->close();
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(modal);
  EXPECT_EQ(Visible("RestoreDialog"), nullptr);
}

// "Start" without a location says so and runs nothing.
TEST_F(RestoreStart, StartWithoutALocationAsksForOne) {
  // Source stays unset, which is the case under test; saving such a task must still succeed.
  TRestoreTask task(prefs);
  task.Dest = home.file("back");
  task.TaskLogName = home.file("restore.log");
  ASSERT_TRUE(task.SaveTaskFile(home.file("empty.rsj"))) << task.SaveError.toStdString();
  QString message;
  bool started = false;
  const int code = RunWithScript({home.file("empty.rsj")}, [&](int64_t) {
    QWidget* w = Visible("RestoreDialog");
    if (!w || QApplication::activeModalWidget() != w) return false;
    // The first call that finds the window active clicks "bbtStart". While the message is open it
    // is the active modal widget, so calls return at the check above. Once it is closed, the next
    // call finds the flag set and leaves by "bbtBack".
    if (!started) {
      started = true;
      // Registered before the click, because click() runs the connected slots before it returns
      // and the message may open inside it.
      OnNextModal(QStringLiteral("ShowMsgDialog"), [&message](QWidget* error) {
        message = error->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
        error->findChild<QAbstractButton*>(QStringLiteral("btClose"))->click();
      });
      w->findChild<QAbstractButton*>(QStringLiteral("bbtStart"))->click();
      return false;
    }
    w->findChild<QAbstractButton*>(QStringLiteral("bbtBack"))->click();
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(message, QStringLiteral("Please select the location from which to restore files!"));
  EXPECT_FALSE(QFileInfo::exists(home.file("back")));
  EXPECT_FALSE(QFileInfo::exists(home.file("restore.log")));
}

}  // namespace
