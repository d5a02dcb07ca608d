#include "widgets/input_text_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest/QTest>

#include "foundation/mem_ini_file.h"
#include "support/temp_dir.h"
#include "foundation/window_placement.h"
#include "widget_test_support.h"
#include "widgets/char_table_dialog.h"

namespace {

class InputTextDialogs : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

void Click(QWidget* window, const char* button) { window->findChild<QAbstractButton*>(button)->click(); }

TEST_F(InputTextDialogs, CharacterTableReturnsTheCurrentCell) {
  EXPECT_EQ(CharTableCodeOf("41"), 0x41);
  EXPECT_EQ(CharTableCodeOf("ff"), 255);
  EXPECT_EQ(CharTableCodeOf("100"), -1);  // beyond the grid
  EXPECT_EQ(CharTableCodeOf("-1"), -1);
  EXPECT_EQ(CharTableCodeOf("xyz"), -1);
  EXPECT_EQ(CharTableCodeOf(""), -1);

  OnNextModal("CharTableDialog", [](QWidget* w) {
    QTest::keyClicks(w->findChild<QLineEdit*>("leValue"), "41");
    auto* grid = w->findChild<QTableWidget*>("CharGrid");
    EXPECT_EQ(grid->currentRow(), 4);
    EXPECT_EQ(grid->currentColumn(), 1);
    EXPECT_EQ(grid->currentItem()->text(), "A");
    EXPECT_EQ(grid->horizontalHeaderItem(15)->text(), "0F");
    SaveScreenshot(w, "char_table_dialog");
    Click(w, "OKBtn");
  });
  EXPECT_EQ(SelectChar(MainFormCenterPos, QString()), 0x41);

  OnNextModal("CharTableDialog", [](QWidget* w) {
    QTest::keyClicks(w->findChild<QLineEdit*>("leValue"), "E9");
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_EQ(SelectChar(MainFormCenterPos, QString()), 0);

  OnNextModal("CharTableDialog", [](QWidget* w) {
    auto* grid = w->findChild<QTableWidget*>("CharGrid");
    grid->setCurrentCell(14, 9);
    emit grid->cellDoubleClicked(14, 9);
  });
  EXPECT_EQ(SelectChar(MainFormCenterPos, QString()), 0xE9);

  OnNextModal("CharTableDialog", [](QWidget* w) { Click(w, "OKBtn"); });  // the first cell, U+0000
  EXPECT_EQ(SelectChar(MainFormCenterPos, QString()), 0);

  OnNextModal("CharTableDialog", [](QWidget* w) {
    QTest::keyClicks(w->findChild<QLineEdit*>("leValue"), "41");
    Click(w, "CancelBtn");
  });
  EXPECT_EQ(SelectChar(MainFormCenterPos, QString()), 0);
}

TEST_F(InputTextDialogs, CharacterButtonAppendsItsCharacter) {
  QString text = "Gr";
  OnNextModal("InputTextDialog", [](QWidget* w) {
    EXPECT_TRUE(w->findChild<QAbstractButton*>("CharTabBtn")->isVisible());
    OnNextModal("CharTableDialog", [](QWidget* table) {
      QTest::keyClicks(table->findChild<QLineEdit*>("leValue"), "FC");
      Click(table, "OKBtn");
    });
    Click(w, "CharTabBtn");
    OnNextModal("CharTableDialog", [](QWidget* table) { Click(table, "OKBtn"); });  // code 0 adds nothing
    Click(w, "CharTabBtn");
    EXPECT_EQ(w->findChild<QComboBox*>("TextFeld")->currentText(), QString::fromUtf8("Grü"));
    SaveScreenshot(w, "input_text_dialog");
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(InputText(MainFormCenterPos, "Name", "Folder name:", true, text));
  EXPECT_EQ(text, QString::fromUtf8("Grü"));
}

TEST_F(InputTextDialogs, HistoryGainsTheNewTextOnlyOnOk) {
  QStringList hist = {"two", "one"};
  QString text = "three";
  OnNextModal("InputTextDialog", [](QWidget* w) {
    auto* combo = w->findChild<QComboBox*>("TextFeld");
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), "three");
    EXPECT_FALSE(w->findChild<QAbstractButton*>("CharTabBtn")->isVisible());
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
  });
  ASSERT_TRUE(InputTextWithHistory(MainFormCenterPos, "", "Text:", false, QString(), &hist, false, text));
  EXPECT_EQ(hist, QStringList({"three", "two", "one"}));

  OnNextModal("InputTextDialog", [](QWidget* w) {
    w->findChild<QComboBox*>("TextFeld")->setEditText("four");
    QTest::keyClick(w->findChild<QComboBox*>("TextFeld")->lineEdit(), Qt::Key_Escape);
  });
  EXPECT_FALSE(InputTextWithHistory(MainFormCenterPos, "", "Text:", false, QString(), &hist, false, text));
  EXPECT_EQ(hist, QStringList({"three", "two", "one"}));
  EXPECT_EQ(text, "three");
  OnNextModal("InputTextDialog", [](QWidget* w) {
    w->findChild<QComboBox*>("TextFeld")->setEditText("five");
    Click(w, "CancelBtn");
  });
  EXPECT_FALSE(InputTextWithHistory(MainFormCenterPos, "", "Text:", false, QString(), &hist, false, text));
  EXPECT_EQ(hist, QStringList({"three", "two", "one"}));
  EXPECT_EQ(text, "three");

  // A sorted history stays sorted.
  OnNextModal("InputTextDialog", [](QWidget* w) { Click(w, "OKBtn"); });
  text = "a-new";
  ASSERT_TRUE(InputTextWithHistory(MainFormCenterPos, "", "Text:", false, QString(), &hist, true, text));
  EXPECT_EQ(hist, QStringList({"a-new", "one", "three", "two"}));
}

TEST_F(InputTextDialogs, HistoryOfAnIniSection) {
  TTempDir tmp;
  const QString ini = tmp.write("h.ini", "[Names]\r\nHistory0=beta\r\nHistory1=alpha\r\n");
  {
    TInputTextDialog dialog;
    dialog.LoadFromIni(ini, "Names");
    QString text = "gamma";
    OnNextModal("InputTextDialog", [](QWidget* w) { Click(w, "OKBtn"); });
    ASSERT_TRUE(dialog.Execute(MainFormCenterPos, "", "", false, QString(), text));
  }
  const TMemIniFile file(ini);
  EXPECT_EQ(file.ReadString("Names", "History0", ""), "gamma");
  EXPECT_EQ(file.ReadString("Names", "History2", ""), "alpha");
}

}  // namespace
