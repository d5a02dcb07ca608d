// A scheduled backup from end to end: the main window's backup page makes a
// one-time scheduled task through the wizard, a systemd user manager of the
// test's own fires it, the program runs the backup without a display, and
// the scheduler page shows the result; an invalid task file gives its exit
// code on the next firing, and the last task takes the waker with it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/main_form.h"
#include "sched_tasks/ui/sched_task_view.h"
#include "sched_tasks/ui/program_scheduler.h"
#include "sched_tasks/ui/scheduler_page.h"
#include "sched_tasks/ui/task_schedule_dialog.h"
#include "platform/known_folders.h"
#include "platform/posix_file.h"
#include "run/run_result.h"
#include "scheduler/task_service.h"
#include "scheduler/task_store.h"
#include "scheduler/wakers.h"
#include "support/answering_prompter.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "support/user_manager.h"
#include "task/task_test_files.h"
#include "widgets/kt_buttons.h"
#include "widgets/widget_test_support.h"

namespace {

constexpr int kOneTimeCycle = 3;  // the wizard's "Once" and its pickers

// The next whole minute at least LeadSecs away: time enough to register.
QDateTime NextMinute(int leadSecs) {
  const QDateTime t = QDateTime::currentDateTime().addSecs(leadSecs);
  return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute())).addSecs(60);
}

// Steps the wizard shown as W through its pages with one schedule: once, at Due.
void ScheduleOnceAt(QWidget* w, const QDateTime& due) {
  auto* d = static_cast<TTaskScheduleDialog*>(w);
  if (d->pcMain->currentWidget() == d->tsProgram) d->btnNext->click();
  if (d->pcMain->currentWidget() != d->tsSchedule) {
    ADD_FAILURE() << "the program page kept the wizard";
    d->btnCancel->click();
    return;
  }
  d->cycleGroup->button(kOneTimeCycle)->click();
  d->datePickers[kOneTimeCycle]->setDate(due.date());
  d->timePickers[kOneTimeCycle]->setTime(due.time());
  d->btnNext->click();  // the account
  d->btnNext->click();  // done
}

class SchedEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const QString missing = TUserManager::Unavailable(); !missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    EnsureWidgetApplication();
    manager_ = std::make_unique<TUserManager>(dir_.path());
    ASSERT_EQ(manager_->Error(), QString());
    // The task folder is the one the scheduled program finds by itself.
    folders_ = std::make_unique<TProgramFolders>(dir_.file(QStringLiteral("ini/")),
                                                 dir_.file(QStringLiteral("ini/vaultkeep.log")),
                                                 dir_.file(QStringLiteral("temp/")), GetDocumentsDir() + QStringLiteral("/Vaultkeep/"));
    ASSERT_EQ(TaskFolder, dir_.file(QStringLiteral("home/Documents/Vaultkeep/")));
    ASSERT_EQ(ConnectTaskScheduler(scheduler_), 0);
  }
  void TearDown() override {
    // The store's waker goes before the manager that runs it.
    if (scheduler_ && scheduler_->Refresh() == 0) {
      if (TWinTaskFolder* folder = scheduler_->TaskFolder(); folder && folder->IndexOfTask(kName) >= 0)
        folder->DeleteTask(kName);
    }
  }

  // Waits until the task has run at Due or later and that run ended.
  bool AwaitRunAt(const QDateTime& due) {
    const int untilDue = std::max(int(QDateTime::currentDateTime().msecsTo(due)), 0);
    return QTest::qWaitFor(
        [&] {
          const TTaskRunState s = scheduler_->Store().RunState(QStringLiteral("\\"), kName);
          return s.Pid == 0 && QDateTime::fromString(s.LastRunTime, Qt::ISODate) >= due;
        },
        untilDue + 180000);
  }
  int32_t LastResult() const { return scheduler_->Store().RunState(QStringLiteral("\\"), kName).LastResult; }

  const QString kName = QStringLiteral("Soon");
  TTempDir dir_;
  std::unique_ptr<TUserManager> manager_;
  std::unique_ptr<TProgramFolders> folders_;
  std::unique_ptr<TWinTaskScheduler> scheduler_;
};

}  // namespace

