// The scheduled backup as a user makes it: the program as its own process on
// a private display, driven with the mouse and keyboard through the window
// system (xdotool). The backup page's "Task Scheduler", the name and the
// wizard's pages to "Done", while a file system is mounted and unmounted
// between the steps (the backup page's pane reads the scheduler again on
// every mount); then the timer of a systemd user manager of the test's own
// starts the backup, and the scheduler page shows its result. The same
// page imports a task file and edits a task's schedule.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdlib>
#include <memory>
#include <optional>

#include "sched_tasks/sched_task_kinds.h"
#include "sched_tasks/sched_wizard.h"
#include "desktop_ui/window_session.h"
#include "foundation/date_time.h"
#include "run/run_result.h"
#include "scheduler/task_service.h"
#include "scheduler/task_store.h"
#include "scheduler/win_task.h"
#include "support/fat_disk.h"
#include "support/user_manager.h"
#include "support/xvfb.h"
#include "task/task_test_files.h"

namespace {

constexpr char kMain[] = "Vaultkeep - Control Panel";
constexpr char kWizard[] = "Scheduled Task Wizard";
// The page bar at the main window's left, which keeps its width whatever
// the window's size; the pages lie right of it.
constexpr int kPageBar = 120;
// The program's clock runs this far ahead of the manager's: the wizard's
// first schedule (daily, from the minute it opened) comes due this much
// later for the timer, time enough for the steps.
constexpr char kProgramZone[] = "TZ=VKT-0:04";

class SchedWindow : public TWindowSession {
 protected:
  void SetUp() override {
    TWindowSession::SetUp();
    if (HasFatalFailure()) return;
    if (const QString missing = TUserManager::Unavailable(); !missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    ASSERT_TRUE(QFile::exists("/usr/bin/xdotool")) << "xdotool is needed (scripts/setup installs it)";
    QDir().mkpath(Shots());
    manager_ = std::make_unique<TUserManager>(home_.file("um"));
    ASSERT_EQ(manager_->Error(), QString());
    // The program lives in the manager's home, as a user's does.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "VK_SCHED_BACKEND"})
      envOverrides_.push_back(QByteArray(name) + '=' + qgetenv(name));
    envOverrides_.push_back(kProgramZone);
    userHome_ = QString::fromUtf8(qgetenv("HOME"));
    ASSERT_EQ(ConnectTaskScheduler(scheduler_), 0);
  }
  void TearDown() override {
    TWindowSession::TearDown();
    // The waker goes before the manager that runs it.
    if (scheduler_ && scheduler_->Refresh() == 0) {
      TWinTaskFolder* folder = scheduler_->TaskFolder();
      while (folder && folder->TaskCount() > 0 && folder->DeleteTask(folder->Tasks(0)->TaskName())) {
      }
    }
  }

  // A backup task of src in the user's task folder, listed as the backup page's current task.
  QString WriteTask() {
    home_.write("um/home/src/a.txt", "hello");
    const QString task =
        WriteTaskText(home_, "um/home/Documents/Small.buj",
                      "[Global]\nDestination=" + home_.file("um/home/dest") + "\nDestMode=2\nCompress=0\nDirCount=1\n"
                      "[Dir000]\nSource=" + home_.file("um/home/src") + "\nBackupMode=1\n");
    home_.write("um/home/.config/vaultkeep/vaultkeep.ini",
                Utf16LeFile("[Config]\nShowNotifications=0\n[MyBackup]\nCount=1\nTask0=" + task + "\n"));
    return task;
  }
  // Mounts a file system, or unmounts the one mounted: the backup page's
  // pane redraws, which reads the scheduler's folder again.
  void Remount() {
    if (disk_) {
      disk_.reset();
    } else {
      disk_.emplace(fatDir_);
      ASSERT_TRUE(disk_->Mounted());
    }
    // The mount table's change reaches the program's event loop.
    usleep(1500000);
  }
  // The wizard's bottom row: "Back", "Next" (or "Done"), "Cancel".
  std::vector<QRect> WizardRow(const QString& shot) { return WaitRow(kWizard, Count(3), shot); }
  std::vector<TStoredTask> Stored() const { return scheduler_->Store().Tasks(QStringLiteral("\\")); }
  // Gives the main window the keyboard (without a window manager the
  // closed dialogs leave it nowhere): a click on its page title.
  void FocusMain() {
    const std::optional<TXWindow> main = Window(kMain);
    ASSERT_TRUE(main.has_value()) << WindowList().toStdString();
    Click(QRect(main->Rect.topLeft() + QPoint(80, 20), QSize(16, 16)));
  }
  // How many pixels differ between the saved pictures A and B.
  int Differing(const QString& a, const QString& b) const {
    const QImage one(Shots() + u'/' + a + QStringLiteral(".png")), two(Shots() + u'/' + b + QStringLiteral(".png"));
    if (one.size() != two.size()) return one.width() * one.height();
    int n = 0;
    for (int y = 0; y < one.height(); ++y)
      for (int x = 0; x < one.width(); ++x) n += one.pixel(x, y) != two.pixel(x, y);
    return n;
  }
  // How many pixels of the saved picture Shot (in Area) have Color, or nearly.
  int MarkPixels(const QString& shot, QColor color, const QRect& area = {}) const {
    const QImage image(Shots() + u'/' + shot + QStringLiteral(".png"));
    const QRect in = area.isNull() ? image.rect() : area & image.rect();
    int n = 0;
    for (int y = in.top(); y <= in.bottom(); ++y)
      for (int x = in.left(); x <= in.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        n += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 48;
      }
    return n;
  }

  // The lower half of the main window's page (window coordinates), its left
  // half with LeftHalf, above Bottom (0: the window's bottom edge); empty
  // while the window is not shown.
  QRect LowerPage(bool leftHalf, int bottom = 0) const {
    std::optional<TXWindow> main;
    if (!WaitUntil([&] { return (main = Window(kMain)).has_value(); })) return {};
    const QSize size = main->Rect.size();
    return QRect(QPoint(kPageBar, size.height() / 2),
                 QPoint((leftHalf ? size.width() / 2 : size.width()) - 6, (bottom ? bottom : size.height()) - 1));
  }
  // The row of Count buttons lowest in Area of the main window; with none
  // after the deadline, what the window showed instead is saved to look at.
  std::vector<QRect> MainRow(size_t count, const QRect& area, const QString& shot) {
    const std::vector<QRect> row =
        area.isEmpty() ? std::vector<QRect>() : WaitRow(kMain, Count(count), shot, false, {}, area);
    if (row.empty() && Window(kMain)) Buttons(*Window(kMain), false, shot + QStringLiteral("-instead"));
    return row;
  }
  // The backup page's lowest row of buttons below the list of tasks, left of
  // the pane (which takes the window's right half): "Edit time schedule",
  // "Task Scheduler".
  std::vector<QRect> BackupPageRow(const QString& shot) { return MainRow(2, LowerPage(true), shot); }
  // The scheduler page's lowest row of buttons inside the page's frame:
  // "Delete scheduled task", run, "Export", "Import"; Top: the row above
  // ("New backup as scheduled task", "Edit scheduled task").
  std::vector<QRect> PageRow(bool top, const QString& shot) {
    const std::vector<QRect> lower = MainRow(4, LowerPage(false), shot);
    if (!top || lower.empty()) return lower;
    const QPoint origin = Window(kMain) ? Window(kMain)->Rect.topLeft() : QPoint();
    return MainRow(2, LowerPage(false, lower.front().top() - origin.y() - 1), shot);
  }
  // Through the wizard's three pages to "Done", the pane redrawn before
  // every click; Between runs on each page after its picture.
  void ThroughTheWizard(const QString& prefix, const std::function<void(const TXWindow&, int)>& between = {}) {
    int page = 0;
    for (const char* name : {"-program", "-schedule", "-account"}) {
      const std::vector<QRect> row = WizardRow(prefix + QLatin1String(name));
      ASSERT_EQ(row.size(), 3u) << name << WindowList().toStdString();
      if (between) between(*Window(kWizard), page++);
      Remount();
      Click(row[1]);
    }
    ASSERT_TRUE(WaitUntil([&] { return !Window(kWizard); })) << WindowList().toStdString();
  }
  std::unique_ptr<TUserManager> manager_;
  std::unique_ptr<TWinTaskScheduler> scheduler_;
  QString userHome_;
  TTempDir fatDir_;
  std::optional<TFatDisk> disk_;
};

TEST_F(SchedWindow, TheBackupPagesSchedulerMakesATaskTheTimerRuns) {
  WriteTask();
  const pid_t pid = Start({});
  // The backup page's lowest row of buttons: "Edit time schedule", "Task Scheduler".
  const std::vector<QRect> pageRow = BackupPageRow("sched-window-main");
  ASSERT_EQ(pageRow.size(), 2u) << WindowList().toStdString() << Err(0).toStdString();
  Click(pageRow[1]);
  // The name of the new task: typed over the proposed one, then OK.
  const std::vector<QRect> nameRow = WaitRow("Backup", Count(2), "sched-window-name");
  ASSERT_EQ(nameRow.size(), 2u) << WindowList().toStdString();
  ASSERT_EQ(XKeys(display_, {"ctrl+a"}).toStdString(), "");
  ASSERT_EQ(XType(display_, "Soon").toStdString(), "");
  Remount();
  Click(nameRow[0]);
  // The wizard's pages: the program, the schedule (daily from now), the
  // account; the pane redraws between them.
  ThroughTheWizard(QStringLiteral("sched-window"));
  EXPECT_EQ(WaitExit(pid, 2000), -1) << "the program ended: " << Err(0).toStdString();
  ASSERT_EQ(Stored().size(), 1u) << Err(0).toStdString();
  EXPECT_EQ(Stored()[0].Name, QStringLiteral("Soon"));
  // The store holds the task before its timer is enabled, in the same request.
  EXPECT_TRUE(WaitUntil([] { return TUserManager::Timers().contains("vaultkeep-sched.timer"); }, 120000))
      << TUserManager::Timers().toStdString();

  // The manager's timer starts the backup.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const TTaskRunState s = scheduler_->Store().RunState(QStringLiteral("\\"), QStringLiteral("Soon"));
        return !s.LastRunTime.isEmpty() && s.Pid == 0;
      },
      300000))
      << TUserManager::Timers().toStdString();
  EXPECT_EQ(scheduler_->Store().RunState(QStringLiteral("\\"), QStringLiteral("Soon")).LastResult, int(ecSuccess));
  EXPECT_EQ(ReadWholeFile(home_.file("um/home/dest/a.txt")), QByteArray("hello"));
  // The scheduler page, which Done showed, reloads with F5: the run's time
  // in place of "Not yet run", and its green mark.
  Buttons(*Window(kMain), false, "sched-window-registered");
  FocusMain();
  ASSERT_EQ(XKeys(display_, {"F5"}).toStdString(), "");
  usleep(1500000);
  Buttons(*Window(kMain), false, "sched-window-result");
  EXPECT_GT(Differing("sched-window-registered", "sched-window-result"), 50);
  // The mark at the end of the first row's name column, in the list's first row.
  const QRect firstRow(kPageBar, 100, Window(kMain)->Rect.width() - kPageBar, 40);
  EXPECT_GT(MarkPixels("sched-window-result", QColor(0x20, 0xA0, 0x30), firstRow), 10);
  EXPECT_EQ(MarkPixels("sched-window-result", QColor(0xD0, 0x20, 0x20), firstRow), 0);
  EXPECT_EQ(WaitExit(pid, 1000), -1) << Err(0).toStdString();
}

