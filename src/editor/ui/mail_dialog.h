#pragma once
// "E-Mail configuration": the mail report settings of a task, with a test
// mail. Controls: "lbTask"; the group "gbMode" ("rbNever", "rbOnErrors",
// "rbAsList"); "cbServer", "rePort", "cbTls", "cbUser", "edPassword",
// "btnPassword"; "cbSender", "cbReplyTo"; "lbxRecipients" with
// "btnAddRecipient", "btnEditRecipient", "btnRemoveRecipient"; the group
// "gbLog" ("rbLogAlways", "rbLogErrors", "rbLogNever") and the group "gbZip"
// ("rbZipNo", "rbZipPlain", "rbZipEncrypted"); "cbSubject" with
// "btnPlaceholder"; "lbxAttachments" with "btnSelectFiles",
// "btnEditAttachment", "btnRemoveAttachments"; "btnTest", "OKBtn",
// "CancelBtn". The file chooser of the attachments is "AttachFilesDialog".
// Its rules are in editor/mail_rules.h. Interface thread only.
#include <QString>
#include <memory>

#include "editor/mail_rules.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class THistoryCombo;
class TRangeEdit;
class TStatusWindow;

class TMailDialog : public TCommonDialog {
 public:
  explicit TMailDialog(QWidget* parent = nullptr);
  // Writes the address list back where Init read it.
  ~TMailDialog() override;

  // Once per dialog, with the program INI: the histories and the addresses.
  void Init(const QString& iniName);
  // True on OK; the record and the mode change only then. AMailer sends the
  // test mail.
  bool Execute(TQuillpost& aMailer, const QString& aTask, TMailData& aMailDat, TMailMode& aMode);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QGroupBox* BuildServerBox();
  QGroupBox* BuildAddressBox();
  QLayout* BuildAttachModes();
  QGroupBox* BuildMessageBox();
  QLayout* BuildButtonRow();
  void ConnectControls();
  void ShowFields();
  void ReadFields();
  void ShowRecipients(int current);
  void ReadRecipients();
  void ShowAttachments();
  void ShowPassword();
  void UpdateZip();
  // False with the message shown at the field that failed.
  bool Checked();
  void OkClick();
  void TestClick();
  void PasswordClick();
  void TlsChange(int index);
  void ZipClick(int id);
  void AddRecipientClick();
  void EditRecipientClick();
  void RemoveRecipientClick();
  void SelectFilesClick();
  void EditAttachmentClick();
  void RemoveAttachmentsClick();
  void PlaceholderClick();
  void EditHistoryMenu(QComboBox* combo, QPoint pos);
  void ShowAddresses();

  QLabel* lbTask;
  QButtonGroup* modes_;
  THistoryCombo* cbServer;
  TRangeEdit* rePort;
  QComboBox* cbTls;
  THistoryCombo* cbUser;
  QLineEdit* edPassword;
  TKtButton* btnPassword;
  QComboBox* cbSender;
  QComboBox* cbReplyTo;
  QListWidget* lbxRecipients;
  TKtButton* btnAddRecipient;
  TKtButton* btnEditRecipient;
  TKtButton* btnRemoveRecipient;
  QButtonGroup* logModes_;
  QGroupBox* gbZip;
  QButtonGroup* zipModes_;
  THistoryCombo* cbSubject;
  TKtButton* btnPlaceholder;
  QListWidget* lbxAttachments;
  TKtButton* btnSelectFiles;
  TKtButton* btnEditAttachment;
  TKtButton* btnRemoveAttachments;
  TKtButton* btnTest;
  TMailRules rules_;
  QString iniName_;
  QString action_;
  TQuillpost* mailer_ = nullptr;
  std::unique_ptr<TStatusWindow> status_;
  bool updating_ = false;
};

// Runs the dialog on the caller's record; true on OK. AMailer: the sender of
// the test mail, the program's that the window program hands to its windows;
// nullptr: one of the dialog's own. IniName: the program INI of its
// histories. ATask: the kind of task, ": " and its name.
bool EditMailSettings(TQuillpost* aMailer, const QString& iniName, const QString& aTask, TMailData& aMailDat,
                      TMailMode& aMode);
