/*
 * Edits the record of an FTP proxy in a modal form. Execute copies the record into the controls,
 * runs the window and writes back only after OK. Before that, done checks the port and keeps the
 * window open on a bad one, so Execute can take the port without a check of its own. The method
 * buttons have ids one below the mode numbers, and Execute converts in both directions.
 */
#include "editor/ui/ftp_proxy_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/ftp_rules.h"
#include "foundation/format.h"
#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/show_message_dlg.h"
#include "widgets/translate_component.h"

namespace {

// In the order of the proxy modes from fpcmUserSite on.
const char* const kMethods[] = {DN_("Send command USER user@hostname"), DN_("Send command SITE (with logon)"),
                                DN_("Send command OPEN"),               DN_("USER user@firewalluser@hostname"),
                                DN_("Transparent"),                     DN_("USER hostuserID@hostname firewallUsername")};

}  // namespace

TFtpProxyDialog::TFtpProxyDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("FtpProxyDialog"));
  setWindowTitle(DN_("FTP proxy server options"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto addEdit = [this, form](const char* name, const char* caption) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(240);
    form->addRow(QString::fromLatin1(caption), edit);
    return edit;
  };
  edServer = addEdit("edServer", DN_("Server name:"));
  edPort = addEdit("edPort", DN_("Port:"));
  edUsername = addEdit("edUsername", DN_("User name:"));
  edPassword = addEdit("edPassword", DN_("Password:"));
  edPassword->setEchoMode(QLineEdit::Password);
  cbShowPwd = new QCheckBox(DN_("Show password"), this);
  cbShowPwd->setObjectName(QStringLiteral("cbShowPwd"));
  form->addRow(QString(), cbShowPwd);
  layout->addLayout(form);
  connect(cbShowPwd, &QCheckBox::toggled, this,
          [this](bool on) { edPassword->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });

  auto* rgMethod = new QGroupBox(DN_("Connection method"), this);
  rgMethod->setObjectName(QStringLiteral("rgMethod"));
  auto* rows = new QVBoxLayout(rgMethod);
  methods_ = new QButtonGroup(this);
  // The id counts from 0, the object name and the mode from 1: the third button has id 2, is named
  // "rbMethod3" and stands for mode 3. A new method therefore has to keep the order of the modes.
  for (int i = 0; i < int(std::size(kMethods)); ++i) {
    auto* b = new QRadioButton(QString::fromLatin1(kMethods[i]), rgMethod);
    b->setObjectName(QStringLiteral("rbMethod%1").arg(i + 1));
    methods_->addButton(b, i);
    rows->addWidget(b);
  }
  layout->addWidget(rgMethod);
  layout->addLayout(AddOkCancelRow());
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate();
}

bool TFtpProxyDialog::Execute(TFtpProxyParams& proxyPar, bool showPwd) {
  edServer->setText(proxyPar.Server);
  edPort->setText(QString::number(proxyPar.Port));
  edUsername->setText(proxyPar.Username);
  edPassword->setText(QString::fromUtf8(proxyPar.Password));
  // The password starts out masked on every run. With showPwd false the box is hidden too, so the
  // user has no means to unmask it.
  cbShowPwd->setChecked(false);
  cbShowPwd->setVisible(showPwd);
  const int mode = int(proxyPar.Mode);
  // Mode 3 checks button 2. A mode outside 1 to 6, such as 0 for no proxy method, checks the first
  // button, so that one is always chosen.
  methods_->button(mode >= 1 && mode <= int(std::size(kMethods)) ? mode - 1 : 0)->setChecked(true);
  adjustSize();
  PlaceAt(MainFormCenterPos);
  if (RunModal() != mrOk) return false;
  proxyPar.Server = edServer->text().trimmed();
  // The result can be ignored, because done has already accepted the same text with the same
  // function.
  ProxyPortOf(edPort->text(), proxyPar.Port);
  proxyPar.Username = edUsername->text();
  proxyPar.Password = edPassword->text().toUtf8();
  // checkedId gives -1 when no button is checked; qMax turns that into 0 and so into mode 1.
  // Button 2 gives mode 3 again.
  proxyPar.Mode = TFtpProxyMode(qMax(0, methods_->checkedId()) + 1);
  return true;
}

// Only OK is checked, so Cancel works with any text in the port field. Returning without the
// inherited done keeps the window open, with the focus on the field to correct. The parsed number
// is dropped here; Execute reads it again.
void TFtpProxyDialog::done(int result) {
  int port = 0;
  if (result == mrOk && !ProxyPortOf(edPort->text(), port)) {
    ErrorDialogAt(ScreenBottomLeft(edPort), TryFormat(DialogsText("Invalid port number (%s)"), {edPort->text()}));
    edPort->setFocus();
    return;
  }
  TCommonDialog::done(result);
}

bool EditFtpProxy(TFtpProxyParams& proxyPar, bool showPwd) {
  TFtpProxyDialog dialog(QApplication::activeWindow());
  return dialog.Execute(proxyPar, showPwd);
}
