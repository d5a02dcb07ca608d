#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "widget_test_support.h"
#include "widgets/check_boxes.h"
#include "widgets/kt_buttons.h"
#include "widgets/progress_bar.h"

namespace {

class Controls : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

TEST_F(Controls, ProgressBarRectanglesAndTimer) {
  TNewProgressBar bar;
  bar.resize(102, 11);
  bar.SetBorder(0);
  bar.SetPosition(50);
  EXPECT_EQ(bar.BarRect(), QRect(QPoint(1, 1), QPoint(50, 9)));  // rows 1 to 9, half of 100 inner pixels
  bar.SetMin(5);
  bar.SetMax(5);
  EXPECT_LE(bar.BarRect().width(), 0);  // Min = Max: no bar
  bar.SetMin(0);
  bar.SetMax(100);
  bar.SetPosition(150);  // not clamped
  EXPECT_EQ(bar.BarRect().right(), 150);
  bar.resize(102, 4);
  bar.SetBorder(5);
  EXPECT_EQ(bar.BarRect().top(), 1);

  EXPECT_FALSE(bar.Running());
  bar.SetStyle(npsContinuous);
  EXPECT_TRUE(bar.Running());
  EXPECT_EQ(bar.Status(), psOn);
  bar.Pause(true);
  EXPECT_FALSE(bar.Running());
  EXPECT_EQ(bar.Status(), psOn);
  bar.Pause(false);
  EXPECT_TRUE(bar.Running());
  bar.SetStyle(npsNormal);
  EXPECT_FALSE(bar.Running());
  EXPECT_EQ(bar.Position(), 0);
  bar.Pause(false);  // a stopped bar runs its timer, its status stays
  EXPECT_TRUE(bar.Running());
  EXPECT_EQ(bar.Status(), psOff);
  bar.Pause(true);

  TNewProgressBar reverse;
  reverse.resize(100, 11);
  reverse.SetStyle(npsReverse);
  reverse.Pause(true);
  const QRect first = reverse.BarRect();
  EXPECT_EQ(first.left(), 2);
  EXPECT_EQ(first.width(), 50);
  for (int i = 0; i < 24; ++i) reverse.Step();  // to the far end: the block turns
  EXPECT_EQ(reverse.BarRect().left(), 100 - 50 - 2);

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  for (int percent : {0, 40, 100}) {
    auto* b = new TNewProgressBar(&window);
    b->setFixedSize(200, 14);
    b->SetPosition(percent);
    layout->addWidget(b);
  }
  window.show();
  SaveScreenshot(&window, "progress_bars");
}

TEST_F(Controls, CheckComboShowsShortNamesAndHint) {
  TCheckComboBox combo;
  for (const char* day : {"Monday|Mo", "Tuesday|Tu", "Wednesday|We", "Thursday|Th", "Friday|Fr", "Saturday|Sa",
                          "Sunday|Su"})
    combo.AddChecked(day, false);
  combo.SetHintPrefix("Days: ");
  int clicks = 0;
  combo.OnCheckClick = [&](TCheckComboBox*) { ++clicks; };
  combo.SetChecked(0, true);
  combo.SetChecked(2, true);
  combo.SetChecked(99, true);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(combo.DisplayText(), QStringLiteral("Mo,We"));
  EXPECT_EQ(combo.toolTip(), QStringLiteral("Days: Monday,Wednesday"));
  EXPECT_EQ(combo.Selected(), 5u);
  combo.SetSelected(2);
  EXPECT_EQ(combo.DisplayText(), QStringLiteral("Tu"));
  EXPECT_EQ(combo.CheckedCount(), 1);
  EXPECT_EQ(combo.GetLongString(6), QStringLiteral("Sunday"));
  combo.SetCaption("Fixed");
  EXPECT_EQ(combo.DisplayText(), QStringLiteral("Fixed"));
  combo.SetCaption("");
  combo.CheckAll(false);
  combo.SetDefaultIndex(0);
  EXPECT_EQ(combo.DisplayText(), QStringLiteral("Mo"));  // the default is checked again
  EXPECT_TRUE(combo.IsChecked(0));

  TCheckComboBox many;
  for (int i = 0; i < 40; ++i) many.AddChecked(QString::number(i), false);
  many.SetSelected(0xFFFFFFFFu);
  EXPECT_TRUE(many.IsChecked(31));
  EXPECT_FALSE(many.IsChecked(32));
  many.SetSelectedIndexes({35});
  EXPECT_EQ(many.SelectedIndexes(), QSet<int>({35}));
  EXPECT_EQ(many.Selected(), 0u);
  combo.show();
  SaveScreenshot(&combo, "check_combo");
}

TEST_F(Controls, CheckGroupBoxEnablesItsChildren) {
  TCheckGroupBox box("Execute before backup:");
  auto* edit = new QLineEdit(&box);
  auto* layout = new QHBoxLayout(&box);
  layout->addWidget(edit);
  int clicks = 0;
  box.OnCheckClick = [&](TCheckGroupBox*) { ++clicks; };
  box.SetChecked(false);
  EXPECT_FALSE(edit->isEnabled());
  box.SetChecked(true);
  EXPECT_TRUE(edit->isEnabled());
  box.show();
  box.setChecked(false);
  SaveScreenshot(&box, "check_group_box");
}

TEST_F(Controls, SpeedButtonGroups) {
  QWidget parent;
  auto* a = new TKtSpeedButton(&parent);
  auto* b = new TKtSpeedButton(&parent);
  auto* loose = new TKtSpeedButton(&parent);
  new QLineEdit(&parent);  // not a button: left alone
  loose->SetDown(true);
  EXPECT_FALSE(loose->Down());  // group 0 is always up
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  a->SetDown(true);
  b->click();
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  b->SetDown(false);  // latched without AllowAllUp
  EXPECT_TRUE(b->Down());
  b->SetAllowAllUp(true);
  b->click();
  EXPECT_FALSE(b->Down());
}

}  // namespace
