// The program's command line as a user meets it on a terminal, and the
// preferences of its program INI in headless runs.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QString>
#include <QThread>

#include "app/run_vaultkeep.h"
#include "run/task_run_lock.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

class CommandLineProgram : public ::testing::Test {
 protected:
  // A task backing up "src" to "dest" with the extra Global lines Extra and
  // the source entry lines Entry.
  QString Task(const QString& name, const QString& extra, const QString& entry = "BackupMode=1\n") {
    return WriteTaskText(home, name,
                         "[Global]\nDestination=" + home.file("dest") + "\nLogFile=2\nDestMode=2\n" + extra +
                             "DirCount=1\n[Dir000]\nSource=" + home.file("src") + "\n" + entry);
  }
  QString Err() const { return QString::fromUtf8(ReadWholeFile(home.file("err"))); }
  QString Out() const { return QString::fromUtf8(ReadWholeFile(home.file("out"))); }
  // The program INI of a start without "-ini:".
  void WriteProgramIni(const QString& text) { home.write("cfg/vaultkeep/vaultkeep.ini", text.toUtf8()); }

  TTempDir home;
};

TEST_F(CommandLineProgram, HelpAndAMissingTaskSpeakOnTheTerminal) {
  const struct {
    const char* name;
    QString args;
    int code;
    QString out, err;  // expected in standard output and error
  } rows[] = {
      {"--help", "--help", 0, "Usage: vaultkeep", QString()},
      {"-help, as every option is written", "-help", 0, "Usage: vaultkeep", QString()},
      {"/HELP", "/HELP", 0, "-help, -h, -?", QString()},
      {"-h", "-h", 0, "-force ", QString()},
      {"-?", "'-?'", 0, "Exit codes: 0 success", QString()},
      {"help among other options", "-force --help missing", 0, "-parallel", QString()},
      {"missing task", "-force missing", 1, QString(), "/missing.buj\" not found!"},
      {"missing task with a folder", "-force -taskdir:tasks nothere.buj", 1, QString(),
       "File \"" + home.file("tasks/nothere.buj") + "\" not found!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RunVaultkeep(home, row.args), row.code) << Err().toStdString();
    EXPECT_TRUE(Out().contains(row.out)) << Out().toStdString();
    EXPECT_TRUE(Err().contains(row.err)) << Err().toStdString();
    if (row.code == 0) {
      EXPECT_TRUE(Err().isEmpty()) << Err().toStdString();
    } else {
      // The path looked for is absolute, so the user sees where.
      EXPECT_TRUE(Err().startsWith("vaultkeep: File \"/")) << Err().toStdString();
    }
  }
}

// A task path that is there but holds no task (a folder, an empty or a
// binary file, a pipe nobody writes to): every kind refuses it with its
// reason on standard error and in "VkErrors.log", exit code 1, never "not
// found" and never waiting on the pipe.
TEST_F(CommandLineProgram, ATaskFileThatHoldsNoTaskIsRefusedWithItsReasonInEveryKind) {
  for (const auto& kind : kTaskKindOptions) {
    for (TNoTask noTask : kNoTasks) {
      const QString name = QString(NoTaskName(noTask)) + "." + kind.Ext;
      SCOPED_TRACE((kind.Option + QString(" ") + name).toStdString());
      const QString path = MakeNoTask(home, name, noTask);
      const QString reason = NoTaskReason(path, noTask);
      // A program that opened the pipe would wait for ever: it is ended.
      EXPECT_EQ(RunShell(VaultkeepCommand(home, QString(kind.Option) + " '" + path + "'")
                             .replace("env -i", "timeout -s KILL 600 env -i")),
                1)
          << Err().toStdString();
      // The last line is the run's; a backup's reading of the file may say the reason before it.
      EXPECT_TRUE(Err().endsWith('\n')) << Err().toStdString();
      EXPECT_EQ(Err().section('\n', -2, -2),
                "vaultkeep: " + name + ": " + reason + " - Log: " + home.file("cfg/vaultkeep/vaultkeep.log"));
      EXPECT_FALSE(Err().contains("not found")) << Err().toStdString();
      const QString errors = QString::fromUtf8(ReadWholeFile(home.file("cfg/vaultkeep/VkErrors.log")));
      EXPECT_TRUE(errors.trimmed().endsWith(reason)) << errors.toStdString();
      EXPECT_FALSE(errors.contains("not found")) << errors.toStdString();
    }
  }
}

TEST_F(CommandLineProgram, ARunOnATerminalShowsItsProgressLineAndEndsWithItsSummary) {
  home.write("src/a.txt", "hello\n");
  home.write("src/b.bin", QByteArray(300000, 'b'));
  const QString task = Task("t.buj", "LogName=" + home.file("run.log") + "\n");
  // "script" gives the program a pseudo-terminal for its standard error.
  const QString run = VaultkeepCommand(home, "-force '" + task + "'").replace(">'" + home.path() + "/out' 2>'" + home.path() + "/err'", QString());
  QByteArray tty;
  const int code = RunShell("script -qec \"" + QString(run).replace("\"", "\\\"") + "\" /dev/null", &tty);
  EXPECT_EQ(code, 0) << tty.toStdString();
  const QString text = QString::fromUtf8(tty);
  // One line drawn again and again: carriage returns, an item and its
  // percentage (which items, depends on when the line is drawn: at most
  // every 50 ms).
  EXPECT_TRUE(text.contains("\r")) << tty.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("\\S +\\d+%"))) << tty.toStdString();
  // The last line: task, status, counts, log file.
  const QStringList lines = text.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().startsWith("vaultkeep: t.buj: Status: OK")) << tty.toStdString();
  EXPECT_TRUE(lines.last().contains("Backup: 2 of 2 files copied")) << tty.toStdString();
  EXPECT_TRUE(lines.last().trimmed().endsWith("Log: " + home.file("run.log"))) << tty.toStdString();

  // Without a terminal only the summary line is written.
  EXPECT_EQ(RunVaultkeep(home, "-force '" + task + "'"), 0);
  EXPECT_FALSE(Err().contains("\r")) << Err().toStdString();
  EXPECT_TRUE(Err().startsWith("vaultkeep: t.buj: Status: OK")) << Err().toStdString();
  EXPECT_EQ(Err().count('\n'), 1) << Err().toStdString();
}

