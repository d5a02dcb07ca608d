// What a start does and how it ends: batch runs, parallel children, end
// actions through a fake logind, and what is refused without windows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>

#include "app/after_action.h"
#include "app/run_tasks.h"
#include "support/fake_logind.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

// The program in a home of its own, its system bus at Bus (none when empty);
// returns its exit status.
int RunProgram(const TTempDir& home, const QString& args, const QString& bus = QString()) {
  const QString busVar = bus.isEmpty() ? QString() : "DBUS_SYSTEM_BUS_ADDRESS='" + bus + "' ";
  const QString cmd = QStringLiteral("cd '%1' && env -i PATH=/usr/bin:/bin HOME='%1' XDG_CONFIG_HOME='%1/cfg' "
                                     "XDG_STATE_HOME='%1/state' XDG_RUNTIME_DIR='%1/run' %4'%2' %3 >'%1/out' 2>'%1/err'")
                          .arg(home.path(), QString::fromUtf8(VK_PROGRAM), args, busVar);
  return RunShell(cmd);
}

class StartModes : public ::testing::Test {
 protected:
  // A task backing up src/ into Dest, logging into Log, with Extra Global lines.
  QString Task(const QString& name, const QString& dest, const QString& log = "run.log", const QString& extra = "") {
    home.write("src/a.txt", "hello");
    return WriteTaskText(home, name,
                         "[Global]\nDestination=" + dest + "\nLogName=" + home.file(log) + "\nLogFile=2\n" +
                             "DestMode=2\nCompress=0\n" + extra + "DirCount=1\n[Dir000]\nSource=" + home.file("src") +
                             "\nBackupMode=1\n");
  }
  // A destination below a file: never reachable (exit code 2).
  QString Unreachable() {
    home.write("blocker", "a file where a folder should be");
    return home.file("blocker/dest");
  }
  QString Text(const QString& name) const { return QString::fromUtf8(ReadWholeFile(home.file(name))); }

  TTempDir home;
};

TEST_F(StartModes, ABatchRunHidesNoFailureBehindALaterSuccess) {
  const QString good = Task("good.buj", home.file("dest"));
  const QString bad = Task("bad.buj", Unreachable());
  EXPECT_EQ(RunProgram(home, "-force -prompt:quiet '" + bad + "' '" + good + "'"), 2) << Text("err").toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.file("dest/a.txt")));
  EXPECT_EQ(RunProgram(home, "-force -prompt:quiet '" + good + "' '" + bad + "'"), 2) << Text("err").toStdString();
}

TEST_F(StartModes, WithoutDisplayAWaitingRunIsQuietAndSaysSo) {
  const QString task = Task("t.buj", home.file("dest"));
  ASSERT_EQ(RunProgram(home, "-force -prompt:wait '" + task + "'"), 0) << Text("err").toStdString();
  const QString log = Text("run.log");
  const qsizetype start = log.indexOf("  ==> Start: ");
  ASSERT_GE(start, 0) << log.toStdString();
  // Right after the start line.
  EXPECT_TRUE(log.mid(log.indexOf("\r\n", start) + 2).startsWith("  ==> No display: the run is quiet")) << log.toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.file("dest/a.txt")));
  // A run that asks for no window says nothing.
  QFile::remove(home.file("run.log"));
  ASSERT_EQ(RunProgram(home, "-force -prompt:quiet '" + task + "'"), 0);
  EXPECT_FALSE(Text("run.log").contains("No display")) << Text("run.log").toStdString();
}

TEST_F(StartModes, WithoutDisplayARunThatAsksForPrintingSaysItDoesNotPrint) {
  home.write("src/a.txt", "hello");
  const char* const note = "The log cannot be printed without windows.";
  for (const int logMode : {0x42, 0x02}) {
    const QString task = WriteTaskText(home, "p.buj",
                                       "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                                           "\nLogFile=" + QString::number(logMode) +
                                           "\nDestMode=2\nDirCount=1\n[Dir000]\nSource=" + home.file("src") + "\n");
    ASSERT_EQ(RunProgram(home, "-force -prompt:quiet '" + task + "'"), 0) << Text("err").toStdString();
    EXPECT_EQ(Text("err").contains(note), logMode == 0x42) << logMode << Text("err").toStdString();
  }
}

