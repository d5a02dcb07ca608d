/*
 * Keeps a zip entry in memory and converts it to and from its central directory record. On the way
 * out, values too large for 32 bits and facts without a field of their own go into extra fields;
 * on the way in those extra fields are applied first and the entry is built from the result.
 * Compute derives the folder and Zip64 flags from the other fields. ZipEntryUnsupported then
 * judges a finished entry, so an entry with an unknown method can still be listed.
 */
#include "engine/formats/pk_header.h"

#include "engine/core/file_errors.h"
#include "engine/formats/zip_names.h"

namespace {
constexpr uint16_t kDirectoryAttr = 0x10;
}

// Host, Mode, ExactTime and the Unix time are not parameters; they start at their defaults and are
// set on the finished object.
TPkHeader::TPkHeader(const QByteArray& Fn, const QByteArray& Eb, uint32_t Ec, uint16_t Al, uint32_t Ts, uint32_t Chk,
                     uint16_t AA, uint16_t AV, uint16_t AF, uint16_t AM, uint16_t EV, uint16_t ED, uint16_t EM,
                     uint16_t SM, int64_t Ofs, int64_t CSz, int64_t USz)
    : FName(Fn), EBuffer(Eb), ErrCode(Ec), TimeStamp(Ts), CRC(Chk), PkVersion(AV), GpFlag(AF), Attr(AA),
      CompMethod(AM), DirLength(Al), Segment(SM), EncMode(ED), EncVers(EV), EncMeth(EM), Offset(Ofs), CSize(CSz),
      USize(USz) {
  Compute();
}

void TPkHeader::Assign(const TPkHeader& APkHeader, int64_t Ofs) {
  *this = APkHeader;
  // The offset is set before Compute because Zip64 depends on it: moving an entry past 4 GiB can
  // turn the flag on.
  Offset = Ofs;
  Compute();
}

// Runs only from the constructor and Assign. Code that changes FName, Attr, Offset or a size
// directly leaves IsDir and Zip64 as they were.
void TPkHeader::Compute() {
  bool separator = FName.endsWith('/') || FName.endsWith('\\');
  // A folder holds no data; some writers still deflate its empty body (two bytes).
  IsDir = USize == 0 && (separator || ((Attr & kDirectoryAttr) && CSize == 0));
  // The limit itself counts as too large, because 0xFFFFFFFF in a 32-bit field means that the
  // value is in the Zip64 field.
  Zip64 = Offset >= int64_t(kZipMax32) || CSize >= int64_t(kZipMax32) || USize >= int64_t(kZipMax32);
}

TZipCentralRecord ZipCentralRecordOf(const TPkHeader& entry) {
  TZipCentralRecord r;
  r.VersionMadeBy = ZipVersionMadeBy(entry.PkVersion, entry.Host);
  r.VersionNeeded = entry.PkVersion;
  r.Flags = entry.GpFlag;
  r.Method = entry.CompMethod;
  r.TimeStamp = entry.TimeStamp;
  r.Crc = entry.EncVers == 2 ? 0 : entry.CRC;
  // A size of 5 GiB becomes 0xFFFFFFFF here, while the Zip64 field below receives the full number.
  auto low = [](int64_t v) { return v >= int64_t(kZipMax32) ? kZipMax32 : uint32_t(v); };
  r.CSize = low(entry.CSize);
  r.USize = low(entry.USize);
  r.Offset = low(entry.Offset);
  r.DiskStart = entry.Segment;
  r.ExternalAttr = ZipExternalAttributes(entry.Attr, entry.Host, entry.Mode);
  r.Name = entry.FName;
  r.Extra = CentralZip64Field(uint64_t(entry.USize), uint64_t(entry.CSize), uint64_t(entry.Offset));
  if (!entry.IsDir && entry.EncMode != 0) {
    TPKExtraEncField aes;
    aes.Version = entry.EncVers;
    aes.Mode = uint8_t(entry.EncMode);
    aes.Method = entry.EncMeth;
    r.Extra += aes.Bytes();
  }
  // Folders too: without it a hidden folder name could never be restored.
  if ((entry.GpFlag & zfEncryptedName) && !entry.EBuffer.isEmpty())
    r.Extra += ZipExtraFieldBytes(kZipEncNameTag, entry.EBuffer);
  r.Extra += ZipUnicodePathField(entry.FName, entry.GpFlag, entry.Host);
  // ExactTime is appended as it stands, so it must already hold a whole field with tag and length;
  // empty adds nothing.
  r.Extra += entry.ExactTime;
  return r;
}

