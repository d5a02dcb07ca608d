#include "engine/net/quillpost.h"

#include "foundation/system_info.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <stdexcept>

#include "engine/net/mime_types.h"
#include "engine/net/net_errors.h"
#include "engine/net/net_text.h"
#include "engine/net/tls_context.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "platform/replace_file.h"
#include "platform/whole_file.h"
#include "vk_version.h"

namespace {
const QString kNoSslSession = QStringLiteral("Error creating SSL session.");
const QString kUnknownError =
    QStringLiteral("Unknown or other error: Can not determine owner, other error, or the error can not be revealed.");

// A message that cannot be built as asked (an attachment that cannot be read,
// a value that would break its headers): the mail is not sent.
class EMessageError : public std::runtime_error {
 public:
  explicit EMessageError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

QByteArray JoinLines(const QStringList& lines, const std::function<QByteArray(const QString&)>& encode) {
  QByteArray out;
  for (const QString& line : lines) out += encode(line) + "\r\n";
  return out;
}

QByteArray Latin1(const QString& s) { return s.toLatin1(); }

// HTML in ISO-8859-1: characters beyond it become character references, so no text is lost.
QByteArray Latin1Html(const QString& s) {
  QByteArray out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    char32_t cp = s[i].unicode();
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
      ++i;
    }
    if (cp < 256) out += char(cp);
    else out += "&#" + QByteArray::number(uint(cp)) + ';';
  }
  return out;
}

TMimePart TextPart(const QByteArray& type, const QByteArray& body) {
  TMimePart p;
  p.ContentType = type;
  p.Encoding = TTransferEncoding::te8Bit;
  p.Body = body;
  return p;
}

bool StartsWithTextPlain(const QString& type) { return type.startsWith(QLatin1String("text/plain"), Qt::CaseInsensitive); }

bool IsNonAsciiUtf8(const QByteArray& data) {
  bool nonAscii = false;
  for (char c : data) nonAscii = nonAscii || (c & 0x80);
  return nonAscii && QString::fromUtf8(data).toUtf8() == data;
}

TMimePart AttachmentPart(const QString& line) {
  qsizetype bar = line.indexOf(QLatin1Char('|'));
  const QString fileName = bar < 0 ? line : line.left(bar);
  const QString typeText = bar < 0 ? QString() : line.mid(bar + 1).trimmed();
  TMimePart p;
  p.FileName = ExtractFileName(fileName);
  int code = ReadFileBytes(fileName, p.Body);
  if (code != 0)
    throw EMessageError(QStringLiteral("Cannot read the attachment %1: %2").arg(fileName, SystemErrorMessage(code)));
  QString type;
  // A line break in the type would start a header line of the part.
  if (std::any_of(typeText.begin(), typeText.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }))
    throw EMessageError(QStringLiteral("The type of the attachment %1 holds a line break or control character: \"%2\"")
                            .arg(fileName, ShowControlChars(typeText)));
  if (typeText.isEmpty()) type = MimeTypeForFile(fileName);
  else if (typeText.contains(QLatin1Char('/'))) type = typeText;
  else type = QStringLiteral("application/") + typeText;
  p.Encoding = StartsWithTextPlain(type) ? TTransferEncoding::te8Bit : TTransferEncoding::teBase64;
  // A text file in UTF-8 says so, or readers would guess its characters.
  if (StartsWithTextPlain(type) && !type.contains(QLatin1String("charset"), Qt::CaseInsensitive) && IsNonAsciiUtf8(p.Body))
    type += QStringLiteral("; charset=utf-8");
  p.ContentType = type.toLatin1();
  return p;
}

void CheckAddress(const TEmailAddress& a) {
  if (!a.IsSendable())
    throw EMessageError(QStringLiteral("The mail address \"%1\" holds a line break or NUL character.")
                            .arg(ShowControlChars(a.Text())));
}

void PumpEvents() {
  if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
    QCoreApplication::processEvents();
}
}  // namespace

TQuillpost::TQuillpost() : TQuillpost(QString(), QString(), QString(), QString(), QString()) {}

TQuillpost::TQuillpost(const QString& path, const QString& root, const QString& cert, const QString& key,
                       const QString& pwd)
    : fAbout(QStringLiteral(VK_PROGRAM_NAME " mail sender " VK_VERSION_TEXT)),
      fIdLogFile(GetTempDir() + QStringLiteral("SmtpLog.txt")),
      fCertPwd(pwd) {
  const QString dir = path.isEmpty() ? QString() : IncludeTrailingPathDelimiter(path);
  if (!root.isEmpty()) fRoot = dir + root;
  if (!cert.isEmpty()) fCert = dir + cert;
  if (!key.isEmpty()) fKey = dir + key;
  fTLSAvail = TlsAvailable();
}

TQuillpost::~TQuillpost() = default;

void TQuillpost::SetSecureTransfer(TSecTransfer value) {
  switch (value) {
    case stExplicit: fUseTLS = TSmtpTlsMode::Explicit; break;
    case stRequired: fUseTLS = TSmtpTlsMode::Required; break;
    case stImplicit: fUseTLS = TSmtpTlsMode::Implicit; break;
    default: fUseTLS = TSmtpTlsMode::None; break;
  }
}

