/*
 * Edits the mail report settings of one task on a working copy held in rules_. EditMailSettings
 * builds the dialog, Init loads the histories and addresses, and Execute loads the caller's record
 * into rules_, shows it, runs the dialog modally and stores the copy back after OK. Password,
 * security mode, zip key, recipients and attachments go into rules_ as soon as they are edited,
 * while the plain fields and the recipients' ticks stay in the controls until ReadFields collects
 * them. OK and Test both pass through Checked, which calls ReadFields first, so both work on what
 * is on the screen.
 */
#include "editor/ui/mail_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "editor/ui/mail_test_dialog.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "engine/net/ftp_connection.h"
#include "program/placeholder_choice.h"
#include "program/program_folders.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "widgets/edit_hist_list_dialog.h"
#include "widgets/form_placement.h"
#include "widgets/history_combo.h"
#include "widgets/input_text_dialog.h"
#include "widgets/kt_buttons.h"
#include "widgets/msg_dialogs.h"
#include "widgets/new_password_dialog.h"
#include "widgets/number_edit.h"
#include "widgets/password_dialog.h"
#include "widgets/placeholder_dialog.h"
#include "widgets/show_message_dlg.h"
#include "widgets/status_window.h"
#include "widgets/text_dialogs.h"

namespace {

// In the order of TSecTransfer.
const char* const kTlsModes[] = {N_("None"), N_("If available (explicit)"), N_("Require (explicit)"),
                                 N_("Always (implicit)")};
const QChar kPasswordDot(0x25CF);
// A TCP port is a 16-bit number, so 65535 is the highest.
constexpr int kMaxPort = 65535;

// Maps a recipient's state to its tick: the gray, partial tick stands for "only after errors". A
// value outside the two named cases shows as ticked, matching the default in StateOf.
Qt::CheckState CheckOf(TRecipientState state) {
  switch (state) {
    case TRecipientState::OnError: return Qt::PartiallyChecked;
    case TRecipientState::Off: return Qt::Unchecked;
    default: return Qt::Checked;
  }
}

// The inverse of CheckOf. The two must change together, because ReadRecipients and ShowRecipients
// send the states through the ticks and back each time the list is rebuilt.
TRecipientState StateOf(Qt::CheckState check) {
  switch (check) {
    case Qt::PartiallyChecked: return TRecipientState::OnError;
    case Qt::Unchecked: return TRecipientState::Off;
    default: return TRecipientState::Always;
  }
}

// The id is the enumerator that the button stands for. ShowFields can therefore find a button by
// the stored value, and ReadFields can cast checkedId() straight back to the enumeration. The
// parent widget owns the button; the group just tracks it.
QRadioButton* AddRadio(QButtonGroup* group, QWidget* parent, QBoxLayout* layout, const char* name,
                       const char* caption, int id) {
  auto* b = new QRadioButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  group->addButton(b, id);
  layout->addWidget(b);
  return b;
}

// An editable combo whose typed text is not added to its list when Enter is pressed; the list
// comes from rules_.Addresses through ShowAddresses.
QComboBox* AddressCombo(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  return c;
}

}  // namespace

