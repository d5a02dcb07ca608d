// The zip reader on a large entry of a split archive.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/archive/zip_read.h"
#include "support/random_bytes.h"
#include "engine/worker_test_support.h"
#include "zip_read_support.h"

TEST_F(ZipReadTest, LargeEntryAcrossPartsIsGatheredOnDisk) {
  // 60 MiB that deflate to little: the entry still counts as large by its
  // uncompressed size and is gathered in "zip.tmp" in the temporary folder.
  QByteArray pattern = RandomBytes(4096, 9);
  QByteArray big;
  big.reserve(60 << 20);
  while (big.size() < (60 << 20)) big += pattern;
  dir_.write("src/first.bin", RandomBytes(100000, 4));
  dir_.write("src/big.bin", big);
  Run("cd src && zip -q -s 64k ../a.zip first.bin big.bin", "zip");
  Run("mkdir tmp", "mkdir");

  TZipRead zip(dir_.file("a.zip"), {});
  zip.SetTempDir(dir_.file("tmp"));
  zip.ReadDirectory();
  ASSERT_GE(zip.NumberOfSegments(), 2);
  const int index = zip.Directory().IndexOf("big.bin");
  ASSERT_GE(index, 0);
  ASSERT_LT(zip.Directory().Header(index).Segment, zip.NumberOfSegments());
  std::atomic<bool> staged{false};
  const QString tmp = dir_.file("tmp");
  zip.SetOnProgress([&](TFileAction a, int64_t count, bool) {
    if (a == acUnCompress && count < 0)
      staged = staged || OpenFilesIn(tmp) > 0;  // "zip.tmp", nameless
  });
  zip.ExtractToFolder(index, dir_.file("out"), false);
  EXPECT_TRUE(staged);
  EXPECT_TRUE(ReadWholeFile(dir_.file("out/big.bin")) == big);
  EXPECT_EQ(FolderEntries(tmp), QStringList());
}
