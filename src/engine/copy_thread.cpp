#include "engine/copy_thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/borrowed_stream.h"
#include "engine/core/file_errors.h"
#include "engine/core/run_host.h"
#include "engine/formats/cp437.h"
#include "engine/formats/write_file_stream.h"
#include "engine/temp_file_stream.h"
#include "engine/worker_poll.h"
#include "engine/worker_threads.h"
#include "foundation/document_summary.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_attribute_data.h"
#include "foundation/file_copy.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/archive_ledger.h"
#include "platform/file_attributes.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

namespace {
// The file under any borrowing wrappers; null for other streams.
THandleStream* HandleOf(TStream& stream) {
  TStream* target = &stream;
  while (auto* borrowed = dynamic_cast<TBorrowedStream*>(target)) target = &borrowed->Target();
  return dynamic_cast<THandleStream*>(target);
}

// Inflating blocks do not get smaller than this, whatever size the data claims.
constexpr int64_t kMinInflateBlock = 65536;
}  // namespace

void ApplyThreadPriority(TThreadPriority priority) {
  if (priority >= tpNormal) return;  // raising needs privileges a backup should not ask for
  // A thread serves one priority only (worker_threads.h): once lowered, it stays so.
  thread_local int lowered = -1;
  if (lowered == int(priority)) return;
  lowered = int(priority);
  // Batch work: it does not preempt other programs when it wakes.
  const sched_param none{};
  (void)::sched_setscheduler(0, SCHED_BATCH, &none);
  const int nice = priority == tpIdle ? 19 : priority == tpLowest ? 10 : 5;
  const id_t tid = id_t(::gettid());
  errno = 0;
  int current = ::getpriority(PRIO_PROCESS, tid);
  if (errno == 0 && current < nice) ::setpriority(PRIO_PROCESS, tid, nice);
}

TCopyThread::TCopyThread(const QString& aSourceName, const QString& aDestName, int aBufSize,
                         TThreadPriority aPriority)
    : SourceName(aSourceName),
      DestName(aDestName),
      SourceNameXL(ExtendedLengthPath(aSourceName)),
      DestNameXL(ExtendedLengthPath(aDestName)),
      FBufSize(aBufSize > 0 ? unsigned(aBufSize) : 65536u),
      FPriority(aPriority),
      fTmpDir(GetTempDir()) {}

TCopyThread::~TCopyThread() {
  bool abandoned;
  {
    std::lock_guard lock(FLifeMutex);
    abandoned = FAbandoned;
  }
  // An abandoned worker is freed by its own thread, which must not wait for itself.
  if (FStarted && !abandoned) {
    // Not Done: only reached when the contract was broken; stop the thread
    // as soon as it looks. Done: the thread is finished with this object.
    if (!Done()) {
      FUserBreak = true;
      FEvent.SetEvent();
      FThreadEnded->WaitFor();
    }
  }
  // An abandoned worker's encryption may already serve another worker.
  if (FCrypting && !abandoned) {
    FCrypting->SetOnProgress({});
    FCrypting->SetEvent(nullptr);
  }
}

void TCopyThread::Start() {
  if (FStarted || Done()) return;
  // The job keeps the event: an abandoned worker is gone when it is set.
  RunOnWorkerThread(int(FPriority), [this, ended = FThreadEnded] {
    ApplyThreadPriority(FPriority);  // a worker's thread only: RunHere keeps the caller's
    ThreadMain();
    ended->SetEvent();
  });
  FStarted = true;
}

void TCopyThread::RunHere() {
  if (FStarted || Done()) return;
  ThreadMain();
}

void TCopyThread::WaitFor() {
  if (FStarted && !Done()) FThreadEnded->WaitFor();
}

void TCopyThread::ThreadMain() {
  try {
    Execute();
  } catch (const std::exception& e) {
    // A failure no step maps to a code (a close that raised, memory).
    if (!FResultsStored) {
      FSysErrMsg = ExceptionText(e);
      FinishThread(cwWrite);
    }
  } catch (...) {
    if (!FResultsStored) FinishThread(cwWrite);
  }
  bool selfDelete;
  {
    std::lock_guard lock(FLifeMutex);
    FEnded = true;
    selfDelete = FAbandoned;
  }
  if (selfDelete) {
    delete this;
    return;
  }
  // The last touch of this object: whoever sees Done may free it at once,
  // without waiting for the thread's end.
  if (FResultsStored) FFinished.SetEvent();
}

