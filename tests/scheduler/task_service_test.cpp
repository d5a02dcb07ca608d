/*
 * Drives the scheduler objects end to end against a store in a temporary directory, so a call can
 * be checked both by what it returns and by the XML file it leaves behind. The fixture redirects
 * the configuration and state homes before it connects, then keeps the root folder for the tests
 * to work on. Calls report failure through their return value, and the folder's error code and
 * message give the reason afterwards.
 */
#include "scheduler/task_service.h"

#include <gtest/gtest.h>

#include "foundation/system_errors.h"
#include "foundation/system_info.h"
#include "platform/posix_file.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// Members are destroyed in reverse order of declaration, so the scheduler goes first and the
// directory it works in goes last.
class TaskService : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables have to be set before the connection is made, or the tests would work on the
    // user's real configuration.
    env_.set("XDG_CONFIG_HOME", dir_.file(QStringLiteral("config")).toUtf8());
    env_.set("XDG_STATE_HOME", dir_.file(QStringLiteral("state")).toUtf8());
    env_.set("VK_SCHED_BACKEND", "none");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use scheduler_
    // and folder_ without a null check.
    ASSERT_EQ(ConnectTaskScheduler(scheduler_), 0);
    ASSERT_TRUE(scheduler_);
    folder_ = scheduler_->TaskFolder();
    ASSERT_NE(folder_, nullptr);
  }

  QString TaskFile(const char* name) const {
    return dir_.file(QStringLiteral("config/vaultkeep/scheduler/tasks/") + QLatin1String(name) +
                     QStringLiteral(".xml"));
  }

  TTempDir dir_;
  TEnvGuard env_;
  std::unique_ptr<TWinTaskScheduler> scheduler_;
  // Borrowed from scheduler_, not owned. A test that calls SetPath asks the scheduler for its
  // folder again instead of using this pointer.
  TWinTaskFolder* folder_ = nullptr;
};

}  // namespace

TEST_F(TaskService, RegistersAndFindsTasksWithoutRegardToCase) {
  EXPECT_EQ(folder_->FolderName(), QString());
  EXPECT_EQ(folder_->FolderPath(), QStringLiteral("\\"));
  auto task = scheduler_->NewTask();
  EXPECT_EQ(task->Settings().Compatibility(), tcWin10);
  task->SetDescription(QStringLiteral("daily"));
  EXPECT_EQ(folder_->RegisterTask(QStringLiteral("Backup-Daily"), *task, {}, {}), 0);
  EXPECT_TRUE(FileExists(TaskFile("Backup-Daily")));
  EXPECT_EQ(folder_->IndexOfTask(QStringLiteral("backup-daily")), 0);
  task->SetDescription(QStringLiteral("replaced"));
  // Registering under another spelling replaces the definition but keeps the first name, so the
  // count stays 1 and the path below still reads Backup-Daily.
  EXPECT_EQ(folder_->RegisterTask(QStringLiteral("BACKUP-DAILY"), *task, {}, {}), 0);
  ASSERT_EQ(folder_->TaskCount(), 1);
  TWinRegisteredTask* registered = folder_->Tasks(0);
  EXPECT_EQ(registered->Definition().Description(), QStringLiteral("replaced"));
  EXPECT_EQ(registered->Path(), QStringLiteral("\\Backup-Daily"));
  EXPECT_EQ(registered->Status(), tsReady);
  EXPECT_EQ(registered->StatusAsString(), QStringLiteral("Ready"));

  // A task that never ran.
  EXPECT_EQ(registered->LastRunTimeAsString({}), QString());
  EXPECT_EQ(registered->LastResult(), 0x41303);
  EXPECT_TRUE(SystemErrorMessage(registered->LastResult()).startsWith(QStringLiteral("The task has not yet run")));

  registered->SetEnabled(false);
  // Fetching the task from the folder again shows that the change is not confined to the pointer
  // it was made through.
  EXPECT_EQ(folder_->Tasks(0)->Status(), tsDisabled);
  EXPECT_FALSE(folder_->Tasks(0)->Enabled());

  auto hidden = scheduler_->NewTask();
  hidden->Settings().SetHidden(true);
  // A result of -1 is not a failure by itself: a hidden task is written to disk but left out of
  // the list, so it has no index to return. Only the error code, 0 here, tells this apart from a
  // refusal.
  EXPECT_EQ(folder_->RegisterTask(QStringLiteral("Hidden"), *hidden, {}, {}), -1);
  EXPECT_EQ(folder_->ErrorCode(), 0u);
  EXPECT_EQ(folder_->TaskCount(), 1);
  EXPECT_TRUE(FileExists(TaskFile("Hidden")));

  EXPECT_TRUE(folder_->DeleteTask(QStringLiteral("backup-daily")));
  EXPECT_EQ(folder_->TaskCount(), 0);
  // Deleting a task that is already gone is an error, not a silent success.
  EXPECT_FALSE(folder_->DeleteTask(QStringLiteral("backup-daily")));
  EXPECT_EQ(folder_->ErrorCode(), 0x80070002u);
  EXPECT_FALSE(folder_->ErrorMessage().isEmpty());
}

