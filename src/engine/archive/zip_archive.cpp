#include "engine/archive/zip_archive.h"

#include "engine/copy_stream_thread.h"
#include "engine/core/file_errors.h"
#include "engine/formats/split_archive.h"
#include "engine/formats/write_file_stream.h"
#include "engine/formats/zip_names.h"
#include "engine/core/run_host.h"
#include "engine/worker_poll.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/system_info.h"
#include "platform/win_errors.h"

namespace {
constexpr int kDefaultBufferSize = 0x80000;
// Between two pumps; a worker that finishes ends the wait at once.
constexpr int kWaitMs = 10;
}  // namespace

EZipError::EZipError(const QString& errString, int errCode, const QString& sysErrMsg)
    : EInOutError(errString, errCode | opZip), ZipError(errCode | opZip), SysErrorMsg(sysErrMsg) {}

int64_t TZipStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  lastErrno_ = 0;
  int64_t n = THandleStream::Write(buffer, count);
  // A short count without an errno is a device that takes no more.
  if (n != count) throw EWriteFileStreamError(lastErrno_ ? WinErrorFromErrno(lastErrno_) : ERROR_DISK_FULL);
  return n;
}

void TZipStream::Finish() {
  if (int code = Close()) throw EWriteFileStreamError(code);
}

void TZipEntryList::Add(const QString& name, std::unique_ptr<TPkHeader> header) {
  entries_.push_back({name, std::move(header)});
}

int TZipEntryList::IndexOf(const QString& name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

TZip::TZip(const QString& zipName, const QByteArray& password, int aKeyMode, int aBufSize, uint16_t aMode)
    : TZip(zipName, password, aKeyMode, aBufSize, std::make_shared<TZipStream>(ExtendedLengthPath(zipName), aMode)) {}

TZip::TZip(const QString& zipName, const QByteArray& password, int aKeyMode, int aBufSize,
           std::shared_ptr<TZipStream> stream)
    : FBufferSize(aBufSize > 0 ? aBufSize : kDefaultBufferSize),
      FStream(std::move(stream)),
      fZipTmpDir(GetTempDir()),
      ZName(zipName) {
  InitEncryption(password, aKeyMode);
}

// Members go in reverse order: the entries, the stream (closed silently),
// then the encryption.
TZip::~TZip() = default;

void TZip::InitEncryption(const QByteArray& password, int aKeyMode) {
  FEncryption.reset();
  PkExtraCrypt.Mode = 1;
  FEncrypt = !password.isEmpty();
  if (!FEncrypt) return;
  FEncryption = std::make_shared<TEncryption>(password, aKeyMode, FBufferSize);
  FEncryption->SetOnProgress(FOnProgress);
  PkExtraCrypt.Mode = uint8_t(FEncryption->GetKeyMode());
}

void TZip::SetOnProgress(TFileProgressEvent handler) {
  FOnProgress = std::move(handler);
  if (FEncryption) FEncryption->SetOnProgress(FOnProgress);
}

void TZip::SetTempDir(const QString& value) {
  fZipTmpDir = !value.isEmpty() && DirectoryExistsXL(value) ? IncludeTrailingPathDelimiter(value) : GetTempDir();
}

void TZip::DoProgress(TFileAction aAction, bool aSpeedLimit, int64_t aCount) {
  if (FOnProgress) FOnProgress(aAction, aCount, aSpeedLimit);
  RunHost::current().pump();
}

bool TZip::EncryptName(const QByteArray& nameBytes, QByteArray& buffer) {
  if (!FEncryption || nameBytes.isEmpty()) return false;
  QByteArray data = EncryptZipName(*FEncryption, nameBytes);
  if (data.isEmpty()) return false;
  buffer = data;
  return true;
}

bool TZip::DecryptName(const QByteArray& buffer, QByteArray& nameBytes) {
  if (!FEncryption || buffer.isEmpty()) return false;
  return DecryptZipName(*FEncryption, buffer, nameBytes);
}

int TZip::NextSegment(int& index, std::shared_ptr<TStream>& stream) {
  stream.reset();
  ++index;
  if (index == FCurSeg) {
    stream = FStream;
    stream->SetPosition(0);
    return 0;
  }
  // Behind the last file there is nothing to read.
  if (index > FCurSeg) return errNextSegment;
  try {
    stream = std::make_shared<TExtFileStream>(GetZipSegmentName(ZName, index), fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError&) {
    return errNextSegment;
  }
  return 0;
}

int TZip::OpenSegment(int index, std::shared_ptr<TStream>& stream) {
  if (index == FCurSeg) {
    stream = FStream;
    return 0;
  }
  stream.reset();
  if (index < 0 || index > FCurSeg) return errNextSegment;
  try {
    stream = std::make_shared<TExtFileStream>(GetZipSegmentName(ZName, index), fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError&) {
    return errNextSegment;
  }
  return 0;
}

int TZip::CopySegment(TStream& source, TStream& dest, QString& errText, bool aSpeedLimit, int64_t length) {
  TCopyStreamThread worker(source, dest, length, aSpeedLimit, FBufferSize, FPriority);
  worker.SetOnProgress(FOnProgress);
  worker.Start();
  PollWorker(worker.Finished(), RunHost::current(), kWaitMs);
  errText = worker.SysErrorMsg();
  return CopyErrorNumber(worker.ErrorCode());
}

int TZip::CopyToZip(TZip& aZip, int64_t sLength) {
  QString errText;
  return CopySegment(*FStream, *aZip.FStream, errText, false, sLength);
}

int TZip::RunZipWorker(TCopyThread& worker) {
  worker.SetTempDir(fZipTmpDir);
  ZipThread = &worker;
  if (FWorkersInline)
    worker.RunHere();
  else
    worker.Start();
  bool timedOut = false;
  PollWorker(worker.Finished(), RunHost::current(), kWaitMs, [&] {
    if (!timedOut && !worker.Done() && FOnTimeout && FOnTimeout()) {
      // The worker reads or writes the archive's streams: it must end before
      // anything else touches them.
      timedOut = true;
      worker.SetPaused(false);
      if (!worker.Done()) worker.CancelThread();
    }
    return true;
  });
  worker.WaitFor();
  ZipThread = nullptr;
  return timedOut ? (int(errUserBreak) | opZip) : worker.ErrorCode();
}