void TCopyThread::Abandon(std::unique_ptr<TCopyThread> worker, RunHost& host) {
  if (!worker) return;
  worker->AbortThread();
  worker->SetPaused(false);
  // A handler call in progress may wait for this thread (a marshalled call).
  while (!worker->FProgressMutex.try_lock()) {
    host.pump();
    host.sleepMs(1);
  }
  worker->FOnProgress = nullptr;
  worker->FProgressMutex.unlock();
  std::unique_lock lock(worker->FLifeMutex);
  if (!worker->FStarted || worker->FEnded) return;  // freed here; its thread is done with it
  worker->FAbandoned = true;
  lock.unlock();
  worker.release();  // ThreadMain frees it
}

void TCopyThread::CancelThread() { FUserBreak = true; }

void TCopyThread::WaitUntilEnded() {
  PollWorker(FFinished, RunHost::current(), 10);
  WaitFor();
}

void TCopyThread::ReleaseStreams() {
  // Our streams report close errors only through Finish; destruction is silent.
  sSource.reset();
  sDest.reset();
}

void TCopyThread::SetNoWriteCache(bool value) {
  FWriteMode = value ? (FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN) : FILE_FLAG_SEQUENTIAL_SCAN;
}

void TCopyThread::SetTempDir(const QString& value) {
  // Looked at only when a temporary file is made there: most workers make none.
  fTmpDirWanted = value;
  if (value.isEmpty()) fTmpDir = GetTempDir();
}

const QString& TCopyThread::TempDir() const {
  if (!fTmpDirWanted.isEmpty()) {
    fTmpDir = DirectoryExists(ExtendedLengthPath(fTmpDirWanted)) ? IncludeTrailingPathDelimiter(fTmpDirWanted)
                                                                  : GetTempDir();
    fTmpDirWanted.clear();
  }
  return fTmpDir;
}

void TCopyThread::SetOnProgress(TFileProgressEvent handler) {
  std::lock_guard lock(FProgressMutex);
  FOnProgress = std::move(handler);
}

void TCopyThread::SetPaused(bool value) {
  if (Done() || value == FPaused) return;
  FPaused = value;
  if (value)
    FEvent.ResetEvent();
  else
    FEvent.SetEvent();
}

void TCopyThread::SetCrypting(std::shared_ptr<TEncryption> encryption) {
  FCrypting = std::move(encryption);
  if (!FCrypting) return;
  FCrypting->SetEvent(&FEvent);
  FCrypting->SetOnProgress([this](TFileAction action, int64_t count, bool speedLimit) {
    DoProgress(action, speedLimit, count);
  });
}

int TCopyThread::EncryptToDest(TStream& source, bool speedLimit, int64_t expected) {
  TStreamProbe in(source), out(*sDest);
  switch (FCrypting->EncryptStreamEx(in, out, speedLimit, [this] { return GetUserBreak(); })) {
    case orOk:
      // The file changed while it was read: its end is not where its size said.
      return expected < 0 || in.BytesRead == expected ? 0 : int(cwRead);
    case orUserBreak: return errUserBreak;
    case orError: break;
  }
  return ProbedFailure(in, &out, cwEncrypt);
}

int TCopyThread::DecryptProbed(TStream& source, TStream& dest, int64_t length, bool speedLimit) {
  TStreamProbe in(source), out(dest);
  switch (FCrypting->DecryptStreamEx(in, &out, length, speedLimit, [this] { return GetUserBreak(); })) {
    case orOk: return 0;
    case orUserBreak: return errUserBreak;
    case orError: break;
  }
  return ProbedFailure(in, &out, cwDecrypt);
}

int TCopyThread::ProbedFailure(TStreamProbe& in, TStreamProbe* out, int otherwise) {
  if (in.ReadFailed) {
    if (in.Message.isEmpty())
      CheckSysError(ReadErrorCode(in));
    else
      FSysErrMsg = in.Message;
    return cwRead;
  }
  if (!out || !out->WriteFailed) return otherwise;
  FSysErrMsg = out->Message;
  THandleStream* handle = HandleOf(*out);
  return handle && WinErrorFromErrno(handle->LastErrno()) == ERROR_DISK_FULL ? cwDiskFull : otherwise;
}

void TCopyThread::Execute() { FinishThread(PlainCopy()); }

