#pragma once
// A stream that holds at most Limit bytes. A write that would pass the limit
// stores only what fits, returns the short count and marks the stream
// Exceeded. A comparison unpacks a copy through it, capped at the reference's
// size: a copy that unpacks to more stops at once instead of filling memory or disk.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "foundation/stream.h"

class TCappedStream : public TStream {
 public:
  TCappedStream(std::unique_ptr<TStream> target, int64_t limit) : target_(std::move(target)), limit_(limit) {}

  int64_t Read(void* buffer, int64_t count) override { return target_->Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t room = std::max<int64_t>(0, limit_ - target_->Position());
    if (count <= room) return target_->Write(buffer, count);
    exceeded_ = true;
    return room > 0 ? target_->Write(buffer, room) : 0;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return target_->Seek(offset, origin); }
  int64_t Size() override { return target_->Size(); }
  bool SetSize(int64_t size) override {
    if (size > limit_) {
      exceeded_ = true;
      return false;
    }
    return target_->SetSize(size);
  }

  // A write or resize asked for more than Limit bytes.
  bool Exceeded() const { return exceeded_; }

 private:
  std::unique_ptr<TStream> target_;
  int64_t limit_;
  bool exceeded_ = false;
};
