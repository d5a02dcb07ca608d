#include <gtest/gtest.h>

#include "engine/formats/zip_records.h"
#include "engine/formats/zip_write.h"
#include "foundation/long_path.h"
#include "support/ledger_sandbox.h"
#include "support/temp_dir.h"
#include "worker_test_support.h"
#include "zip_tools.h"

// 255 folders with 256 entries each (the last entry of the last folder is a
// file, all others are subfolders) and the folders themselves: 65,535
// entries, which need the Zip64 end records.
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
  const int top = 255, sub = 256;
  {
    TZipWrite zip(name, base, QByteArray());
    for (int i = 0; i < top; ++i) {
      const QString folder = QStringLiteral("%1/%2").arg(base).arg(i);
      for (int j = 0; j < sub; ++j) {
        const QString entry = QStringLiteral("%1/%2").arg(folder).arg(j);
        if (i == top - 1 && j == sub - 1) {
          ASSERT_TRUE(ForceDirectoriesXL(folder));
          ASSERT_EQ(RunShell(QStringLiteral("echo one file > '%1'").arg(entry)), 0);
        } else {
          ASSERT_TRUE(ForceDirectoriesXL(entry));
        }
      }
      zip.AddDir(folder);
      for (int j = 0; j < sub; ++j) {
        const QString entry = QStringLiteral("%1/%2").arg(folder).arg(j);
        if (i == top - 1 && j == sub - 1)
          zip.AddFile(entry, true);
        else
          zip.AddDir(entry);
      }
    }
    ASSERT_EQ(zip.Directory().Count(), 65535);
    zip.WriteDirectory();
  }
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
