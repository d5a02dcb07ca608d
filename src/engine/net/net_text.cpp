#include "engine/net/net_text.h"

#include "engine/net/net_errors.h"
#include "platform/name_codec.h"

QByteArray EncodeNetText(const QString& text, TNetTextEncoding encoding) {
  switch (encoding) {
    case TNetTextEncoding::Utf8:
      return EncodeFileName(text);
    case TNetTextEncoding::Latin1:
      return text.toLatin1();
    case TNetTextEncoding::Ascii: {
      QByteArray out = text.toLatin1();
      for (char& c : out)
        if (static_cast<unsigned char>(c) > 127) c = '?';
      return out;
    }
  }
  return {};
}

QString DecodeNetText(const QByteArray& bytes, TNetTextEncoding encoding) {
  switch (encoding) {
    case TNetTextEncoding::Utf8:
      return DecodeFileName(bytes);
    case TNetTextEncoding::Latin1:
      return QString::fromLatin1(bytes);
    case TNetTextEncoding::Ascii: {
      QString out = QString::fromLatin1(bytes);
      for (QChar& c : out)
        if (c.unicode() > 127) c = QLatin1Char('?');
      return out;
    }
  }
  return {};
}

bool HasLineBreakOrNul(const QString& text) {
  for (QChar c : text)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0) return true;
  return false;
}

QString ShowControlChars(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case '\r': out += QLatin1String("<CR>"); break;
      case '\n': out += QLatin1String("<LF>"); break;
      case 0: out += QLatin1String("<NUL>"); break;
      default:
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
          out += QStringLiteral("<0x%1>").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
          out += c;
    }
  }
  return out;
}

QByteArray EncodeCommandLine(const QString& cmd, TNetTextEncoding encoding, qsizetype shownChars) {
  QByteArray line = EncodeNetText(cmd, encoding);
  if (line.contains('\r') || line.contains('\n') || line.contains('\0')) {
    const QString shown = shownChars < 0 ? ShowControlChars(cmd) : ShowControlChars(cmd.left(shownChars)) + QLatin1String("***");
    throw ENetUnsafeText(QStringLiteral("Not sent to the server: \"%1\" holds a line break or NUL character.").arg(shown));
  }
  return line;
}
