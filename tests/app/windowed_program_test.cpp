// The program itself on an X display (a private Xvfb): an unattended
// "vaultkeep -force TASK" shows its windows and still ends by itself, and a
// signal ends a final page that waits for a click.
#include <gtest/gtest.h>

#include <QString>

#include "app/run_vaultkeep.h"
#include "foundation/unicode_ini_file.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"
#include "task/task_test_files.h"

namespace {

class WindowedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.Display().isEmpty()) << xvfb_.Error().toStdString();
    // Leaks of the desktop libraries the windows load (D-Bus, fontconfig) are not the program's.
    home.write("lsan.supp", "leak:libdbus-1.so\nleak:libfontconfig.so\n");
    home.write("src/a.txt", "hello\n");
    // The final page stays one second, by the preference.
    home.write("cfg/vaultkeep/vaultkeep.ini", "[Config]\nWaitTime=1\n");
    task = WriteTaskText(home, "t.buj",
                         "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                             "\nLogFile=2\nDestMode=2\nDirCount=1\n[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n");
  }
  // The program on the display with Args; a run still going after five
  // minutes is killed (exit 124), so a window that never closes fails the test.
  QString Command(const QString& args) const {
    return VaultkeepCommand(home, args)
        .replace("env -i ", "timeout 300 env -i DISPLAY=" + xvfb_.Display() + " LSAN_OPTIONS=suppressions='" +
                                home.file("lsan.supp") + "' ");
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("run.log"))); }
  QString Err() const { return QString::fromUtf8(ReadWholeFile(home.file("err"))); }

  TXvfb xvfb_;
  TTempDir home;
  QString task;
};

TEST_F(WindowedProgram, AnUnattendedRunEndsByItselfAfterTheWaitAndASignalEndsAWaitingPage) {
  // Nobody clicks: the final page closes after the preference's second.
  ASSERT_EQ(RunShell(Command("-force '" + task + "'")), 0) << Err().toStdString() << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(home.file("dest/a.txt")), QByteArray("hello\n"));
  // The windows were shown: the progress window kept its place in the program INI.
  EXPECT_TRUE(TUnicodeIniFile::CreateForRead(home.file("cfg/vaultkeep/vaultkeep.ini")).SectionExists("StatusWindow"));

  // "-prompt:wait" keeps the final page until a click; SIGTERM ends it with
  // the cancel code. The signal goes once the run has written its end line.
  ASSERT_EQ(RunShell("rm -f '" + home.file("run.log") + "'"), 0);
  const QString script = "(" + Command("-force -prompt:wait '" + task + "'") + ") & run=$!; " +
                         "for i in $(seq 3000); do grep -q '==> End: ' '" + home.file("run.log") +
                         "' 2>/dev/null && break; sleep 0.1; done; " +
                         "kill -TERM $(pgrep -P $(pgrep -P $run timeout || echo $run) || echo none) 2>/dev/null; "
                         "wait $run";
  EXPECT_EQ(RunShell(script), 5) << Err().toStdString() << Log().toStdString();
  EXPECT_TRUE(Log().contains("==> End: ")) << Log().toStdString();
}

// "-help" with a display: the help on the terminal, and the program ends at
// once (a main window would stay until the time-out kills it).
TEST_F(WindowedProgram, HelpWithADisplayOpensNoWindow) {
  for (const char* args : {"-help", "--help", "-?"}) {
    SCOPED_TRACE(args);
    const QString command = VaultkeepCommand(home, QLatin1String(args))
                                .replace("env -i ", "timeout 120 env -i DISPLAY=" + xvfb_.Display() + " ");
    EXPECT_EQ(RunShell(command), 0) << Err().toStdString();
    EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(home.file("out"))).startsWith("Usage: vaultkeep"));
  }
}

}  // namespace
