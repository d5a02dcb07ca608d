// The program renews its autostart entry when SIGTERM ends it with the main
// window shown, by the program INI it ran with.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>

#include "desktop_ui/window_session.h"
#include "task/task_test_files.h"

namespace {

class AutostartLink : public TWindowSession {
 protected:
  // A plain start with Config in the program INI and a listed task (with
  // none, "New" would hold the window with its message); SIGTERM once the
  // window is on the screen. The exit code.
  int RunUntilShown(const QString& config, const QStringList& args = {}) {
    const QString task = WriteTaskText(home_, "listed.buj", "[Global]\nDestination=" + home_.file("dest") + "\n");
    home_.write("cfg/vaultkeep/vaultkeep.ini",
                Utf16LeFile("[Config]\n" + config + "[MyBackup]\nCount=1\nTask0=" + task + "\n"));
    const pid_t pid = Start(args);
    EXPECT_TRUE(WaitUntil([&] {
      return Python({VK_SOURCE_DIR "/tests/support/x_window.py", display_, "Vaultkeep - Control Panel"}) == "viewable";
    })) << Err(starts_ - 1).toStdString();
    kill(pid, SIGTERM);
    return WaitExit(pid);
  }
  QString Exec() const {
    QFile f(home_.file("cfg/autostart/vaultkeep.desktop"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("(none)");
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
      if (line.startsWith("Exec=")) return line.mid(5);
    return QString();
  }
};

TEST_F(AutostartLink, ASigtermWithTheWindowShownRenewsTheEntry) {
  const QString program = QString::fromUtf8(VK_PROGRAM);
  // "/disable": left alone.
  EXPECT_EQ(RunUntilShown("SysTray=1\n", {"/disable"}), 0) << Err(0).toStdString();
  EXPECT_EQ(Exec(), "(none)");

  EXPECT_EQ(RunUntilShown("SysTray=1\n"), 0) << Err(1).toStdString();
  EXPECT_EQ(Exec(), program + " /auto /stay");

  const QString slot = "TaskCount=1\n[AutoTask0]\nName=" + home_.file("listed.buj") + "\nMode=1\n";
  EXPECT_EQ(RunUntilShown("SysTray=0\n" + slot), 0) << Err(2).toStdString();
  EXPECT_EQ(Exec(), program + " /auto");

  EXPECT_EQ(RunUntilShown("SysTray=0\n"), 0) << Err(3).toStdString();
  EXPECT_EQ(Exec(), "(none)");
}

}  // namespace