void TCopyThread::FinishThread(int result) {
  FEvent.WaitFor();
  if (FCompress && UTotal > 0)
    FRatio = int(std::lrint(double(CTotal) * 1000.0 / double(UTotal)));  // halves to even
  else
    FRatio = 1000;
  if (FSysError != 0) FSysErrMsg = SystemErrorText(unsigned(FSysError));
  if (result != 0) FError = result | FErrFlag;
  ReleaseStreams();
  FDestFile.Discard();
  FBuffer.Release();
  FResultsStored = true;
}

void TCopyThread::DoProgress(TFileAction aAction, bool aSpeedLimit, int64_t aCount) {
  std::lock_guard lock(FProgressMutex);
  if (FOnProgress) FOnProgress(aAction, aCount, aSpeedLimit);
}

bool TCopyThread::CheckSysError(int code) {
  // Windows codes are kept as they are (not wrapped as 0x8007xxxx) so that the
  // error text can name them.
  if (code != 0) FSysError = code;
  return code != 0;
}

int TCopyThread::ReadErrorCode(TStream& stream) {
  THandleStream* handle = HandleOf(stream);
  if (handle && handle->LastErrno() != 0) return WinErrorFromErrno(handle->LastErrno());
  return ERROR_HANDLE_EOF;
}

int TCopyThread::WriteErrorCode(const std::exception& e) {
  FSysErrMsg = ExceptionText(e);
  return IsDiskFullError(e) ? cwDiskFull : cwWrite;
}

QString TCopyThread::ExceptionText(const std::exception& e) {
  if (auto* io = dynamic_cast<const EInOutError*>(&e)) return io->Message();
  return QString::fromUtf8(e.what());
}


int TCopyThread::OpenSource() {
  ClearFileData(SourceFileData);
  SourceFileData.FileName = ExtractFileName(SourceNameXL);
  FSourceState = TSourceState();
  // The size copied and the state a change is measured against come from one
  // status call of the open file: a file that grows before it is opened is
  // copied whole, one that grows later is reported as changed.
  WIN32_FIND_DATA data;
  struct stat st;
  int code = 0;
  const int fd = OpenForReading(SourceNameXL, NeedsArchiveBit() ? ArchiveLedgerKey(SourceNameXL) : QByteArray(),
                                data, st, code, FSourceLedgerRows.get());
  if (fd < 0) {
    struct stat entry;
    if (StatPath(SourceNameXL, entry, false) != 0) return cwNotFound;
    FSysErrMsg = OpenFailureText(SourceNameXL, code);
    return cwOpen;
  }
  sSource = std::make_unique<TExtFileStream>(fd, SourceNameXL);
  AttributeDataToTimestamps(data, SourceFileData.TimeStamps);
  SourceFileData.FileSize = AttributeDataSize(data);
  SourceFileData.FileAttr = data.dwFileAttributes;
  if (DestName.isEmpty()) {
    sSource.reset();
    return cwCreate;
  }
  return NoteStatus(st);
}

namespace {
// Size and modification time of an open file, or false.
bool SizeAndTime(THandleStream* file, int64_t& size, int64_t& mtimeNs, struct stat& st) {
  if (!file || StatHandle(file->Handle(), st) != 0) return false;
  size = int64_t(st.st_size);
  mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}
}  // namespace

int TCopyThread::NoteSource() {
  FSourceState = TSourceState();
  struct stat st;
  if (!sSource) return 0;
  THandleStream* file = HandleOf(*sSource);
  if (!file || StatHandle(file->Handle(), st) != 0) return 0;
  return NoteStatus(st);
}

int TCopyThread::NoteStatus(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) {
    sSource.reset();
    FSysErrMsg = Tr("Not a regular file: its content is not read.");
    return cwOpen;
  }
  TSourceState s;
  s.Known = true;
  s.Mode = unsigned(st.st_mode & 07777);
  s.Uid = st.st_uid;
  s.Gid = st.st_gid;
  s.Size = int64_t(st.st_size);
  s.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  FSourceState = s;
  return 0;
}

bool TCopyThread::SourceChanged() {
  if (!FSourceState.Known || !sSource) return false;
  int64_t size, mtimeNs;
  struct stat st;
  return SizeAndTime(HandleOf(*sSource), size, mtimeNs, st) &&
         (size != FSourceState.Size || mtimeNs != FSourceState.MTimeNs);
}

