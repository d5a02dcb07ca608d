/*
 * Edits the settings of an FTP connection in a modal dialog with three stacked pages: general,
 * advanced and certificate. EditFtpSettings loads the histories through Init and then calls
 * Execute, which turns the caller's parameters into TFtpFields, shows them with ShowFields, and
 * after OK reads them back with Fields and stores them. The password and the proxy live in
 * members, because their fields show only a derived text. UpdateControls derives what is enabled
 * from the current values, while updating_ and shown_ let handlers tell the program's changes from
 * the user's.
 */
#include "editor/ui/ftp_dialog.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/ui/ftp_dir_dialog.h"
#include "editor/ui/ftp_proxy_dialog.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "program/placeholder_choice.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "widgets/form_placement.h"
#include "widgets/edit_hist_list_dialog.h"
#include "widgets/history_combo.h"
#include "widgets/kt_buttons.h"
#include "widgets/new_password_dialog.h"
#include "widgets/placeholder_dialog.h"
#include "widgets/show_message_dlg.h"

namespace {

// The position in this list is the secure mode itself: ShowFields sets it as the combo's index and
// Fields reads it back. Reordering the entries would change the meaning of stored settings.
const char* const kSecureModes[] = {N_("None"), N_("If available (explicit)"), N_("Require (explicit)"),
                                    N_("Always (implicit)")};

constexpr QChar kPasswordDot(0x25CF);

// The name and caption are read as Latin-1, so a UTF-8 caption with other characters would come
// out wrong.
QCheckBox* NewBox(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

// QSpinBox forces later values into this range. With 0 to 65535, a stored 70000 is shown as 65535,
// and Fields returns 65535 even if the user never touched the field.
QSpinBox* NewSpin(QWidget* parent, const char* name, int low, int high) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(low, high);
  return spin;
}

// An editable history with the menu item "Edit list ..." (action "acEditList").
THistoryCombo* NewHistory(QWidget* parent, const char* name) {
  auto* combo = new THistoryCombo(parent);
  combo->setObjectName(QString::fromLatin1(name));
  combo->setEditable(true);
  // Pressing Enter adds nothing to the list; Execute adds the entries itself after OK.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setMinimumWidth(280);
  auto* edit = new QAction(Tr("Edit list ..."), combo);
  edit->setObjectName(QStringLiteral("acEditList"));
  QObject::connect(edit, &QAction::triggered, combo, [combo] {
    // A copy is edited, so cancelling leaves the combo's history as it was.
    QStringList list = combo->HistoryList().Strings();
    // Kept because assigning the new list may change the edit field; the typed text is put back
    // afterwards, even if it is not in the list.
    const QString text = combo->currentText();
    if (!EditHistoryList(ScreenBottomLeft(combo), Tr("Edit list ..."), QString(), list)) return;
    combo->AssignList(list);
    combo->setEditText(text);
  });
  // The line edit now shows its own actions as the context menu, in place of the standard one with
  // cut, copy and paste.
  combo->lineEdit()->setContextMenuPolicy(Qt::ActionsContextMenu);
  combo->lineEdit()->addAction(edit);
  return combo;
}

}  // namespace

TFtpDialog::TFtpDialog(QWidget* parent)
    : TCommonDialog(parent, {"ok", "cancel", "password", "edit", "network", "certificate", "paste", "home"}) {
  setObjectName(QStringLiteral("FtpDialog"));
  setWindowTitle(N_("FTP connection settings"));
  auto* layout = new QVBoxLayout(this);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);
  // The order of these calls gives the page numbers used by the buttons, by done and by the aPage
  // argument of Execute: 0 general, 1 advanced, 2 certificate.
  pages_->addWidget(BuildGeneralPage());
  pages_->addWidget(BuildAdvancedPage());
  pages_->addWidget(BuildCertificatePage());
  layout->addLayout(AddOkCancelRow());
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Needs all three pages, because it connects controls that the build methods have just created.
  ConnectControls();
  FinishCreate(QStringLiteral("dialogs"), QString::fromLatin1(kDefaultTextDomain));
}

