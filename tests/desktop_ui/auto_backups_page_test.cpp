// The page "Backup schedules" in the main window: the start-mode list with
// its question and presets, "Select", the backup page's "Add time schedule"
// and schedule list, the drawn list of all slots, and "Run unscheduled
// backup" running a real backup.
#include "desktop/ui/auto_backups_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include "app/auto_runs.h"
#include "app/headless_views.h"
#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/main_form.h"
#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_ini.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/answering_prompter.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "widgets/check_boxes.h"
#include "widgets/widget_test_support.h"

namespace {

// Wednesday, 11 March 2026, 10:17:42.
const TDateTime kNow = EncodeDateTime(2026, 3, 11, 10, 17, 42, 0);

// A real main window on a program INI in a temporary folder, with questions and errors going to a
// prompter that records them and answers by a preset.
class SchedulePage : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    // Saved by position; TearDown reads them back in the same order.
    saved_ = {TaskFolder, DefaultLogFile, WorkTempDir};
    SetClock([] { return kNow; });
    tmp_.write("cfg/vk.ini", "[Config]\nTaskCount=0\n");
    TProgramIniStart start;
    start.DefTaskDir = tmp_.path() + "/tasks/";
    ini_.LoadFromIni(tmp_.file("cfg/vk.ini"), start);
    TaskFolder = tmp_.path() + "/tasks/";
    // The window is built on state_, so the INI and the prompter are put in place before it is
    // created.
    startParts_.ini = &ini_;
    startParts_.prompts = &answers_;
    form_ = std::make_unique<TBuMainForm>(state_);
    // No file dialog may open in a test, as nobody would close it.
    form_->BackupPage->ChooseFiles = [](const QString&, const QString&) { return QStringList(); };
    form_->show();
  }
  void TearDown() override {
    // The window goes first, while the clock and the folders it works with are still those of the
    // test.
    form_.reset();
    SetClock({});
    TaskFolder = saved_[0];
    DefaultLogFile = saved_[1];
    WorkTempDir = saved_[2];
  }
  // Searches all levels below the window by object name. A missing child fails the test under its
  // name, but the test goes on and the caller gets a null pointer.
  template <class T>
  T* Child(const QString& name) {
    T* child = form_->findChild<T*>(name);
    EXPECT_TRUE(child) << name.toStdString();
    return child;
  }
  // Slots are numbered from 1 here and stored from 0, so slot 12 is AutoTasks[11]. The slot is
  // replaced as a whole, and the reference returned lets a test set further fields. The task file
  // itself is not created.
  TAutoTask& Slot(int nr, const QString& name, TAutoStart mode) {
    TAutoTask& t = ini_.AutoTasks[size_t(nr - 1)];
    t = TAutoTask(tmp_.file("tasks/" + name + ".buj"));
    t.BuProcess = mode;
    return t;
  }
  // The start-mode list closed on Mode.
  void Choose(TAutoStart mode) {
    // setCurrentIndex does not emit activated(), which Qt sends only for a choice by the user, so
    // it is emitted by hand. The index equals the value of the enum.
    auto* box = Child<QComboBox>("cbAutoStart");
    box->setCurrentIndex(int(mode));
    emit box->activated(int(mode));
  }
  // The layouts take what the last change asked for.
  static void Settle() { QApplication::processEvents(); }
  QString ActivePage() { return Child<QStackedWidget>("pcMain")->currentWidget()->objectName(); }

  TTempDir tmp_;
  QStringList saved_;
  TProgramIni ini_{VkSettings};
  TAnsweringPrompter answers_;
  TMainState state_;
  // Built on state_, which has to be declared before it.
  TTestStart startParts_{state_};
  std::unique_ptr<TBuMainForm> form_;
};

