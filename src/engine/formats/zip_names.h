#pragma once
// Entry names in zip records: CP437 or UTF-8 bytes (flag bit 11), the
// placeholder and the encrypted-name field (tag 0x9909) of hidden names.
// Names use "/" as separator, as the zip standard asks; readers also accept
// "\". Plain functions; the encryption is used by one thread at a time.
#include <QByteArray>
#include <QString>
#include <cstdint>

class TEncryption;

// The name field of Name: CP437 when IsCp437Compatible accepts it, else
// UTF-8 (undecodable file-name bytes kept) with zfUtf8 added to Flags.
QByteArray EncodeZipName(const QString& name, uint16_t& flags);
// CP437 without the compatibility test (entries added from a stream);
// characters without a CP437 code become spaces or "?".
QByteArray EncodeZipNameCp437(const QString& name);
// The text of a name field; every "\" becomes "/".
QString DecodeZipName(const QByteArray& bytes, uint16_t flags);

// "00000001" for the first entry: the name field of an encrypted name.
QByteArray ZipNamePlaceholder(int position);

// The encrypted-name field's data: the AES stream of the name's length
// (16 bits), its bytes and, for names under 32 bytes, 31 - length filler
// bytes from 0x21 to 0x60. Empty when the encryption fails.
QByteArray EncryptZipName(TEncryption& encryption, const QByteArray& nameBytes);
// The name bytes from the field's data; false when the data does not
// authenticate (wrong password, damage) or is malformed.
bool DecryptZipName(TEncryption& encryption, const QByteArray& data, QByteArray& nameBytes);
