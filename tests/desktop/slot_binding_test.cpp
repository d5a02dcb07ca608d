// The slot services as the task editor reaches them, through a backup form
// whose Main is the main window's state: finding, binding and re-pointing
// slots.
#include <gtest/gtest.h>

#include <QStringList>

#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/answering_prompter.h"
#include "support/core_app.h"
#include "support/temp_dir.h"

namespace {

// Records what the state asks of the window's schedule page.
class TPageRecorder : public TMainWindowHost {
 public:
  // The window answers as shown and on top throughout. Calls outside the schedule page do nothing
  // and leave no trace in calls.
  bool WindowShown() const override { return true; }
  void ShowMainWindow() override {}
  void HideMainWindow() override {}
  bool KeepRunning() const override { return false; }
  void StorePlace() override {}
  void ShowTask(const QString&) override {}
  bool WindowOnTop() const override { return true; }
  void ShowProgress() override {}
  void ResetPlaces() override {}
  // These four calls log themselves in the order they arrive, so joining the list checks both
  // which ones came and their sequence.
  void StoreEditedSlot() override { calls << "store"; }
  void ForgetEditedSlot() override { calls << "forget"; }
  void ShowAutoBackups(int index) override { calls << QString("show %1").arg(index); }
  void SlotsChanged(int index) override { calls << QString("changed %1").arg(index); }
  QStringList calls;
};

// Wires settings, program INI, state and form as one start. Member order matters: ini_ and form_
// take settings_ by reference, and startParts_ must be destroyed before state_, because its
// destructor still calls into it.
class SlotBinding : public ::testing::Test {
 protected:
  // The folder names are globals shared with other tests in the process, so they are saved before
  // the INI is loaded and put back in TearDown.
  void SetUp() override {
    EnsureCoreApplication();
    saved_ = {TaskFolder, DefaultLogFile, WorkTempDir};
    dir_.write("cfg/vaultkeep.ini", "[Config]\nTaskCount=0\n");
    TProgramIniStart start;
    start.DefTaskDir = dir_.path() + "/";
    ini_.LoadFromIni(dir_.file("cfg/vaultkeep.ini"), start);
    startParts_.ini = &ini_;
    state_.Window = &page_;
    startParts_.prompts = &answers_;
    form_.Main = &state_;
  }
  void TearDown() override {
    state_.Window = nullptr;
    TaskFolder = saved_[0];
    DefaultLogFile = saved_[1];
    WorkTempDir = saved_[2];
  }
  // Writes into the INI's slot array directly, so page_ records nothing and no question is asked.
  // The index counts from 0, and asLogon serves as a mark that later checks can find kept or
  // replaced.
  void Bind(int index, const QString& path) {
    ini_.AutoTasks[size_t(index)] = TAutoTask(path);
    ini_.AutoTasks[size_t(index)].BuProcess = asLogon;
  }
  // Goes through the form's pointer instead of state_, so the tests use just the interface a task
  // editor gets.
  TSlotServices& Main() { return *form_.Main; }