// Server, account, folder and secure mode, the option tabs and the button to the advanced page.
QWidget* TFtpDialog::BuildGeneralPage() {
  auto* general = new QWidget(pages_);
  general->setObjectName(QStringLiteral("pgGeneral"));
  auto* grid = new QGridLayout(general);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(N_("FTP server:"), general), 0, 0);
  cbServer = NewHistory(general, "cbServer");
  grid->addWidget(cbServer, 0, 1, 1, 2);
  grid->addWidget(new QLabel(N_("Port:"), general), 0, 3);
  spPort = NewSpin(general, "spPort", 0, 65535);
  grid->addWidget(spPort, 0, 4);
  grid->addWidget(new QLabel(N_("User name:"), general), 1, 0);
  cbUsername = NewHistory(general, "cbUsername");
  grid->addWidget(cbUsername, 1, 1, 1, 2);
  grid->addWidget(new QLabel(N_("Password:"), general), 2, 0);
  edPassword = new QLineEdit(general);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  // Shows only dots and cannot be typed into. The real password is in password_ and changes
  // through AskPassword.
  edPassword->setReadOnly(true);
  edPassword->setProperty("vkNoTranslate", true);
  grid->addWidget(edPassword, 2, 1, 1, 2);
  btnPassword = AddButton(QStringLiteral("btnPassword"), N_("Password"), QStringLiteral("password"), mrNone);
  btnPassword->setToolTip(N_("Enter a new password"));
  grid->addWidget(btnPassword, 2, 3, 1, 2);
  grid->addWidget(new QLabel(N_("Directory:"), general), 3, 0);
  cbDirectory = NewHistory(general, "cbDirectory");
  grid->addWidget(cbDirectory, 3, 1);
  btnPlaceholder = AddSpeedButton(QStringLiteral("btnPlaceholder"), N_("Insert placeholder"), QStringLiteral("edit"));
  grid->addWidget(btnPlaceholder, 3, 2);
  // A local button, so it is connected in this method and not in ConnectControls, which sees only
  // members.
  TKtButton* btnBrowse =
      AddButton(QStringLiteral("btnBrowse"), N_("Select remote directory"), QStringLiteral("network"), mrNone);
  grid->addWidget(btnBrowse, 3, 3, 1, 2);
  grid->addWidget(new QLabel(N_("Use secure data connection"), general), 4, 0);
  cbSecure = new QComboBox(general);
  cbSecure->setObjectName(QStringLiteral("cbSecure"));
  for (const char* mode : kSecureModes) cbSecure->addItem(QString::fromLatin1(mode));
  grid->addWidget(cbSecure, 4, 1, 1, 2);
  btnCert = AddButton(QStringLiteral("btnCert"), N_("Certificate"), QStringLiteral("certificate"), mrNone);
  grid->addWidget(btnCert, 4, 3, 1, 2);
  connect(btnBrowse, &QPushButton::clicked, this, [this] { Browse(); });
  grid->addWidget(BuildOptionTabs(general), 5, 0, 1, 5);
  auto* generalButtons = new QHBoxLayout;
  generalButtons->addStretch(1);
  TKtButton* btnAdvanced =
      AddButton(QStringLiteral("btnAdvanced"), N_("Advanced settings"), QStringLiteral("home"), mrNone);
  generalButtons->addWidget(btnAdvanced);
  grid->addLayout(generalButtons, 6, 0, 1, 5);
  grid->setColumnStretch(1, 1);
  connect(btnAdvanced, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(1); });
  return general;
}

