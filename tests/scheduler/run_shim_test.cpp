/*
 * Starts scheduled tasks as real programs and checks the status, result and files they leave
 * behind. The fixture points the configuration and state folders into a temporary folder, then
 * connects a scheduler to them. The simpler tests register a task through that scheduler, start it
 * and poll its status, while files in the temporary folder show how often it started and decide
 * when it may end. Others write a definition straight into the store, and then either refresh the
 * scheduler's folder to see it or run the scheduler's own program on the same store as a separate
 * process.
 */
#include "scheduler/run_shim.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include "foundation/system_errors.h"
#include "platform/command_line.h"
#include "platform/posix_file.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "scheduler/task_service.h"

namespace {

// Tasks whose program waits for a file the test makes, so that every state
// is reached by what the test does, not by time.
class RunShim : public ::testing::Test {
 protected:
  // The variables have to be set before the scheduler connects, so that its store lies in the
  // temporary folder and not in the real user's.
  void SetUp() override {
    env_.set("XDG_CONFIG_HOME", dir_.file(QStringLiteral("config")).toUtf8());
    env_.set("XDG_STATE_HOME", dir_.file(QStringLiteral("state")).toUtf8());
    env_.set("VK_SCHED_BACKEND", "none");
    ASSERT_EQ(ConnectTaskScheduler(scheduler_), 0);
  }

  // Registers the task under the fixed name Job, with the temporary folder as working directory,
  // so scripts can use bare file names such as go and starts. A failure is noted without ending
  // the test and gives nullptr, which is why callers assert on the pointer before they use it.
  TWinRegisteredTask* Register(const QString& program, const QString& arguments, TMultipleInstances policy = miIgnoreNew) {
    auto task = scheduler_->NewTask();
    TWinTaskAction* exec = task->NewAction(taExec);
    exec->SetExecPath(program);
    exec->SetArguments(arguments);
    exec->SetWorkingDirectory(dir_.path());
    task->Settings().SetMultipleInstances(policy);
    TWinTaskFolder* folder = scheduler_->TaskFolder();
    const int index = folder->RegisterTask(QStringLiteral("Job"), *task, {}, {});
    EXPECT_GE(index, 0) << folder->ErrorMessage().toStdString();
    return index >= 0 ? folder->Tasks(index) : nullptr;
  }

  // A shell line that counts its start, waits for the file "go" and ends with Code.
  QString WaitingScript(int code) const {
    // Each start appends a line, so two starts leave "run\nrun\n". The loop ends only when go
    // exists, which keeps the task running for as long as the test needs.
    return JoinCommandLine({QStringLiteral("-c"),
                            QStringLiteral("echo run >> starts; while [ ! -e go ]; do sleep 0.02; done; exit %1").arg(code)});
  }

  // Polls Task until it has Status: the run ends by itself once the test let it go.
  static void AwaitStatus(TWinRegisteredTask* task, TWinTaskStatus status) {
    // When the deadline passes, the assertion reports the status reached. It returns from this
    // helper only; the calling test goes on.
    QDeadlineTimer deadline(60000);
    while (task->Status() != status && !deadline.hasExpired()) QThread::msleep(20);
    ASSERT_EQ(task->Status(), status);
  }

  // Members are destroyed in reverse order: the scheduler goes first, then the environment guard,
  // and the folder both refer to goes last.
  TTempDir dir_;
  TEnvGuard env_;
  std::unique_ptr<TWinTaskScheduler> scheduler_;
};

}  // namespace

TEST_F(RunShim, RunsTheProgramAndKeepsItsResult) {
  TWinRegisteredTask* task = Register(QStringLiteral("/bin/sh"), WaitingScript(3));
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->LastResult(), kTaskHasNotRun);
  EXPECT_EQ(task->LastRunTime(), 0);
  task->Run();
  // This cannot race with the end of the program, because the script loops until the next line
  // creates go.
  EXPECT_EQ(task->Status(), tsRunning);
  dir_.write(QStringLiteral("go"), "");
  AwaitStatus(task, tsReady);
  EXPECT_EQ(task->LastResult(), 3);
  EXPECT_GT(task->LastRunTime(), 0);
  EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("starts"))), QByteArray("run\n"));
}

