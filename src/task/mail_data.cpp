/*
 * Loads and saves the mail settings of a task and transfers them to a mail object. ReadMailData
 * and WriteMailData must agree on key names and on the numbers of the enum values, which go into
 * the file as plain integers. Attachments are one comma text in memory but numbered keys in the
 * file. AddressMail sets only the addressing, server and header part of the mail; subject, log and
 * attachments are not touched there.
 */
#include "task/mail_data.h"

#include "engine/net/quillpost.h"
#include "engine/stored_password.h"
#include "foundation/comma_text.h"
#include "foundation/enum_or.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_texts.h"

namespace {

constexpr int kMaxAttachments = 10;

QString AttachmentKey(int i) { return QStringLiteral("Attachment") + QString::number(i); }

}  // namespace

void InitMailData(TMailData& data) { data = TMailData(); }

QString GetMailSecurityName(int mode) {
  switch (mode) {
    case stExplicit: return QStringLiteral("STARTTLS");
    case stRequired: return QStringLiteral("TLS");
    case stImplicit: return QStringLiteral("SSL");
    default: return Tr("No");
  }
}

void ReadMailData(const TUnicodeIniFile& ini, const QString& s, TMailData& d) {
  d.SMTP = ini.ReadString(s, QStringLiteral("SMTP"), QString());
  d.Port = ini.ReadInteger(s, QStringLiteral("Port"), 25);
  d.Username = ini.ReadString(s, QStringLiteral("Username"), QString());
  d.Password = ReadStoredPassword(ini, s, QStringLiteral("Password"));
  d.Sender = ini.ReadString(s, QStringLiteral("Sender"), QString());
  d.ReplyTo = ini.ReadString(s, QStringLiteral("ReplyTo"), QString());
  d.Recipients = ini.ReadString(s, QStringLiteral("Recipients"), QString());
  d.Subject = ini.ReadString(s, QStringLiteral("Subject"), QString());
  d.SecureMode = EnumOr(ini.ReadInteger(s, QStringLiteral("UseTLS"), 0), stImplicit, stNone);
  d.LogMode = EnumOr(ini.ReadInteger(s, QStringLiteral("AttachLog"), 0), mmError, mmNone);
  // SendLog also counts when AttachLog is present but 0, while any other valid AttachLog value
  // wins over it. A SendLog left in the file would therefore turn a saved mmNone back into
  // mmAlways.
  if (d.LogMode == mmNone && ini.ReadBool(s, QStringLiteral("SendLog"), false)) d.LogMode = mmAlways;
  d.CryptKey = ReadStoredPassword(ini, s, QStringLiteral("Encrypt"));
  d.ZipMode = EnumOr(ini.ReadInteger(s, QStringLiteral("AsZip"), 0), zmEncrypt, zmNo);
  // Needs CryptKey, so it has to stay after the line that reads the key.
  if (d.ZipMode == zmEncrypt && d.CryptKey.isEmpty()) d.ZipMode = zmYes;
  QStringList files;
  // Gaps are allowed: with only Attachment0 and Attachment2 filled, the list has two items, and
  // the next save numbers them 0 and 1.
  for (int i = 0; i < kMaxAttachments; ++i) {
    const QString file = ini.ReadString(s, AttachmentKey(i), QString());
    if (!file.isEmpty()) files << file;
  }
  d.Attachments = ListToCommaText(files);
}

void WriteMailData(TUnicodeIniFile& ini, const QString& s, const TMailData& d) {
  // Clears numbered keys of an earlier save: when the list shrinks from three files to one,
  // Attachment1 and Attachment2 would otherwise be read back.
  ini.EraseSection(s);
  ini.WriteString(s, QStringLiteral("SMTP"), d.SMTP);
  ini.WriteInteger(s, QStringLiteral("Port"), d.Port);
  ini.WriteString(s, QStringLiteral("Username"), d.Username);
  WriteStoredPassword(ini, s, QStringLiteral("Password"), d.Password);
  ini.WriteString(s, QStringLiteral("Sender"), d.Sender);
  ini.WriteString(s, QStringLiteral("ReplyTo"), d.ReplyTo);
  ini.WriteString(s, QStringLiteral("Recipients"), d.Recipients);
  ini.WriteString(s, QStringLiteral("Subject"), d.Subject);
  ini.WriteInteger(s, QStringLiteral("UseTLS"), int(d.SecureMode));
  ini.WriteInteger(s, QStringLiteral("AttachLog"), int(d.LogMode));
  ini.DeleteKey(s, QStringLiteral("SendLog"));
  ini.WriteInteger(s, QStringLiteral("AsZip"), int(d.ZipMode));
  WriteStoredPassword(ini, s, QStringLiteral("Encrypt"), d.CryptKey);
  int n = 0;
  for (const QString& file : CommaTextToList(d.Attachments))
    if (!file.isEmpty()) ini.WriteString(s, AttachmentKey(n++), file);
}

void AddressMail(TQuillpost& mail, const TMailData& d, const QString& recipients) {
  // The address lists are replaced or emptied, so a mail object used before keeps no recipients
  // from its last use.
  mail.Recipients.SetText(recipients);
  mail.CCList.Clear();
  mail.BCCList.Clear();
  mail.Host = d.SMTP;
  mail.Port = d.Port;
  mail.UserId = d.Username;
  mail.Password = d.Password;
  mail.SetSecureTransfer(d.SecureMode);
  mail.HeloName = QStringLiteral("Vaultkeep");
  // Only the "@" decides whether Sender is parsed as an address; without one, the text is taken
  // unparsed as the name.
  if (d.Sender.contains(QLatin1Char('@'))) {
    mail.From = TEmailAddress::Parse(d.Sender);
    if (mail.From.Name.isEmpty()) mail.From.Name = QStringLiteral("Vaultkeep");
  } else {
    mail.From = TEmailAddress(TEmailAddress::Parse(d.ReplyTo).Address, d.Sender);
  }
  // Must follow the choice of From, whose address becomes the "Sender" header.
  mail.ClearExtraHeaders();
  mail.AddExtraHeader(QStringLiteral("User-Agent"), ProgramNameVersion(3));
  mail.AddExtraHeader(QStringLiteral("Sender"), mail.From.Address);
  mail.AddExtraHeader(QStringLiteral("Reply-To"), d.ReplyTo);
}
