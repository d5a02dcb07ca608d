// TWriteFtpThread: uploads one file, processed on the way, and reads it back.
#include <algorithm>
#include <memory>

#include "engine/borrowed_stream.h"
#include "engine/compare_stream.h"
#include "engine/core/file_errors.h"
#include "engine/formats/enc_file.h"
#include "engine/net/ftp_copy_threads.h"
#include "engine/core/run_host.h"

namespace {
// Above these sizes intermediate data goes to a temporary file.
constexpr int64_t kProcessMemoryLimit = 52428800;  // the whole source or upload
constexpr int kResultConnect = int(sevError) | errFtpConnect;

void PauseAfterCancel() { RunHost::current().sleepMs(1000); }
}  // namespace

TWriteFtpThread::TWriteFtpThread(TExtFtp& aFtp, const QString& aSourceName, const QString& aDestDir,
                                 const QString& aDestName, std::shared_ptr<TEncryption> aEncryption,
                                 TCopyOptions aOptions, int aBufSize, TThreadPriority aPriority)
    : TGZipThread(aSourceName, aDestName, std::move(aEncryption), aBufSize, aPriority),
      FFtp(aFtp),
      FZipCompress(aOptions.Has(coZipCompress)),
      FDestDir(aDestDir) {
  FCompress = aOptions.Has(coCompress);
  FVerify = aOptions.Has(coVerify);
  FErrFlag = FZipCompress ? opZip : FCompress ? opGzip : FCrypting ? opEncrypt : opCopy;
  SetTempDir(FFtp.TempDir());
  FFtp.OnWork = [this](TWorkMode mode, int64_t count) {
    DoProgress(mode == TWorkMode::Write ? acFtpWrite : acFtpRead, true, count);
  };
}

TWriteFtpThread::~TWriteFtpThread() { FFtp.OnWork = nullptr; }

void TWriteFtpThread::CancelThread() {
  FUserBreak = true;
  // Only the abort flag may be touched while the worker drives the client.
  FFtp.AbortTransfer();
  // A paused worker never ends: it goes on once it sees the cancel.
  SetPaused(false);
  RunHost& host = RunHost::current();
  host.sleepMs(200);
  while (!Done()) {
    host.sleepMs(10);
    host.pump();
  }
}

void TWriteFtpThread::AbortThread() {
  FUserBreak = true;
  FInterrupted = true;
  FFtp.InterruptTransfer();
  WaitUntilEnded();
}

void TWriteFtpThread::Execute() {
  int result = OpenSource();
  if (result == 0) result = FZipCompress ? UploadZip() : UploadProcessed();
  ReleaseStreams();
  FinishThread(result);
}

int TWriteFtpThread::Upload(TStream& data, bool reconnect) {
  DoProgress(acFtpWrite, false, -data.Size());
  data.SetPosition(0);
  // Compressing and encrypting may take longer than the server waits.
  if (FInterrupted) return errUserBreak;
  int result = reconnect && !FFtp.ReConnect(FDestDir, true, true) ? kResultConnect : FFtp.Flush(data, DestName, false);
  FFileSize = data.Size();
  if (GetUserBreak()) {
    if (!FInterrupted) PauseAfterCancel();
    result = errUserBreak;
  }
  return result;
}

int TWriteFtpThread::UploadZip() {
  const int64_t size = SourceFileData.FileSize;
  int result = CreateTempStream(size > kProcessMemoryLimit, QStringLiteral("zip.tmp"), sDest);
  if (result == 0) result = ZipCopy(FCompress);
  if (result == 0) {
    result = Upload(*sDest, false);
    FFileSize = size;
  }
  return result;
}

int TWriteFtpThread::UploadProcessed() {
  const int64_t size = SourceFileData.FileSize;
  const uint32_t unixTime = HeaderUnixTime(SourceFileData.TimeStamps.LastWriteTime);
  const int keyMode = FCrypting ? FCrypting->GetKeyMode() : -1;
  const bool large = size > kProcessMemoryLimit;
  int result = 0;
  if (FCompress) {
    DoProgress(acCompress, false, -size);
    result = CreateTempStream(large, QStringLiteral("gzip.tmp"), sDest);
    if (result == 0) result = WriteGzHeader(*sDest, FName, unixTime, keyMode);
    const int64_t start = result == 0 ? sDest->Position() : 0;
    std::unique_ptr<TStream> body;
    if (result == 0 && FCrypting) result = CreateTempStream(large, QStringLiteral("encrypt.tmp"), body);
    if (result == 0) result = CompressStream(*sSource, body ? *body : *sDest, false);
    // The source changed while it was read.
    if (result == 0 && UTotal != size) result = cwRead;
    if (result == 0 && body) {
      DoProgress(acEncrypt, false, -body->Size());
      body->SetPosition(0);
      result = EncryptToDest(*body, false);
    }
    body.reset();
    if (result == 0) {
      CTotal = sDest->Position() - start;
      result = WriteGzTrailer(*sDest, FCrypting ? 0 : FCrc);
    }
  } else if (FCrypting) {
    DoProgress(acEncrypt, false, -size);
    result = CreateTempStream(large, QStringLiteral("encrypt.tmp"), sDest);
    if (result == 0) {
      const QByteArray header = EncHeaderBytes(keyMode, unixTime, uint16_t(SourceFileData.FileAttr));
      try {
        sDest->WriteBuffer(header.constData(), header.size());
      } catch (const std::exception& e) {
        result = WriteErrorCode(e);
      }
    }
    if (result == 0) result = EncryptToDest(*sSource, false, size);
  } else {
    TStreamProbe in(*sSource);
    result = Upload(in, false);
    // Flush took away the part that reached the server.
    if (result != 0 && in.ReadFailed) result = ProbedFailure(in, nullptr, result);
    if (result == 0 && FVerify) result = VerifyUpload(*sSource);
    return result;
  }
  if (result == 0) result = Upload(*sDest, true);
  if (result == 0 && FVerify) result = VerifyUpload(*sDest);
  return result;
}

int TWriteFtpThread::VerifyUpload(TStream& data) {
  DoProgress(acVerify, false, -data.Size());
  // Compared while it arrives and ended one byte past the upload: what the
  // server sends back takes neither memory nor disk.
  TCompareStream copy(data);
  DoProgress(acFtpRead, false, -data.Size());
  return CompareDownloadResult(copy, FFtp.Fill(DestName, copy));
}