// "Options", "More options" and "Time zone" of the general page.
QTabWidget* TFtpDialog::BuildOptionTabs(QWidget* parent) {
  auto* tabs = new QTabWidget(parent);
  tabs->setObjectName(QStringLiteral("tabOptions"));
  auto* options = new QWidget(tabs);
  auto* optionRows = new QVBoxLayout(options);
  cbPassive = NewBox(options, "cbPassive", N_("Use passive mode"));
  cbUtf8 = NewBox(options, "cbUtf8", N_("Force UTF-8 encoding"));
  cbIPv6 = NewBox(options, "cbIPv6", N_("Use IPv6"));
  for (QWidget* w : {cbPassive, cbUtf8, cbIPv6}) optionRows->addWidget(w);
  tabs->addTab(options, N_("Options"));
  auto* more = new QWidget(tabs);
  auto* moreRows = new QVBoxLayout(more);
  cbUseHost = NewBox(more, "cbUseHost", N_("Use HOST command"));
  cbOpts = NewBox(more, "cbOpts", N_("Send OPTS command for UTF-8"));
  cbExts = NewBox(more, "cbExts", N_("Force EPRT/EPSV for IPv6"));
  cbWriteLog = NewBox(more, "cbWriteLog", N_("Write communication log to file"));
  cbWriteLog->setToolTip(N_("This option is only for debugging purposes"));
  for (QWidget* w : {cbUseHost, cbOpts, cbExts, cbWriteLog}) moreRows->addWidget(w);
  tabs->addTab(more, N_("More options"));
  auto* zone = new QWidget(tabs);
  auto* zoneRows = new QGridLayout(zone);
  cbTimeOffset = NewBox(zone, "cbTimeOffset", N_("Add offset to timestamps"));
  spHours = NewSpin(zone, "spHours", kMinOffsetHours, kMaxOffsetHours);
  laHours = new QLabel(N_("hour(s)"), zone);
  laHours->setObjectName(QStringLiteral("laHours"));
  zoneRows->addWidget(cbTimeOffset, 0, 0, 1, 3);
  zoneRows->addWidget(spHours, 1, 0);
  zoneRows->addWidget(laHours, 1, 1);
  // The empty third column and row take the spare space and keep the spin box and its label at the
  // top left.
  zoneRows->setColumnStretch(2, 1);
  zoneRows->setRowStretch(2, 1);
  tabs->addTab(zone, N_("Time zone"));
  return tabs;
}

