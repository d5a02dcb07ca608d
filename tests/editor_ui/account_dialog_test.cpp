/*
 * Tests the modal account prompt by scripting its widgets from inside its own event loop. Each
 * test registers a callback with ClickInNextModal before it calls EditUserAccount, because that
 * call returns only once the dialog has closed. The callback checks and fills the fields, then the
 * named button is clicked. What the user would get back is checked afterwards, through the return
 * value and the user and pwd variables passed in.
 */
#include "editor/ui/account_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include "widgets/kt_buttons.h"
#include "widgets/widget_test_support.h"

namespace {

class AccountDialog : public ::testing::Test {
 protected:
  // Qt needs an application object before the first widget is made.
  void SetUp() override { EnsureWidgetApplication(); }

  static QLineEdit* Edit(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name); }
  static void Type(QWidget* w, const QString& pwd, const QString& repeat) {
    Edit(w, "edPassword")->setText(pwd);
    Edit(w, "edRepPassword")->setText(repeat);
  }
  // Clicks OK and collects the error message it raises.
  static void OkRefused(QWidget* w, QStringList& errors) {
    // Registered before the click on OK: the click opens the message box modally and comes back
    // only after this handler has closed it.
    OnNextModal(QStringLiteral("ShowMsgDialog"), [&errors](QWidget* error) {
      errors << error->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
      error->findChild<QAbstractButton*>(QStringLiteral("btClose"))->click();
    });
    w->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
    // A refused OK leaves the dialog open, so the caller can type again and retry.
    EXPECT_TRUE(w->isVisible());
  }
};

TEST_F(AccountDialog, ConfirmationRefusesShortAndDifferentPasswords) {
  QString user = QStringLiteral("backup"), pwd = QStringLiteral("old secret");
  QStringList errors;
  // Names, not pointers: the dialog is freed before they are compared.
  QString focusAfterShort, focusAfterMismatch;
  ClickInNextModal("AccountDialog", "OKBtn", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Network account");
    EXPECT_EQ(w->findChild<QLabel*>("laHint")->text(), "Log on to the share");
    EXPECT_EQ(Edit(w, "edUsername")->text(), "backup");
    EXPECT_EQ(Edit(w, "edPassword")->text(), "old secret");
    EXPECT_EQ(Edit(w, "edRepPassword")->text(), "old secret");
    EXPECT_EQ(Edit(w, "edPassword")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Edit(w, "edRepPassword")->isVisible());
    auto* show = w->findChild<TKtSpeedButton*>("sbShowPwd");
    ASSERT_TRUE(show->isVisible());
    show->click();
    EXPECT_EQ(Edit(w, "edRepPassword")->echoMode(), QLineEdit::Normal);
    show->click();
    EXPECT_EQ(Edit(w, "edRepPassword")->echoMode(), QLineEdit::Password);
    SaveScreenshot(w, "account_dialog");
    // The two entries match but have 3 characters against a minimum of 8, so only the length can
    // be refused.
    Type(w, "abc", "abc");
    OkRefused(w, errors);
    focusAfterShort = w->focusWidget() ? w->focusWidget()->objectName() : QString();
    // Both entries have 8 characters and differ in the last one, so the length check passes and
    // the comparison refuses.
    Type(w, "abcdefgh", "abcdefgX");
    OkRefused(w, errors);
    focusAfterMismatch = w->focusWidget() ? w->focusWidget()->objectName() : QString();
    Edit(w, "edUsername")->setText("admin");
    // Leaves a valid entry behind for the OK click that follows the callback and ends the dialog.
    Type(w, "abcdefgh", "abcdefgh");
  });
  EXPECT_TRUE(EditUserAccount("Network account", "Log on to the share", user, pwd, true, true, 8));
  EXPECT_EQ(errors, QStringList({"Minimum length of password is 8 characters", "Passwords do not match!"}));
  EXPECT_EQ(focusAfterShort, "edPassword");
  EXPECT_EQ(focusAfterMismatch, "edRepPassword");
  EXPECT_EQ(user, "admin");
  EXPECT_EQ(pwd, "abcdefgh");
}

TEST_F(AccountDialog, WithoutConfirmationAnEmptyPasswordIsAccepted) {
  QString user = QStringLiteral("backup"), pwd = QStringLiteral("secret");
  ClickInNextModal("AccountDialog", "OKBtn", [](QWidget* w) {
    EXPECT_FALSE(Edit(w, "edRepPassword")->isVisible());
    EXPECT_FALSE(w->findChild<QWidget*>("sbShowPwd")->isVisible());
    EXPECT_EQ(w->focusWidget(), Edit(w, "edUsername"));
    Edit(w, "edPassword")->clear();
  });
  // The minimum of 8 is passed here too, yet the emptied password is accepted because no
  // confirmation is asked for.
  EXPECT_TRUE(EditUserAccount("Account", "", user, pwd, false, false, 8));
  EXPECT_EQ(user, "backup");
  EXPECT_EQ(pwd, "");
}

TEST_F(AccountDialog, CancelChangesNothing) {
  QString user = QStringLiteral("backup"), pwd = QStringLiteral("secret");
  ClickInNextModal("AccountDialog", "CancelBtn", [](QWidget* w) {
    // Both fields are changed so that the unchanged variables below show that Cancel discards the
    // edits.
    Edit(w, "edUsername")->setText("other");
    Edit(w, "edPassword")->setText("other");
  });
  EXPECT_FALSE(EditUserAccount("Account", "", user, pwd, false, false, 0));
  EXPECT_EQ(user, "backup");
  EXPECT_EQ(pwd, "secret");
}

}  // namespace
