#include "engine/block_buffer.h"

#include <mutex>
#include <utility>

namespace {
// Enough for the workers that run at once (entries of an archive, small
// copies ahead) and the copy worker of the zip classes; larger buffers
// than kMaxKept, and more than kMaxKeptTotal bytes in all, are not kept.
constexpr int kSpares = 40;
constexpr size_t kMaxKept = size_t(16) << 20;
constexpr size_t kMaxKeptTotal = size_t(32) << 20;

struct TSpare {
  std::unique_ptr<uint8_t[]> data;
  size_t capacity = 0;
};

std::mutex g_poolMutex;
TSpare g_spares[kSpares];  // guarded by g_poolMutex
size_t g_keptBytes = 0;    // guarded by g_poolMutex

// The smallest spare of at least Size bytes, or nothing.
TSpare TakeSpare(size_t size) {
  std::lock_guard lock(g_poolMutex);
  TSpare* best = nullptr;
  for (TSpare& s : g_spares)
    if (s.data && s.capacity >= size && (!best || s.capacity < best->capacity)) best = &s;
  if (!best) return {};
  g_keptBytes -= best->capacity;
  return std::exchange(*best, TSpare{});
}

// Keeps Spare in an empty slot or in place of a smaller spare, within the
// total. What is left over is freed when the parameter goes, after the lock.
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
  if (g_keptBytes - slot->capacity + spare.capacity > kMaxKeptTotal) return;
  g_keptBytes += spare.capacity - slot->capacity;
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
