#include "widgets/text_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QtTest/QTest>

#include "foundation/window_placement.h"
#include "widget_test_support.h"

namespace {

class TextDialogs : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

void Click(QWidget* window, const char* button) { window->findChild<QAbstractButton*>(button)->click(); }

TEST_F(TextDialogs, CommaTextShowsOneItemALineAndComesBackTheSame) {
  QString text = "a,\"b c\",d";
  OnNextModal("MemoDialog", [](QWidget* w) {
    EXPECT_EQ(w->findChild<QPlainTextEdit*>("Memo")->toPlainText(), "a\nb c\nd");
    EXPECT_EQ(w->windowTitle(), "Types");
    SaveScreenshot(w, "memo_dialog");
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(EditCommaText(MainFormCenterPos, "Types", "One type a line", text));
  EXPECT_EQ(text, "a,\"b c\",d");

  OnNextModal("MemoDialog", [](QWidget* w) {
    auto* memo = w->findChild<QPlainTextEdit*>("Memo");
    memo->setPlainText("x y\nz,w\n\"q\"\n");  // the final line break ends the last line
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(EditCommaText(MainFormCenterPos, "Types", "", text));
  EXPECT_EQ(text, "\"x y\",\"z,w\",\"\"\"q\"\"\"");

  for (const char* how : {"CancelBtn", "Escape"}) {
    OnNextModal("MemoDialog", [how](QWidget* w) {
      w->findChild<QPlainTextEdit*>("Memo")->setPlainText("changed");
      if (QString(how) == "Escape") QTest::keyClick(w, Qt::Key_Escape);
      else Click(w, how);
    });
    EXPECT_FALSE(EditMemoText(MainFormCenterPos, "Text", "", text)) << how;
    EXPECT_EQ(text, "\"x y\",\"z,w\",\"\"\"q\"\"\"") << how;
  }

  text = "line one\r\nline two";
  OnNextModal("MemoDialog", [](QWidget* w) {
    EXPECT_EQ(w->findChild<QPlainTextEdit*>("Memo")->toPlainText(), "line one\nline two");
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(EditMemoText(MainFormCenterPos, "Text", "", text));
  EXPECT_EQ(text, "line one\r\nline two");
}

TEST_F(TextDialogs, AWideMemoLineOpensAtHalfTheWorkArea) {
  const int work = QGuiApplication::primaryScreen()->availableGeometry().width();
  QString text = QString(400, u'w');
  OnNextModal("MemoDialog", [work](QWidget* w) {
    EXPECT_EQ(w->width(), work / 2);
    Click(w, "CancelBtn");
  });
  EditMemoText(MainFormCenterPos, "Text", "", text);
}

TEST_F(TextDialogs, OneLineWidensForLongTextAndAnswersOkOrCancel) {
  QString text = "short";
  int designed = 0;
  OnNextModal("InputStringDialog", [&designed](QWidget* w) {
    designed = w->width();
    EXPECT_EQ(w->windowTitle(), "Edit text");  // an empty title keeps the caption
    EXPECT_EQ(w->findChild<QLabel*>("Descriptor")->text(), "Name:");
    auto* edit = w->findChild<QLineEdit*>("TextFeld");
    EXPECT_EQ(edit->text(), "short");
    edit->setText("typed");
    SaveScreenshot(w, "input_string_dialog");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  ASSERT_TRUE(EditString(MainFormCenterPos, "", "Name:", text));
  EXPECT_EQ(text, "typed");

  QString wide = QString(50, u'm');
  OnNextModal("InputStringDialog", [&](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>("TextFeld");
    EXPECT_EQ(w->width(), QFontMetrics(edit->font()).horizontalAdvance(wide) + 20);
    EXPECT_GT(w->width(), designed);
    QTest::keyClick(edit, Qt::Key_Escape);
  });
  EXPECT_FALSE(EditString(MainFormCenterPos, "Title", "Name:", wide));
  EXPECT_EQ(wide, QString(50, u'm'));
  OnNextModal("InputStringDialog", [](QWidget* w) {
    w->findChild<QLineEdit*>("TextFeld")->setText("lost");
    Click(w, "CancelBtn");
  });
  EXPECT_FALSE(EditString(MainFormCenterPos, "Title", "Name:", text));
  EXPECT_EQ(text, "typed");
}

TEST_F(TextDialogs, TwoLinesWithSwitchChangeOnlyOnOk) {
  TTextEingabe dialog;
  QString a = "A", b = "B";
  TSwitchMode sw = tsOff;
  OnNextModal("TextEingabe", [](QWidget* w) {
    EXPECT_TRUE(w->findChild<QLineEdit*>("Textfeld2")->isVisible());
    EXPECT_TRUE(w->findChild<QCheckBox*>("Switch")->isVisible());
    EXPECT_FALSE(w->findChild<QCheckBox*>("Switch")->isChecked());
    EXPECT_EQ(w->findChild<QLineEdit*>("TextFeld1")->width(), 166);
    w->findChild<QLineEdit*>("TextFeld1")->setText("A2");
    w->findChild<QLineEdit*>("Textfeld2")->setText("B2");
    w->findChild<QCheckBox*>("Switch")->setChecked(true);
    SaveScreenshot(w, "text_eingabe_dialog");
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(dialog.Execute(MainFormCenterPos, "Drive", "Letter:", "Label:", "Removable", a, b, sw));
  EXPECT_EQ(a, "A2");
  EXPECT_EQ(b, "B2");
  EXPECT_EQ(sw, tsOn);

  OnNextModal("TextEingabe", [](QWidget* w) {
    w->findChild<QLineEdit*>("TextFeld1")->setText("lost");
    w->findChild<QCheckBox*>("Switch")->setChecked(false);
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_FALSE(dialog.Execute(MainFormCenterPos, "Drive", "Letter:", "Label:", "Removable", a, b, sw));
  EXPECT_EQ(a, "A2");
  EXPECT_EQ(sw, tsOn);

  QString single = "name";
  OnNextModal("TextEingabe", [](QWidget* w) {
    EXPECT_FALSE(w->findChild<QLineEdit*>("Textfeld2")->isVisible());
    EXPECT_FALSE(w->findChild<QLabel*>("Descriptor2")->isVisible());
    EXPECT_FALSE(w->findChild<QCheckBox*>("Switch")->isVisible());
    EXPECT_GT(w->findChild<QLineEdit*>("TextFeld1")->width(), 2 * 166);
    Click(w, "CancelBtn");
  });
  EXPECT_FALSE(EnterText(MainFormCenterPos, "Filter", "Name:", single));
  EXPECT_EQ(single, "name");
}

}  // namespace
