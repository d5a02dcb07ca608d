/*
 * Converts file names between bytes and QString without losing bytes that are not valid UTF-8.
 * Such a byte becomes the lone surrogate 0xDC00 + byte, and EncodeFileName turns it back into the
 * same byte. The stored form instead writes that surrogate as three bytes, which only
 * DecodeStoredName reads back as one character. The display form is for reading and has no way
 * back.
 */
#include "platform/name_codec.h"

namespace {

// Length of the valid UTF-8 sequence at p (1..4), or 0 when it is invalid.
int ValidUtf8Length(const unsigned char* p, qsizetype left) {
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  int len;
  char32_t cp;
  // C0 and C1 could only start an overlong form of an ASCII character, so they are refused here
  // and two-byte sequences need no range check below.
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
  else return 0;
  if (left < len) return 0;
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 would give 0) and encoded surrogates, which would otherwise
  // be confused with escaped bytes.
  if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return len;
}

void AppendCodePoint(QString& out, char32_t cp) {
  if (cp >= 0x10000) {
    out.append(QChar(QChar::highSurrogate(cp)));
    out.append(QChar(QChar::lowSurrogate(cp)));
  } else {
    out.append(QChar(char16_t(cp)));
  }
}

// Expects a sequence that ValidUtf8Length accepted, with the length it returned; nothing is
// checked again.
char32_t DecodeAt(const unsigned char* p, int len) {
  if (len == 1) return p[0];
  char32_t cp = p[0] & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (int i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return cp;
}

// Does not refuse surrogates, which EncodeStoredName relies on: U+DC80 gives ED B2 80. An ordinary
// case is U+00E9, which gives C3 A9.
void AppendUtf8(QByteArray& out, char32_t cp) {
  if (cp < 0x80) {
    out.append(char(cp));
  } else if (cp < 0x800) {
    out.append(char(0xC0 | (cp >> 6)));
    out.append(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.append(char(0xE0 | (cp >> 12)));
    out.append(char(0x80 | ((cp >> 6) & 0x3F)));
    out.append(char(0x80 | (cp & 0x3F)));
  } else {
    out.append(char(0xF0 | (cp >> 18)));
    out.append(char(0x80 | ((cp >> 12) & 0x3F)));
    out.append(char(0x80 | ((cp >> 6) & 0x3F)));
    out.append(char(0x80 | (cp & 0x3F)));
  }
}

// The range starts at 80 because a byte below that is always valid by itself and is never escaped.
bool IsEscapedByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Walks a QString as code points; unpaired surrogates come out as themselves.
template <typename F>
void ForEachCodePoint(const QString& s, F&& f) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    char16_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
      f(QChar::surrogateToUcs4(c, s[i + 1].unicode()));
      ++i;
    } else {
      f(char32_t(c));
    }
  }
}

bool IsAscii(const QByteArray& bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool IsAscii(const QString& s) {
  for (QChar c : s)
    if (c.unicode() >= 0x80) return false;
  return true;
}

// Decodes UTF-8; with storedForm, the three-byte form of U+DC80..U+DCFF
// (invalid UTF-8 in itself) is accepted as the escaped byte.
QString Decode(const QByteArray& bytes, bool storedForm) {
  if (IsAscii(bytes)) return QString::fromLatin1(bytes);  // most names: one byte, one character
  QString out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    int len = ValidUtf8Length(p + i, n - i);
    if (len > 0) {
      AppendCodePoint(out, DecodeAt(p + i, len));
      i += len;
    } else if (storedForm && n - i >= 3 && p[i] == 0xED && (p[i + 1] & 0xF0) == 0xB0 && (p[i + 2] & 0xC0) == 0x80) {
      char32_t cp = ((p[i] & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      // ED B3 BF gives U+DCFF and is taken as one escaped byte. ED B0 80 gives U+DC00, below the
      // range, so ED alone is escaped and decoding goes on at the next byte.
      if (cp >= 0xDC80 && cp <= 0xDCFF) {
        out.append(QChar(char16_t(cp)));
        i += 3;
      } else {
        out.append(QChar(char16_t(0xDC00 + p[i])));
        ++i;
      }
    } else {
      // Only one byte is consumed, so a valid character right behind a bad byte is still found. A
      // cut-off E2 82 becomes U+DCE2 and U+DC82.
      out.append(QChar(char16_t(0xDC00 + p[i])));
      ++i;
    }
  }
  return out;
}

}  // namespace

// The stored form must stay off for names from the disk: real bytes ED B3 A9 would become one
// character and be encoded as E9, the name of another file.
QString DecodeFileName(const QByteArray& bytes) { return Decode(bytes, false); }

QString DecodeFileName(const char* bytes) { return Decode(QByteArray(bytes), false); }

QByteArray EncodeFileName(const QString& name) {
  if (IsAscii(name)) return name.toLatin1();
  QByteArray out;
  // Three bytes per UTF-16 unit is the most that can come out; a surrogate pair needs four for its
  // two units.
  out.reserve(name.size() * 3);
  ForEachCodePoint(name, [&](char32_t cp) {
    // The cast drops the upper bits, so U+1DC80 would pass for U+DC80 without the second test.
    if (IsEscapedByte(char16_t(cp)) && cp <= 0xFFFF) {
      out.append(char(cp - 0xDC00));
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);  // a lone surrogate that stands for no byte
    } else {
      AppendUtf8(out, cp);
    }
  });
  return out;
}

QString DisplayFileName(const QString& name) {
  QString out;
  out.reserve(name.size());
  ForEachCodePoint(name, [&](char32_t cp) {
    // U+DCE9 is shown as \xE9. A name that really contains these four characters looks the same,
    // so the result must not be used to open a file.
    if (IsEscapedByte(char16_t(cp)) && cp <= 0xFFFF)
      out += QStringLiteral("\\x") + QString::number(cp - 0xDC00, 16).toUpper();
    else if (cp > 0xFFFF)
      out.append(QChar(QChar::highSurrogate(cp))).append(QChar(QChar::lowSurrogate(cp)));
    else
      out += QChar(char16_t(cp));
  });
  return out;
}

// An escaped byte stays recognisable: U+DCE9 is written as ED B3 A9, not as the bare byte E9.
QByteArray EncodeStoredName(const QString& name) {
  QByteArray out;
  out.reserve(name.size() * 3);
  ForEachCodePoint(name, [&](char32_t cp) { AppendUtf8(out, cp); });
  return out;
}

QString DecodeStoredName(const QByteArray& utf8) { return Decode(utf8, true); }
