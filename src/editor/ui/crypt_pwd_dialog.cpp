/*
 * Asks for a password twice in a modal window and hands it over only once both entries pass the
 * rule check. InputNewCryptPassword goes through InputCryptPassword, which creates the dialog for
 * a single question and calls Execute. Execute must store FMinLen before the modal loop starts,
 * because done reads it when OK is pressed. A refused password keeps the same window open, and
 * callers see their output change only after an accepted OK.
 */
#include "editor/ui/crypt_pwd_dialog.h"

#include <QApplication>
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

TCryptPwdDialog::TCryptPwdDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("CryptPwdDialog"));
  setWindowTitle(N_("File encryption"));
  auto* layout = new QVBoxLayout(this);
  laPrompt = new QLabel(this);
  laPrompt->setObjectName(QStringLiteral("laPrompt"));
  laPrompt->setProperty("vkNoTranslate", true);
  // Plain text shows a prompt containing characters such as "<" literally instead of reading it as
  // markup.
  laPrompt->setTextFormat(Qt::PlainText);
  laPrompt->setWordWrap(true);
  layout->addWidget(laPrompt);
  auto* pwdLabel = new QLabel(N_("Enter password:"), this);
  pwdLabel->setObjectName(QStringLiteral("laPwd"));
  edPwd = new QLineEdit(this);
  edPwd->setObjectName(QStringLiteral("edPwd"));
  edPwd->setEchoMode(QLineEdit::Password);
  edPwd->setMinimumWidth(260);
  pwdLabel->setBuddy(edPwd);
  layout->addWidget(pwdLabel);
  layout->addWidget(edPwd);
  auto* repLabel = new QLabel(N_("Repeat password:"), this);
  repLabel->setObjectName(QStringLiteral("laRepPwd"));
  edRepPwd = new QLineEdit(this);
  edRepPwd->setObjectName(QStringLiteral("edRepPwd"));
  edRepPwd->setEchoMode(QLineEdit::Password);
  repLabel->setBuddy(edRepPwd);
  layout->addWidget(repLabel);
  layout->addWidget(edRepPwd);

  layout->addLayout(AddOkCancelRow());
  // The window follows the layout's size hint, so it shrinks when Execute hides the prompt.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate(QStringLiteral("dialogs"), QString::fromLatin1(kDefaultTextDomain));
}

bool TCryptPwdDialog::Execute(const QString& title, const QString& prompt, QString& pwd, int minLen) {
  setWindowTitle(title);
  laPrompt->setText(prompt);
  laPrompt->setVisible(!prompt.isEmpty());
  edPwd->clear();
  edRepPwd->clear();
  FMinLen = minLen;
  // Sizing comes before placing, so that the centre is worked out from the final size.
  adjustSize();
  PlaceAt(MainFormCenterPos);
  if (RunModal() != mrOk) return false;
  pwd = edPwd->text();
  return true;
}

// Returning without the base call leaves the modal loop running with both entries kept. Results
// other than mrOk skip the check, so Cancel works whatever has been typed.
void TCryptPwdDialog::done(int result) {
  if (result == mrOk) {
    switch (CryptPwdRefusal(FMinLen, edPwd->text(), edRepPwd->text())) {
      case TPwdRefusal::None: break;
      case TPwdRefusal::TooShort:
        ErrorDialogAt(ScreenBottomLeft(edPwd), TryFormat(Tr("Minimum length of password is %u characters"), {FMinLen}));
        edPwd->setFocus();
        return;
      case TPwdRefusal::Mismatch:
        ErrorDialogAt(ScreenBottomLeft(edRepPwd), Tr("Passwords do not match!"));
        edRepPwd->setFocus();
        return;
    }
  }
  TCommonDialog::done(result);
}

void TCryptPwdDialog::showEvent(QShowEvent* event) {
  TCommonDialog::showEvent(event);
  edPwd->setFocus();
}

bool InputCryptPassword(const QString& title, const QString& prompt, QByteArray& pwd, int minLen) {
  TCryptPwdDialog dialog(QApplication::activeWindow());
  QString text;
  if (!dialog.Execute(title, prompt, text, minLen)) return false;
  pwd = text.toUtf8();
  return true;
}

bool InputNewCryptPassword(const QString& title, const QString& prompt, int minLen, QString& pwd) {
  QByteArray bytes;
  if (!InputCryptPassword(title, prompt, bytes, minLen)) return false;
  // Decodes the UTF-8 that InputCryptPassword has just produced from the typed text.
  pwd = QString::fromUtf8(bytes);
  return true;
}
