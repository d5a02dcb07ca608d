#include "engine/copy_stream_thread.h"

#include <algorithm>

#include "engine/core/file_errors.h"
#include "engine/formats/write_file_stream.h"
#include "engine/worker_threads.h"
#include "platform/win_errors.h"

TCopyStreamThread::TCopyStreamThread(TStream& aSource, TStream& aDest, int64_t aLength, bool aSpeedLimit,
                                     int aBufSize, TThreadPriority aPriority)
    : FBufSize(aBufSize > 0 ? unsigned(aBufSize) : 65536u),
      sSource(aSource),
      sDest(aDest),
      FLength(std::max<int64_t>(aLength, 0)),
      FSpeedLimit(aSpeedLimit),
      FPriority(aPriority) {}

TCopyStreamThread::~TCopyStreamThread() {
  if (FStarted) {
    FEvent.SetEvent();  // a paused worker would never end
    FThreadEnded->WaitFor();
  }
}

void TCopyStreamThread::Start() {
  if (FStarted || Done()) return;
  RunOnWorkerThread(int(FPriority), [this, ended = FThreadEnded] {
    ApplyThreadPriority(FPriority);
    Execute();
    ended->SetEvent();
  });
  FStarted = true;
}

void TCopyStreamThread::SetPaused(bool value) {
  if (Done() || value == FPaused) return;
  FPaused = value;
  if (value)
    FEvent.ResetEvent();
  else
    FEvent.SetEvent();
}

void TCopyStreamThread::Execute() {
  const int64_t block = std::min<int64_t>(FBufSize, FLength);
  if (block > 0) FBuffer.Reserve(size_t(block));
  int result = 0;
  while (FLength > 0 && result == 0) {
    const int64_t n = std::min<int64_t>(block, FLength);
    FEvent.WaitFor();
    int64_t got;
    try {
      got = sSource.Read(FBuffer.data(), n);
      if (got < n) {
        auto* handle = dynamic_cast<THandleStream*>(&sSource);
        FSysErrMsg = handle && handle->LastErrno() != 0 ? SystemErrorText(unsigned(WinErrorFromErrno(handle->LastErrno())))
                                                        : SystemErrorText(ERROR_HANDLE_EOF);
        result = errRead;
        break;
      }
    } catch (const std::exception& e) {
      FSysErrMsg = QString::fromUtf8(e.what());
      result = errRead;
      break;
    }
    FTotal += got;
    FAction = acCopy;
    FCount = FTotal;
    if (FOnSProgress) FOnSProgress(FAction, FCount, FSpeedLimit);
    try {
      if (sDest.Write(FBuffer.data(), got) < got) result = errDiskFull;
    } catch (const std::exception& e) {
      FSysErrMsg = QString::fromUtf8(e.what());
      result = IsDiskFullError(e) ? errDiskFull : errWrite;
    }
    FLength -= got;
  }
  FBuffer.Release();
  FEvent.WaitFor();
  if (result != 0) FError = result | opCopy;
  FDone.store(true, std::memory_order_release);
  FFinished.SetEvent();
}