// A task file from elsewhere (weekly on Mondays at 21:15) imported on the
// scheduler page, then edited there to run daily: each through the page's
// buttons, the file window, the name and the wizard's pages, the pane
// redrawn between the steps; the store holds what the windows said.
TEST_F(SchedWindow, TheSchedulerPageImportsATaskFileAndEditsItsSchedule) {
  const QString task = WriteTask();
  TWinTask exported;
  PrepareNewTask(exported, paBackup, QuoteTaskItem(task), {}, home_.file("um/home/Documents"), QStringLiteral(VK_PROGRAM),
                 Now());
  TWinTaskTrigger* weekly = exported.NewTrigger(ttWeekly);
  weekly->SetStartTime(EncodeDateTime(2026, 3, 2, 21, 15, 0, 0));
  weekly->SetDaysOfWeek(2);
  weekly->SetWeeksInterval(1);
  const QString file = home_.file("um/home/Documents/Exported.xml");
  home_.write("um/home/Documents/Exported.xml", exported.XmlText().toUtf8());

  const pid_t pid = Start({});
  ASSERT_EQ(BackupPageRow("sched-window-import-main").size(), 2u)
      << WindowList().toStdString() << Err(0).toStdString();
  FocusMain();
  ASSERT_EQ(XKeys(display_, {"ctrl+p"}).toStdString(), "");
  const std::vector<QRect> lower = PageRow(false, "sched-window-import-page");
  ASSERT_EQ(lower.size(), 4u) << WindowList().toStdString();
  Click(lower[3]);
  // The file window: its name typed, then Enter.
  ASSERT_TRUE(WaitUntil([&] { return Window("Import Scheduled Task").has_value(); })) << WindowList().toStdString();
  usleep(500000);
  // A click on its margin gives it the keyboard, wherever the pointer was.
  Click(QRect(Window("Import Scheduled Task")->Rect.topLeft() + QPoint(2, 2), QSize(2, 2)));
  ASSERT_EQ(XType(display_, file).toStdString(), "");
  ASSERT_EQ(XKeys(display_, {"Return"}).toStdString(), "");
  const std::vector<QRect> nameRow = WaitRow("Backup", Count(2), "sched-window-import-name");
  ASSERT_EQ(nameRow.size(), 2u) << WindowList().toStdString();
  ASSERT_EQ(XKeys(display_, {"ctrl+a"}).toStdString(), "");
  ASSERT_EQ(XType(display_, "Imported").toStdString(), "");
  Remount();
  Click(nameRow[0]);
  ThroughTheWizard(QStringLiteral("sched-window-import"));
  EXPECT_EQ(WaitExit(pid, 2000), -1) << "the program ended: " << Err(0).toStdString();
  ASSERT_EQ(Stored().size(), 1u) << Err(0).toStdString();
  const TStoredTask imported = Stored()[0];
  EXPECT_EQ(imported.Name, QStringLiteral("Imported"));
  EXPECT_EQ(imported.Definition.Triggers, exported.Definition().Triggers);
  ASSERT_EQ(imported.Definition.Actions.size(), 1u);
  EXPECT_EQ(imported.Definition.Actions[0].Path, exported.Definition().Actions[0].Path);
  // The program page wrote the command again: the same task file, whole.
  EXPECT_TRUE(imported.Definition.Actions[0].Arguments.startsWith(task + u' '))
      << imported.Definition.Actions[0].Arguments.toStdString();
  // The store holds the task before its timer is enabled, in the same request.
  EXPECT_TRUE(WaitUntil([] { return TUserManager::Timers().contains("vaultkeep-sched.timer"); }, 120000))
      << TUserManager::Timers().toStdString();

  // Its row picked, "Edit scheduled task", and on the schedule page "Daily".
  const std::optional<TXWindow> main = Window(kMain);
  ASSERT_TRUE(main.has_value());
  Click(QRect(main->Rect.topLeft() + QPoint(150, 116), QSize(16, 16)));
  const std::vector<QRect> upper = PageRow(true, "sched-window-edit-page");
  ASSERT_EQ(upper.size(), 2u) << WindowList().toStdString();
  Remount();
  Click(upper[1]);
  ThroughTheWizard(QStringLiteral("sched-window-edit"), [&](const TXWindow& wizard, int page) {
    // The first of the cycles at the left of the schedule page.
    if (page == 1) Click(QRect(wizard.Rect.topLeft() + QPoint(32, 79), QSize(16, 16)));
  });
  EXPECT_EQ(WaitExit(pid, 2000), -1) << "the program ended: " << Err(0).toStdString();
  ASSERT_EQ(Stored().size(), 1u);
  const TTaskDefinition edited = Stored()[0].Definition;
  ASSERT_EQ(edited.Triggers.size(), 1u);
  EXPECT_EQ(edited.Triggers[0].Type, kTriggerDaily);
  EXPECT_TRUE(edited.Triggers[0].StartBoundary.startsWith(QStringLiteral("2026-03-02T21:15")))
      << edited.Triggers[0].StartBoundary.toStdString();
  EXPECT_EQ(edited.Actions, imported.Definition.Actions);
  Buttons(*Window(kMain), false, "sched-window-edited");
  EXPECT_EQ(WaitExit(pid, 1000), -1) << Err(0).toStdString();
}

