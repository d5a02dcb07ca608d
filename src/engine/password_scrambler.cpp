/*
 * Turns a text into a printable stored form and back. On the way in, TextBytes encodes and limits
 * the text, the two Encrypt functions add random padding, and Store puts the length prefix in
 * front, encrypts the whole and writes it as characters. DecryptString runs the same steps
 * backwards and uses the prefix to drop the padding. LengthPrefix and DecryptString must therefore
 * agree on the prefix, as the two Ascii85 functions must on a short last group.
 */
#include "engine/password_scrambler.h"

#include <QRandomGenerator>
#include <algorithm>
#include <string>

#include "engine/formats/aes_stream.h"
#include "platform/name_codec.h"

namespace {

// Changing either value makes every stored password unreadable.
constexpr char kStoredPasswordKeyHex[] = "AC29D511852014F33F2516CBE22473E9BE1A79620D1AB1A7";
constexpr unsigned char kKeyMask = 0xA7;

constexpr int kAesKeyModeByLength = 0;
constexpr int kAesBufferSize = 4096;

int HexValue(QChar c) {
  char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  return -1;
}

// Pairs of hexadecimal digits as bytes; false for an odd count or a non-digit.
bool HexToBytes(const QString& text, QByteArray& out) {
  out.clear();
  if (text.size() % 2 != 0) return false;
  for (qsizetype i = 0; i < text.size(); i += 2) {
    int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    // Out keeps the pairs converted so far, so a caller has to discard it on false.
    if (hi < 0 || lo < 0) return false;
    out.append(char(hi << 4 | lo));
  }
  return true;
}

QString BytesToHex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

// Four bytes become five base-85 digits, the most significant first. A last group of n bytes is
// filled with zeros and written as n + 1 digits: the single byte 0x41 gives "5l".
QString Ascii85Encode(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size() * 5 / 4 + 5);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  for (qsizetype i = 0; i < bytes.size(); i += 4) {
    const qsizetype n = std::min<qsizetype>(4, bytes.size() - i);
    quint32 v = 0;
    for (qsizetype j = 0; j < 4; ++j) v = v << 8 | (j < n ? p[i + j] : 0);
    // Only a full group may shrink to "z", because the decoder turns each "z" into four bytes.
    if (n == 4 && v == 0) {
      out.append(QLatin1Char('z'));
      continue;
    }
    char digits[5];
    for (int j = 4; j >= 0; --j) {
      digits[j] = char(v % 85 + 33);
      v /= 85;
    }
    out.append(QLatin1String(digits, n + 1));
  }
  return out;
}

// False for characters outside "!".."u" (or a "z" inside a group), a lone
// final character or a group above 32 bits: the text is damaged.
bool Ascii85Decode(const QString& text, QByteArray& out) {
  out.clear();
  for (qsizetype i = 0; i < text.size();) {
    if (text[i] == QLatin1Char('z')) {
      out.append(4, '\0');
      ++i;
      continue;
    }
    const qsizetype m = std::min<qsizetype>(5, text.size() - i);
    if (m < 2) return false;
    // Five digits reach 85^5 - 1 = 4437053124, which is more than 32 bits hold; the wider type
    // lets the check below see it.
    quint64 v = 0;
    for (qsizetype j = 0; j < 5; ++j) {
      // Missing digits count as the highest one, "u", which makes up for the digits the encoder
      // cut off: "5l" yields 0x41 again.
      char16_t c = j < m ? text[i + j].unicode() : u'u';
      if (c < u'!' || c > u'u') return false;
      v = v * 85 + (c - 33);
    }
    if (v > 0xFFFFFFFFu) return false;
    for (qsizetype j = 0; j < (m == 5 ? 4 : m - 1); ++j) out.append(char(v >> (24 - 8 * j)));
    i += m;
  }
  return true;
}

// A zero or negative count adds nothing, so callers need not check for texts longer than the
// padded size. The upper bound 97 is exclusive.
void AppendPadding(QByteArray& buffer, qsizetype count) {
  for (qsizetype i = 0; i < count; ++i) buffer.append(char(QRandomGenerator::global()->bounded(33, 97)));
}

// One byte from 33 to 255 for lengths up to 222, else two bytes, high byte first. The first of the
// two is at most 31, which tells the forms apart: 300 is stored as 1, 44.
QByteArray LengthPrefix(qsizetype length) {
  if (length <= 222) return QByteArray(1, char(length + 33));
  QByteArray prefix;
  prefix.append(char((length >> 8) & 0x1F));
  prefix.append(char(length & 0xFF));
  return prefix;
}

