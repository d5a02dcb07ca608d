#include "engine/archive/per_file_zip.h"

#include "engine/borrowed_stream.h"

#include <algorithm>
#include <memory>

#include "engine/copy_thread.h"
#include "engine/core/file_errors.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/cp437.h"
#include "engine/archive/gzip_thread.h"
#include "engine/formats/zip_names.h"
#include "engine/formats/zip_records.h"
#include "foundation/path_utils.h"

namespace {
// Above this size the deflate data of an encrypted entry goes to a temporary file.
constexpr int64_t kEncryptMemoryLimit = 0x3200000;
const char kEncryptTmp[] = "encrypt.tmp";

uint32_t Saturated(int64_t v) { return v >= int64_t(kZipMax32) ? kZipMax32 : uint32_t(v); }

// Reads through to Source and keeps the CRC of what passed.
class TCrcReader : public TBorrowedStream {
 public:
  TCrcReader(TStream& source, uint32_t& crc) : TBorrowedStream(source), crc_(crc) {}
  int64_t Read(void* buffer, int64_t count) override {
    int64_t n = TBorrowedStream::Read(buffer, count);
    if (n > 0) crc_ = UpdateCrc(crc_, buffer, n);
    return n;
  }
  int64_t Write(const void*, int64_t) override { throw EWriteError("read-only stream"); }

 private:
  uint32_t& crc_;
};
}  // namespace

TPerFileZip::TPerFileZip(const QString& name, int64_t size, uint32_t dosTime, uint16_t attr, int keyMode,
                         bool compress)
    : Size(size), TimeStamp(dosTime), Attr(attr), KeyMode(keyMode), Compress(compress || keyMode != 0) {
  Flags = zfSingleFile;
  NameBytes = EncodeZipName(name, Flags, Host);
  if (Encrypted()) {
    Version = kZipVersionAes;
    Flags |= zfEncrypted;
    Method = zmAes;
  } else {
    Version = Big() ? kZipVersionZip64 : kZipVersionDefault;
    Method = Compress && size > 0 ? zmDeflate : zmStored;
    if (Method == zmDeflate) Flags |= zfMaxCompression;
  }
}

bool TPerFileZip::Big() const { return Size > kZip64EntryThreshold; }

bool TPerFileZip::NoCrc() const { return Encrypted() && AesVendorVersion(Size) == 2; }

QByteArray TPerFileZip::AesField() const {
  if (!Encrypted()) return {};
  TPKExtraEncField aes;
  aes.Version = AesVendorVersion(Size);
  aes.Mode = uint8_t(KeyMode);
  aes.Method = Size > 0 ? zmDeflate : zmStored;
  return aes.Bytes();
}

QByteArray TPerFileZip::LocalHeader(uint32_t crc, int64_t cSize, int64_t uSize) const {
  TZipLocalHeader h;
  h.Version = ZipLocalVersion(Version, Host);
  h.Flags = Flags;
  h.Method = Method;
  h.TimeStamp = TimeStamp;
  h.Crc = NoCrc() ? 0 : crc;
  h.Name = NameBytes;
  if (Big()) {
    h.CSize = h.USize = kZipMax32;
    h.Extra = LocalZip64Field(uint64_t(uSize), uint64_t(cSize));
  } else {
    h.CSize = uint32_t(cSize);
    h.USize = uint32_t(uSize);
  }
  h.Extra += AesField();
  h.Extra += ZipUnicodePathField(NameBytes, Flags, Host);
  h.Extra += ExactTime;
  h.Extra += ZipOwnMarkField();
  return h.Bytes();
}

QByteArray TPerFileZip::CentralAndEnd(uint32_t crc, int64_t cSize, int64_t uSize, int64_t dirOffset) const {
  TZipCentralRecord r;
  r.VersionMadeBy = ZipVersionMadeBy(Version, Host);
  r.VersionNeeded = Version;
  r.Flags = Flags;
  r.Method = Method;
  r.TimeStamp = TimeStamp;
  r.Crc = NoCrc() ? 0 : crc;
  r.CSize = Saturated(cSize);
  r.USize = Saturated(uSize);
  r.ExternalAttr = ZipExternalAttributes(Attr, Host);
  r.Name = NameBytes;
  r.Extra = CentralZip64Field(uint64_t(uSize), uint64_t(cSize), 0);
  r.Extra += AesField();
  r.Extra += ZipUnicodePathField(NameBytes, Flags, Host);
  r.Extra += ExactTime;
  r.Extra += ZipOwnMarkField();
  QByteArray out = r.Bytes();
  const int64_t dirSize = out.size();
  const int64_t position = dirOffset + dirSize;
  TZipEndRecord end;
  end.DiskEntries = end.TotalEntries = 1;
  end.DirSize = Saturated(dirSize);
  end.DirOffset = uint32_t(dirOffset);
  if (position >= int64_t(kZipMax32)) {
    TZip64EndRecord z;
    z.DiskEntries = z.TotalEntries = 1;
    z.DirSize = uint64_t(dirSize);
    z.DirOffset = uint64_t(dirOffset);
    TZip64Locator loc;
    loc.Zip64Offset = uint64_t(position);
    out += z.Bytes() + loc.Bytes();
    end.DirOffset = kZipMax32;
  }
  return out + end.Bytes();
}