// The icon names given to the base class cover those that the AddButton calls below ask for, so a
// button with a new icon needs its name added here. ConnectControls has to follow the Build
// methods, since it uses the controls they create.
TMailDialog::TMailDialog(QWidget* parent)
    : TCommonDialog(parent, {"ok", "cancel", "add", "edit", "delete", "password", "doc-open", "paste", "yes"}) {
  setObjectName(QStringLiteral("MailDialog"));
  setWindowTitle(N_("E-Mail configuration"));
  auto* layout = new QVBoxLayout(this);
  lbTask = new QLabel(this);
  lbTask->setObjectName(QStringLiteral("lbTask"));
  QFont bold = lbTask->font();
  bold.setBold(true);
  lbTask->setFont(bold);
  layout->addWidget(lbTask);

  auto* gbMode = new QGroupBox(N_("Send a report"), this);
  gbMode->setObjectName(QStringLiteral("gbMode"));
  auto* modeRow = new QHBoxLayout(gbMode);
  modes_ = new QButtonGroup(this);
  AddRadio(modes_, gbMode, modeRow, "rbNever", N_("Never"), mmNone);
  AddRadio(modes_, gbMode, modeRow, "rbOnErrors", N_("Only on errors"), mmError);
  // For the report as a whole, mmAlways leaves the decision to the tick of each recipient, unlike
  // the log's mmAlways, which is a plain "Always".
  AddRadio(modes_, gbMode, modeRow, "rbAsList", N_("As specified in list of recipients"), mmAlways);
  layout->addWidget(gbMode);

  // Two columns, so that the dialog fits a screen 768 pixels high: where the
  // report goes on the left, what it holds on the right.
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  layout->addLayout(columns, 1);

  left->addWidget(BuildServerBox());
  left->addWidget(BuildAddressBox(), 1);
  right->addLayout(BuildAttachModes());
  right->addWidget(BuildMessageBox(), 1);
  layout->addLayout(BuildButtonRow());
  ConnectControls();
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

// Server, port, security and account.
QGroupBox* TMailDialog::BuildServerBox() {
  auto* gbServer = new QGroupBox(N_("SMTP server"), this);
  gbServer->setObjectName(QStringLiteral("gbServer"));
  auto* grid = new QGridLayout(gbServer);
  cbServer = new THistoryCombo(gbServer);
  cbServer->setObjectName(QStringLiteral("cbServer"));
  cbServer->setEditable(true);
  cbServer->setMinimumWidth(260);
  grid->addWidget(new QLabel(N_("Server:"), gbServer), 0, 0);
  grid->addWidget(cbServer, 0, 1);
  rePort = new TRangeEdit(gbServer);
  rePort->setObjectName(QStringLiteral("rePort"));
  rePort->SetMinValue(0);
  rePort->SetMaxValue(kMaxPort);
  rePort->SetRangeCheck(false);
  rePort->setFixedWidth(70);
  grid->addWidget(new QLabel(N_("Port:"), gbServer), 0, 2);
  grid->addWidget(rePort, 0, 3);
  cbTls = new QComboBox(gbServer);
  cbTls->setObjectName(QStringLiteral("cbTls"));
  for (const char* mode : kTlsModes) cbTls->addItem(QString::fromUtf8(mode));
  grid->addWidget(new QLabel(N_("Security:"), gbServer), 1, 0);
  grid->addWidget(cbTls, 1, 1);
  cbUser = new THistoryCombo(gbServer);
  cbUser->setObjectName(QStringLiteral("cbUser"));
  cbUser->setEditable(true);
  grid->addWidget(new QLabel(N_("User name:"), gbServer), 2, 0);
  grid->addWidget(cbUser, 2, 1);
  auto* pwdRow = new QHBoxLayout;
  edPassword = new QLineEdit(gbServer);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  // The field shows dots in place of the password, so typing into it would have no meaning. The
  // password is entered through PasswordClick.
  edPassword->setReadOnly(true);
  pwdRow->addWidget(edPassword, 1);
  btnPassword = AddButton(QStringLiteral("btnPassword"), QString(), QStringLiteral("password"), mrNone);
  btnPassword->setToolTip(N_("Enter password"));
  pwdRow->addWidget(btnPassword);
  grid->addWidget(new QLabel(N_("Password:"), gbServer), 3, 0);
  grid->addLayout(pwdRow, 3, 1);
  return gbServer;
}

// Sender, reply address and the recipients with their buttons.
QGroupBox* TMailDialog::BuildAddressBox() {
  auto* gbAddresses = new QGroupBox(N_("Addresses"), this);
  gbAddresses->setObjectName(QStringLiteral("gbAddresses"));
  auto* addrGrid = new QGridLayout(gbAddresses);
  cbSender = AddressCombo(gbAddresses, "cbSender");
  cbSender->setToolTip(N_("A mail address, or a name without \"@\" shown as the sender"));
  addrGrid->addWidget(new QLabel(N_("Sender:"), gbAddresses), 0, 0);
  addrGrid->addWidget(cbSender, 0, 1);
  cbReplyTo = AddressCombo(gbAddresses, "cbReplyTo");
  addrGrid->addWidget(new QLabel(N_("Reply to:"), gbAddresses), 1, 0);
  addrGrid->addWidget(cbReplyTo, 1, 1);
  addrGrid->addWidget(new QLabel(N_("Recipients:"), gbAddresses), 2, 0, Qt::AlignTop);
  lbxRecipients = new QListWidget(gbAddresses);
  lbxRecipients->setObjectName(QStringLiteral("lbxRecipients"));
  lbxRecipients->setToolTip(N_("Ticked: always; grayed: only after errors; not ticked: switched off"));
  lbxRecipients->setMinimumHeight(90);
  addrGrid->addWidget(lbxRecipients, 2, 1);
  auto* recipientButtons = new QVBoxLayout;
  btnAddRecipient = AddButton(QStringLiteral("btnAddRecipient"), QString(), QStringLiteral("add"), mrNone);
  btnAddRecipient->setToolTip(N_("Add recipient"));
  btnEditRecipient = AddButton(QStringLiteral("btnEditRecipient"), QString(), QStringLiteral("edit"), mrNone);
  btnEditRecipient->setToolTip(N_("Edit recipient"));
  btnRemoveRecipient = AddButton(QStringLiteral("btnRemoveRecipient"), QString(), QStringLiteral("delete"), mrNone);
  btnRemoveRecipient->setToolTip(N_("Remove recipient"));
  recipientButtons->addWidget(btnAddRecipient);
  recipientButtons->addWidget(btnEditRecipient);
  recipientButtons->addWidget(btnRemoveRecipient);
  recipientButtons->addStretch(1);
  addrGrid->addLayout(recipientButtons, 2, 2);
  return gbAddresses;
}

// When the log is attached, and whether packed as zip.
QLayout* TMailDialog::BuildAttachModes() {
  auto* logRow = new QHBoxLayout;
  auto* gbLog = new QGroupBox(N_("Attach log file"), this);
  gbLog->setObjectName(QStringLiteral("gbLog"));
  auto* logButtons = new QVBoxLayout(gbLog);
  logModes_ = new QButtonGroup(this);
  AddRadio(logModes_, gbLog, logButtons, "rbLogAlways", N_("Always"), mmAlways);
  AddRadio(logModes_, gbLog, logButtons, "rbLogErrors", N_("Only on errors"), mmError);
  AddRadio(logModes_, gbLog, logButtons, "rbLogNever", N_("Never"), mmNone);
  logRow->addWidget(gbLog);
  // Kept as a member because UpdateZip enables and disables the whole group, and ZipClick places
  // its key prompt at it.
  gbZip = new QGroupBox(N_("Pack as zip file"), this);
  gbZip->setObjectName(QStringLiteral("gbZip"));
  auto* zipButtons = new QVBoxLayout(gbZip);
  zipModes_ = new QButtonGroup(this);
  AddRadio(zipModes_, gbZip, zipButtons, "rbZipNo", N_("No"), zmNo);
  AddRadio(zipModes_, gbZip, zipButtons, "rbZipPlain", N_("Plain text"), zmYes);
  AddRadio(zipModes_, gbZip, zipButtons, "rbZipEncrypted", N_("Encrypted"), zmEncrypt);
  logRow->addWidget(gbZip);
  return logRow;
}

// Subject and attachments with their buttons.
QGroupBox* TMailDialog::BuildMessageBox() {
  auto* gbContent = new QGroupBox(N_("Message"), this);
  gbContent->setObjectName(QStringLiteral("gbContent"));
  auto* contentGrid = new QGridLayout(gbContent);
  cbSubject = new THistoryCombo(gbContent);
  cbSubject->setObjectName(QStringLiteral("cbSubject"));
  cbSubject->setEditable(true);
  cbSubject->setMinimumWidth(240);
  contentGrid->addWidget(new QLabel(N_("Subject:"), gbContent), 0, 0);
  contentGrid->addWidget(cbSubject, 0, 1);
  btnPlaceholder = AddButton(QStringLiteral("btnPlaceholder"), QString(), QStringLiteral("paste"), mrNone);
  btnPlaceholder->setToolTip(N_("Insert placeholder"));
  contentGrid->addWidget(btnPlaceholder, 0, 2);
  lbxAttachments = new QListWidget(gbContent);
  lbxAttachments->setObjectName(QStringLiteral("lbxAttachments"));
  // Several attachments can be marked for removal at once. In this mode the current row need not
  // be a selected one, which EditAttachmentClick has to allow for.
  lbxAttachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbxAttachments->setMinimumHeight(70);
  contentGrid->addWidget(new QLabel(N_("Attachments:"), gbContent), 1, 0, Qt::AlignTop);
  contentGrid->addWidget(lbxAttachments, 1, 1);
  auto* attachButtons = new QVBoxLayout;
  btnSelectFiles = AddButton(QStringLiteral("btnSelectFiles"), QString(), QStringLiteral("doc-open"), mrNone);
  btnSelectFiles->setToolTip(N_("Select files to be attached"));
  btnEditAttachment = AddButton(QStringLiteral("btnEditAttachment"), QString(), QStringLiteral("edit"), mrNone);
  btnEditAttachment->setToolTip(N_("Edit selected attachment"));
  btnRemoveAttachments =
      AddButton(QStringLiteral("btnRemoveAttachments"), QString(), QStringLiteral("delete"), mrNone);
  btnRemoveAttachments->setToolTip(N_("Remove attachments from list"));
  attachButtons->addWidget(btnSelectFiles);
  attachButtons->addWidget(btnEditAttachment);
  attachButtons->addWidget(btnRemoveAttachments);
  attachButtons->addStretch(1);
  contentGrid->addLayout(attachButtons, 1, 2);
  return gbContent;
}

// "Test", "OK", "Cancel".
QLayout* TMailDialog::BuildButtonRow() {
  auto* row = new QHBoxLayout;
  btnTest = AddButton(QStringLiteral("btnTest"), N_("Test"), QStringLiteral("yes"), mrNone);
  row->addWidget(btnTest);
  row->addStretch(1);
  // OK carries mrNone, not mrOk, because OkClick must check the fields first and closes the dialog
  // itself when they pass.
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), N_("OK"), QStringLiteral("ok"), mrNone);
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(AddButton(QStringLiteral("CancelBtn"), N_("Cancel"), QStringLiteral("cancel"), mrCancel));
  connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
  return row;
}

