#include <gtest/gtest.h>

#include "engine/formats/zip_records.h"
#include "engine/archive/zip_write.h"
#include "foundation/long_path.h"
#include "support/ledger_sandbox.h"
#include "support/temp_dir.h"
#include "engine/worker_test_support.h"
#include "zip_many_entries.h"
#include "zip_tools.h"

TEST(ZipWriteSlow, SixtyFiveThousandEntriesGetTheZip64EndRecords) {
  ASSERT_TRUE(ZipToolsPresent());
  TLedgerSandbox ledger;
  TTempDir dir;
  // In memory: creating and removing 65,000 folders on a disk that discards
  // freed blocks takes minutes.
  TSmallVolume volume(dir, 256 << 20);
  ASSERT_TRUE(volume.Mounted()) << "mounting a tmpfs needs root";
  const QString base = volume.file("src");
  const QString name = volume.file("many.zip");
  WriteManyEntriesArchive(base, name);
  ASSERT_FALSE(HasFatalFailure());
  const QByteArray bytes = ReadWholeFile(name);
  TZipEndRecord end;
  ASSERT_TRUE(TZipEndRecord::Parse(bytes.right(TZipEndRecord::kSize), end));
  EXPECT_EQ(end.TotalEntries, 0xFFFF);
  EXPECT_EQ(end.DiskEntries, 0xFFFF);
  EXPECT_EQ(end.ThisDisk, 0xFFFF);
  EXPECT_EQ(end.DirOffset, 0xFFFFFFFFu);
  TZip64Locator locator;
  ASSERT_TRUE(TZip64Locator::Parse(bytes.right(TZipEndRecord::kSize + TZip64Locator::kSize).left(TZip64Locator::kSize),
                                   locator));
  TZip64EndRecord zip64;
  ASSERT_TRUE(TZip64EndRecord::Parse(bytes.mid(qsizetype(locator.Zip64Offset), TZip64EndRecord::kSize), zip64));
  EXPECT_EQ(zip64.TotalEntries, 65535u);
  EXPECT_EQ(zip64.DirOffset + zip64.DirSize, locator.Zip64Offset);
  EXPECT_TRUE(UnzipTests(name));
  EXPECT_TRUE(SevenZipTests(name));
  EXPECT_EQ(PyZipNames(name).size(), 65535);
}