TEST_F(RunShim, InstancePolicies) {
  const struct {
    TMultipleInstances policy;
    // Status expected right after the second Run, while go is still missing; tsUnknown means that
    // it is not checked.
    TWinTaskStatus second;
    const char* starts;
  } cases[] = {{miIgnoreNew, tsRunning, "run\n"},
               {miQueue, tsQueued, "run\nrun\n"},
               // The first run is ended for the second: the state between passes too fast to look at.
               {miStopExisting, tsUnknown, "run\nrun\n"}};
  for (const auto& c : cases) {
    // Both files must go before the next case: a leftover go would let the script end at once, and
    // a leftover starts would add its lines to the count.
    DeleteFilePath(dir_.file(QStringLiteral("go")));
    DeleteFilePath(dir_.file(QStringLiteral("starts")));
    TWinRegisteredTask* task = Register(QStringLiteral("/bin/sh"), WaitingScript(0), c.policy);
    ASSERT_NE(task, nullptr);
    task->Run();
    EXPECT_EQ(task->Status(), tsRunning);
    task->Run();
    if (c.second != tsUnknown) {
      EXPECT_EQ(task->Status(), c.second) << c.policy;
    }
    // One file releases every run. Under miQueue the second run starts after the first has ended,
    // finds go still there and ends without waiting.
    dir_.write(QStringLiteral("go"), "");
    AwaitStatus(task, tsReady);
    EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("starts"))), QByteArray(c.starts)) << c.policy;
  }
}

TEST_F(RunShim, StopEndsTheProgram) {
  TWinRegisteredTask* task = Register(QStringLiteral("/bin/sleep"), QStringLiteral("60"));
  ASSERT_NE(task, nullptr);
  task->Run();
  ASSERT_EQ(task->Status(), tsRunning);
  task->Stop();
  AwaitStatus(task, tsReady);
  // The sleep was cut short, so the result must not look like success; the exact code is left
  // open.
  EXPECT_NE(task->LastResult(), 0);
}

TEST_F(RunShim, AMissingProgramIsAFileNotFoundResult) {
  TWinRegisteredTask* task = Register(dir_.file(QStringLiteral("no-such-program")), {});
  ASSERT_NE(task, nullptr);
  // The program never starts, so there is no running state to rely on. The loop waits instead for
  // the result to change from its initial value.
  task->Run();
  QDeadlineTimer deadline(60000);
  while (task->LastResult() == kTaskHasNotRun && !deadline.hasExpired()) QThread::msleep(20);
  // A failure code in HRESULT form has its top bit set, which makes it negative as a signed 32-bit
  // number.
  EXPECT_LT(task->LastResult(), 0);
  EXPECT_TRUE(SystemErrorMessage(task->LastResult()).contains(QStringLiteral("The file was not found")))
      << SystemErrorMessage(task->LastResult()).toStdString();
}

TEST_F(RunShim, ArgumentsSplitByTheWizardsQuoting) {
  // With -c, Python puts "-c" itself in sys.argv[0], so the slice from 1 records just the
  // arguments that follow the script.
  const QString record =
      QStringLiteral("import sys, json; open('argv.json', 'w').write(json.dumps(sys.argv[1:]))");
  // The quotes around the program path must be removed before it is started. In the arguments, two
  // spaces separate like one, a doubled quote inside quotes stands for one quote character, and
  // the final pair of quotes is an empty argument that must not be lost.
  TWinRegisteredTask* task =
      Register(QStringLiteral("\"/usr/bin/python3\""),
               JoinCommandLine({QStringLiteral("-c"), record}) +
                   QStringLiteral(" -force  \"/tmp/My \"\"Tasks\"\"/T.buj\" -prompt:quiet \"\""));
  ASSERT_NE(task, nullptr);
  task->Run();
  AwaitStatus(task, tsReady);
  EXPECT_EQ(task->LastResult(), 0);
  EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("argv.json"))),
            QByteArray(R"(["-force", "/tmp/My \"Tasks\"/T.buj", "-prompt:quiet", ""])"));
}

