#include "engine/formats/zip_names.h"

#include <QRandomGenerator>

#include "engine/formats/aes_stream.h"
#include "engine/formats/cp437.h"
#include "engine/formats/le_bytes.h"
#include "engine/formats/zip_records.h"
#include "platform/name_codec.h"

QByteArray EncodeZipName(const QString& name, uint16_t& flags) {
  if (IsCp437Compatible(name)) return AnsiToCp437(name.toLatin1());
  flags |= zfUtf8;
  return EncodeStoredName(name);
}

QByteArray EncodeZipNameCp437(const QString& name) { return AnsiToCp437(name.toLatin1()); }

QString DecodeZipName(const QByteArray& bytes, uint16_t flags) {
  QString name = (flags & zfUtf8) ? DecodeStoredName(bytes) : QString::fromLatin1(Cp437ToAnsi(bytes));
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return name;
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
