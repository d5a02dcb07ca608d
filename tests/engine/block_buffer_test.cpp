#include "engine/block_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(BlockBuffer, ReleasedMemoryServesTheNextBufferThatFits) {
  // Spares left by earlier tests of this process are held aside meanwhile.
  TBlockBuffer held[40];
  for (TBlockBuffer& h : held) h.Reserve(1);
  const uint8_t* first;
  {
    TBlockBuffer a;
    first = a.Reserve(1 << 20);
    std::memset(a.data(), 7, 1 << 20);
  }
  TBlockBuffer b, c;
  EXPECT_EQ(b.Reserve(4096), first) << "a smaller request takes the spare";
  EXPECT_EQ(b.capacity(), size_t(1) << 20);
  EXPECT_NE(c.Reserve(4096), first);
  EXPECT_EQ(c.capacity(), 4096u) << "a new buffer is no larger than asked";

  // Growing gives the old memory back; a buffer above the pool's limit is not kept.
  const uint8_t* small = c.data();
  c.Reserve(size_t(32) << 20);
  TBlockBuffer d;
  EXPECT_EQ(d.Reserve(100), small);
  c.Release();
  TBlockBuffer e;
  e.Reserve(size_t(20) << 20);
  EXPECT_EQ(e.capacity(), size_t(20) << 20);
}
