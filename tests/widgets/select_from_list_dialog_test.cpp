#include "widgets/select_from_list_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest/QTest>

#include "foundation/window_placement.h"
#include "widget_test_support.h"

namespace {

class SelectFromListDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

QListWidget* List(QWidget* w) { return w->findChild<QListWidget*>("lbxStringList"); }
void Click(QWidget* w, const char* button) { w->findChild<QAbstractButton*>(button)->click(); }
bool Shown(QWidget* w, const char* name) { return w->findChild<QWidget*>(name)->isVisible(); }
QStringList Texts(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Answers the one-line input that Add and Change open.
void TypeInNextInput(const QString& text) {
  OnNextModal("InputStringDialog", [text](QWidget* input) {
    input->findChild<QLineEdit*>("TextFeld")->setText(text);
    input->findChild<QAbstractButton*>("OKBtn")->click();
  });
}

TEST_F(SelectFromListDialog, PatternListIsEditedWithoutQuestions) {
  QStringList list = {"*.tmp", "*.bak"};
  QString text;
  const TSelectOptions options = SelectOptions({soEdit, soOrder, soDelAll, soNoConfirm});
  OnNextModal("SelectFromListDialog", [](QWidget* w) {
    EXPECT_TRUE(Shown(w, "gbxEdit"));
    EXPECT_TRUE(Shown(w, "gbxMove"));
    EXPECT_TRUE(Shown(w, "btnDelAll"));
    EXPECT_FALSE(Shown(w, "btnDefault"));  // no default list
    EXPECT_FALSE(Shown(w, "btnPrompt"));
    TypeInNextInput("*.old");
    Click(w, "btnInsert");
    EXPECT_EQ(Texts(List(w)), QStringList({"*.tmp", "*.bak", "*.old"}));
    EXPECT_EQ(List(w)->currentRow(), 2);
    Click(w, "UpBtn");
    EXPECT_EQ(Texts(List(w)), QStringList({"*.tmp", "*.old", "*.bak"}));
    TypeInNextInput("*.OLD2");
    Click(w, "btnEdit");
    Click(w, "btnDelete");  // no question: removed at once
    EXPECT_EQ(Texts(List(w)), QStringList({"*.tmp", "*.bak"}));
    EXPECT_EQ(List(w)->currentRow(), 1);  // the entry now at that place
    Click(w, "btnDelete");  // the last entry: the new last one is selected
    EXPECT_EQ(List(w)->currentRow(), 0);
    SaveScreenshot(w, "select_from_list_dialog");
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(SelectFromList(MainFormCenterPos, "Patterns", "Folder patterns", "One pattern a line", options, 0,
                             tcUpper, QString(), list, text));
  EXPECT_EQ(list, QStringList({"*.TMP"}));
  EXPECT_EQ(text, "*.TMP");

  OnNextModal("SelectFromListDialog", [](QWidget* w) {
    Click(w, "btnDelAll");
    EXPECT_EQ(List(w)->count(), 0);
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_FALSE(SelectFromList(MainFormCenterPos, "", "", "", options, 0, tcNone, QString(), list, text));
  EXPECT_EQ(list, QStringList({"*.TMP"}));  // cancel after editing keeps the list
}

TEST_F(SelectFromListDialog, SeveralTypesJoinWithBars) {
  QStringList list = {"doc", "xls", "pdf", "zip"};
  QString text = "xls";
  OnNextModal("SelectFromListDialog", [](QWidget* w) {
    EXPECT_FALSE(Shown(w, "gbxMove"));
    EXPECT_TRUE(List(w)->item(1)->isSelected());  // the given text
    List(w)->item(3)->setSelected(true);
    List(w)->item(0)->setSelected(true);
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(SelectFromList(MainFormCenterPos, "Types", "", "", SelectOptions({soEdit, soMulti, soNoConfirm}), 2,
                             tcNone, "doc,xls", list, text));
  EXPECT_EQ(text, "doc|xls|zip");
  EXPECT_EQ(SelectedItemsText({}, true), "");
}

TEST_F(SelectFromListDialog, DefaultsQuestionsAndPrompt) {
  TSelectFromListDialog dialog;
  QStringList list = {"a"};
  QString text;
  OnNextModal("SelectFromListDialog", [](QWidget* w) {
    EXPECT_TRUE(Shown(w, "btnDefault"));
    EXPECT_FALSE(Shown(w, "btnDelAll"));
    OnNextModal("ShowMsgDialog", [](QWidget* q) {
      EXPECT_TRUE(q->findChild<QLabel*>("stInfo")->text().contains("Reset to default values?"));
      q->findChild<QAbstractButton*>("btCenter")->click();  // Yes
    });
    Click(w, "btnDefault");
    EXPECT_EQ(Texts(List(w)), QStringList({"x", "y z", "w"}));
    List(w)->setCurrentRow(1);
    OnNextModal("ShowMsgDialog", [](QWidget* q) {
      EXPECT_TRUE(q->findChild<QLabel*>("stInfo")->text().contains("Remove item: \"y z\"?"));
      q->close();  // No
    });
    Click(w, "btnDelete");
    EXPECT_EQ(List(w)->count(), 3);
    Click(w, "btnPrompt");
  });
  EXPECT_EQ(dialog.Execute(MainFormCenterPos, "", "", "", SelectOptions({soEdit, soPrompt}), 0, tcNone,
                           "x,\"y z\" w", list, text, true, {}),
            mrYes);
  EXPECT_EQ(list, QStringList({"x", "y z", "w"}));
  EXPECT_EQ(text, "y z");
}

TEST_F(SelectFromListDialog, EntryCheckAndDelimitedList) {
  TSelectFromListDialog dialog;
  QStringList list;
  QString text;
  OnNextModal("SelectFromListDialog", [](QWidget* w) {
    OnNextModal("ShowMsgDialog", [](QWidget* q) {
      EXPECT_TRUE(q->findChild<QLabel*>("stInfo")->text().contains("Invalid entry: \"bad\""));
      q->close();
    });
    TypeInNextInput("bad");
    Click(w, "btnInsert");
    TypeInNextInput("good");
    Click(w, "btnInsert");
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(dialog.Select(MainFormCenterPos, "", "", "", SelectOptions({soEdit}), 0, tcNone, QString(), list, text,
                            true, [](const QString& s) { return s != "bad"; }));
  EXPECT_EQ(list, QStringList({"good"}));

  TSelectFromListDialog delimited;
  QString listText = "beta;'a b';Alpha;alpha";
  OnNextModal("SelectFromListDialog", [](QWidget* w) {
    EXPECT_EQ(Texts(List(w)), QStringList({"a b", "Alpha", "beta"}));  // sorted, duplicates dropped
    EXPECT_FALSE(Shown(w, "gbxEdit"));
    Click(w, "CancelBtn");
  });
  EXPECT_FALSE(delimited.SelectDelimited(MainFormCenterPos, "", "", "", 0, QString(), listText, ';', '\''));
  EXPECT_EQ(listText, "'a b';Alpha;beta");
}

}  // namespace