int TCopyThread::OpenReadStream(const QString& name, std::unique_ptr<TStream>& stream, int failCode) {
  try {
    stream = std::make_unique<TExtFileStream>(name, fmOpenRead | fmShareDenyNone);
  } catch (const std::exception& e) {
    FSysErrMsg = ExceptionText(e);
    return failCode;
  }
  return 0;
}

int TCopyThread::OpenFiles() {
  int result = OpenSource();
  return result ? result : CreateDest();
}

int TCopyThread::CreateTempStream(bool onDisk, const QString& baseName, std::unique_ptr<TStream>& temp) {
  try {
    if (onDisk)
      temp = std::make_unique<TTempFileStream>(TempDir(), baseName);
    else
      temp = std::make_unique<TMemoryStream>();
  } catch (const std::exception& e) {
    FSysErrMsg = ExceptionText(e);
    return cwCreate;
  }
  return 0;
}

int64_t TCopyThread::ReadBlock(TStream& source, void* buffer, int64_t count) {
  try {
    int64_t got = source.Read(buffer, count);
    if (got < 0) CheckSysError(ReadErrorCode(source));
    return got;
  } catch (const std::exception& e) {  // also a corrupt deflate stream
    FSysErrMsg = ExceptionText(e);
    return -1;
  }
}

bool TCopyThread::ReadExactBlock(TStream& source, void* buffer, int64_t count) {
  int64_t got = ReadBlock(source, buffer, count);
  if (got >= 0 && got < count) CheckSysError(ReadErrorCode(source));
  return got == count;
}

int TCopyThread::CreateDest() {
  // The new file stays private until it is complete (FinishDest): a failure
  // leaves an existing destination as it was and no new one.
  if ((FBackupCopy || FSourceMode) && FSourceState.Known)
    FDestFile.SetOrigin(FSourceState.Mode & FModeMask, FBackupCopy ? FSourceState.Uid : -1, FSourceState.Gid);
  int code = FDestFile.Open(DestNameXL, FOverwrite, FWriteMode & FILE_FLAG_WRITE_THROUGH);
  if (code == 0 && FDestMode >= 0) code = FDestFile.SetMode(unsigned(FDestMode), FDestModeNarrow);
  const int fd = code != 0 ? -1 : FLocalDest ? FDestFile.Handle() : FDestFile.DupHandle();
  if (code == 0 && fd < 0) code = GetLastWinError();
  if (code != 0) {
    FDestFile.Discard();
    FSysErrMsg = SystemErrorText(unsigned(code));
    return cwCreate;
  }
  sDest = std::make_unique<TWriteFileStream>(fd, !FLocalDest);
  return 0;
}

int64_t TCopyThread::PrepareBlocks(int64_t expected, int64_t minBlock) {
  const int64_t block = std::min<int64_t>(FBufSize, std::max<int64_t>({expected, minBlock, 1}));
  FBuffer.Reserve(size_t(block));
  return block;
}

void TCopyThread::AddCrc(const uint8_t* data, int64_t count) {
  if (!FNoCrc) FCrc = UpdateCrc(FCrc, data, count);
}

int TCopyThread::CopyBlocks(TStream& source, TStream* dest, bool speedLimit, int64_t length) {
  int result = 0;
  const int64_t block = length > 0 ? PrepareBlocks(length) : 0;
  while (length > 0 && result == 0) {
    FEvent.WaitFor();
    const int64_t got = std::min<int64_t>(block, length);
    if (!ReadExactBlock(source, FBuffer.data(), got)) {
      result = cwRead;
      break;
    }
    UTotal += got;
    DoProgress(dest ? acCopy : acPrepare, speedLimit, UTotal);
    AddCrc(FBuffer.data(), got);
    if (dest) {
      try {
        if (dest->Write(FBuffer.data(), got) < got) result = cwDiskFull;
      } catch (const std::exception& e) {
        result = WriteErrorCode(e);
      }
    }
    if (result == 0 && GetUserBreak()) result = errUserBreak;
    length -= got;
  }
  CTotal = UTotal;
  return result;
}

