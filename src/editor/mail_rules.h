#pragma once
// The rules of the mail settings dialog: the record shown as fields, the
// recipient list with its marks, the port that follows the TLS mode, the
// attachment limit, the address history ("MailTo"), the checks before OK, the
// record stored from the fields, and the test mail built from them with the
// text of its result. Plain data; one thread.
#include <QList>
#include <QString>
#include <QStringList>

#include "engine/net/quillpost.h"
#include "foundation/date_time.h"
#include "task/mail_data.h"

constexpr int kMaxMailAttachments = 10;
constexpr int kMaxMailAddresses = 50;

// A recipient's mark: none (always), "#" (only after errors, shown grayed),
// "*" (switched off, not ticked).
enum class TRecipientState { Always, OnError, Off };
struct TMailRecipient {
  QString Address;
  TRecipientState State = TRecipientState::Always;
  bool operator==(const TMailRecipient&) const = default;
};
// The list split at every comma (empty items dropped), and joined back.
QList<TMailRecipient> SplitRecipients(const QString& recipients);
QString JoinRecipients(const QList<TMailRecipient>& recipients);

// The field a failed check points at.
enum class TMailField { None, Server, User, Recipients, Sender, ReplyTo };
struct TMailCheck {
  TMailField Field = TMailField::None;
  QString Message;  // translated
  bool ok() const { return Field == TMailField::None; }
};

class TMailRules {
 public:
  // The record and the task's mail mode shown in the fields.
  void Load(const TMailData& data, TMailMode mode);

  TMailData Fields;  // server, user, password, port, TLS, sender, reply-to, subject, log and zip modes, key
  TMailMode Mode = mmNone;
  QList<TMailRecipient> Recipients;
  QStringList Attachments;

  // A new TLS mode: 465 for implicit TLS, 25 for the others; the port stays
  // when the mode does not change.
  void SetSecureMode(TSecTransfer mode);
  bool ZipEnabled() const { return Fields.LogMode != mmNone; }

  // Adds a recipient, ticked; false when the list holds it (ignoring case).
  bool AddRecipient(const QString& address);
  // Appends Files up to the limit; the number added. Full when at the limit.
  int AddAttachments(const QStringList& files);
  bool AttachmentsFull() const { return Attachments.size() >= kMaxMailAttachments; }

  // In order: the server, the user name, a recipient, a reply address (the
  // sender or the reply-to holding "@"); then neither the sender, the reply-to
  // nor a recipient may hold CR, LF or NUL.
  TMailCheck Check() const;
  // OK: the record and the mail mode from the fields; the key only for an
  // encrypted zip; sender and reply-to go to the top of the address history.
  void Store(TMailData& data, TMailMode& mode);

  // The addresses offered for sender, reply-to and recipients, newest first.
  QStringList Addresses;
  void AddAddress(const QString& address);
  void LoadAddresses(const QString& iniName);
  void SaveAddresses(const QString& iniName) const;

  // The test mail: every recipient whatever its mark, the server settings of
  // the fields, no attachments, the protocol log LogFile switched on.
  void PrepareTestMail(TQuillpost& mail, const QString& logFile, TDateTime now) const;
  // The addresses the test goes to, joined by ",".
  QString TestRecipients() const;
  // The text of the status window after the test; Failed tells its picture.
  QString TestResultText(bool sent, const TSendErrors& errors, bool& failed) const;
};
