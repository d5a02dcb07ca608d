// TReadFtpThread and TCompareFtpThread: download one server file, unpack it,
// and write it to a local file or compare it with one.

#include <memory>

#include "engine/borrowed_stream.h"
#include "engine/capped_stream.h"
#include "engine/compare_stream.h"
#include "engine/core/file_errors.h"
#include "engine/core/run_host.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/enc_file.h"
#include "engine/formats/zip_records.h"
#include "engine/net/ftp_copy_threads.h"
#include "foundation/ext_file_stream.h"
#include "foundation/long_path.h"
#include "foundation/translation.h"

namespace {
// Above these sizes downloaded and unpacked data goes to a temporary file.
constexpr int64_t kArchiveMemoryLimit = 1048576;  // gzip files and zips, unpacked comparison data
constexpr int64_t kEncMemoryLimit = 52428800;  // encrypted single files, plain comparison data

void PauseAfterCancel() { RunHost::current().sleepMs(1000); }
}  // namespace

TReadFtpThread::TReadFtpThread(TExtFtp& aFtp, const QString& aSourceName, const QString& aDestName,
                               int64_t aFileSize, std::shared_ptr<TEncryption> aEncryption, bool aCompress,
                               bool aZipCompress, int aBufSize, TThreadPriority aPriority)
    : TGUnZipThread(aSourceName, aDestName, std::move(aEncryption), aBufSize, aPriority),
      FFtp(aFtp),
      FZipCompress(aZipCompress),
      FFileSize(aFileSize) {
  FCompress = aCompress;
  FErrFlag = aZipCompress ? opZip : aCompress ? opGunzip : opCopy;
  // An existing local file is replaced only by a complete new one; the
  // caller sets its time from ModTime.
  FOverwrite = true;
  FCopyTimeStamp = false;
  FCopyAttr = false;
  SetTempDir(FFtp.TempDir());
  // The handler holds a pointer to this object, so the destructor takes it out of the client
  // again; a later transfer would otherwise call into a destroyed thread.
  FFtp.OnWork = [this](TWorkMode mode, int64_t count) {
    if (mode == TWorkMode::Read) DoProgress(acFtpRead, true, count);
  };
}

TReadFtpThread::~TReadFtpThread() { FFtp.OnWork = nullptr; }

// The break flag goes up before the transfer is aborted, so a worker that fails through the abort
// already finds the cancel. The caller then waits until the worker is done, pumping the host in
// between.
void TReadFtpThread::CancelThread() {
  FUserBreak = true;
  FFtp.AbortTransfer();
  // A paused worker never ends: it goes on once it sees the cancel.
  SetPaused(false);
  RunHost& host = RunHost::current();
  while (!Done()) {
    host.sleepMs(10);
    host.pump();
  }
}

void TReadFtpThread::AbortThread() {
  FUserBreak = true;
  // Set before the connection is cut, since the worker tests it to skip the one-second pause that
  // follows a plain cancel.
  FInterrupted = true;
  FFtp.InterruptTransfer();
  WaitUntilEnded();
}

// A size the caller gave, zero included, is kept. A value still negative afterwards means unknown:
// Download then uses disk, and Receive neither caps nor checks the count.
void TReadFtpThread::AskSize() {
  if (FFileSize < 0) FFileSize = FFtp.ServerFileSize(SourceName, FSourceKind);
}

int TReadFtpThread::Download(int64_t limit, const QString& baseName, std::unique_ptr<TStream>& copy) {
  DoProgress(acFtpRead, false, -FFileSize);
  // Of unknown size, it goes to disk: the server must not decide how much memory it takes.
  int result = CreateTempStream(FFileSize < 0 || FFileSize > limit, baseName, copy);
  if (result == 0) result = Receive(*copy);
  if (result == 0) copy->SetPosition(0);
  return result;
}

int TReadFtpThread::Receive(TStream& dest) {
  if (FFileSize < 0) return FFtp.Fill(SourceName, dest, FSourceKind);
  // A byte beyond the known size ends the transfer: the file differs.
  const int64_t start = dest.Position();
  // Subtracting first keeps the sum from overflowing: at position 1 a size of INT64_MAX gives a
  // cap of INT64_MAX, while at position 0 a size of 500 gives 500.
  const int64_t cap = FFileSize > INT64_MAX - start ? INT64_MAX : start + FFileSize;
  TCappedStream capped(std::make_unique<TBorrowedStream>(dest), cap);
  const int result = FFtp.Fill(SourceName, capped, FSourceKind);
  // Asked before result, so that an overrun is reported as such whatever code Fill returned for
  // it.
  if (capped.Exceeded()) {
    FSysErrMsg = Tr("Received more than %1 bytes").arg(FFileSize);
    return int(sevError) | errFtpRead;
  }
  return result == 0 ? CheckReceived(dest.Size()) : result;
}