void TMailDialog::ConnectControls() {
  connect(btnTest, &QPushButton::clicked, this, [this] { TestClick(); });
  connect(btnPassword, &QPushButton::clicked, this, [this] { PasswordClick(); });
  // Unlike idClicked of the button groups, which reports clicks by the user, currentIndexChanged
  // also fires when code sets the index. TlsChange therefore needs the updating_ flag, while the
  // group handlers do not.
  connect(cbTls, &QComboBox::currentIndexChanged, this, [this](int index) { TlsChange(index); });
  connect(logModes_, &QButtonGroup::idClicked, this, [this] { UpdateZip(); });
  connect(zipModes_, &QButtonGroup::idClicked, this, [this](int id) { ZipClick(id); });
  connect(btnAddRecipient, &QPushButton::clicked, this, [this] { AddRecipientClick(); });
  connect(btnEditRecipient, &QPushButton::clicked, this, [this] { EditRecipientClick(); });
  connect(lbxRecipients, &QListWidget::itemDoubleClicked, this, [this] { EditRecipientClick(); });
  connect(btnRemoveRecipient, &QPushButton::clicked, this, [this] { RemoveRecipientClick(); });
  connect(btnSelectFiles, &QPushButton::clicked, this, [this] { SelectFilesClick(); });
  connect(btnEditAttachment, &QPushButton::clicked, this, [this] { EditAttachmentClick(); });
  connect(btnRemoveAttachments, &QPushButton::clicked, this, [this] { RemoveAttachmentsClick(); });
  connect(btnPlaceholder, &QPushButton::clicked, this, [this] { PlaceholderClick(); });
  // The context menu is taken over on the line edit, where the user clicks into the text. The
  // lineEdit() calls need combos that are already editable; otherwise they return null.
  for (QComboBox* combo : {static_cast<QComboBox*>(cbServer), static_cast<QComboBox*>(cbUser),
                           static_cast<QComboBox*>(cbSubject), cbSender, cbReplyTo}) {
    combo->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(combo->lineEdit(), &QWidget::customContextMenuRequested, this,
            [this, combo](QPoint pos) { EditHistoryMenu(combo, pos); });
  }
}