// The limit applies to encoded bytes, not characters; 8191 is the largest number the 13 bits of
// the long prefix hold.
QByteArray TextBytes(const QString& text) {
  QByteArray bytes = EncodeStoredName(text);
  if (bytes.size() > kMaxScrambledLength)
    throw EScrambleError("The text is too long to be stored scrambled: " + std::to_string(bytes.size()) +
                         " bytes, at most " + std::to_string(kMaxScrambledLength));
  return bytes;
}

// Prefix for Length, then the padded text; encrypted under Key unless it is empty.
QString Store(const QByteArray& key, qsizetype length, const QByteArray& padded, bool hex) {
  QByteArray buffer = LengthPrefix(length) + padded;
  if (!key.isEmpty()) {
    TEncryption encryption(key, kAesKeyModeByLength, kAesBufferSize);
    TMemoryStream source(buffer), dest;
    if (!encryption.EncryptStream(source, dest, false)) throw EScrambleError("The text could not be encrypted");
    buffer = dest.Data();
  }
  return hex ? BytesToHex(buffer) : Ascii85Encode(buffer);
}

}  // namespace

// After unmasking, each pair of bytes yields one character, and the first character is the length
// of the key that follows.
QByteArray KeyFromHexText(const QString& hexText) {
  QByteArray bytes;
  if (!HexToBytes(hexText, bytes)) return {};
  for (char& b : bytes) b = char(static_cast<unsigned char>(b) ^ kKeyMask);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  QByteArray chars;
  for (qsizetype k = 0; 2 * k + 1 < bytes.size(); ++k) {
    const unsigned lo = p[2 * k], hi = p[2 * k + 1];
    // One nibble of each byte is used, the low ones for even k and the high ones for odd k. The
    // bytes 0x12, 0x34 give 0x42 for even k and 0x13 for odd k.
    chars.append(char(k % 2 == 0 ? (hi << 4 | (lo & 0x0F)) : ((lo & 0xF0) | hi >> 4)));
  }
  if (chars.isEmpty()) return {};
  const qsizetype n = std::min<qsizetype>(static_cast<unsigned char>(chars[0]), chars.size() - 1);
  return chars.mid(1, n);
}

QByteArray StoredPasswordKey() { return KeyFromHexText(QString::fromLatin1(kStoredPasswordKeyHex)); }

QString EncryptString(const QByteArray& key, const QString& text, int len, bool hex) {
  if (text.isEmpty()) return {};
  QByteArray padded = TextBytes(text);
  const qsizetype length = padded.size();
  // The 1 is the short prefix: with len 64, a text of 10 bytes gets 53 bytes of padding.
  AppendPadding(padded, len - length - 1);
  return Store(key, length, padded, hex);
}

QString EncryptString32(const QByteArray& key, const QString& text, bool hex) {
  if (text.isEmpty()) return {};
  QByteArray padded = TextBytes(text);
  const qsizetype length = padded.size();
  // The prefix is not counted here, so a short text makes a buffer of 33 bytes.
  AppendPadding(padded, 32 - length);
  return Store(key, length, padded, hex);
}

QString DecryptString(const QByteArray& key, const QString& text, bool hex) {
  if (text.isEmpty()) return {};
  QByteArray buffer;
  if (!(hex ? HexToBytes(text, buffer) : Ascii85Decode(text, buffer))) return {};
  if (!key.isEmpty()) {
    TEncryption encryption(key, kAesKeyModeByLength, kAesBufferSize);
    if (buffer.size() < encryption.GetHeaderSize() + encryption.GetTrailerSize()) return {};
    TMemoryStream source(buffer), dest;
    if (!encryption.DecryptStream(source, &dest, buffer.size(), false)) return {};
    buffer = dest.Data();
  }
  if (buffer.isEmpty()) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(buffer.constData());
  qsizetype start = 1, length = p[0] - 33;
  // First bytes up to 32 mark the long prefix, as the short one starts at 33.
  if (p[0] <= 32) {
    if (buffer.size() < 2) return {};
    start = 2;
    length = p[0] * 256 + p[1];
  }
  // A prefix that announces more than follows belongs to a damaged text.
  if (start + length > buffer.size()) return {};
  return DecodeStoredName(buffer.mid(start, length));
}

QString DecryptText(const QByteArray& key, const QString& text, bool hex) { return DecryptString(key, text, hex); }