TEST_F(RunShim, LimitsRestartsAndTheSessionsDisplay) {
  env_.set("XDG_RUNTIME_DIR", dir_.file(QStringLiteral("runtime")).toUtf8());
  env_.set("DISPLAY", ":42");
  // The session's environment is saved while DISPLAY is :42 and the variable is then changed to
  // :7. The last case expects :42, so a run has to take the saved value, not the one of the
  // process that starts it.
  ASSERT_EQ(WriteSessionEnvironment(), 0);
  env_.set("DISPLAY", ":7");
  const struct {
    const char* name;
    const char* script;
    const char* limit;
    // In the restart case the first start finds no file once, creates it and exits with 5; the
    // second finds it and exits with 0. That uses one of the two restarts allowed and leaves two
    // lines and the result 0.
    int restarts;
    // The time limit case expects 0x800705B4, the HRESULT form of the Win32 timeout error 1460.
    int32_t result;
    const char* starts;
  } cases[] = {
      {"time limit", "echo run >> starts; exec sleep 60", "PT1S", 0, int32_t(0x800705B4u), "run\n"},
      {"restart after a failure", "echo run >> starts; [ -e once ] && exit 0; : > once; exit 5", "PT72H", 2, 0,
       "run\nrun\n"},
      {"display of the session", "echo \"$DISPLAY\" > starts", "PT72H", 0, 0, ":42\n"},
  };
  for (const auto& c : cases) {
    DeleteFilePath(dir_.file(QStringLiteral("starts")));
    TTaskDefinition def;
    TTaskAction exec;
    exec.Path = QStringLiteral("/bin/sh");
    exec.Arguments = JoinCommandLine({QStringLiteral("-c"), QString::fromUtf8(c.script)});
    exec.WorkingDirectory = dir_.path();
    def.Actions.push_back(exec);
    def.Settings.ExecutionTimeLimit = QLatin1String(c.limit);
    def.Settings.RestartCount = c.restarts;
    // This goes to the store directly, past the folder object, so Refresh is needed before the
    // task can be seen. Each case registers the same name again, so Job stays the only task, at
    // index 0.
    scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("Job"), def);
    ASSERT_EQ(scheduler_->TaskFolder()->Refresh(), 0);
    TWinRegisteredTask* task = scheduler_->TaskFolder()->Tasks(0);
    task->Run();
    AwaitStatus(task, tsReady);
    EXPECT_EQ(task->LastResult(), c.result) << c.name;
    EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("starts"))), QByteArray(c.starts)) << c.name;
  }
}

