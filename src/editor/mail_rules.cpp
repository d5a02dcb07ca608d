/*
 * Holds the working state of the mail dialog between Load and Store. Load splits the record's
 * recipient and attachment strings into lists, which the dialog then edits, while the remaining
 * settings are kept in Fields. Check is a separate step that Store does not call, so the caller
 * has to run it first. The test mail is built from the same unsaved state, and its result is
 * turned into text from the send errors.
 */
#include "editor/mail_rules.h"

#include "foundation/comma_text.h"
#include "foundation/format.h"
#include "foundation/history_list.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "program/program_texts.h"

namespace {

const QChar kOnErrorMark = u'#';
const QChar kOffMark = u'*';
const QString kAddressSection = QStringLiteral("MailTo");
const QString kAddressKey = QStringLiteral("Address");
constexpr int kImplicitTlsPort = 465;
constexpr int kSmtpPort = 25;

// CR, LF and NUL would end a header line of the message.
bool BreaksHeader(const QString& text) {
  return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(u'\0'));
}

}  // namespace

QList<TMailRecipient> SplitRecipients(const QString& recipients) {
  QList<TMailRecipient> list;
  for (const QString& part : recipients.split(u',')) {
    const QString item = part.trimmed();
    if (item.isEmpty()) continue;
    TMailRecipient r;
    r.Address = item;
    // Only one leading mark is read: "a,#b,,*c" gives a as Always, b as OnError and c as Off.
    if (item.startsWith(kOnErrorMark)) r.State = TRecipientState::OnError;
    else if (item.startsWith(kOffMark)) r.State = TRecipientState::Off;
    // The mark now lives in State. Left in the address it would be doubled when JoinRecipients
    // puts it back.
    if (r.State != TRecipientState::Always) r.Address.remove(0, 1);
    list << r;
  }
  return list;
}

QString JoinRecipients(const QList<TMailRecipient>& recipients) {
  QStringList items;
  for (const TMailRecipient& r : recipients) {
    switch (r.State) {
      case TRecipientState::Always: items << r.Address; break;
      case TRecipientState::OnError: items << kOnErrorMark + r.Address; break;
      case TRecipientState::Off: items << kOffMark + r.Address; break;
    }
  }
  return items.join(u',');
}

void TMailRules::Load(const TMailData& data, TMailMode mode) {
  Fields = data;
  Mode = mode;
  // From here on the lists are what counts; the strings still held in Fields go stale as soon as a
  // list is edited.
  Recipients = SplitRecipients(data.Recipients);
  // AddAttachments appends and counts what is already there, so a second Load without this would
  // keep the old files. Stored entries beyond the limit are dropped here.
  Attachments.clear();
  AddAttachments(CommaTextToList(data.Attachments));
}

void TMailRules::SetSecureMode(TSecTransfer mode) {
  // Choosing the same mode again must not overwrite a port typed by hand. A real change does: 2525
  // becomes 465 for implicit TLS, and going back gives 25, not 2525.
  if (mode == Fields.SecureMode) return;
  Fields.SecureMode = mode;
  Fields.Port = mode == stImplicit ? kImplicitTlsPort : kSmtpPort;
}

bool TMailRules::AddRecipient(const QString& address) {
  // Marks play no part in the comparison, so an address that is in the list but switched off also
  // counts as present.
  for (const TMailRecipient& r : Recipients)
    if (r.Address.compare(address, Qt::CaseInsensitive) == 0) return false;
  Recipients << TMailRecipient{address, TRecipientState::Always};
  return true;
}

int TMailRules::AddAttachments(const QStringList& files) {
  int added = 0;
  for (const QString& file : files) {
    // Tested before each file: with 8 attached and 5 offered, 2 are added and 2 is returned. Empty
    // names are skipped without using up a place.
    if (AttachmentsFull()) break;
    if (file.isEmpty()) continue;
    Attachments << file;
    ++added;
  }
  return added;
}

