/*
 * Drives the modal password prompt through InputCryptPassword. A test first queues a script for
 * the next modal dialog, then makes the blocking call, and afterwards checks the returned flag and
 * the password passed by reference. Queuing has to come first, because the call does not return
 * until the dialog is closed. Accepting replaces the caller's password, cancelling leaves it as it
 * was.
 */
#include "editor/ui/crypt_pwd_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include "widgets/widget_test_support.h"

namespace {

class CryptPwdDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }

  static void Type(QWidget* w, const QString& pwd, const QString& repeat) {
    w->findChild<QLineEdit*>("edPwd")->setText(pwd);
    w->findChild<QLineEdit*>("edRepPwd")->setText(repeat);
  }
};

TEST_F(CryptPwdDialog, AcceptsTwoEmptyFields) {
  QByteArray pwd = "old";
  ClickInNextModal("CryptPwdDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "File encryption");
    EXPECT_EQ(w->findChild<QLabel*>("laPrompt")->text(), "Task \"daily\" uses file encryption");
    EXPECT_EQ(w->findChild<QLineEdit*>("edPwd")->text(), "");
    EXPECT_EQ(w->findChild<QLineEdit*>("edPwd")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->focusWidget(), w->findChild<QLineEdit*>("edPwd"));
    SaveScreenshot(w, "crypt_pwd_dialog");
  });
  // The minimum of 8 does not apply to an empty password: two empty fields are accepted and
  // replace "old".
  EXPECT_TRUE(InputCryptPassword("File encryption", "Task \"daily\" uses file encryption", pwd, 8));
  EXPECT_EQ(pwd, QByteArray());
}

TEST_F(CryptPwdDialog, RefusesAShortPasswordAndGivesUtf8) {
  QByteArray pwd;
  QStringList errors;
  ClickInNextModal("CryptPwdDialog", "OKBtn", [&errors](QWidget* w) {
    Type(w, "abc", "abc");
    OnNextModal(QStringLiteral("ShowMsgDialog"), [&errors](QWidget* error) {
      errors << error->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
      error->findChild<QAbstractButton*>(QStringLiteral("btClose"))->click();
    });
    // Three characters are under the minimum of 8, so this click brings up the message queued
    // above and the dialog stays open for a second try.
    w->findChild<QAbstractButton*>("OKBtn")->click();
    EXPECT_TRUE(w->isVisible());
    Type(w, QStringLiteral("gr\u00fcn-gr\u00fcn"), QStringLiteral("gr\u00fcn-gr\u00fcn"));
  });
  EXPECT_TRUE(InputCryptPassword("File encryption", "", pwd, 8));
  EXPECT_EQ(errors, QStringList({"Minimum length of password is 8 characters"}));
  // Nine characters become eleven bytes, since each u-umlaut takes two in UTF-8.
  EXPECT_EQ(pwd, QByteArray("gr\xc3\xbcn-gr\xc3\xbcn"));
}

TEST_F(CryptPwdDialog, CancelKeepsThePassword) {
  QByteArray pwd = "kept";
  ClickInNextModal("CryptPwdDialog", "CancelBtn", [](QWidget* w) { Type(w, "abcdefgh", "abcdefgh"); });
  EXPECT_FALSE(InputCryptPassword("File encryption", "", pwd, 0));
  EXPECT_EQ(pwd, "kept");
}

}  // namespace
