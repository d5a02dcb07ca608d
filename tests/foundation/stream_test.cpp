/*
 * Checks how an in-memory stream and a stream over a file descriptor read, write, seek, resize and
 * copy. Plain calls report failure through their result, while the Buffer calls throw.
 */
#include "foundation/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/name_codec.h"
#include "support/temp_dir.h"

TEST(Stream, MemoryStreamReadWriteSeek) {
  TMemoryStream m;
  m.WriteBuffer("hello world", 11);
  EXPECT_EQ(m.Size(), 11);
  EXPECT_EQ(m.Seek(6, TSeekOrigin::soBeginning), 6);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 5);
  EXPECT_EQ(QByteArray(buf, 5), QByteArray("world"));
  EXPECT_EQ(m.Read(buf, 8), 0);
  EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
  EXPECT_EQ(m.Seek(-1, TSeekOrigin::soBeginning), -1);
  // Reading left the position at 11, so shrinking to 5 bytes pulls it back to the new end.
  m.SetSize(5);
  EXPECT_EQ(m.Position(), 5);
  EXPECT_EQ(m.Data(), QByteArray("hello"));
}

TEST(Stream, HandleStreamCopyFromMemory) {
  TTempDir dir;
  int fd = ::open(EncodeFileName(dir.file("f")).constData(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  THandleStream h(fd);
  TMemoryStream m(QByteArray(3 << 20, 'x') + "end");
  // A count of 0 asks for the whole source, here 3145728 + 3 bytes.
  EXPECT_EQ(h.CopyFrom(m, 0), (3 << 20) + 3);
  EXPECT_EQ(h.Size(), (3 << 20) + 3);
  EXPECT_EQ(h.Close(), 0);
  EXPECT_TRUE(ReadWholeFile(dir.file("f")).endsWith("xend"));
}

TEST(Stream, HandleStreamWriteFailureIsReported) {
  int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  THandleStream h(fd);
  EXPECT_EQ(h.Write("abc", 3), -1);
  EXPECT_EQ(h.LastErrno(), ENOSPC);
  EXPECT_THROW(h.WriteBuffer("abc", 3), EWriteError);
}
