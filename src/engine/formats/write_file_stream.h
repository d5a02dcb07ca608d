#pragma once
// The engine's destination file stream and the write error that its
// destination streams raise, carrying the Windows code (112 = disk full).
#include <stdexcept>

#include "foundation/stream.h"

class EWriteFileStreamError : public std::runtime_error {
 public:
  // The message is the system text of ECode.
  explicit EWriteFileStreamError(int eCode);
  int ErrorCode() const { return code_; }

 private:
  int code_;
};

// True when E is an EWriteFileStreamError for a full disk (112).
bool IsDiskFullError(const std::exception& e);

// CreateFile flag honoured here: data writes are synchronous.
constexpr unsigned FILE_FLAG_WRITE_THROUGH = 0x80000000u;

// A new file opened for writing. Sharing modes have no meaning here and are
// ignored. Raises EWriteFileStreamError from the constructor (80 when the
// file exists and Overwrite is false), from Write and from Finish.
class TWriteFileStream : public THandleStream {
 public:
  TWriteFileStream(const QString& fileName, bool overwrite, unsigned writeMode = 0, unsigned shareMode = 0);
  // Takes over a descriptor open for writing (a file created elsewhere), or
  // without Own writes through one that its owner keeps and closes.
  explicit TWriteFileStream(int handle, bool own = true) : THandleStream(handle), own_(own) {}
  ~TWriteFileStream() override;

  // Writes all of Count bytes or raises.
  int64_t Write(const void* buffer, int64_t count) override;
  // Closes the file and reports a failure of the close (delayed write errors
  // of network file systems). The destructor closes silently. A descriptor
  // not owned is only let go.
  void Finish();

 private:
  bool own_ = true;
};