int TCopyThread::CompressStream(TStream& source, TStream& dest, bool speedLimit) {
  int result = 0;
  bool anyData = false;
  const int64_t start = dest.Position();
  try {
    // Read one byte more than a file of the expected size holds, so that its
    // end shows without another read.
    const int64_t left = source.Size() - source.Position();
    const int64_t block = PrepareBlocks(left >= 0 ? left + 1 : int64_t(FBufSize));
    TZCompressionStream zip(dest, FCompLevel, -15);
    int64_t got = 0;
    do {
      FEvent.WaitFor();
      got = ReadBlock(source, FBuffer.data(), block);
      if (got < 0) {
        result = cwRead;
        break;
      }
      anyData = anyData || got > 0;
      UTotal += got;
      DoProgress(acCompress, speedLimit, UTotal);
      AddCrc(FBuffer.data(), got);
      try {
        zip.Write(FBuffer.data(), got);
      } catch (const std::exception& e) {
        result = WriteErrorCode(e);
        break;
      }
      if (GetUserBreak()) result = errUserBreak;
    } while (result == 0 && got == block);
    // The end of the deflate data; a failure here is a failed write, not a lost one.
    if (result == 0) {
      try {
        zip.Finish();
      } catch (const std::exception& e) {
        result = WriteErrorCode(e);
      }
    }
  } catch (const std::exception& e) {  // zlib could not start
    FSysErrMsg = ExceptionText(e);
    result = cwWrite;
  }
  if (result == 0 && anyData && dest.Position() <= start) result = cwDiskFull;
  return result;
}

int TCopyThread::DecompressStream(TStream& source, TStream* dest, bool speedLimit, int64_t length,
                                  int64_t maxOutput) {
  // No compressed bytes: nothing to inflate (a length of 0 would mean "all").
  if (length <= 0) return 0;
  int result = 0;
  int64_t step = 0;
  try {
    // Small entries get blocks of their size; none gets smaller than the minimum.
    const int64_t block = PrepareBlocks(maxOutput >= 0 ? maxOutput : int64_t(FBufSize), kMinInflateBlock);
    TZDecompressionStream unzip(source, length, -15);
    int64_t got = 0, want = 0;
    do {
      FEvent.WaitFor();
      want = maxOutput >= 0 ? std::min<int64_t>(block, maxOutput - step) : block;
      if (want <= 0) break;  // the caller finds the data longer than it declares
      got = ReadBlock(unzip, FBuffer.data(), want);
      if (got < 0) {
        result = cwRead;
        break;
      }
      AddCrc(FBuffer.data(), got);
      step += got;
      DoProgress(acUnCompress, speedLimit, step);
      int64_t written = got;
      if (dest && got > 0) {
        try {
          written = dest->Write(FBuffer.data(), got);
        } catch (const std::exception& e) {
          result = WriteErrorCode(e);
          break;
        }
      }
      UTotal += written;
      if (written < got) result = cwDiskFull;
      if (result == 0 && GetUserBreak()) result = errUserBreak;
    } while (result == 0 && got == want);
  } catch (const std::exception& e) {  // zlib could not start
    FSysErrMsg = ExceptionText(e);
    result = cwRead;
  }
  return result;
}

int TCopyThread::DecompressGzBody(TStream& source, TStream* dest, bool speedLimit) {
  return DecompressStream(source, dest, speedLimit, source.Size() - source.Position() - 8);
}

int TCopyThread::CompareStreams(TStream& a, TStream& b, bool speedLimit) {
  const int64_t size = a.Size();
  DoProgress(acVerify, false, -size);
  if (size != b.Size()) return cwSizeMismatch;
  a.SetPosition(0);
  b.SetPosition(0);
  const int64_t block = PrepareBlocks(size);
  TBlockBuffer second;
  second.Reserve(size_t(block));
  int result = 0;
  int64_t done = 0;
  while (done < size && result == 0) {
    FEvent.WaitFor();
    const int64_t n = std::min<int64_t>(block, size - done);
    if (!ReadExactBlock(a, FBuffer.data(), n)) {
      result = cwRead;
      break;
    }
    done += n;
    DoProgress(acVerify, speedLimit, done);
    if (!ReadExactBlock(b, second.data(), n)) {
      result = cwRead2;
      break;
    }
    if (GetUserBreak()) result = errUserBreak;
    if (result == 0 && std::memcmp(FBuffer.data(), second.data(), size_t(n)) != 0) result = cwDifferent;
  }
  return result;
}

int TCopyThread::SetNamedPropsOpen(bool changed) {
  const int fd = FDestFile.Handle();
  if (CheckSysError(SetHandleTimestamps(fd, changed ? FNamedProps.Changed : FNamedProps.Times, FNamedProps.Check,
                                        FNamedProps.AllTimes)))
    return cwTimestampWarning;
  if (!FNamedProps.ReadOnly) return 0;
  struct stat st;
  if (::fstat(fd, &st) == 0 && ((st.st_mode & 0222) == 0 || ::fchmod(fd, st.st_mode & 07555) == 0)) return 0;
  CheckSysError(WinErrorFromErrno(errno));
  return cwAttrWarning;
}

