#pragma once
// A worker that copies a byte range between two open streams for the zip
// classes: from the source's position to the destination's position. It
// cannot be cancelled. Protocol: create, SetOnProgress, Start, poll Done
// (pumping), read ErrorCode and SysErrorMsg, destroy. Destroy it only before
// Start or after Done.
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/block_buffer.h"
#include "engine/copy_thread.h"
#include "engine/core/file_progress.h"
#include "engine/core/pause_event.h"
#include "foundation/stream.h"

class TCopyStreamThread {
 public:
  // Both streams stay the caller's; they must outlive the worker and nobody
  // else may use them until Done.
  TCopyStreamThread(TStream& aSource, TStream& aDest, int64_t aLength, bool aSpeedLimit, int aBufSize,
                    TThreadPriority aPriority = tpNormal);
  virtual ~TCopyStreamThread();
  TCopyStreamThread(const TCopyStreamThread&) = delete;
  TCopyStreamThread& operator=(const TCopyStreamThread&) = delete;

  void Start();
  bool Done() const { return FDone.load(std::memory_order_acquire); }
  // Set together with Done: the caller waits on it (RunHost::waitMs).
  TEvent& Finished() { return FFinished; }

  // Set before Start; called in the worker's thread with acCopy and the
  // bytes copied so far.
  void SetOnProgress(TFileProgressEvent handler) { FOnSProgress = std::move(handler); }
  // Main thread only; ignored once Done or when unchanged.
  bool Paused() const { return FPaused; }
  void SetPaused(bool value);

  // Valid after Done: 0, or 4 (read), 5 (write) or 7 (short write) plus 0x1000.
  int ErrorCode() const { return FError; }
  const QString& SysErrorMsg() const { return FSysErrMsg; }

 protected:
  virtual void Execute();

  unsigned FBufSize;
  TBlockBuffer FBuffer;
  TStream& sSource;
  TStream& sDest;
  TFileAction FAction = acCopy;
  int64_t FCount = 0;

 private:
  TFileProgressEvent FOnSProgress;
  int FError = 0;
  QString FSysErrMsg;
  int64_t FLength;  // bytes still to copy
  int64_t FTotal = 0;
  bool FSpeedLimit;
  bool FPaused = false;
  TEvent FEvent{true};
  TThreadPriority FPriority;
  std::atomic<bool> FDone{false};
  TEvent FFinished{false};
  bool FStarted = false;
  // Set once Execute has returned; shared with the thread.
  std::shared_ptr<TEvent> FThreadEnded = std::make_shared<TEvent>(false);
};
