#pragma once
// TCopyThread: the base of the engine's workers. One worker handles one file
// in a thread of its own while the main thread polls it:
//   create, set the options, TempDir, VerifyDelay and OnProgress, Start();
//   poll Done() pumping the run host (PollWorker, worker_poll.h); pause and
//   resume with SetPaused; cancel with SetPaused(false), then CancelThread();
//   after Done read Ratio, ErrorCode and SysErrorMsg, then destroy it.
// Destroy a worker only before Start or after Done; one that must be given up
// (time-out) goes to Abandon and is never killed.
// Workers never raise to their callers: they end with a result code word
// (file_errors.h). Progress handlers run in the worker's thread, which waits
// for them; a handler that talks to windows marshals the call itself.
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/block_buffer.h"
#include "engine/borrowed_stream.h"
#include "engine/core/file_progress.h"
#include "engine/formats/aes_stream.h"
#include "engine/formats/zlib_streams.h"
#include "engine/core/pause_event.h"
#include "foundation/file_info.h"
#include "engine/core/run_host.h"
#include "foundation/stream.h"
#include "foundation/thread_priority.h"
#include "platform/archive_ledger.h"
#include "platform/replace_file.h"

struct TZipFileInfo;
struct stat;

// Lowers the calling thread's scheduling priority for priorities below
// normal (nice 5, 10, 19 for lower, lowest, idle, scheduled as batch work);
// higher ones run at normal priority.
void ApplyThreadPriority(TThreadPriority priority);

// CreateFile flag of every destination; FILE_FLAG_WRITE_THROUGH adds synchronous writes.
constexpr unsigned FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;

class TCopyThread {
 public:
  // ABufSize: bytes per block (the task's buffer size; 64 KiB when not positive).
  // APriority below normal lowers the thread's scheduling priority; higher
  // ones run at normal priority.
  TCopyThread(const QString& aSourceName, const QString& aDestName, int aBufSize,
              TThreadPriority aPriority = tpNormal);
  virtual ~TCopyThread();
  TCopyThread(const TCopyThread&) = delete;
  TCopyThread& operator=(const TCopyThread&) = delete;

  // Runs Execute in a thread of its own (worker_threads.h); once.
  void Start();
  // Runs Execute in the calling thread instead, for programs without threads
  // (the fuzzers); once. Done on return.
  void RunHere();
  // True once the worker has stored its results and its thread is done with
  // this object: the results may be read and the worker freed then.
  bool Done() const { return FFinished.IsSet(); }
  // Set when Done becomes true: the caller waits on it (RunHost::waitMs).
  TEvent& Finished() { return FFinished; }
  // Blocks until Done, or for a worker that ends without results until its
  // thread has ended (progress handlers must not need the calling thread
  // meanwhile).
  void WaitFor();
  // Gives up a worker that has not finished: cancels it, resumes it, drops
  // its progress handler (pumping Host while a handler call is running) and
  // lets it free itself when its thread ends. A finished worker is freed now.
  // Its encryption stays in use until then: give the next worker another one.
  static void Abandon(std::unique_ptr<TCopyThread> worker, RunHost& host = RunHost::current());

  // Asks the worker to stop at its next check; it ends with 128.
  virtual void CancelThread();
  // As CancelThread for a worker that is given up (a time-out): one that
  // waits on the network is cut off at once. The default is CancelThread.
  virtual void AbortThread() { CancelThread(); }
  // Frees the source, then the destination stream, swallowing close errors.
  // Only from the worker's own steps or after Done.
  void ReleaseStreams();

