/*
 * Asks for a user name and password, optionally with a repeat field and a button that shows the
 * password. The constructor builds every control once; Execute then fills and hides them for one
 * call and runs the dialog modally. OK passes through done, which checks the password with the
 * FConf and FMinLen that Execute stored and keeps the dialog open on a refusal. The caller's
 * strings change only after an accepted OK.
 */
#include "editor/ui/account_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "editor/password_rules.h"
#include "foundation/format.h"
#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"
#include "widgets/translate_component.h"

TAccountDialog::TAccountDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel", "showpassword"}) {
  setObjectName(QStringLiteral("AccountDialog"));
  setWindowTitle(DN_("User account"));
  auto* layout = new QVBoxLayout(this);
  laHint = new QLabel(this);
  laHint->setObjectName(QStringLiteral("laHint"));
  laHint->setProperty("vkNoTranslate", true);
  // Plain text, so that markup characters in a caller's hint are shown as they are.
  laHint->setTextFormat(Qt::PlainText);
  laHint->setWordWrap(true);
  layout->addWidget(laHint);

  auto* fields = new QGridLayout;
  auto* nameLabel = new QLabel(DN_("User name:"), this);
  nameLabel->setObjectName(QStringLiteral("laUsername"));
  edUsername = new QLineEdit(this);
  edUsername->setObjectName(QStringLiteral("edUsername"));
  edUsername->setMinimumWidth(260);
  nameLabel->setBuddy(edUsername);
  fields->addWidget(nameLabel, 0, 0, 1, 2);
  fields->addWidget(edUsername, 1, 0, 1, 2);
  auto* pwdLabel = new QLabel(DN_("Password:"), this);
  pwdLabel->setObjectName(QStringLiteral("laPassword"));
  edPassword = new QLineEdit(this);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  pwdLabel->setBuddy(edPassword);
  sbShowPwd = AddSpeedButton(QStringLiteral("sbShowPwd"), DN_("Show password"), QStringLiteral("showpassword"));
  // Latches down and up again on the next click.
  sbShowPwd->SetGroupIndex(1);
  sbShowPwd->SetAllowAllUp(true);
  fields->addWidget(pwdLabel, 2, 0, 1, 2);
  fields->addWidget(edPassword, 3, 0);
  fields->addWidget(sbShowPwd, 3, 1);
  layout->addLayout(fields);

  // Label and field share one panel so that Execute can hide both at once.
  paRepeat = new QWidget(this);
  paRepeat->setObjectName(QStringLiteral("paRepeat"));
  auto* repeat = new QVBoxLayout(paRepeat);
  repeat->setContentsMargins(0, 0, 0, 0);
  auto* repLabel = new QLabel(DN_("Repeat password:"), paRepeat);
  repLabel->setObjectName(QStringLiteral("laRepPassword"));
  edRepPassword = new QLineEdit(paRepeat);
  edRepPassword->setObjectName(QStringLiteral("edRepPassword"));
  edRepPassword->setEchoMode(QLineEdit::Password);
  repLabel->setBuddy(edRepPassword);
  repeat->addWidget(repLabel);
  repeat->addWidget(edRepPassword);
  layout->addWidget(paRepeat);

  layout->addLayout(AddOkCancelRow());
  // The window follows the layout's size hint and cannot be resized by the user, so it shrinks
  // when the hint, the repeat panel or the button is hidden.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Both fields switch together, so the repeated password is never readable or masked on its own.
  connect(sbShowPwd, &QToolButton::toggled, this, [this](bool down) {
    const auto mode = down ? QLineEdit::Normal : QLineEdit::Password;
    edPassword->setEchoMode(mode);
    edRepPassword->setEchoMode(mode);
  });
  FinishCreate();
}

bool TAccountDialog::Execute(const QString& title, const QString& hint, QString& username, QString& pwd, bool confirm,
                             bool show, int minLen) {
  setWindowTitle(title);
  laHint->setText(hint);
  laHint->setVisible(!hint.isEmpty());
  edUsername->setText(username);
  edPassword->setText(pwd);
  // Filled with the old password as well, so that a user who changes only the name need not type
  // it again to pass the comparison.
  edRepPassword->setText(pwd);
  // Must be stored before RunModal, because done reads both values while the dialog is still
  // running.
  FConf = confirm;
  FMinLen = minLen;
  paRepeat->setVisible(confirm);
  sbShowPwd->setVisible(show);
  // The size is settled after the visibility changes and before placing, so that the position is
  // worked out for the final size.
  adjustSize();
  PlaceAt(MainFormCenterPos);
  if (RunModal() != mrOk) return false;
  username = edUsername->text();
  pwd = edPassword->text();
  return true;
}

// Returning without calling the inherited done leaves the dialog open with its texts intact.
// Results other than mrOk skip the checks, so Cancel works with a password that would be refused.
void TAccountDialog::done(int result) {
  if (result == mrOk) {
    switch (AccountPwdRefusal(FConf, FMinLen, edPassword->text(), edRepPassword->text())) {
      case TPwdRefusal::None: break;
      case TPwdRefusal::TooShort:
        ErrorDialogAt(ScreenBottomLeft(edPassword),
                      TryFormat(DialogsText("Minimum length of password is %u characters"), {FMinLen}));
        // Reached once the message is closed; the focus goes to the field to correct, here the
        // password and for a mismatch the repetition.
        edPassword->setFocus();
        return;
      case TPwdRefusal::Mismatch:
        ErrorDialogAt(ScreenBottomLeft(edRepPassword), DialogsText("Passwords do not match!"));
        edRepPassword->setFocus();
        return;
    }
  }
  TCommonDialog::done(result);
}

void TAccountDialog::showEvent(QShowEvent* event) {
  TCommonDialog::showEvent(event);
  // Set at each showing, since a dialog run again would otherwise keep the focus where it was
  // left.
  edUsername->setFocus();
}

// Username and Pwd are both the initial texts and the results. A new dialog for each call means
// that the password starts masked, whatever was chosen the last time.
bool EditUserAccount(const QString& title, const QString& hint, QString& username, QString& pwd, bool confirm,
                     bool show, int minLen) {
  TAccountDialog dialog(QApplication::activeWindow());
  return dialog.Execute(title, hint, username, pwd, confirm, show, minLen);
}
