#include "engine/compare_thread.h"

#include "engine/core/file_errors.h"
#include "engine/formats/enc_file.h"
#include "foundation/long_path.h"

namespace {
// References up to this size are compared with a decoded copy in memory.
constexpr int64_t kCompareMemoryLimit = 0x3200000;
}  // namespace

TCompareThread::TCompareThread(const QString& aVerifyName, const QString& aRefName,
                               std::shared_ptr<TEncryption> aEncryption, bool aCompress, bool aZipCompress,
                               int aBufSize, TThreadPriority aPriority)
    : TGUnZipThread(aVerifyName, aRefName, std::move(aEncryption), aBufSize, aPriority),
      FCompress(aCompress),
      FZipCompress(aZipCompress) {
  FErrFlag = aZipCompress ? opZip : aCompress ? opGunzip : FCrypting ? opDecrypt : 0;
}

void TCompareThread::Execute() {
  int result = 0;
  if (!FileExistsXL(DestNameXL))
    result = cwNotFound;
  else if (!FileExistsXL(SourceNameXL))
    result = cwNotFound2;
  if (result == 0) result = OpenReadStream(DestNameXL, sDest, cwOpen);
  if (result == 0) result = OpenReadStream(SourceNameXL, sSource, cwOpen2);
  if (result == 0) {
    if (FZipCompress)
      result = CompareZipFile(*sDest, *sSource);
    else if (FCompress)
      result = CompareGzFile(*sDest, *sSource);
    else if (FCrypting)
      result = CompareEncFile(*sDest, *sSource);
    else
      result = CompareStreams(*sDest, *sSource, true);
  }
  ReleaseStreams();
  FinishThread(result);
}

int TCompareThread::CreateStagingStream(TStream& reference, const QString& baseName,
                                        std::unique_ptr<TCappedStream>& temp) {
  const int64_t size = reference.Size();
  std::unique_ptr<TStream> inner;
  int result = CreateTempStream(size > kCompareMemoryLimit, baseName, inner);
  if (result == 0) temp = std::make_unique<TCappedStream>(std::move(inner), size);
  return result;
}

int TCompareThread::CompareZipFile(TStream& reference, TStream& copy) {
  std::unique_ptr<TCappedStream> temp;
  int result = CreateStagingStream(reference, QStringLiteral("unzip.tmp"), temp);
  if (result == 0) result = ExtractSingleZip(copy, *temp);
  if (temp && temp->Exceeded()) return cwSizeMismatch;
  if (result == 0) {
    DoProgress(acVerify, false, -temp->Size());
    result = CompareStreams(reference, *temp, false);
  }
  return result;
}

int TCompareThread::CompareGzFile(TStream& reference, TStream& copy) {
  int keyMode = -1;
  int64_t cSize = 0, uSize = 0;
  int result = ReadGzSizes(copy, keyMode, cSize, uSize);
  std::unique_ptr<TCappedStream> temp;
  if (result == 0) result = CreateStagingStream(reference, QStringLiteral("gzip.tmp"), temp);
  if (result != 0) return result;
  // The header says whether the body is encrypted.
  if (keyMode >= 0) {
    if (!FCrypting) return cwDecrypt;
    DoProgress(acDecrypt, false, -copy.Size());
    FCrypting->SetKeyMode(keyMode);
    // The decrypted body is no larger than the copy, whatever the reference.
    std::unique_ptr<TStream> decrypted;
    result = CreateTempStream(copy.Size() > kCompareMemoryLimit, QStringLiteral("encrypt.tmp"), decrypted);
    if (result != 0) return result;
    const int64_t length = copy.Size() - copy.Position() - 8;
    if ((result = DecryptProbed(copy, *decrypted, length, true)) != 0) return result;
    DoProgress(acUnCompress, false, -length);
    decrypted->SetPosition(0);
    result = DecompressStream(*decrypted, temp.get(), false, decrypted->Size());
  } else {
    DoProgress(acUnCompress, false, -uSize);
    result = GUnZipMembers(copy, temp.get(), true, uSize);
  }
  if (temp->Exceeded()) return cwSizeMismatch;
  if (result == 0) {
    DoProgress(acVerify, false, -temp->Size());
    result = CompareStreams(reference, *temp, false);
  }
  return result;
}

int TCompareThread::CompareEncFile(TStream& reference, TStream& copy) {
  std::unique_ptr<TCappedStream> temp;
  int result = CreateStagingStream(reference, QStringLiteral("encrypt.tmp"), temp);
  if (result != 0) return result;
  DoProgress(acDecrypt, false, -copy.Size());
  result = SkipEncHeader(copy, FCrypting.get());
  if (result != 0) return result;
  result = DecryptProbed(copy, *temp, copy.Size() - copy.Position(), true);
  if (temp->Exceeded()) return cwSizeMismatch;
  if (result != 0) return result;
  DoProgress(acVerify, false, -temp->Size());
  return CompareStreams(reference, *temp, false);
}
