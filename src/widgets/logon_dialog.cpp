#include "widgets/logon_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "foundation/translation.h"
#include "foundation/window_placement.h"
#include "widgets/form_placement.h"
#include "widgets/history_combo.h"
#include "widgets/kt_buttons.h"

TLogonDialog::TLogonDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel", "skip"}) {
  setObjectName(QStringLiteral("LogonDialog"));
  setWindowTitle(DN_("Connect to"));
  auto* layout = new QVBoxLayout(this);
  laHinweis = new QLabel(this);
  laHinweis->setObjectName(QStringLiteral("laHinweis"));
  laHinweis->setProperty("vkNoTranslate", true);
  laHinweis->setWordWrap(true);
  laHinweis->setMinimumHeight(2 * laHinweis->fontMetrics().lineSpacing());
  layout->addWidget(laHinweis);

  QFont bold = font();
  bold.setBold(true);
  auto* form = new QFormLayout;
  auto* nameLabel = new QLabel(DN_("User name:"), this);
  nameLabel->setObjectName(QStringLiteral("Label1"));
  nameLabel->setFont(bold);
  cbName = new QComboBox(this);
  cbName->setObjectName(QStringLiteral("cbName"));
  cbName->setEditable(true);
  cbName->setInsertPolicy(QComboBox::NoInsert);
  cbName->setMaxVisibleItems(10);
  cbName->setToolTip(DN_("User name"));
  cbName->setMinimumWidth(240);
  nameLabel->setBuddy(cbName);
  form->addRow(nameLabel, cbName);
  auto* pwdLabel = new QLabel(DN_("Password:"), this);
  pwdLabel->setObjectName(QStringLiteral("PwdEditLabel"));
  pwdLabel->setFont(bold);
  PwdEdit = new QLineEdit(this);
  PwdEdit->setObjectName(QStringLiteral("PwdEdit"));
  PwdEdit->setEchoMode(QLineEdit::Password);
  PwdEdit->setToolTip(DN_("Password:"));
  pwdLabel->setBuddy(PwdEdit);
  form->addRow(pwdLabel, PwdEdit);
  layout->addLayout(form);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), DN_("Logon"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(AddButton(QStringLiteral("CancelBtn"), DN_("Cancel"), QStringLiteral("cancel"), mrCancel));
  SkipBtn = AddButton(QStringLiteral("SkipBtn"), DN_("&Skip"), QStringLiteral("skip"), mrIgnore);
  row->addWidget(SkipBtn);
  layout->addLayout(row);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate();
}

TLogonDialog::~TLogonDialog() {
  if (FIniName.isEmpty() || FSection.isEmpty()) return;
  try {
    SaveComboHistory(FIniName, FSection, true, cbName, -1, false);
  } catch (...) {
    // The log-on itself is done; a history that cannot be written is given up.
  }
}

void TLogonDialog::LoadFromIni(const QString& iniName, const QString& iniSection) {
  FIniName = iniName;
  FSection = iniSection;
  if (FIniName.isEmpty() || FSection.isEmpty()) return;
  try {
    LoadComboHistory(FIniName, FSection, cbName, -1, false);
  } catch (...) {
    // An unreadable history starts empty.
  }
}

TModalResult TLogonDialog::Execute(const QString& titel, const QString& hinweis, bool showSkip, QString& user,
                                   QString& pwd) {
  setWindowTitle(titel);
  laHinweis->setText(hinweis);
  cbName->setEditText(user);
  PwdEdit->clear();
  SkipBtn->setVisible(showSkip);
  adjustSize();
  PlaceForm(this, MainFormCenterPos, false);
  const TModalResult result = RunModal();
  if (result == mrOk) {
    user = cbName->currentText();
    pwd = PwdEdit->text();
    AddToComboHistory(cbName, user);
  }
  return result;
}

void TLogonDialog::showEvent(QShowEvent* event) {
  TCommonDialog::showEvent(event);
  raise();
  activateWindow();
  if (cbName->currentText().isEmpty()) cbName->setFocus();
  else PwdEdit->setFocus();
}

// Escape presses Skip, the form's cancel button; without Skip shown, and for
// the close box, the answer is Cancel.
void TLogonDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && SkipBtn->isVisible()) {
    done(mrIgnore);
    return;
  }
  TCommonDialog::keyPressEvent(event);
}

TModalResult InputLogon(const QString& titel, const QString& hinweis, bool showSkip, QString& user, QString& pwd) {
  TLogonDialog dialog(QApplication::activeWindow());
  return dialog.Execute(titel, hinweis, showSkip, user, pwd);
}