// TGZipThread: the per-file zip steps

int TGZipThread::ZipCopy(bool aCompress) {
  const int64_t size = SourceFileData.FileSize;
  QByteArray exactTime;
  const uint32_t dosTime = ZipDosTime(SourceFileData.TimeStamps.LastWriteTime, exactTime);
  TPerFileZip zip(FName, size, dosTime, uint16_t(SourceFileData.FileAttr), FCrypting ? FCrypting->GetKeyMode() : 0,
                  aCompress);
  zip.ExactTime = exactTime;
  int64_t start = 0;
  try {
    start = sDest->Position();
    const QByteArray header = zip.LocalHeader(0, 0, 0);
    sDest->WriteBuffer(header.constData(), header.size());
  } catch (const std::exception& e) {
    FSysErrMsg = ExceptionText(e);
    return errWrite;
  }
  int result = WriteZipData(*sSource, zip.Compress);
  if (result != 0) return result;
  try {
    const QByteArray header = zip.LocalHeader(FCrc, CTotal, UTotal);
    const int64_t end = sDest->Position();
    if (sDest->Seek(start, TSeekOrigin::soBeginning) != start) throw EWriteError("cannot seek in the zip file");
    sDest->WriteBuffer(header.constData(), header.size());
    if (sDest->Seek(end, TSeekOrigin::soBeginning) != end) throw EWriteError("cannot seek in the zip file");
    const QByteArray tail = zip.CentralAndEnd(FCrc, CTotal, UTotal, end - start);
    sDest->WriteBuffer(tail.constData(), tail.size());
  } catch (const std::exception& e) {
    FSysErrMsg = ExceptionText(e);
    return errWrite;
  }
  return 0;
}

int TGZipThread::WriteZipData(TStream& source, bool aCompress) {
  FCrc = 0;
  UTotal = 0;
  const int64_t size = source.Size() - source.Position();
  const int64_t start = sDest->Position();
  int result = 0;
  if (FCrypting && size > 0 && aCompress) {
    DoProgress(acCompress, false, -size);
    std::unique_ptr<TStream> temp;
    result = CreateTempStream(size > kEncryptMemoryLimit, QString::fromLatin1(kEncryptTmp), temp);
    if (result != 0) return result;
    result = CompressStream(source, *temp, false);
    if (result == 0 && UTotal != size) {
      CheckSysError(ReadErrorCode(source));
      result = cwRead;
    }
    if (result == 0) {
      DoProgress(acEncrypt, false, -temp->Size());
      temp->SetPosition(0);
      result = EncryptToDest(*temp, true);
    }
  } else if (FCrypting) {
    // The CRC goes into the headers of AE-1 entries, so it is kept here too.
    UTotal = size;
    DoProgress(acEncrypt, false, -size);
    TCrcReader reader(source, FCrc);
    result = EncryptToDest(reader, true, size);
  } else if (size > 0 && aCompress) {
    DoProgress(acCompress, false, -size);
    result = CompressStream(source, *sDest, true);
    if (result == 0 && UTotal != size) {
      CheckSysError(ReadErrorCode(source));
      result = cwRead;
    }
  } else {
    DoProgress(acCopy, false, -size);
    result = CopyBlocks(source, sDest.get(), true, size);
  }
  CTotal = sDest->Position() - start;
  return result;
}

int TGZipThread::VerifyZipCopy() {
  int result = OpenForVerify(DestNameXL);
  if (result != 0) return result;
  const uint32_t keptCrc = FCrc;
  const int64_t keptTotal = UTotal, keptCTotal = CTotal;
  TZipFileInfo info;
  if (!ReadZipLocalHeader(*sDest, info)) {
    result = errHeader;
  } else {
    FCrc = 0;
    UTotal = 0;
    if (FCrypting) {
      DoProgress(acVerify, false, -info.CSize);
      if (info.KeyMode != 0) FCrypting->SetKeyMode(info.KeyMode);
      switch (FCrypting->DecryptStreamEx(*sDest, nullptr, info.CSize, true, [this] { return GetUserBreak(); })) {
        case orOk: break;
        case orUserBreak: result = errUserBreak; break;
        case orError: result = cwVerify; break;
      }
    } else {
      DoProgress(acVerify, false, -info.USize);
      if (info.Method == zmDeflate)
        result = DecompressStream(*sDest, nullptr, true, info.CSize, info.USize + 1);
      else
        result = CopyBlocks(*sDest, nullptr, true, info.CSize);
      // The size too: a CRC alone can match data that was cut short.
      if (result == 0 && (FCrc != info.Crc || UTotal != info.USize)) result = cwVerify;
    }
  }
  sDest.reset();
  // The ratio and the CRC stay those of the copy.
  FCrc = keptCrc;
  UTotal = keptTotal;
  CTotal = keptCTotal;
  return result;
}
