#pragma once
// Encrypted single files (".enc"): a 10-byte header, then the AES stream of
// the unchanged file contents.
//   "KTE" | mode byte 0x42 + 1 (time and attributes follow) + key mode * 8 |
//   last-write time (Unix seconds, 32 bits) | attributes (low 16 bits)
// Readers also take a 4-byte header without time and attributes, and a file
// without the magic as a bare AES stream. Plain functions.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "engine/formats/gzip_header.h"
#include "foundation/stream.h"

class TEncryption;

constexpr int kEncHeaderSize = 10;

struct TEncHeader {
  uint32_t Magic = 0;     // the first four bytes as read, 0 without magic
  uint32_t Time = 0;      // Unix seconds, 0 when absent
  uint16_t Attr = 0xFFFF; // 0xFFFF when absent
};

// The 10 header bytes for key mode 1, 2 or 3.
QByteArray EncHeaderBytes(int keyMode, uint32_t unixTime, uint16_t attr);

// Reads the header at position 0 of Source. Without the magic (also in a
// file shorter than four bytes) KeyMode is 0 and Source goes back to 0;
// else KeyMode is the header's and Source stands behind the header. False
// when the header cannot be read.
bool ReadEncFileHeader(TStream& source, uint8_t& keyMode, TEncHeader& header);

// ReadEncFileHeader for the workers: 0, or 4 when the header cannot be read.
// A key mode in the header is set on Encryption (when there is one).
int ReadEncHeader(TStream& source, TEncHeader& header, TEncryption* encryption);
int SkipEncHeader(TStream& source, TEncryption* encryption);

// For a file with a header that names a key mode (the mark of our ".enc"
// files): UnixTime, Attr and USize (the file size less header, salt,
// verifier and authentication code), Origin poOwn; true. Else false and Info
// unchanged.
bool GetEncFileInfo(const QString& fileName, TGzFileInfo& info);

// The extension is ".enc", in any case.
bool IsEncFile(const QString& fileName);
