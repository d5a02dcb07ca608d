// The pages of the main window: the page buttons with their titles and help
// topics, the schedule slot stored when its page is left, the Task Scheduler
// that cannot be used, the page keys, and the scaling to the monitor.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "desktop/main_pages.h"
#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "sched_tasks/sched_task_kinds.h"
#include "scheduler/task_service.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/main_form.h"
#include "engine/core/prompter.h"
#include "foundation/program_identity.h"
#include "program/program_ini.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// Answers nothing; keeps the errors it was asked to show.
class TErrorRecorder : public THeadlessPrompter {
 public:
  void ShowError(const QString& text, int) override { errors << text; }
  QStringList errors;
};

class PageSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    programDir_ = ProgramDir;
    ProgramDir = tmp_.path() + "/prog/";
    tmp_.write("prog/vke-help/index.html", "<html/>");
    for (const char* page : {"vk-panel.html", "vk-auto.html", "vk-sched.html"})
      tmp_.write(QString("prog/vke-help/") + page, "<html/>");
    SetHelpOpener([this](const QString& url) {
      opened << url.mid(url.lastIndexOf('/') + 1);
      return 0;
    });
    savedTaskFolder_ = TaskFolder;
    TaskFolder = tmp_.path() + "/tasks/";
    tmp_.write("tasks/some.buj", "[Global]\n");
    startParts.prompts = &prompts;
    form = std::make_unique<TBuMainForm>(state);
    form->BackupPage->ChooseFiles = [](const QString&, const QString&) { return QStringList(); };
    form->show();
  }
  void TearDown() override {
    form.reset();
    TaskFolder = savedTaskFolder_;
    SetHelpOpener({});
    ProgramDir = programDir_;
  }
  template <class T>
  T* Child(const char* name) {
    return form->findChild<T*>(QString::fromLatin1(name));
  }
  QString ActivePage() { return Child<QStackedWidget>("pcMain")->currentWidget()->objectName(); }
  QString Title() { return Child<QLabel>("laTitle")->text(); }
  QAction* HelpItem() { return Child<QAction>("pmiHelpContext"); }
  bool Down(const char* button) { return Child<QToolButton>(button)->isChecked(); }

  TTempDir tmp_;
  QString programDir_, savedTaskFolder_;
  QStringList opened;
  TErrorRecorder prompts;
  TMainState state;
  TTestStart startParts{state};
  std::unique_ptr<TBuMainForm> form;
};

// Each page button shows its page with its title; the help item names the
// page and opens its topic.
TEST_F(PageSwitch, EachButtonShowsItsPageTitleAndHelpTopic) {
  struct Row {
    const char* button;
    const char* page;
    const char* title;
    const char* helpCaption;
    const char* topic;
  };
  const Row rows[] = {
      {"sbAuto", "tsAutoBackup", "Backup schedules (Automatic backups)", "Backup schedules", "vk-auto.html"},
      {"sbTools", "tsTools", "Restore files", "Restore files", "vk-panel.html#rest"},
      {"sbBackup", "tsBackup", "Data backups", "Data backups", "vk-panel.html"},
  };
  EXPECT_EQ(HelpItem()->text(), "Data backups");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button);
    QTest::mouseClick(Child<QToolButton>(row.button), Qt::LeftButton);
    EXPECT_EQ(ActivePage(), row.page);
    EXPECT_TRUE(Down(row.button));
    EXPECT_EQ(Title(), row.title);
    EXPECT_EQ(HelpItem()->text(), row.helpCaption);
    opened.clear();
    HelpItem()->trigger();
    EXPECT_EQ(opened, QStringList{row.topic});
  }
  // The tools page keeps its sub-page; the menu's sub-pages set their topics.
  form->ShowToolsPage(tkCleanup);
  EXPECT_EQ(Title(), "Delete files");
  form->sbBackupClick();
  form->ShowToolsPage(-1);
  EXPECT_EQ(Title(), "Delete files");
  opened.clear();
  QTest::keyClick(form.get(), Qt::Key_F1);
  EXPECT_EQ(opened, QStringList{"vk-panel.html#cleanup"});
  form->ShowToolsPage(tkVerify);
  EXPECT_EQ(HelpItem()->data().toInt(), 4);
  EXPECT_EQ(HelpTopicPage(4), "vk-panel.html#verify");
  EXPECT_EQ(HelpTopicPage(2), "vk-sched.html");
  EXPECT_EQ(HelpTopicPage(7), "vk-panel.html");
  EXPECT_TRUE(prompts.errors.isEmpty());
}