TEST_F(SchedEndToEnd, ABackupPageTaskRunsByTheTimerAndItsWakerGoesWithIt) {
  dir_.write(QStringLiteral("src/a.txt"), "hello");
  const QString taskFile =
      WriteTaskText(dir_, QStringLiteral("home/Documents/Vaultkeep/Small.buj"),
                    "[Global]\nDestination=" + dir_.file(QStringLiteral("dest")) +
                        "\nDestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" + dir_.file(QStringLiteral("src")) +
                        "\nBackupMode=1\n");

  TTaskScheduleDialog wizard;
  TSchedConnection connection(scheduler_.get());
  wizard.InitTaskScheduler(&connection);
  wizard.ProgramPath = QStringLiteral(VK_PROGRAM);
  TAnsweringPrompter prompts;
  TMainState state;
  TTestStart startParts{state};
  startParts.prompts = &prompts;
  TBuMainForm form(state);
  TProgramScheduler programScheduler(connection, [&wizard]() -> TTaskScheduleDialog& { return wizard; });
  form.SetScheduler(&programScheduler);
  auto* page = form.findChild<TSchedulerPage*>(QStringLiteral("SchedPage"));
  ASSERT_NE(page, nullptr);
  page->ProgramFile = QStringLiteral(VK_PROGRAM);
  form.show();
  form.ShowTask(taskFile);
  auto* list = page->findChild<QTreeWidget*>(QStringLiteral("lvTasks"));

  // "Task Scheduler" of the backup page: the wizard names the task and
  // schedules it once, at the next whole minute.
  QDateTime due = NextMinute(45);
  OnNextModal(QStringLiteral("InputTextDialog"), [&](QWidget* w) {
    w->findChild<QComboBox*>(QStringLiteral("TextFeld"))->setEditText(kName);
    OnNextModal(QStringLiteral("TaskScheduleDialog"), [&](QWidget* d) { ScheduleOnceAt(d, due); });
    w->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  form.findChild<QAbstractButton*>(QStringLiteral("bbBuScheduler"))->click();
  ASSERT_LT(QDateTime::currentDateTime(), due) << "registered too late for its minute";
  ASSERT_EQ(form.findChild<QStackedWidget*>(QStringLiteral("pcMain"))->currentWidget()->objectName(),
            QStringLiteral("tsScheduler"));
  ASSERT_NE(list->currentItem(), nullptr);
  EXPECT_EQ(list->currentItem()->text(0), kName);
  EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("edBuTask"))->text(), QStringLiteral("Small.buj"));
  EXPECT_EQ(list->currentItem()->text(1), QStringLiteral("Not yet run"));
  // The store holds the task before its timer is enabled, in the same request.
  EXPECT_TRUE(QTest::qWaitFor([] { return TUserManager::Timers().contains("vaultkeep-sched.timer"); }, 120000))
      << TUserManager::Timers().toStdString();

  // The timer fires; the program backs up without a display.
  QByteArray environment;
  RunShell(QStringLiteral("systemctl --user show-environment"), &environment);
  EXPECT_FALSE(environment.contains("DISPLAY=") || environment.contains("QT_QPA_PLATFORM="))
      << environment.toStdString();
  ASSERT_TRUE(AwaitRunAt(due)) << TUserManager::Timers().toStdString();
  EXPECT_EQ(LastResult(), int(ecSuccess));
  EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("dest/a.txt"))), QByteArray("hello"));
  page->findChild<QAction*>(QStringLiteral("pmiUpdateSched"))->trigger();
  ASSERT_NE(list->currentItem(), nullptr);
  EXPECT_EQ(list->currentItem()->text(0), kName);
  EXPECT_NE(list->currentItem()->text(1), QStringLiteral("Not yet run"));
  EXPECT_EQ(list->currentItem()->data(0, kSchedResultRole).toInt(), int(ecSuccess));

  // The task file no longer holds a task: the next firing records "invalid
  // task". The wizard moves the schedule to the next minute.
  dir_.write(QStringLiteral("home/Documents/Vaultkeep/Small.buj"), Utf16LeFile(QStringLiteral("[Global]\nDestination=\n")));
  due = NextMinute(45);
  OnNextModal(QStringLiteral("TaskScheduleDialog"), [&](QWidget* d) { ScheduleOnceAt(d, due); });
  page->findChild<QAbstractButton*>(QStringLiteral("btnEditSched"))->click();
  ASSERT_LT(QDateTime::currentDateTime(), due) << "registered too late for its minute";
  ASSERT_TRUE(AwaitRunAt(due)) << TUserManager::Timers().toStdString();
  EXPECT_EQ(LastResult(), int(ecInvalidTask));
  QTest::keyClick(&form, Qt::Key_F5);
  ASSERT_NE(list->currentItem(), nullptr);
  EXPECT_EQ(list->currentItem()->data(0, kSchedResultRole).toInt(), int(ecInvalidTask));
  SaveScreenshot(&form, QStringLiteral("sched_end_to_end_invalid"));

  // Deleting the last task from the page removes the waker.
  ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btCenter"));
  page->findChild<QAbstractButton*>(QStringLiteral("btnDelSched"))->click();
  EXPECT_EQ(list->topLevelItemCount(), 0);
  EXPECT_EQ(scheduler_->TaskFolder()->IndexOfTask(kName), -1);
  EXPECT_FALSE(TUserManager::Timers().contains("vaultkeep-sched.timer")) << TUserManager::Timers().toStdString();
  EXPECT_FALSE(FileExists(dir_.file(QStringLiteral("home/.config/systemd/user/vaultkeep-sched.timer"))));
  EXPECT_FALSE(FileExists(dir_.file(QStringLiteral("home/.config/systemd/user/vaultkeep-sched.service"))));
  EXPECT_FALSE(FileExists(LogonAutostartFile()));
  EXPECT_EQ(prompts.errors, QStringList());
}