TEST_F(SchedulePage, StartModeListAsksAndPresetsTheEditor) {
  Slot(1, "Mail", asLogon);
  form_->ShowAutoBackups(0);
  auto* box = Child<QComboBox>("cbAutoStart");
  EXPECT_EQ(box->currentText(), "Always on logon");

  // A refused question must set the list back to the old mode, not only leave the slot unchanged.
  answers_.answer = false;
  Choose(asNone);
  EXPECT_EQ(answers_.asked, QStringList{"Do you really want to disable this automatic backup (Mail)?"});
  EXPECT_EQ(box->currentText(), "Always on logon");
  EXPECT_EQ(ini_.AutoTasks[0].BuProcess, asLogon);

  answers_.answer = true;
  Choose(asDailyAt);
  auto* time = Child<QTimeEdit>("dtpAutoTime");
  auto* days = Child<TCheckComboBox>("ccWeekdays");
  auto* end = Child<QComboBox>("AutoEndCbx");
  EXPECT_TRUE(time->isVisible());
  // Preset from the test's clock, 10:17:42, without the seconds.
  EXPECT_EQ(time->time(), QTime(10, 17));
  // One bit for each day: 127 is 1+2+4+8+16+32+64, all seven days.
  EXPECT_EQ(days->Selected(), 127u);
  EXPECT_EQ(end->currentText(), "Close automatically");
  EXPECT_EQ(ini_.AutoTasks[0].BuProcess, asDailyAt);
  EXPECT_TRUE(Child<QCheckBox>("cbSysTray")->isChecked());  // a timed slot keeps the program running

  Choose(asWeekly);
  EXPECT_FALSE(time->isVisible());
  // Only the lowest bit is left, a single day of the week.
  EXPECT_EQ(days->Selected(), 1u);
  EXPECT_EQ(end->currentText(), "Wait for prompt");
  EXPECT_TRUE(Child<QCheckBox>("cbRunIfMissed")->isVisible());
  EXPECT_TRUE(Child<QCheckBox>("cbRunIfMissed")->isChecked());
  // One question for each change of mode: the refused asNone, then asDailyAt and asWeekly.
  EXPECT_EQ(answers_.asked.size(), 3);
}

TEST_F(SchedulePage, SelectAsksOnlyBeforeReplacingASlotsTask) {
  // Counts how often the file choice is opened.
  int chosen = 0;
  form_->AutoPage->ChooseTaskFile = [&] {
    ++chosen;
    return tmp_.file("tasks/Photos.buj");
  };
  // The argument counts from 0, so this is the slot called no. 4 in the question below. It is
  // still empty, which is why the first choice asks nothing.
  form_->ShowAutoBackups(3);
  QTest::mouseClick(Child<QPushButton>("bbLoadAutoTask"), Qt::LeftButton);
  EXPECT_TRUE(answers_.asked.isEmpty());
  EXPECT_EQ(ini_.AutoTasks[3].TaskPath, tmp_.file("tasks/Photos.buj"));
  EXPECT_EQ(Child<QLineEdit>("AutoTaskName")->text(), "Photos");
  EXPECT_EQ(Child<QToolButton>("AutoTaskBtn3")->toolTip(), "Photos");

  answers_.answer = false;
  QTest::mouseClick(Child<QPushButton>("bbLoadAutoTask"), Qt::LeftButton);
  EXPECT_EQ(answers_.asked, QStringList{"Replace automatic task no. 4?"});
  // The question comes before the file choice: after "no" none is opened, and the count stays at
  // 1.
  EXPECT_EQ(chosen, 1);

  // "Edit backup task" without an editor says so.
  QTest::mouseClick(Child<QPushButton>("bbEditTask"), Qt::LeftButton);
  EXPECT_EQ(answers_.errors, QStringList{"The task editor is not available yet."});
}

TEST_F(SchedulePage, AddTimeScheduleBindsTheCurrentTaskToAFreeSlot) {
  const QString task = WriteTaskText(tmp_, "tasks/Current.buj", "[Global]\nDestination=/nowhere\n");
  form_->BackupPage->MakeCurrentTask(task);
  ASSERT_TRUE(form_->BackupPage->SelectCurrentTask());
  // Fills every slot, so that no free one is left for the current task. The button stays enabled
  // and answers with an error.
  for (int nr = 1; nr <= 16; ++nr) Slot(nr, QString("t%1").arg(nr), asLogon);
  auto* add = Child<QPushButton>("bbBuAddSched");
  ASSERT_TRUE(add->isEnabled());

  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_EQ(answers_.errors, QStringList{"The maximum number of 16 backup schedules is exceeded!"});
  // -1 means that no slot holds the task.
  EXPECT_EQ(state_.AutoTaskIndexOf(task, 0), -1);
  EXPECT_EQ(ActivePage(), "tsBackup");

  // Frees the seventh slot in the middle; the new schedule has to land there, at index 6.
  ini_.AutoTasks[6] = TAutoTask();
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_EQ(answers_.asked.last(), "Add new schedule for this backup?");
  EXPECT_EQ(state_.AutoTaskIndexOf(task, 0), 6);
  EXPECT_EQ(ActivePage(), "tsAutoBackup");
  EXPECT_EQ(form_->AutoTaskNr, 6);
  EXPECT_TRUE(Child<QToolButton>("AutoTaskBtn6")->isChecked());
  EXPECT_EQ(Child<QLineEdit>("AutoTaskName")->text(), "Current");

  // Back on the backup page its schedule list names the slot; a double click opens it.
  form_->sbBackupClick();
  Settle();
  // ScheduleSlots counts from 1 and AutoTaskNr from 0: the list shows 7 where the page has 6.
  EXPECT_EQ(form_->BackupPage->ScheduleSlots(), QList<int>{7});
  auto* lines = Child<QListWidget>("lbTimeSched");
  // The signal is emitted directly, so the test does not depend on where the line is drawn.
  emit lines->itemDoubleClicked(lines->item(0));
  EXPECT_EQ(ActivePage(), "tsAutoBackup");
  EXPECT_EQ(form_->AutoTaskNr, 6);
}

