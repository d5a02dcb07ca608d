// The program started with "-auto" and windows: the weekly update check is
// due, asks the configured server, and its offer closes itself as "Later"
// before the program ends; with "-noupdate" nothing is asked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "desktop/update_check.h"
#include "desktop/update_test_support.h"
#include "desktop_ui/program_fixture.h"
#include "foundation/date_time.h"
#include "foundation/program_identity.h"

namespace {

class UpdateCheck : public TProgramFixture {};

TEST_F(UpdateCheck, AutoStartAsksTheServerAndEnds) {
  RequirePythonModules("http.server", "python3 with http.server is needed for the update tests");
  home.write("www/vk-linux-64.ver", "99.0.0.0\r\n");
  TUpdateServer server;
  server.Start(home.file("www"));
  home.write("vk.ini", "[Config]\nStartup=5\n");
  for (const bool noUpdate : {false, true}) {
    SCOPED_TRACE(noUpdate ? "-noupdate" : "updates on");
    // Due today: its weekday, a week after the last check. The configuration
    // file lies beside the program INI of "-ini".
    const TDateTime today = Date();
    home.write(ProgramName + ".cfg",
               QStringLiteral("[Updates]\nUrl=%1\nAutoUpdate=1\nWeekDay=%2\nLastCheck=%3\n")
                   .arg(server.Base())
                   .arg(IsoWeekDay(today))
                   .arg(qint64(today) - 7)
                   .toUtf8());
    const qsizetype asked = server.Requests().size();
    bool offered = false;
    QStringList args{"-auto", "-ini:" + home.file("vk.ini")};
    if (noUpdate) args << "-noupdate";
    const int code = RunWithScript(args, [&](int64_t) {
      if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->objectName() == u"UpdateDialog")
        offered = true;
      return false;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(offered, !noUpdate);
    EXPECT_EQ(server.Requests().mid(asked), noUpdate ? QStringList() : QStringList{"/vk-linux-64.ver"});
  }
}

}  // namespace
