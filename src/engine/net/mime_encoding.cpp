#include "engine/net/mime_encoding.h"

#include <QList>
#include <algorithm>

namespace {
constexpr qsizetype kMaxLine = 998;
constexpr qsizetype kFoldAt = 78;
constexpr qsizetype kLongWord = 900;  // a longer word could not be folded below 998
constexpr qsizetype kQpLine = 76;
constexpr qsizetype kWordBytes = 39;  // bytes per encoded word: 52 base64 characters, 64 in all

const char kHex[] = "0123456789ABCDEF";

bool IsPrintableAscii(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
  return true;
}

QString ControlsToSpaces(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u' ';
  return out;
}

// UTF-8 encoded words of at most kWordBytes bytes each, never splitting a character.
QByteArray EncodedWords(const QString& text) {
  QByteArray out;
  QByteArray chunk;
  auto flush = [&] {
    if (chunk.isEmpty()) return;
    if (!out.isEmpty()) out += ' ';
    out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
    chunk.clear();
  };
  for (qsizetype i = 0; i < text.size();) {
    qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    QByteArray bytes = text.mid(i, len).toUtf8();
    if (chunk.size() + bytes.size() > kWordBytes) flush();
    chunk += bytes;
    i += len;
  }
  flush();
  return out;
}

bool HasLongWord(const QString& s, qsizetype limit) {
  qsizetype run = 0;
  for (QChar c : s) {
    run = c == u' ' ? 0 : run + 1;
    if (run > limit) return true;
  }
  return false;
}

bool IsAttrChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         QByteArrayView("!#$&+-.^_`|~").contains(c);
}

QByteArray QuotedString(const QByteArray& s) {
  QByteArray out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}
}  // namespace

QByteArray CanonicalLineBreaks(const QByteArray& text) {
  QByteArray out;
  out.reserve(text.size() + text.size() / 32);
  for (qsizetype i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool FitsEightBit(const QByteArray& text) {
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') return false;
    if (text[i] == '\n') {
      if (i - lineStart - 1 > kMaxLine) return false;
      lineStart = i + 1;
    }
  }
  return text.size() - lineStart <= kMaxLine;
}

QByteArray EncodeBase64Lines(const QByteArray& data) {
  QByteArray b64 = data.toBase64();
  QByteArray out;
  out.reserve(b64.size() + b64.size() / 38 + 2);
  for (qsizetype i = 0; i < b64.size(); i += kQpLine) out += b64.mid(i, kQpLine) + "\r\n";
  return out;
}

QByteArray EncodeQuotedPrintable(const QByteArray& text) {
  QByteArray out;
  out.reserve(text.size() * 11 / 10 + 16);
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = text.indexOf("\r\n", start);
    bool hasBreak = end >= 0;
    if (!hasBreak) end = text.size();
    qsizetype col = 0;
    for (qsizetype i = start; i < end; ++i) {
      auto c = static_cast<unsigned char>(text[i]);
      bool last = i + 1 == end;
      QByteArray piece;
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
        piece = QByteArray(1, char(c));
      else
        piece = QByteArray{"=", 1} + kHex[c >> 4] + kHex[c & 15];
      // Keep room for the soft break "=" unless this piece ends the line.
      if (col + piece.size() > (last ? kQpLine : kQpLine - 1)) {
        out += "=\r\n";
        col = 0;
      }
      out += piece;
      col += piece.size();
    }
    if (hasBreak) out += "\r\n";
    start = end + (hasBreak ? 2 : 0);
  }
  return out;
}

QByteArray EncodeHeaderText(const QString& text) {
  QString s = ControlsToSpaces(text);
  if (IsPrintableAscii(s) && !s.contains(QLatin1String("=?")) && !HasLongWord(s, kLongWord))
    return s.toLatin1();
  return EncodedWords(s);
}

QByteArray EncodeDisplayName(const QString& name) {
  QString s = ControlsToSpaces(name);
  if (!IsPrintableAscii(s) || s.contains(QLatin1String("=?"))) return EncodedWords(s);
  QByteArray bytes = s.toLatin1();
  for (char c : bytes)
    if (QByteArrayView("()<>[]:;@\\,.\"").contains(c)) return QuotedString(bytes);
  return bytes;
}

QByteArray EncodeHeaderParam(const QByteArray& name, const QString& value, bool extended) {
  QString s = ControlsToSpaces(value);
  if (IsPrintableAscii(s)) return name + '=' + QuotedString(s.toLatin1());
  if (!extended) return name + '=' + QuotedString(EncodedWords(s));
  QByteArray pct;
  for (char c : s.toUtf8()) {
    if (IsAttrChar(c)) {
      pct += c;
    } else {
      auto u = static_cast<unsigned char>(c);
      pct += QByteArray{"%", 1} + kHex[u >> 4] + kHex[u & 15];
    }
  }
  // Pieces of at most 50 characters, never splitting a %XX triple.
  QList<QByteArray> pieces;
  qsizetype i = 0;
  while (i < pct.size()) {
    qsizetype n = std::min<qsizetype>(50, pct.size() - i);
    if (i + n < pct.size()) {
      if (pct[i + n - 1] == '%') n -= 1;
      else if (n >= 2 && pct[i + n - 2] == '%') n -= 2;
    }
    pieces.append(pct.mid(i, n));
    i += n;
  }
  if (pieces.size() == 1) return name + "*=UTF-8''" + pieces[0];
  QByteArray out;
  for (qsizetype k = 0; k < pieces.size(); ++k) {
    if (k) out += "; ";
    out += name + '*' + QByteArray::number(k) + "*=" + (k == 0 ? "UTF-8''" : "") + pieces[k];
  }
  return out;
}

QByteArray FoldHeader(const QByteArray& name, const QByteArray& value) {
  QByteArray out = name + ':';
  qsizetype col = out.size();
  bool lineHasWord = false;
  // Words keep their leading space; a fold goes before that space.
  for (const QByteArray& w : value.split(' ')) {
    QByteArray word = ' ' + w;
    if (col + word.size() > kFoldAt && lineHasWord && !w.isEmpty()) {
      out += "\r\n";
      col = 0;
    }
    out += word;
    col += word.size();
    lineHasWord = lineHasWord || !w.isEmpty();
  }
  return out + "\r\n";
}