TEST_F(RunShim, TheSchedulersProgramRunsABackup) {
  dir_.write(QStringLiteral("src/a.txt"), "hello");
  // A task file as the program writes it: UTF-16 LE with its byte-order mark.
  const QString text = "[Global]\r\nDestination=" + dir_.file(QStringLiteral("dest")) +
                       "\r\nDestMode=2\r\nCompress=0\r\nDirCount=1\r\n[Dir000]\r\nSource=" +
                       dir_.file(QStringLiteral("src")) + "\r\nBackupMode=1\r\n";
  // QString counts 16-bit units, hence twice its size in bytes. The units are in the machine's own
  // byte order, which matches the FF FE mark on a little-endian machine.
  const QString buj = dir_.write(QStringLiteral("T.buj"),
                                 QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                                                     text.size() * 2));
  TTaskDefinition def;
  TTaskAction exec;
  exec.Path = QStringLiteral(VK_PROGRAM);
  exec.Arguments = JoinCommandLine({QStringLiteral("-force"), QStringLiteral("-prompt:quiet"), buj});
  exec.WorkingDirectory = dir_.path();
  def.Actions.push_back(exec);
  scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("Nightly"), def);
  QByteArray out;
  // env -i drops every inherited variable, so the folders are passed again; they must be the
  // fixture's, or the program would look in another store and not find Nightly.
  const int rc = RunShell(QStringLiteral("env -i PATH=/usr/bin:/bin HOME='%1' XDG_CONFIG_HOME='%1/config' "
                                         "XDG_STATE_HOME='%1/state' '%2' run '\\Nightly' 2>&1")
                              .arg(dir_.path(), QStringLiteral(VK_SCHED_PROGRAM)),
                          &out);
  EXPECT_EQ(rc, 0) << out.toStdString();
  EXPECT_EQ(out, QByteArray("started\n"));
  // Nothing is polled here: the run command must not return before the backup is done and its
  // result recorded.
  EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("dest/a.txt"))), QByteArray("hello"));
  EXPECT_EQ(scheduler_->Store().RunState(QStringLiteral("\\"), QStringLiteral("Nightly")).LastResult, 0);
}

// Only a program file that can run counts as the scheduler's program.
TEST(SchedulerProgram, MissingUnlessAnExecutableFile) {
  TTempDir dir;
  dir.write(QStringLiteral("plain"), "#!/bin/sh\n");
  dir.write(QStringLiteral("runs"), "#!/bin/sh\n");
  // Only this file gets the execute permission; plain has the same content and must still count as
  // missing.
  QFile::setPermissions(dir.file(QStringLiteral("runs")), QFile::ReadOwner | QFile::ExeOwner);
  // Writing x creates the folder around it. Folders normally carry execute permission too, so that
  // permission alone must not be enough.
  dir.write(QStringLiteral("folder/x"), "");
  const struct {
    const char* name;
    bool missing;
  } cases[] = {{"runs", false}, {"plain", true}, {"folder", true}, {"absent", true}};
  for (const auto& c : cases) {
    const QString path = dir.file(QLatin1String(c.name));
    const QString text = MissingSchedulerProgram(path);
    EXPECT_EQ(!text.isEmpty(), c.missing) << c.name;
    if (c.missing) {
      EXPECT_TRUE(text.contains(u'"' + path + u'"')) << text.toStdString();
    }
  }
  // The one beside the tests is there.
  EXPECT_EQ(MissingSchedulerProgram(), QString());
}

