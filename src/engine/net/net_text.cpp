#include "engine/net/net_text.h"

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