// What a start without a display cannot do is said with what each switch
// would need.
TEST_F(StartModes, WhatNeedsWindowsIsRefusedInTheLogAndTheExitCode) {
  const QString kNoMainWindow =
      "The main window needs a display; without one, -force runs backup tasks, -restore, -verify and -clean run "
      "their task files and -auto the automatic tasks";
  const struct {
    const char* args;
    QString text;
  } cases[] = {
      {"-showlog", "A log can be shown only with a display"},
      {"-edit a.buj", "The task editor needs a display"},
      {"a.buj", kNoMainWindow + " (arguments given: \"a.buj\")"},
      {"-forse", kNoMainWindow + " (arguments given: \"-forse\")"},
      {"--force", kNoMainWindow + " (arguments given: \"--force\")"},
      {"", kNoMainWindow + " (no arguments given)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    QFile::remove(home.file("cfg/vaultkeep/vaultkeep.log"));
    EXPECT_EQ(RunProgram(home, c.args), 4);
    EXPECT_TRUE(Text("err").contains(c.text)) << Text("err").toStdString();
    const QString log = Text("cfg/vaultkeep/vaultkeep.log");
    EXPECT_TRUE(log.contains(" - " + c.text)) << log.toStdString();
    EXPECT_TRUE(Text("out").isEmpty());
  }
}

// A word the command line does not know is named on standard error and in
// the program's log, and the run goes on as before.
TEST_F(StartModes, WordsNotUnderstoodAreNamedAndTheRunGoesOn) {
  home.write("src/a.txt", "a");
  const QString task = WriteTaskText(home, "t.buj",
                                     "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                                         "\nLogFile=2\nDestMode=2\nDirCount=1\n[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n");
  ASSERT_EQ(RunProgram(home, "-force -frobnicate -prompt:quite '" + task + "'"), 0) << Text("err").toStdString();
  const QString line = "Not understood on the command line: \"-frobnicate\", \"-prompt:quite\"";
  EXPECT_EQ(Text("err").count(line), 1) << Text("err").toStdString();
  EXPECT_TRUE(Text("cfg/vaultkeep/vaultkeep.log").contains(" - " + line)) << Text("cfg/vaultkeep/vaultkeep.log").toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.file("dest/a.txt.gz")));
}

// The log names each source folder that is not there; the terminal line, the first.
TEST_F(StartModes, TheTerminalLineNamesTheFirstSourceNotAvailable) {
  home.write("src/a.txt", "a");
  const QString task = WriteTaskText(home, "t.buj",
                                     "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                                         "\nLogFile=2\nDestMode=2\nDirCount=3\n[Dir000]\nSource=" + home.file("gone1") +
                                         "\nBackupMode=1\n[Dir001]\nSource=" + home.file("src") +
                                         "\nBackupMode=1\n[Dir002]\nSource=" + home.file("gone2") + "\nBackupMode=1\n");
  EXPECT_EQ(RunProgram(home, "-force -prompt:quiet '" + task + "'"), 3) << Text("err").toStdString();
  const QString err = Text("err");
  EXPECT_TRUE(err.contains(QRegularExpression("t\\.buj: Status: 2 errors during backup - Elapsed time: [0-9:]+; "
                                              "first source folder not available: \"" +
                                              QRegularExpression::escape(home.file("gone1")) + "\"; Backup: ")))
      << err.toStdString();
  EXPECT_FALSE(err.contains(home.file("gone2"))) << err.toStdString();
  EXPECT_TRUE(Text("run.log").contains(home.file("gone2"))) << Text("run.log").toStdString();
}

// Three tasks in parallel: each task's program before notes its run's command
// line and waits until all three runs have noted theirs, so they overlap.
TEST_F(StartModes, ParallelTasksRunAsChildrenWithLogsOfTheirOwn) {
  home.write("meet.sh",
             "d=\"$1\"\n"
             "tr '\\0' ' ' < /proc/$PPID/cmdline > \"$d/$PPID.tmp\" && mv \"$d/$PPID.tmp\" \"$d/$PPID\"\n"
             "i=0\n"
             "while [ \"$(ls \"$d\" | grep -vc tmp)\" -lt 3 ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
             "[ \"$(ls \"$d\" | grep -vc tmp)\" -ge 3 ] && touch \"$d.met-$PPID\"\n"
             "exit 0\n");
  QDir().mkpath(home.file("met"));
  QDir().mkpath(home.file("Documents"));
  const QString pre = "PreCommand=/bin/sh " + home.file("meet.sh") + " " + home.file("met") + "\nPreWait=8192\n";
  const QString t1 = Task("one.buj", home.file("d1"), "run.log", pre);
  const QString t2 = Task("two words.buj", home.file("d2"), "run.log", pre);
  const QString t3 = Task("three.buj", Unreachable(), "run.log", pre);
  // The second naming of a task starts no second child.
  const int code = RunProgram(home, "-force -parallel -prompt:quiet '" + t1 + "' '" + t2 + "' '" + t3 + "' '" + t1 + "'");
  EXPECT_EQ(code, 2) << Text("err").toStdString();

  const QStringList runs = QDir(home.file("met")).entryList(QDir::Files);
  ASSERT_EQ(runs.size(), 3) << Text("err").toStdString();
  QStringList lines;
  for (const QString& run : runs) {
    EXPECT_TRUE(QFileInfo::exists(home.file("met.met-" + run))) << "run " << run.toStdString() << " met no other";
    lines << Text("met/" + run);
  }
  std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
    return a.mid(a.indexOf("/xinst:")) < b.mid(b.indexOf("/xinst:"));
  });
  const QStringList tasks = {t1, t2, t3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(lines[i].contains(" /force /noaction /ini:")) << lines[i].toStdString();
    // The children wait as long as the parent's final page would, in its language.
    EXPECT_TRUE(lines[i].contains("/hide /prompt:quiet /wait:5 /lang:en /xinst:" + QString::number(i + 1) + " " + tasks[i] +
                                  " "))
        << lines[i].toStdString();
  }

  // One log per run: the log in use is not shared but numbered.
  QStringList logged;
  for (const QString name : {"run.log", "run-1.log", "run-2.log"}) {
    const QString log = Text(name);
    EXPECT_EQ(log.count("  ==> Start: "), 1) << name.toStdString() << "\n" << log.toStdString();
    for (const QString& t : tasks)
      if (log.contains(QFileInfo(t).fileName())) logged << t;
  }
  logged.sort();
  QStringList expected = tasks;
  expected.sort();
  EXPECT_EQ(logged, expected);
  EXPECT_TRUE(QFileInfo::exists(home.file("d1/a.txt")));
  EXPECT_TRUE(QFileInfo::exists(home.file("d2/a.txt")));
}

