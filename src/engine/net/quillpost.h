#pragma once
// TQuillpost: sends one e-mail over SMTP. It builds the MIME message from a
// plain body, an optional HTML body and attachment lines, connects with or
// without TLS, authenticates with SASL when a user and a password are given,
// sends, disconnects, and keeps every failure in ErrorList instead of raising.
// Runs in the caller's thread and blocks it for the whole exchange; one thread
// at a time.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/net/email_address.h"
#include "engine/net/mime_message.h"
#include "engine/net/protocol_log.h"
#include "engine/net/sec_transfer.h"
#include "engine/net/smtp_client.h"
#include "engine/net/tls_context.h"

class Prompter;

class TTlsContext;

enum TContentType { ctAscii, ctHtml, ctUtf8 };
enum TSendErrorType { seUnknown, seSmtp, seFailedRecipient, seNoSecure };
struct TSendError {
  TSendErrorType ErrType = seUnknown;
  QString ErrMsg;  // the text; for seFailedRecipient the address
  QString Reply;   // seFailedRecipient: the server's reply ("550 No such user")
};
using TSendErrors = QList<TSendError>;

// The attachment lines: a file name, optionally "|" and a type ("text/plain",
// or "pdf" for "application/pdf"); without a type it follows the extension.
class TAttachement {
 public:
  const QStringList& AttachedFiles() const { return fAttachedFiles; }
  void SetAttachedFiles(const QStringList& lines) { fAttachedFiles = lines; }
  void Clear() { fAttachedFiles.clear(); }

 private:
  QStringList fAttachedFiles;
};

class TQuillpost {
 public:
  // TLS without a client certificate.
  TQuillpost();
  // Root, Cert and Key are file names in folder Path; the client certificate
  // and key are used when both files exist. Pwd is the key's password; without
  // one, Questions is asked. Over TLS the server's certificate must chain to
  // the system's trusted roots or to Root, and name the host.
  TQuillpost(const QString& path, const QString& root, const QString& cert, const QString& key, const QString& pwd);
  ~TQuillpost();
  TQuillpost(const TQuillpost&) = delete;
  TQuillpost& operator=(const TQuillpost&) = delete;

  QString About() const { return fAbout; }
  QString Host;
  int Port = 25;
  QString UserId;
  QString Password;
  QString HeloName = QStringLiteral("Test");
  TEmailAddress From;
  TEmailAddressList Recipients, CCList, BCCList;
  QStringList Body;
  QStringList HTMLBody;
  QString Subject;
  TContentType ContentType = ctAscii;
  TMessagePriority Priority = TMessagePriority::mpNormal;
  TAttachement Attachments;
  bool ContinueOnFailedRecipient = false;
  // ms: connecting; a whole reply, a write and each 64 KiB of the message;
  // the whole session without its message data. 0 = no limit.
  int ConnectTimeout = 30000;
  int ReadTimeout = 30000;
  int SessionTimeout = 60000;

  std::function<void()> OnConnected;
  std::function<void()> OnDisconnected;
  // Progress of the message data: its size, the bytes sent so far, the end.
  // Without OnSending the application's events are processed instead.
  std::function<void(int64_t size)> OnBeginSend;
  std::function<void(int64_t count)> OnSending;
  std::function<void()> OnEndSend;
  // Asks for the client key's password; null: the constructor's is used.
  Prompter* Questions = nullptr;

  // The protocol log; inactive until WriteLogFile is set.
  QString Logname() const { return fIdLogFile.FileName(); }
  void SetLogname(const QString& name) { fIdLogFile.SetFileName(name); }
  void SetWriteLogFile(bool active) { fIdLogFile.SetActive(active); }
  void SetSecureTransfer(TSecTransfer value);

  void ClearBody() { Body.clear(); }
  void AddToBody(const QString& text) { Body.append(text); }
  void ClearExtraHeaders() { fMsg.ClearExtraHeaders(); }
  // Sets the header fId to fContents, replacing an earlier value.
  void AddExtraHeader(const QString& fId, const QString& fContents) { fMsg.SetExtraHeader(fId, fContents); }

  // Builds the message and writes it to AFilename as an RFC 5322 message file;
  // false on any failure (an unreadable attachment, or an address or attachment
  // type holding a line break, included).
  bool SaveToFile(const QString& aFilename);
  // True when no error was recorded. An address, attachment type or HELO name
  // holding a line break or NUL is an error (seUnknown) before any connection.
  bool Send();
  // The errors of the last Send, until the next one.
  const TSendErrors& ErrorList() const { return fErrorList; }

 private:
  // Builds fMsg and returns its bytes; throws EMessageError.
  QByteArray BuildMessage();
  // The TLS context, made at the first use; null when it cannot be made.
  std::shared_ptr<TTlsContext> TlsContext(QString& error);
  void AddError(TSendErrorType type, const QString& msg) { fErrorList.append({type, msg, QString()}); }

  QString fAbout;
  TMimeMessage fMsg;
  TProtocolLog fIdLogFile;
  QString fRoot, fCert, fKey;
  QString fCertPwd;
  bool fTLSAvail = false;
  std::shared_ptr<TTlsContext> fTls;
  TSmtpTlsMode fUseTLS = TSmtpTlsMode::None;
  TSendErrors fErrorList;
};
