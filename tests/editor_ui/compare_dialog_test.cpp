/*
 * Tests the time comparison dialog through its two entry points, EditCompareSettings and
 * EditTimeTolerance. A callback registered before each call works the open dialog, and the mode,
 * tolerance and DST flag are checked once the call returns. Within a test these variables carry
 * over, so a later call starts from what the earlier one left.
 */
#include "editor/ui/compare_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>

#include "widgets/widget_test_support.h"

namespace {

class CompareDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

QAbstractButton* Button(QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); }
QLineEdit* Tolerance(QWidget* w) { return w->findChild<QLineEdit*>("reTimeDiff"); }

TEST_F(CompareDialog, ARestoreShowsNoModesAndGivesModeZeroAlsoOnCancel) {
  // Mode starts at 2 so that the 0 expected after Cancel proves it was written, while diff and
  // dlst must keep their values.
  int mode = 2, diff = 4;
  bool dlst = true;
  ClickInNextModal("TimeCompareDialog", "CancelBtn", [](QWidget* w) {
    EXPECT_FALSE(w->findChild<QWidget*>("pnTop")->isVisible());
    EXPECT_FALSE(Button(w, "rbNewer")->isVisible());
    EXPECT_TRUE(w->findChild<QWidget*>("gbTime")->isVisible());
    EXPECT_EQ(Tolerance(w)->text(), "4");
    EXPECT_TRUE(Button(w, "cbDstIgnore")->isChecked());
    // Unticks the box, and dlst must still be true after Cancel.
    Button(w, "cbDstIgnore")->click();
  });
  EXPECT_FALSE(EditCompareSettings(QPoint(40, 40), false, false, false, mode, diff, dlst));
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(diff, 4);
  EXPECT_TRUE(dlst);

  ClickInNextModal("TimeCompareDialog", "OKBtn", [](QWidget* w) {
    Tolerance(w)->setText(QStringLiteral("90"));
    // The box starts ticked because the cancelled call left dlst true, so one click gives false.
    Button(w, "cbDstIgnore")->click();
  });
  EXPECT_TRUE(EditTimeTolerance(QPoint(40, 40), diff, dlst));
  EXPECT_EQ(diff, 90);
  EXPECT_FALSE(dlst);
}

TEST_F(CompareDialog, ABackupChoosesAModeWithinTheToleranceLimits) {
  int mode = 3, diff = 2;
  bool dlst = false;
  ClickInNextModal("TimeCompareDialog", "OKBtn", [](QWidget* w) {
    EXPECT_TRUE(Button(w, "rbSizeOnly")->isVisible());
    EXPECT_TRUE(Button(w, "rbSizeOnly")->isChecked());
    SaveScreenshot(w, "compare_dialog");
    Button(w, "rbTimeSize")->click();
    // Above the upper limit: 9000 comes back as 7200.
    Tolerance(w)->setText(QStringLiteral("9000"));
  });
  EXPECT_TRUE(EditCompareSettings(QPoint(40, 400), true, true, false, mode, diff, dlst));
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(diff, 7200);

  // An FTP destination of packed files: no size modes.
  mode = 7;
  ClickInNextModal("TimeCompareDialog", "OKBtn", [](QWidget* w) {
    EXPECT_TRUE(Button(w, "rbExact")->isVisible());
    EXPECT_FALSE(Button(w, "rbTimeSize")->isVisible());
    EXPECT_FALSE(Button(w, "rbSizeOnly")->isVisible());
    EXPECT_TRUE(Button(w, "rbNewer")->isChecked());
    Button(w, "rbExact")->click();
    // Below the lower limit: 0 comes back as 1.
    Tolerance(w)->setText(QStringLiteral("0"));
  });
  EXPECT_TRUE(EditCompareSettings(QPoint(40, 40), false, true, true, mode, diff, dlst));
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(diff, 1);
}

}  // namespace