// Leaving the schedule page through SetMainPage stores the slot being
// edited; the tools page is shown directly and leaves it alone.
TEST_F(PageSwitch, LeavingTheSchedulePageStoresTheSlotUnlessForTheTools) {
  QList<int> stored, shown;
  form->StoreAutoTask = [&](int slot) { stored << slot; };
  form->ShowAutoTask = [&](int slot) { shown << slot; };
  form->AutoTaskIndexOf = [](const QString& task) { return task == "/t/B.buj" ? 3 : -1; };

  form->ShowAutoBackups(-1);  // a negative index is the first slot
  EXPECT_EQ(form->AutoTaskNr, 0);
  form->ShowAutoBackups(5);  // the page already shown: nothing stored
  EXPECT_EQ(form->AutoTaskNr, 5);
  EXPECT_TRUE(stored.isEmpty());
  form->ShowToolsPage(-1);
  EXPECT_TRUE(stored.isEmpty());
  EXPECT_EQ(form->AutoTaskNr, 5);
  EXPECT_EQ(ActivePage(), "tsTools");

  form->ShowAutoBackups(2);
  form->sbBackupClick();
  EXPECT_EQ(stored, QList<int>{2});
  EXPECT_EQ(form->AutoTaskNr, -1);

  state.CurrentTask = "/t/B.buj";
  form->sbAutoClick();  // the slot of the current task
  EXPECT_EQ(form->AutoTaskNr, 3);
  EXPECT_EQ(shown, (QList<int>{0, 5, 2, 3}));
}

// Without the Task Scheduler its button shows why and the page stays.
TEST_F(PageSwitch, TheTaskSchedulerThatCannotBeUsedLeavesThePage) {
  form->ShowToolsPage(tkRestore);
  QTest::mouseClick(Child<QToolButton>("sbScheduler"), Qt::LeftButton);
  EXPECT_EQ(ActivePage(), "tsTools");
  EXPECT_TRUE(Down("sbTools"));
  EXPECT_FALSE(Down("sbScheduler"));
  EXPECT_EQ(Title(), "Restore files");
  EXPECT_EQ(prompts.errors, QStringList{TaskSchedulerErrorMessage(uint32_t(SCHED_E_SERVICE_NOT_RUNNING))});

  form->TaskSchedulerAvailable = true;
  form->ShowTaskSchedulerPage(-1);
  EXPECT_EQ(ActivePage(), "tsScheduler");
  EXPECT_EQ(Title(), "Scheduled tasks");
  EXPECT_EQ(HelpItem()->data().toInt(), 2);
}