  // Options; set them before Start.
  bool CheckTime() const { return FCheckTime; }
  void SetCheckTime(bool v) { FCheckTime = v; }
  bool CopyAttr() const { return FCopyAttr; }
  void SetCopyAttr(bool v) { FCopyAttr = v; }
  bool CopyCreationTime() const { return FCopyCrTm; }
  void SetCopyCreationTime(bool v) { FCopyCrTm = v; }
  bool CopyPermissions() const { return FCopyAcl; }
  void SetCopyPermissions(bool v) { FCopyAcl = v; }
  bool CopyStorage() const { return FCopyStorage; }
  void SetCopyStorage(bool v) { FCopyStorage = v; }
  bool CopyAltStreams() const { return FCopyAltStreams; }
  void SetCopyAltStreams(bool v) { FCopyAltStreams = v; }
  bool CopyTimeStamp() const { return FCopyTimeStamp; }
  void SetCopyTimeStamp(bool v) { FCopyTimeStamp = v; }
  // Seconds to keep trying to open the destination for verification.
  unsigned VerifyDelay() const { return FMaxWait; }
  void SetVerifyDelay(unsigned seconds) { FMaxWait = seconds; }
  // Replace an existing destination. The new data goes to a temporary file in
  // the destination's folder that takes the destination's name only when
  // complete, so a failure leaves the old file as it was, and no file where
  // there was none.
  bool Overwrite() const { return FOverwrite; }
  void SetOverwrite(bool v) { FOverwrite = v; }
  bool ResetArchiveBit() const { return FResetArchive; }
  void SetResetArchiveBit(bool v) { FResetArchive = v; }
  bool Verify() const { return FVerify; }
  void SetVerify(bool v) { FVerify = v; }
  // Synchronous writes (so verification reads what reached the disk).
  void SetNoWriteCache(bool value);
  // Folder of temporary files: Value when it is an existing folder, else the
  // user's temporary folder. Kept with a trailing delimiter; looked at when
  // first needed. Before Start or after Done.
  const QString& TempDir() const;
  void SetTempDir(const QString& value);
  // Also handed to the worker's encryption.
  void SetOnProgress(TFileProgressEvent handler);
  // The permission bits a backup copy may take of its source's: 0700 when
  // not everyone may reach the source through its folders.
  void SetModeMask(unsigned mask) { FModeMask = mask; }
  // The new file is no more open than its source: it takes the source's
  // permission bits and group where it may (a restore from a backup file).
  // A backup copy does so anyway, with the owner as well.
  void SetSourceMode(bool v) { FSourceMode = v; }
  // The new file takes exactly the permission bits Mode (a restore from an
  // archive that recorded them), or with Narrow keeps only those of its own
  // that Mode has; a file it replaces passes on none wider.
  void SetDestMode(unsigned mode, bool narrow = false) {
    FDestMode = int(mode & 0777);
    FDestModeNarrow = narrow;
  }
  // The destination's folder, open (a folder scope's): a destination
  // directly in it is made there without resolving its path again.
  void SetDestFolder(std::shared_ptr<const TSharedFolder> folder) { FDestFile.SetFolder(std::move(folder)); }
  // The archive ledger's rows of the source's folder, read once for its
  // files; without them the ledger is asked for the source alone.
  void SetSourceLedgerFolder(std::shared_ptr<const TLedgerFolder> rows) { FSourceLedgerRows = std::move(rows); }
  // A new destination file is named without waiting for the disk; the
  // caller brings it there with FlushDeferredCommits (deferred_flush.h).
  void SetDeferredFlush(bool defer) { FDestFile.SetDeferredFlush(defer); }
  // A new destination that needs nothing done by its name once it has one
  // (no permissions, streams or summary copied, no archive bit cleared) is
  // left without it: the worker sets its times and read-only bit (or those
  // of SetNamedProps) on the open file and ends; the caller takes it with
  // TakeUnnamed and names it with Commit(Keep), which waits for the data.
  void SetNameLater(bool v) { FNameLater = v; }
  // The times and attributes a new destination takes on the open file before
  // it is named, for a caller that knows them from its listing of the source
  // and sets nothing by the name afterwards: Times, or Changed when the
  // source changed while it was read; with Check an invalid time or one more
  // than a day ahead becomes now; with AllTimes the last-access time is set
  // too; with ReadOnly every write bit goes. A failure is a warning (518 or
  // 519) and leaves the file named and complete.
  struct TNamedProps {
    TFileTimestamps Times, Changed;
    bool Check = false, AllTimes = false, ReadOnly = false;
  };
  void SetNamedProps(const TNamedProps& props) {
    FNamedProps = props;
    FHasNamedProps = true;
  }
  // The destination's file system is a local one, whose close reports no
  // lost write: the data goes through the destination guard's own
  // descriptor, not a second one. Not for network file systems.
  void SetLocalDest(bool local) { FLocalDest = local; }
  // The destination is known to be absent (the caller's listing of its
  // folder): it is not looked for before the copy; naming it still refuses
  // a name that appeared meanwhile.
  void SetDestAbsent(bool absent) { FDestFile.SetAbsent(absent); }
  // After Done: the destination left without its name, or null; Keep
  // receives what its Commit carries over from a file it replaces.
  std::unique_ptr<TReplaceFile> TakeUnnamed(unsigned& keep) {
    keep = FUnnamedKeep;
    return std::move(FUnnamed);
  }

