#pragma once
// The header of our gzip files (".gz", ".gze" when encrypted): one gzip
// member whose extra field carries a subfield of our own,
//   01 00 | 16 | compressed size (8) | uncompressed size (8)
// and, for an encrypted body (FLG bit 0x20), the key mode:
//   "KT"  | 2  | key mode (2: 1, 2 or 3)
// and last the mark that tells the file from a user's own gzip file:
//   "VK"  | 2  | 01 00
// (files of earlier versions carry the sizes without the mark).
// The name holds the file name's own bytes with OS byte 3, as gzip writes it
// on Unix. Earlier files hold Latin-1 (OS byte 0) or UTF-8 (OS byte 11).
// Foreign gzip files (no extra field, any OS byte) are read too. Plain
// functions, callable from any thread.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "foundation/stream.h"

// Offset of the two sizes, written as zeros and filled in at the end.
constexpr int kGzSizesOffset = 16;

// Who wrote a packed backup file (gzip, per-file zip, ".enc"): this program
// (the file carries its mark), an earlier version (its layout without the
// mark), or another program.
enum TPackOrigin : uint8_t { poForeign, poEarlier, poOwn };

// Facts of a backup file as the restore and verify windows list them.
struct TGzFileInfo {
  QString Filename;
  uint32_t UnixTime = 0;
  uint16_t Attr = 0;
  int64_t Count = 0;  // entries: 1 for a gzip file
  int64_t CSize = 0;
  int64_t USize = 0;
  int64_t BodyOffset = 0;  // where the body begins: the header's size (gzip files only)
  bool Encrypted = false;
  int EncMode = -1;  // key mode, -1 when not encrypted
  TPackOrigin Origin = poForeign;
};

// The header bytes for Name (empty: no name field), UnixTime and KeyMode
// (the encryption's key mode, -1 without encryption), sizes zero.
QByteArray BuildGzHeader(const QString& name, uint32_t unixTime, int keyMode);

// Reads a header: 0, 8 (not a gzip file, or a subfield running past the
// extra field) or 4 (the file ends inside the header, or cannot be read).
// Declared subfield lengths are honoured. Without stored sizes, CSize is the rest of the file
// before the trailer and USize the trailer's ISIZE. On success Source stands
// at the first byte of the body, and Origin (when given) says whether the
// header carries the mark, only the sizes subfield, or neither.
int ReadGzHeader(TStream& source, QString& name, uint32_t& unixTime, int& keyMode, int64_t& cSize, int64_t& uSize,
                 TPackOrigin* origin = nullptr);

// False when the header cannot be read. Count is 1; Attr stays 0xFFFF.
bool ReadGzFileInfo(TStream& source, TGzFileInfo& info);
// Also the file's attributes. Raises EExtFileStreamError when the file
// cannot be opened.
bool GetGzFileInfo(const QString& fileName, TGzFileInfo& info);

// By extension, in any case.
bool IsGzFile(const QString& fileName);
bool IsGzeFile(const QString& fileName);
