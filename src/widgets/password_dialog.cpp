#include "widgets/password_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"
#include "widgets/translate_component.h"

TPasswordDialog::TPasswordDialog(QWidget* parent)
    : QDialog(parent), imlGlyphs({"paste", "skip", "cancel", "ok"}) {
  setObjectName(QStringLiteral("PasswordDialog"));
  setWindowTitle(DN_("Dialog"));
  auto* layout = new QVBoxLayout(this);
  lblPrompt = new QLabel(this);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  lblPrompt->setProperty("vkNoTranslate", true);
  QFont bold = lblPrompt->font();
  bold.setBold(true);
  lblPrompt->setFont(bold);
  layout->addWidget(lblPrompt);

  auto* input = new QHBoxLayout;
  auto* label = new QLabel(DN_("Password:"), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setFont(bold);
  edtPwd = new QLineEdit(this);
  edtPwd->setObjectName(QStringLiteral("edtPwd"));
  edtPwd->setEchoMode(QLineEdit::Password);
  edtPwd->setPlaceholderText(DN_("Password"));
  edtPwd->setToolTip(DN_("Password"));
  edtPwd->setMinimumWidth(220);
  label->setBuddy(edtPwd);
  bbPaste = new TKtButton(this);
  bbPaste->setObjectName(QStringLiteral("bbPaste"));
  bbPaste->setToolTip(DN_("Paste from clipboard"));
  connect(bbPaste, &QPushButton::clicked, this, [this] {
    edtPwd->clear();
    edtPwd->insert(QApplication::clipboard()->text());
  });
  input->addWidget(label);
  input->addWidget(edtPwd, 1);
  input->addWidget(bbPaste);
  layout->addLayout(input);

  gbEncrypt = new QGroupBox(DN_("AES encryption depth:"), this);
  gbEncrypt->setObjectName(QStringLiteral("gbEncrypt"));
  auto* radios = new QHBoxLayout(gbEncrypt);
  rbEnc128 = new QRadioButton(DN_("128 bit"), gbEncrypt);
  rbEnc128->setObjectName(QStringLiteral("rbEnc128"));
  rbEnc256 = new QRadioButton(DN_("256 bit"), gbEncrypt);
  rbEnc256->setObjectName(QStringLiteral("rbEnc256"));
  rbEncAuto = new QRadioButton(DN_("Automatic"), gbEncrypt);
  rbEncAuto->setObjectName(QStringLiteral("rbEncAuto"));
  for (QRadioButton* r : {rbEnc128, rbEnc256, rbEncAuto}) radios->addWidget(r);
  layout->addWidget(gbEncrypt);

  auto* buttons = new QHBoxLayout;
  btnSkip = new TKtButton(this);
  btnSkip->setObjectName(QStringLiteral("btnSkip"));
  btnSkip->setText(DN_("Skip"));
  btnSkip->SetModalResult(mrYes);
  CancelBtn = new TKtButton(this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setText(DN_("Cancel"));
  CancelBtn->SetModalResult(mrCancel);
  OKBtn = new TKtButton(this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setText(DN_("OK"));
  OKBtn->SetModalResult(mrOk);
  OKBtn->setDefault(true);
  buttons->addStretch(1);
  for (TKtButton* b : {btnSkip, CancelBtn, OKBtn}) {
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, b] { done(b->ModalResult()); });
  }
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  TranslateComponent(this, QString::fromLatin1(kDialogsTextDomain));
  LoadSvgIconsFromGroup(QStringLiteral("dialogs"), {&imlGlyphs});
  bbPaste->SetGlyph(imlGlyphs, QStringLiteral("paste"));
  btnSkip->SetGlyph(imlGlyphs, QStringLiteral("skip"));
  CancelBtn->SetGlyph(imlGlyphs, QStringLiteral("cancel"));
  OKBtn->SetGlyph(imlGlyphs, QStringLiteral("ok"));
}

TModalResult TPasswordDialog::Execute(QPoint aPos, const QString& title, const QString& prompt, bool skip, bool enc,
                                      QString& pwd, int& encMode) {
  setWindowTitle(title);
  // Prompt lines may end in CR LF or LF.
  lblPrompt->setText(QString(prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  lblPrompt->setVisible(!prompt.isEmpty());
  edtPwd->clear();
  btnSkip->setVisible(skip);
  gbEncrypt->setVisible(enc);
  (encMode == 1 ? rbEnc128 : encMode == 3 ? rbEnc256 : rbEncAuto)->setChecked(true);
  edtPwd->setFocus();
  adjustSize();
  PlaceForm(this, aPos, false);
  KeepFormOnScreen(this);
  const TModalResult result = TModalResult(exec());
  if (result != mrOk) return result;
  pwd = edtPwd->text();
  if (enc) encMode = rbEnc128->isChecked() ? 1 : rbEnc256->isChecked() ? 3 : 0;
  return mrOk;
}

void TPasswordDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F11) {
    ShowFocusedControlHint(this);
    return;
  }
  QDialog::keyPressEvent(event);
}

void TPasswordDialog::reject() { done(mrCancel); }

TModalResult InputPasswordExAt(QPoint aPos, const QString& title, const QString& prompt, bool skip, bool enc,
                               QString& pwd, int& encMode) {
  TPasswordDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, title, prompt, skip, enc, pwd, encMode);
}

TModalResult InputAnsiPasswordExAt(QPoint aPos, const QString& title, const QString& prompt, bool skip, bool enc,
                                   QByteArray& pwd, int& encMode) {
  (void)enc;
  (void)encMode;
  QString text;
  int unused = 0;
  const TModalResult result = InputPasswordExAt(aPos, title, prompt, skip, false, text, unused);
  if (result == mrOk) pwd = text.toLocal8Bit();
  return result;
}

TModalResult InputAnsiPasswordAt(QPoint aPos, const QString& title, const QString& prompt, bool skip, QByteArray& pwd) {
  int encMode = 0;
  return InputAnsiPasswordExAt(aPos, title, prompt, skip, false, pwd, encMode);
}

TModalResult InputAnsiPassword(const QString& title, const QString& prompt, bool skip, QByteArray& pwd) {
  return InputAnsiPasswordAt(MainFormCenterPos, title, prompt, skip, pwd);
}

bool PasswordEnteredAt(QPoint aPos, const QString& title, const QString& prompt, QString& pwd) {
  int encMode = 0;
  return InputPasswordExAt(aPos, title, prompt, false, false, pwd, encMode) == mrOk;
}

bool AnsiPasswordEnteredAt(QPoint aPos, const QString& title, const QString& prompt, QByteArray& pwd) {
  return InputAnsiPasswordAt(aPos, title, prompt, false, pwd) == mrOk;
}