int TCopyThread::FinishDest(bool changed) {
  int result = 0;
  if (auto* dest = dynamic_cast<TWriteFileStream*>(sDest.get())) {
    // Delayed write errors (a full disk, a failing device) show up here. The
    // data reaches the disk before Commit gives it its name, and only once.
    if (CheckSysError(FDestFile.FlushData())) result = FSysError == ERROR_DISK_FULL ? cwDiskFull : cwWrite;
    // Network file systems may report a lost write only when the file is closed.
    if (result == 0) {
      try {
        dest->Finish();
      } catch (const std::exception& e) {
        result = WriteErrorCode(e);
      }
    }
  }
  ReleaseStreams();
  // Set on the open file, once nothing writes to it: the name never shows other times.
  const int props = result == 0 && FHasNamedProps && FDestFile.Handle() >= 0 ? SetNamedPropsOpen(changed) : 0;
  if (result == 0 && FDestFile.Handle() >= 0 && CheckSysError(FDestFile.Commit(KeepFromReplaced())))
    result = FSysError == ERROR_DISK_FULL ? cwDiskFull : cwRename;
  return result != 0 ? result : props;
}

int TCopyThread::SourceHandle() const {
  THandleStream* handle = sSource ? HandleOf(*sSource) : nullptr;
  return handle ? handle->Handle() : -1;
}

unsigned TCopyThread::KeepFromReplaced() const {
  // What the copy sets from the source afterwards is not taken from the old file.
  unsigned keep = rkKeepAll;
  if (FCopyAcl) keep &= ~unsigned(rkMode | rkOwner | rkAcl);
  if (FCopyAltStreams) keep &= ~unsigned(rkXattrs);
  return keep;
}

bool TCopyThread::KeepUnnamed(bool copySummary, bool copyAltStreams, uint32_t attr,
                              const TFileTimestamps& timeStamps, bool copyAcl, int& result) {
  int wanted = int(attr);
  if (FResetArchive) wanted &= ~int(FILE_ATTRIBUTE_ARCHIVE);
  // A new file has its archive bit: clearing it needs the name.
  if (!FNameLater || copySummary || copyAltStreams || (FCopyAttr && !(wanted & FILE_ATTRIBUTE_ARCHIVE)))
    return false;
  auto* dest = dynamic_cast<TWriteFileStream*>(sDest.get());
  const int fd = FDestFile.Handle();
  if (!dest || fd < 0 || (copyAcl && SourceHandle() < 0)) return false;
  result = 0;
  // Network file systems may report a lost write only when the file is closed.
  try {
    dest->Finish();
  } catch (const std::exception& e) {
    result = WriteErrorCode(e);
  }
  if (result == 0 && copyAcl && CheckSysError(CopyFileAclOpen(SourceHandle(), fd))) result = cwPermissionsWarning;
  ReleaseStreams();
  if (result != 0 && result != cwPermissionsWarning) {
    FDestFile.Discard();
    return true;
  }
  // Set on the open file: the name shows the file complete.
  if (result == 0 && FHasNamedProps) result = SetNamedPropsOpen(false);
  if (result == 0 && FCopyTimeStamp && CheckSysError(SetHandleTimestamps(fd, timeStamps, FCheckTime, FCopyCrTm)))
    result = cwTimestampWarning;
  struct stat st;
  if (result == 0 && FCopyAttr && (wanted & FILE_ATTRIBUTE_READONLY) && ::fstat(fd, &st) == 0 &&
      (st.st_mode & 0222) != 0 && CheckSysError(::fchmod(fd, st.st_mode & 07555) == 0 ? 0 : WinErrorFromErrno(errno)))
    result = cwAttrWarning;
  FUnnamedKeep = KeepFromReplaced();
  FUnnamed = std::make_unique<TReplaceFile>(std::move(FDestFile));
  return true;
}

