// The notification menu's standby, shutdown and log-off items on the program
// run in process, against the fake logind on a private system bus: the
// log-off slot runs first where the item says "with backup", and the power
// action follows only as the item's rule allows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <optional>

#include "desktop/ui/main_form.h"
#include "desktop_ui/program_fixture.h"
#include "foundation/unicode_ini_file.h"
#include "support/fake_logind.h"
#include "task/task_test_files.h"
#include "widgets/widget_test_support.h"

namespace {

class TrayMenu : public TProgramFixture {
 protected:
  void SetUp() override {
    TProgramFixture::SetUp();
    // After the widget application: the fake would make a core one.
    logind_.emplace();
    ASSERT_TRUE(logind_->Ok()) << logind_->Error().toStdString();
  }
  // The program INI with a listed task and a log-off slot whose task backs
  // up Home/src, or with a damaged task file when Fails.
  QString WriteIni(bool fails) {
    home.write("src/a.txt", "hello");
    const QString task =
        fails ? home.write("damaged.buj", "not a task file")
              : WriteTaskText(home, "t.buj",
                              "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                                  "\nLogFile=2\nDestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" +
                                  home.file("src") + "\nBackupMode=1\n");
    // A log-off slot runs once its time of day has passed (08:00 unless given): 0 makes it due at any hour.
    return home.write("vk.ini", Utf16LeFile("[Config]\nTaskCount=1\n[AutoTask0]\nName=" + task +
                                            "\nMode=4\nBackupTime=0\n[MyBackup]\nCount=1\nTask0=" + task + "\n"));
  }
  static TBuMainForm* MainForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<TBuMainForm*>(w)) return form;
    return nullptr;
  }
  static TBuMainForm* VisibleMainForm() {
    TBuMainForm* form = MainForm();
    return form && form->isVisible() ? form : nullptr;
  }
  // The slot's recorded result; 0 until a failed run was recorded.
  int SlotStatus() const {
    return TUnicodeIniFile::CreateForRead(home.file("vk.ini")).ReadInteger(QStringLiteral("AutoTask0"),
                                                                          QStringLiteral("ErrorStatus"), 0);
  }
  static QMenu* Menu() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->objectName() == u"pmTaskbar") return menu;
    return nullptr;
  }

  std::optional<TFakeLogind> logind_;
};

// Each item clicked on a program whose log-off slot works or fails. The
// shutdown and log-off items end the program and then act, but not after a
// failed backup; standby suspends in any case and the program stays.
TEST_F(TrayMenu, ThePowerItemsRunTheLogoffSlotFirstAndActOnlyAsTheirRuleSays) {
  const QString session =
      qEnvironmentVariableIsEmpty("XDG_SESSION_ID") ? "auto" : qEnvironmentVariable("XDG_SESSION_ID");
  const struct {
    const char* item;
    bool fails;
    bool backs;     // the slot's backup runs
    QString call;   // the call logind gets; empty: none
    bool ends;      // the program ends by itself
  } cases[] = {
      {"itBackupOff", false, true, "PowerOff false", true},
      {"itBackupOff", true, false, "", false},
      {"itBackupRestart", false, true, "Reboot false", true},
      {"itBackupHybrid", false, true, "PowerOff false", true},
      {"itStandbyBack", false, true, "Suspend false", false},
      {"itStandbyBack", true, false, "Suspend false", false},
      {"itShutdownOff", false, false, "PowerOff false", true},
      {"itShutdownRestart", false, false, "Reboot false", true},
      {"itStandbyNoBack", false, false, "Suspend false", false},
      {"itLogoffBack", false, true, "TerminateSession " + session, true},
      {"itLogoffBack", true, false, "", false},
      {"itLogoffNoBack", false, false, "TerminateSession " + session, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.fails ? " failing" : ""));
    QFile::remove(home.file("dest/a.txt"));
    const QString ini = WriteIni(c.fails);
    const qsizetype before = logind_->Log().size();
    bool clicked = false, closed = false;
    const int code = RunWithScript({"-prompt:quiet", "-ini:" + ini}, [&](int64_t ms) {
      if (CloseModal()) return false;
      TBuMainForm* w = VisibleMainForm();
      if (ms > 120000) {
        ADD_FAILURE() << "the item did not end its part";
        if (TBuMainForm* form = MainForm()) form->State.EndBySignal();
        return true;
      }
      if (!clicked) {
        QMenu* menu = Menu();
        QAction* item = menu ? menu->findChild<QAction*>(QString::fromLatin1(c.item)) : nullptr;
        if (!w || !item) return false;
        if (&c == cases) {
          menu->popup(QPoint(40, 40));
          SaveScreenshot(menu, "tray_menu");
          menu->hide();
        }
        item->trigger();
        clicked = true;
        return c.ends;
      }
      // The program stays: once the item has done its part, end it as
      // SIGTERM does (its window may only hide on "Quit program").
      const QString log = logind_->Log().mid(before);
      if (!c.call.isEmpty() && !log.contains(c.call)) return false;
      if (c.call.isEmpty() && SlotStatus() == 0) return false;
      if (!w) return false;
      w->State.EndBySignal();
      closed = true;
      return true;
    });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(closed, !c.ends);
    if (!c.fails) {
      EXPECT_EQ(code, 0);
    }
    EXPECT_EQ(QFileInfo::exists(home.file("dest/a.txt")), c.backs);
    const QString log = logind_->Log().mid(before);
    for (const char* call : {"PowerOff", "Reboot", "Suspend", "Hibernate", "TerminateSession"}) {
      SCOPED_TRACE(call);
      EXPECT_EQ(log.count(QString::fromLatin1(call)), c.call.startsWith(QString::fromLatin1(call)) ? 1 : 0)
          << log.toStdString();
    }
    if (!c.call.isEmpty()) {
      EXPECT_TRUE(log.contains(c.call)) << log.toStdString();
    }
  }
}

}  // namespace
