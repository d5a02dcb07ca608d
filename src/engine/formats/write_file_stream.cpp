/*
 * Turns failures to open, write or close a destination file into exceptions that carry a Windows
 * code. Callers end with Finish after the last Write, because a failed close goes unreported in
 * the destructor.
 */
#include "engine/formats/write_file_stream.h"

#include "engine/core/file_errors.h"
#include "platform/create_file.h"
#include "platform/win_errors.h"

EWriteFileStreamError::EWriteFileStreamError(int eCode)
    : std::runtime_error(SystemErrorText(unsigned(eCode)).toStdString()), code_(eCode) {}

TWriteFileStream::TWriteFileStream(const QString& fileName, bool overwrite, unsigned writeMode, unsigned)
    : THandleStream(CreateFileHandle(fileName, overwrite, writeMode & FILE_FLAG_WRITE_THROUGH)) {
  if (fd_ < 0) throw EWriteFileStreamError(GetLastWinError());
}

bool IsDiskFullError(const std::exception& e) {
  auto* w = dynamic_cast<const EWriteFileStreamError*>(&e);
  return w && w->ErrorCode() == ERROR_DISK_FULL;
}

int64_t TWriteFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Cleared first, so that an errno left by an earlier write is not reported for this one.
  lastErrno_ = 0;
  int64_t n = THandleStream::Write(buffer, count);
  // A short count without an errno is a device that takes no more.
  if (n != count) throw EWriteFileStreamError(lastErrno_ ? WinErrorFromErrno(lastErrno_) : ERROR_DISK_FULL);
  return n;
}

TWriteFileStream::~TWriteFileStream() {
  // With the descriptor forgotten, the base class has nothing to close.
  if (!own_) fd_ = -1;
}

void TWriteFileStream::Finish() {
  if (!own_) fd_ = -1;
  if (int code = Close()) throw EWriteFileStreamError(code);
}