int TCopyThread::CompleteDest(bool copySummary, bool copyAltStreams, uint32_t attr,
                              const TFileTimestamps& timeStamps, bool copyAcl) {
  // Everything was read: what the source is now decides.
  const bool changed = FBackupCopy && SourceChanged();
  int result = 0;
  if (!changed && KeepUnnamed(copySummary, copyAltStreams, attr, timeStamps, copyAcl, result)) return result;
  // The permissions go onto the open file where both files are open: the
  // name never shows the file with others.
  const bool aclOpen = copyAcl && SourceHandle() >= 0 && FDestFile.Handle() >= 0;
  const int aclCode = aclOpen ? CopyFileAclOpen(SourceHandle(), FDestFile.Handle()) : 0;
  result = FinishDest(changed);
  if (result == 0 && copyAltStreams && CheckSysError(CopyAlternateStreams(SourceNameXL, DestNameXL)))
    result = cwStreamsWarning;
  if (result == 0 && copySummary && CopySummary() != 0) result = cwSummaryWarning;
  if (result == 0 && copyAcl && CheckSysError(aclOpen ? aclCode : CopyFileAcl(SourceNameXL, DestNameXL)))
    result = cwPermissionsWarning;
  if (result == 0 && FCopyTimeStamp &&
      CheckSysError(SetFileTimestamps(DestNameXL, timeStamps, FCheckTime, FCopyCrTm, false)))
    result = cwTimestampWarning;
  if (result == 0 && FCopyAttr) {
    int wanted = int(attr);
    if (FResetArchive) wanted &= ~int(FILE_ATTRIBUTE_ARCHIVE);
    if (FileGetAttr(DestNameXL) != wanted && CheckSysError(FileSetAttr(DestNameXL, wanted)))
      result = cwAttrWarning;
  }
  if (changed && (result == 0 || CopyErrorSeverity(result) == CopyErrorSeverity(sevWarning))) {
    result = cwChangedWarning;
    FSysError = 0;
    FSysErrMsg = ChangedWhileReadText();
  }
  return result;
}

int TCopyThread::CompleteDestFromSource(bool copySummary, bool copyAltStreams, bool copyAcl) {
  return CompleteDest(copySummary, copyAltStreams, SourceFileData.FileAttr, SourceFileData.TimeStamps, copyAcl);
}

int TCopyThread::CopySummary() {
  TFileSummary summary;
  if (CheckSysError(ReadFileSummary(SourceNameXL, summary))) return cwSummaryWarning;
  if (CheckSysError(WriteFileSummary(DestNameXL, summary))) return cwSummaryWarning;
  return 0;
}

int TCopyThread::OpenForVerify(const QString& name) {
  const unsigned delay = FMaxWait * 1000 / 25;
  QString last;
  for (int attempt = 0; attempt < 26; ++attempt) {
    try {
      sDest = std::make_unique<TExtFileStream>(name, fmOpenRead | fmShareDenyNone);
      return 0;
    } catch (const EExtFileStreamError& e) {
      last = e.Message();
    }
    if (attempt < 25) {
      if (GetUserBreak()) return errUserBreak;
      RunHost::current().sleepMs(delay);
    }
  }
  FSysErrMsg = last + QStringLiteral(" (") + QString::number(25 * delay) + QStringLiteral("ms)");
  return cwOpenVerify;
}

int TCopyThread::VerifyCopy() {
  int result = OpenForVerify(DestNameXL);
  if (result) return result;
  DoProgress(acVerify, false, -UTotal);
  const int64_t block = PrepareBlocks(UTotal + 1);
  uint32_t crc = 0;
  int64_t done = 0;
  int64_t got = 0;
  do {
    FEvent.WaitFor();
    got = ReadBlock(*sDest, FBuffer.data(), block);
    if (got < 0) {
      result = cwVerify;
      break;
    }
    done += got;
    DoProgress(acVerify, true, done);
    crc = UpdateCrc(crc, FBuffer.data(), got);
    if (GetUserBreak()) result = errUserBreak;
  } while (result == 0 && got == block);
  sDest.reset();
  // The size too: a CRC alone can match a file that was cut or extended.
  if (result == 0 && (crc != FCrc || done != UTotal)) result = cwVerify;
  return result;
}

int TCopyThread::PlainCopy() {
  FNoCrc = !FVerify;
  int result = OpenFiles();
  if (result == 0) {
    DoProgress(acCopy, false, -SourceFileData.FileSize);
    result = CopyBlocks(*sSource, sDest.get(), true, SourceFileData.FileSize);
  }
  if (result == 0)
    result = CompleteDestFromSource(FCopyStorage, FCopyAltStreams, FCopyAcl);
  else
    ReleaseStreams();
  return result;
}