// Runs after Cancel as well as after OK, so edits to the address list are kept even when the
// task's settings are discarded. Exceptions are caught here because one that left a destructor
// would end the program.
TMailDialog::~TMailDialog() {
  try {
    rules_.SaveAddresses(iniName_);
  } catch (const std::exception& e) {
    qWarning("Could not save the mail addresses: %s", e.what());
  }
}

// Called before Execute, so that the lists are filled before ShowFields puts the task's own values
// into the edit fields. An empty name leaves the histories and addresses unloaded. If reading the
// addresses fails, that is logged and the dialog still opens.
void TMailDialog::Init(const QString& iniName) {
  if (iniName.isEmpty()) return;
  iniName_ = iniName;
  cbServer->LoadFromIni(iniName, QStringLiteral("SmtpServer"));
  cbUser->LoadFromIni(iniName, QStringLiteral("MailUser"));
  cbSubject->LoadFromIni(iniName, QStringLiteral("Subjects"));
  try {
    rules_.LoadAddresses(iniName);
  } catch (const std::exception& e) {
    qWarning("Could not read the mail addresses: %s", e.what());
  }
  ShowAddresses();
}

// The caller's record is read once at the start and written once after OK; in between, changes
// stay in rules_.
bool TMailDialog::Execute(TQuillpost& aMailer, const QString& aTask, TMailData& aMailDat, TMailMode& aMode) {
  mailer_ = &aMailer;
  lbTask->setText(aTask);
  // The part before the first colon is the kind of task: "Backup: Documents" gives "Backup".
  // PlaceholderClick passes it on to SelectPlaceholder.
  action_ = aTask.section(u':', 0, 0);
  rules_.Load(aMailDat, aMode);
  ShowFields();
  adjustSize();
  PlaceAt(MainFormCenterPos);
  const bool ok = RunModal() == mrOk;
  if (ok) rules_.Store(aMailDat, aMode);
  // The mailer belongs to the caller and is borrowed just for this call; TestClick does nothing
  // further when the pointer is null.
  mailer_ = nullptr;
  return ok;
}

