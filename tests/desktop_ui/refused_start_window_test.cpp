// Starts refused or failing after their runs, as root with a display: said
// in the error window a refused task file gets, as well as on standard error
// and in the exit code; and a plain start that finds a backup the last
// session cut short. The program with its windows runs in process under the
// offscreen platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <optional>

#include "desktop/ui/main_form.h"
#include "desktop_ui/program_fixture.h"
#include "foundation/program_identity.h"
#include "support/fake_logind.h"
#include "support/run_as.h"
#include "task/task_test_files.h"

namespace {

class RefusedStartWindow : public TProgramFixture {
 protected:
  void SetUp() override {
    TProgramFixture::SetUp();
    ASSERT_EQ(::geteuid(), 0u) << "the refusals are root's";
    MakeSharedHome(home);
    // The final page closes after a second; no first-start question.
    home.write("cfg/vaultkeep/" + ProgramName + ".ini", Utf16LeFile("[Config]\nWaitTime=1\n"));
  }
  // A task of root's with the programs Pre and Post (either may be empty).
  QString Task(const QString& pre = {}, const QString& post = {}) {
    QString programs;
    if (!pre.isEmpty()) programs += "PreCommand=" + pre + "\nPreWait=8192\n";
    if (!post.isEmpty()) programs += "PostCommand=" + post + "\nPostWait=8192\n";
    return WriteTaskText(home, "mine/t.buj",
                         "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("mine/run.log") +
                             "\nLogFile=2\nDestMode=2\nCompress=0\n" + programs + "DirCount=1\n[Dir000]\nSource=" +
                             home.file("src") + "\nBackupMode=1\n");
  }
  // A file of the second user's in her folder.
  QString Hers(const QString& name, const QString& text) {
    const QString path = home.write("pub/" + name, text.toUtf8());
    EXPECT_EQ(RunShell("chown nobody:nogroup '" + path + "'"), 0);
    return path;
  }
  // Runs the program with Args; the texts of the message windows it showed
  // (each closed), and of the final page's result line.
  int Run(const QStringList& args) {
    messages.clear();
    result.reset();
    return RunWithScript(args, [this](int64_t) {
      if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->objectName() == u"ShowMsgDialog") {
        messages << modal->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
        SaveScreenshot(modal, QStringLiteral("refused_start_%1").arg(shots++));
        modal->close();
        return false;
      }
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* done = w->findChild<QAbstractButton*>(QStringLiteral("Button"));
        auto* action = w->findChild<QLabel*>(QStringLiteral("ActionLabel"));
        if (w->isVisible() && done && action && done->text().startsWith(u"Done") && !result)
          result = action->text() + " | " + w->findChild<QLabel*>(QStringLiteral("StatusLabel1"))->text();
      }
      return false;
    });
  }
  QString Joined() const { return messages.join(u'\n').replace(u'\n', u' '); }

  QStringList messages;
  std::optional<QString> result;
  int shots = 0;
};

// Her settings file, her option file and her program before the backup:
// nothing runs, and each says why in a window; exit code 4.
TEST_F(RefusedStartWindow, RefusedSettingsOptionFileAndProgramAreShown) {
  const QString ini = Hers("her.ini", "[Config]\nProtDir=" + home.file("pub") + "\n");
  const QString args = Hers("args", "-force\n" + Task() + "\n");
  const QString script = Hers("her.sh", "touch " + home.file("ran") + "\n");
  const struct {
    const char* name;
    QStringList args;
    const char* text;
  } cases[] = {
      {"settings file", {"-force", "-ini:" + ini, Task()}, "Settings file \""},
      {"option file", {"@" + args}, "Option file \""},
      {"program before", {"-force", Task("/bin/sh " + script)}, "Program argument \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.args), 4);
    ASSERT_EQ(messages.size(), 1) << Joined().toStdString();
    EXPECT_TRUE(messages.first().contains(QLatin1String(c.text)) && Joined().contains("is not used by a run as root"))
        << Joined().toStdString();
    EXPECT_FALSE(QFile::exists(home.file("ran")));
    EXPECT_FALSE(QFile::exists(home.file("dest/a.txt")));
  }
}

// Her program after the backup is refused: the files are saved, but the
// final page, the log's status line and the exit code say the error.
TEST_F(RefusedStartWindow, ARefusedProgramAfterIsTheRunsError) {
  const QString script = Hers("her.sh", "touch " + home.file("ran") + "\n");
  EXPECT_EQ(Run({"-force", Task({}, "/bin/sh " + script)}), 4);
  EXPECT_TRUE(QFile::exists(home.file("dest/a.txt")));
  EXPECT_FALSE(QFile::exists(home.file("ran")));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->startsWith("Backup ended with errors")) << result->toStdString();
  const QString log = QString::fromUtf8(ReadWholeFile(home.file("mine/run.log")));
  EXPECT_FALSE(log.contains("Status: OK")) << log.toStdString();
  EXPECT_TRUE(log.contains("Status: 1 error during backup")) << log.toStdString();
}

// Standby after the run, refused by logind: after the final page a window
// says so, the run's log ends with it, and the start ends with exit code 4.
TEST_F(RefusedStartWindow, ARefusedStandbyAfterTheRunIsShown) {
  TFakeLogind logind;
  ASSERT_TRUE(logind.Ok()) << logind.Error().toStdString();
  logind.FailOn("Suspend");
  EXPECT_EQ(Run({"-force", "-end:standby", Task()}), 4);
  EXPECT_TRUE(QFile::exists(home.file("dest/a.txt")));
  ASSERT_EQ(messages.size(), 1) << Joined().toStdString();
  EXPECT_TRUE(messages.first().startsWith("Error on suspending system!")) << Joined().toStdString();
  const QString log = QString::fromUtf8(ReadWholeFile(home.file("mine/run.log"))).trimmed();
  EXPECT_TRUE(log.section("\r\n", -1).startsWith("  *** Error on suspending system!")) << log.toStdString();
}

// A backup cut short by a hard end of the last session leaves its lock
// file: a plain start with the window says so and offers to catch it up, as
// an automatic start does, and the lock file goes.
TEST_F(RefusedStartWindow, APlainStartReportsABackupTheLastSessionCutShort) {
  const QString lock = home.write("cfg/vaultkeep/Vaultkeep.lock", Utf16LeFile(home.file("other.buj")).mid(2));
  bool ended = false;
  const int code = RunWithScript({}, [&](int64_t ms) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* info = modal->findChild<QLabel*>(QStringLiteral("stInfo"))) messages << info->text();
      modal->close();  // No: nothing is caught up
      return false;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* form = dynamic_cast<TBuMainForm*>(w);
      if (!form || !form->isVisible() || (messages.isEmpty() && ms < 60000)) continue;
      ended = true;
      form->close();
      return true;
    }
    return false;
  });
  EXPECT_TRUE(ended);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(messages.size(), 1) << Joined().toStdString();
  EXPECT_TRUE(Joined().contains("the following backup could not be completed: " + home.file("other.buj")))
      << Joined().toStdString();
  EXPECT_FALSE(QFile::exists(lock));
  EXPECT_FALSE(QFile::exists(home.file("dest")));
}

}  // namespace
