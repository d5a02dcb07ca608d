#pragma once
// Name code pages of stored formats: zip names in CP437 or UTF-8, gzip names
// in Latin-1 ("ANSI") or UTF-8; and the CRC-32 that readers and writers share.
// Plain functions without state.
#include <QByteArray>
#include <QString>
#include <cstdint>

// Every character below 256 and, from 128 up, one that the Latin-1 to CP437
// table maps (so the section sign, the pilcrow and a-acute do not qualify).
bool IsCp437Compatible(const QString& name);
// Every character below 256.
bool IsLatin1Text(const QString& text);
// Bytes from 0x80 up through the Latin-1 to CP437 table; unmappable ones become 0x20.
QByteArray AnsiToCp437(const QByteArray& s);
// Bytes from 0x80 up through the CP437 to Latin-1 table (0xD7 marks an
// unmappable byte); 0x14 and 0x15 become the pilcrow and the section sign.
QByteArray Cp437ToAnsi(const QByteArray& s);

// zlib's CRC-32 continued over Len bytes (start with 0).
uint32_t UpdateCrc(uint32_t crc, const void* buffer, int64_t len);