// Time-outs, attempts, keep-alive, file names and the proxy.
QWidget* TFtpDialog::BuildAdvancedPage() {
  auto* advanced = new QWidget(pages_);
  advanced->setObjectName(QStringLiteral("pgAdvanced"));
  auto* advRows = new QVBoxLayout(advanced);
  advRows->setContentsMargins(0, 0, 0, 0);
  auto* limits = new QFormLayout;
  // The lower limit of 1 rules out a waiting time of zero: a stored 0 appears as 1 and is returned
  // as 1 after OK. The attempts and the response time below behave the same way.
  spConnTimeout = NewSpin(advanced, "spConnTimeout", 1, kMaxFtpSeconds);
  spConnTimeout->setSuffix(QStringLiteral(" s"));
  spAttempts = NewSpin(advanced, "spAttempts", 1, kMaxFtpAttempts);
  spResponse = NewSpin(advanced, "spResponse", 1, kMaxFtpSeconds);
  spResponse->setSuffix(QStringLiteral(" s"));
  limits->addRow(N_("Maximum waiting time to establish the connection:"), spConnTimeout);
  limits->addRow(N_("Maximum number of attempts to connect to server:"), spAttempts);
  limits->addRow(N_("Maximum waiting time for server response:"), spResponse);
  advRows->addLayout(limits);
  cbKeepAlive = NewBox(advanced, "cbKeepAlive", N_("Send keep-alive command during data transfer"));
  advRows->addWidget(cbKeepAlive);
  auto* gbFilenames = new QGroupBox(N_("Filenames"), advanced);
  gbFilenames->setObjectName(QStringLiteral("gbFilenames"));
  auto* nameRows = new QGridLayout(gbFilenames);
  laChangeTo = new QLabel(N_("Change to"), gbFilenames);
  laChangeTo->setObjectName(QStringLiteral("laChangeTo"));
  cbUpper = NewBox(gbFilenames, "cbUpper", N_("UPPER CASE"));
  cbLower = NewBox(gbFilenames, "cbLower", N_("lower case"));
  nameRows->addWidget(laChangeTo, 0, 0);
  nameRows->addWidget(cbUpper, 0, 1);
  nameRows->addWidget(cbLower, 0, 2);
  nameRows->addWidget(new QLabel(N_("Use encoding for these characters:"), gbFilenames), 1, 0, 1, 3);
  edInvalidChars = new QLineEdit(gbFilenames);
  edInvalidChars->setObjectName(QStringLiteral("edInvalidChars"));
  nameRows->addWidget(edInvalidChars, 2, 0, 1, 3);
  cbQuotes = NewBox(gbFilenames, "cbQuotes", N_("Allow filenames to be enclosed in quotes"));
  nameRows->addWidget(cbQuotes, 3, 0, 1, 3);
  advRows->addWidget(gbFilenames);
  auto* proxyRow = new QHBoxLayout;
  cbUseProxy = NewBox(advanced, "cbUseProxy", N_("Use Proxy-Server"));
  edProxy = new QLineEdit(advanced);
  edProxy->setObjectName(QStringLiteral("edProxy"));
  // Display only: UpdateControls writes the text, and the proxy itself is changed in EditProxy.
  edProxy->setReadOnly(true);
  btnProxy = AddButton(QStringLiteral("btnProxy"), N_("Proxy settings"), QStringLiteral("network"), mrNone);
  proxyRow->addWidget(cbUseProxy);
  proxyRow->addWidget(edProxy, 1);
  proxyRow->addWidget(btnProxy);
  advRows->addLayout(proxyRow);
  auto* advButtons = new QHBoxLayout;
  advButtons->addStretch(1);
  // A member, unlike the other navigation button btnCertBack, because Execute enables or disables
  // it by the page the dialog opens on.
  btnGeneral = AddButton(QStringLiteral("btnGeneral"), N_("General settings"), QStringLiteral("home"), mrNone);
  advButtons->addWidget(btnGeneral);
  advRows->addLayout(advButtons);
  advRows->addStretch(1);
  return advanced;
}

// How the server's certificate is checked.
QWidget* TFtpDialog::BuildCertificatePage() {
  auto* cert = new QWidget(pages_);
  cert->setObjectName(QStringLiteral("pgCert"));
  auto* certRows = new QVBoxLayout(cert);
  certRows->setContentsMargins(0, 0, 0, 0);
  auto* gbIntegrity = new QGroupBox(N_("Server integrity"), cert);
  auto* integrityRows = new QVBoxLayout(gbIntegrity);
  cbVerify = NewBox(gbIntegrity, "cbVerify", N_("Verify server certificate"));
  rbInteractive = new QRadioButton(N_("Interactively by user"), gbIntegrity);
  rbInteractive->setObjectName(QStringLiteral("rbInteractive"));
  rbCompare = new QRadioButton(N_("Automatic comparison of fingerprints"), gbIntegrity);
  rbCompare->setObjectName(QStringLiteral("rbCompare"));
  auto* verifyModes = new QButtonGroup(this);
  verifyModes->addButton(rbInteractive);
  verifyModes->addButton(rbCompare);
  integrityRows->addWidget(cbVerify);
  integrityRows->addWidget(rbInteractive);
  integrityRows->addWidget(rbCompare);
  integrityRows->addWidget(new QLabel(N_("MD5 fingerprint"), gbIntegrity));
  auto* fpRow = new QHBoxLayout;
  edFingerprint = new QLineEdit(gbIntegrity);
  edFingerprint->setObjectName(QStringLiteral("edFingerprint"));
  // UpdateControls looks this button up by its object name, so the two strings must stay equal.
  TKtButton* btnPasteFp = AddButton(QStringLiteral("btnPasteFp"), QString(), QStringLiteral("paste"), mrNone);
  btnPasteFp->setToolTip(N_("Insert MD5 fingerprint of server certicate"));
  fpRow->addWidget(edFingerprint, 1);
  fpRow->addWidget(btnPasteFp);
  integrityRows->addLayout(fpRow);
  certRows->addWidget(gbIntegrity);
  auto* certButtons = new QHBoxLayout;
  certButtons->addStretch(1);
  TKtButton* btnCertBack =
      AddButton(QStringLiteral("btnCertBack"), N_("General settings"), QStringLiteral("home"), mrNone);
  certButtons->addWidget(btnCertBack);
  certRows->addLayout(certButtons);
  certRows->addStretch(1);
  connect(btnPasteFp, &QPushButton::clicked, this, [this] {
    // The clipboard replaces the old fingerprint instead of being inserted into it. If the
    // clipboard holds no text, the field ends up empty.
    edFingerprint->clear();
    edFingerprint->paste();
  });
  connect(btnCertBack, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(0); });
  return cert;
}

