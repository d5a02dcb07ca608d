#include "engine/unzip_thread.h"

#include <algorithm>
#include <utility>

#include "engine/borrowed_stream.h"
#include "engine/core/file_errors.h"
#include "engine/formats/aes_stream.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/zip_records.h"
#include "foundation/file_time.h"
#include "foundation/translation.h"

namespace {
// Encrypted entries up to this compressed size are decrypted in memory.
constexpr int64_t kDecryptMemoryLimit = 0x100000;
const QString kEncryptTmp = QStringLiteral("encrypt.tmp");
}  // namespace

int TCopyThread::ExtractSingleZipEx(TStream& source, TStream& dest, uint32_t& unixTime) {
  TZipFileInfo info;
  TStreamProbe probe(source);
  if (!ReadZipLocalHeader(probe, info)) {
    // A disk that fails is no damaged header.
    if (!probe.ReadFailed) return errHeader;
    CheckSysError(ReadErrorCode(source));
    return cwRead;
  }
  unixTime = uint32_t(DosTimeToUnixTime(int(info.TimeStamp)));
  return ExtractZipEntry(source, dest, info);
}

int TCopyThread::ExtractZipEntry(TStream& source, TStream& dest, const TZipFileInfo& info) {
  if (info.Flag & zfEncrypted) {
    if (!FCrypting) return cwDecrypt;
    if (info.KeyMode != 0) FCrypting->SetKeyMode(info.KeyMode);
    // A file of our own gets its name only after the authentication code
    // matched (FinishDest), so the data may go there as it is decrypted.
    if (FDestOnlyCompares || (&dest == sDest.get() && FDestFile.Handle() >= 0))
      return ExtractEncryptedEntry(source, dest, info);
    DoProgress(acDecrypt, false, -info.CSize);
    std::unique_ptr<TStream> temp;
    if (int result = CreateTempStream(info.CSize > kDecryptMemoryLimit, kEncryptTmp, temp)) return result;
    // The data reaches the destination only once its authentication code matched.
    if (int result = DecryptProbed(source, *temp, info.CSize, true)) return result;
    // Our writers deflate every non-empty encrypted entry; other programs
    // store what does not shrink. The authentication code stands for the
    // CRC, so none is computed.
    DoProgress(acUnCompress, false, -temp->Size());
    temp->SetPosition(0);
    const int64_t before = UTotal;
    const bool noCrc = std::exchange(FNoCrc, true);
    const int result = info.AesMethod == zmStored
                           ? CopyBlocks(*temp, &dest, false, std::min(temp->Size(), info.USize + 1))
                           : DecompressStream(*temp, &dest, false, temp->Size(), info.USize + 1);
    FNoCrc = noCrc;
    return result == 0 ? SizeCheck(UTotal - before, info.USize) : result;
  }
  DoProgress(acUnCompress, false, -info.USize);
  FCrc = 0;
  const int64_t before = UTotal;
  // Writing stops one byte past the declared size, whatever the data holds.
  int result = info.Method == zmDeflate ? DecompressStream(source, &dest, true, info.CSize, info.USize + 1)
                                        : CopyBlocks(source, &dest, true, std::min(info.CSize, info.USize + 1));
  // The size too: a CRC alone can match data that was cut short.
  if (result == 0 && FCrc != info.Crc) result = cwRead;
  return result == 0 ? SizeCheck(UTotal - before, info.USize) : result;
}

int TCopyThread::ExtractEncryptedEntry(TStream& source, TStream& dest, const TZipFileInfo& info) {
  TStreamProbe in(source);
  const int64_t body = info.CSize - FCrypting->GetHeaderSize() - FCrypting->GetTrailerSize();
  if (body < 0 || !FCrypting->ReadHeader(in)) return ProbedFailure(in, nullptr, cwDecrypt);
  TAesReadStream plain(*FCrypting, in, body);
  DoProgress(acUnCompress, false, -info.USize);
  const int64_t before = UTotal;
  // The authentication code stands for the CRC.
  const bool noCrc = std::exchange(FNoCrc, true);
  int result = info.AesMethod == zmStored ? CopyBlocks(plain, &dest, true, std::min(body, info.USize + 1))
                                          : DecompressStream(plain, &dest, true, body, info.USize + 1);
  FNoCrc = noCrc;
  if (in.ReadFailed) return ProbedFailure(in, nullptr, cwRead);
  if (result != 0 && result != cwRead) return result;  // cancelled, or the destination failed
  // Changed data is a decryption failure, also where inflating met it first.
  const bool authentic = plain.Finish();
  if (in.ReadFailed) return ProbedFailure(in, nullptr, cwRead);
  if (!authentic) {
    FSysErrMsg.clear();
    return cwDecrypt;
  }
  return result == 0 ? SizeCheck(UTotal - before, info.USize) : result;
}

int TCopyThread::SizeCheck(int64_t written, int64_t declared) {
  if (written == declared) return 0;
  FSysErrMsg = written > declared ? Tr("The data is longer than the %1 bytes its entry declares").arg(declared)
                                  : Tr("The data is shorter than the %1 bytes its entry declares").arg(declared);
  return cwRead;
}

int TCopyThread::ExtractSingleZip(TStream& source, TStream& dest) {
  uint32_t unixTime;
  return ExtractSingleZipEx(source, dest, unixTime);
}

TUnZipThread::TUnZipThread(const QString& aSourceName, const QString& aDestName,
                           std::shared_ptr<TEncryption> aEncryption, int aBufSize, TThreadPriority aPriority)
    : TCopyThread(aSourceName, aDestName, aBufSize, aPriority) {
  SetCrypting(std::move(aEncryption));
  FErrFlag = opGunzip;
}

void TUnZipThread::Execute() { FinishThread(UnZipCopy()); }

int TUnZipThread::UnZipCopy() {
  int result = OpenSource();
  if (result == 0) result = CreateDest();
  if (result == 0) result = ExtractSingleZip(*sSource, *sDest);
  if (result != 0) {
    ReleaseStreams();
    return result;
  }
  return CompleteDestFromSource(false, false, FCopyAcl);
}
