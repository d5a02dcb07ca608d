#include "engine/temp_file_stream.h"

#include "platform/unique_file.h"
#include "platform/win_errors.h"
#include "foundation/long_path.h"

namespace {
int CreateOrRaise(const QString& dir, const QString& baseName, QString& name) {
  int fd = CreateUniqueFile(dir, baseName + QLatin1Char('-'), 0600, false, name);
  if (fd < 0) throw EWriteFileStreamError(GetLastWinError());
  return fd;
}
}  // namespace

TTempFileStream::TTempFileStream(const QString& dir, const QString& baseName)
    : TWriteFileStream(CreateOrRaise(dir, baseName, name_)) {}

TTempFileStream::~TTempFileStream() {
  Close();
  DeleteFileXL(name_, false);
}