// The choice of signal matters here. clicked is not sent by setChecked, so ShowFields does not set
// off those handlers, whereas toggled and currentIndexChanged also follow changes made by the
// program.
void TFtpDialog::ConnectControls() {
  connect(btnGeneral, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(0); });
  connect(btnCert, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(2); });
  // The port is normalised once editing ends, not at each keystroke, so half-typed numbers are
  // left alone.
  connect(spPort, &QSpinBox::editingFinished, this, [this] { spPort->setValue(PortFromField(spPort->value())); });
  connect(cbSecure, &QComboBox::currentIndexChanged, this, [this](int mode) { SecureModeChanged(mode); });
  connect(btnPassword, &QPushButton::clicked, this, [this] { AskPassword(); });
  connect(btnPlaceholder, &QToolButton::clicked, this, [this] {
    const QString word = SelectPlaceholder(ScreenBottomLeft(btnPlaceholder), ptTime, QString());
    // The placeholder goes to the end of the directory, wherever the cursor stands. An empty word
    // means that nothing was chosen.
    if (!word.isEmpty()) cbDirectory->setEditText(cbDirectory->currentText() + word);
  });
  // Each click, on or off, resets the hours to the local UTC offset. With toggled instead of
  // clicked, ShowFields could set this off as well.
  connect(cbTimeOffset, &QCheckBox::clicked, this, [this] {
    spHours->setValue(OffsetHoursOf(LocalUtcOffsetMinutes()));
    UpdateControls();
  });
  // Upper and lower case exclude each other, but both may be off. If lower is on and the user
  // ticks upper, lower is cleared; its toggled(false) does nothing further, so the two handlers do
  // not call each other endlessly.
  connect(cbUpper, &QCheckBox::toggled, this, [this](bool on) {
    if (on) cbLower->setChecked(false);
  });
  connect(cbLower, &QCheckBox::toggled, this, [this](bool on) {
    if (on) cbUpper->setChecked(false);
  });
  connect(cbUseProxy, &QCheckBox::clicked, this, [this](bool on) {
    // Ticking the box leads straight to the proxy settings, but only while the dialog is running.
    // EditProxy may clear the box again, so the controls are updated after it.
    if (on && shown_) EditProxy();
    UpdateControls();
  });
  connect(btnProxy, &QPushButton::clicked, this, [this] { EditProxy(); });
  connect(cbVerify, &QCheckBox::toggled, this, [this] { UpdateControls(); });
  // Watching one of the two radio buttons is enough, since changing between them toggles both.
  connect(rbCompare, &QRadioButton::toggled, this, [this] { UpdateControls(); });
}

