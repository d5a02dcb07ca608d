// The end of the desktop session with the program running its main window:
// a fake GNOME session manager on a private session bus asks, the fake
// logind on a private system bus records the inhibitors and the log-off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>

#include "desktop/ui/main_form.h"
#include "desktop_ui/program_fixture.h"
#include "support/fake_logind.h"
#include "support/private_bus.h"
#include "task/task_test_files.h"

namespace {

class SessionEnd : public TProgramFixture {
 protected:
  void SetUp() override {
    TProgramFixture::SetUp();
    ASSERT_FALSE(bus_.Address().isEmpty()) << bus_.Error().toStdString();
    manager_ = bus_.StartFakeGnomeSession();
    ASSERT_FALSE(manager_.isEmpty()) << bus_.Error().toStdString();
    ASSERT_TRUE(logind_.Ok()) << logind_.Error().toStdString();
    env.set("DBUS_SESSION_BUS_ADDRESS", bus_.Address().toUtf8());
  }
  // The program INI with Config, a listed task backing up Home/src, and Slots.
  QString WriteIni(const QString& config, bool logoffSlot) {
    home.write("src/a.txt", "hello");
    const QString task = WriteTaskText(home, "t.buj",
                                       "[Global]\nDestination=" + home.file("dest") + "\nLogName=" +
                                           home.file("run.log") + "\nLogFile=2\nDestMode=2\nCompress=0\nDirCount=1\n"
                                           "[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n");
    // A log-off slot runs once its time of day has passed (08:00 unless given): 0 makes it due at any hour.
    const QString slotText = logoffSlot ? "TaskCount=1\n[AutoTask0]\nName=" + task + "\nMode=4\nBackupTime=0\n" : QString();
    return home.write("vk.ini", Utf16LeFile("[Config]\n" + config + slotText + "[MyBackup]\nCount=1\nTask0=" + task + "\n"));
  }
  QString ManagerLog() const { return QString::fromUtf8(ReadWholeFile(manager_ + "/log")); }
  // The session manager asks every client whether the session may end.
  void SendQuery() {
    {
      QDBusConnection test = QDBusConnection::connectToBus(bus_.Address(), QStringLiteral("vk-test-session"));
      const QDBusMessage reply = test.call(QDBusMessage::createMethodCall(
          "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.vaultkeep.Test", "SendQueryEndSession"));
      EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("vk-test-session"));
  }
  static TBuMainForm* VisibleMainForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<TBuMainForm*>(w); form && form->isVisible()) return form;
    return nullptr;
  }

  TPrivateBus bus_;
  TFakeLogind logind_;
  QString manager_;
};

const char kReason[] = "is interrupting logoff process to perform backups!\\nThe logoff will be continued automatically afterwards!";

// With a log-off slot the first query is refused with the reason; the
// visible window hides, the slot's backup runs under a block inhibitor with
// that reason, and after the delay the program logs its own session off.
TEST_F(SessionEnd, ALogoffSlotRefusesTheFirstQueryRunsAndLogsOff) {
  const QString ini = WriteIni("ShutdownDelay=1\n", true);
  bool asked = false, hidden = false;
  const int code = RunWithScript({"-prompt:quiet", "-ini:" + ini}, [&](int64_t) {
    if (!asked) {
      if (!VisibleMainForm() || !ManagerLog().contains("RegisterClient")) return false;
      SendQuery();
      asked = true;
    }
    if (!ManagerLog().contains("EndSessionResponse")) return false;
    hidden = VisibleMainForm() == nullptr;
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(ManagerLog().contains(QString("EndSessionResponse false ") + kReason)) << ManagerLog().toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.file("dest/a.txt")));
  EXPECT_TRUE(logind_.WaitForLog("Released shutdown")) << logind_.Log().toStdString();
  const QString log = logind_.Log();
  const QString session = qEnvironmentVariableIsEmpty("XDG_SESSION_ID") ? "auto" : qEnvironmentVariable("XDG_SESSION_ID");
  const qsizetype block = log.indexOf(QString("Inhibit shutdown|Vaultkeep|") + QString(kReason).replace("\\n", "\n") + "|block");
  const qsizetype run = log.indexOf("Inhibit sleep:idle|");
  EXPECT_GE(block, 0) << log.toStdString();
  EXPECT_GT(run, block) << log.toStdString();
  EXPECT_GT(log.indexOf("Released sleep:idle"), run) << log.toStdString();
  EXPECT_GT(log.indexOf("TerminateSession " + session), run) << log.toStdString();
}

// Without a log-off slot the session may end at once, and the program stays.
TEST_F(SessionEnd, WithoutALogoffSlotTheSessionMayEnd) {
  const QString ini = WriteIni(QString(), false);
  bool asked = false;
  const int code = RunWithScript({"-prompt:quiet", "-ini:" + ini}, [&](int64_t) {
    TBuMainForm* w = VisibleMainForm();
    if (!asked) {
      if (!w || !ManagerLog().contains("RegisterClient")) return false;
      SendQuery();
      asked = true;
    }
    if (!w || !ManagerLog().contains("EndSessionResponse")) return false;
    w->close();
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(ManagerLog().contains("EndSessionResponse true")) << ManagerLog().toStdString();
  EXPECT_FALSE(logind_.Log().contains("TerminateSession")) << logind_.Log().toStdString();
}

}  // namespace
