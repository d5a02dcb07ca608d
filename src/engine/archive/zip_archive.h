#pragma once
// TZip: what the zip writer and the zip reader share: the open archive file,
// the entry list, the archive's encryption and AES field template, the part
// bookkeeping of split archives with the helpers that step through the part
// files, the progress and time-out events, the transforms of hidden names,
// and the wait for the entry workers. Never created alone. Every method runs
// on the main thread; the waits pump the run host.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/copy_thread.h"
#include "engine/core/file_progress.h"
#include "engine/formats/aes_stream.h"
#include "engine/formats/pk_header.h"
#include "engine/formats/zip_records.h"
#include "foundation/ext_file_stream.h"

// The failure of a zip archive operation. ZipError is the code word with the
// zip operation bits (0x4000) set.
class EZipError : public EInOutError {
 public:
  EZipError(const QString& errString, int errCode, const QString& sysErrMsg = QString());
  int ZipError;
  int SysError = 0;
  QString SysErrorMsg;
};

// The archive file. Opening raises EExtFileStreamError; Write writes all or
// raises EWriteFileStreamError with the Windows code (112: the disk is full).
class TZipStream : public TExtFileStream {
 public:
  TZipStream(const QString& fileName, uint16_t mode) : TExtFileStream(fileName, mode) {}
  TZipStream(int handle, const QString& fileName) : TExtFileStream(handle, fileName) {}
  using TExtFileStream::Write;
  int64_t Write(const void* buffer, int64_t count) override;
  // Closes the file; raises EWriteFileStreamError when the close reports a
  // lost write. The destructor closes silently.
  void Finish();
};

// True means: stop waiting for the running worker.
using TTimeOutEvent = std::function<bool()>;

// The entries in archive order: the plain relative name of each entry (also
// when the stored name is hidden) with its header. Names may repeat.
class TZipEntryList {
 public:
  int Count() const { return int(entries_.size()); }
  const QString& Name(int index) const { return entries_[size_t(index)].Name; }
  TPkHeader& Header(int index) const { return *entries_[size_t(index)].Header; }
  void Add(const QString& name, std::unique_ptr<TPkHeader> header);
  void Clear() { entries_.clear(); }
  void Delete(int index) { entries_.erase(entries_.begin() + index); }
  // The first entry of that name, compared without regard to case; -1 when none.
  int IndexOf(const QString& name) const;

 private:
  struct TEntry {
    QString Name;
    std::unique_ptr<TPkHeader> Header;
  };
  std::vector<TEntry> entries_;
};

class TZip {
 public:
  virtual ~TZip();
  TZip(const TZip&) = delete;
  TZip& operator=(const TZip&) = delete;

  // Gives the encryption the handler too.
  void SetOnProgress(TFileProgressEvent handler);
  void SetOnTimeout(TTimeOutEvent handler) { FOnTimeout = std::move(handler); }
  // The archive is uploaded afterwards: workers do not count for the transfer rate.
  bool IsTemp() const { return FIsTemp; }
  void SetIsTemp(bool value) { FIsTemp = value; }
  // The last failure was a write or disk-full failure.
  bool ErrorFlag() const { return FErrorFlag; }
  TThreadPriority ThreadPriority() const { return FPriority; }
  void SetThreadPriority(TThreadPriority value) { FPriority = value; }
  // Folder of "zip.tmp" and of the workers' temporary files: Value when it is
  // an existing folder, else the user's temporary folder; with trailing "/".
  const QString& TempDir() const { return fZipTmpDir; }
  void SetTempDir(const QString& value);
  int NumberOfSegments() const { return FNumSeg; }
  // Runs the entry workers in the calling thread, for programs without
  // threads (the fuzzers): nothing waits then, and Cancel and OnTimeout never
  // act. Part copies of split archives still run in a thread.
  void SetWorkersInline(bool value) { FWorkersInline = value; }
  bool IsEmpty() const { return FileList.Count() == 0; }
  int64_t FilePosition() const { return FStream->Position(); }
  void SetFilePosition(int64_t value) { FStream->SetPosition(value); }

