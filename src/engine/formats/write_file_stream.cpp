#include "engine/formats/write_file_stream.h"

#include <unistd.h>

#include <cerrno>

#include "engine/file_errors.h"
#include "platform/win_errors.h"

EWriteFileStreamError::EWriteFileStreamError(int eCode)
    : std::runtime_error(SystemErrorText(unsigned(eCode)).toStdString()), code_(eCode) {}

TWriteFileStream::TWriteFileStream(const QString& fileName, bool overwrite, unsigned writeMode, unsigned)
    : THandleStream(CreateFileHandle(fileName, overwrite, writeMode & FILE_FLAG_WRITE_THROUGH), true) {
  if (handle_ < 0) throw EWriteFileStreamError(GetLastWinError());
}

int64_t TWriteFileStream::Write(const void* buffer, int64_t count) {
  if (int code = WriteHandle(handle_, buffer, count)) throw EWriteFileStreamError(code);
  return count > 0 ? count : 0;
}

void TWriteFileStream::Finish() {
  if (handle_ < 0) return;
  int fd = handle_;
  handle_ = -1;
  // The descriptor is gone after close, even when it reports an error.
  if (::close(fd) != 0 && errno != EINTR) throw EWriteFileStreamError(SetLastWinErrorFromErrno());
}
