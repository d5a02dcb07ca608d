/*
 * Create runs before the base class exists, hence static; it passes on an open descriptor or
 * throws, so no stream lacks a file.
 */
#include "engine/temp_file_stream.h"

#include "platform/temp_files.h"
#include "platform/win_errors.h"

int TTempFileStream::Create(const QString& dir, const QString& baseName) {
  int fd = CreatePrivateTempFile(dir, baseName);
  if (fd < 0) throw EWriteFileStreamError(GetLastWinError());
  return fd;
}

TTempFileStream::TTempFileStream(const QString& dir, const QString& baseName)
    : TWriteFileStream(Create(dir, baseName)) {}
