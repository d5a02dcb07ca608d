#pragma once
// A stream that compares what is written to it with a reference instead of
// keeping it: a download is checked while it arrives, in a buffer's worth of
// memory. A write past the reference's size, or one that differs, stores
// nothing, returns a short count (which ends the transfer at once) and marks
// the stream. SetSize back to an earlier point starts over there (a retried
// transfer). One thread at a time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/file_errors.h"
#include "foundation/stream.h"

class TCompareStream : public TStream {
 public:
  // Reference must outlive this stream; its size is read once here.
  explicit TCompareStream(TStream& reference) : reference_(reference), size_(reference.Size()) {}

  int64_t Read(void*, int64_t) override { return -1; }
  // Compares at the end of what matched so far, wherever the position stands.
  int64_t Write(const void* buffer, int64_t count) override {
    if (Failed() || count < 0) return 0;
    if (count > size_ - end_) {
      exceeded_ = true;
      return 0;
    }
    if (int64_t(scratch_.size()) < count) scratch_.resize(size_t(count));
    if (reference_.Seek(end_, TSeekOrigin::soBeginning) != end_ || reference_.Read(scratch_.data(), count) != count) {
      unreadable_ = true;
      return 0;
    }
    if (std::memcmp(scratch_.data(), buffer, size_t(count)) != 0) {
      different_ = true;
      return 0;
    }
    end_ += count;
    pos_ = end_;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t target = origin == TSeekOrigin::soBeginning ? offset : (origin == TSeekOrigin::soEnd ? end_ : pos_) + offset;
    if (target < 0 || target > end_) return -1;
    pos_ = target;
    return pos_;
  }
  int64_t Size() override { return end_; }
  // Forgets what matched beyond Size.
  bool SetSize(int64_t size) override {
    if (size < 0 || size > end_) return false;
    end_ = size;
    pos_ = std::min(pos_, end_);
    return true;
  }

  // Every byte of the reference arrived and matched.
  bool Complete() const { return !Failed() && end_ == size_; }
  // More bytes than the reference holds arrived.
  bool Exceeded() const { return exceeded_; }
  bool Different() const { return different_; }
  bool Unreadable() const { return unreadable_; }

 private:
  bool Failed() const { return exceeded_ || different_ || unreadable_; }

  TStream& reference_;
  const int64_t size_;
  int64_t end_ = 0;  // bytes that matched
  int64_t pos_ = 0;
  bool exceeded_ = false, different_ = false, unreadable_ = false;
  std::vector<char> scratch_;
};

// The result of a transfer into Copy that ended with TransferResult: what the
// comparison found first (its short write ended the transfer), then the
// transfer's failure; 0 only when the whole reference arrived.
inline int CompareDownloadResult(const TCompareStream& copy, int transferResult) {
  if (copy.Different()) return cwDifferent;
  if (copy.Exceeded()) return cwSizeMismatch;
  if (copy.Unreadable()) return cwRead;
  if (transferResult != 0) return transferResult;
  return copy.Complete() ? 0 : cwSizeMismatch;
}
