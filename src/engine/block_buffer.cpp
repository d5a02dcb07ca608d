#include "engine/block_buffer.h"

#include <mutex>
#include <utility>

namespace {
// Enough for a worker and the copy worker of the zip classes; larger
// buffers than this are not kept.
constexpr int kSpares = 2;
constexpr size_t kMaxKept = size_t(16) << 20;

struct TSpare {
  std::unique_ptr<uint8_t[]> data;
  size_t capacity = 0;
};

std::mutex g_poolMutex;
TSpare g_spares[kSpares];  // guarded by g_poolMutex

// The smallest spare of at least Size bytes, or nothing.
TSpare TakeSpare(size_t size) {
  std::lock_guard lock(g_poolMutex);
  TSpare* best = nullptr;
  for (TSpare& s : g_spares)
    if (s.data && s.capacity >= size && (!best || s.capacity < best->capacity)) best = &s;
  if (!best) return {};
  return std::exchange(*best, TSpare{});
}

// Keeps Spare in an empty slot or in place of a smaller spare. What is left
// over is freed when the parameter goes, after the lock.
void GiveSpare(TSpare spare) {
  if (spare.capacity > kMaxKept) return;
  std::lock_guard lock(g_poolMutex);
  TSpare* slot = &g_spares[0];
  for (TSpare& s : g_spares) {
    if (!s.data) {
      slot = &s;
      break;
    }
    if (s.capacity < slot->capacity) slot = &s;
  }
  if (slot->data && slot->capacity >= spare.capacity) return;
  std::swap(*slot, spare);
}
}  // namespace

uint8_t* TBlockBuffer::Reserve(size_t size) {
  if (size <= capacity_ && data_) return data_.get();
  Release();
  if (size == 0) size = 1;
  TSpare spare = TakeSpare(size);
  if (!spare.data) spare = {std::make_unique_for_overwrite<uint8_t[]>(size), size};
  data_ = std::move(spare.data);
  capacity_ = spare.capacity;
  return data_.get();
}

void TBlockBuffer::Release() {
  if (!data_) return;
  GiveSpare({std::move(data_), capacity_});
  capacity_ = 0;
}
