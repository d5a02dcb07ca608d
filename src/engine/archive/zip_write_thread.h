#pragma once
// The writing-side workers of a zip archive's entries: one writes an entry's
// data (deflated and/or AES-encrypted, or stored) into the archive's stream,
// or only computes its CRC and size; one re-reads an entry's data and checks
// its CRC or authentication code. The archive classes run them one at a time
// (TZip::RunZipWorker) and read FError, UTotal, CTotal and the CRC when they
// are done. Operation bits 0x4000. Caller's protocol: copy_thread.h.
#include <memory>

#include "engine/archive/gzip_thread.h"

// The base of both: the speed-limit flag of the data-moving steps.
class TZipThread : public TGZipThread {
 protected:
  // ASpeedLimit false makes every progress call say that its bytes do not
  // count for the transfer rate (a temporary archive, staging for parts).
  TZipThread(const QString& aFileName, std::shared_ptr<TEncryption> aEncryption, bool aSpeedLimit, int aBufSize,
             TThreadPriority aPriority, TFileProgressEvent aOnProgress);
  void DoProgress(TFileAction aAction, bool aSpeedLimit, int64_t aCount) override;

  bool FSpeedLimit;
};

class TZipWriteThread : public TZipThread {
 public:
  // Reads the file AFileName (258 when it cannot be opened). ZStream (may be
  // null) receives the entry data at its position and must outlive the
  // worker; without it the worker only computes CRC and size. AEncryption
  // (may be null) encrypts; ACompress deflates.
  TZipWriteThread(const QString& aFileName, std::shared_ptr<TEncryption> aEncryption, TStream* zStream,
                  bool aCompress, bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                  TFileProgressEvent aOnProgress);
  // Reads ASource from its position to its end; the worker frees it when it
  // ends, whatever the outcome. A null source gives 274.
  TZipWriteThread(std::unique_ptr<TStream> aSource, std::shared_ptr<TEncryption> aEncryption, TStream* zStream,
                  bool aCompress, bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                  TFileProgressEvent aOnProgress);

  // Valid after Done: CRC of the data read, bytes read and bytes written.
  int64_t UncompressedSize() const { return UTotal; }
  int64_t CompressedSize() const { return CTotal; }
  // Valid after Done: the file read changed while it was read (its size or
  // modification time); the entry holds the data as it was read.
  bool Changed() const { return FChanged; }

 protected:
  void Execute() override;
  int WriteEntry();

 private:
  bool FChanged = false;
};

class TZipVerifyThread : public TZipThread {
 public:
  // Reads ALength bytes of entry data from ZStream's position (the archive,
  // a part or a staging stream; it must outlive the worker). With
  // AEncryption only the authentication code counts; without, the data is
  // inflated (ACompress) or read as stored and must give ACrc and USize
  // bytes. 268 when the check fails.
  TZipVerifyThread(std::shared_ptr<TEncryption> aEncryption, uint32_t aCrc, TStream& zStream, int64_t aLength,
                   int64_t uSize, bool aCompress, bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                   TFileProgressEvent aOnProgress);

 protected:
  void Execute() override;
  int VerifyEntry();

 private:
  int64_t FLength;  // compressed size: the bytes to read
  int64_t FSize;    // uncompressed size
};