TEST_F(CommandLineProgram, AnEntrySelectingNoFileIsAWarningAndAReadOnlyTaskIsKept) {
  home.write("src/a.txt", "hello\n");
  // The type list of an include entry is empty: nothing can be selected.
  const QString task = Task("t.buj", "LogName=" + home.file("run.log") + "\n", "BackupMode=0\n");
  ASSERT_EQ(::chmod(QFile::encodeName(task).constData(), 0444), 0);
  const QByteArray before = ReadWholeFile(task);
  EXPECT_EQ(RunVaultkeep(home, "-force '" + task + "'"), 0) << Err().toStdString();
  const QString log = QString::fromUtf8(ReadWholeFile(home.file("run.log")));
  EXPECT_TRUE(log.contains("  *** Warning: no file type is selected for \"" + home.file("src") + "\"")) << log.toStdString();
  EXPECT_TRUE(log.contains("Status: 1 warning during backup")) << log.toStdString();
  EXPECT_TRUE(Err().contains("1 warning during backup")) << Err().toStdString();
  // The read-only task file keeps its bytes; the log says why its counters stay.
  EXPECT_EQ(ReadWholeFile(task), before);
  EXPECT_TRUE(log.contains("  ==> Task file \"" + task + "\" is read-only: the counters were not saved")) << log.toStdString();
  EXPECT_EQ(QFileInfo(task).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
}

// Preferences of the program INI change what a headless run does: where its
// logs go, when a log is moved aside, where task names are looked for; with
// "-ini:" the same from that file, whose folder holds the default log.
TEST_F(CommandLineProgram, ThePreferencesOfTheProgramIniTakeEffect) {
  home.write("src/a.txt", "hello\n");
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  const QString config = "[Config]\nProtDir=" + home.file("logs") + "\nProtocolSize=50\nJobDir=" + home.file("jobs") + "\n";
  const struct {
    const char* name;
    QString iniOption;  // empty: the INI of the configuration folder
  } rows[] = {{"program INI", QString()}, {"-ini:", "'-ini:" + home.file("elsewhere/my.ini") + "'"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.iniOption.isEmpty())
      WriteProgramIni(config);
    else
      home.write("elsewhere/my.ini", config.toUtf8());
    // A relative log name lies in the preferred log folder; a log over 50 kB
    // is moved to a dated name before the run writes.
    const QString big = home.write("logs/run.log", QByteArray(60 * 1024, 'x'));
    Task("jobs/job.buj", "LogName=run.log\n");
    EXPECT_EQ(RunVaultkeep(home, row.iniOption + " -force job"), 0) << Err().toStdString();
    EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(home.file("logs/run.log"))).contains("Status: OK"));
    EXPECT_EQ(QFileInfo(home.file("logs/run " + today + ".log")).size(), 60 * 1024);
    EXPECT_EQ(ReadWholeFile(home.file("dest/a.txt")), QByteArray("hello\n"));
    QFile::remove(home.file("logs/run " + today + ".log"));
    QFile::remove(big);
    QDir(home.file("dest")).removeRecursively();
  }

  // Without a log folder the default log of "-ini:" lies beside that INI.
  home.write("elsewhere/plain.ini", "[Config]\nJobDir=" + home.file("jobs").toUtf8() + "\n");
  EXPECT_EQ(RunVaultkeep(home, "'-ini:" + home.file("elsewhere/plain.ini") + "' -force missing"), 1);
  EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(home.file("elsewhere/plain.log"))).contains(home.file("jobs/missing.buj")));
  // Without preferences the task folder is the default one again.
  QFile::remove(home.file("cfg/vaultkeep/vaultkeep.ini"));
  EXPECT_EQ(RunVaultkeep(home, "-force job"), 1);
  EXPECT_FALSE(Err().contains(home.file("jobs"))) << Err().toStdString();
}

}  // namespace

