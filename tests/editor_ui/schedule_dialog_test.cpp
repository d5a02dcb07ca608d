// The alternating schedule dialog driven through its controls: what it shows
// of a record and what OK writes back, case by case.
#include "editor/ui/schedule_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <functional>

#include "widgets/number_edit.h"
#include "widgets/widget_test_support.h"

namespace {

// Wednesday: today's weekday number is 3.
const TDateTime kWed = EncodeDateTime(2026, 3, 11, 9, 0, 0, 0);

// Holds the clock at a fixed Wednesday, because some of the expected steps depend on today's
// weekday. TearDown takes the fixed clock away again so that it does not reach other tests.
class AltScheduleDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    SetClock([] { return kWed; });
  }
  void TearDown() override { SetClock({}); }
};

QAbstractButton* Button(QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); }
TRangeEdit* Field(QWidget* w, const char* name) { return w->findChild<TRangeEdit*>(name); }
// A widget counts as visible only while its window is shown, so this is of use only inside a
// dialog handler.
bool Shown(QWidget* w, const char* name) { return w->findChild<QGroupBox*>(name)->isVisible(); }

TEST_F(AltScheduleDialog, ShowsAndWritesTheCycle) {
  // The values of in and out stand in the order of the checks at the end of the test: StepMode,
  // LastZyk, AktZyk, WeekZyk, NumZyk, FullZyk, SchedMode.
  struct Case {
    const char* name;
    TSchedule in;
    std::function<void(QWidget*)> act;  // looks and changes; the dialog then closes with Button
    const char* button;
    bool ok;
    TSchedule out;
  };
  const Case cases[] = {
      {"daily 14 steps with a differential full day, immediately", {1, 5, 2, 1, 14, 4, smDiff},
       [](QWidget* w) {
         EXPECT_EQ(Field(w, "reZyklus")->Value(), 14);
         // In this daily cycle of 14 the step follows the weekday and cannot be edited. The record
         // says 2, but the field shows Wednesday's 3, and OK stores that 3.
         EXPECT_FALSE(Field(w, "reAktZyk")->isEnabled());
         EXPECT_EQ(Field(w, "reAktZyk")->Value(), 3);
         EXPECT_TRUE(Shown(w, "gbFull"));
         EXPECT_TRUE(Shown(w, "gbStart"));
         EXPECT_TRUE(Button(w, "rbImmediate")->isChecked());
         EXPECT_EQ(Button(w, "rbSched")->text(), "On next Friday");
         SaveScreenshot(w, "alt_schedule_dialog");
       },
       "OKBtn", true, {1, 0, 3, 0, 14, 4, smDiff}},
      {"2x incremental of 7 steps stores 14", {1, 1000, 1, 0, 5, 0, smNormal},
       [](QWidget* w) {
         // This mode shows half of the stored cycle. Choosing it turns the 5 steps into 7 in the
         // field, and OK stores 14; the next case reads a stored 14 back as 7.
         Button(w, "rbMode4")->click();
         EXPECT_EQ(Field(w, "reZyklus")->Value(), 7);
       },
       "OKBtn", true, {1, 0, 3, 0, 14, 0, smIncr2}},
      {"2x incremental of 14 shows 7", {1, 1000, 3, 0, 14, 0, smIncr2},
       [](QWidget* w) { EXPECT_EQ(Field(w, "reZyklus")->Value(), 7); }, "OKBtn", true,
       {1, 0, 3, 0, 14, 0, smIncr2}},
      {"recurrence changed and back", {3, 2, 2, 0, 4, 0, smNormal},
       [](QWidget* w) {
         // Returning to the first recurrence does not bring the old position back: LastZyk goes
         // from 2 to 1000 and AktZyk from 2 to 1, though StepMode ends as 3 again.
         Button(w, "rbSchedDaily")->click();
         Button(w, "rbSchedOnePerWeek")->click();
       },
       "OKBtn", true, {3, 1000, 1, 0, 4, 0, smNormal}},
      {"weekly of 4 steps", {1, 1000, 2, 0, 5, 3, smNormal},
       [](QWidget* w) {
         // Going from daily to weekly changes the cycle from 5 to 4 and drops the full step 3 to
         // 0. The current step is free to edit here, so the 3 set by hand is stored.
         Button(w, "rbSchedWeekly")->click();
         EXPECT_EQ(Field(w, "reZyklus")->Value(), 4);
         EXPECT_TRUE(Field(w, "reAktZyk")->isEnabled());
         Field(w, "reAktZyk")->SetValue(3);
       },
       "OKBtn", true, {2, 1000, 3, 0, 4, 0, smNormal}},
      {"60 daily steps", {1, 7, 5, 0, 60, 0, smNormal},
       [](QWidget* w) {
         // Nothing is changed here, so OK must write back each value as it came, LastZyk 7
         // included.
         EXPECT_EQ(Field(w, "reZyklus")->Value(), 60);
         EXPECT_EQ(Field(w, "reAktZyk")->Value(), 5);
         EXPECT_FALSE(Shown(w, "gbFull"));
       },
       "OKBtn", true, {1, 7, 5, 0, 60, 0, smNormal}},
      {"none disables the steps and the mode", {2, 1000, 1, 0, 4, 0, smDiff},
       [](QWidget* w) {
         // Without a recurrence the mode falls back from smDiff to smNormal, but the cycle of 4 is
         // kept although its field is disabled.
         Button(w, "rbSchedNone")->click();
         EXPECT_FALSE(Field(w, "reZyklus")->isEnabled());
         EXPECT_FALSE(w->findChild<QGroupBox*>("rgMode")->isEnabled());
       },
       "OKBtn", true, {0, 1000, 1, 0, 4, 0, smNormal}},
      {"a shorter weekly cycle started on its day keeps no week past its end", {1, 1000, 3, 2, 21, 0, smIncr},
       [](QWidget* w) {
         // A cycle of 21 steps spans weeks 0 to 2, and the record is in week 2. Cut to 7 steps it
         // has week 0 only, so WeekZyk must become 0. The start choice is clicked again after the
         // change, since the shorter cycle has to work with it too.
         Button(w, "rbSched")->click();
         Field(w, "reZyklus")->SetValue(7);
         EXPECT_TRUE(Shown(w, "gbStart"));
         Button(w, "rbSched")->click();
       },
       "OKBtn", true, {1, 1000, 3, 0, 7, 0, smIncr}},
      {"cancel", {1, 5, 2, 1, 14, 4, smDiff},
       [](QWidget* w) {
         // Both changes would alter the record on OK; after Cancel it must equal the input.
         Button(w, "rbSchedWeekly")->click();
         Button(w, "rbMode2")->click();
       },
       "CancelBtn", false, {1, 5, 2, 1, 14, 4, smDiff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dialog edits the record in place, so it gets a copy and the case stays constant.
    TSchedule s = c.in;
    // The handler must be waiting before EditAltSchedule opens the modal dialog; the button named
    // in the case then closes it.
    ClickInNextModal("ScheduleDialog", c.button, c.act);
    EXPECT_EQ(EditAltSchedule(kWed + 1, s), c.ok);
    EXPECT_EQ(s.StepMode, c.out.StepMode);
    EXPECT_EQ(s.LastZyk, c.out.LastZyk);
    EXPECT_EQ(s.AktZyk, c.out.AktZyk);
    EXPECT_EQ(s.WeekZyk, c.out.WeekZyk);
    EXPECT_EQ(s.NumZyk, c.out.NumZyk);
    EXPECT_EQ(s.FullZyk, c.out.FullZyk);
    EXPECT_EQ(s.SchedMode, c.out.SchedMode);
  }
}

}  // namespace
