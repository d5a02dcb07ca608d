// The command lines of the program's scheduled tasks: what the wizard writes,
// what the program's own parser makes of it after the scheduler's argument
// split, what reading a command line back keeps, the exec action, the task
// field's check, and the names, marks and small operations of the tasks.
#include "sched_tasks/sched_task_command.h"

#include <gtest/gtest.h>

#include <QFile>

#include "app/command_line.h"
#include "foundation/system_errors.h"
#include "platform/command_line.h"
#include "scheduler/task_service.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// Checks that a scheduled task's command line survives the whole round trip. Controls are written
// as text, the text is split and read by the program's own parser, and ReadArguments turns it back
// into the same controls. Around that lie the exec action that stores the line, the check of the
// task field, and the names and marks by which tasks are found again. The last test registers
// tasks in a store under a temporary directory, so its environment must be set before it connects.
const QString kFolder = QStringLiteral("/home/u/Tasks/");

// Everything but the kind and the folder keeps its default, so tests that compare whole lines also
// pin the default switches. The folder ends with a slash, and task files below it are stored
// relative to it.
TSchedTaskCommand Command(TVkAction kind = paBackup) {
  TSchedTaskCommand cmd;
  cmd.VkAction = kind;
  cmd.FPath = kFolder;
  return cmd;
}

}  // namespace