  // Main thread only. Ignored once Done or when unchanged.
  bool Paused() const { return FPaused; }
  void SetPaused(bool value);

  // Results, valid after Done.
  int ErrorType() const { return FErrFlag; }
  int ErrorCode() const { return FError; }
  // CTotal per mille of UTotal for a compressing worker, else 1000.
  int Ratio() const { return FRatio; }
  const QString& SysErrorMsg() const { return FSysErrMsg; }

  // What the source was when it was opened: the mode, owner and group that a
  // backup copy takes, and the size and modification time that tell whether
  // it changed while it was read. Valid after Done.
  struct TSourceState {
    bool Known = false;
    unsigned Mode = 0;
    long long Uid = -1, Gid = -1;
    int64_t Size = 0;
    int64_t MTimeNs = 0;
  };
  const TSourceState& SourceState() const { return FSourceState; }

  const QString SourceName, DestName;

 protected:
  // For a CancelThread that must not return before the thread is gone: pumps
  // the current run host until Done, then waits for the thread's end. Main
  // thread; the host must answer the worker's progress calls.
  void WaitUntilEnded();
  // The worker's job; derived workers replace it and end with FinishThread.
  virtual void Execute();
  // Waits while paused, stores Ratio, the system error text and ErrorCode
  // (Result plus the operation bits) and closes what is left open; Done
  // follows when Execute returns.
  virtual void FinishThread(int result);
  // Calls the progress handler, if any, in this thread.
  virtual void DoProgress(TFileAction aAction, bool aSpeedLimit, int64_t aCount);

