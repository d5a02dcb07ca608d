#include "engine/archive/zip_read_thread.h"

#include "engine/borrowed_stream.h"
#include "engine/capped_stream.h"
#include "engine/core/file_errors.h"
#include "foundation/long_path.h"

namespace {
// Entries are compared through memory when their reference is no larger.
constexpr int64_t kCompareMemoryLimit = 0x100000;
}  // namespace

// TZipReadThread

TZipReadThread::TZipReadThread(TStream& zStream, const QString& aDestName, std::unique_ptr<TStream> aDest,
                               std::shared_ptr<TEncryption> aEncryption, const TZipFileInfo* aZipInfo,
                               bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                               TFileProgressEvent aOnProgress)
    : TUnZipThread(QString(), aDestName, std::move(aEncryption), aBufSize, aPriority),
      RdLocalHeader(aZipInfo == nullptr),
      FSpeedLimit(aSpeedLimit) {
  FErrFlag = opZip;
  if (aZipInfo) FZipInfo = *aZipInfo;
  sSource = std::make_unique<TBorrowedStream>(zStream);
  sDest = std::move(aDest);
  SetOnProgress(std::move(aOnProgress));
}

TZipReadThread::TZipReadThread(TStream& zStream, const QString& aFileName, std::shared_ptr<TEncryption> aEncryption,
                               const TZipFileInfo& aZipInfo, bool aSpeedLimit, int aBufSize,
                               TThreadPriority aPriority, TFileProgressEvent aOnProgress)
    : TZipReadThread(zStream, aFileName, nullptr, std::move(aEncryption), &aZipInfo, aSpeedLimit, aBufSize,
                     aPriority, std::move(aOnProgress)) {}

TZipReadThread::TZipReadThread(TStream& zStream, TStream& aDest, std::shared_ptr<TEncryption> aEncryption,
                               const TZipFileInfo& aZipInfo, bool aSpeedLimit, int aBufSize,
                               TThreadPriority aPriority, TFileProgressEvent aOnProgress)
    : TZipReadThread(zStream, QString(), std::make_unique<TBorrowedStream>(aDest), std::move(aEncryption),
                     &aZipInfo, aSpeedLimit, aBufSize, aPriority, std::move(aOnProgress)) {}

TZipReadThread::TZipReadThread(TStream& zStream, TStream& aDest, bool aSpeedLimit, int aBufSize,
                               TThreadPriority aPriority, TFileProgressEvent aOnProgress)
    : TZipReadThread(zStream, QString(), std::make_unique<TBorrowedStream>(aDest), nullptr, nullptr, aSpeedLimit,
                     aBufSize, aPriority, std::move(aOnProgress)) {}

void TZipReadThread::Execute() { FinishThread(ReadEntry()); }

void TZipReadThread::DoProgress(TFileAction aAction, bool aSpeedLimit, int64_t aCount) {
  TUnZipThread::DoProgress(aAction, aSpeedLimit && FSpeedLimit, aCount);
}

int TZipReadThread::PrepareHandedStream() {
  if (!sDest) return cwUndefinedStream;
  if (RdLocalHeader && !ReadZipLocalHeader(*sSource, FZipInfo)) return cwRead;
  return 0;
}

int TZipReadThread::ReadEntry() {
  int result;
  if (!DestName.isEmpty()) {
    FOverwrite = true;
    result = CreateDest();
  } else {
    result = PrepareHandedStream();
  }
  if (result == 0) result = ExtractZipEntry(*sSource, *sDest, FZipInfo);
  // A file of our own is complete only when it reached the disk; a stream
  // handed in stays open for the caller (the worker only borrows it).
  if (result == 0 && !DestName.isEmpty()) result = FinishDest();
  return result;
}

// TZipCompareThread

TZipCompareThread::TZipCompareThread(TStream& zStream, const QString& aRefName,
                                     std::shared_ptr<TEncryption> aEncryption, const TZipFileInfo& aZipInfo,
                                     bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                                     TFileProgressEvent aOnProgress)
    : TZipReadThread(zStream, aRefName, nullptr, std::move(aEncryption), &aZipInfo, aSpeedLimit, aBufSize,
                     aPriority, std::move(aOnProgress)) {}

TZipCompareThread::TZipCompareThread(TStream& zStream, std::unique_ptr<TStream> aRef,
                                     std::shared_ptr<TEncryption> aEncryption, const TZipFileInfo& aZipInfo,
                                     bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                                     TFileProgressEvent aOnProgress)
    : TZipReadThread(zStream, QString(), std::move(aRef), std::move(aEncryption), &aZipInfo, aSpeedLimit,
                     aBufSize, aPriority, std::move(aOnProgress)) {}

TZipCompareThread::TZipCompareThread(TStream& zStream, std::unique_ptr<TStream> aRef, bool aSpeedLimit,
                                     int aBufSize, TThreadPriority aPriority, TFileProgressEvent aOnProgress)
    : TZipReadThread(zStream, QString(), std::move(aRef), nullptr, nullptr, aSpeedLimit, aBufSize, aPriority,
                     std::move(aOnProgress)) {}

void TZipCompareThread::Execute() { FinishThread(CompareEntry()); }

int TZipCompareThread::CompareEntry() {
  int result = DestName.isEmpty()           ? PrepareHandedStream()
               : FileExistsXL(DestNameXL) ? OpenReadStream(DestNameXL, sDest, cwOpen)
                                          : cwNotFound;
  // The entry is unpacked no further than the reference's size: one that
  // unpacks to more differs, and must not fill memory or disk first.
  std::unique_ptr<TCappedStream> temp;
  if (result == 0) {
    const int64_t size = sDest->Size();
    std::unique_ptr<TStream> inner;
    result = CreateTempStream(size > kCompareMemoryLimit, QStringLiteral("gzip.tmp"), inner);
    if (result == 0) temp = std::make_unique<TCappedStream>(std::move(inner), size);
  }
  if (result == 0) result = ExtractZipEntry(*sSource, *temp, FZipInfo);
  if (temp && temp->Exceeded()) result = cwSizeMismatch;
  // FinishThread closes the reference, also one that was handed in.
  if (result == 0) result = CompareStreams(*sDest, *temp, false);
  return result;
}
