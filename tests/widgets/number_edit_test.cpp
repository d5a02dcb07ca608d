#include "widgets/number_edit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QtTest/QTest>
#include <stdexcept>

#include "widget_test_support.h"

namespace {

class NumberEdits : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

TEST_F(NumberEdits, DecimalGroupsTypedBackAndFiltered) {
  QWidget window;
  auto* edit = new TNumberEdit(&window);
  edit->setObjectName("edit");
  auto* other = new QLineEdit(&window);
  other->move(0, 40);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(edit->text(), QStringLiteral("0"));
  TNumberTextFormat format;
  format.GroupDigits = 3;
  edit->SetFormat(format);
  edit->SetValue(16384);
  EXPECT_EQ(edit->text(), QStringLiteral("16 384"));
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "12x345");  // the letter is dropped
  EXPECT_EQ(edit->text(), QStringLiteral("12345"));
  other->setFocus();  // leaving re-formats
  EXPECT_EQ(edit->text(), QStringLiteral("12 345"));
  EXPECT_EQ(edit->Value(), 12345);
  edit->setText("99999999999");
  EXPECT_EQ(edit->Value(), 0);
  EXPECT_TRUE(edit->CheckError());
}

TEST_F(NumberEdits, RangeEditClampsOrReportsAndUpDownSteps) {
  QWidget window;
  auto* range = new TRangeEdit(&window);
  range->setObjectName("range");
  range->setGeometry(10, 10, 80, 24);
  range->SetMinValue(1);
  range->SetMaxValue(99);
  auto* other = new QLineEdit(&window);
  other->move(0, 60);
  auto* upDown = new TNumUpDown(&window);
  upDown->setObjectName("upDown");
  upDown->SetAssociate(range);
  EXPECT_EQ(upDown->geometry(), QRect(90, 10, 16, 24));
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(range->text(), QStringLiteral("1"));  // 0 clamped to the minimum
  upDown->StepDown();
  EXPECT_EQ(range->Value(), 1);
  upDown->StepUp();
  EXPECT_EQ(range->Value(), 2);
  SaveScreenshot(&window, "range_edit");
  // Focused, the up/down shows a focus frame; "+" and "-" step.
  const QImage unfocused = upDown->grab().toImage();
  upDown->setFocus();
  EXPECT_NE(upDown->grab().toImage(), unfocused);
  QTest::keyClick(upDown, Qt::Key_Plus);
  EXPECT_EQ(range->Value(), 3);
  QTest::keyClick(upDown, Qt::Key_Minus);
  EXPECT_EQ(range->Value(), 2);
  other->setFocus();
  EXPECT_EQ(upDown->grab().toImage(), unfocused);

  range->SetRangeCheck(false);
  range->setFocus();
  range->setText("150");
  other->setFocus();
  EXPECT_EQ(range->text(), QStringLiteral("99"));

  range->SetRangeCheck(true);
  range->setFocus();
  range->setText("150");
  QString shown;
  OnNextModal("ShowMsgDialog", [&shown](QWidget* error) {
    shown = error->findChild<QLabel*>("stInfo")->text();
    error->findChild<QAbstractButton*>("btClose")->click();
  });
  other->setFocus();
  EXPECT_EQ(shown, QStringLiteral("Range check error (1 .. 99)"));
  EXPECT_TRUE(range->RangeError());

  auto* second = new TNumUpDown(&window);
  second->setObjectName("second");
  try {
    second->SetAssociate(range);
    ADD_FAILURE() << "no error for a second binding";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "range is already associated with upDown");
  }
}

TEST_F(NumberEdits, FloatEditFormatsFiltersAndReportsUnreadableText) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QWidget window;
  auto* edit = new TFloatEdit(&window);
  edit->setObjectName("margin");
  edit->setGeometry(10, 10, 100, 24);
  auto* upDown = new TNumUpDown(&window);
  upDown->SetAssociate(edit);
  auto* other = new QLineEdit(&window);
  other->move(0, 60);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(edit->text(), QStringLiteral("0.00"));

  edit->SetThSeparator(u',');
  edit->SetValue(1234567.891);
  EXPECT_EQ(edit->text(), QStringLiteral("1,234,567.89"));
  edit->SetThSeparator(QChar());
  edit->SetStepMultiplier(0.25);
  edit->SetValue(1);
  upDown->StepUp();
  EXPECT_EQ(edit->text(), QStringLiteral("1.25"));
  SaveScreenshot(&window, "float_edit");

  // Letters are dropped; leaving re-formats what was typed.
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "2x.5k");
  EXPECT_EQ(edit->text(), QStringLiteral("2.5"));
  other->setFocus();
  EXPECT_EQ(edit->text(), QStringLiteral("2.50"));
  EXPECT_DOUBLE_EQ(edit->Value(), 2.5);

  // A lone minus sign reads as the stored value, without an error.
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "-");
  EXPECT_DOUBLE_EQ(edit->Value(), 2.5);

  // An unreadable text shows the conversion error while typing and keeps the stored value.
  QString shown;
  OnNextModal("ShowMsgDialog", [&shown](QWidget* error) {
    shown = error->findChild<QLabel*>("stInfo")->text();
    error->findChild<QAbstractButton*>("btClose")->click();
  });
  QTest::keyClicks(edit, "e");
  EXPECT_EQ(shown, QStringLiteral("'-e' is not a valid floating point value"));
  EXPECT_THROW(edit->Value(), EConvertError);
  edit->SetValue(3);
  EXPECT_EQ(edit->text(), QStringLiteral("3.00"));
  QLocale::setDefault(saved);
}

}  // namespace
