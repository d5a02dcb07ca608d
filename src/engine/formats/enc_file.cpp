/*
 * Builds and parses the short header in front of an AES stream, and works out the plain size of
 * such a file from its length. ReadEncFileHeader does the parsing for the other readers here. The
 * position in which it leaves the stream is part of its result: the body is read from there, and
 * GetEncFileInfo takes it as the header's length.
 */
#include "engine/formats/enc_file.h"

#include <algorithm>

#include "engine/core/file_errors.h"
#include "engine/formats/aes_ctr_hmac.h"
#include "engine/formats/aes_stream.h"
#include "engine/formats/le_bytes.h"
#include "foundation/ext_file_stream.h"
#include "foundation/long_path.h"

namespace {
constexpr uint32_t kMagic = 0x4245544B;  // "KTEB" read as a little-endian number
constexpr uint32_t kModeBits = 0x19000000;  // bit 0 and bits 3-4 of the mode byte
constexpr uint8_t kHasTimeAndAttr = 0x01;
}  // namespace

QByteArray EncHeaderBytes(int keyMode, uint32_t unixTime, uint16_t attr) {
  QByteArray b("KTE");
  // Adding works like setting bits because 0x42 has bits 0, 3 and 4 clear; KeyMode must stay
  // within 0 to 3. Key mode 2 gives 0x42 + 1 + 16 = 0x53.
  TLeWriter(b).U8(uint8_t(0x42 + kHasTimeAndAttr + keyMode * 8)).U32(unixTime).U16(attr);
  return b;
}

bool ReadEncFileHeader(TStream& source, uint8_t& keyMode, TEncHeader& header) {
  try {
    header = TEncHeader();
    keyMode = 0;
    QByteArray b(kEncHeaderSize, 0);
    if (source.Seek(0, TSeekOrigin::soBeginning) != 0) return false;
    const int64_t got = source.Read(b.data(), 4);
    if (got < 0) return false;
    if (got != 4) {
      source.Seek(0, TSeekOrigin::soBeginning);
      return true;
    }
    uint32_t magic = TLeReader(b).U32();
    uint8_t mode = uint8_t(magic >> 24);
    // The variable bits are masked out so that one comparison covers each key mode: 0x5B (time
    // present, key mode 3) without 0x19 is 0x42 again.
    if ((magic & ~kModeBits) != kMagic) {
      source.Seek(0, TSeekOrigin::soBeginning);
      return true;
    }
    header.Magic = magic;
    keyMode = (mode >> 3) & 3;
    if (mode & kHasTimeAndAttr) {
      source.ReadBuffer(b.data() + 4, kEncHeaderSize - 4);
      TLeReader r(b);
      r.Skip(4);
      header.Time = r.U32();
      header.Attr = r.U16();
    }
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

int ReadEncHeader(TStream& source, TEncHeader& header, TEncryption* encryption) {
  uint8_t keyMode = 0;
  if (!ReadEncFileHeader(source, keyMode, header)) return errRead;
  // A key mode of 0 leaves the one already set on Encryption alone.
  if (keyMode != 0 && encryption) encryption->SetKeyMode(keyMode);
  return 0;
}

int SkipEncHeader(TStream& source, TEncryption* encryption) {
  TEncHeader header;
  return ReadEncHeader(source, header, encryption);
}

bool GetEncFileInfo(const QString& fileName, TGzFileInfo& info) {
  try {
    TExtFileStream file(ExtendedLengthPath(fileName), fmOpenRead | fmShareDenyNone);
    uint8_t keyMode = 0;
    TEncHeader header;
    // Info is filled only below this line, which keeps it unchanged on failure.
    if (!ReadEncFileHeader(file, keyMode, header) || keyMode == 0) return false;
    // Measured from where the header really ends, so a 4-byte header counts right.
    int64_t overhead = file.Position() + TAesCtrHmac::SaltLength(keyMode) + TAesCtrHmac::kVerifierLength +
                       TAesCtrHmac::kMacLength;
    info.UnixTime = header.Time;
    info.Attr = header.Attr;
    // A file cut off inside the salt or the codes would give a negative size; it counts as 0.
    info.USize = std::max<int64_t>(0, file.Size() - overhead);
    info.Origin = poOwn;
    return true;
  } catch (const EInOutError&) {
    return false;
  }
}

bool IsEncFile(const QString& fileName) { return fileName.endsWith(QLatin1String(".enc"), Qt::CaseInsensitive); }
