#pragma once
// The reading-side workers of a zip archive's entries: one extracts an
// entry's data into a file or a stream, checking its CRC; one extracts it
// into a staging stream and compares that with a reference. The archive
// classes run them one at a time (TZip::RunZipWorker). Operation bits
// 0x4000. Caller's protocol: copy_thread.h.
#include <memory>

#include "engine/formats/archive_info.h"
#include "engine/formats/pk_header.h"
#include "engine/unzip_thread.h"

class TZipReadThread : public TUnZipThread {
 public:
  // ZStream stands at the entry's data (the archive, a part or a staging
  // stream) and must outlive the worker; AZipInfo is the entry's local
  // header. Into the file AFileName: a file of that name is replaced only
  // once the data is complete.
  TZipReadThread(TStream& zStream, const QString& aFileName, std::shared_ptr<TEncryption> aEncryption,
                 const TZipFileInfo& aZipInfo, bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                 TFileProgressEvent aOnProgress);
  // Into ADest at its position; it stays the caller's and stays open.
  TZipReadThread(TStream& zStream, TStream& aDest, std::shared_ptr<TEncryption> aEncryption,
                 const TZipFileInfo& aZipInfo, bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                 TFileProgressEvent aOnProgress);
  // Without encryption; ZStream stands at the entry's local header, which the
  // worker reads itself (260 when it cannot).
  TZipReadThread(TStream& zStream, TStream& aDest, bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                 TFileProgressEvent aOnProgress);
  // Into the file AFileName from ZStream, the worker's own, standing at the
  // entry's data.
  TZipReadThread(std::unique_ptr<TStream> zStream, const QString& aFileName, std::shared_ptr<TEncryption> aEncryption,
                 const TZipFileInfo& aZipInfo, bool aSpeedLimit, int aBufSize, TThreadPriority aPriority);

  // Once the file has its name, it gets Entry's time and attributes
  // (without the archive bit when ResetArchiveBit): 527 and 518 are
  // warnings. Set before Start.
  void SetEntryProperties(const TPkHeader& entry, bool resetArchiveBit);

 protected:
  // ADest (may be null: 274) is the destination or the reference; AZipInfo
  // null means the local header is read from ZStream.
  TZipReadThread(std::unique_ptr<TStream> zStream, const QString& aDestName, std::unique_ptr<TStream> aDest,
                 std::shared_ptr<TEncryption> aEncryption, const TZipFileInfo* aZipInfo, bool aSpeedLimit,
                 int aBufSize, TThreadPriority aPriority, TFileProgressEvent aOnProgress);
  void Execute() override;
  void DoProgress(TFileAction aAction, bool aSpeedLimit, int64_t aCount) override;
  int ReadEntry();
  // Without a destination name: 274 without a stream, then the local header
  // when the worker reads it (260).
  int PrepareHandedStream();

  TZipFileInfo FZipInfo;
  bool RdLocalHeader;
  bool FSpeedLimit;
  std::unique_ptr<TPkHeader> FEntry;  // SetEntryProperties
};

class TZipCompareThread : public TZipReadThread {
 public:
  // With the file ARefName, from ZStream, the worker's own, standing at the
  // entry's data.
  TZipCompareThread(std::unique_ptr<TStream> zStream, const QString& aRefName,
                    std::shared_ptr<TEncryption> aEncryption, const TZipFileInfo& aZipInfo, bool aSpeedLimit,
                    int aBufSize, TThreadPriority aPriority);
  // Compares the entry with the file ARefName: 270 when it is missing, 258
  // when it cannot be opened, 277 for another size, 286 for other content.
  TZipCompareThread(TStream& zStream, const QString& aRefName, std::shared_ptr<TEncryption> aEncryption,
                    const TZipFileInfo& aZipInfo, bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                    TFileProgressEvent aOnProgress);
  // With the reference ARef from its start; the worker frees it when it ends.
  TZipCompareThread(TStream& zStream, std::unique_ptr<TStream> aRef, std::shared_ptr<TEncryption> aEncryption,
                    const TZipFileInfo& aZipInfo, bool aSpeedLimit, int aBufSize, TThreadPriority aPriority,
                    TFileProgressEvent aOnProgress);
  // Without encryption; the worker reads the local header at ZStream's position.
  TZipCompareThread(TStream& zStream, std::unique_ptr<TStream> aRef, bool aSpeedLimit, int aBufSize,
                    TThreadPriority aPriority, TFileProgressEvent aOnProgress);

 protected:
  void Execute() override;
  int CompareEntry();
};
