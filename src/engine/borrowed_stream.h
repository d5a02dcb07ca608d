#pragma once
// A stream that passes every call to one it does not own. A worker frees its
// streams when it ends; one that must use a stream its caller keeps (the
// archive's file, a destination handed in) holds it through this.
#include <QString>
#include <cstdint>
#include <exception>

#include "foundation/stream.h"

class TBorrowedStream : public TStream {
 public:
  // Target must outlive this stream.
  explicit TBorrowedStream(TStream& target) : target_(target) {}

  int64_t Read(void* buffer, int64_t count) override { return target_.Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override { return target_.Write(buffer, count); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return target_.Seek(offset, origin); }
  int64_t Size() override { return target_.Size(); }
  bool SetSize(int64_t size) override { return target_.SetSize(size); }
  TStream& Target() const { return target_; }

 private:
  TStream& target_;
};

// Passes everything on and remembers the read and write failures that a
// consumer (the encryption, a transfer) swallows, so that the caller can
// report each as what it was.
class TStreamProbe : public TBorrowedStream {
 public:
  using TBorrowedStream::TBorrowedStream;
  int64_t Read(void* buffer, int64_t count) override {
    try {
      int64_t n = TBorrowedStream::Read(buffer, count);
      ReadFailed = ReadFailed || n < 0;
      if (n > 0) BytesRead += n;
      return n;
    } catch (const std::exception& e) {
      ReadFailed = true;
      Message = QString::fromUtf8(e.what());
      throw;
    }
  }
  int64_t Write(const void* buffer, int64_t count) override {
    try {
      return TBorrowedStream::Write(buffer, count);
    } catch (const std::exception& e) {
      WriteFailed = true;
      Message = QString::fromUtf8(e.what());
      throw;
    }
  }

  bool ReadFailed = false, WriteFailed = false;
  int64_t BytesRead = 0;
  QString Message;  // of the exception that ended the read or write, if any
};
