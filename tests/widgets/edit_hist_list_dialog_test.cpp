#include "widgets/edit_hist_list_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QtTest/QTest>

#include "foundation/window_placement.h"
#include "widget_test_support.h"

namespace {

class EditHistListDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

QListWidget* List(QWidget* w) { return w->findChild<QListWidget*>("lbxStringList"); }
void Click(QWidget* w, const char* button) { w->findChild<QAbstractButton*>(button)->click(); }
void SelectRows(QWidget* w, std::initializer_list<int> rows) {
  List(w)->clearSelection();
  for (int r : rows) List(w)->item(r)->setSelected(true);
}
QStringList Texts(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

TEST_F(EditHistListDialog, MovesRemovesAndEditsOnlyInACopy) {
  QStringList list = {"A", "B", "C", "D"};
  QList<QVariant> objects = {1, 2, 3, 4};
  int index = -1;
  OnNextModal("EditHistListDialog", [](QWidget* w) {
    EXPECT_EQ(w->findChild<QLabel*>("lbDesc")->text(), "Servers");
    SelectRows(w, {1, 3});
    Click(w, "UpBtn");
    EXPECT_EQ(Texts(List(w)), QStringList({"B", "A", "D", "C"}));
    EXPECT_EQ(List(w)->selectedItems().size(), 2);
    EXPECT_TRUE(List(w)->item(0)->isSelected());
    EXPECT_TRUE(List(w)->item(2)->isSelected());
    SelectRows(w, {0, 1});
    Click(w, "UpBtn");  // a block at the top stays
    EXPECT_EQ(Texts(List(w)), QStringList({"B", "A", "D", "C"}));
    SelectRows(w, {1});
    Click(w, "btnDelete");
    EXPECT_EQ(Texts(List(w)), QStringList({"B", "D", "C"}));
    SaveScreenshot(w, "edit_hist_list_dialog");
    Click(w, "CancelBtn");
  });
  EXPECT_FALSE(EditHistoryListEx(MainFormCenterPos, "Edit", "Servers", list, &objects, true, true, index));
  EXPECT_EQ(list, QStringList({"A", "B", "C", "D"}));
  EXPECT_EQ(objects, QList<QVariant>({1, 2, 3, 4}));

  OnNextModal("EditHistListDialog", [](QWidget* w) {
    SelectRows(w, {0, 2});
    Click(w, "DownBtn");
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(EditHistoryListEx(MainFormCenterPos, "Edit", "Servers", list, &objects, true, false, index));
  EXPECT_EQ(list, QStringList({"B", "A", "D", "C"}));
  EXPECT_EQ(objects, QList<QVariant>({2, 1, 4, 3}));  // values travel with their entries
}

TEST_F(EditHistListDialog, RemembersThePlaceOfTheGivenEntry) {
  for (int removed : {0, 2}) {
    QStringList list = {"A", "B", "C"};
    int index = 2;
    OnNextModal("EditHistListDialog", [removed](QWidget* w) {
      EXPECT_FALSE(w->findChild<QWidget*>("btnEdit")->isVisible());
      SelectRows(w, {removed});
      Click(w, "btnDelete");
      Click(w, "OKBtn");
    });
    ASSERT_TRUE(EditHistoryListEx(MainFormCenterPos, "", "", list, nullptr, true, false, index));
    EXPECT_EQ(index, removed == 0 ? 1 : -1);
  }

  // Escape cancels.
  QStringList list = {"A"};
  OnNextModal("EditHistListDialog", [](QWidget* w) {
    SelectRows(w, {0});
    Click(w, "btnDelete");
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_FALSE(EditHistoryList(MainFormCenterPos, "", "", list));
  EXPECT_EQ(list, QStringList({"A"}));
}

TEST_F(EditHistListDialog, EditingRefusesAnotherEntrysText) {
  QStringList list = {"alpha", "beta"};
  int index = 0;
  OnNextModal("EditHistListDialog", [](QWidget* w) {
    List(w)->setCurrentRow(0);
    OnNextModal("InputTextDialog", [](QWidget* input) {
      input->findChild<QComboBox*>("TextFeld")->setEditText("BETA");
      input->findChild<QAbstractButton*>("OKBtn")->click();
    });
    OnNextModal("ShowMsgDialog", [](QWidget* msg) {
      EXPECT_TRUE(msg->findChild<QLabel*>("stInfo")->text().contains("Item \"BETA\" already exists!"));
      msg->close();
    });
    Click(w, "btnEdit");
    EXPECT_EQ(Texts(List(w)), QStringList({"alpha", "beta"}));
    OnNextModal("InputTextDialog", [](QWidget* input) {
      input->findChild<QComboBox*>("TextFeld")->setEditText("gamma");
      input->findChild<QAbstractButton*>("OKBtn")->click();
    });
    Click(w, "btnEdit");
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(EditHistoryListEx(MainFormCenterPos, "", "", list, nullptr, false, true, index));
  EXPECT_EQ(list, QStringList({"gamma", "beta"}));
  EXPECT_EQ(index, 0);
}

}  // namespace
