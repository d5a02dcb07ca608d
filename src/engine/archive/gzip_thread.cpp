#include "engine/archive/gzip_thread.h"

#include <algorithm>

#include "engine/core/file_errors.h"
#include "engine/formats/le_bytes.h"
#include "engine/formats/gzip_header.h"
#include "foundation/file_time.h"
#include "foundation/path_utils.h"
#include "platform/win_errors.h"

namespace {
// Above this source size the deflate data of an encrypted file goes to a
// temporary file instead of memory.
constexpr int64_t kEncryptMemoryLimit = 0x3200000;
// On restore, gzip files up to this size are decrypted in memory.
constexpr int64_t kDecryptMemoryLimit = 0x100000;
const QString kEncryptTmp = QStringLiteral("encrypt.tmp");

}  // namespace

// TGZipThread

TGZipThread::TGZipThread(const QString& aSourceName, const QString& aDestName,
                         std::shared_ptr<TEncryption> aEncryption, int aBufSize, TThreadPriority aPriority)
    : TCopyThread(aSourceName, aDestName, aBufSize, aPriority), FName(ExtractFileName(aSourceName)) {
  FCompress = true;
  SetCrypting(std::move(aEncryption));
  FErrFlag = opGzip;
}

void TGZipThread::Execute() { FinishThread(GZipCopy()); }

int TGZipThread::WriteGzHeader(TStream& dest, const QString& name, uint32_t unixTime, int keyMode) {
  const QByteArray header = BuildGzHeader(name, unixTime, keyMode);
  try {
    if (dest.Write(header.constData(), header.size()) < header.size()) return cwDiskFull;
  } catch (const std::exception& e) {
    return WriteErrorCode(e);
  }
  return 0;
}

int TGZipThread::WriteGzTrailer(TStream& dest, uint32_t crc) {
  QByteArray trailer, sizes;
  PutLe32(trailer, crc);
  PutLe32(trailer, uint32_t(UTotal));
  PutLe64(sizes, uint64_t(CTotal));
  PutLe64(sizes, uint64_t(UTotal));
  try {
    if (dest.Write(trailer.constData(), trailer.size()) < trailer.size()) return cwDiskFull;
    if (dest.Seek(kGzSizesOffset, TSeekOrigin::soBeginning) != kGzSizesOffset) return cwWrite;
    if (dest.Write(sizes.constData(), sizes.size()) < sizes.size()) return cwWrite;
  } catch (const std::exception& e) {
    return WriteErrorCode(e);
  }
  return 0;
}

int TGZipThread::GZipCopy() {
  int result = OpenFiles();
  if (result != 0) {
    ReleaseStreams();
    return result;
  }
  const bool encrypting = FCrypting != nullptr;
  const int64_t size = SourceFileData.FileSize;
  result = WriteGzHeader(*sDest, FName, HeaderUnixTime(SourceFileData.TimeStamps.LastWriteTime),
                         encrypting ? FCrypting->GetKeyMode() : -1);
  const int64_t start = sDest->Position();
  std::unique_ptr<TStream> temp;
  if (result == 0 && encrypting) result = CreateTempStream(size > kEncryptMemoryLimit, kEncryptTmp, temp);
  if (result == 0) {
    DoProgress(acCompress, false, -size);
    result = CompressStream(*sSource, temp ? *temp : *sDest, !encrypting);
  }
  // The file changed while it was read: a backup keeps what was read (the
  // trailer holds its size) and reports the change when it completes.
  if (result == 0 && UTotal != size && !(FBackupCopy && SourceChanged())) result = cwRead;
  if (result == 0 && encrypting) {
    DoProgress(acEncrypt, false, -temp->Size());
    temp->SetPosition(0);
    result = EncryptToDest(*temp, true);
  }
  if (result == 0) {
    CTotal = sDest->Position() - start;
    result = WriteGzTrailer(*sDest, encrypting ? 0 : FCrc);
  }
  temp.reset();  // a temporary file goes with it
  if (result != 0)
    ReleaseStreams();
  else
    result = CompleteDestFromSource(FCopyStorage, FCopyAltStreams, FCopyAcl);
  return result;
}

int TGZipThread::VerifyGZipCopy() {
  int result = OpenForVerify(DestNameXL);
  if (result != 0) return result;
  const uint32_t keptCrc = FCrc;
  const int64_t keptTotal = UTotal;
  QString name;
  uint32_t unixTime;
  int keyMode = -1;
  int64_t cSize = 0, uSize = 0;
  result = ReadGzHeader(*sDest, name, unixTime, keyMode, cSize, uSize);
  FCrc = 0;
  UTotal = 0;
  if (result == 0 && keyMode < 0) {
    DoProgress(acVerify, false, -uSize);
    result = DecompressGzBody(*sDest, nullptr, true);
    if (result == 0 && (FCrc != keptCrc || UTotal != keptTotal)) result = cwVerify;
  } else if (result == 0) {
    if (!FCrypting) {
      result = cwVerify;
    } else {
      DoProgress(acVerify, false, -cSize);
      FCrypting->SetKeyMode(keyMode);
      switch (FCrypting->DecryptStreamEx(*sDest, nullptr, cSize, true, [this] { return GetUserBreak(); })) {
        case orOk: break;
        case orUserBreak: result = errUserBreak; break;
        case orError: result = cwVerify; break;
      }
    }
  }
  sDest.reset();
  // The ratio and the CRC stay those of the copy.
  FCrc = keptCrc;
  UTotal = keptTotal;
  return result;
}