  // Copies SLength bytes from this archive's position into AZip's stream at
  // its position (CopySegment without speed limit); 0 or 4, 5, 7.
  int CopyToZip(TZip& aZip, int64_t sLength);

 protected:
  // Opens ZipName with Mode (fmCreate, or fmOpenRead) and sets up the
  // encryption. Raises EExtFileStreamError when the file cannot be opened.
  // ABufSize <= 0 gives 0x80000; AKeyMode 1-3, else chosen by the password.
  TZip(const QString& zipName, const QByteArray& password, int aKeyMode, int aBufSize, uint16_t aMode);
  // The same over Stream, a file opened by the caller.
  TZip(const QString& zipName, const QByteArray& password, int aKeyMode, int aBufSize,
       std::shared_ptr<TZipStream> stream);

  // Drops the previous encryption; a non-empty password makes a new one and
  // puts its key mode into the template's strength byte. An empty password
  // leaves the archive unencrypted (template strength 1).
  void InitEncryption(const QByteArray& password, int aKeyMode);

  // Calls OnProgress, then pumps the run host.
  void DoProgress(TFileAction aAction, bool aSpeedLimit, int64_t aCount);

  // The encrypted-name field's data of NameBytes; false without a password
  // or for an empty name (Buffer is then left alone).
  bool EncryptName(const QByteArray& nameBytes, QByteArray& buffer);
  // The name bytes of an encrypted-name field; false when it does not decrypt.
  bool DecryptName(const QByteArray& buffer, QByteArray& nameBytes);

  // Stepping through a split archive. Stream is the part being read: a part
  // file of its own, or FStream shared. NextSegment drops Stream (a part file
  // closes; FStream stays open), adds 1 to Index and opens that part
  // read-only, or at FCurSeg takes FStream positioned at 0. OpenSegment gives
  // the part where reading starts: FStream at FCurSeg (its position kept),
  // else the part file. Both return 0, or 36 when the part is missing or
  // cannot be opened (Stream is then empty).
  int NextSegment(int& index, std::shared_ptr<TStream>& stream);
  int OpenSegment(int index, std::shared_ptr<TStream>& stream);

  // Copies Length bytes from Source's position to Dest's position by a copy
  // worker, pumping the run host between waits of up to 10 ms that end when
  // the worker finishes; OnTimeout is not asked and the copy cannot be
  // cancelled. Returns 0, 4 (read), 5 (write) or 7 (short write); ErrText
  // receives the worker's text.
  int CopySegment(TStream& source, TStream& dest, QString& errText, bool aSpeedLimit, int64_t length);

  // Runs one entry worker: hands it TempDir, starts it and waits, pumping the
  // run host between waits of up to 10 ms that end when the worker finishes,
  // and asking OnTimeout; ZipThread points to it meanwhile. When OnTimeout
  // answers true the worker is cancelled and still waited for (it uses the
  // archive's streams), and the result is 128 with the zip bits. Else the
  // worker's ErrorCode. The caller reads the worker's other results and
  // frees it.
  int RunZipWorker(TCopyThread& worker);

  // Workers get the inverse of IsTemp as their speed-limit flag.
  bool SpeedLimit() const { return !FIsTemp; }

  int FBufferSize;
  bool FIsTemp = false;
  bool FEncrypt = false;
  bool FEncNames = false;
  bool FErrorFlag = false;
  // The workers of the archive use it one at a time.
  std::shared_ptr<TEncryption> FEncryption;
  TPKExtraEncField PkExtraCrypt;
  TFileProgressEvent FOnProgress;
  TTimeOutEvent FOnTimeout;
  // The part being written, or the last file of the archive being read.
  std::shared_ptr<TZipStream> FStream;
  TThreadPriority FPriority = tpNormal;
  QString fZipTmpDir;
  QString FBaseDir;  // with trailing delimiter
  QString ZName;     // the archive's (last file's) name
  int FNumSeg = 1;
  int FCurSeg = 0;   // disk number of the last file
  TZipEntryList FileList;
  TCopyThread* ZipThread = nullptr;  // the running entry worker
  bool FWorkersInline = false;
};
