// The language of a headless run: chosen by -lang, the configuration file or
// the environment, it shows in what the run tells the user and in the words
// of its log, whose line marks stay as they are.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "app/run_vaultkeep.h"
#include "task/task_test_files.h"
#include "support/temp_dir.h"

namespace {

// Each test starts the real program through a shell in a fresh temporary home, then compares the
// text it left behind with fixed German or English fragments. SetUp writes two source files and a
// task file, Run builds the command and returns its exit status, and Err and Log read back the
// terminal output and the run's log. The home is shared by all runs within one test, so a test
// that loops over cases and checks the log for each must delete it between runs.
class RunLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    // These two files are the "2 von 2" of the first test; their 6 + 1 bytes also count in the
    // sizes of the second.
    home.write("src/a.txt", "hello\n");
    home.write("src/b.txt", "b");
    task = WriteTaskText(home, "t.buj",
                         "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                             "\nLogFile=2\nDirCount=1\n[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n");
  }
  // Runs the task with Args, the variables Env added to the bare environment.
  int Run(const QString& env, const QString& args, const QString& taskPath) {
    QString command = VaultkeepCommand(home, "-force -prompt:quiet " + args + " '" + taskPath + "'");
    // The variables go in right after "env -i", which would wipe anything set outside the command.
    // Env stays unquoted so that the shell splits "LANGUAGE=de LANG=en_US.UTF-8" into two
    // assignments.
    command.replace("env -i ", "env -i " + env + ' ');
    return RunShell(command);
  }
  // The redirection truncates the file at every start, so this is the output of the last run
  // alone.
  QString Err() const { return QString::fromUtf8(ReadWholeFile(home.file("err"))); }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("run.log"))); }

  TTempDir home;
  QString task;
};

