#include "engine/formats/archive_info.h"

#include <gtest/gtest.h>

#include "engine/formats/zip_records.h"
#include "foundation/ext_file_stream.h"
#include "engine/formats/zip_fixture.h"
#include "foundation/file_time.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

TEST(ArchiveInfo, LocalHeaderWithZip64AndAesFields) {
  TZipLocalHeader h;
  h.Version = 51;
  h.Flags = zfEncrypted | zfUtf8;
  h.Method = zmAes;
  h.TimeStamp = 0x5A214C00;
  h.CSize = h.USize = kZipMax32;
  h.Name = "dir\\\xc3\xa4.txt";
  TPKExtraEncField aes;
  aes.Mode = 2;
  h.Extra = ZipExtraFieldBytes(0x5455, "12345") + LocalZip64Field(0x1'2345'6789ull, 0x1'0000'0040ull) + aes.Bytes();
  TMemoryStream s(h.Bytes() + "DATA");
  TZipFileInfo info;
  ASSERT_TRUE(ReadZipLocalHeader(s, info));
  EXPECT_EQ(info.Filename, QString::fromUtf8("dir/\xc3\xa4.txt"));
  EXPECT_EQ(info.Flag, zfEncrypted | zfUtf8);
  EXPECT_EQ(info.Method, zmAes);
  EXPECT_EQ(info.USize, 0x1'2345'6789ll);
  EXPECT_EQ(info.CSize, 0x1'0000'0040ll);
  EXPECT_EQ(info.KeyMode, 2);
  EXPECT_EQ(s.Position(), h.Length());

  TMemoryStream central(ZipCentralRecordOf(TPkHeader("x", {}, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0)).Bytes());
  EXPECT_FALSE(ReadZipLocalHeader(central, info));
  TMemoryStream cut(h.Bytes().left(35));
  EXPECT_FALSE(ReadZipLocalHeader(cut, info));
}

TEST(ArchiveInfo, EntryCountFromClassicAndZip64Records) {
  QByteArray two = BuildArchive({{"a", "1"}, {"b", "2"}});
  TMemoryStream s(two);
  s.Seek(5, TSeekOrigin::soBeginning);
  EXPECT_EQ(ReadZipEntryCount(s), 2);
  EXPECT_EQ(s.Position(), 0);

  TZipDirectoryEnd end{0, 0, 70000, 70000, 100, 0};
  TMemoryStream big(QByteArray(100, 0) + ZipDirectoryEndBytes(end, 100));
  EXPECT_EQ(ReadZipEntryCount(big), 70000);

  TMemoryStream noEnd(two + "x");
  EXPECT_EQ(ReadZipEntryCount(noEnd), -1);
  QByteArray brokenLocator = QByteArray(100, 0) + ZipDirectoryEndBytes(end, 100);
  brokenLocator[100 + 56] = 'X';
  TMemoryStream broken(brokenLocator);
  EXPECT_EQ(ReadZipEntryCount(broken), -1);
}

