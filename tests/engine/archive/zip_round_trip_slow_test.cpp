// An archive of our zip writer with 65,535 entries (Zip64 end records) read
// back by our zip reader.
#include <gtest/gtest.h>

#include "engine/archive/zip_read.h"
#include "engine/worker_test_support.h"
#include "zip_many_entries.h"
#include "zip_read_support.h"

TEST_F(ZipReadTest, SixtyFiveThousandEntriesReadBack) {
  // In memory: creating and removing 65,000 folders on a disk is slow.
  TSmallVolume volume(dir_, 256 << 20);
  ASSERT_TRUE(volume.Mounted()) << "mounting a tmpfs needs root";
  const QString base = volume.file("src");
  const QString name = volume.file("many.zip");
  WriteManyEntriesArchive(base, name);
  ASSERT_FALSE(HasFatalFailure());
  const QByteArray end = ReadWholeFile(name).right(TZipEndRecord::kSize);
  ASSERT_EQ(end.mid(10, 2), QByteArray("\xFF\xFF")) << "the count should be in the Zip64 end record only";

  TZipRead zip(name, {});
  zip.ReadDirectory();
  ASSERT_EQ(zip.Directory().Count(), 65535);
  EXPECT_EQ(zip.Filename(65534), "254/255");
  EXPECT_EQ(ExtractAll(zip, volume.file("out")), QStringList());
  QByteArray out;
  EXPECT_EQ(RunShell("diff -r '" + base + "' '" + volume.file("out") + "'", &out), 0) << out.toStdString();
}
