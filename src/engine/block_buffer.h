#pragma once
// The transfer buffer of a worker. Its bytes are not initialised, and a
// released buffer goes to a small process-wide pool for the next worker, so
// a worker per file neither clears nor faults in a whole block buffer again
// for every file. Thread-safe between buffers; one buffer is used by one
// thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>

class TBlockBuffer {
 public:
  TBlockBuffer() = default;
  ~TBlockBuffer() { Release(); }
  TBlockBuffer(const TBlockBuffer&) = delete;
  TBlockBuffer& operator=(const TBlockBuffer&) = delete;

  // Makes at least Size bytes available and returns them; what they hold
  // is undefined. Raises std::bad_alloc.
  uint8_t* Reserve(size_t size);
  uint8_t* data() const { return data_.get(); }
  size_t capacity() const { return capacity_; }
  // Hands the memory to the pool (or frees it).
  void Release();

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_ = 0;
};