void TFtpDialog::Init(const QString& iniName) {
  const QString name = FtpHistoryIniName(iniName);
  // Without a name the three combos simply get no stored entries.
  if (name.isEmpty()) return;
  cbServer->LoadFromIni(name, QStringLiteral("FtpServer"));
  cbUsername->LoadFromIni(name, QStringLiteral("Usernames"));
  cbDirectory->LoadFromIni(name, QStringLiteral("FtpDirs"));
}

// The caller's parameters are written only after OK; on any other result they stay as they were.
bool TFtpDialog::Execute(TFtpParams& ftpPar, bool backup, int aPage) {
  const TFtpFields opened = FtpFieldsOf(ftpPar);
  ShowFields(opened);
  btnPlaceholder->setVisible(backup);
  laChangeTo->setVisible(backup);
  cbUpper->setVisible(backup);
  cbLower->setVisible(backup);
  // Out-of-range pages are moved to the nearest valid one: -1 becomes 0 and 5 becomes 2.
  const int page = qBound(0, aPage, 2);
  pages_->setCurrentIndex(page);
  // A dialog opened directly on the advanced page offers no way back to the general page through
  // this button.
  btnGeneral->setEnabled(page == 0);
  adjustSize();
  PlaceAt(MainFormCenterPos);
  // Set only around the modal run, so a click on the proxy box opens the proxy dialog only in that
  // time.
  shown_ = true;
  const bool ok = RunModal() == mrOk;
  shown_ = false;
  if (!ok) return false;
  const TFtpFields fields = Fields();
  // Has to come before the histories are filled, because the directory entry is taken from ftpPar
  // after storing.
  StoreFtpFields(fields, backup, ftpPar);
  // The histories keep what was used last in front.
  if (!fields.Host.isEmpty()) cbServer->AddItem(fields.Host);
  if (!fields.Username.isEmpty()) cbUsername->AddItem(fields.Username);
  // Takes the stored form of the directory rather than the typed one, in case StoreFtpFields
  // changed it. The directory may be empty, whereas done has already refused an empty server or
  // user name.
  if (!fields.Directory.isEmpty()) cbDirectory->AddItem(ftpPar.Directory);
  return true;
}

// QDialog closes through done, so returning before the base call keeps the dialog open with
// everything typed. Results other than mrOk skip the checks, and Cancel therefore works with empty
// fields.
void TFtpDialog::done(int result) {
  if (result == mrOk) {
    if (cbServer->currentText().trimmed().isEmpty()) {
      // The faulty field is on the general page, which must be in front before the message is
      // placed at it and it gets the focus.
      pages_->setCurrentIndex(0);
      ErrorDialogAt(ScreenBottomLeft(cbServer), Tr("Please specify an FTP server!"));
      cbServer->setFocus();
      return;
    }
    // Unlike the server, the user name is not trimmed, so one made of blanks passes.
    if (cbUsername->currentText().isEmpty()) {
      pages_->setCurrentIndex(0);
      ErrorDialogAt(ScreenBottomLeft(cbUsername), Tr("Please specify a user name!"));
      cbUsername->setFocus();
      return;
    }
  }
  TCommonDialog::done(result);
}

