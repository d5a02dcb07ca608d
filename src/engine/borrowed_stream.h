#pragma once
// A stream that passes every call to one it does not own. A worker frees its
// streams when it ends; one that must use a stream its caller keeps (the
// archive's file, a destination handed in) holds it through this.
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
