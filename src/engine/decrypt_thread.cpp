#include "engine/decrypt_thread.h"

#include "engine/core/file_errors.h"
#include "engine/formats/enc_file.h"

TDecryptThread::TDecryptThread(const QString& aSourceName, const QString& aDestName,
                               std::shared_ptr<TEncryption> aEncryption, int aBufSize, TThreadPriority aPriority)
    : TCopyThread(aSourceName, aDestName, aBufSize, aPriority) {
  FErrFlag = aEncryption ? opDecrypt : opCopy;
  SetCrypting(std::move(aEncryption));
}

void TDecryptThread::Execute() { FinishThread(FCrypting ? DecryptCopy() : PlainCopy()); }

int TDecryptThread::DecryptCopy() {
  int result = OpenFiles();
  TEncHeader header;
  if (result == 0) {
    DoProgress(acDecrypt, true, -SourceFileData.FileSize);
    result = ReadEncHeader(*sSource, header, FCrypting.get());
  }
  if (result == 0) {
    const int64_t length = sSource->Size() - sSource->Position();
    result = DecryptProbed(*sSource, *sDest, length, true);
  }
  if (result != 0) {
    ReleaseStreams();
    return result;
  }
  TFileTimestamps timeStamps = SourceFileData.TimeStamps;
  if (header.Time != 0) UnixTimeToFileTime(header.Time, timeStamps.LastWriteTime);
  const uint32_t attr = header.Attr != 0xFFFF ? header.Attr : SourceFileData.FileAttr;
  return CompleteDest(false, FCopyAltStreams, attr, timeStamps, FCopyAcl);
}