  TTempDir dir_;
  TVkSettings settings_;
  TProgramIni ini_{settings_};
  TMainState state_;
  TTestStart startParts_{state_};
  TPageRecorder page_;
  TAnsweringPrompter answers_;
  TBackupForm form_{settings_};
  QStringList saved_;
};

// The second argument is the index where the search begins: from 0 it finds slot 2, from 3 it
// skips that and finds 7. Case counts, and an empty path matches nothing even though most slots
// are free. Indices -1 and 16 lie outside the array and must give false or empty text.
TEST_F(SlotBinding, FindsSlotsByTheExactPath) {
  Bind(2, "/t/a.buj");
  Bind(7, "/t/a.buj");
  EXPECT_EQ(Main().AutoTaskIndexOf("/t/a.buj", 0), 2);
  EXPECT_EQ(Main().AutoTaskIndexOf("/t/a.buj", 3), 7);
  EXPECT_EQ(Main().AutoTaskIndexOf("/t/A.buj", 0), -1);
  EXPECT_EQ(Main().AutoTaskIndexOf("", 0), -1);
  EXPECT_TRUE(Main().AutoTaskIsActive(2));
  EXPECT_FALSE(Main().AutoTaskIsActive(3));
  EXPECT_FALSE(Main().AutoTaskIsActive(16));
  EXPECT_FALSE(Main().AutoTaskIsActive(-1));
  EXPECT_EQ(Main().GetSchedule(2), "On next logon");
  EXPECT_EQ(Main().GetSchedule(3), "");
  EXPECT_EQ(Main().GetSchedule(16), "");
  EXPECT_EQ(Main().GetFreeAutoTask(), 0);
}

// The last argument true skips the question, so the slot is bound at once. With 0 and 1 taken,
// index 2 is used; its name is the file name without folder and extension, and it starts without a
// start mode.
TEST_F(SlotBinding, AddScheduleTakesTheFirstFreeSlot) {
  Bind(0, "/t/x.buj");
  Bind(1, "/t/y.buj");
  EXPECT_TRUE(Main().AddSchedule(QPoint(), "/t/Daily run.buj", true));
  EXPECT_TRUE(answers_.asked.isEmpty());
  const TAutoTask& t = ini_.AutoTasks[2];
  EXPECT_EQ(t.TaskPath, "/t/Daily run.buj");
  EXPECT_EQ(t.TaskName, "Daily run");
  EXPECT_EQ(t.BuProcess, asNone);
  // The page drops the slot it was editing before it shows the new one.
  EXPECT_EQ(page_.calls.join(", "), "forget, show 2");

  // Asked and answered No: nothing bound, still no slot being edited.
  page_.calls.clear();
  answers_.answer = false;
  EXPECT_FALSE(Main().AddSchedule(QPoint(), "/t/z.buj", false));
  EXPECT_EQ(answers_.asked, QStringList{"Add new schedule for this backup?"});
  EXPECT_EQ(page_.calls.join(", "), "forget");
  // Index 2 was bound by the first call, so 3 being the next free one shows that the refused call
  // took no slot.
  EXPECT_EQ(Main().GetFreeAutoTask(), 3);
  EXPECT_FALSE(Main().AddSchedule(QPoint(), "", true));
}

// Indices 0 to 15 are all bound, so the free slot search gives -1. The user gets an error instead
// of a question, and the page still forgets its edited slot but is never told to show another.
TEST_F(SlotBinding, AddScheduleRefusesWhenAllSlotsAreUsed) {
  for (int i = 0; i < kAutoTaskCount; ++i) Bind(i, QString("/t/%1.buj").arg(i));
  EXPECT_EQ(Main().GetFreeAutoTask(), -1);
  EXPECT_FALSE(Main().AddSchedule(QPoint(), "/t/new.buj", true));
  EXPECT_EQ(answers_.errors, QStringList{"The maximum number of 16 backup schedules is exceeded!"});
  EXPECT_EQ(Main().AutoTaskIndexOf("/t/new.buj", 0), -1);
  EXPECT_EQ(page_.calls.join(", "), "forget");
}

// The result is the number of slots re-pointed, here 2 for indices 1 and 9. Path and name change
// while the start mode stays, and slot 4 with another file is left alone.
TEST_F(SlotBinding, RenameRepointsEverySlotOfTheFile) {
  Bind(1, "/t/old.buj");
  Bind(4, "/t/other.buj");
  Bind(9, "/t/old.buj");
  EXPECT_EQ(Main().RenameAutoTasks("/t/old.buj", "/t/sub/New name.buj"), 2);
  for (int i : {1, 9}) {
    EXPECT_EQ(ini_.AutoTasks[size_t(i)].TaskPath, "/t/sub/New name.buj");
    EXPECT_EQ(ini_.AutoTasks[size_t(i)].TaskName, "New name");
    EXPECT_EQ(ini_.AutoTasks[size_t(i)].BuProcess, asLogon);
  }
  EXPECT_EQ(ini_.AutoTasks[4].TaskPath, "/t/other.buj");
  // Pending edits are stored before the page hears of the change; -1 is passed where a change to
  // one slot passes its index.
  EXPECT_EQ(page_.calls.join(", "), "store, changed -1");
  page_.calls.clear();
  // No slot holds the old path any more, so the result is 0 and the page is not disturbed.
  EXPECT_EQ(Main().RenameAutoTasks("/t/old.buj", "/t/x.buj"), 0);
  EXPECT_TRUE(page_.calls.isEmpty());
}

TEST_F(SlotBinding, SetAutoTaskBindsTheWizardsSlot) {
  Bind(5, "/t/old.buj");
  // A leftover error status shows that binding the slot anew resets it to 0.
  ini_.AutoTasks[5].ErrStatus = 4;
  TNewTaskSlot slot;
  slot.AutoNr = 5;
  slot.NewTaskName = "/t/Fresh.buj";
  slot.AutoMode = asLogoff;
  slot.AutoTime = EncodeDateTime(2026, 3, 12, 8, 0, 0, 0);
  // Day bits start with Monday as bit 0, as the cases of the next test show, so 0x41 is Monday and
  // Sunday.
  slot.AutoDays = 0x41;
  slot.Resume = false;
  Main().SetAutoTask(slot);
  const TAutoTask& t = ini_.AutoTasks[5];
  EXPECT_EQ(t.TaskName, "Fresh");
  EXPECT_EQ(t.BuProcess, asLogoff);
  EXPECT_EQ(t.NextTime, slot.AutoTime);
  EXPECT_EQ(t.WeekDay, 0x41);
  EXPECT_FALSE(t.RunIfMissed);
  EXPECT_EQ(t.ErrStatus, 0);
  // Giving a slot the logoff mode must also update this flag of the INI, which was loaded with no
  // tasks.
  EXPECT_TRUE(ini_.LogOffActive);
  EXPECT_EQ(page_.calls.join(", "), "store, changed 5");
}

// The wizard gives a time of day; the slot gets its first start from it, never one in the past.
TEST_F(SlotBinding, WizardTimeOfDayBecomesTheFirstStart) {
  const TDateTime now = EncodeDateTime(2026, 12, 15, 13, 7, 0, 0);  // a Tuesday
  const TDateTime eight = EncodeTime(8, 0, 0, 0), six = EncodeTime(18, 0, 0, 0);
  // A day is 1.0 and has 86400 seconds, so this is a tenth of a second. Logon starts are expected
  // that far after midnight, whatever time was given.
  const TDateTime tenth = 1.0 / 864000;
  struct Case {
    const char* name;
    TAutoStart mode;
    int days;
    TDateTime time;
    TDateTime expected;
  };
  // Seen from Tuesday 13:07, eight o'clock has passed and moves to the 16th, while 18:00 still
  // fits on the 15th. Mask 0x10 leads to Friday the 18th and mask 1 in weekly mode to Monday the
  // 21st. Logoff does not apply its mask: with 1 it still gets Wednesday the 16th.
  const Case cases[] = {
      {"daily at a time already past", asDailyAt, 127, eight, EncodeDateTime(2026, 12, 16, 8, 0, 0, 0)},
      {"daily at a time still ahead", asDailyAt, 127, six, EncodeDateTime(2026, 12, 15, 18, 0, 0, 0)},
      {"daily on Fridays only", asDailyAt, 0x10, six, EncodeDateTime(2026, 12, 18, 18, 0, 0, 0)},
      {"on logoff not before eight", asLogoff, 1, eight, EncodeDateTime(2026, 12, 16, 8, 0, 0, 0)},
      {"on logon", asLogon, 127, eight, EncodeDate(2026, 12, 15) + tenth},
      {"first logon of a Monday", asWeekly, 1, eight, EncodeDate(2026, 12, 21) + tenth},
      {"a full date is kept", asDailyAt, 127, EncodeDateTime(2027, 1, 2, 9, 0, 0, 0),
       EncodeDateTime(2027, 1, 2, 9, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    // The tolerance is about 9 milliseconds, enough for rounding but far below the tenth of a
    // second that must be told apart.
    EXPECT_NEAR(FirstSlotStart(c.mode, c.days, c.time, now), c.expected, 1e-7) << c.name;
  }
}

}  // namespace