TEST(SchedCommandLine, WritesTheTaskFilesAndSwitchesByteForByte) {
  TSchedTaskCommand cmd = Command();
  cmd.AddTaskFiles({QStringLiteral("/home/u/Tasks/A.buj"), QStringLiteral("/data/My Tasks/B,C.buj")});
  // A.buj lies in the folder and loses its path. The other file keeps its path and is quoted,
  // since its blank and its comma would otherwise split it into several tasks.
  EXPECT_EQ(cmd.Tasks, QStringLiteral("A.buj,\"/data/My Tasks/B,C.buj\""));
  // Arguments() puts the folder back in front of relative tasks and separates them with blanks
  // instead of commas. The double blank before /force belongs to the expected text.
  EXPECT_EQ(cmd.Arguments(), QStringLiteral("/home/u/Tasks/A.buj \"/data/My Tasks/B,C.buj\"  /force /startapp:scheduler "
                                            "/hide /prompt:delay /wait:3"));
  EXPECT_EQ(cmd.TaskDialogFolder(), kFolder);

  // The switches are listed as Hide, Parallel, Prompt, Wait, Priority, IniFile, LogMode,
  // EndAction. Prompt 0 to 4 writes wait, delay, quiet, error, silent, and /wait is added just for
  // 1 and 3. EndAction 1 and 2 become /suspend, 3 to 5 become /end. /force and /startapp:scheduler
  // belong to the backup kind.
  const struct {
    const char* name;
    TVkAction kind;
    TSchedSwitches switches;
    int actErr;
    const char* options;
  } cases[] = {
      {"close automatically, long log", paBackup, {true, false, 1, 10, 0, {}, 2, 0}, 0,
       "/force /startapp:scheduler /hide /prompt:delay /wait:10 /logmode:2"},
      {"not visible", paBackup, {true, false, 2, 10, 0, {}, 0, 0}, 0, "/force /startapp:scheduler /hide /prompt:quiet"},
      {"everything", paBackup, {false, true, 3, 7, 1, QStringLiteral("/my dir/vk.ini"), 3, 5}, 5,
       "/force /startapp:scheduler /parallel /prompt:error /wait:7 /erractions:5 /speed:slow /logmode:3 /end:restart"},
      {"standby, fast", paRestore, {false, false, 0, 3, 2, {}, 0, 1}, 0, "/restore /prompt:wait /speed:fast /suspend:standby"},
      {"hibernate", paCleanup, {false, false, 4, 3, 0, {}, 0, 2}, 0, "/clean /prompt:silent /suspend:hibernate"},
      {"logoff, shutdown kinds", paVerify, {false, false, 2, 3, 0, {}, 0, 3}, 0, "/verify /prompt:quiet /end:logoff"},
      {"no kind switches", paSchedule, {false, false, 2, 3, 0, {}, 0, 4}, 0, "/prompt:quiet /end:shutdown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSchedTaskCommand s = Command(c.kind);
    s.Switches = c.switches;
    s.ActErr = c.actErr;
    // OptionsText() leaves out the INI file: the row "everything" sets one, yet no /ini appears in
    // its expected text.
    EXPECT_EQ(s.OptionsText(), QLatin1String(c.options));
  }

  // An INI file in a folder with a blank is one quoted word.
  TSchedTaskCommand ini = Command();
  ini.Switches.IniFile = QStringLiteral("/my dir/vk.ini");
  // The flag decides whether the INI file is written. The quotes enclose the whole switch, not
  // just its value, so that the argument split yields one word.
  EXPECT_TRUE(ini.BuildSwitches(true).endsWith(QStringLiteral(" \"/ini:/my dir/vk.ini\"")));
  EXPECT_FALSE(ini.BuildSwitches(false).contains(QStringLiteral("ini")));

  // The error-action button's hint names the chosen action.
  EXPECT_EQ(ini.ErrorActionHint(), QString());
  ini.Switches.EndAction = 4;
  EXPECT_EQ(ini.ErrorActionHint(), QStringLiteral("Disable Shutdown on errors"));
}

TEST(SchedCommandLine, TheProgramReadsWhatTheControlsSay) {
  // Each row gives the controls and then the values the parser must arrive at. A wait of -1 means
  // that no /wait was written: the low priority row sets 9, but its prompt mode does not use it.
  const struct {
    const char* name;
    TSchedSwitches switches;
    int actErr;
    TInteraction interaction;
    int64_t wait;
    TThreadPriority priority;
    TDownMode end;
    TSuspendMode suspend;
  } cases[] = {
      {"defaults", {}, 0, iaDelay, 3, tpNormal, dmNone, smNone},
      {"wait for prompt, low", {false, false, 0, 9, 1, {}, 1, 3}, 0, iaPrompt, -1, tpLowest, dmLogOff, smNone},
      {"quiet, ini with blank", {true, true, 2, 9, 2, QStringLiteral("/my dir/vk.ini"), 2, 4}, 12, iaQuiet, -1, tpHigher,
       dmShutdown, smNone},
      {"error, restart", {false, false, 3, 99, 0, QStringLiteral("/a,b/\"q\".ini"), 3, 5}, 31, iaErrorPrompt, 99, tpNormal,
       dmRestart, smNone},
      {"silent, standby", {false, false, 4, 5, 0, {}, 0, 1}, 0, iaQuietError, -1, tpNormal, dmNone, smStandby},
      {"hibernate", {false, false, 1, 1, 0, {}, 0, 2}, 0, iaDelay, 1, tpNormal, dmNone, smHibernate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSchedTaskCommand cmd = Command();
    // One plain and one quoted task, so that the split and the joining of tasks are tried together
    // with every row of switches.
    cmd.Tasks = QStringLiteral("A.buj,\"/data/My Tasks/B,C.buj\"");
    cmd.Switches = c.switches;
    cmd.ActErr = c.actErr;
    // Options without a control of their own travel in the same line: 5m must arrive as a start
    // delay of 300 seconds, and the quoted word as the user "a b".
    cmd.UserOptions = QStringLiteral("/delay:5m \"/user:a b\"");
    TCmdValues v;
    EXPECT_TRUE(ParseCommandLine(SplitCommandLine(cmd.Arguments()), {}, v).isEmpty());
    EXPECT_EQ(v.NotUnderstood, QStringList());
    EXPECT_EQ(v.InterActiveMode, c.interaction);
    EXPECT_EQ(v.Wt, c.wait);
    EXPECT_EQ(v.BuThPr, c.priority);
    EXPECT_EQ(v.IniName, c.switches.IniFile);
    // LogMode 0 writes no switch, so the parser's value stays at -1.
    EXPECT_EQ(v.Pm, c.switches.LogMode > 0 ? c.switches.LogMode : -1);
    EXPECT_EQ(v.LogOffMode, c.end);
    EXPECT_EQ(v.SuspendMode, c.suspend);
    EXPECT_EQ(v.NoActionOnError, c.actErr);
    EXPECT_EQ(v.NoSplash, c.switches.Hide);
    EXPECT_EQ(v.BuParallel, c.switches.Parallel);
    EXPECT_TRUE(v.ForceTask);
    EXPECT_EQ(v.StartApp, 1);
    EXPECT_EQ(v.StartDelay, 300);
    EXPECT_EQ(v.User, QStringLiteral("a b"));
    // The parser joins the task files with commas again and restores the quotes around the name
    // that holds a comma itself. Only the folder in front of A.buj differs from the task field.
    EXPECT_EQ(v.CmdTasks, QStringLiteral("/home/u/Tasks/A.buj,\"/data/My Tasks/B,C.buj\""));

    // Read back, the controls are as they were.
    TSchedTaskCommand read = Command(paRestore);
    // The reading side starts with another kind and with Hide off, so a backup kind and a set Hide
    // must come from the text and not from the starting values.
    read.Switches.Hide = false;
    read.ReadArguments(cmd.Arguments());
    EXPECT_EQ(read.VkAction, paBackup);
    EXPECT_EQ(read.Tasks, cmd.Tasks);
    EXPECT_EQ(read.ActErr, cmd.ActErr);
    EXPECT_EQ(read.UserOptions, cmd.UserOptions);
    TSchedSwitches expected = c.switches;
    // For prompt modes other than 1 and 3 the wait is absent from the text and cannot be
    // recovered, so the comparison takes over whatever the reader holds.
    if (expected.Prompt != 1 && expected.Prompt != 3) expected.Wait = read.Switches.Wait;  // not written
    EXPECT_EQ(read.Switches, expected);
  }
}

TEST(SchedCommandLine, ReadingKeepsWhatNoControlWritesWordForWord) {
  // Each row gives the line, the kind before and after reading, the resulting controls, and the
  // text that must remain in UserOptions. Shortened keywords are understood, so /e:re sets end
  // action 5. A switch whose value has no control stays as typed: /logmode:0 is kept while
  // /logmode:2 sets the control. /force turns a restore into a backup but leaves paPostwarden as
  // it is, and /sched /startapp:scheduler is dropped for backups but kept for restores.
  const struct {
    const char* args;
    TVkAction before, after;
    int prompt, end, priority, logMode;
    const char* user;
  } cases[] = {
      {"-pr:q /e:re /sp:f /x:1 /sched", paBackup, paBackup, 2, 5, 2, 0, "/x:1"},
      // The program's parser means other keywords, or values no control writes.
      {"/end:hybrid /end:idleoff /end:poweroff /e:lo", paBackup, paBackup, 1, 0, 0, 0,
       "/end:hybrid /end:idleoff /end:poweroff /e:lo"},  // "lo" is lockdown
      {"/l:de /", paBackup, paBackup, 1, 0, 0, 0, "/l:de /"},
      {"/logmode:0 /logmode:2 /wait:200 /prompt:bogus /speed:x", paBackup, paBackup, 1, 0, 0, 2,
       "/logmode:0 /wait:200 /prompt:bogus /speed:x"},
      {"-quiet /end:log /su:h", paBackup, paBackup, 2, 2, 0, 0, ""},
      {"/sched /startapp:scheduler /startapp:vkmon", paBackup, paBackup, 1, 0, 0, 0, "/startapp:vkmon"},
      {"/sched /startapp:scheduler", paRestore, paRestore, 1, 0, 0, 0, "/sched /startapp:scheduler"},
      {"/mode:full \"/user:a b\" /auto", paBackup, paBackup, 1, 0, 0, 0, "/mode:full \"/user:a b\" /auto"},
      // Kind switches.
      {"/force", paPostwarden, paPostwarden, 1, 0, 0, 0, ""},
      {"/force", paRestore, paBackup, 1, 0, 0, 0, ""},
      {"/mode", paVerify, paSchedule, 1, 0, 0, 0, ""},
      {"/c", paBackup, paCleanup, 1, 0, 0, 0, ""},
      {"/r", paBackup, paRestore, 1, 0, 0, 0, ""},
      {"/v", paBackup, paVerify, 1, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    TSchedTaskCommand cmd = Command(c.before);
    cmd.Switches.Hide = false;
    cmd.ReadArguments(QLatin1String(c.args));
    EXPECT_EQ(cmd.VkAction, c.after);
    EXPECT_EQ(cmd.Switches.Prompt, c.prompt);
    EXPECT_EQ(cmd.Switches.EndAction, c.end);
    EXPECT_EQ(cmd.Switches.Priority, c.priority);
    EXPECT_EQ(cmd.Switches.LogMode, c.logMode);
    EXPECT_EQ(cmd.UserOptions, QLatin1String(c.user));
  }

  // Task files below the folder become relative; others stay whole.
  TSchedTaskCommand files = Command();
  // The subfolder stays part of the relative name, and "sub/B C.buj" needs its quotes again
  // because of the blank. /force ends up in no task name.
  files.ReadArguments(QStringLiteral("/home/u/Tasks/A.buj \"/home/u/Tasks/sub/B C.buj\" /elsewhere/D.buj /force"));
  EXPECT_EQ(files.Tasks, QStringLiteral("A.buj,\"sub/B C.buj\",/elsewhere/D.buj"));
}

TEST(SchedCommandLine, TheExecActionPointsAtTheRunningProgram) {
  const QString program = QStringLiteral("/opt/vault keep/vaultkeep");
  // The file name of a stored path is kept and its folder replaced by that of the running program:
  // /usr/bin/vaultkeep-old becomes /opt/vault keep/vaultkeep-old. An empty path becomes the
  // program itself.
  const struct {
    const char* stored;
    const char* written;  // as stored
    const char* read;     // ExecPath
  } cases[] = {
      {"", "\"/opt/vault keep/vaultkeep\"", "/opt/vault keep/vaultkeep"},
      {"/usr/bin/vaultkeep-old", "\"/opt/vault keep/vaultkeep-old\"", "/opt/vault keep/vaultkeep-old"},
      {"\"/opt/vault keep/other\"", "\"/opt/vault keep/other\"", "/opt/vault keep/other"},
      {"/OPT/vault keep/other", "\"/opt/vault keep/other\"", "/opt/vault keep/other"},  // another folder here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TWinTask task;
    TWinTaskAction* action = task.NewAction(taExec);
    action->SetExecPath(QLatin1String(c.stored));
    TSchedTaskCommand cmd = Command();
    cmd.Tasks = QStringLiteral("A.buj");
    cmd.WorkDir = QStringLiteral("/home/u/my dir");
    cmd.WriteExecAction(*action, program);
    // The definition holds the path with its quotes, while ExecPath() returns it without them, so
    // the two need separate expectations.
    EXPECT_EQ(task.Definition().Actions[0].Path, QLatin1String(c.written));
    EXPECT_EQ(action->ExecPath(), QLatin1String(c.read));
    // A folder is stored without quotes: the run changes into it as it stands.
    EXPECT_EQ(action->WorkingDirectory(), QStringLiteral("/home/u/my dir"));
    EXPECT_EQ(action->Arguments(), cmd.Arguments());
  }
  TWinTask quoted;
  TWinTaskAction* action = quoted.NewAction(taExec);
  // A working directory may already be stored with quotes. WorkDirOf() removes them, and leaves a
  // plain one unchanged.
  action->SetWorkingDirectory(QStringLiteral("\"/home/u/my dir\""));
  EXPECT_EQ(TSchedTaskCommand::WorkDirOf(*action), QStringLiteral("/home/u/my dir"));
  action->SetWorkingDirectory(QStringLiteral("/plain"));
  EXPECT_EQ(TSchedTaskCommand::WorkDirOf(*action), QStringLiteral("/plain"));
}

TEST(SchedCommandLine, TheTaskFieldNamesExistingFiles) {
  const TTempDir dir;
  dir.write(QStringLiteral("A.buj"), "");
  dir.write(QStringLiteral("sub/R.rsj"), "");
  ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("A.buj")), dir.file(QStringLiteral("L.buj"))));
  // This link's target does not exist, so D.buj is a directory entry that must still count as a
  // missing file. L.buj above points to a real file and is accepted.
  ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("gone.buj")), dir.file(QStringLiteral("D.buj"))));
  const QString missing = QStringLiteral("File not found:\n");
  // Names without an extension get that of the kind, so "A" finds A.buj, and "sub" is looked up as
  // sub.buj although a folder sub exists. The message names the first missing file only: D.buj,
  // not nothere. Entries that are blank count as no task, and for paSchedule and paPostwarden the
  // text is a name that needs no file.
  const struct {
    TVkAction kind;
    const char* tasks;
    QString error;
  } cases[] = {
      {paBackup, "", QStringLiteral("No tasks specified!")},
      {paBackup, " , ", QStringLiteral("No tasks specified!")},
      {paBackup, "A,L.buj", {}},
      {paBackup, "A,D.buj,nothere", missing + dir.file(QStringLiteral("D.buj"))},  // a dangling link
      {paBackup, "A.buj,nothere", missing + dir.file(QStringLiteral("nothere.buj"))},
      {paBackup, "sub", missing + dir.file(QStringLiteral("sub.buj"))},
      {paRestore, "sub/R", {}},
      {paRestore, "/nowhere/R.rsj", missing + QStringLiteral("/nowhere/R.rsj")},
      {paSchedule, "Weekly plan", {}},
      {paPostwarden, "default-release", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tasks);
    TSchedTaskCommand cmd = Command(c.kind);
    // dir.path() has no slash at its end, but FPath needs one because task names are appended to
    // it.
    cmd.FPath = dir.path() + u'/';
    cmd.Tasks = QLatin1String(c.tasks);
    EXPECT_EQ(cmd.CheckTaskField(), c.error);
  }
}