// Copies rules_ into the controls. While updating_ is set, TlsChange ignores the index change made
// here; otherwise merely showing a record would run SetSecureMode and could replace the stored
// port.
void TMailDialog::ShowFields() {
  updating_ = true;
  const TMailData& f = rules_.Fields;
  modes_->button(rules_.Mode == mmError ? mmError : rules_.Mode == mmAlways ? mmAlways : mmNone)->setChecked(true);
  cbServer->setEditText(f.SMTP);
  rePort->SetValue(f.Port);
  // Keeps a stored value within the combo's entries: one above stImplicit selects the last entry,
  // and a negative one selects the first.
  cbTls->setCurrentIndex(std::clamp(int(f.SecureMode), 0, int(stImplicit)));
  cbUser->setEditText(f.Username);
  ShowPassword();
  cbSender->setEditText(f.Sender);
  cbReplyTo->setEditText(f.ReplyTo);
  ShowRecipients(0);
  // button() returns null for an id without a button, so the stored value is limited before use.
  // This relies on the ids from 0 to mmError, and from 0 to zmEncrypt below, each having a button.
  logModes_->button(std::clamp(int(f.LogMode), 0, int(mmError)))->setChecked(true);
  zipModes_->button(std::clamp(int(f.ZipMode), 0, int(zmEncrypt)))->setChecked(true);
  cbSubject->setEditText(f.Subject);
  ShowAttachments();
  // Checking a button in code sends no idClicked, so the zip group's state has to be set
  // explicitly here.
  UpdateZip();
  updating_ = false;
}

// Collects the controls that have no handler of their own into rules_. Security mode, password,
// zip key and attachments are not read, because their handlers have already put them there. Outer
// blanks are trimmed from the server, user and address fields, but the subject is taken as typed.
void TMailDialog::ReadFields() {
  TMailData& f = rules_.Fields;
  // checkedId() is -1 when no button is checked; the lower bound turns that into 0.
  rules_.Mode = TMailMode(std::max(modes_->checkedId(), 0));
  f.SMTP = cbServer->currentText().trimmed();
  f.Port = int(rePort->Value());
  f.Username = cbUser->currentText().trimmed();
  f.Sender = cbSender->currentText().trimmed();
  f.ReplyTo = cbReplyTo->currentText().trimmed();
  f.LogMode = TMailMode(std::max(logModes_->checkedId(), 0));
  f.ZipMode = TZipMode(std::max(zipModes_->checkedId(), 0));
  f.Subject = cbSubject->currentText();
  ReadRecipients();
}

// Rebuilds the list from rules_.Recipients, so row i shows recipient i. Ticks changed since the
// last ReadRecipients are lost, which is why the handlers call that first.
void TMailDialog::ShowRecipients(int current) {
  lbxRecipients->clear();
  for (const TMailRecipient& r : rules_.Recipients) {
    // Passing the list to the constructor appends the item and gives the list ownership of it.
    auto* item = new QListWidgetItem(r.Address, lbxRecipients);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
    item->setCheckState(CheckOf(r.State));
  }
  // The row is limited to the list: after the last of three recipients (row 2) is removed, two
  // remain and row 1 becomes current. An empty list is skipped, because std::clamp must not get an
  // upper bound of -1 below its lower bound of 0.
  if (lbxRecipients->count() > 0) lbxRecipients->setCurrentRow(std::clamp(current, 0, lbxRecipients->count() - 1));
}

