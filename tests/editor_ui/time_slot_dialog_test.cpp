#include "editor/ui/time_slot_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QLabel>

#include "widgets/widget_test_support.h"

namespace {

class TimeSlotDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }

  static TTimePeriod March() {
    TTimePeriod p;
    p.Mode = tmSpan;
    p.Dat1 = EncodeDate(2024, 3, 1);
    p.Dat2 = EncodeDate(2024, 3, 9);
    p.DayTime = EncodeTime(6, 0, 0, 0);
    p.Days = 7;
    return p;
  }
};

QDateTimeEdit* Picker(QWidget* w, const char* name) { return w->findChild<QDateTimeEdit*>(name); }
QAbstractButton* Button(QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); }

TEST_F(TimeSlotDialog, CancelTurnsTheSlotOffAndKeepsTheDates) {
  TTimePeriod p = March();
  ClickInNextModal("TimeSlotDialog", "CancelBtn", [](QWidget* w) {
    Button(w, "rbTmNewer")->click();
    Picker(w, "FromDate")->setDate(QDate(2020, 1, 1));
  });
  EXPECT_FALSE(SelectTimeSlot(p));
  EXPECT_EQ(p.Mode, tmOff);
  EXPECT_EQ(p.Dat1, EncodeDate(2024, 3, 1));
  EXPECT_EQ(p.Dat2, EncodeDate(2024, 3, 9));
  EXPECT_EQ(p.Days, 7);
}

TEST_F(TimeSlotDialog, UpdateOpensAsAll) {
  TTimePeriod p = March();
  p.Mode = tmUpdate;
  ClickInNextModal("TimeSlotDialog", "OKBtn", [](QWidget* w) {
    EXPECT_TRUE(Button(w, "rbTmAll")->isChecked());
    EXPECT_FALSE(Picker(w, "FromDate")->isVisible());
    EXPECT_FALSE(Picker(w, "ToDate")->isVisible());
  });
  EXPECT_TRUE(SelectTimeSlot(p));
  EXPECT_EQ(p.Mode, tmAll);
}

TEST_F(TimeSlotDialog, TodayFromStoresWholeMinutes) {
  TTimePeriod p = March();
  ClickInNextModal("TimeSlotDialog", "OKBtn", [](QWidget* w) {
    Button(w, "rbTmToday")->click();
    EXPECT_TRUE(Picker(w, "FromDate")->isVisible());
    EXPECT_EQ(Picker(w, "FromDate")->displayFormat(), "HH:mm");
    Picker(w, "FromDate")->setTime(QTime(7, 45, 30));
    Button(w, "rbRefCreate")->click();
  });
  EXPECT_TRUE(SelectTimeSlot(p));
  EXPECT_EQ(p.Mode, tmToday);
  EXPECT_EQ(p.TmRef, trCreate);
  EXPECT_EQ(p.DayTime, EncodeTime(7, 45, 0, 0));
  EXPECT_EQ(p.Dat1, EncodeDate(2024, 3, 1));
}

TEST_F(TimeSlotDialog, ThePeriodNeverRunsBackwards) {
  TTimePeriod p = March();
  ClickInNextModal("TimeSlotDialog", "OKBtn", [](QWidget* w) {
    EXPECT_TRUE(w->findChild<QLabel*>("lbFrom")->isVisible());
    EXPECT_TRUE(w->findChild<QLabel*>("lbTo")->isVisible());
    SaveScreenshot(w, "time_slot_dialog");
    Picker(w, "FromDate")->setDate(QDate(2024, 3, 20));
    EXPECT_EQ(Picker(w, "ToDate")->date(), QDate(2024, 3, 20));
    Picker(w, "ToDate")->setDate(QDate(2024, 2, 10));
    EXPECT_EQ(Picker(w, "FromDate")->date(), QDate(2024, 2, 10));
  });
  EXPECT_TRUE(SelectTimeSlot(p));
  EXPECT_EQ(p.Mode, tmSpan);
  EXPECT_EQ(p.Dat1, EncodeDate(2024, 2, 10));
  EXPECT_EQ(p.Dat2, EncodeDate(2024, 2, 10));
}

TEST_F(TimeSlotDialog, DaysShowBesideTheirButton) {
  TTimePeriod p = March();
  p.Mode = tmPrevDays;
  ClickInNextModal("TimeSlotDialog", "OKBtn", [](QWidget* w) {
    QWidget* days = w->findChild<QWidget*>("reDays");
    QWidget* button = Button(w, "rbTmPrevDays");
    EXPECT_TRUE(days->isVisible());
    EXPECT_FALSE(Picker(w, "FromDate")->isVisible());
    EXPECT_GT(days->x(), button->x());
    EXPECT_LT(std::abs(days->geometry().center().y() - button->geometry().center().y()), button->height());
  });
  EXPECT_TRUE(SelectTimeSlot(p));
  EXPECT_EQ(p.Mode, tmPrevDays);
  EXPECT_EQ(p.Days, 7);
}

}  // namespace
