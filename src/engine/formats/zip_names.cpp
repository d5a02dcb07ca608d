#include "engine/formats/zip_names.h"

#include <QRandomGenerator>
#include <algorithm>

#include "engine/formats/aes_stream.h"
#include "engine/formats/cp437.h"
#include "engine/formats/le_bytes.h"
#include "engine/formats/zip_records.h"
#include "platform/name_codec.h"

namespace {
// True when Name is Unicode text, without lone surrogates that stand for
// undecodable file-name bytes: then its UTF-8 form is valid.
bool IsUnicodeText(const QString& name) {
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode()))
      ++i;
    else if (QChar::isSurrogate(c))
      return false;
  }
  return true;
}

bool IsAscii(const QByteArray& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) < 0x80; });
}

// The text of a name field by its flags and host, separators untouched.
QString NameFieldText(const QByteArray& bytes, uint16_t flags, uint8_t host) {
  if (flags & zfUtf8) return DecodeStoredName(bytes);
  if (host == kZipHostUnix || host == kZipHostMac) return DecodeFileName(bytes);
  return QString::fromLatin1(Cp437ToAnsi(bytes));
}

// The UTF-8 name of a Unicode Path field that belongs to Field; false when
// Extra has none, or one of another version or for another name field.
bool UnicodePathName(const QByteArray& extra, const QByteArray& field, QByteArray& utf8) {
  for (const TZipExtraField& f : ParseZipExtraFields(extra)) {
    if (f.Tag != kZipUnicodePathTag) continue;
    TLeReader r(f.Data);
    const uint8_t version = r.U8();
    const uint32_t crc = r.U32();
    if (!r.Ok() || version != 1 || crc != UpdateCrc(0, field.constData(), field.size())) return false;
    utf8 = f.Data.mid(5);
    return IsUnicodeText(DecodeFileName(utf8));
  }
  return false;
}
}  // namespace

QByteArray EncodeZipName(const QString& name, uint16_t& flags, uint8_t& host) {
  // A backslash separates folders on DOS: tools split a DOS host's names there.
  if (name.contains(QLatin1Char('\\'))) host = kZipHostUnix;
  // Unix tools take a Unix host's name field as the name's own bytes.
  if (IsCp437Compatible(name) && (host != kZipHostUnix || IsAscii(name.toLatin1()))) return AnsiToCp437(name.toLatin1());
  if (!IsUnicodeText(name)) {
    host = kZipHostUnix;
    return EncodeFileName(name);
  }
  flags |= zfUtf8;
  return name.toUtf8();
}

QString DecodeZipName(const QByteArray& bytes, uint16_t flags, uint8_t host, const QByteArray& extra) {
  QByteArray utf8;
  QString name = !(flags & (zfUtf8 | zfEncryptedName)) && !extra.isEmpty() && UnicodePathName(extra, bytes, utf8)
                     ? DecodeFileName(utf8)
                     : NameFieldText(bytes, flags, host);
  // On a Unix host a backslash is a character of the name.
  if (host != kZipHostUnix) name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return name;
}

QByteArray ZipUnicodePathField(const QByteArray& field, uint16_t flags, uint8_t host) {
  if ((flags & zfEncryptedName) || IsAscii(field)) return {};
  const QString text = NameFieldText(field, flags, host);
  if (!IsUnicodeText(text)) return {};
  QByteArray data;
  TLeWriter(data).U8(1).U32(UpdateCrc(0, field.constData(), field.size())).Bytes(text.toUtf8());
  return ZipExtraFieldBytes(kZipUnicodePathTag, data);
}

QByteArray ZipNamePlaceholder(int position) { return QByteArray::number(position, 16).toUpper().rightJustified(8, '0'); }

QByteArray EncryptZipName(TEncryption& encryption, const QByteArray& nameBytes) {
  QByteArray plain;
  TLeWriter(plain).U16(uint16_t(nameBytes.size())).Bytes(nameBytes);
  for (qsizetype i = nameBytes.size(); i < 31; ++i) plain.append(char(QRandomGenerator::global()->bounded(0x21, 0x61)));
  TMemoryStream source(plain), dest;
  if (encryption.EncryptStreamEx(source, dest, false) != orOk) return {};
  return dest.Data();
}

bool DecryptZipName(TEncryption& encryption, const QByteArray& data, QByteArray& nameBytes) {
  TMemoryStream source(data), dest;
  if (encryption.DecryptStreamEx(source, &dest, data.size(), false) != orOk) return false;
  TLeReader r(dest.Data());
  uint16_t length = r.U16();
  QByteArray bytes = r.Bytes(length);
  if (!r.Ok()) return false;
  nameBytes = bytes;
  return true;
}