int TReadFtpThread::CheckReceived(int64_t received) {
  // A server that ends the transfer early may still report success.
  if (FFileSize < 0 || received == FFileSize) return 0;
  FSysErrMsg = Tr("Received %1 of %2 bytes").arg(received).arg(FFileSize);
  return int(sevError) | errFtpRead;
}

// With a destination, DecryptProbed does the work and its code passes through. Without one, the
// three outcomes of DecryptStreamEx are mapped here; an error leaves the switch and becomes
// cwDecrypt.
int TReadFtpThread::Decrypt(TStream& source, TStream* dest, int64_t length, bool speedLimit) {
  if (dest) return DecryptProbed(source, *dest, length, speedLimit);
  switch (FCrypting->DecryptStreamEx(source, dest, length, speedLimit, [this] { return GetUserBreak(); })) {
    case orOk: return 0;
    case orUserBreak: return errUserBreak;
    case orError: break;
  }
  return cwDecrypt;
}

// A negative key mode means gzip data that is not encrypted, unpacked straight into dest.
// Otherwise the data is decrypted into a temporary stream and inflated from there, since
// encryption was applied after compression.
int TReadFtpThread::UnpackGz(TStream& source, TStream& dest, int keyMode, int64_t uSize, bool plainOnDisk) {
  if (keyMode < 0) {
    DoProgress(acUnCompress, false, -uSize);
    return GUnZipMembers(source, &dest, false, uSize);
  }
  // The header names a key mode: only the password can open it.
  if (!FCrypting) return cwDecrypt;
  // The encrypted part ends before the 8-byte gzip trailer: with 1000 bytes and the position at
  // 30, 962 are left to decrypt.
  const int64_t cSize = source.Size() - source.Position() - 8;
  DoProgress(acDecrypt, false, -source.Size());
  FCrypting->SetKeyMode(keyMode);
  std::unique_ptr<TStream> plain;
  int result = CreateTempStream(plainOnDisk, QStringLiteral("encrypt.tmp"), plain);
  if (result != 0) return result;
  if (int code = Decrypt(source, plain.get(), cSize, false)) return code;
  DoProgress(acUnCompress, false, -uSize);
  plain->SetPosition(0);
  result = DecompressStream(*plain, &dest, false, plain->Size());
  // TWriteFtpThread stores 0 instead of the CRC in the trailer of an encrypted file, so the
  // unpacked length is what gets compared here.
  if (result == 0 && UTotal != uSize) result = cwCorrupt;
  return result;
}

// Zip, gzip and encrypted files are downloaded whole and then unpacked or decrypted into sDest; a
// plain file goes into it directly. The steps test result first, so a failure skips the remaining
// work and reaches FinishThread, and CompleteDest runs only on success.
void TReadFtpThread::Execute() {
  int result = DestName.isEmpty() ? cwCreate : CreateDest();
  if (result == 0) AskSize();
  std::unique_ptr<TStream> copy;
  if (result == 0 && (FCompress || FZipCompress)) {
    result = Download(kArchiveMemoryLimit, QStringLiteral("gzip.tmp"), copy);
    if (result == 0 && FZipCompress) {
      result = ExtractSingleZipEx(*copy, *sDest, FModTime);
    } else if (result == 0) {
      QString name;
      int keyMode = -1;
      int64_t cSize = 0, uSize = 0;
      result = ReadGzHeaderEx(*copy, name, FModTime, keyMode, cSize, uSize);
      if (result == 0) result = UnpackGz(*copy, *sDest, keyMode, uSize, copy->Size() > kArchiveMemoryLimit);
    }
  } else if (result == 0 && FCrypting) {
    result = Download(kEncMemoryLimit, QStringLiteral("encrypt.tmp"), copy);
    TEncHeader header;
    if (result == 0) {
      DoProgress(acDecrypt, false, -copy->Size());
      result = ReadEncHeader(*copy, header, FCrypting.get());
    }
    if (result == 0) {
      result = Decrypt(*copy, sDest.get(), copy->Size() - copy->Position(), true);
    }
    if (result == 0 && header.Time != 0) FModTime = header.Time;
    if (result == 0 && GetUserBreak()) result = errUserBreak;
  } else if (result == 0) {
    DoProgress(acFtpRead, false, -FFileSize);
    result = Receive(*sDest);
    // A break replaces whatever Receive returned, so a transfer that failed through the cancel
    // counts as cancelled, not as a read error.
    if (GetUserBreak()) {
      if (!FInterrupted) PauseAfterCancel();
      result = errUserBreak;
    }
  }
  copy.reset();
  if (result == 0)
    result = CompleteDest(false, false, 0, TFileTimestamps(), false);
  FinishThread(result);
}