TEST_F(PageSwitch, PageKeys) {
  QList<int> shown;
  form->ShowAutoTask = [&](int slot) { shown << slot; };
  struct Row {
    int key;
    Qt::KeyboardModifiers mods;
    const char* page;
    const char* title;
  };
  const Row rows[] = {
      {Qt::Key_A, Qt::ControlModifier, "tsAutoBackup", "Backup schedules (Automatic backups)"},
      {Qt::Key_V, Qt::ControlModifier, "tsTools", "Verify files"},
      {Qt::Key_B, Qt::ControlModifier, "tsBackup", "Data backups"},
      {Qt::Key_C, Qt::ControlModifier, "tsTools", "Delete files"},
      {Qt::Key_R, Qt::ControlModifier, "tsTools", "Restore files"},
      {Qt::Key_3, Qt::ControlModifier, "tsAutoBackup", "Backup schedules (Automatic backups)"},
      {Qt::Key_0, Qt::ControlModifier, "tsAutoBackup", "Backup schedules (Automatic backups)"},
      {Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier, "tsAutoBackup", "Backup schedules (Automatic backups)"},
      {Qt::Key_6, Qt::AltModifier | Qt::KeypadModifier, "tsAutoBackup", "Backup schedules (Automatic backups)"},
      {Qt::Key_P, Qt::ControlModifier, "tsAutoBackup", "Backup schedules (Automatic backups)"},
  };
  for (const Row& row : rows) {
    QTest::keyClick(form.get(), Qt::Key(row.key), row.mods);
    EXPECT_EQ(ActivePage(), row.page) << row.key;
    EXPECT_EQ(Title(), row.title) << row.key;
  }
  EXPECT_EQ(shown, (QList<int>{0, 2, 9, 11, 15}));
  EXPECT_EQ(prompts.errors, QStringList{TaskSchedulerErrorMessage(uint32_t(SCHED_E_SERVICE_NOT_RUNNING))});  // Ctrl+P
  // Ctrl+E edits the task of the backup page only (here: "New", which has no editor).
  QTest::keyClick(form.get(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(prompts.errors.size(), 1);
  QTest::keyClick(form.get(), Qt::Key_B, Qt::ControlModifier);
  prompts.errors.clear();
  QTest::keyClick(form.get(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(prompts.errors, QStringList{"The task editor is not available yet."});
  // F10 opens the main menu.
  QTest::keyClick(form.get(), Qt::Key_F10);
  EXPECT_TRUE(Child<QMenu>("pmMain")->isVisible());
  Child<QMenu>("pmMain")->hide();
  opened.clear();
  QTest::keyClick(form.get(), Qt::Key_F2);
  EXPECT_EQ(opened, QStringList{"index.html"});
}

// The main menu's page items show the pages as their buttons do; the slot of
// the current task comes from the program's slots.
TEST_F(PageSwitch, TheMainMenuItemsShowThePages) {
  TVkSettings settings;
  TProgramIni ini(settings);
  ini.AutoTasks.resize(16);
  ini.AutoTasks[4].TaskPath = tmp_.file("tasks/some.buj");
  ini.AutoTasks[4].TaskName = "some";
  startParts.ini = &ini;
  QList<int> shown;
  form->ShowAutoTask = [&](int slot) { shown << slot; };
  struct Row {
    const char* item;
    const char* page;
    const char* title;
    const char* button;
  };
  const Row rows[] = {
      {"pmiVerify", "tsTools", "Verify files", "sbTools"},
      {"pmiTimeSchedules", "tsAutoBackup", "Backup schedules (Automatic backups)", "sbAuto"},
      {"pmiClean", "tsTools", "Delete files", "sbTools"},
      {"pmiBackupTasks", "tsBackup", "Data backups", "sbBackup"},
      {"pmiRestore", "tsTools", "Restore files", "sbTools"},
  };
  state.CurrentTask = tmp_.file("tasks/some.buj");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    Child<QAction>(row.item)->trigger();
    EXPECT_EQ(ActivePage(), row.page);
    EXPECT_EQ(Title(), row.title);
    EXPECT_TRUE(Down(row.button));
  }
  EXPECT_EQ(shown, QList<int>{4});
  Child<QAction>("pmiTaskScheduler")->trigger();
  EXPECT_EQ(ActivePage(), "tsTools");
  EXPECT_EQ(prompts.errors, QStringList{TaskSchedulerErrorMessage(uint32_t(SCHED_E_SERVICE_NOT_RUNNING))});
  // The backup page's items stand in the same menu.
  for (const char* name : {"pmiStartTasks", "pmiEditTask", "pmiEditLogSettings", "pmiPostwardenNewTask"})
    EXPECT_TRUE(Child<QMenu>("pmMain")->actions().contains(Child<QAction>(name))) << name;
  startParts.ini = nullptr;
}

TEST_F(PageSwitch, ScalingToTheMonitor) {
  EXPECT_EQ(ScaleToMonitorDpi(25, 96), 25);
  EXPECT_EQ(ScaleToMonitorDpi(25, 144), 38);  // 37.5 rounds up
  EXPECT_EQ(ScaleToMonitorDpi(-25, 144), -38);
  EXPECT_EQ(ScaleToMonitorDpi(30, 120), 38);
  EXPECT_EQ(ScaleFromFormDpi(25, 144, 96), 38);
  EXPECT_EQ(ScaleFromFormDpi(38, 96, 144), 25);
  EXPECT_EQ(ScaleFromFormDpi(40, 120, 120), 40);
  EXPECT_EQ(form->ScaleToMonitorDpi(25),
            ScaleToMonitorDpi(25, qRound(form->screen()->logicalDotsPerInch())));
}

}  // namespace
