#include "engine/archive/zip_read_thread.h"

#include <cstring>


#include "engine/archive/zip_read.h"
#include "engine/block_buffer.h"
#include "engine/borrowed_stream.h"
#include "engine/core/file_errors.h"
#include "foundation/long_path.h"

namespace {
// Takes an entry's data as it is unpacked and compares it with the reference,
// read alongside, in a block's worth of memory. After a difference it takes
// the rest unchecked, so that the entry's own checks still run to its end;
// it takes no more than the reference holds (the short write ends the
// unpacking: one that unpacks to more differs, and must not run on first).
class TMatchStream : public TStream {
 public:
  // Reference stands at its start and must outlive this stream.
  explicit TMatchStream(TStream& reference) : reference_(reference), size_(reference.Size()) {}

  int64_t Read(void*, int64_t) override { return -1; }
  int64_t Write(const void* buffer, int64_t count) override {
    if (unreadable_ || count < 0) return 0;
    if (count > size_ - pos_) {
      exceeded_ = true;
      return 0;
    }
    if (!different_) {
      uint8_t* scratch = scratch_.Reserve(size_t(count));
      if (reference_.Read(scratch, count) != count) {
        unreadable_ = true;
        return 0;
      }
      different_ = std::memcmp(scratch, buffer, size_t(count)) != 0;
    }
    pos_ += count;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    return offset == 0 && origin != TSeekOrigin::soBeginning ? pos_ : -1;
  }
  int64_t Size() override { return pos_; }

  // The code of a comparison whose unpacking ended with Unpacked.
  int Result(int unpacked) const {
    if (exceeded_) return cwSizeMismatch;
    if (unreadable_) return cwRead;
    if (unpacked != 0) return unpacked;
    if (pos_ != size_) return cwSizeMismatch;
    return different_ ? cwDifferent : 0;
  }

 private:
  TStream& reference_;
  const int64_t size_;
  int64_t pos_ = 0;
  bool exceeded_ = false, different_ = false, unreadable_ = false;
  TBlockBuffer scratch_;
};
}  // namespace

// TZipReadThread

TZipReadThread::TZipReadThread(std::unique_ptr<TStream> zStream, const QString& aDestName, std::unique_ptr<TStream> aDest,
                               std::shared_ptr<TEncryption> aEncryption, const TZipFileInfo* aZipInfo,
                               bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                               TFileProgressEvent aOnProgress)
    : TUnZipThread(QString(), aDestName, std::move(aEncryption), aBufSize, aPriority),
      RdLocalHeader(aZipInfo == nullptr),
      FSpeedLimit(aSpeedLimit) {
  FErrFlag = opZip;
  if (aZipInfo) FZipInfo = *aZipInfo;
  sSource = std::move(zStream);
  sDest = std::move(aDest);
  SetOnProgress(std::move(aOnProgress));
}

TZipReadThread::TZipReadThread(TStream& zStream, const QString& aFileName, std::shared_ptr<TEncryption> aEncryption,
                               const TZipFileInfo& aZipInfo, bool aSpeedLimit, int aBufSize,
                               TThreadPriority aPriority, TFileProgressEvent aOnProgress)
    : TZipReadThread(std::make_unique<TBorrowedStream>(zStream), aFileName, nullptr, std::move(aEncryption),
                     &aZipInfo, aSpeedLimit, aBufSize, aPriority, std::move(aOnProgress)) {}

TZipReadThread::TZipReadThread(TStream& zStream, TStream& aDest, std::shared_ptr<TEncryption> aEncryption,
                               const TZipFileInfo& aZipInfo, bool aSpeedLimit, int aBufSize,
                               TThreadPriority aPriority, TFileProgressEvent aOnProgress)
    : TZipReadThread(std::make_unique<TBorrowedStream>(zStream), QString(), std::make_unique<TBorrowedStream>(aDest),
                     std::move(aEncryption), &aZipInfo, aSpeedLimit, aBufSize, aPriority, std::move(aOnProgress)) {}

