#pragma once
// A private temporary file for a worker's intermediate data ("encrypt.tmp"
// and the like) in the given folder: anonymous where the file system allows,
// readable and writable by its owner only, gone when the stream is destroyed
// or the process dies. Two workers never share one. Used by one thread.
#include <QString>

#include "engine/formats/write_file_stream.h"

class TTempFileStream : public TWriteFileStream {
 public:
  // Creates the file in Dir; BaseName says what it holds.
  // Raises EWriteFileStreamError with the Windows code when it cannot.
  TTempFileStream(const QString& dir, const QString& baseName);

 private:
  static int Create(const QString& dir, const QString& baseName);
};
