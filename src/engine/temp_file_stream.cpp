#include "engine/temp_file_stream.h"

#include "platform/unique_file.h"
#include "platform/win_errors.h"
#include "platform/posix_file.h"

TTempFileStream::TCreated TTempFileStream::Create(const QString& dir, const QString& baseName) {
  TCreated created;
  created.fd = CreateUniqueFile(dir, baseName + QLatin1Char('-'), 0600, false, created.name);
  if (created.fd < 0) throw EWriteFileStreamError(GetLastWinError());
  return created;
}

TTempFileStream::TTempFileStream(const QString& dir, const QString& baseName)
    : TTempFileStream(Create(dir, baseName)) {}

TTempFileStream::TTempFileStream(TCreated created)
    : TWriteFileStream(created.fd), name_(std::move(created.name)) {}

TTempFileStream::~TTempFileStream() {
  Close();
  DeleteFilePath(name_);
}
