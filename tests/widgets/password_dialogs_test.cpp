#include <gtest/gtest.h>

#include <QAbstractButton>

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest/QTest>

#include "widget_test_support.h"
#include "widgets/new_password_dialog.h"
#include "widgets/password_dialog.h"

namespace {

const QString kPwd = QStringLiteral("PasswordDialog");
const QString kNew = QStringLiteral("NewPwdDialog");
const QString kMsg = QStringLiteral("ShowMsgDialog");

class PasswordDialogs : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

void Type(QWidget* window, const char* edit, const QString& text) {
  auto* e = window->findChild<QLineEdit*>(edit);
  ASSERT_NE(e, nullptr) << edit;
  e->clear();
  QTest::keyClicks(e, text);
}

TEST_F(PasswordDialogs, PasswordQuestionReturnsOkCancelOrSkip) {
  QString pwd = "old";
  int encMode = 3;
  OnNextModal(kPwd, [](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Server"));
    EXPECT_TRUE(window->findChild<QGroupBox*>("gbEncrypt")->isVisible());
    EXPECT_TRUE(window->findChild<QRadioButton*>("rbEnc256")->isChecked());
    EXPECT_TRUE(window->findChild<QWidget*>("btnSkip")->isVisible());
    EXPECT_EQ(window->findChild<QLabel*>("lblPrompt")->text(), QStringLiteral("Line one\nLine two\nLine three"));
    Type(window, "edtPwd", "s3cret");
    SaveScreenshot(window, "password_dialog");
    window->findChild<QAbstractButton*>("OKBtn")->click();
  });
  EXPECT_EQ(InputPasswordExAt(MainFormCenterPos, "Server", "Line one\r\nLine two\r\nLine three", true, true, pwd, encMode),
            mrOk);
  EXPECT_EQ(pwd, QStringLiteral("s3cret"));
  EXPECT_EQ(encMode, 3);

  OnNextModal(kPwd, [](QWidget* window) {
    window->findChild<QRadioButton*>("rbEncAuto")->setChecked(true);
    Type(window, "edtPwd", "x");
    window->findChild<QAbstractButton*>("OKBtn")->click();
  });
  EXPECT_EQ(InputPasswordExAt(MainFormCenterPos, "Server", "Prompt", false, true, pwd, encMode), mrOk);
  EXPECT_EQ(encMode, 0);

  OnNextModal(kPwd, [](QWidget* window) {
    Type(window, "edtPwd", "ignored");
    window->findChild<QAbstractButton*>("btnSkip")->click();
  });
  EXPECT_EQ(InputPasswordExAt(MainFormCenterPos, "Server", "Prompt", true, false, pwd, encMode), mrYes);
  EXPECT_EQ(pwd, QStringLiteral("x"));

  OnNextModal(kPwd, [](QWidget* window) {
    Type(window, "edtPwd", "ignored");
    QTest::keyClick(window->findChild<QLineEdit*>("edtPwd"), Qt::Key_Escape);
  });
  EXPECT_EQ(InputPasswordExAt(MainFormCenterPos, "Server", "Prompt", true, false, pwd, encMode), mrCancel);
  EXPECT_EQ(pwd, QStringLiteral("x"));

  // The 8-bit form never offers the key length and leaves EncMode alone.
  QByteArray ansi;
  encMode = 1;
  OnNextModal(kPwd, [](QWidget* window) {
    EXPECT_FALSE(window->findChild<QGroupBox*>("gbEncrypt")->isVisible());
    EXPECT_FALSE(window->findChild<QWidget*>("btnSkip")->isVisible());
    Type(window, "edtPwd", "abc");
    QTest::keyClick(window->findChild<QLineEdit*>("edtPwd"), Qt::Key_Return);
  });
  EXPECT_EQ(InputAnsiPasswordExAt(MainFormCenterPos, "Archive", "Prompt", false, true, ansi, encMode), mrOk);
  EXPECT_EQ(ansi, QByteArray("abc"));
  EXPECT_EQ(encMode, 1);
}

TEST_F(PasswordDialogs, NewPasswordRefusesShortOrMismatchedPasswords) {
  QString pwd = "unchanged";
  QStringList errors;
  auto expectError = [&errors] {
    OnNextModal(kMsg, [&errors](QWidget* error) {
      errors << error->findChild<QLabel*>("stInfo")->text();
      error->findChild<QAbstractButton*>("btClose")->click();
    });
  };
  OnNextModal(kNew, [&](QWidget* window) {
    Type(window, "edtPwd", "abc");
    Type(window, "edtRepPwd", "abc");
    expectError();
    window->findChild<QAbstractButton*>("OKBtn")->click();  // too short: stays open
    EXPECT_TRUE(window->isVisible());
    Type(window, "edtPwd", "abcdefgh");
    Type(window, "edtRepPwd", "abcdefgX");
    expectError();
    window->findChild<QAbstractButton*>("OKBtn")->click();  // mismatch: stays open
    EXPECT_TRUE(window->isVisible());
    Type(window, "edtPwd", "Tr0ub4dor&3x");
    Type(window, "edtRepPwd", "Tr0ub4dor&3x");
    SaveScreenshot(window, "new_password_dialog");
    // The show button latches down, showing both fields, and up again.
    auto* show = window->findChild<QAbstractButton*>("btnShow");
    auto* edit = window->findChild<QLineEdit*>("edtPwd");
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(window->findChild<QLineEdit*>("edtRepPwd")->echoMode(), QLineEdit::Normal);
    SaveScreenshot(window, "new_password_shown");
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    window->findChild<QAbstractButton*>("OKBtn")->click();
  });
  EXPECT_TRUE(NewPassword("New password", pwd, true, true, 8));
  EXPECT_EQ(pwd, QStringLiteral("Tr0ub4dor&3x"));
  EXPECT_EQ(errors, QStringList({"Minimum length of password is 8 characters", "Passwords do not match!"}));

  // Two empty fields are accepted.
  OnNextModal(kNew, [](QWidget* window) {
    Type(window, "edtPwd", "");
    Type(window, "edtRepPwd", "");
    window->findChild<QAbstractButton*>("OKBtn")->click();
  });
  EXPECT_TRUE(NewPassword("New password", pwd, true, false, 8));
  EXPECT_EQ(pwd, QString());

  // Without confirmation a short password is taken; the bar shows 0%.
  OnNextModal(kNew, [](QWidget* window) {
    EXPECT_FALSE(window->findChild<QWidget*>("edtRepPwd")->isVisible());
    EXPECT_FALSE(window->findChild<QWidget*>("btnShow")->isVisible());
    Type(window, "edtPwd", "ab1");
    EXPECT_EQ(static_cast<TStrengthBar*>(window->findChild<QWidget*>("imgBar"))->Percent(), 0);
    window->findChild<QAbstractButton*>("OKBtn")->click();
  });
  EXPECT_TRUE(AskPasswordAt(ScreenCenterPos, "Password", pwd));
  EXPECT_EQ(pwd, QStringLiteral("ab1"));

  ClickInNextModal(kNew, "CancelBtn");
  EXPECT_FALSE(AskPasswordAt(ScreenCenterPos, "Password", pwd));
  EXPECT_EQ(pwd, QStringLiteral("ab1"));
}

TEST_F(PasswordDialogs, StrengthBarShowsGradientUpToThePercentage) {
  EXPECT_EQ(StrengthBarColor(0, 100), QColor(255, 0, 0));
  EXPECT_EQ(StrengthBarColor(50, 100), QColor(255, 255, 0));
  EXPECT_EQ(StrengthBarColor(100, 100), QColor(0, 128, 0));
  EXPECT_EQ(StrengthBarColor(25, 100), QColor(255, 128, 0));  // 127.5 rounds to even

  TStrengthBar bar;
  bar.resize(200, 20);
  QImage empty = bar.grab().toImage();
  EXPECT_EQ(empty.pixelColor(10, 5), bar.palette().color(QPalette::Window));
  EXPECT_EQ(empty.pixelColor(0, 0), QColor(Qt::black));
  bar.SetPercent(50);
  QImage half = bar.grab().toImage();
  EXPECT_EQ(half.pixelColor(10, 5), StrengthBarColor(10, 200));
  EXPECT_EQ(half.pixelColor(150, 5), bar.palette().color(QPalette::Window));
}

}  // namespace