void TCompareFtpThread::Execute() {
  int result = 0;
  // Looked for first so that an absent file gives cwNotFound; one that exists but cannot be opened
  // gives cwCreate with the exception's text.
  if (!FileExistsXL(DestNameXL)) {
    result = cwNotFound;
  } else {
    try {
      sSource = std::make_unique<TExtFileStream>(DestNameXL, fmOpenRead | fmShareDenyNone);
    } catch (const std::exception& e) {
      FSysErrMsg = ExceptionText(e);
      result = cwCreate;
    }
  }
  if (result == 0) result = CompareDownload();
  FinishThread(result);
}

// Uses the download and unpacking steps of TReadFtpThread, but their output goes to a capped
// temporary stream that is then compared with sSource. The local file is only read.
int TCompareFtpThread::CompareDownload() {
  std::unique_ptr<TStream> copy;
  // What is unpacked or downloaded to compare stops at the local file's size:
  // a larger copy differs, and must not fill memory or disk first.
  std::unique_ptr<TCappedStream> target;
  const int64_t refSize = sSource->Size();
  auto createTarget = [&](int64_t memoryLimit, const QString& baseName) {
    std::unique_ptr<TStream> inner;
    const int code = CreateTempStream(refSize > memoryLimit, baseName, inner);
    // Made only when the inner stream exists, so target stays null after a failure; the test at
    // the end relies on that.
    if (code == 0) target = std::make_unique<TCappedStream>(std::move(inner), refSize);
    return code;
  };
  int result = 0;
  if (FCompress || FZipCompress) {
    result = Download(kArchiveMemoryLimit, QStringLiteral("gzip.tmp"), copy);
    if (result == 0 && FZipCompress) {
      result = createTarget(kArchiveMemoryLimit, QStringLiteral("unzip.tmp"));
      uint32_t unixTime = 0;
      if (result == 0) result = ExtractSingleZipEx(*copy, *target, unixTime);
    } else if (result == 0) {
      int keyMode = -1;
      int64_t cSize = 0, uSize = 0;
      result = ReadGzSizes(*copy, keyMode, cSize, uSize);
      if (result == 0) result = createTarget(kArchiveMemoryLimit, QStringLiteral("unzip.tmp"));
      if (result == 0) result = UnpackGz(*copy, *target, keyMode, uSize, copy->Size() > kArchiveMemoryLimit);
    }
  } else if (!FCrypting) {
    // Compared while it arrives, in no copy of its own.
    DoProgress(acFtpRead, false, -FFileSize);
    TCompareStream match(*sSource);
    result = CompareDownloadResult(match, FFtp.Fill(SourceName, match, FSourceKind));
    if (result == 0 && GetUserBreak()) {
      if (!FInterrupted) PauseAfterCancel();
      result = errUserBreak;
    }
    // This way fills no target, so it must not reach the CompareStreams call below, which
    // dereferences it.
    return result;
  } else {
    result = createTarget(kEncMemoryLimit, QStringLiteral("compare.tmp"));
    if (result == 0) result = Download(kEncMemoryLimit, QStringLiteral("encrypt.tmp"), copy);
    if (result == 0) {
      DoProgress(acDecrypt, false, -copy->Size());
      result = SkipEncHeader(*copy, FCrypting.get());
    }
    if (result == 0) result = Decrypt(*copy, target.get(), copy->Size() - copy->Position(), true);
    if (result == 0 && GetUserBreak()) {
      if (!FInterrupted) PauseAfterCancel();
      result = errUserBreak;
    }
  }
  // Tested before result, because running into the cap may also make the unpacking fail: 101
  // unpacked bytes against a local file of 100 are a size mismatch, whatever code came back.
  if (target && target->Exceeded()) return cwSizeMismatch;
  if (result == 0) result = CompareStreams(*sSource, *target, false);
  return result;
}