TEST(SchedNames, RefusedNamesGetTheInvalidNameMessage) {
  // Besides the characters the message lists, empty names, the two dot names and control
  // characters are refused. In "a\x01z" the z ends the hex escape, as it is no hex digit; a letter
  // from a to f would be read as part of it.
  for (const char* name : {"", ".", "..", "a*b", "a?b", "a<b", "a>b", "a:b", "a\"b", "a/b", "a\\b", "a|b", "a\nb",
                           "a\x01z", "a\x7fz"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(TaskNameError(QString::fromUtf8(name)),
              QStringLiteral("Task Scheduler\n\"%1\" contains invalid characters (* ? < > : \" / \\ |)!")
                  .arg(QString::fromUtf8(name)));
  }
  // Blanks, brackets, letters outside ASCII and dots at the end are allowed; only a name that is
  // just "." or ".." is refused for its dots.
  for (const char* name : {"Backup-Daily", "Backup Daily (2)", "Zürich...", "a.b"}) EXPECT_EQ(TaskNameError(QString::fromUtf8(name)), QString()) << name;
}

TEST(SchedNames, KindsMarkAndNameTheirTasks) {
  // The proposed name uses the first task only, without folder and extension, while
  // "default.release" is no file name and keeps its dot. Kinds that work on files store just the
  // kind as user data; the others add the name, which lets one user's task be found later. Starter
  // and Postwarden leave the name out of the arguments.
  const struct {
    TVkAction kind;
    const char* task;
    const char* name;
    const char* userData;
    const char* arguments;  // of a new task with the options "/o"
  } cases[] = {
      {paBackup, "/home/u/Tasks/Daily.buj,\"/data/My Tasks/B,C.buj\"", "Backup-Daily", "Backup",
       "Daily.buj \"/data/My Tasks/B,C.buj\" /o"},
      {paRestore, "/home/u/Tasks/sub/R.rsj", "Restore-R", "Restore", "sub/R.rsj /o"},
      {paCleanup, "/x/C.cuj", "Cleanup-C", "Cleanup", "/x/C.cuj /o"},
      {paVerify, "/x/My V.vfj", "Verify-My V", "Verify", "\"/x/My V.vfj\" /o"},
      {paSchedule, "Weekly plan", "Schedule-Weekly plan", "Schedule-Weekly plan", "\"Weekly plan\" /o"},
      {paStarter, "bob", "Starter-bob", "Starter-bob", "/o"},
      {paPostwarden, "default.release", "Postwarden-default.release", "Postwarden-default.release", "/o"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    EXPECT_EQ(ProposedTaskName(c.kind, QString::fromUtf8(c.task)), QString::fromUtf8(c.name));
    EXPECT_EQ(VkUserData(c.kind, QString::fromUtf8(c.task)), QString::fromUtf8(c.userData));
    EXPECT_EQ(NewTaskArguments(c.kind, QString::fromUtf8(c.task), QStringLiteral("/o"), kFolder), QString::fromUtf8(c.arguments));
  }
  EXPECT_EQ(GetTaskFileFilter(paVerify), QStringLiteral("Verify tasks|*.vfj"));
  EXPECT_EQ(GetTaskFileFilter(paPostwarden), QStringLiteral("Backup tasks|*.buj"));
  EXPECT_EQ(GetTaskFileFilter(paStarter), QStringLiteral("Backup tasks|*"));
  const TSchedActionTexts texts = SetActionTexts(paPostwarden);
  EXPECT_EQ(texts.Caption, QStringLiteral("Scheduled Task Wizard (Thunderbird mail backup)"));
  EXPECT_EQ(texts.TaskLabel, QStringLiteral("Thunderbird mail profile:"));
  EXPECT_FALSE(texts.ErrorActionVisible);
  EXPECT_EQ(SetActionTexts(paBackup).TaskLabel, QStringLiteral("Tasks (Backup):"));
  EXPECT_TRUE(SetActionTexts(paBackup).ErrorActionVisible);

  // The code does not fit a positive int, so the cast to int is needed on both sides to look up
  // the same system message.
  EXPECT_EQ(TaskSchedulerErrorMessage(0x80070005u),
            QStringLiteral("Error on connecting to the scheduler:\n") + SystemErrorMessage(int(0x80070005u)));
}

// The wizard's small operations over a store of the test's own.
TEST(SchedNames, UserTasksStatusAndDeletionOverARealStore) {
  // The directory is declared before the guard and the scheduler, so it is destroyed after both.
  const TTempDir dir;
  TEnvGuard env;
  env.set("XDG_CONFIG_HOME", dir.file(QStringLiteral("config")).toUtf8());
  env.set("XDG_STATE_HOME", dir.file(QStringLiteral("state")).toUtf8());
  env.set("VK_SCHED_BACKEND", "none");
  std::unique_ptr<TWinTaskScheduler> scheduler;
  ASSERT_EQ(ConnectTaskScheduler(scheduler), 0);
  // ASSERT_GE leaves just this lambda when it fails; the test itself would go on with fewer tasks.
  const auto add = [&](const char* name, const char* userData, const char* program) {
    auto task = scheduler->NewTask();
    task->SetUserData(QLatin1String(userData));
    task->NewAction(taExec)->SetExecPath(QLatin1String(program));
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QLatin1String(name), *task, {}, {}), 0);
  };
  add("A", "Starter-carol", "/bin/true");
  add("B", "Starter-bob", "\"/opt/vault keep/vaultkeep\"");
  add("C", "starter-BOB", "/usr/bin/vaultkeep");

  EXPECT_EQ(GetUserTask(scheduler.get(), paStarter, QStringLiteral("nobody")), 0);
  // Positions count from 1, and 0 means not found. The user data is compared without regard to
  // case, so both B and C match and the first one is returned.
  EXPECT_EQ(GetUserTask(scheduler.get(), paStarter, QStringLiteral("Bob")), 2);
  EXPECT_EQ(GetUserTask(scheduler.get(), paSchedule, QStringLiteral("bob")), 0);
  QStringList names;
  std::vector<int> positions;
  EXPECT_EQ(GetActiveTasks(scheduler.get(), QStringLiteral("vaultkeep"), names, positions), 0);
  EXPECT_EQ(names, (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
  // These positions count from 0, unlike the result of GetUserTask: B is 1 here and 2 there. The
  // quotes around B's program do not hinder the match by name.
  EXPECT_EQ(positions, (std::vector<int>{1, 2}));

  // GetStatus counts from 1, so with three tasks both 0 and 4 lie outside and give an empty text.
  EXPECT_EQ(GetStatus(scheduler.get(), 0, {}), QString());
  EXPECT_EQ(GetStatus(scheduler.get(), 4, {}), QString());
  EXPECT_TRUE(GetStatus(scheduler.get(), 1, {}).startsWith(QStringLiteral("Status: Ready\nLast run time: ")));
  EXPECT_EQ(GetStatus(scheduler.get(), 1, {}).count(u'\n'), 2);

  // An empty result means no error. Deleting A leaves two tasks, which is why position 3 lies
  // outside in the next call.
  EXPECT_EQ(DeleteTask(scheduler.get(), 1), QString());
  EXPECT_EQ(scheduler->TaskFolder()->TaskCount(), 2);
  EXPECT_EQ(DeleteTask(scheduler.get(), 3), QString());  // outside: nothing
  EXPECT_EQ(scheduler->TaskFolder()->TaskCount(), 2);

  // Without a scheduler nothing happens.
  EXPECT_EQ(GetUserTask(nullptr, paStarter, QStringLiteral("bob")), 0);
  EXPECT_EQ(GetStatus(nullptr, 1, {}), QString());
  EXPECT_EQ(DeleteTask(nullptr, 1), QString());
  RunTask(nullptr, 1);
  // names still holds B and C from the earlier call, so the check below shows that the list is
  // cleared even without a scheduler.
  EXPECT_EQ(GetActiveTasks(nullptr, QStringLiteral("vaultkeep"), names, positions), 0);
  EXPECT_TRUE(names.isEmpty());
}