std::unique_ptr<TPkHeader> PkHeaderFromCentral(const TZipCentralRecord& record, TEncryption* nameKey, int& error) {
  error = 0;
  // Widened to 64 bits so that a Zip64 field can replace them in the loop below.
  uint64_t uSize = record.USize, cSize = record.CSize, offset = record.Offset;
  TPKExtraEncField aes;
  bool hasAes = false;
  bool hasTime = false;
  int64_t unixTime = 0;
  QByteArray name = record.Name;
  for (const TZipExtraField& f : ParseZipExtraFields(record.Extra)) {
    if (f.Tag == kZipExtTimeTag) {
      hasTime = ZipExtTimeModified(f.Data, record.TimeStamp, unixTime);
    } else if (f.Tag == kZip64Tag) {
      // The current values go in as well, since a Zip64 field holds only those numbers whose
      // 32-bit form is 0xFFFFFFFF.
      ApplyZip64Field(f.Data, uSize, cSize, &offset);
    } else if (f.Tag == kZipAesTag) {
      hasAes = TPKExtraEncField::FromData(f.Data, aes);
    } else if (f.Tag == kZipEncNameTag && (record.Flags & zfEncryptedName) && nameKey) {
      // A name that fails to decrypt gives no entry at all, so a wrong key shows as an error and
      // not as a garbled name.
      if (!DecryptZipName(*nameKey, f.Data, name)) {
        error = errDecrypt;
        return nullptr;
      }
    }
  }
  // Measured with the stored name, not the decrypted one, whose length may differ.
  auto dirLength = uint16_t(TZipCentralRecord::kSize + record.Name.size() + record.Extra.size());
  auto header = std::make_unique<TPkHeader>(name, QByteArray(), 0, dirLength, record.TimeStamp, record.Crc,
                                            uint16_t(record.ExternalAttr), record.VersionNeeded, record.Flags,
                                            record.Method, hasAes ? aes.Version : 0, hasAes ? aes.Mode : 0,
                                            hasAes ? aes.Method : 0, record.DiskStart, int64_t(offset),
                                            int64_t(cSize), int64_t(uSize));
  header->Host = uint8_t(record.VersionMadeBy >> 8);
  // Only a Unix host's high word is taken as a mode: 0x81A40000 gives 0x81A4, octal 100644, a
  // regular file with rw-r--r--.
  if (header->Host == kZipHostUnix) header->Mode = uint16_t(record.ExternalAttr >> 16);
  header->HasUnixTime = hasTime;
  header->UnixTime = unixTime;
  return header;
}

namespace {
QString MethodName(uint16_t method) {
  switch (method) {
    case 1: return QStringLiteral("Shrink");
    case 2: case 3: case 4: case 5: return QStringLiteral("Reduce");
    case 6: return QStringLiteral("Implode");
    case 9: return QStringLiteral("Deflate64");
    case 10: return QStringLiteral("PKWARE DCL Implode");
    case 12: return QStringLiteral("bzip2");
    case 14: return QStringLiteral("LZMA");
    case 18: return QStringLiteral("IBM TERSE");
    case 19: return QStringLiteral("IBM LZ77");
    case 93: return QStringLiteral("Zstandard");
    case 94: return QStringLiteral("MP3");
    case 95: return QStringLiteral("xz");
    case 96: return QStringLiteral("JPEG");
    case 97: return QStringLiteral("WavPack");
    case 98: return QStringLiteral("PPMd");
    default: return QStringLiteral("unknown");
  }
}

// Serves both the entry's own method and the one inside AES.
QString MethodText(uint16_t method) {
  return QStringLiteral("Compression method %1 (%2) is not supported").arg(MethodName(method)).arg(method);
}
}  // namespace

QString ZipEntryUnsupported(const TPkHeader& entry) {
  constexpr uint16_t kStrongEncryption = 0x0040;
  // Must come before the next test: such an entry also has the plain encryption bit set and would
  // be reported as ZipCrypto.
  if ((entry.GpFlag & zfEncrypted) && (entry.GpFlag & kStrongEncryption))
    return QStringLiteral("PKWARE strong encryption is not supported");
  if ((entry.GpFlag & zfEncrypted) && entry.CompMethod != zmAes)
    return QStringLiteral("Traditional PKWARE encryption (ZipCrypto) is not supported");
  // For AES entries the method field only says that AES is used; the real compression method is in
  // EncMeth, which means something only if the AES field was found.
  if (entry.CompMethod == zmAes) {
    if (entry.EncMode == 0) return QStringLiteral("AES entry without its AES extra field");
    if (entry.EncMeth != zmStored && entry.EncMeth != zmDeflate) return MethodText(entry.EncMeth);
    return {};
  }
  if (entry.CompMethod != zmStored && entry.CompMethod != zmDeflate) return MethodText(entry.CompMethod);
  return {};
}
