// Verify task files opened and started by the program with its windows, in
// process under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "desktop_ui/program_fixture.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "tools/verify_start.h"
#include "tools/verify_task.h"
#include "widgets/widget_test_support.h"

namespace {

class VerifyStart : public TProgramFixture {
 protected:
  // Backs up "src" into "bk" with the program, quietly; a verify task file
  // pre-set from that backup task.
  QString BackupAndVerifyTask() {
    home.write("src/a.txt", "hello");
    home.write("src/sub/b.txt", QByteArray(5000, 'b'));
    const QString buj = WriteTaskText(home, "t.buj",
                                      "[Global]\nDestination=" + home.file("bk") + "\nLogName=" + home.file("backup.log") +
                                          "\nLogFile=2\nDestMode=2\nCompress=1\nDirCount=1\n[Dir000]\nSource=" +
                                          home.file("src") + "\nBackupMode=1\n");
    EXPECT_EQ(RunWithScript({"-force", "-prompt:quiet", buj}, [](int64_t) { return true; }), 0);
    TVerifyTask task(prefs);
    PresetVerifyTask(task, buj);
    task.ProtMode = 2;
    task.TaskLogName = home.file("verify.log");
    const QString file = home.file("v.vfj");
    EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
    return file;
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("verify.log"))); }
  static QWidget* Visible(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
  }

  TVkSettings prefs = FactorySettings();
};

// Without a prompt mode the run closes its final page after the wait.
TEST_F(VerifyStart, AListWithWindowsShowsItsProgressAndEndsByItself) {
  const QString task = BackupAndVerifyTask();
  QString action;
  const int code = RunWithScript({"-verify", "-wait:1", task}, [&](int64_t) {
    QWidget* w = Visible("ZeigFortschritt");
    if (!w) return false;
    action = w->findChild<QLabel*>(QStringLiteral("ActionLabel"))->text();
    if (action != u"Verification completed") return false;
    SaveScreenshot(w, QStringLiteral("verify-start-final-page"));
    return true;
  });
  EXPECT_EQ(code, 0) << Log().toStdString();
  EXPECT_EQ(action, QStringLiteral("Verification completed"));
  EXPECT_TRUE(Log().contains("Status: OK (2 files verified)")) << Log().toStdString();
  EXPECT_EQ(Visible("ZeigFortschritt"), nullptr);
}

}  // namespace