void TFtpDialog::ShowFields(const TFtpFields& f) {
  // Setting cbSecure below calls SecureModeChanged; the flag keeps it from replacing the port that
  // was just loaded.
  updating_ = true;
  // An empty server or user shows the last one used.
  const QStringList servers = cbServer->HistoryList().Strings();
  const QStringList users = cbUsername->HistoryList().Strings();
  // A server filled in from the history counts like typed text: Fields reads it, and OK stores it.
  // The same holds for the user name in the next line.
  cbServer->setEditText(f.Host.isEmpty() && !servers.isEmpty() ? servers.first() : f.Host);
  cbUsername->setEditText(f.Username.isEmpty() && !users.isEmpty() ? users.first() : f.Username);
  password_ = f.Password;
  // One dot for each UTF-16 unit of the decoded text, not for each byte. The password "aä" has
  // three bytes in UTF-8 and gives two dots.
  edPassword->setText(QString(QString::fromUtf8(password_).size(), kPasswordDot));
  cbDirectory->setEditText(f.Directory);
  spPort->setValue(f.Port);
  secureMode_ = f.SecureMode;
  cbSecure->setCurrentIndex(f.SecureMode);
  cbPassive->setChecked(f.Passive);
  cbUtf8->setChecked(f.ForceUtf8);
  cbIPv6->setChecked(f.UseIPv6);
  cbUseHost->setChecked(f.UseHost);
  cbOpts->setChecked(f.UseOpts);
  cbExts->setChecked(f.UseExts);
  cbWriteLog->setChecked(f.WriteLog);
  cbTimeOffset->setChecked(f.UseTimeOffset);
  spHours->setValue(f.OffsetHours);
  spConnTimeout->setValue(f.ConnTimeoutSec);
  spAttempts->setValue(f.ConnAttempts);
  spResponse->setValue(f.ResponseSec);
  cbKeepAlive->setChecked(f.KeepAlive);
  cbUpper->setChecked(f.Upper);
  // If both flags are set, lower case wins, because ticking this box makes its toggled handler
  // clear cbUpper.
  cbLower->setChecked(f.Lower);
  edInvalidChars->setText(f.InvalidChars);
  cbQuotes->setChecked(f.Quotes);
  proxy_ = f.Proxy;
  cbUseProxy->setChecked(f.UseProxy);
  cbVerify->setChecked(f.Verify);
  rbCompare->setChecked(f.CompareFingerprint);
  // Both calls are needed: a checked button of an exclusive group cannot be cleared directly, only
  // by checking the other one. Whichever call passes true decides.
  rbInteractive->setChecked(!f.CompareFingerprint);
  edFingerprint->setText(f.Fingerprint);
  updating_ = false;
  // Handlers may have run this already with only some fields set, so it is repeated once all
  // values are in place.
  UpdateControls();
}

// The counterpart of ShowFields. A new setting has to be added to both, otherwise OK would store
// its default from TFtpFields in place of the loaded value.
TFtpFields TFtpDialog::Fields() const {
  TFtpFields f;
  f.Host = cbServer->currentText().trimmed();
  f.Username = cbUsername->currentText();
  // Taken from the member, since edPassword holds nothing but dots.
  f.Password = password_;
  f.Directory = cbDirectory->currentText();
  f.Port = spPort->value();
  f.SecureMode = cbSecure->currentIndex();
  f.Passive = cbPassive->isChecked();
  f.ForceUtf8 = cbUtf8->isChecked();
  f.UseIPv6 = cbIPv6->isChecked();
  f.UseHost = cbUseHost->isChecked();
  f.UseOpts = cbOpts->isChecked();
  f.UseExts = cbExts->isChecked();
  f.WriteLog = cbWriteLog->isChecked();
  f.UseTimeOffset = cbTimeOffset->isChecked();
  f.OffsetHours = spHours->value();
  f.ConnTimeoutSec = spConnTimeout->value();
  f.ConnAttempts = spAttempts->value();
  f.ResponseSec = spResponse->value();
  f.KeepAlive = cbKeepAlive->isChecked();
  f.Upper = cbUpper->isChecked();
  f.Lower = cbLower->isChecked();
  f.InvalidChars = edInvalidChars->text();
  f.Quotes = cbQuotes->isChecked();
  f.UseProxy = cbUseProxy->isChecked();
  f.Proxy = proxy_;
  f.Verify = cbVerify->isChecked();
  f.CompareFingerprint = rbCompare->isChecked();
  // Drops blanks around the fingerprint, which pasted text may carry.
  f.Fingerprint = edFingerprint->text().trimmed();
  return f;
}