// Two starts of one task file at the same moment (two scheduled tasks of one
// minute, say): one run at a time, each waits for the other and says so, and
// the log keeps both runs whole.
TEST_F(CommandLineProgram, TwoStartsOfOneTaskRunOneAfterTheOther) {
  TEnvGuard env;
  // The programs run with neither: their lock folder lies in /tmp, as this test's.
  env.unset("XDG_RUNTIME_DIR");
  env.unset("TMPDIR");
  home.write("src/a.txt", "hello\n");
  const QString task = Task("t.buj", "LogName=" + home.file("run.log") + "\nCompress=0\n");
  // The test holds the task until both starts wait at its lock.
  TTaskRunLock holder;
  int64_t waited = 0;
  ASSERT_EQ(holder.Acquire(task, 0, waited), 0);
  const QString one = VaultkeepCommand(home, "-force -prompt:quiet '" + task + "'");
  const QString two = QString(one).replace("/out'", "/out2'").replace("/err'", "/err2'");
  QProcess both;
  both.start("/bin/sh", {"-c", "(" + one + "; echo $? >'" + home.file("code1") + "') & (" + two + "; echo $? >'" +
                                     home.file("code2") + "') & wait"});
  ASSERT_TRUE(both.waitForStarted());
  const QByteArray lock = QFileInfo(TTaskRunLock::LockFileOf(task)).canonicalFilePath().toUtf8();
  const auto waiters = [&lock] {
    int n = 0;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs))
      if (pid.toInt() > 0 && pid.toInt() != getpid())
        for (const QFileInfo& fd : QDir("/proc/" + pid + "/fd").entryInfoList(QDir::Files | QDir::System))
          n += fd.symLinkTarget().toUtf8() == lock;
    return n;
  };
  QElapsedTimer clock;
  clock.start();
  while (waiters() < 2 && clock.elapsed() < 120000) QThread::msleep(50);
  EXPECT_EQ(waiters(), 2);
  holder.Release();
  ASSERT_TRUE(both.waitForFinished(240000));
  EXPECT_EQ(ReadWholeFile(home.file("code1")).trimmed(), "0") << Err().toStdString();
  EXPECT_EQ(ReadWholeFile(home.file("code2")).trimmed(), "0") << ReadWholeFile(home.file("err2")).toStdString();
  EXPECT_EQ(ReadWholeFile(home.file("dest/a.txt")), "hello\n");
  // Two whole runs in the log, one after the other, each saying it waited.
  const QString log = QString::fromUtf8(ReadWholeFile(home.file("run.log")));
  const QStringList starts = log.split("  ==> Start: ");
  ASSERT_EQ(starts.size(), 3) << log.toStdString();
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(starts[i].count("  ==> End: "), 1) << log.toStdString();
    EXPECT_TRUE(starts[i].contains(QRegularExpression("Waited \\d+ seconds? for another run of this task to end")))
        << log.toStdString();
  }
  EXPECT_FALSE(log.contains("Could not rename")) << log.toStdString();
}
