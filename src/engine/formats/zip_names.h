#pragma once
// Entry names in zip records: CP437 or UTF-8 bytes (flag bit 11), the
// placeholder and the encrypted-name field (tag 0x9909) of hidden names.
// Names use "/" as separator, as the zip standard asks; readers also accept
// "\". Plain functions; the encryption is used by one thread at a time.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "engine/formats/zip_records.h"

class TEncryption;

// The name field of Name: CP437 when IsCp437Compatible accepts it, else
// UTF-8 with zfUtf8 added to Flags. A name that is not valid UTF-8
// (undecodable file-name bytes) keeps its own bytes without the flag, and
// Host becomes kZipHostUnix, which tells readers to take them as they are.
// So does a name holding "\", a folder separator on DOS that Unix tools
// split only a DOS host's names at. A Unix host's name is CP437 only when
// ASCII.
QByteArray EncodeZipName(const QString& name, uint16_t& flags, uint8_t& host);
// The text of a name field: with flag bit 11 UTF-8 (also the earlier form
// that kept undecodable bytes as three-byte surrogates), else from a Unix
// host the name's own bytes, else CP437. Without bit 11, an Info-ZIP
// Unicode Path field in Extra whose CRC matches Bytes gives the name
// instead. Every "\" becomes "/", except in a Unix host's names.
QString DecodeZipName(const QByteArray& bytes, uint16_t flags, uint8_t host = kZipHostFat,
                      const QByteArray& extra = {});
// The Info-ZIP Unicode Path field (tag 0x7075: version 1, CRC-32 of the name
// field, the name in UTF-8) that tools use to recreate a name exactly.
// Empty for a plain ASCII name, a hidden name and a name that is not UTF-8.
QByteArray ZipUnicodePathField(const QByteArray& field, uint16_t flags, uint8_t host);

// "00000001" for the first entry: the name field of an encrypted name.
QByteArray ZipNamePlaceholder(int position);

// The encrypted-name field's data: the AES stream of the name's length
// (16 bits), its bytes and, for names under 32 bytes, 31 - length filler
// bytes from 0x21 to 0x60. Empty when the encryption fails.
QByteArray EncryptZipName(TEncryption& encryption, const QByteArray& nameBytes);
// The name bytes from the field's data; false when the data does not
// authenticate (wrong password, damage) or is malformed.
bool DecryptZipName(TEncryption& encryption, const QByteArray& data, QByteArray& nameBytes);
