#include "engine/net/mime_message.h"

#include <QLocale>
#include <QRandomGenerator>

#include "engine/net/mime_encoding.h"

namespace {
struct TComposed {
  QByteArray Headers;  // each line with CR LF, without the blank line
  QByteArray Body;
};

QByteArray RandomHex(int bytes) {
  QByteArray raw(bytes, '\0');
  for (char& c : raw) c = char(QRandomGenerator::global()->bounded(256));
  return raw.toHex();
}

bool IsValidHeaderName(const QString& name) {
  if (name.isEmpty()) return false;
  for (QChar c : name)
    if (c.unicode() <= 0x20 || c.unicode() > 0x7e || c == u':') return false;
  return true;
}

QByteArray FormatAddress(const TEmailAddress& a) {
  QByteArray addr = a.Address.toUtf8();
  if (a.Name.isEmpty()) return addr;
  return EncodeDisplayName(a.Name) + " <" + addr + '>';
}

QByteArray FormatAddressList(const TEmailAddressList& list) {
  QByteArray out;
  for (const TEmailAddress& a : list) {
    if (!out.isEmpty()) out += ", ";
    out += FormatAddress(a);
  }
  return out;
}

QByteArray FormatDate(const QDateTime& when) {
  QDateTime dt = when.isValid() ? when : QDateTime::currentDateTime();
  int offset = dt.offsetFromUtc() / 60;
  char sign = offset < 0 ? '-' : '+';
  offset = std::abs(offset);
  return QLocale::c().toString(dt, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + ' ' + sign +
         QByteArray::number(offset / 60).rightJustified(2, '0') + QByteArray::number(offset % 60).rightJustified(2, '0');
}

TComposed ComposeLeaf(const TMimePart& part) {
  TComposed c;
  QByteArray cte;
  QByteArray canonical = part.Encoding == TTransferEncoding::teBase64 ? QByteArray() : CanonicalLineBreaks(part.Body);
  TTransferEncoding enc = part.Encoding;
  if (enc == TTransferEncoding::te8Bit && !FitsEightBit(canonical))
    enc = part.Body.contains('\0') ? TTransferEncoding::teBase64 : TTransferEncoding::teQuotedPrintable;
  switch (enc) {
    case TTransferEncoding::te8Bit:
      cte = "8bit";
      c.Body = canonical;
      break;
    case TTransferEncoding::teQuotedPrintable:
      cte = "quoted-printable";
      c.Body = EncodeQuotedPrintable(canonical);
      break;
    case TTransferEncoding::teBase64:
      cte = "base64";
      c.Body = EncodeBase64Lines(part.Body);
      break;
  }
  QByteArray type = part.ContentType.isEmpty() ? QByteArray("text/plain") : part.ContentType;
  if (!part.FileName.isEmpty()) type += "; " + EncodeHeaderParam("name", part.FileName, false);
  c.Headers = FoldHeader("Content-Type", type) + FoldHeader("Content-Transfer-Encoding", cte);
  if (!part.FileName.isEmpty())
    c.Headers += FoldHeader("Content-Disposition", "attachment; " + EncodeHeaderParam("filename", part.FileName));
  return c;
}

TComposed Compose(const TMimePart& part) {
  if (!part.IsMultipart()) return ComposeLeaf(part);
  QList<TComposed> children;
  for (const TMimePart& p : part.Parts) children.append(Compose(p));
  QByteArray boundary;
  bool clash;
  do {
    boundary = "=_vk_" + RandomHex(12);
    clash = false;
    for (const TComposed& c : children)
      clash = clash || c.Headers.contains(boundary) || c.Body.contains(boundary);
  } while (clash);
  TComposed c;
  c.Headers = FoldHeader("Content-Type", part.ContentType + "; boundary=\"" + boundary + '"');
  for (const TComposed& child : children) {
    c.Body += "--" + boundary + "\r\n" + child.Headers + "\r\n" + child.Body;
    // The line break before a boundary belongs to the boundary.
    c.Body += "\r\n";
  }
  if (children.isEmpty()) c.Body += "--" + boundary + "\r\n\r\n";
  c.Body += "--" + boundary + "--\r\n";
  return c;
}
}  // namespace

void TMimeMessage::Clear() {
  From = TEmailAddress();
  Recipients.Clear();
  CCList.Clear();
  BCCList.Clear();
  Subject.clear();
  Priority = TMessagePriority::mpNormal;
  Date = QDateTime();
  Root = TMimePart();
  extraHeaders_.clear();
}

void TMimeMessage::SetExtraHeader(const QString& name, const QString& value) {
  for (auto& h : extraHeaders_) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
      h.second = value;
      return;
    }
  }
  extraHeaders_.append({name, value});
}

QByteArray TMimeMessage::Compose() const {
  QByteArray out;
  out += FoldHeader("Date", FormatDate(Date));
  if (!From.IsEmpty()) out += FoldHeader("From", FormatAddress(From));
  out += FoldHeader("Subject", EncodeHeaderText(Subject));
  if (Recipients.Count()) out += FoldHeader("To", FormatAddressList(Recipients));
  if (CCList.Count()) out += FoldHeader("Cc", FormatAddressList(CCList));
  QString domain = From.Domain();
  if (domain.isEmpty()) domain = QStringLiteral("localhost");
  out += FoldHeader("Message-ID", '<' + RandomHex(16) + '@' + domain.toUtf8() + '>');
  if (Priority != TMessagePriority::mpNormal)
    out += FoldHeader("X-Priority", QByteArray::number(int(Priority) + 1));
  for (const auto& [name, value] : extraHeaders_)
    if (IsValidHeaderName(name)) out += FoldHeader(name.toLatin1(), EncodeHeaderText(value));
  out += "MIME-Version: 1.0\r\n";
  TComposed body = ::Compose(Root);
  return out + body.Headers + "\r\n" + body.Body;
}