  // Building blocks; each returns a result code word, 0 = success.
  // Opens the source and reads SourceFileData and SourceState from the open
  // file (270, 257 without a destination name, 258; 258 for what is not a
  // regular file). The archive ledger is asked only when NeedsArchiveBit.
  int OpenSource();
  // Whether the source's archive bit is used (applied to the copy or kept in
  // it); without, SourceFileData reads it set.
  virtual bool NeedsArchiveBit() const { return true; }
  // Notes SourceState of the source just opened as sSource: 258 when it is
  // not a regular file (a pipe, socket or device put in its place), whose
  // "content" is never read.
  int NoteSource();
  // True when the source's size or modification time is no longer what
  // NoteSource found: it changed while it was read.
  bool SourceChanged();
  // Opens Name for reading, sharing everything, as Stream; FailCode (the
  // message kept) when it cannot.
  int OpenReadStream(const QString& name, std::unique_ptr<TStream>& stream, int failCode);
  // OpenSource, then CreateDest.
  int OpenFiles();
  // Starts DestNameXL as sDest, a private file beside it; 257 on failure.
  // A backup copy (FBackupCopy) takes the source's mode, owner and group.
  int CreateDest();
  // The transfer buffer for a step of Expected bytes: returns the block
  // size, the buffer size or Expected when that is smaller (but at least
  // MinBlock), and makes FBuffer hold that many bytes.
  int64_t PrepareBlocks(int64_t expected, int64_t minBlock = 1);
  // Continues FCrc over a block unless FNoCrc.
  void AddCrc(const uint8_t* data, int64_t count);
  // Copies Length bytes, or only reads them when Dest is null.
  int CopyBlocks(TStream& source, TStream* dest, bool speedLimit, int64_t length);
  // Raw deflate of Source (to its end) into Dest.
  int CompressStream(TStream& source, TStream& dest, bool speedLimit);
  // Inflates at most Length compressed bytes of Source into Dest (null: check
  // only). With MaxOutput >= 0 it stops, without error, once MaxOutput bytes
  // were written (an entry's size + 1: the caller finds the data too long);
  // its blocks are then no larger than MaxOutput.
  int DecompressStream(TStream& source, TStream* dest, bool speedLimit, int64_t length, int64_t maxOutput = -1);
  // DecompressStream up to the 8-byte gzip trailer.
  int DecompressGzBody(TStream& source, TStream* dest, bool speedLimit);
  // A is the reference, B the second file.
  int CompareStreams(TStream& a, TStream& b, bool speedLimit);
  // After the data: closes both files and puts the destination in place,
  // flushed to disk (261 or 263 when the data did not reach the disk, 291
  // when it cannot take the destination's place), with the properties of
  // SetNamedProps (Changed: the source changed while it was read) set first.
  int FinishDest(bool changed = false);
  // SetNamedProps' properties onto the open destination; a warning code.
  int SetNamedPropsOpen(bool changed);
  // What Commit carries over from a file that the destination replaces.
  unsigned KeepFromReplaced() const;
  // The descriptor of the source file that sSource reads, or -1 (a stream
  // of another kind, or released).
  int SourceHandle() const;
  // CompleteDest's way for a destination left without its name
  // (SetNameLater); true when it took it, with Result its code word.
  bool KeepUnnamed(bool copySummary, bool copyAltStreams, uint32_t attr, const TFileTimestamps& timeStamps,
                   bool copyAcl, int& result);
  // FinishDest, then copies the properties (codes 518 to 549 are warnings:
  // the data is complete). A backup copy of a source that changed while it
  // was read is complete too, with the warning 533 before all others: it
  // holds the data as it was read, and the next run must copy it again.
  int CompleteDest(bool copySummary, bool copyAltStreams, uint32_t attr, const TFileTimestamps& timeStamps,
                   bool copyAcl);
  int CompleteDestFromSource(bool copySummary, bool copyAltStreams, bool copyAcl);
  int CopySummary();
  // Opens Name as sDest for reading, retrying for VerifyDelay seconds.
  int OpenForVerify(const QString& name);
  // Re-reads the destination and compares its CRC with FCrc.
  int VerifyCopy();
  int PlainCopy();
  // The one entry of a per-file zip at Source's position into Dest
  // (unzip_thread.cpp); UnixTime receives the entry's time. 8 for an
  // unreadable local header, 267 without password or when the data does not
  // authenticate, 260 for damaged data or a wrong CRC (after all data was
  // written), 257 when no temporary file can be made, 128 when cancelled.
  int ExtractSingleZipEx(TStream& source, TStream& dest, uint32_t& unixTime);
  int ExtractSingleZip(TStream& source, TStream& dest);
  // The data of the zip entry Info at Source's position into Dest: inflated
  // (method 8) or stored with its CRC and size checked (260), or decrypted
  // with FCrypting (267 without it or when it does not authenticate; no CRC):
  // straight into the worker's own uncommitted destination or a Dest that
  // only compares (FDestOnlyCompares), else through
  // memory or, above 1 MiB, a private "encrypt.tmp" in TempDir. No more than
  // the declared size + 1 bytes reach Dest; 260 when they differ.
  int ExtractZipEntry(TStream& source, TStream& dest, const TZipFileInfo& info);
  // ExtractZipEntry's direct path for an encrypted entry.
  int ExtractEncryptedEntry(TStream& source, TStream& dest, const TZipFileInfo& info);
  // 0 when Written is the Declared size, else 260 with a text saying which way
  // they differ.
  int SizeCheck(int64_t written, int64_t declared);
  // True when Code is not 0, which is then kept for the error text.
  bool CheckSysError(int code);
  // The cancel query handed to the encryption.
  bool GetUserBreak() const { return FUserBreak.load(std::memory_order_relaxed); }
  // Memory, or with OnDisk a private file BaseName-XXXXXX in TempDir that is
  // deleted with the stream; 257 when it cannot be created.
  int CreateTempStream(bool onDisk, const QString& baseName, std::unique_ptr<TStream>& temp);
  // Reads up to Count bytes; -1 on failure, whose text is kept.
  int64_t ReadBlock(TStream& source, void* buffer, int64_t count);
  // True when all Count bytes were read; else the failure is kept.
  bool ReadExactBlock(TStream& source, void* buffer, int64_t count);
  // Windows code of the last failed read of Stream (38 at an early end).
  static int ReadErrorCode(TStream& stream);
  // Maps a failed write: 263 for a full disk, else 261; keeps the message.
  int WriteErrorCode(const std::exception& e);
  static QString ExceptionText(const std::exception& e);
  // Encrypts Source from its position into sDest with FCrypting: 128 when
  // cancelled, 260 when Source cannot be read or, with Expected >= 0, ends
  // after another number of bytes, 263 when the disk is full, else 266.
  int EncryptToDest(TStream& source, bool speedLimit, int64_t expected = -1);
  // Decrypts the Length bytes of one encrypted stream at Source's position
  // into Dest with FCrypting: 128 when cancelled, 260 when Source cannot be
  // read, 263 when the disk under Dest is full, else 267 (a wrong password
  // or damaged data).
  int DecryptProbed(TStream& source, TStream& dest, int64_t length, bool speedLimit);
  // The code of a step that failed through its probes: 260 for a failed
  // read of In, 263 for a full disk under Out (may be null), else Otherwise.
  int ProbedFailure(TStreamProbe& in, TStreamProbe* out, int otherwise);
  // Takes the encryption of a derived worker: it then waits on the pause
  // event and reports through this worker's handler.
  void SetCrypting(std::shared_ptr<TEncryption> encryption);