// Saves the ticks, which until then exist just in the list items. Matching goes by index, so it
// must run before recipients are added or removed in rules_.
void TMailDialog::ReadRecipients() {
  for (int i = 0; i < lbxRecipients->count() && i < rules_.Recipients.size(); ++i)
    rules_.Recipients[i].State = StateOf(lbxRecipients->item(i)->checkState());
}

void TMailDialog::ShowAttachments() {
  lbxAttachments->clear();
  lbxAttachments->addItems(rules_.Attachments);
}

// Shows one dot for each character. The real password stays in rules_, so the text of this field
// must not be read back as a password.
void TMailDialog::ShowPassword() { edPassword->setText(QString(rules_.Fields.Password.size(), kPasswordDot)); }

// Without an attached log there is nothing for the zip choice to act on. The group is disabled,
// but its selection is kept for when the log is attached again.
void TMailDialog::UpdateZip() { gbZip->setEnabled(logModes_->checkedId() != mmNone); }

// Refills both address combos from the shared list. clear() also empties the edit field and adding
// items can put the first address there, so the typed text is saved and put back.
void TMailDialog::ShowAddresses() {
  for (QComboBox* combo : {cbSender, cbReplyTo}) {
    const QString text = combo->currentText();
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(rules_.Addresses);
    combo->setEditText(text);
  }
}

// Reads the controls into rules_ and checks them. On failure the message appears at the field
// concerned, which also gets the focus.
bool TMailDialog::Checked() {
  ReadFields();
  const TMailCheck check = rules_.Check();
  if (check.ok()) return true;
  QWidget* field = nullptr;
  switch (check.Field) {
    case TMailField::Server: field = cbServer; break;
    case TMailField::User: field = cbUser; break;
    case TMailField::Recipients: field = lbxRecipients; break;
    case TMailField::Sender: field = cbSender; break;
    default: field = cbReplyTo; break;
  }
  ErrorDialogAt(ScreenBottomLeft(field), check.Message);
  field->setFocus();
  // With no recipient at all, the prompt for a new one opens at once. The result is still false
  // even if an address is entered, so the user has to press OK or Test again.
  if (check.Field == TMailField::Recipients && rules_.Recipients.isEmpty()) AddRecipientClick();
  return false;
}

// The histories take the entered values only after the check has passed, so rejected input does
// not get into them. An empty subject passes the check but is not added.
void TMailDialog::OkClick() {
  if (!Checked()) return;
  cbServer->AddItem(rules_.Fields.SMTP);
  cbUser->AddItem(rules_.Fields.Username);
  if (!rules_.Fields.Subject.isEmpty()) cbSubject->AddItem(rules_.Fields.Subject);
  done(mrOk);
}

// Sends a test mail with the values now on the screen. Checked copies them into rules_ but not
// into the caller's record, so Cancel after a test still discards them.
void TMailDialog::TestClick() {
  if (!Checked() || !mailer_) return;
  // Created at the first test and reused by later ones.
  if (!status_) status_ = std::make_unique<TStatusWindow>(this);
  status_->ShowStatusAt(MainFormCenterPos, Tr("Checking mail settings"), Tr("Sending mail"), false, 0);
  setEnabled(false);
  QString logDir;
  GetLogDir(VkSettings.Directories, logDir);
  const QString logFile = AddTrailingDelimiter(logDir) + QStringLiteral("VkSmtp.log");
  TQuillpost& mail = *mailer_;
  rules_.PrepareTestMail(mail, logFile, Now());
  setEnabled(true);
  bool sent = false;
  // Any exception from Send counts as a failed test, so the status window is still closed and the
  // result is still shown.
  try {
    sent = mail.Send();
  } catch (...) {
    sent = false;
  }
  status_->Close();
  // The mailer may be the caller's and outlive this dialog, so log writing is switched off once
  // the test is over.
  mail.SetWriteLogFile(false);
  bool failed = false;
  // TestResultText also sets failed, which chooses between the error and the information icon.
  const QString text = rules_.TestResultText(sent, mail.ErrorList(), failed);
  ShowMailTestLog(text, logFile, failed ? mtError : mtInformation);
}

// Cancelling the prompt keeps the old password.
void TMailDialog::PasswordClick() {
  QString pwd;
  if (!PasswordEnteredAt(ScreenBottomLeft(btnPassword), Tr("SMTP password"), Tr("Password:"), pwd)) return;
  rules_.Fields.Password = pwd;
  ShowPassword();
}

