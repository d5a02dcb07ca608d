/*
 * Checks that a file write stream creates, replaces or refuses its target, and that failures
 * surface as Windows-style error codes. WriteErrorOf turns a thrown stream error into its code, so
 * a test compares numbers. The disk-full tests write to a small full volume, first directly and
 * then through a compression stream stacked on the file stream.
 */
#include "engine/formats/write_file_stream.h"

#include <gtest/gtest.h>

#include "engine/formats/zlib_streams.h"
#include "platform/win_errors.h"
#include "support/full_volume.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {
// Runs Body and returns the code of the EWriteFileStreamError it raises, 0 when none.
template <class F>
int WriteErrorOf(F body) {
  try {
    body();
  } catch (const EWriteFileStreamError& e) {
    return e.ErrorCode();
  }
  return 0;
}
}  // namespace

TEST(WriteFileStream, CreatesReplacesOrRefuses) {
  TTempDir dir;
  const QString path = dir.file(QStringLiteral("out.bin"));
  {
    TWriteFileStream s(path, false);
    s.WriteBuffer("first", 5);
    s.Finish();
  }
  EXPECT_EQ(ReadWholeFile(path), "first");
  try {
    TWriteFileStream s(path, false);
    FAIL() << "an existing file was opened without Overwrite";
  } catch (const EWriteFileStreamError& e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_FILE_EXISTS);
    EXPECT_STREQ(e.what(), "System error: The file exists (0x00000050)");
  }
  {
    TWriteFileStream s(path, true, FILE_FLAG_WRITE_THROUGH);
    // Without Finish here, the three bytes must still be in the file once the scope closes.
    EXPECT_EQ(s.Write("2nd", 3), 3);
  }
  EXPECT_EQ(ReadWholeFile(path), "2nd");
  // Overwrite is true, so the code comes from the missing folders and not from an existing file.
  EXPECT_EQ(WriteErrorOf([&] { TWriteFileStream s(dir.file(QStringLiteral("no/such/dir/x")), true); }),
            ERROR_FILE_NOT_FOUND);
}

TEST(WriteFileStream, FullDiskGives112) {
  const TFullVolume full;
  ASSERT_TRUE(full.Mounted()) << "mounting a tmpfs needs root";
  EXPECT_EQ(WriteErrorOf([&] {
              TWriteFileStream s(full.File(), true);
              s.Write("x", 1);
            }),
            ERROR_DISK_FULL);
}

TEST(WriteFileStream, DeflateIntoFullDiskReports112) {
  const TFullVolume full;
  ASSERT_TRUE(full.Mounted()) << "mounting a tmpfs needs root";
  // Small data stays in the stream's buffer until the final flush.
  EXPECT_EQ(WriteErrorOf([&] {
              TWriteFileStream file(full.File(), true);
              TZCompressionStream z(file, zcDefault, -15);
              z.WriteBuffer("small", 5);
              z.Finish();
            }),
            ERROR_DISK_FULL);
  // Large data fails at the first full buffer.
  const QByteArray noise = RandomBytes(300000, 1);
  bool writeFailed = false;
  EXPECT_EQ(WriteErrorOf([&] {
              TWriteFileStream file(full.File("large"), true);
              TZCompressionStream z(file, zcDefault, -15);
              // WriteBuffer must throw before the reset below it runs. If the error came only from
              // Finish, the flag would be false again and the last check would fail.
              writeFailed = true;
              z.WriteBuffer(noise.constData(), noise.size());
              writeFailed = false;
              z.Finish();
            }),
            ERROR_DISK_FULL);
  EXPECT_TRUE(writeFailed);
}
