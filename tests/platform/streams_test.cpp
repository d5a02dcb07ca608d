#include "platform/streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/name_codec.h"
#include "platform/win_errors.h"
#include "support/temp_dir.h"

TEST(Streams, MemoryStreamPositions) {
  TMemoryStream m;
  m.SetPosition(4);
  m.WriteBuffer("ab", 2);
  EXPECT_EQ(m.Data(), QByteArray("\0\0\0\0ab", 6));  // a gap reads as zeros
  EXPECT_EQ(m.GetSize(), 6);
  m.SetPosition(5);
  char buf[4];
  EXPECT_EQ(m.Read(buf, 4), 1);
  EXPECT_EQ(m.Read(buf, 4), 0);
  m.SetPosition(3);
  EXPECT_THROW(m.ReadBuffer(buf, 4), EReadError);
  EXPECT_THROW(m.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  EXPECT_EQ(m.Seek(-2, TSeekOrigin::soEnd), 4);
}

TEST(Streams, HandleStreamCopiesAndReportsCodes) {
  TTempDir dir;
  const QString path = dir.write(QStringLiteral("in"), QByteArray(200000, 'q'));
  THandleStream in(::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC), true);
  EXPECT_EQ(in.GetSize(), 200000);
  in.SetPosition(100);
  TMemoryStream out;
  EXPECT_EQ(out.CopyFrom(in, 0), 199900);
  EXPECT_EQ(out.Data(), QByteArray(199900, 'q'));
  in.SetPosition(199990);
  EXPECT_THROW(out.CopyFrom(in, 20), EReadError);  // a fixed count that is not there

  // Writing to a read-only descriptor fails with a code, never a short count.
  try {
    in.Write("x", 1);
    FAIL() << "write on a read-only descriptor succeeded";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_INVALID_HANDLE);
  }
  int fd = CreateFileHandle(path, false);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(GetLastWinError(), ERROR_FILE_EXISTS);
}