TEST_F(StartModes, AParallelTaskThatIsMissingCountsAsNotFound) {
  const QString t1 = Task("one.buj", home.file("d1"));
  EXPECT_EQ(RunProgram(home, "-force -parallel -prompt:quiet '" + t1 + "' '" + home.file("gone.buj") + "'"), 1)
      << Text("err").toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.file("d1/a.txt")));
  EXPECT_TRUE(Text("cfg/vaultkeep/vaultkeep.log").contains(" - File not found: " + home.file("gone.buj")));
}

// End actions after the runs, asked of a fake logind on a private bus. One
// that the system refuses (logind answers with an error, or there is no
// system bus) is an error of the start: on standard error, after the end of
// the run's log, exit code 4.
TEST_F(StartModes, EndActionsAfterTheRunGoToLogind) {
  const QString good = Task("good.buj", home.file("dest"));
  const QString bad = Task("bad.buj", Unreachable());
  const char* const shutdownError = "Error on shutting down or logging off!";
  const char* const suspendError = "Error on suspending system!";
  const struct {
    const char* name;
    QString args;
    int code;
    const char* calls;  // the fake's log; "" = no power call
    const char* fail;   // methods that fail; "-" no system bus
    const char* error;  // the refusal; "" none
  } cases[] = {
      {"shutdown", "-end:shutdown '" + good + "'", 0, "PowerOff false\n", "", ""},
      {"no action", "-end:shutdown -noaction '" + good + "'", 0, "", "", ""},
      {"masked code", "-end:shutdown -erractions:2 '" + bad + "'", 2, "", "", ""},
      {"other code masked", "-end:shutdown -erractions:16 '" + bad + "'", 2, "PowerOff false\n", "", ""},
      {"restart masked", "-end:restart -erractions:2 '" + bad + "'", 2, "", "", ""},
      {"restart", "-end:restart '" + good + "'", 0, "Reboot false\n", "", ""},
      {"log off", "-end:logoff '" + good + "'", 0, "TerminateSession auto\n", "", ""},
      {"standby", "-end:standby '" + good + "'", 0, "Suspend false\n", "", ""},
      {"parallel", "-parallel -end:poweroff '" + good + "' '" + bad + "'", 2, "PowerOff false\n", "", ""},
      {"shutdown refused", "-end:shutdown '" + good + "'", 4, "PowerOff false\n", "PowerOff", shutdownError},
      {"standby refused", "-end:standby '" + good + "'", 4, "Suspend false\n", "Suspend", suspendError},
      {"standby without a system bus", "-end:standby '" + good + "'", 4, "", "-", suspendError},
      {"shutdown without a system bus", "-end:shutdown '" + good + "'", 4, "", "-", shutdownError},
      {"refused after a failed run", "-end:shutdown -erractions:16 '" + bad + "'", 2, "PowerOff false\n", "PowerOff",
       shutdownError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeLogind logind;
    ASSERT_TRUE(logind.Ok()) << logind.Error().toStdString();
    const bool noBus = QByteArray(c.fail) == "-";
    if (!noBus) logind.FailOn(c.fail);
    QFile::remove(home.file("run.log"));
    const QString bus = noBus ? "unix:path=" + home.file("no-bus") : logind.Address();
    EXPECT_EQ(RunProgram(home, "-force -prompt:quiet " + c.args, bus), c.code) << Text("err").toStdString();
    QStringList power;
    for (const QString& line : logind.Log().split('\n'))
      if (line.startsWith("PowerOff") || line.startsWith("Reboot") || line.startsWith("Suspend") ||
          line.startsWith("Hibernate") || line.startsWith("TerminateSession"))
        power << line + "\n";
    EXPECT_EQ(power.join(""), c.calls) << logind.Log().toStdString();
    const QString err = Text("err"), log = Text("run.log");
    if (*c.error == 0) {
      EXPECT_FALSE(err.contains(shutdownError) || err.contains(suspendError)) << err.toStdString();
      continue;
    }
    EXPECT_TRUE(err.contains(c.error)) << err.toStdString();
    // After the line that announced the action, the last of the run's log.
    const qsizetype announced = log.lastIndexOf("  ==> The system will");
    const qsizetype refused = log.lastIndexOf(QString("  *** ") + c.error);
    EXPECT_GT(refused, announced) << log.toStdString();
    EXPECT_GE(announced, 0) << log.toStdString();
  }
}

TEST(AfterAction, TheErrorMaskSkipsOnlyItsCodes) {
  // Bit of each exit code in the mask; cancelled (5) and success have none.
  const struct {
    int code;
    int64_t bit;
  } bits[] = {{1, 1}, {2, 2}, {3, 4}, {6, 8}, {4, 16}};
  for (const auto& b : bits) {
    SCOPED_TRACE(b.code);
    EXPECT_FALSE(AfterActionAllowed(b.code, b.bit));
    EXPECT_TRUE(AfterActionAllowed(b.code, 31 & ~b.bit));
  }
  EXPECT_TRUE(AfterActionAllowed(5, 31));
  EXPECT_TRUE(AfterActionAllowed(0, 31));

  TCmdValues cmd;
  cmd.LogOffMode = dmShutdown;
  cmd.NoActionOnError = 16;
  TAfterActionState state = AfterActionStateOf(cmd);
  EXPECT_EQ(GetAfterAction(state), brShutdown);
  // The run's answer is taken over unless its code is masked.
  EXPECT_FALSE(ApplyAfterAction(state, brLogOff, false, 0));
  EXPECT_TRUE(state.DownTask);
  EXPECT_EQ(state.LogOffMode, dmLogOff);
  EXPECT_FALSE(ApplyAfterAction(state, brShutdown, true, 4));
  EXPECT_FALSE(state.DownTask);
  EXPECT_TRUE(ApplyAfterAction(state, brHibernate, false, 5));
  EXPECT_EQ(state.SuspendMode, smHibernate);
  EXPECT_FALSE(ApplyAfterAction(state, brShutdown, true, 0));
  EXPECT_EQ(state.LogOffMode, dmIdleOff);

  cmd.AllowAction = false;
  EXPECT_EQ(GetAfterAction(AfterActionStateOf(cmd)), brOK);
  EXPECT_FALSE(EndActionAllowed(AfterActionStateOf(cmd), 0));
}

TEST(RunTasks, ChildOptionsAndTheWorstExitCode) {
  EXPECT_EQ(ChildRunOptions(tpNormal, iaNone, 0), QStringList());
  EXPECT_EQ(ChildRunOptions(tpHigher, iaQuietError, 1), QStringList({"/prompt:silent", "/speed:fast", "/startapp:scheduler"}));
  EXPECT_EQ(ChildRunOptions(tpIdle, iaPrompt, 5), QStringList({"/prompt:wait", "/speed:slow", "/startapp:vkmon"}));
  EXPECT_EQ(ChildRunOptions(tpNormal, iaErrorPrompt, 6), QStringList({"/prompt:error"}));

  EXPECT_EQ(WorseExitCode(0, 4), 4);
  EXPECT_EQ(WorseExitCode(4, 1), 1);
  EXPECT_EQ(WorseExitCode(2, 3), 3);
  EXPECT_EQ(WorseExitCode(6, 5), 6);
  EXPECT_EQ(WorseExitCode(0, 139), 4);
  EXPECT_EQ(WorseExitCode(2, -1), 2);
}

// Children that are shell scripts: each writes its arguments and ends with
// the code its task file holds.
TEST(RunTasks, StartsEachTaskOnceAndCollectsTheCodes) {
  TTempDir dir;
  const QString script = "printf '%s|%s' \"$1\" \"$2\" > \"$2.args\"; exit $(cat \"$2\")";
  const QString a = dir.write("a", "0"), b = dir.write("b c", "3"), c = dir.write("c", "4");
  {
    TRunTasks runner({"/bin/sh", "-c", script, "sh"});
    for (const QString& task : {a, b, a, c}) runner.AddTask(task);
    runner.HoldStarts(false);
    ASSERT_TRUE(runner.WaitTerminated(60000));
    EXPECT_EQ(runner.ExitCode(), 3);
    EXPECT_TRUE(runner.TakeErrors().isEmpty());
    EXPECT_EQ(runner.Started().size(), 3u);
  }
  EXPECT_EQ(ReadWholeFile(a + ".args"), "/xinst:1|" + a.toUtf8());
  EXPECT_EQ(ReadWholeFile(b + ".args"), "/xinst:2|" + b.toUtf8());
  EXPECT_EQ(ReadWholeFile(c + ".args"), "/xinst:3|" + c.toUtf8());

  // A program that cannot be started: one message per child, code 4.
  TRunTasks broken({dir.file("no-such-program")});
  broken.AddTask(a);
  broken.AddTask(b);
  broken.HoldStarts(false);
  ASSERT_TRUE(broken.WaitTerminated(60000));
  const QStringList errors = broken.TakeErrors();
  ASSERT_EQ(errors.size(), 2);
  EXPECT_TRUE(errors[0].startsWith("Error on starting Vaultkeep: ")) << errors[0].toStdString();
  EXPECT_EQ(broken.ExitCode(), 4);
}

TEST(RunTasks, CancelAllEndsTheRunningChildren) {
  TTempDir dir;
  const QString a = dir.write("a", "");
  TRunTasks runner({"/bin/sh", "-c", "touch \"$2.started\"; exec sleep 600", "sh"});
  runner.AddTask(a);
  runner.HoldStarts(false);
  for (int i = 0; i < 600 && !QFileInfo::exists(a + ".started"); ++i) runner.WaitTerminated(50);
  ASSERT_TRUE(QFileInfo::exists(a + ".started"));
  runner.CancelAll();
  ASSERT_TRUE(runner.WaitTerminated(60000));
  EXPECT_EQ(runner.ExitCode(), 4);  // ended by a signal
}

}  // namespace