// TGUnZipThread

TGUnZipThread::TGUnZipThread(const QString& aSourceName, const QString& aDestName,
                             std::shared_ptr<TEncryption> aEncryption, int aBufSize, TThreadPriority aPriority)
    : TCopyThread(aSourceName, aDestName, aBufSize, aPriority) {
  SetCrypting(std::move(aEncryption));
  FErrFlag = opGunzip;
}

void TGUnZipThread::Execute() { FinishThread(GUnZipCopy()); }

int TGUnZipThread::ReadGzHeaderEx(TStream& source, QString& name, uint32_t& unixTime, int& keyMode, int64_t& cSize,
                                  int64_t& uSize) {
  return ReadGzHeader(source, name, unixTime, keyMode, cSize, uSize);
}

int TGUnZipThread::ReadGzSizes(TStream& source, int& keyMode, int64_t& cSize, int64_t& uSize) {
  QString name;
  uint32_t unixTime;
  return ReadGzHeader(source, name, unixTime, keyMode, cSize, uSize);
}

int TGUnZipThread::CheckGzTrailer(TStream& source, int64_t memberSize) {
  uint8_t trailer[8];
  try {
    source.ReadBuffer(trailer, sizeof trailer);
  } catch (const std::exception& e) {
    FSysErrMsg = ExceptionText(e);
    return cwRead;
  }
  if (GetLe32(trailer) != FCrc || GetLe32(trailer + 4) != uint32_t(memberSize)) return cwCorrupt;
  return 0;
}

int TGUnZipThread::GUnZipMembers(TStream& source, TStream* dest, bool speedLimit, int64_t uSize) {
  int64_t firstSize = -1, memberSize = 0;
  for (;;) {
    FCrc = 0;
    const int64_t before = UTotal;
    if (int result = DecompressGzBody(source, dest, speedLimit)) return result;
    memberSize = UTotal - before;
    if (firstSize < 0) firstSize = memberSize;
    if (int result = CheckGzTrailer(source, memberSize)) return result;
    if (source.Position() >= source.Size()) break;
    QString name;
    uint32_t unixTime;
    int keyMode = -1;
    int64_t cSize = 0, size = 0;
    if (ReadGzHeader(source, name, unixTime, keyMode, cSize, size) != 0 || keyMode >= 0) return cwCorrupt;
  }
  if (uSize != firstSize && uSize != int64_t(uint32_t(memberSize))) return cwCorrupt;
  return 0;
}

int TGUnZipThread::GUnZipCopy() {
  if (int result = OpenSource()) return result;
  QString name;
  uint32_t unixTime = 0;
  int keyMode = -1;
  int64_t cSize = 0, uSize = 0;
  int result = ReadGzHeaderEx(*sSource, name, unixTime, keyMode, cSize, uSize);
  if (result == 0) result = CreateDest();
  if (result == 0 && keyMode >= 0 && !FCrypting) result = cwDecrypt;
  if (result == 0 && keyMode < 0) {
    DoProgress(acUnCompress, false, -uSize);
    const int64_t bodyStart = sSource->Position();
    result = GUnZipMembers(*sSource, sDest.get(), true, uSize);
    CTotal = sSource->Position() - bodyStart;
  } else if (result == 0) {
    const int64_t fileSize = sSource->Size();
    DoProgress(acDecrypt, false, -fileSize);
    FCrypting->SetKeyMode(keyMode);
    std::unique_ptr<TStream> temp;
    result = CreateTempStream(fileSize > kDecryptMemoryLimit, kEncryptTmp, temp);
    if (result == 0) {
      cSize = fileSize - sSource->Position() - 8;
      CTotal = cSize;
      // The data reaches the destination only once its authentication code matched.
      result = DecryptProbed(*sSource, *temp, cSize, true);
    }
    if (result == 0) {
      DoProgress(acUnCompress, false, -cSize);
      temp->SetPosition(0);
      result = DecompressStream(*temp, sDest.get(), false, temp->Size());
      // The trailer's CRC is 0 here; the size of the header is the check.
      if (result == 0 && UTotal != uSize) result = cwCorrupt;
    }
  }
  if (result != 0) {
    ReleaseStreams();
    return result;
  }
  TFileTimestamps timeStamps = SourceFileData.TimeStamps;
  if (unixTime != 0) UnixTimeToFileTime(unixTime, timeStamps.LastWriteTime);
  return CompleteDest(false, false, SourceFileData.FileAttr, timeStamps, FCopyAcl);
}