// Works only from the current control values and proxy_, so it may be called at any time after the
// constructor has built the pages, and as often as needed.
void TFtpDialog::UpdateControls() {
  // Mode 0 is "None", where there is no certificate to check.
  btnCert->setEnabled(cbSecure->currentIndex() > 0);
  spHours->setEnabled(cbTimeOffset->isChecked());
  laHours->setEnabled(cbTimeOffset->isChecked());
  const bool proxy = cbUseProxy->isChecked();
  edProxy->setText(ProxyFieldText(proxy, proxy_));
  edProxy->setEnabled(proxy);
  btnProxy->setEnabled(proxy);
  const bool verify = cbVerify->isChecked();
  rbInteractive->setEnabled(verify);
  rbCompare->setEnabled(verify);
  // The fingerprint matters only if the certificate is verified and by comparison; the paste
  // button follows the same condition.
  edFingerprint->setEnabled(verify && rbCompare->isChecked());
  if (QWidget* paste = findChild<QWidget*>(QStringLiteral("btnPasteFp"))) paste->setEnabled(edFingerprint->isEnabled());
}

void TFtpDialog::SecureModeChanged(int mode) {
  // Changing from "None" (0) to "Always (implicit)" (3) passes 3 and the present port to
  // PortAfterTlsChange, which returns the port to show. While ShowFields loads values the port
  // stays as stored.
  if (!updating_ && mode != secureMode_) spPort->setValue(PortAfterTlsChange(mode, spPort->value()));
  secureMode_ = mode;
  UpdateControls();
}

void TFtpDialog::EditProxy() {
  // proxy_ is edited in place. The check box then follows its mode, so leaving the proxy dialog
  // with no proxy chosen unticks the box. setChecked sends no clicked signal, so the proxy dialog
  // does not open a second time.
  EditFtpProxy(proxy_, false);
  cbUseProxy->setChecked(proxy_.Mode != TFtpProxyMode::fpcmNone);
  UpdateControls();
}

void TFtpDialog::AskPassword() {
  // A separate buffer keeps the old password if the question is cancelled.
  QByteArray pwd;
  if (!AskAnsiPasswordAt(ScreenBottomLeft(btnPassword), windowTitle(), pwd)) return;
  password_ = pwd;
  edPassword->setText(QString(QString::fromUtf8(password_).size(), kPasswordDot));
}

// Connects with the values now on screen, which need not have been stored yet. Only the directory
// field takes the result, and only if SelectFtpDir succeeds.
void TFtpDialog::Browse() {
  const QString host = cbServer->currentText().trimmed();
  const QString user = cbUsername->currentText();
  if (host.isEmpty() || user.isEmpty()) {
    ErrorDialogAt(ScreenBottomLeft(cbServer), Tr("Please specify FTP server and username"));
    return;
  }
  // Stays empty unless the log is switched on.
  QString logName;
  if (cbWriteLog->isChecked()) {
    GetLogDir(VkSettings.Directories, logName);
    // Appended without a separator, so the folder from GetLogDir has to end with one.
    logName += QStringLiteral("VkFtp.log");
  }
  TCertInfos certs;
  GetCertInfos(certs);
  QString subDir;
  // The port goes through PortFromField here too, so the call does not depend on the port field
  // having finished its editing.
  if (SelectFtpDir(host, user, cbDirectory->currentText(), password_, PortFromField(spPort->value()), certs,
                   cbSecure->currentIndex(), logName, cbPassive->isChecked(), cbUtf8->isChecked(),
                   cbIPv6->isChecked(), subDir))
    cbDirectory->setEditText(subDir);
}

bool EditFtpSettings(TFtpParams& ftpPar, bool backup, int aPage, const QString& iniName) {
  TFtpDialog dialog(QApplication::activeWindow());
  // An empty iniName selects the program's own INI file. The histories must be loaded before
  // Execute, as ShowFields fills an empty server or user name from them.
  dialog.Init(iniName.isEmpty() ? IniDir + ProgramName + QStringLiteral(".ini") : iniName);
  return dialog.Execute(ftpPar, backup, aPage);
}