// An index below 0 means that no entry is selected. The port is first read from the edit field, so
// that SetSecureMode starts from what the user typed, and is then shown again because that call
// may have changed it.
void TMailDialog::TlsChange(int index) {
  if (updating_ || index < 0) return;
  rules_.Fields.Port = int(rePort->Value());
  rules_.SetSecureMode(TSecTransfer(index));
  rePort->SetValue(rules_.Fields.Port);
}

// Asks for a key on each click on "Encrypted", including when it is already selected, which is how
// an existing key is changed. Cancelling keeps an earlier key; without one the choice becomes a
// plain zip, even if "No" was selected before.
void TMailDialog::ZipClick(int id) {
  if (id != zmEncrypt || !isVisible()) return;
  QString key;
  if (NewPasswordAt(ScreenBottomLeft(gbZip), Tr("File encryption"), key, true, false,
                    VkSettings.OtherSettings.MinPwdLength)) {
    rules_.Fields.CryptKey = key;
    return;
  }
  // An encrypted zip needs a key.
  if (rules_.Fields.CryptKey.isEmpty()) zipModes_->button(zmYes)->setChecked(true);
}

// Works on a copy of the address list, so what the prompt does with its history does not reach
// rules_.Addresses. If AddRecipient refuses the address, the list stays as it is. A new recipient
// is shown as the current row.
void TMailDialog::AddRecipientClick() {
  ReadRecipients();
  QString address;
  QStringList history = rules_.Addresses;
  if (!InputTextWithHistory(ScreenBottomLeft(btnAddRecipient), Tr("New mail recipient"), Tr("Address:"), false,
                            QString(), &history, false, address))
    return;
  address = address.trimmed();
  if (address.isEmpty() || !rules_.AddRecipient(address)) return;
  ShowRecipients(int(rules_.Recipients.size()) - 1);
}

// Serves the button and a double click. Just the address is replaced, so the recipient keeps its
// state. An empty entry changes nothing.
void TMailDialog::EditRecipientClick() {
  const int row = lbxRecipients->currentRow();
  if (row < 0 || row >= rules_.Recipients.size()) return;
  ReadRecipients();
  QString address = rules_.Recipients[row].Address;
  if (!EditString(ScreenBottomLeft(btnEditRecipient), Tr("Edit mail recipient"), Tr("Address:"), address)) return;
  address = address.trimmed();
  if (address.isEmpty()) return;
  rules_.Recipients[row].Address = address;
  ShowRecipients(row);
}

void TMailDialog::RemoveRecipientClick() {
  const int row = lbxRecipients->currentRow();
  if (row < 0 || row >= rules_.Recipients.size()) return;
  ReadRecipients();
  if (!ConfirmDialogAt(ScreenBottomLeft(btnRemoveRecipient),
                       Format(Tr("Remove recipient:\n%s\nfrom list?"), {rules_.Recipients[row].Address})))
    return;
  rules_.Recipients.removeAt(row);
  // The next recipient has moved up to the same index and becomes current, or the new last one if
  // the end was removed.
  ShowRecipients(row);
}

// The chooser starts in the folder of the current attachment, or in TaskFolder when no row is
// current.
void TMailDialog::SelectFilesClick() {
  if (rules_.AttachmentsFull()) {
    ErrorDialogAt(GetMousePos(), Format(Tr("The maximum number of attachments is %u!"), {kMaxMailAttachments}));
    return;
  }
  const int row = lbxAttachments->currentRow();
  const QString start = row >= 0 ? ExtractFilePath(rules_.Attachments[row]) : TaskFolder;
  QFileDialog chooser(this, Tr("Select files to be attached"), start, Tr("All files") + QStringLiteral(" (*)"));
  chooser.setObjectName(QStringLiteral("AttachFilesDialog"));
  chooser.setFileMode(QFileDialog::ExistingFiles);
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  if (chooser.exec() != QDialog::Accepted) return;
  const QStringList files = chooser.selectedFiles();
  const int added = rules_.AddAttachments(files);
  ShowAttachments();
  // AddAttachments returns how many files it added. When that is fewer than were chosen, the ones
  // added stay in the list and the message about the maximum follows.
  if (added < files.size())
    ErrorDialogAt(GetMousePos(), Format(Tr("The maximum number of attachments is %u!"), {kMaxMailAttachments}));
}

