/*
 * Writes the gzip header of a backup file and reads such headers back, foreign ones included.
 * BuildGzHeader leaves the two sizes as zeros at a fixed offset. ReadGzHeader walks the header in
 * stored order, since each optional part begins where the one before it ends, then fills absent
 * sizes from the end of the file and returns the stream to the body. Its helpers throw
 * THeaderError, which it turns into a return code. The info functions build on it and rely on the
 * position it leaves.
 */
#include "engine/formats/gzip_header.h"

#include <algorithm>
#include <cstring>

#include "engine/formats/le_bytes.h"
#include "platform/file_attributes.h"
#include "foundation/date_time.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_time.h"
#include "foundation/long_path.h"
#include "platform/name_codec.h"

namespace {
enum : uint8_t { kFlagHeaderCrc = 0x02, kFlagExtra = 0x04, kFlagName = 0x08, kFlagComment = 0x10, kFlagKey = 0x20 };
enum : uint16_t { kSizesId = 0x0001, kKeyId = 0x544B /* "KT" */, kMarkId = 0x4B56 /* "VK" */ };
constexpr uint16_t kMarkVersion = 1;
constexpr uint8_t kOsLatin1 = 0, kOsUnix = 3, kOsUtf8 = 11;
// Longest name kept; the rest of a longer one is skipped.
constexpr qsizetype kMaxName = 65536;

// Signals a header that ends early (4) or is malformed (8).
struct THeaderError {
  // ReadGzHeader returns this number as it is.
  int code;
};

void ReadExact(TStream& s, void* buffer, int64_t count) {
  if (s.Read(buffer, count) != count) throw THeaderError{4};
}

// The target is compared with the file size because a seek beyond the end need not fail, and a
// header cut off there would pass as complete.
void SkipExact(TStream& s, int64_t count, int64_t size) {
  int64_t pos = s.Position();
  if (pos < 0 || pos + count > size) throw THeaderError{4};
  s.Seek(count, TSeekOrigin::soCurrent);
}

// Reads up to and including a zero byte (or to the end of the stream); keeps
// at most kMaxName bytes when Out is given.
void ReadZeroTerminated(TStream& s, QByteArray* out) {
  char chunk[512];
  for (;;) {
    int64_t n = s.Read(chunk, sizeof chunk);
    if (n < 0) throw THeaderError{4};
    // A missing zero byte is no error: the bytes up to the end of the stream count as the text.
    if (n == 0) return;
    const char* zero = static_cast<const char*>(std::memchr(chunk, 0, size_t(n)));
    const int64_t used = zero ? zero - chunk : n;
    if (out && out->size() < kMaxName) out->append(chunk, qsizetype(std::min<int64_t>(used, kMaxName - out->size())));
    if (zero) {
      // The chunk was read too far, so the surplus is given back. With 512 bytes read and the zero
      // at index 9, the seek is -(512 - 9 - 1) = -502, which leaves the stream at byte 10, just
      // behind the zero.
      s.Seek(-(n - used - 1), TSeekOrigin::soCurrent);
      return;
    }
  }
}
}  // namespace

QByteArray BuildGzHeader(const QString& name, uint32_t unixTime, int keyMode) {
  const QByteArray nameBytes = EncodeFileName(name);
  const bool encrypted = keyMode >= 0;
  QByteArray h;
  h += char(0x1F);
  h += char(0x8B);
  h += char(8);
  h += char(kFlagExtra | (nameBytes.isEmpty() ? 0 : kFlagName) | (encrypted ? kFlagKey : 0));
  PutLe32(h, unixTime);
  h += char(0);
  h += char(kOsUnix);
  // Length of the extra field: sizes 4 + 16 and mark 4 + 2 make 26; the key mode subfield adds 4 +
  // 2. It must change with the subfields written below.
  PutLe16(h, encrypted ? 32 : 26);
  // The sizes must remain the first subfield: 10 fixed bytes, 2 for the extra length and 4 for the
  // subfield's head put them at kGzSizesOffset, 16.
  PutLe16(h, kSizesId);
  PutLe16(h, 16);
  h += QByteArray(16, '\0');
  if (encrypted) {
    PutLe16(h, kKeyId);
    PutLe16(h, 2);
    PutLe16(h, uint16_t(keyMode));
  }
  PutLe16(h, kMarkId);
  PutLe16(h, 2);
  PutLe16(h, kMarkVersion);
  if (!nameBytes.isEmpty()) {
    h += nameBytes;
    h += char(0);
  }
  return h;
}

