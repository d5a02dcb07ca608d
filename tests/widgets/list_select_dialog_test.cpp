#include "widgets/list_select_dialog.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QtTest/QTest>

#include "widget_test_support.h"

namespace {

class ListSelectDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

QPoint ItemCenter(QListWidget* list, int row) { return list->visualItemRect(list->item(row)).center(); }

TEST_F(ListSelectDialog, AClickTellsTheValueAndCloses) {
  TListSelectDialog popup;
  popup.AddItem("UTF-8", 65001);
  popup.AddItem("ANSI", 1252);
  popup.AddItem("OEM", 850);
  int chosen = -1;
  popup.OnSelect = [&chosen](int value) { chosen = value; };
  popup.ShowList(QPoint(50, 50), 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
  auto* list = popup.findChild<QListWidget*>("lbSelect");
  EXPECT_EQ(popup.GetItem(0), "ANSI");  // sorted
  EXPECT_EQ(popup.height(), 3 * 17 + 6);
  SaveScreenshot(&popup, "list_select_dialog");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ItemCenter(list, 2));
  EXPECT_EQ(chosen, 65001);
  EXPECT_FALSE(popup.isVisible());
}

TEST_F(ListSelectDialog, AddKeepsItsInsertionRowAndClosingOutsideChoosesNothing) {
  TListSelectDialog popup;
  popup.Add("m");
  popup.Add("z");
  popup.Add("a");  // inserted at row 0; m and z move down and keep their values
  int chosen = -1;
  popup.OnSelect = [&chosen](int value) { chosen = value; };
  popup.ShowList(QPoint(10, 10), 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
  auto* list = popup.findChild<QListWidget*>("lbSelect");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ItemCenter(list, 2));
  EXPECT_EQ(popup.GetItem(2), "z");
  EXPECT_EQ(chosen, 1);

  chosen = -1;
  popup.ShowList(QPoint(10, 10), 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
  // A press outside a popup closes it.
  QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(popup.width() + 30, popup.height() + 30));
  EXPECT_FALSE(popup.isVisible());
  EXPECT_EQ(chosen, -1);

  TListSelectDialog empty;
  empty.ShowList(QPoint(10, 10), 0);
  EXPECT_FALSE(empty.isVisible());
}

}  // namespace