TZipReadThread::TZipReadThread(TStream& zStream, TStream& aDest, bool aSpeedLimit, int aBufSize,
                               TThreadPriority aPriority, TFileProgressEvent aOnProgress)
    : TZipReadThread(std::make_unique<TBorrowedStream>(zStream), QString(), std::make_unique<TBorrowedStream>(aDest),
                     nullptr, nullptr, aSpeedLimit, aBufSize, aPriority, std::move(aOnProgress)) {}

TZipReadThread::TZipReadThread(std::unique_ptr<TStream> zStream, const QString& aFileName,
                               std::shared_ptr<TEncryption> aEncryption, const TZipFileInfo& aZipInfo,
                               bool aSpeedLimit, int aBufSize, TThreadPriority aPriority)
    : TZipReadThread(std::move(zStream), aFileName, nullptr, std::move(aEncryption), &aZipInfo, aSpeedLimit, aBufSize,
                     aPriority, {}) {}

void TZipReadThread::SetEntryProperties(const TPkHeader& entry, bool resetArchiveBit) {
  FEntry = std::make_unique<TPkHeader>(entry);
  FResetArchive = resetArchiveBit;
}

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
  if (result == 0 && FEntry) {
    // The file we just named: a link there now was put by someone else.
    if (CheckSysError(SetZipEntryTime(DestNameXL, *FEntry, false))) return cwTimestampWarning;
    int attr = FEntry->Attr;
    if (FResetArchive) attr &= ~FILE_ATTRIBUTE_ARCHIVE;
    if (CheckSysError(FileSetAttrXL(DestNameXL, attr, false))) return cwAttrWarning;
  }
  return result;
}

// TZipCompareThread

TZipCompareThread::TZipCompareThread(TStream& zStream, const QString& aRefName,
                                     std::shared_ptr<TEncryption> aEncryption, const TZipFileInfo& aZipInfo,
                                     bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                                     TFileProgressEvent aOnProgress)
    : TZipReadThread(std::make_unique<TBorrowedStream>(zStream), aRefName, nullptr, std::move(aEncryption),
                     &aZipInfo, aSpeedLimit, aBufSize, aPriority, std::move(aOnProgress)) {}

TZipCompareThread::TZipCompareThread(std::unique_ptr<TStream> zStream, const QString& aRefName,
                                     std::shared_ptr<TEncryption> aEncryption, const TZipFileInfo& aZipInfo,
                                     bool aSpeedLimit, int aBufSize, TThreadPriority aPriority)
    : TZipReadThread(std::move(zStream), aRefName, nullptr, std::move(aEncryption), &aZipInfo, aSpeedLimit, aBufSize,
                     aPriority, {}) {}

TZipCompareThread::TZipCompareThread(TStream& zStream, std::unique_ptr<TStream> aRef,
                                     std::shared_ptr<TEncryption> aEncryption, const TZipFileInfo& aZipInfo,
                                     bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                                     TFileProgressEvent aOnProgress)
    : TZipReadThread(std::make_unique<TBorrowedStream>(zStream), QString(), std::move(aRef), std::move(aEncryption),
                     &aZipInfo, aSpeedLimit, aBufSize, aPriority, std::move(aOnProgress)) {}

TZipCompareThread::TZipCompareThread(TStream& zStream, std::unique_ptr<TStream> aRef, bool aSpeedLimit,
                                     int aBufSize, TThreadPriority aPriority, TFileProgressEvent aOnProgress)
    : TZipReadThread(std::make_unique<TBorrowedStream>(zStream), QString(), std::move(aRef), nullptr, nullptr,
                     aSpeedLimit, aBufSize, aPriority, std::move(aOnProgress)) {}

void TZipCompareThread::Execute() { FinishThread(CompareEntry()); }

int TZipCompareThread::CompareEntry() {
  int result = DestName.isEmpty()           ? PrepareHandedStream()
               : FileExistsXL(DestNameXL) ? OpenReadStream(DestNameXL, sDest, cwOpen)
                                          : cwNotFound;
  if (result != 0) return result;
  TMatchStream match(*sDest);
  // Decrypted data only meets the reference: nothing trusts it unless it
  // authenticates, so it needs no stage of its own.
  FDestOnlyCompares = true;
  // FinishThread closes the reference, also one that was handed in.
  return match.Result(ExtractZipEntry(*sSource, match, FZipInfo));
}
