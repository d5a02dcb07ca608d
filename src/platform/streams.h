#pragma once
// The class library's byte streams: an abstract stream with a position, a
// stream over an open file descriptor and a growable memory stream.
// A stream object is used by one thread at a time.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// Raised by streams; ErrorCode is a Windows code, 0 when the failure was not
// a system call (a short read, an unsupported operation).
class EStreamError : public std::runtime_error {
 public:
  explicit EStreamError(const QString& message, int code = 0)
      : std::runtime_error(message.toStdString()), code_(code) {}
  int ErrorCode() const { return code_; }

 private:
  int code_;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to Count bytes; returns how many came, 0 only at the end.
  // A system failure raises EReadError, never a short count.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes Count bytes; returns how many were taken. Raises on failure.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position. Raises EStreamError where seeking is not possible.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  // Size by seeking to the end and back.
  virtual int64_t GetSize();

  // Reads exactly Count bytes; raises EReadError when fewer come.
  void ReadBuffer(void* buffer, int64_t count);
  // Writes exactly Count bytes; raises EWriteError on a short write.
  virtual void WriteBuffer(const void* buffer, int64_t count);
  // Copies Count bytes from Source's position (all up to its end when Count is 0).
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A growable buffer. Data() gives the whole content.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(QByteArray data) : data_(std::move(data)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return data_.size(); }

  const QByteArray& Data() const { return data_; }
  void SetData(QByteArray data);
  void Clear() { SetData({}); }

 private:
  QByteArray data_;
  int64_t pos_ = 0;
};

// A stream over an open descriptor, which it does not own unless told to.
// Read and Write repeat until done; failures raise with the Windows code.
class THandleStream : public TStream {
 public:
  explicit THandleStream(int handle, bool owned = false) : handle_(handle), owned_(owned) {}
  ~THandleStream() override;
  THandleStream(const THandleStream&) = delete;
  THandleStream& operator=(const THandleStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int GetHandle() const { return handle_; }

 protected:
  int handle_;
  bool owned_;
};

// Writes all of Count bytes to Handle, repeating after partial writes and
// interrupts. Returns a Windows code; 0 = success. A write that makes no
// progress counts as a full disk (112).
int WriteHandle(int handle, const void* buffer, int64_t count);

// Creates Path for writing: replaced when Overwrite, else failing with 80
// when it exists. Returns the descriptor (close-on-exec) or -1 with the last
// Windows error set. WriteThrough asks for synchronous data writes.
int CreateFileHandle(const QString& path, bool overwrite, bool writeThrough = false);