std::shared_ptr<TTlsContext> TQuillpost::TlsContext(QString& error) {
  if (fTls) return fTls;
  if (!fTLSAvail) {
    error = TakeTlsErrorText(QStringLiteral("OpenSSL is not usable."));
    return nullptr;
  }
  TTlsSettings settings;
  settings.RootFile = fRoot;
  settings.CertFile = fCert;
  settings.KeyFile = fKey;
  settings.Password = [this] { return AskKeyPassword(Questions, fKey, fCertPwd.toUtf8()); };
  // The report goes, with the account's password, only to the server named.
  settings.VerifyServer = true;
  try {
    fTls = std::make_shared<TTlsContext>(settings);
  } catch (const ENetTlsError& e) {
    error = e.Message();
  }
  return fTls;
}

QByteArray TQuillpost::BuildMessage() {
  // Such a value would end its header or command line early.
  CheckAddress(From);
  for (const TEmailAddressList* list : {&Recipients, &CCList, &BCCList})
    for (const TEmailAddress& a : *list) CheckAddress(a);
  fMsg.Root = TMimePart();
  TMimePart body;
  switch (ContentType) {
    case ctUtf8:
      body = TextPart("text/plain; charset=utf-8", JoinLines(Body, [](const QString& s) { return s.toUtf8(); }));
      break;
    case ctHtml: {
      TMimePart html = TextPart("text/html; charset=iso-8859-1", JoinLines(HTMLBody, Latin1Html));
      if (Body.isEmpty()) {
        body = html;
      } else {
        body.ContentType = "multipart/alternative";
        body.Parts = {TextPart("text/plain; charset=iso-8859-1", JoinLines(Body, Latin1)), html};
      }
      break;
    }
    case ctAscii:
      body = TextPart("text/plain; charset=iso-8859-1", JoinLines(Body, Latin1));
      break;
  }
  if (Attachments.AttachedFiles().isEmpty()) {
    fMsg.Root = body;
  } else {
    fMsg.Root.ContentType = "multipart/mixed";
    fMsg.Root.Parts.append(body);
    for (const QString& line : Attachments.AttachedFiles()) fMsg.Root.Parts.append(AttachmentPart(line));
  }
  fMsg.From = From;
  fMsg.Recipients = Recipients;
  fMsg.CCList = CCList;
  fMsg.BCCList = BCCList;
  fMsg.Subject = Subject;
  fMsg.Priority = Priority;
  fMsg.Date = QDateTime();
  return fMsg.Compose();
}

bool TQuillpost::SaveToFile(const QString& aFilename) {
  try {
    return ReplaceFileBytes(aFilename, BuildMessage()) == 0;
  } catch (...) {
    return false;
  }
}

bool TQuillpost::Send() {
  fErrorList.clear();
  std::shared_ptr<TTlsContext> tls;
  if (fUseTLS != TSmtpTlsMode::None) {
    QString detail;
    tls = TlsContext(detail);
    if (!tls) {
      AddError(seNoSecure, kNoSslSession);
      fIdLogFile.LogError(kNoSslSession + QLatin1Char(' ') + detail);
      return false;
    }
  }
  TSmtpClient smtp;
  try {
    if (HasLineBreakOrNul(HeloName))
      throw EMessageError(QStringLiteral("The HELO name \"%1\" holds a line break or NUL character.")
                              .arg(ShowControlChars(HeloName)));
    const QByteArray message = BuildMessage();
    QStringList envelope;
    for (const TEmailAddressList* list : {&Recipients, &CCList, &BCCList})
      for (const TEmailAddress& a : *list) envelope << a.Address;
    smtp.Host = Host;
    smtp.Port = uint16_t(Port);
    smtp.HeloName = HeloName;
    smtp.ConnectTimeout = ConnectTimeout;
    smtp.ReadTimeout = ReadTimeout;
    smtp.SessionTimeout = SessionTimeout;
    smtp.UseTLS = fUseTLS;
    smtp.SetTlsContext(tls);
    smtp.SetLog(&fIdLogFile);
    smtp.OnConnected = OnConnected;
    smtp.OnDisconnected = OnDisconnected;
    smtp.OnWorkBegin = OnBeginSend;
    smtp.OnWork = [this](int64_t count) {
      if (OnSending) OnSending(count);
      else PumpEvents();
    };
    smtp.OnWorkEnd = OnEndSend;
    smtp.OnFailedRecipient = [this](const QString& address, const TNetReply& reply) {
      const QString text = RemoveControlChars(reply.Lines.join(QString()));
      fErrorList.append({seFailedRecipient, address.isEmpty() ? text : address,
                         RemoveControlChars(reply.Summary())});
      return ContinueOnFailedRecipient;
    };
    smtp.Connect();
    try {
      if (!UserId.isEmpty() && !Password.isEmpty() && !smtp.Authenticate(UserId, Password, DefaultSaslMechanisms()))
        throw ENetError(QStringLiteral("Authentication Failed"));
      smtp.Send(From.Address, envelope, message);
    } catch (...) {
      smtp.Disconnect();
      throw;
    }
    smtp.Disconnect();
  } catch (const ENetError& e) {
    AddError(seSmtp, e.Message());
    fIdLogFile.LogError(e.Message());
  } catch (const EMessageError& e) {
    AddError(seUnknown, e.Message());
    fIdLogFile.LogError(e.Message());
  } catch (...) {
    AddError(seUnknown, kUnknownError);
  }
  return fErrorList.isEmpty();
}
