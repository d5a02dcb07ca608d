/*
 * Does the work of one zip entry on a worker thread: either compressing and encrypting a source
 * into the archive, or reading stored data back and checking it. Each Execute passes the result
 * code of its entry method to FinishThread, while the block work is inherited from TGZipThread.
 * The archive's streams are only borrowed, whereas a source stream handed to the writer is owned
 * by it. FCrc carries the expected value into a verify worker and is then reused for the computed
 * one.
 */
#include "engine/archive/zip_write_thread.h"

#include "engine/borrowed_stream.h"
#include "engine/core/file_errors.h"

TZipThread::TZipThread(const QString& aFileName, std::shared_ptr<TEncryption> aEncryption, bool aSpeedLimit,
                       int aBufSize, TThreadPriority aPriority, TFileProgressEvent aOnProgress)
    : TGZipThread(aFileName, QString(), std::move(aEncryption), aBufSize, aPriority), FSpeedLimit(aSpeedLimit) {
  FErrFlag = opZip;
  SetOnProgress(std::move(aOnProgress));
}

void TZipThread::DoProgress(TFileAction aAction, bool aSpeedLimit, int64_t aCount) {
  // The limit applies only when the step asks for it and the archive's setting is on; the
  // announcements of a total below pass false.
  TGZipThread::DoProgress(aAction, aSpeedLimit && FSpeedLimit, aCount);
}

// TZipWriteThread

TZipWriteThread::TZipWriteThread(const QString& aFileName, std::shared_ptr<TEncryption> aEncryption,
                                 TStream* zStream, bool aCompress, bool aSpeedLimit, int aBufSize,
                                 TThreadPriority aPriority, TFileProgressEvent aOnProgress)
    : TZipThread(aFileName, std::move(aEncryption), aSpeedLimit, aBufSize, aPriority, std::move(aOnProgress)) {
  FCompress = aCompress;
  // A null zStream leaves sDest empty, which WriteEntry takes as the order to compute CRC and size
  // only.
  if (zStream) sDest = std::make_unique<TBorrowedStream>(*zStream);
}

TZipWriteThread::TZipWriteThread(std::unique_ptr<TStream> aSource, std::shared_ptr<TEncryption> aEncryption,
                                 TStream* zStream, bool aCompress, bool aSpeedLimit, int aBufSize,
                                 TThreadPriority aPriority, TFileProgressEvent aOnProgress)
    : TZipWriteThread(QString(), std::move(aEncryption), zStream, aCompress, aSpeedLimit, aBufSize, aPriority,
                      std::move(aOnProgress)) {
  // The empty file name passed above makes WriteEntry skip the opening and use this stream.
  sSource = std::move(aSource);
}

void TZipWriteThread::Execute() { FinishThread(WriteEntry()); }

int TZipWriteThread::WriteEntry() {
  if (!SourceName.isEmpty()) {
    if (int result = OpenReadStream(SourceNameXL, sSource, cwOpen)) return result;
    // Must come before any data is read: SourceChanged below compares against what is noted here.
    if (int result = NoteSource()) return result;
  } else if (!sSource) {
    return cwUndefinedStream;
  }
  // FinishThread frees the source, also one that was handed in.
  int result;
  if (sDest) {
    result = WriteZipData(*sSource, FCompress);
  } else {
    // Stored entries of split archives: CRC and size now, the data is copied
    // into the parts afterwards.
    const int64_t size = sSource->Size() - sSource->Position();
    DoProgress(acPrepare, false, -size);
    result = CopyBlocks(*sSource, nullptr, false, size);
  }
  FChanged = result == 0 && SourceChanged();
  return result;
}

// TZipVerifyThread

TZipVerifyThread::TZipVerifyThread(std::shared_ptr<TEncryption> aEncryption, uint32_t aCrc, TStream& zStream,
                                   int64_t aLength, int64_t uSize, bool aCompress, bool aSpeedLimit, int aBufSize,
                                   TThreadPriority aPriority, TFileProgressEvent aOnProgress)
    : TZipThread(QString(), std::move(aEncryption), aSpeedLimit, aBufSize, aPriority, std::move(aOnProgress)),
      FLength(aLength),
      FSize(uSize) {
  FCompress = aCompress;
  FCrc = aCrc;
  sDest = std::make_unique<TBorrowedStream>(zStream);
}

void TZipVerifyThread::Execute() { FinishThread(VerifyEntry()); }

int TZipVerifyThread::VerifyEntry() {
  // FCrc arrives with the expected value but is also where the CRC of the data builds up, so it is
  // saved and reset first.
  const uint32_t expected = FCrc;
  FCrc = 0;
  // Encrypted entries are judged by the decryption's own check, not by the CRC comparison below.
  // Their progress counts stored bytes, that of plain entries unpacked bytes.
  if (FCrypting) {
    DoProgress(acVerify, false, -FLength);
    switch (FCrypting->DecryptStreamEx(*sDest, nullptr, FLength, true, [this] { return GetUserBreak(); })) {
      case orOk: return 0;
      case orUserBreak: return errUserBreak;
      case orError: return cwVerify;
    }
  }
  DoProgress(acVerify, false, -FSize);
  // The bound is one above the expected size: for 100 bytes it is 101, so data that unpacks to too
  // much still shows as a UTotal other than 100.
  int result = FCompress ? DecompressStream(*sDest, nullptr, true, FLength, FSize + 1)
                         : CopyBlocks(*sDest, nullptr, true, FLength);
  // The size too: a CRC alone can match data that was cut short.
  if (result == 0 && (FCrc != expected || UTotal != FSize)) result = cwVerify;
  return result;
}
