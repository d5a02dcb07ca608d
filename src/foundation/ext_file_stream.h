#pragma once
// A file stream that reports Windows error codes from its Read/Write overloads
// and raises EExtFileStreamError only when it cannot be opened.
#include <QString>
#include <stdexcept>

#include "foundation/format.h"
#include "foundation/stream.h"

// Open modes: access in the low four bits, sharing in bits 4 to 6, 0xFF00 = create.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

class EInOutError : public std::runtime_error {
 public:
  EInOutError(const QString& msg, int errorCode)
      : std::runtime_error(msg.toStdString()), ErrorCode(errorCode), message_(msg) {}
  const QString& Message() const { return message_; }
  int ErrorCode;

 private:
  QString message_;
};

class EExtFileStreamError : public EInOutError {
 public:
  EExtFileStreamError(const QString& msg, int fError) : EInOutError(msg, fError) {}
  static EExtFileStreamError CreateResFmt(const QString& fmt, TFormatArgs args, int fError) {
    return EExtFileStreamError(TryFormat(fmt, args), fError);
  }
};

// Raised by CopyFileChecked.
class ECopyError : public EExtFileStreamError {
 public:
  using EExtFileStreamError::EExtFileStreamError;
};

class TExtFileStream : public THandleStream {
 public:
  // Opens (or with fmCreate creates/truncates) the file. Rights are the permission
  // bits of a new file (0 = 0666 less the umask). Raises EExtFileStreamError.
  TExtFileStream(const QString& aFileName, uint16_t mode, uint32_t rights = 0);
  // Takes over Handle, a file opened elsewhere under AFileName.
  TExtFileStream(int handle, const QString& aFileName) : THandleStream(handle), FFileName(aFileName) {}

  using THandleStream::Read;
  using THandleStream::Write;
  // Return 0 or a Windows code; ReadCount/WriteCount receive the bytes moved or -1.
  int Read(void* buffer, int count, int& readCount);
  int Write(const void* buffer, int count, int& writeCount);

  const QString FFileName;
};

// The text of a stream that cannot open Name for reading, with the Windows Code.
QString OpenFailureText(const QString& name, int code);