int ReadGzHeader(TStream& source, QString& name, uint32_t& unixTime, int& keyMode, int64_t& cSize, int64_t& uSize,
                 TPackOrigin* origin) {
  name.clear();
  unixTime = 0;
  if (origin) *origin = poForeign;
  try {
    uint8_t h[10];
    const int64_t got = source.Read(h, 10);
    if (got < 0) return 4;  // a failing disk, not a foreign file
    // Fewer than two bytes cannot show the gzip magic, so that is a foreign file; with the magic
    // present, a short header is a damaged one (4).
    if (got < 2 || h[0] != 0x1F || h[1] != 0x8B) return 8;
    if (got < 10) return 4;
    const int64_t size = source.Size();
    const uint8_t flags = h[3];
    unixTime = GetLe32(h + 4);
    cSize = 0;
    uSize = 0;
    int keyField = 0;
    bool sizes = false, mark = false;
    if (flags & kFlagExtra) {
      uint8_t b[16];
      ReadExact(source, b, 2);
      // Counts the bytes of the extra field not yet consumed; each subfield takes off its 4-byte
      // head and then its data.
      int64_t left = GetLe16(b);
      while (left >= 4) {
        ReadExact(source, b, 4);
        const uint16_t id = GetLe16(b), len = GetLe16(b + 2);
        left -= 4;
        if (len > left) return 8;
        if (id == kSizesId && len == 16) {
          ReadExact(source, b, 16);
          cSize = int64_t(GetLe64(b));
          uSize = int64_t(GetLe64(b + 8));
          if (cSize < 0 || uSize < 0) return 8;
          sizes = true;
        } else if (id == kKeyId && len == 2) {
          ReadExact(source, b, 2);
          keyField = GetLe16(b);
        } else if (id == kMarkId && len == 2) {
          ReadExact(source, b, 2);
          mark = GetLe16(b) == kMarkVersion;
        } else {
          // Also taken by a known id with an unexpected length, so its data is passed over and not
          // misread.
          SkipExact(source, len, size);
        }
        left -= len;
      }
      // Up to 3 bytes can remain, too few for another subfield head; the name starts behind them.
      SkipExact(source, left, size);
    }
    if (flags & kFlagName) {
      QByteArray bytes;
      ReadZeroTerminated(source, &bytes);
      name = h[9] == kOsLatin1  ? QString::fromLatin1(bytes)
             : h[9] == kOsUtf8  ? DecodeStoredName(bytes)
                                : DecodeFileName(bytes);
    }
    if (flags & kFlagComment) ReadZeroTerminated(source, nullptr);
    if (flags & kFlagHeaderCrc) SkipExact(source, 2, size);
    // The flag alone decides whether the body is encrypted. With the flag but no key subfield the
    // mode is 0, not -1.
    keyMode = (flags & kFlagKey) ? keyField : -1;
    const int64_t pos = source.Position();
    // Zero also stands for sizes that were never filled in. The 8 bytes are the trailer, CRC-32
    // and ISIZE: a file of 1000 bytes with its body at 42 gives 950.
    if (cSize == 0) cSize = size - pos - 8;
    if (uSize == 0 && size >= pos + 4) {
      source.Seek(size - 4, TSeekOrigin::soBeginning);
      // ISIZE is the plain length modulo 2^32, so a body of 5 GiB shows as 1 GiB.
      uint8_t isize[4];
      ReadExact(source, isize, 4);
      uSize = GetLe32(isize);
      source.Seek(pos, TSeekOrigin::soBeginning);
    }
    // The mark outweighs the sizes, as files that carry it have both.
    if (origin) *origin = mark ? poOwn : sizes ? poEarlier : poForeign;
    return 0;
  } catch (const THeaderError& e) {
    return e.code;
  } catch (const std::exception&) {
    return 4;
  }
}

bool ReadGzFileInfo(TStream& source, TGzFileInfo& info) {
  info.Count = 1;
  info.Attr = 0xFFFF;
  info.UnixTime = uint32_t(std::clamp<int64_t>(DateTimeToUnixTime(NowUtc()), 0, UINT32_MAX));
  // The fields are read straight into Info, so after a failure it may be partly changed.
  if (ReadGzHeader(source, info.Filename, info.UnixTime, info.EncMode, info.CSize, info.USize, &info.Origin) != 0)
    return false;
  info.BodyOffset = source.Position();
  info.Encrypted = info.EncMode >= 0;
  return true;
}

bool GetGzFileInfo(const QString& fileName, TGzFileInfo& info) {
  const QString name = ExtendedLengthPath(fileName);
  // The open stands outside a try block, so its exception reaches the caller, unlike a bad header,
  // which gives false.
  TExtFileStream file(name, fmOpenRead | fmShareDenyNone);
  if (!ReadGzFileInfo(file, info)) return false;
  info.Attr = uint16_t(FileGetAttr(name));
  return true;
}

bool IsGzFile(const QString& fileName) { return fileName.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive); }

bool IsGzeFile(const QString& fileName) { return fileName.endsWith(QLatin1String(".gze"), Qt::CaseInsensitive); }