TEST_F(TaskService, AccountsAndPasswords) {
  auto task = scheduler_->NewTask();
  task->SetLogonType(ltToken);
  // With a token logon the account and password passed in are both dropped: neither may appear in
  // the file.
  EXPECT_EQ(folder_->RegisterTask(QStringLiteral("token"), *task, QStringLiteral("someone"),
                                  QStringLiteral("secret-word")),
            0);
  const QByteArray stored = ReadWholeFile(TaskFile("token"));
  EXPECT_FALSE(stored.contains("someone"));
  EXPECT_FALSE(stored.contains("secret-word"));

  // With a password logon the user's own account is accepted and recorded, while the password
  // still stays out of the file.
  task->SetLogonType(ltPassword);
  const int mine =
      folder_->RegisterTask(QStringLiteral("mine"), *task, GetLogonUserName(), QStringLiteral("secret-word"));
  // The index is checked before use because "token" is listed too, so the position of "mine" is
  // not assumed.
  ASSERT_GE(mine, 0);
  EXPECT_EQ(folder_->Tasks(mine)->Definition().UserId(), GetLogonUserName());
  EXPECT_FALSE(ReadWholeFile(TaskFile("mine")).contains("secret-word"));

  // Another account is refused before anything is written, which is why no file may exist
  // afterwards.
  EXPECT_EQ(folder_->RegisterTask(QStringLiteral("theirs"), *task, QStringLiteral("nobody-else"), {}), -1);
  EXPECT_EQ(folder_->ErrorCode(), 0x80070534u);
  EXPECT_FALSE(FileExists(TaskFile("theirs")));
}

TEST_F(TaskService, FoldersAndPaths) {
  EXPECT_EQ(folder_->CreateFolder(QStringLiteral("Vaultkeep")), 0) << folder_->ErrorMessage().toStdString();
  ASSERT_EQ(folder_->IndexOfFolder(QStringLiteral("VAULTKEEP")), 0);
  EXPECT_EQ(folder_->Folders(0)->Path(), QStringLiteral("\\Vaultkeep"));
  EXPECT_EQ(folder_->CreateFolder(QStringLiteral("..")), -1);
  EXPECT_EQ(folder_->ErrorCode(), 0x8007007Bu);

  EXPECT_EQ(scheduler_->SetPath(QStringLiteral("\\Vaultkeep")), 0);
  ASSERT_NE(scheduler_->TaskFolder(), nullptr);
  EXPECT_EQ(scheduler_->TaskFolder()->FolderName(), QStringLiteral("Vaultkeep"));
  EXPECT_EQ(scheduler_->TaskFolder()->RegisterTask(QStringLiteral("a/b"), *scheduler_->NewTask(), {}, {}), -1);
  EXPECT_EQ(scheduler_->TaskFolder()->ErrorCode(), 0x8007007Bu);

  // SetPath returns a signed int, so the cast is needed to compare it with a code above
  // 0x7FFFFFFF. A failed call also leaves no current folder, and a valid path must be set before
  // TaskFolder() can be used again.
  EXPECT_EQ(uint32_t(scheduler_->SetPath(QStringLiteral("\\Nowhere"))), 0x80070002u);
  EXPECT_EQ(scheduler_->TaskFolder(), nullptr);
  EXPECT_EQ(uint32_t(scheduler_->SetPath(QStringLiteral("\\..\\etc"))), 0x8007007Bu);
  EXPECT_EQ(scheduler_->SetPath(QStringLiteral("\\")), 0);
  EXPECT_TRUE(scheduler_->TaskFolder()->DeleteFolder(QStringLiteral("vaultkeep")));
  EXPECT_EQ(scheduler_->TaskFolder()->FolderCount(), 0);
}

TEST_F(TaskService, ADamagedTaskIsListedAsUnknown) {
  dir_.write(QStringLiteral("config/vaultkeep/scheduler/tasks/broken.xml"), "<Task");
  // The file was written past the service, so the list has to be reloaded before it can show up.
  ASSERT_EQ(folder_->Refresh(), 0);
  ASSERT_EQ(folder_->TaskCount(), 1);
  EXPECT_EQ(folder_->Tasks(0)->Status(), tsUnknown);
  EXPECT_TRUE(folder_->DeleteTask(QStringLiteral("broken")));
  EXPECT_EQ(folder_->TaskCount(), 0);
}

TEST_F(TaskService, AnUnusableStoreIsAServiceNotRunning) {
  // A regular file stands where a directory is needed, so nothing can be created below it and the
  // connection has to fail.
  const QString file = dir_.write(QStringLiteral("plain-file"), "x");
  env_.set("XDG_CONFIG_HOME", file.toUtf8());
  env_.set("XDG_STATE_HOME", file.toUtf8());
  std::unique_ptr<TWinTaskScheduler> scheduler;
  EXPECT_EQ(ConnectTaskScheduler(scheduler), SCHED_E_SERVICE_NOT_RUNNING);
  EXPECT_FALSE(scheduler);
}

TEST_F(TaskService, NextRunFollowsTheClockAndTheEnabledFlag) {
  SetClock([] { return EncodeDateTime(2030, 5, 6, 12, 0, 0, 0); });
  auto task = scheduler_->NewTask();
  task->NewTrigger(ttDaily)->SetStartTime(EncodeDateTime(2030, 5, 1, 8, 30, 0, 0));
  ASSERT_EQ(folder_->RegisterTask(QStringLiteral("daily"), *task, {}, {}), 0);
  TWinRegisteredTask* registered = folder_->Tasks(0);
  // The clock stands at noon on 6 May and the trigger fires at 08:30, so that day's run has passed
  // and the next one is 7 May at 08:30.
  EXPECT_EQ(registered->NextRunTime(), EncodeDateTime(2030, 5, 7, 8, 30, 0, 0));
  registered->SetEnabled(false);
  EXPECT_EQ(registered->NextRunTime(), 0);
  // Takes the fixed time away again so that it does not carry over into later tests.
  SetClock({});
}
