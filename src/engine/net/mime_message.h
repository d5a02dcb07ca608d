#pragma once
// A MIME message as a tree of parts, and its composition into the bytes that
// go to the server (CR LF lines, no dot-stuffing). Plain data; one thread at a time.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <utility>

#include "engine/net/email_address.h"

enum class TMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };

enum class TTransferEncoding {
  te8Bit,  // text as it is; becomes quoted-printable, or base64 when it holds NUL bytes, if it does not fit
  teBase64,
  teQuotedPrintable,
};

struct TMimePart {
  // "type/subtype" with its parameters; a multipart's boundary is added when composing.
  QByteArray ContentType;
  TTransferEncoding Encoding = TTransferEncoding::te8Bit;
  // For attachments: the file name shown to the recipient (without folder).
  QString FileName;
  // The content of a leaf, not yet transfer-encoded. Text for te8Bit and
  // teQuotedPrintable may use any line ends; it goes with CR LF.
  QByteArray Body;
  QList<TMimePart> Parts;  // the parts of a multipart

  bool IsMultipart() const { return ContentType.startsWith("multipart/"); }
};

class TMimeMessage {
 public:
  TEmailAddress From;
  TEmailAddressList Recipients, CCList, BCCList;  // BCC never appears in the headers
  QString Subject;
  TMessagePriority Priority = TMessagePriority::mpNormal;
  QDateTime Date;  // invalid: the current time
  TMimePart Root;

  void Clear();
  // Sets the header Name to Value, replacing an earlier value of the same name
  // (compared ignoring case). Non-ASCII values are sent as encoded words.
  void SetExtraHeader(const QString& name, const QString& value);
  void ClearExtraHeaders() { extraHeaders_.clear(); }
  const QList<std::pair<QString, QString>>& ExtraHeaders() const { return extraHeaders_; }

  // The whole message: headers, a blank line and the body.
  QByteArray Compose() const;

 private:
  QList<std::pair<QString, QString>> extraHeaders_;
};
