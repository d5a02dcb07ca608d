// The advanced schedule and error-action dialogs offscreen: how minutes open
// as values and units, what OK stores, that Cancel changes nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QSpinBox>
#include <QTimeEdit>

#include "scheduler/ui/advanced_schedule_dialog.h"
#include "scheduler/ui/error_action_dialog.h"
#include "widgets/widget_test_support.h"

namespace {

class AdvancedSchedule : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

QAbstractButton* Button(QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); }
QSpinBox* Spin(QWidget* w, const char* name) { return w->findChild<QSpinBox*>(name); }
QString Unit(QWidget* w, const char* name) { return w->findChild<QComboBox*>(name)->currentText(); }

// Saves a screenshot for review, also under /work/notes/shots-103 when that folder exists.
void Shoot(QWidget* w, const QString& name) {
  const QString path = SaveScreenshot(w, name);
  const QString notes = QStringLiteral("/work/notes/shots-103");
  if (QDir(notes).exists()) {
    QFile::remove(notes + u'/' + name + QStringLiteral(".png"));
    QFile::copy(path, notes + u'/' + name + QStringLiteral(".png"));
  }
}

}  // namespace

TEST_F(AdvancedSchedule, MinutesOpenAsTheirValueAndUnit) {
  const struct {
    int interval, duration, limit;
    int intervalValue;
    const char* intervalUnit;
    int durationValue;
    const char* durationUnit;
    int limitValue;
    const char* limitUnit;
    int limitAfterOk;
  } cases[] = {
      {90, 120, 4320, 90, "minute(s)", 2, "hour(s)", 3, "day(s)", 4320},
      {120, 0, 10080, 2, "hour(s)", 0, "hour(s)", 7, "day(s)", 10080},
      {60, 1439, 10140, 1, "hour(s)", 1439, "minute(s)", 7, "day(s)", 10080},  // the extra hour is lost
      {30, 30, 90, 30, "minute(s)", 30, "minute(s)", 90, "minute(s)", 90},
      {30, 30, 180, 30, "minute(s)", 30, "minute(s)", 3, "hour(s)", 180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    TAdvancedSettings set;
    set.RepeatTask = true;
    set.UseLimit = true;
    set.MinutesInterval = c.interval;
    set.MinutesDuration = c.duration;
    set.MinutesLimit = c.limit;
    ClickInNextModal("AdvancedScheduleDialog", "OKBtn", [&](QWidget* w) {
      EXPECT_EQ(Spin(w, "edInterval")->value(), c.intervalValue);
      EXPECT_EQ(Unit(w, "cbRepUnit"), QLatin1String(c.intervalUnit));
      EXPECT_EQ(Spin(w, "edDuration")->value(), c.durationValue);
      EXPECT_EQ(Unit(w, "cbDurUnit"), QLatin1String(c.durationUnit));
      EXPECT_EQ(Spin(w, "edLimit")->value(), c.limitValue);
      EXPECT_EQ(Unit(w, "cbLimitUnit"), QLatin1String(c.limitUnit));
      EXPECT_EQ(Spin(w, "edLimit")->toolTip(), QStringLiteral("Number of ") + QLatin1String(c.limitUnit));
    });
    ASSERT_TRUE(EditAdvancedSettings(set));
    EXPECT_EQ(set.MinutesInterval, c.interval);
    EXPECT_EQ(set.MinutesDuration, c.duration);
    EXPECT_EQ(set.MinutesLimit, c.limitAfterOk);
  }
}

TEST_F(AdvancedSchedule, OkStoresWholeMinutesAndTheBoxesCancelNothing) {
  TAdvancedSettings set;
  set.PowerOnly = true;
  set.StopBattery = true;
  set.MinutesInterval = 60;
  set.MinutesLimit = 4320;
  const TAdvancedSettings before = set;
  ClickInNextModal("AdvancedScheduleDialog", "CancelBtn", [](QWidget* w) {
    // Without an end date the pickers propose one, disabled.
    EXPECT_FALSE(w->findChild<QDateEdit*>("dpExpire")->isEnabled());
    EXPECT_EQ(w->findChild<QTimeEdit*>("dtExpire")->time(), QTime(12, 0));
    EXPECT_FALSE(Spin(w, "edInterval")->isEnabled());  // no repetition
    EXPECT_TRUE(Button(w, "cbOnBatteries")->isChecked());
    Button(w, "cbExpire")->click();
    Button(w, "cbPower")->click();
    Button(w, "cbRepeat")->click();
  });
  EXPECT_FALSE(EditAdvancedSettings(set));
  EXPECT_EQ(set, before);

  ClickInNextModal("AdvancedScheduleDialog", "OKBtn", [](QWidget* w) {
    Button(w, "cbExpire")->click();
    EXPECT_TRUE(w->findChild<QDateEdit*>("dpExpire")->isEnabled());
    w->findChild<QDateEdit*>("dpExpire")->setDate(QDate(2027, 5, 4));
    w->findChild<QTimeEdit*>("dtExpire")->setTime(QTime(18, 45, 59));
    // Unchecking the power box unchecks and disables the battery box.
    Button(w, "cbPower")->click();
    EXPECT_FALSE(Button(w, "cbOnBatteries")->isChecked());
    EXPECT_FALSE(Button(w, "cbOnBatteries")->isEnabled());
    Button(w, "cbRepeat")->click();
    EXPECT_TRUE(Spin(w, "edInterval")->isEnabled());
    // A unit the user picks resets its field.
    auto* units = w->findChild<QComboBox*>("cbRepUnit");
    units->setCurrentIndex(1);
    emit units->activated(1);
    EXPECT_EQ(Spin(w, "edInterval")->value(), 30);
    EXPECT_EQ(Spin(w, "edInterval")->singleStep(), 10);
    Button(w, "cbWakeUp")->click();
    Button(w, "cbNetwork")->click();
    Button(w, "cbReRun")->click();
    Shoot(w, QStringLiteral("advanced_schedule"));
  });
  ASSERT_TRUE(EditAdvancedSettings(set));
  EXPECT_TRUE(set.UseEndDate);
  EXPECT_EQ(set.EndDate, EncodeDateTime(2027, 5, 4, 18, 45, 0, 0));
  EXPECT_FALSE(set.PowerOnly);
  EXPECT_FALSE(set.StopBattery);
  EXPECT_TRUE(set.RepeatTask);
  EXPECT_EQ(set.MinutesInterval, 30);
  EXPECT_TRUE(set.WakeUp && set.NetworkOnly && set.ReRun);
  EXPECT_EQ(set.MinutesLimit, 4320);
  EXPECT_FALSE(set.UseLimit);
}

TEST_F(AdvancedSchedule, TheErrorActionDialogKeepsOnlyTheCheckedBits) {
  int mask = 1 | 8 | 64;  // 64 is no error the dialog offers
  ClickInNextModal("ErrorActionDialog", "CancelBtn", [](QWidget* w) {
    EXPECT_EQ(w->findChild<QGroupBox*>("gbSettings")->title(), QStringLiteral("No Shutdown on these errors"));
    EXPECT_TRUE(Button(w, "cbErr1")->isChecked());
    EXPECT_FALSE(Button(w, "cbErr2")->isChecked());
    EXPECT_TRUE(Button(w, "cbErr8")->isChecked());
    Button(w, "cbErr2")->click();
  });
  EXPECT_FALSE(SelectErrorActions(QPoint(40, 40), QStringLiteral("Shutdown"), mask));
  EXPECT_EQ(mask, 1 | 8 | 64);

  ClickInNextModal("ErrorActionDialog", "OKBtn", [](QWidget* w) {
    Button(w, "cbErr1")->click();
    Button(w, "cbErr16")->click();
    Shoot(w, QStringLiteral("error_action"));
  });
  EXPECT_TRUE(SelectErrorActions(QPoint(40, 40), QStringLiteral("Restart"), mask));
  EXPECT_EQ(mask, 8 | 16);
}