TMailCheck TMailRules::Check() const {
  if (Fields.SMTP.trimmed().isEmpty()) return {TMailField::Server, Tr("Please specify an SMTP server!")};
  if (Fields.Username.trimmed().isEmpty()) return {TMailField::User, Tr("Please specify a user name!")};
  if (Recipients.isEmpty()) return {TMailField::Recipients, Tr("Please specify at least one recipient!")};
  const QString replyMessage = Tr("Please specify a valid reply address!");
  // One "@" in either field is enough; if both lack it, the reply-to field is the one pointed at.
  if (!Fields.Sender.contains(u'@') && !Fields.ReplyTo.contains(u'@')) return {TMailField::ReplyTo, replyMessage};
  if (BreaksHeader(Fields.Sender)) return {TMailField::Sender, replyMessage};
  if (BreaksHeader(Fields.ReplyTo)) return {TMailField::ReplyTo, replyMessage};
  for (const TMailRecipient& r : Recipients)
    if (BreaksHeader(r.Address))
      return {TMailField::Recipients, Tr("Please specify a valid recipient address!")};
  return {};
}

void TMailRules::Store(TMailData& data, TMailMode& mode) {
  data = Fields;
  // The copy above brought along the strings as loaded, so both lists have to be written over
  // them.
  data.Recipients = JoinRecipients(Recipients);
  // Clears the key in the stored record only; Fields keeps it while the dialog's data lives.
  if (data.ZipMode != zmEncrypt) data.CryptKey.clear();
  data.Attachments = ListToCommaText(Attachments);
  mode = Mode;
  // The sender is added last and so ends up above the reply-to address.
  AddAddress(Fields.ReplyTo);
  AddAddress(Fields.Sender);
}

void TMailRules::AddAddress(const QString& address) {
  // Blank addresses would take up one of the limited history places.
  if (!address.trimmed().isEmpty()) AddToHistory(Addresses, address, kMaxMailAddresses);
}

void TMailRules::LoadAddresses(const QString& iniName) {
  if (!iniName.isEmpty())
    LoadHistoryFromFile(iniName, kAddressSection, kAddressKey, Addresses, kMaxMailAddresses);
}

void TMailRules::SaveAddresses(const QString& iniName) const {
  if (!iniName.isEmpty())
    SaveHistoryToFile(iniName, kAddressSection, kAddressKey, true, Addresses, kMaxMailAddresses);
}

QString TMailRules::TestRecipients() const {
  QStringList addresses;
  // Taken without the marks, so addresses limited to errors or switched off get the test too.
  for (const TMailRecipient& r : Recipients) addresses << r.Address;
  return addresses.join(u',');
}

void TMailRules::PrepareTestMail(TQuillpost& mail, const QString& logFile, TDateTime now) const {
  // A shared sender may still hold the handlers of an earlier report.
  mail.OnBeginSend = nullptr;
  mail.OnSending = nullptr;
  mail.OnEndSend = nullptr;
  mail.ContinueOnFailedRecipient = true;
  // The sender object may be reused, so old text has to go before the test text is added.
  mail.ClearBody();
  mail.Subject = QStringLiteral("Vaultkeep: ") + Tr("Mail delivery test on ") + DateTimeToStr(now);
  mail.AddToBody(Tr("This is a test mail from ") + ProgramDisplayName() + QStringLiteral(" (") +
                 GetProgramVersionText(4, QString()) + u')');
  mail.ContentType = ctUtf8;
  AddressMail(mail, Fields, TestRecipients());
  mail.SetLogname(logFile);
  mail.SetWriteLogFile(true);
  // Attachments left in a reused sender would otherwise go out with the test.
  mail.Attachments.Clear();
}

QString TMailRules::TestResultText(bool sent, const TSendErrors& errors, bool& failed) const {
  // A mail that was sent but reported errors, such as one refused recipient, still counts as
  // failed.
  failed = !sent || !errors.isEmpty();
  if (!failed)
    return Format(Tr("Mail notifications were sent to: %s"), {TestRecipients()})
        .replace(QStringLiteral(": "), QStringLiteral(":\r\n"));
  QString text = Format(Tr("Error during mail delivery (SMTP: %s:%u)"), {Fields.SMTP, Fields.Port});
  for (const TSendError& e : errors) {
    text += QStringLiteral("\r\n - ");
    // For a refused recipient ErrMsg is put into the sentence as the address; for other errors it
    // is the whole message.
    text += e.ErrType == seFailedRecipient ? Format(Tr("Could not deliver mail to %s!"), {e.ErrMsg}) : e.ErrMsg;
  }
  return text;
}