// With every day checked the closed weekday field still shows them all.
TEST_F(SchedulePage, TheWeekdayFieldShowsAllSevenDays) {
  // 0x7F sets the seven lowest bits, one for each day.
  Slot(1, "Documents", asDailyAt).WeekDay = 0x7F;
  form_->ShowAutoBackups(0);
  Settle();
  auto* box = Child<TCheckComboBox>("ccWeekdays");
  ASSERT_TRUE(box->isVisible());
  EXPECT_EQ(box->DisplayText(), "Mo,Tu,We,Th,Fr,Sa,Su");
  QStyleOptionComboBox option;
  option.initFrom(box);
  // Asks the style for the room left beside the arrow, as it differs from the width of the whole
  // box. The text is measured with a blank before it and has to fit in there.
  const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
  EXPECT_LE(box->fontMetrics().horizontalAdvance(" " + box->DisplayText()), field.width());
}

// The page says that timed backups wait while the window is shown.
TEST_F(SchedulePage, ThePageSaysThatTimedBackupsWaitWhileItIsShown) {
  form_->ShowAutoBackups(0);
  Settle();
  auto* note = Child<QLabel>("laWindowWait");
  ASSERT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().startsWith("Timed backups wait while this window is shown")) << note->text().toStdString();
}

// A failed slot's schedule line is green with the error image, a slot set to
// "Never" red; a click on a schedule line shows its slot.
TEST_F(SchedulePage, ListDrawsEachSlotsStateAndClicksSelectIt) {
  TAutoTask& a = Slot(1, "Documents", asDailyAt);
  a.SchedProps = {1, 1000, 3, 0, 7, 0, smIncr};
  Slot(2, "Photos", asWeekly).ErrStatus = 4;
  Slot(12, "Old mail", asNone);
  // A fixed size, so that the lines have the same room in each run.
  form_->resize(760, 680);
  form_->ShowAutoBackups(0);
  Settle();
  auto* list = Child<QListWidget>("lvSchedules");
  // Two lines for each slot in use: rows 0 and 1 belong to slot 1, rows 2 and 3 to slot 2, rows 4
  // and 5 to slot 12. Empty slots take no line.
  ASSERT_EQ(list->count(), 6);
  // Taken from the viewport, because visualItemRect gives its rectangles in the viewport's
  // coordinates.
  const QImage image = list->viewport()->grab().toImage();
  // Divides a row into the part for the error image and the part for the text, measured in the
  // list's own font.
  const int first = list->fontMetrics().horizontalAdvance("16th") * 2;
  // Pixels of a row left of the first column and right of it that match Test.
  auto count = [&](int row, bool left, auto test) {
    // Cut to the image, so that a row reaching below the visible part is not read outside it.
    const QRect r = list->visualItemRect(list->item(row)).intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = left ? r.left() : r.left() + first; x <= (left ? r.left() + first - 1 : r.right()); ++x)
        if (test(image.pixelColor(x, y))) ++n;
    return n;
  };
  // Limits instead of exact colours, because smoothed text blends into the background at its
  // edges.
  auto green = [](const QColor& c) { return c.green() > 100 && c.red() < 60 && c.blue() < 60; };
  auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
  const QColor base = list->palette().color(QPalette::Base);
  auto marked = [&](const QColor& c) { return c != base; };
  EXPECT_GT(count(1, false, green), 0);
  // The slot without an error leaves the left part wholly in the background colour; this makes the
  // pixels counted for row 3 evidence of the image.
  EXPECT_EQ(count(1, true, marked), 0);
  EXPECT_GT(count(3, false, green), 0);
  EXPECT_GT(count(3, true, marked), 0);  // the error image
  EXPECT_GT(count(5, false, red), 0);
  EXPECT_EQ(count(5, false, green), 0);
  SaveScreenshot(form_.get(), "auto_page");

  // The click goes to row 3, the second line of slot 2. It selects the slot with index 1, and the
  // current row moves to the first line of the pair, row 2.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
  EXPECT_EQ(form_->AutoTaskNr, 1);
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_EQ(Child<QLineEdit>("AutoTaskName")->text(), "Photos");
  // A double click opens the slot's existing task file on the backup page.
  WriteTaskText(tmp_, "tasks/Photos.buj", "[Global]\n");
  emit list->itemDoubleClicked(list->item(2));
  EXPECT_EQ(ActivePage(), "tsBackup");
  EXPECT_EQ(state_.CurrentTask, tmp_.file("tasks/Photos.buj"));
  form_->ShowAutoBackups(0);
  // A double click opens the slot's existing task file on the backup page.
  WriteTaskText(tmp_, "tasks/Photos.buj", "[Global]\n");
  emit list->itemDoubleClicked(list->item(2));
  EXPECT_EQ(ActivePage(), "tsBackup");
  EXPECT_EQ(state_.CurrentTask, tmp_.file("tasks/Photos.buj"));
  form_->ShowAutoBackups(0);

  QTest::mouseClick(Child<QPushButton>("bbSchedList"), Qt::LeftButton);
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith(ProgramNameVersion(4) + " - Automatic backups\r\n")) << copied.toStdString();
  // The copied text numbers the slots from 1, so the slot at index 11 appears as 12.
  EXPECT_TRUE(copied.contains("\r\n12:  Old mail")) << copied.toStdString();
}