// Replaces the selected attachment, or adds a new path when the current row is missing or not
// selected. The limit matters just for adding: replacing does not make the list longer, so it is
// allowed when the list is full.
void TMailDialog::EditAttachmentClick() {
  const int row = lbxAttachments->currentRow();
  const bool selected = row >= 0 && lbxAttachments->item(row)->isSelected();
  if (!selected && rules_.AttachmentsFull()) {
    ErrorDialogAt(GetMousePos(), Format(Tr("The maximum number of attachments is %u!"), {kMaxMailAttachments}));
    return;
  }
  QString path = selected ? rules_.Attachments[row] : QString();
  if (!EditString(ScreenBottomLeft(btnEditAttachment), selected ? Tr("Edit attachment") : Tr("Add attachment"),
                  Tr("File path:"), path))
    return;
  path = path.trimmed();
  if (path.isEmpty()) return;
  if (selected) rules_.Attachments[row] = path;
  else rules_.AddAttachments({path});
  ShowAttachments();
}

void TMailDialog::RemoveAttachmentsClick() {
  if (lbxAttachments->selectedItems().isEmpty()) return;
  if (!ConfirmDialogAt(ScreenBottomLeft(btnRemoveAttachments), Tr("Remove selected attachments?"))) return;
  // Goes from the bottom up, so that a removal does not shift the indices still to come. With rows
  // 1 and 3 selected, 3 goes first and 1 is still at index 1; the other way round, index 3 would
  // hit the former row 4. The list control keeps its rows until ShowAttachments.
  for (int i = lbxAttachments->count() - 1; i >= 0; --i)
    if (lbxAttachments->item(i)->isSelected()) rules_.Attachments.removeAt(i);
  ShowAttachments();
}

void TMailDialog::PlaceholderClick() {
  const QString word = SelectPlaceholder(ScreenBottomLeft(btnPlaceholder), ptMail, action_);
  // insert() puts the word at the cursor and replaces any selected text in the subject.
  if (!word.isEmpty()) cbSubject->lineEdit()->insert(word);
}

// Adds "Edit list ..." to the usual edit menu. The standard entries act by themselves, so any
// result other than the new entry, including null for a dismissed menu, ends here.
void TMailDialog::EditHistoryMenu(QComboBox* combo, QPoint pos) {
  std::unique_ptr<QMenu> menu(combo->lineEdit()->createStandardContextMenu());
  menu->addSeparator();
  QAction* edit = menu->addAction(Tr("Edit list ..."));
  if (menu->exec(combo->lineEdit()->mapToGlobal(pos)) != edit) return;
  const QPoint at = ScreenBottomLeft(combo);
  // Sender and reply address share one list, so an edit is shown in both combos. The remaining
  // combos each have a history of their own.
  if (combo == cbSender || combo == cbReplyTo) {
    QStringList list = rules_.Addresses;
    if (!EditHistoryList(at, Tr("Mail addresses"), Tr("Edit list ..."), list)) return;
    rules_.Addresses = list;
    ShowAddresses();
    return;
  }
  // The cast holds because ConnectControls attaches this menu to the two address combos, handled
  // above, and to three THistoryCombo controls. A combo of another type added there needs its own
  // branch.
  auto* history = static_cast<THistoryCombo*>(combo);
  QStringList list = history->HistoryList().Strings();
  if (!EditHistoryList(at, windowTitle(), Tr("Edit list ..."), list)) return;
  const QString text = history->currentText();
  history->AssignList(list);
  history->setEditText(text);
}

// F1 alone opens the help; other keys go on to the base class, which keeps the usual handling of
// Enter and Escape.
void TMailDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelp(QStringLiteral("vk-options.html#mail"), [](const QString& text) { ErrorDialog(text); });
    return;
  }
  TCommonDialog::keyPressEvent(event);
}

bool EditMailSettings(TQuillpost* aMailer, const QString& iniName, const QString& aTask, TMailData& aMailDat,
                      TMailMode& aMode) {
  // Declared before the dialog, so it is destroyed after it and the mailer stays valid for as long
  // as the dialog exists.
  std::unique_ptr<TQuillpost> own;
  TQuillpost* mailer = aMailer;
  if (!mailer) {
    own = std::make_unique<TQuillpost>(ProgramDir, kFtpRootCertFile, kFtpClientCertFile, kFtpClientKeyFile,
                                       QString::fromLatin1(kFtpClientKeyPassword));
    mailer = own.get();
  }
  TMailDialog dialog(QApplication::activeWindow());
  dialog.Init(iniName);
  return dialog.Execute(*mailer, aTask, aMailDat, aMode);
}
