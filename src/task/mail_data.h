#pragma once
// The report-mail settings of a task and their section in the task file (every
// task kind uses the same section). Passwords are plain in memory and scrambled
// in the file. Plain data and functions; one thread uses a record at a time.
#include <QString>

#include "engine/net/sec_transfer.h"

class TQuillpost;
class TUnicodeIniFile;

// When a report goes out (task) or the log is attached (record).
enum TMailMode { mmNone, mmAlways, mmError };
// How the log is attached: unpacked, in a zip, in a zip encrypted with CryptKey.
enum TZipMode { zmNo, zmYes, zmEncrypt };

struct TMailData {
  QString SMTP;
  QString Username;
  QString Password;
  QString Sender;      // an address, or a display name without "@"
  QString ReplyTo;     // also the sender address when Sender holds no "@"
  // Comma-joined; each may start with "#" (only after errors) or "*" (off).
  QString Recipients;
  QString Subject;      // may hold placeholders
  QString Attachments;  // comma text of file paths
  QString CryptKey;     // password of the encrypted log zip
  int Port = 25;
  TSecTransfer SecureMode = stNone;
  TMailMode LogMode = mmNone;
  TZipMode ZipMode = zmNo;
};

void InitMailData(TMailData& data);

// Missing keys give the defaults; an old "SendLog" without "AttachLog" attaches
// always; an encrypted zip without a key becomes a plain zip; attachments are
// read from "Attachment0" to "Attachment9".
void ReadMailData(const TUnicodeIniFile& ini, const QString& section, TMailData& data);
// Erases Section and writes every key in its fixed order. Raises
// EScrambleError when a password is too long to be scrambled.
void WriteMailData(TUnicodeIniFile& ini, const QString& section, const TMailData& data);

// The name of a TLS mode in the report's log lines: "STARTTLS" (1), "TLS"
// (2), "SSL" (3), else the translated "No".
QString GetMailSecurityName(int mode);

// Puts the server, account, TLS mode and greeting name of Data on Mail, the
// recipients (a list of addresses), the sender and the headers "User-Agent",
// "Sender" and "Reply-To". A sender without "@" is the display name of the
// reply-to address; an address without a name is shown as "Vaultkeep".
void AddressMail(TQuillpost& mail, const TMailData& data, const QString& recipients);
