#pragma once
// The class library's stream model: TStream with Read/Write/Seek, TMemoryStream,
// and THandleStream over a file descriptor. Streams are used by one thread at a time.
#include <QByteArray>
#include <cstdint>
#include <stdexcept>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  EWriteError(const std::string& what, int errorCode) : EStreamError(what), ErrorCode(errorCode) {}
  // The Windows code of the failure; 0 when not known.
  int ErrorCode = 0;
};

class TStream {
 public:
  virtual ~TStream() = default;
  // Bytes read: fewer than Count only at the end of the data, -1 when a read
  // failed (also after part of the block arrived).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Bytes written; fewer than Count on failure.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // New position, or -1 when the stream cannot seek there.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  // False when the size cannot be set.
  virtual bool SetSize(int64_t size);

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  // Raise EReadError / EWriteError when fewer bytes than Count move.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies Count bytes from Source (all from position 0 when Count is 0); returns the count.
  int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(QByteArray data) : data_(std::move(data)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return data_.size(); }
  bool SetSize(int64_t size) override;
  void Clear() { data_.clear(); pos_ = 0; }
  const QByteArray& Data() const { return data_; }

 private:
  QByteArray data_;
  int64_t pos_ = 0;
};

// A stream over a file descriptor it owns; the descriptor is closed on destruction.
class THandleStream : public TStream {
 public:
  explicit THandleStream(int fd) : fd_(fd) {}
  ~THandleStream() override;
  THandleStream(const THandleStream&) = delete;
  THandleStream& operator=(const THandleStream&) = delete;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  bool SetSize(int64_t size) override;
  int Handle() const { return fd_; }
  // Closes now; returns a Windows code (a failed close can report a lost write).
  int Close();
  // errno of the last failed Read or Write, 0 when none failed.
  int LastErrno() const { return lastErrno_; }

 protected:
  int fd_;
  int lastErrno_ = 0;
};
