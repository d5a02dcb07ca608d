#include "widgets/confirm_cert_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "foundation/date_time.h"
#include "foundation/translation.h"
#include "widgets/kt_buttons.h"
#include "widgets/indicators.h"
#include "widgets/translate_component.h"

namespace {

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  edit->setProperty("vkNoTranslate", true);
  return edit;
}

}  // namespace

QString IssuerLines(const QString& issuer) { return issuer.mid(1).replace(u'/', QStringLiteral("\n")); }

TConfirmCertDialog::TConfirmCertDialog(QWidget* parent) : QDialog(parent), imlGlyphs({"copy", "ok", "cancel"}) {
  setObjectName(QStringLiteral("ConfirmCertDialog"));
  setWindowTitle(N_("Accept server certificate"));
  auto* layout = new QVBoxLayout(this);
  auto* headline = new QLabel(N_("Please confirm that you trust this certificate"), this);
  headline->setObjectName(QStringLiteral("StaticText1"));
  QFont bold = headline->font();
  bold.setBold(true);
  headline->setFont(bold);
  layout->addWidget(headline);

  auto* serverForm = new QFormLayout;
  leServer = ReadOnlyEdit(this, "leServer");
  serverForm->addRow(new QLabel(N_("Server"), this), leServer);
  layout->addLayout(serverForm);

  auto* gbCert = new QGroupBox(N_("Certitificate"), this);
  gbCert->setObjectName(QStringLiteral("gbCert"));
  auto* form = new QFormLayout(gbCert);
  leVersion = ReadOnlyEdit(gbCert, "leVersion");
  leSerial = ReadOnlyEdit(gbCert, "leSerial");
  meIssuer = new QPlainTextEdit(gbCert);
  meIssuer->setObjectName(QStringLiteral("meIssuer"));
  meIssuer->setReadOnly(true);
  meIssuer->setFixedHeight(80);
  leValid = ReadOnlyEdit(gbCert, "leValid");
  siValid = new TSpotIndicator(gbCert);
  siValid->setObjectName(QStringLiteral("siValid"));
  siValid->setFixedSize(21, 21);
  siValid->SetColorOff(QColor(0, 164, 0));
  auto* validRow = new QHBoxLayout;
  validRow->addWidget(leValid, 1);
  validRow->addWidget(siValid);
  leFingerprint = ReadOnlyEdit(gbCert, "leFingerprint");
  leFingerprint->setMinimumWidth(380);
  btnCopyFp = new TKtButton(gbCert);
  btnCopyFp->setObjectName(QStringLiteral("btnCopyFp"));
  btnCopyFp->setToolTip(N_("Copy fingerprint to clipboard"));
  auto* fpRow = new QHBoxLayout;
  fpRow->addWidget(leFingerprint, 1);
  fpRow->addWidget(btnCopyFp);
  form->addRow(new QLabel(N_("Version"), gbCert), leVersion);
  form->addRow(new QLabel(N_("Serial number"), gbCert), leSerial);
  auto* issuerLabel = new QLabel(N_("Issuer"), gbCert);
  issuerLabel->setObjectName(QStringLiteral("Label1"));
  form->addRow(issuerLabel, meIssuer);
  form->addRow(new QLabel(N_("Valid until"), gbCert), validRow);
  form->addRow(new QLabel(N_("MD5 fingerprint"), gbCert), fpRow);
  layout->addWidget(gbCert);

  auto* buttons = new QHBoxLayout;
  OKBtn = new TKtButton(this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setText(N_("Yes"));
  OKBtn->setDefault(true);
  CancelBtn = new TKtButton(this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setText(N_("No"));
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(btnCopyFp, &QPushButton::clicked, this, [this] {
    leFingerprint->selectAll();
    leFingerprint->copy();
    leFingerprint->deselect();
  });

  TranslateComponent(this, QString::fromLatin1(kDefaultTextDomain));
  LoadSvgIcons({&imlGlyphs});
  btnCopyFp->SetGlyph(imlGlyphs, QStringLiteral("copy"));
  OKBtn->SetGlyph(imlGlyphs, QStringLiteral("ok"));
  CancelBtn->SetGlyph(imlGlyphs, QStringLiteral("cancel"));
}

bool TConfirmCertDialog::Execute(const TCerticateInfo& aCertInfo, const std::function<TDateTime()>& now) {
  leServer->setText(aCertInfo.Server);
  leVersion->setText(QString::number(aCertInfo.Version));
  leSerial->setText(QString::number(aCertInfo.SerialNumber));
  meIssuer->setPlainText(IssuerLines(aCertInfo.Issuer));
  leValid->setText(DateTimeToStr(aCertInfo.ValidUntil));
  leFingerprint->setText(aCertInfo.Fingerprint);
  siValid->SetIndicate((now ? now() : Now()) > aCertInfo.ValidUntil);
  return exec() == mrOk;
}

void TConfirmCertDialog::reject() { done(mrCancel); }

bool ConfirmCertificate(const TCerticateInfo& aCertInfo) {
  TConfirmCertDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aCertInfo);
}
