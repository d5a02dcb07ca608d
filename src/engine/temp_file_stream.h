#pragma once
// A private temporary file for a worker's intermediate data ("encrypt.tmp"
// and the like): a new file with a unique name in the given folder, readable
// and writable by its owner only, deleted when the stream is destroyed.
// Two workers given the same folder never share one. Used by one thread.
#include <QString>

#include "engine/formats/write_file_stream.h"

class TTempFileStream : public TWriteFileStream {
 public:
  // Creates Dir (with trailing delimiter) + BaseName + a unique suffix.
  // Raises EWriteFileStreamError with the Windows code when it cannot.
  TTempFileStream(const QString& dir, const QString& baseName);
  ~TTempFileStream() override;  // closes and deletes the file; never raises

  const QString& FileName() const { return name_; }

 private:
  struct TCreated {
    int fd;
    QString name;
  };
  static TCreated Create(const QString& dir, const QString& baseName);
  explicit TTempFileStream(TCreated created);

  QString name_;
};