// "Run unscheduled backup" runs the slot's task: the copy appears and the
// slot's state reaches the program INI.
TEST_F(SchedulePage, RunUnscheduledBackupRunsTheSlotsTask) {
  tmp_.write("src/a.txt", "hello");
  WriteTaskText(tmp_, "tasks/Docs.buj",
                "[Global]\nDestination=" + tmp_.file("dest") + "\nLogName=" + tmp_.file("run.log") +
                    "\nLogFile=2\nDestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" + tmp_.file("src") +
                    "\nBackupMode=1\n");
  Slot(2, "Docs", asByRequest);
  // Writes the slot to the file before the run, and the run's result is read back from that file
  // at the end.
  ini_.SaveToIni();
  TBackupForm form(VkSettings);
  THeadlessPrompter quiet({}, nullptr);
  THeadlessProgressView progress(VkSettings.LogSettings, nullptr, 0);
  // The backup gets a prompter and a progress view without windows; only the question of the page
  // itself goes to answers_.
  form.Prompts = &quiet;
  form.ProgressWindow = &progress;
  form.Copy.Progress = &progress;
  form.Main = &state_;
  QStringList ran;
  // Stands between the page and the backup: it notes slot and path, and runs the job with iaQuiet
  // in place of the interaction passed in.
  TAutoRuns runs(ini_, form.Copy.BuStatus, form,
                 [&](int nr, TInteraction, TThreadPriority priority, const QString& path) {
                   ran << QString("%1 %2").arg(nr).arg(path);
                   return form.DoBackupJob(nr, iaQuiet, priority, path);
                 });
  startParts_.autoRuns = &runs;
  form_->ShowAutoBackups(1);
  QTest::mouseClick(Child<QPushButton>("btbRunAuto"), Qt::LeftButton);
  // runs is local and ends with the test body, while the window lives until TearDown, so the
  // pointer is taken away first.
  startParts_.autoRuns = nullptr;
  EXPECT_EQ(answers_.asked, QStringList{"Run unscheduled backup"});
  // The page shows index 1, but the job is started with the slot number counted from 1.
  EXPECT_EQ(ran, QStringList{"2 " + tmp_.file("tasks/Docs.buj")});
  EXPECT_EQ(ReadWholeFile(tmp_.file("dest/a.txt")), "hello");
  const TUnicodeIniFile saved = TUnicodeIniFile::CreateForRead(ini_.IniName());
  // The sections of the INI count from 0, so slot 2 is found under AutoTask1.
  EXPECT_EQ(saved.ReadString("AutoTask1", "ErrorStatus", ""), "0");
  // LastDate holds several fields parted by ";". The first is the one checked, and after a run it
  // must no longer be 0.
  EXPECT_NE(saved.ReadString("AutoTask1", "LastDate", "").section(';', 0, 0).trimmed(), "0");
  EXPECT_NE(Child<QLabel>("LastAutoBuTime")->text(), "Not yet run");
}

}  // namespace