// The entry names of an archive of which only its end is at hand (read from
// a server): the directory must lie wholly within that end.
TEST(ArchiveInfo, FileNamesFromTheEndOfAnArchiveAlone) {
  const QByteArray big = RandomBytes(100000, 7);
  const QByteArray zip = BuildArchive({{"big.bin", big}, {"d/", ""}, {"d/\xc3\xa4.txt", "1"}, {"b.txt", "22"}});
  TMemoryStream whole(zip);
  const int64_t dir = ZipDirectoryStart(whole);
  ASSERT_GT(dir, 100000);
  QByteArray moreEntries = zip;
  moreEntries[zip.size() - 22 + 8] = 5;   // entries in this part
  moreEntries[zip.size() - 22 + 10] = 5;  // entries in all
  struct TCase {
    const char* name;
    QByteArray bytes;
    int64_t tail;  // bytes at hand, from the end
    int64_t start;
    bool read;
  };
  const TCase cases[] = {
      {"all of it", zip, zip.size(), dir, true},
      {"the directory and what follows", zip, zip.size() - dir, dir, true},
      {"one byte of the directory missing", zip, zip.size() - dir - 1, dir, false},
      {"the end record alone", zip, 22, dir, false},
      {"an end record that counts an entry too many", moreEntries, zip.size() - dir, -1, false},
      {"no archive", QByteArray(300, 'x'), 300, -1, false},
      {"an empty file", QByteArray(), 0, -1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFileTailStream end(c.bytes.size(), c.bytes.right(c.tail));
    EXPECT_EQ(ZipDirectoryStart(end), c.start);
    QStringList names;
    EXPECT_EQ(ReadZipFileNames(end, names), c.read);
    if (c.read) { EXPECT_EQ(names, QStringList({"big.bin", QString::fromUtf8("d/\xc3\xa4.txt"), "b.txt"})); }
  }
}

TEST(ArchiveInfo, PerFileZipOtherZipAndMissingFile) {
  TTempDir dir;
  TGzFileInfo info;
  QString single = dir.write("one.txt.zip", BuildArchive({{"one.txt", QByteArray(3000, 'q'), true}}, zfSingleFile));
  ASSERT_EQ(GetZipFileInfo(single, info), 0);
  EXPECT_EQ(info.Origin, poEarlier);  // the flag without our mark: an earlier version's
  EXPECT_EQ(info.Filename, "one.txt");
  EXPECT_EQ(info.Count, 1);
  EXPECT_EQ(info.USize, 3000);
  EXPECT_LT(info.CSize, 100);
  EXPECT_FALSE(info.Encrypted);
  EXPECT_EQ(info.EncMode, 0);
  EXPECT_EQ(info.UnixTime, uint32_t(DosTimeToUnixTime(0x5A214C00)));
  EXPECT_EQ(info.Attr, 0x20);
  EXPECT_TRUE(IsSingleFileZip(dir.file("one.txt")));

  // Two entries, or one entry without the per-file flag: another zip.
  EXPECT_EQ(GetZipFileInfo(dir.write("two.zip", BuildArchive({{"a", "1"}, {"b", "2"}}, zfSingleFile)), info), 1);
  EXPECT_EQ(info.Count, 2);
  EXPECT_EQ(GetZipFileInfo(dir.write("plain.zip", BuildArchive({{"a", "1"}})), info), 1);
  EXPECT_EQ(info.Origin, poForeign);
  EXPECT_FALSE(IsSingleFileZip(dir.file("plain")));

  EXPECT_EQ(GetZipFileInfo(dir.file("missing.zip"), info), 2);
  EXPECT_EQ(GetZipFileInfo(dir.write("empty.zip", ZipDirectoryEndBytes({}, 0)), info), 2);
  EXPECT_EQ(GetZipFileInfo(dir.write("junk.zip", RandomBytes(500, 3)), info), 2);
}

TEST(ArchiveInfo, EncryptionOfArchivesWrittenBy7z) {
  TTempDir dir;
  dir.write("src/data.bin", RandomBytes(70000, 5));
  QByteArray out;
  ASSERT_EQ(RunShell("cd '" + dir.path() + "/src' && 7z a -tzip -mem=AES256 -pSecret ../aes.zip data.bin >/dev/null 2>&1 && "
                     "7z a -tzip ../plain.zip data.bin >/dev/null 2>&1 && echo ok", &out), 0)
      << "7z (p7zip-full) is needed for this test";
  int keyMode = 0;
  EXPECT_TRUE(IsZipEncrypted(dir.file("aes.zip"), keyMode));
  EXPECT_EQ(keyMode, 3);
  EXPECT_FALSE(IsZipEncrypted(dir.file("plain.zip"), keyMode));
  EXPECT_EQ(keyMode, 0);
  EXPECT_FALSE(IsZipEncrypted(dir.write("junk.zip", "not a zip at all, but long enough for an end record"), keyMode));
  EXPECT_EQ(keyMode, -1);
  EXPECT_THROW(IsZipEncrypted(dir.file("missing.zip"), keyMode), EExtFileStreamError);
}