// The program alone in its folder, without the scheduler's program beside
// it: the page warns, and Done in the wizard is refused with that message;
// nothing is registered and no waker installed.
TEST_F(SchedWindow, WithoutTheSchedulersProgramNoTaskIsRegistered) {
  WriteTask();
  const QString lone = home_.file("lone/vaultkeep");
  QDir().mkpath(home_.file("lone"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VK_PROGRAM), lone));
  ASSERT_TRUE(QFile::setPermissions(lone, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  program_ = lone;
  const pid_t pid = Start({});
  const std::vector<QRect> pageRow = BackupPageRow("sched-window-lone-main");
  ASSERT_EQ(pageRow.size(), 2u) << WindowList().toStdString() << Err(0).toStdString();
  Click(pageRow[1]);
  const std::vector<QRect> nameRow = WaitRow("Backup", Count(2), "sched-window-lone-name");
  ASSERT_EQ(nameRow.size(), 2u) << WindowList().toStdString();
  Click(nameRow[0]);
  for (const char* page : {"sched-window-lone-program", "sched-window-lone-schedule", "sched-window-lone-account"}) {
    const std::vector<QRect> row = WizardRow(page);
    ASSERT_EQ(row.size(), 3u) << page << WindowList().toStdString();
    Click(row[1]);
  }
  // The error window, closed with its one button.
  const std::vector<QRect> error = WaitRow("Error", Count(1), "sched-window-lone-refused");
  ASSERT_EQ(error.size(), 1u) << WindowList().toStdString();
  Click(error[0]);
  EXPECT_TRUE(Stored().empty());
  EXPECT_FALSE(TUserManager::Timers().contains("vaultkeep-sched.timer")) << TUserManager::Timers().toStdString();
  // The scheduler page (Ctrl+P) carries the warning in red.
  ASSERT_TRUE(WaitUntil([&] { return !Window("Error") && !Window(kWizard); })) << WindowList().toStdString();
  FocusMain();
  ASSERT_EQ(XKeys(display_, {"ctrl+p"}).toStdString(), "");
  usleep(1500000);
  Buttons(*Window(kMain), false, "sched-window-lone-page");
  EXPECT_GT(MarkPixels("sched-window-lone-page", QColor(0xA0, 0, 0)), 50);
  EXPECT_EQ(WaitExit(pid, 1000), -1) << Err(0).toStdString();
}

}  // namespace