  bool FCheckTime = true;
  bool FCompress = false;
  int FSysError = 0;
  bool FPaused = false;
  TEvent FEvent{true};
  int FError = 0;
  int FErrFlag = 0x1000;
  QString FSysErrMsg;
  const QString SourceNameXL, DestNameXL;
  TFileData SourceFileData;
  // Taken by the steps as they need it (PrepareBlocks).
  TBlockBuffer FBuffer;
  std::unique_ptr<TStream> sSource, sDest;
  unsigned FMaxWait = 5;
  unsigned FWriteMode = FILE_FLAG_SEQUENTIAL_SCAN;
  unsigned FBufSize;
  std::atomic<bool> FUserBreak{false};
  bool FCopyTimeStamp = true;
  bool FCopyAttr = true;
  bool FResetArchive = false;
  bool FCopyCrTm = false;
  bool FCopyStorage = false;
  bool FCopyAltStreams = false;
  bool FCopyAcl = false;
  bool FOverwrite = false;
  bool FVerify = false;
  // The worker backs up a source: the copy takes the source's mode and owner,
  // and a change of the source while it was read is reported.
  bool FBackupCopy = false;
  bool FNameLater = false;
  bool FLocalDest = false;
  bool FHasNamedProps = false;
  TNamedProps FNamedProps;
  std::unique_ptr<TReplaceFile> FUnnamed;
  unsigned FUnnamedKeep = 0;
  std::shared_ptr<const TLedgerFolder> FSourceLedgerRows;
  bool FSourceMode = false;
  int FDestMode = -1;  // SetDestMode; -1: not set
  bool FDestModeNarrow = false;
  unsigned FModeMask = 07777;
  TSourceState FSourceState;
  TZCompressionLevel FCompLevel = zcDefault;
  uint32_t FCrc = 0;
  // Set while nothing checks the CRC of the data (a copy that is not
  // verified, an AES entry whose authentication code is the check).
  bool FNoCrc = false;
  int64_t UTotal = 0;
  int64_t CTotal = 0;
  int FRatio = -1;
  // Not owned alone: the caller keeps its reference for the next worker.
  std::shared_ptr<TEncryption> FCrypting;
  // What ExtractZipEntry writes is only compared, never kept: an encrypted
  // entry's data may reach it before it authenticates.
  bool FDestOnlyCompares = false;

 private:
  void ThreadMain();
  // NoteSource with the status of the open source.
  int NoteStatus(const struct stat& st);

  TThreadPriority FPriority;
  mutable QString fTmpDir;
  mutable QString fTmpDirWanted;  // set, not yet looked at
  bool FResultsStored = false;  // the worker's thread only: FinishThread has run
  TEvent FFinished{false};
  bool FStarted = false;
  // Set once ThreadMain has returned; shared with the thread, which may
  // outlive this object.
  std::shared_ptr<TEvent> FThreadEnded = std::make_shared<TEvent>(false);
  std::mutex FProgressMutex;  // held while the handler runs
  TFileProgressEvent FOnProgress;  // guarded by FProgressMutex
  std::mutex FLifeMutex;
  bool FEnded = false;      // guarded by FLifeMutex: ThreadMain has returned from Execute
  bool FAbandoned = false;  // guarded by FLifeMutex
  // The destination being written; put in place by FinishDest.
  TReplaceFile FDestFile;
};