TEST_F(RunLanguage, TheSwitchThePreferenceAndTheEnvironmentChooseTheLanguage) {
  const struct {
    const char* name;
    const char* env;
    const char* args;
    const char* langId;  // [Language] LangID of the configuration file; none when null
    bool german;
  } cases[] = {
      {"no choice", "", "", nullptr, false},
      {"switch", "", "-lang:de", nullptr, true},
      {"abbreviated switch", "", "-la:de", nullptr, true},
      {"environment", "LANG=de_DE.UTF-8", "", nullptr, true},
      {"LANGUAGE before LANG", "LANGUAGE=de LANG=en_US.UTF-8", "", nullptr, true},
      {"preference", "", "", "de", true},
      {"switch over preference", "", "-lang:en", "de", false},
      {"preference over environment", "LANG=de_DE.UTF-8", "", "en", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A configuration file left by an earlier case would decide the language of the next, and an
    // old log could supply the expected words. Without the old destination, both files have to be
    // copied again.
    ASSERT_EQ(RunShell("rm -rf '" + home.file("cfg") + "' '" + home.file("run.log") + "' '" + home.file("dest") + "'"), 0);
    // Null writes no file at all, so those cases run without a preference.
    if (c.langId) home.write("cfg/vaultkeep/vaultkeep.cfg", QByteArray("[Language]\nLangID=") + c.langId + "\n");
    ASSERT_EQ(Run(QString::fromUtf8(c.env), QString::fromUtf8(c.args), task), 0) << Err().toStdString();
    const QString err = Err(), log = Log();
    if (c.german) {
      // The final status line on the terminal.
      EXPECT_TRUE(err.contains("t.buj: Status: OK - Dauer: ")) << err.toStdString();
      // The fragment stops at the bracket, leaving the sizes open; the next test checks them.
      EXPECT_TRUE(err.contains("; Sicherung: 2 von 2 Dateien kopiert (")) << err.toStdString();
      EXPECT_TRUE(err.contains(" - Protokoll: " + home.file("run.log"))) << err.toStdString();
      // The log's words are German, its marks and layout those of every log.
      EXPECT_TRUE(log.contains(") [02] - Datensicherung\r\n")) << log.toStdString();
      // "Start" reads the same in an English log, so this line checks the mark and layout; "Ende"
      // below tells the languages apart.
      EXPECT_TRUE(log.contains("\r\n  ==> Start: ")) << log.toStdString();
      EXPECT_TRUE(log.contains("\r\n  ==> Ende: ")) << log.toStdString();
      EXPECT_TRUE(log.contains("\r\n  Status: OK - Dauer: ")) << log.toStdString();
      EXPECT_TRUE(log.contains("\r\n          Sicherung: 2 von 2 Dateien kopiert (")) << log.toStdString();
    } else {
      EXPECT_TRUE(err.contains("t.buj: Status: OK - Elapsed time: ")) << err.toStdString();
      EXPECT_TRUE(err.contains("; Backup: 2 of 2 files copied (")) << err.toStdString();
      EXPECT_TRUE(log.contains(") [02] - Data backup\r\n")) << log.toStdString();
      EXPECT_TRUE(log.contains("\r\n  ==> End: ")) << log.toStdString();
    }
  }
}

TEST_F(RunLanguage, TheLogOfAGermanRunNamesItsStartSlotsModeAndSizesInGerman) {
  home.write("src/big.bin", QByteArray(1536, 'x'));  // 1543 bytes in all: 1.51 KiB
  // The files were written moments ago, so the 30-day filter lets all three through. The expected
  // filter line has no room for the two dates.
  const QString slotTask = WriteTaskText(
      home, "slot.buj",
      "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
          "\nLogFile=2\nDirCount=1\n[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\nTimeMode=5\nDays=30\nDateFrom=2000-01-01\nDateTo=2000-01-01\n");
  const struct {
    const char* args;
    // Each fragment must occur somewhere in the log; their order is not checked.
    QStringList logged;  // in the log
    QString told;        // on the terminal
  } cases[] = {
      {"-lang:de -startapp:vkstarter",
       {"\r\n  ->  Gestartet von VkStarter\r\n", "\r\n    Filter:  [nicht älter als 30 Tage]\r\n",
        "\r\n  Sicherungsart: ", " nach \"" + home.file("dest"),
        "Sicherung: 3 von 3 Dateien kopiert (1,51 KiB von 1,51 KiB)"},
       "; Sicherung: 3 von 3 Dateien kopiert (1,51 KiB von 1,51 KiB)"},
      {"-startapp:vkstarter",
       {"\r\n  ->  Started by VkStarter\r\n", "\r\n    Filter:  [not older than 30 days]\r\n",
        "\r\n  Backup mode: ", " to \"" + home.file("dest"), "Backup: 3 of 3 files copied (1.51 KiB of 1.51 KiB)"},
       "; Backup: 3 of 3 files copied (1.51 KiB of 1.51 KiB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(RunShell("rm -rf '" + home.file("run.log") + "' '" + home.file("dest") + "'"), 0);
    ASSERT_EQ(Run(QString(), QString::fromUtf8(c.args), slotTask), 0) << Err().toStdString();
    const QString log = Log();
    for (const QString& line : c.logged)
      EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    EXPECT_TRUE(Err().contains(c.told)) << Err().toStdString();
  }
  // The switches are told in the language too.
  ASSERT_EQ(Run(QString(), "-lang:de --help", slotTask), 0) << Err().toStdString();
  // The help goes to standard output, which Err() does not read.
  const QString out = QString::fromUtf8(ReadWholeFile(home.file("out")));
  EXPECT_TRUE(out.startsWith("Aufruf: vaultkeep [OPTION]... AUFTRAG[.buj]...\n")) << out.toStdString();
}

TEST_F(RunLanguage, ParallelChildrenKeepTheLanguageTheStartChose) {
  // The preference says English; the switch of this start says German.
  home.write("cfg/vaultkeep/vaultkeep.cfg", "[Language]\nLangID=en\n");
  ASSERT_EQ(Run(QString(), "-lang:de -parallel", task), 0) << Err().toStdString();
  // The child writes this log. Had it chosen its language afresh, LangID=en would have given "End"
  // here.
  EXPECT_TRUE(Log().contains("\r\n  ==> Ende: ")) << Log().toStdString();
}

TEST_F(RunLanguage, RefusalsAndFailuresAreToldInGerman) {
  const QString empty = WriteTaskText(home, "empty.buj", "[Global]\nDestination=" + home.file("dest") + "\nLogName=" +
                                                             home.file("run.log") + "\nDirCount=0\n");
  const struct {
    const char* name;
    QString taskPath;
    int code;
    const char* told;
  } cases[] = {
      {"missing task", home.file("none.buj"), 1, "Datei \"%1\" nicht gefunden!"},
      {"task without entries", empty, 6, "empty.buj: Ungültige Auftragseinstellungen!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A wrong exit code does not end the case, so the message is still checked.
    EXPECT_EQ(Run(QString(), "-lang:de", c.taskPath), c.code) << Err().toStdString();
    const QString told = QString::fromUtf8(c.told);
    // Calling arg() on a text without a place marker would make Qt print a warning, hence the test
    // for "%1".
    EXPECT_TRUE(Err().contains(told.contains("%1") ? told.arg(c.taskPath) : told)) << Err().toStdString();
  }
  // Only the task without entries can have written this: the missing one has no file to name a
  // log.
  EXPECT_TRUE(Log().contains("\r\n  *** Ungültige Auftragseinstellungen: " + empty)) << Log().toStdString();
}

}  // namespace
