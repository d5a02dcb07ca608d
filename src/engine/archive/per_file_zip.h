#pragma once
// The records of a per-file zip: one entry named after the source file
// (without folder), flag 0x0080, our mark last among the extra fields,
// disk fields 0, entry counts 1. Written by
// the per-file worker (TGZipThread::ZipCopy) and read back like any zip.
#include <QByteArray>
#include <QString>
#include <cstdint>

struct TPerFileZip {
  // Size: the source's size when it is added. KeyMode: 1-3 with a password
  // (the data is then deflated whatever Compress says), 0 without.
  TPerFileZip(const QString& name, int64_t size, uint32_t dosTime, uint16_t attr, int keyMode, bool compress);

  // Larger than 0xFF000000 bytes: Zip64 local header.
  bool Big() const;
  bool Encrypted() const { return KeyMode != 0; }
  // AE-2 for files under 20 bytes: no CRC in the headers.
  bool NoCrc() const;

  // The local header with CRC and sizes 0 before the data, and with the
  // final values after it; both have the same length.
  QByteArray LocalHeader(uint32_t crc, int64_t cSize, int64_t uSize) const;
  // Central record and closing records for a directory at DirOffset.
  QByteArray CentralAndEnd(uint32_t crc, int64_t cSize, int64_t uSize, int64_t dirOffset) const;
  // The AES extra field of an encrypted entry, else nothing.
  QByteArray AesField() const;

  QByteArray NameBytes;
  int64_t Size;
  uint32_t TimeStamp;
  QByteArray ExactTime;  // extended-timestamp field of a time DOS cannot hold (ZipDosTime)
  uint16_t Attr;
  int KeyMode;
  bool Compress;  // deflate the data (method 8, or inside the AES stream)
  uint16_t Version;
  uint16_t Flags;
  uint8_t Host = 0;  // kZipHostUnix when the name keeps bytes that are not UTF-8
  uint16_t Method;
};