// The store in a folder that another user can write (a shared disk): what
// she plants at the store's lock, at a task's run state or at its run lock
// is never followed or waited on, nothing outside is written, and a result
// that cannot be recorded is said on standard error and shown as the
// task's last result.
TEST_F(RunShim, WhatAnotherUserPlantsInTheStoreIsNeverFollowedOrWaitedOn) {
  // Changing the folder's owner and switching to another user below both need root.
  ASSERT_EQ(::geteuid(), 0u) << "the store is root's";
  TTaskDefinition def;
  TTaskAction exec;
  exec.Path = QStringLiteral("/bin/sh");
  exec.Arguments = JoinCommandLine({QStringLiteral("-c"), QStringLiteral("exit 3")});
  exec.WorkingDirectory = dir_.path();
  def.Actions.push_back(exec);
  scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("Job"), def);
  const QString store = dir_.file(QStringLiteral("state/vaultkeep/scheduler"));
  // Her folder now; everything above it lets her pass.
  ASSERT_EQ(RunShell(QStringLiteral("mkdir -p '%1/state' && chown -R nobody:nogroup '%1' && chmod 0711 '%2' '%2/state' "
                                    "'%2/state/vaultkeep'")
                         .arg(store, dir_.path())),
            0);
  // This is made after the change of owner, which covered only the store, so the file stays
  // root's. Nothing exists yet at the second path; a link to it shows whether the program creates
  // a file through a link.
  const QString secret = dir_.write(QStringLiteral("secret/s"), "root only\n");
  const QString made = dir_.file(QStringLiteral("secret/made"));
  const struct {
    const char* name;
    const char* plant;    // what she does in the store's folder
    const char* command;  // of the scheduler's program
    int code;             // its exit code
    const char* said;     // in its output
    int32_t result;       // the task's last result afterwards (0: not looked at)
  } cases[] = {
      {"a link at the store's lock", "ln -s MADE store.lock", "tick", 1,
       "The name is a link that another user may change", 0},
      {"a pipe at the store's lock", "mkfifo -m 666 store.lock", "tick", 1, "The file or device cannot be opened", 0},
      {"a link at the run state", "ln -s SECRET state/Job.state", "run '\\Job'", 0, "", 3},
      {"a pipe at the run state", "mkfifo -m 666 state/Job.state", "run '\\Job'", 0, "", 3},
      {"a pipe at the run lock", "mkfifo -m 666 state/Job.lock", "run '\\Job'", 1,
       "The run lock of the task cannot be taken: The file or device cannot be opened", 0},
      {"a folder at the run state", "mkdir state/Job.state", "run '\\Job'", 0,
       "The result 0x00000003 of the scheduled task \"\\Job\" cannot be recorded: ", int32_t(HResultFromWin32(5))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the last case planted, and the file a followed link would have made, so that
    // each case starts alike.
    RunShell(QStringLiteral("rm -rf '%1/store.lock' '%1/state/Job.state' '%1/state/Job.lock' '%2'").arg(store, made));
    // The plant runs as nobody, so what it makes belongs to her. SECRET and MADE are replaced by
    // the real paths first. The text stands inside single quotes for sh -c, so a plant must not
    // contain any itself.
    ASSERT_EQ(RunShell(QStringLiteral("cd '%1' && setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '%2'")
                           .arg(store, QString::fromUtf8(c.plant).replace("SECRET", secret).replace("MADE", made))),
              0);
    QByteArray out;
    // A program that waits on a pipe is ended after 120 s, and killed 10 s later if it is still
    // there. timeout then exits with a code no case expects, such as 124, so a hang shows as a
    // failure.
    const int rc = RunShell(QStringLiteral("timeout -k 10 120 env -i PATH=/usr/bin:/bin HOME='%1' "
                                           "XDG_CONFIG_HOME='%1/config' XDG_STATE_HOME='%1/state' "
                                           "VK_SCHED_BACKEND=none '%2' %3 2>&1")
                                .arg(dir_.path(), QStringLiteral(VK_SCHED_PROGRAM), QString::fromUtf8(c.command)),
                            &out);
    EXPECT_EQ(rc, c.code) << out.toStdString();
    // An empty text is contained in any output, so the cases with "" check nothing here.
    EXPECT_TRUE(out.contains(c.said)) << out.toStdString();
    EXPECT_EQ(ReadWholeFile(secret), QByteArray("root only\n"));
    EXPECT_FALSE(QFile::exists(made)) << "nothing is made through her link";
    // With a folder at the run state the script still ends with 3, but the result shown is
    // 0x80070005, access denied, because the 3 could not be stored. The output is where the 3
    // appears.
    if (c.result != 0) {
      // As the scheduler page shows it.
      TWinTaskFolder* folder = scheduler_->TaskFolder();
      // The run took place in another process, so the folder is read again before its result is
      // looked at.
      ASSERT_EQ(folder->Refresh(), 0);
      ASSERT_EQ(folder->NumberOfTasks(), 1);
      TWinRegisteredTask* task = folder->Tasks(0);
      ASSERT_NE(task, nullptr);
      EXPECT_EQ(task->LastResult(), c.result);
    }
  }
}
