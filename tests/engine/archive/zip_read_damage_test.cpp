// The zip reader on hand-made archives: damaged records and data, names
// that would leave the target folder, hidden names, attributes and times.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "engine/formats/aes_stream.h"
#include "engine/archive/zip_read.h"
#include "foundation/long_path.h"
#include "platform/file_attributes.h"
#include "engine/worker_test_support.h"
#include "engine/formats/zip_fixture.h"
#include "zip_read_support.h"

namespace {
class HandMadeZipTest : public ZipReadTest {
 protected:
  QString Write(const QByteArray& bytes) { return dir_.write("a.zip", bytes); }
};

QList<TFixtureEntry> ThreeEntries() {
  return {{"one.txt", "first entry", false}, {"two.txt", QByteArray(5000, 't'), true}, {"three.txt", "third", false}};
}
}  // namespace

TEST_F(HandMadeZipTest, DamagedRecordsRaiseTheirNumbers) {
  const QByteArray good = BuildArchive(ThreeEntries());
  const int end = int(good.size()) - TZipEndRecord::kSize;
  const int second = CentralRecordOffset(good, 1);
  struct Row {
    const char* name;
    QByteArray bytes;
    int code;
    int listed;  // records that stay in the list
  };
  QByteArray badSignature = good, badSize = good, moreEntries = good;
  badSignature[second] = 'X';
  PutLe(badSize, end + 12, good.size() - end + 1, 4);
  PutLe(moreEntries, end + 8, 4, 2);
  PutLe(moreEntries, end + 10, 4, 2);
  const Row rows[] = {
      {"bytes behind the end record", good + "comment", 0x4120, 0},
      {"shorter than an end record", good.right(21), 0x4120, 0},
      {"empty file", QByteArray(), 0x4120, 0},
      {"central signature", badSignature, 0x4120, 1},
      {"directory not ending at the end record", badSize, 0x4128, 0},
      // More than the directory's bytes can hold: refused before any is listed.
      {"more entries than records", moreEntries, 0x4128, 0},
  };
  for (const Row& r : rows) {
    TZipRead zip(Write(r.bytes), {});
    try {
      zip.ReadDirectory();
      ADD_FAILURE() << r.name;
    } catch (const EZipError& e) {
      EXPECT_EQ(e.ZipError, r.code) << r.name;
      EXPECT_EQ(e.Message(), "Error reading from \"" + dir_.file("a.zip") + "\"") << r.name;
    }
    EXPECT_EQ(zip.Directory().Count(), r.listed) << r.name;
  }
}

TEST_F(HandMadeZipTest, CrcMismatchIsReportedAndAnExistingFileStays) {
  QByteArray bytes = BuildArchive(ThreeEntries());
  // The last byte of the first entry's stored data.
  const int data = TZipLocalHeader::kSize + 7;
  bytes[data + 10] = 'X';
  TZipRead zip(Write(bytes), {});
  zip.ReadDirectory();
  try {
    zip.ExtractToFile(0, dir_.file("new.txt"), false);
    ADD_FAILURE();
  } catch (const EZipError& e) {
    EXPECT_EQ(e.ZipError, 0x4104);
    EXPECT_FALSE(zip.ErrorFlag());
  }
  // Neither a new file nor a change to an old one.
  const QString old = dir_.write("old.txt", "the old content");
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFile(0, old, false); }), 0x4104);
  EXPECT_EQ(ReadWholeFile(old), "the old content");
  EXPECT_EQ(FolderEntries(dir_.path()), QStringList({"a.zip", "old.txt"}));
  // The other entries are sound.
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFile(1, old, false); }), 0);
  EXPECT_EQ(ReadWholeFile(old), QByteArray(5000, 't'));
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFile(3, old, false); }), 0x4104);
}

TEST_F(HandMadeZipTest, NamesLeavingTheTargetAreRefusedAndTheRestExtracts) {
  const QString absolute = QStringLiteral("/tmp/vk-zip-read-abs-%1.txt").arg(::getpid());
  QList<TFixtureEntry> entries = {
      {"good.txt", "good", false},
      {"../evil.txt", "evil", false},
      {absolute, "abs", false},
      {"sub/../../up.txt", "up", false},
      {"dir\\..\\..\\back.txt", "back", false, true},
      {"a//b.txt", "empty part", false},
      {"./dot.txt", "dot", false},
      {QStringLiteral("nul") + QChar(0) + QStringLiteral("x.txt"), "nul", false},
      {"sub/fine.txt", "fine", false},
      {"dir\\..\\..\\kept.txt", "from Unix: one name", false},
  };
  TZipRead zip(Write(BuildArchive(entries)), {});
  zip.ReadDirectory();
  EXPECT_EQ(zip.Filename(4), "dir/../../back.txt");
  QStringList refused;
  for (int i = 0; i < zip.Directory().Count(); ++i) {
    try {
      zip.ExtractToFolder(i, dir_.file("t/out"), false);
    } catch (const EZipError& e) {
      EXPECT_EQ(e.ZipError, 0x4121) << i;
      EXPECT_TRUE(e.SysErrorMsg.startsWith("Unsafe entry name")) << i;
      refused << QString::number(i);
    }
  }
  EXPECT_EQ(refused, QStringList({"1", "2", "3", "4", "5", "7"}));
  EXPECT_EQ(ReadWholeFile(dir_.file("t/out/good.txt")), "good");
  EXPECT_EQ(ReadWholeFile(dir_.file("t/out/dot.txt")), "dot");
  EXPECT_EQ(ReadWholeFile(dir_.file("t/out/sub/fine.txt")), "fine");
  EXPECT_EQ(FolderEntries(dir_.file("t")), QStringList({"out"}));
  EXPECT_EQ(FolderEntries(dir_.file("t/out")), QStringList({"dir\\..\\..\\kept.txt", "dot.txt", "good.txt", "sub"}));
  EXPECT_FALSE(FileExistsXL(absolute));
}

TEST(SafeZipEntryPath, Cases) {
  struct Row {
    const char* name;
    const char* path;  // nullptr: refused
  } rows[] = {
      {"a.txt", "a.txt"}, {"dir/", "dir"}, {"dir/sub/f", "dir/sub/f"}, {"..a/b..", "..a/b.."},
      {"", nullptr},      {"/", nullptr},  {"/etc/x", nullptr},        {"..", nullptr},
      {"a/../b", nullptr}, {"a/..", nullptr}, {"a//b", nullptr},       {"dir//", nullptr},
      {"./a.txt", "a.txt"}, {"a/./b", "a/b"}, {"./", ""}, {".", ""}, {"./../a", nullptr},
  };
  for (const Row& r : rows) {
    QString path;
    EXPECT_EQ(SafeZipEntryPath(QString::fromUtf8(r.name), path), r.path != nullptr) << r.name;
    if (r.path) {
      EXPECT_EQ(path, QString::fromUtf8(r.path)) << r.name;
    }
  }
}

TEST_F(HandMadeZipTest, TimeAndAttributesWithAndWithoutTheArchiveBit) {
  QByteArray bytes = BuildArchive(ThreeEntries());
  PutLe(bytes, CentralRecordOffset(bytes, 0) + 38, 0x21, 4);  // read-only and archive
  TZipRead zip(Write(bytes), {});
  zip.ReadDirectory();
  const QString reset = dir_.file("reset.txt"), kept = dir_.file("kept.txt");
  zip.ExtractToFile(0, reset, true);
  zip.ExtractToFile(0, kept, false);
  EXPECT_EQ(FileGetAttrXL(reset), 0x01);
  EXPECT_EQ(FileGetAttrXL(kept), 0x21);
  TDateTime expected;
  ASSERT_TRUE(TryDosTimeToDateTime(int(zip.Directory().Header(0).TimeStamp), expected));
  EXPECT_NEAR(FileAgeXL(reset), expected, 0.5 / 86400);
  // A read-only file already there is replaced as well.
  zip.ExtractToFile(1, kept, false);
  EXPECT_EQ(ReadWholeFile(kept), QByteArray(5000, 't'));
  EXPECT_EQ(FileGetAttrXL(kept), 0x20);
}

TEST_F(HandMadeZipTest, IndexOutOfRangeAndMissingFolder) {
  TZipRead zip(Write(BuildArchive(ThreeEntries())), {});
  zip.ReadDirectory();
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFile(3, dir_.file("x"), false); }), 0x4104);
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFile(-1, dir_.file("x"), false); }), 0x4104);
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFolder(3, dir_.file("x"), false); }), 0x4104);
  // The destination's folder must exist for ExtractToFile.
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFile(0, dir_.file("none/x"), false); }), 0x4101);
  // A file where a folder should be.
  dir_.write("t/one.txt", "");
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFolder(0, dir_.file("t/one.txt"), false); }), 0x4117);
}

namespace {
// Entries with hidden names: placeholder names, flag bit 8, the AES and the
// encrypted-name field; a folder (name ending in "/") carries them in its
// local header only, as some writers do, and no folder attribute, so only its
// real name makes it a folder. File data is deflated and AES-encrypted.
QByteArray BuildHiddenArchive(const QByteArray& password, const QList<TFixtureEntry>& entries) {
  TEncryption enc(password, 2, 4096);
  QByteArray out;
  std::vector<TPkHeader> central;
  int position = 0;
  for (const TFixtureEntry& e : entries) {
    const bool folder = e.name.endsWith('/');
    TZipLocalHeader h;
    h.Version = kZipVersionAes;
    h.Flags = zfEncryptedName | (folder ? 0 : zfEncrypted);
    uint8_t host = kZipHostFat;
    const QByteArray hidden = EncryptZipName(enc, EncodeZipName(e.name, h.Flags, host));
    h.Name = ZipNamePlaceholder(++position);
    TPKExtraEncField aes;
    aes.Mode = 2;
    aes.Version = AesVendorVersion(e.data.size());
    aes.Method = folder ? zmStored : zmDeflate;
    h.Extra = aes.Bytes() + ZipExtraFieldBytes(kZipEncNameTag, hidden);
    QByteArray body;
    if (!folder) {
      TMemoryStream deflated(DeflateRaw(e.data));
      TMemoryStream encrypted;
      EXPECT_TRUE(enc.EncryptStream(deflated, encrypted, false));
      body = encrypted.Data();
      h.Method = zmAes;
      h.Crc = aes.Version == 2 ? 0 : UpdateCrc(0, e.data.constData(), e.data.size());
    }
    h.TimeStamp = 0x5A214C00;
    h.CSize = uint32_t(body.size());
    h.USize = uint32_t(e.data.size());
    central.push_back(TPkHeader(h.Name, folder ? QByteArray() : hidden, 0, 0, h.TimeStamp, h.Crc,
                                folder ? 0 : 0x20, h.Version, h.Flags, h.Method, aes.Version, folder ? 0 : 2, aes.Method, 0,
                                out.size(), body.size(), e.data.size()));
    central.back().Host = host;
    out += h.Bytes() + body;
  }
  return CloseArchive(out, central);
}

// The folder comes first: no file has told the reader the key length yet.
const QList<TFixtureEntry> kHidden = {
    {"docs/", "", false},
    {"docs/letter.txt", "Dear reader, " + QByteArray(100, 'r'), false},
    {QStringLiteral("docs/Ä short.txt"), "tiny", false},
};
}  // namespace

TEST_F(HandMadeZipTest, HiddenNamesWithTheRightPassword) {
  TZipRead zip(Write(BuildHiddenArchive("pass", kHidden)), "pass");
  zip.ReadDirectory();
  ASSERT_EQ(zip.Directory().Count(), 3);
  // The folder's name comes from its local header.
  EXPECT_EQ(zip.Filename(0), "docs/");
  EXPECT_TRUE(zip.Directory().Header(0).IsDir);
  EXPECT_EQ(zip.Filename(1), "docs/letter.txt");
  EXPECT_EQ(zip.Filename(2), QStringLiteral("docs/Ä short.txt"));
  EXPECT_EQ(ExtractAll(zip, dir_.file("out")), QStringList());
  EXPECT_EQ(ReadWholeFile(dir_.file("out/docs/letter.txt")), kHidden[1].data);
  EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("out/docs/Ä short.txt"))), "tiny");
}

TEST_F(HandMadeZipTest, HiddenNamesWithAWrongPasswordOrNone) {
  const QString name = Write(BuildHiddenArchive("pass", kHidden));
  const QStringList placeholders = {"00000001", "00000002", "00000003"};
  // All records are read, then the failure is raised.
  TZipRead wrong(name, "wrong");
  EXPECT_EQ(ZipErrorOf([&] { wrong.ReadDirectory(); }), 0x410B);
  ASSERT_EQ(wrong.Directory().Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wrong.Filename(i), placeholders[i]);

  TZipRead none(name, {});
  none.ReadDirectory();
  ASSERT_EQ(none.Directory().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(none.Filename(i), placeholders[i]);
    EXPECT_EQ(none.IsEncrypted(i), i != 0) << i;
  }
  EXPECT_EQ(ZipErrorOf([&] { none.ExtractToFile(1, dir_.file("x"), false); }), 0x410B);
}

TEST_F(HandMadeZipTest, ALyingZipBombStopsOneBytePastItsDeclaredSize) {
  const QString name = dir_.file("bomb.zip");
  ASSERT_EQ(WriteLyingZipBomb(name), 0);
  EXPECT_GT(FileSizeXL(name), 4000000);
  TZipRead zip(name, {});
  zip.ReadDirectory();
  ASSERT_EQ(zip.Directory().Count(), 1);
  TMemoryStream out;
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToStream(0, out); }), 0x4104);
  EXPECT_EQ(out.Size(), 101);
  EXPECT_EQ(out.Data(), QByteArray(101, '\0'));
  const QString old = dir_.write("zeros.bin", "the old content");
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFile(0, old, false); }), 0x4104);
  EXPECT_EQ(ReadWholeFile(old), "the old content");
  EXPECT_EQ(ZipErrorOf([&] { zip.CompareToFile(0, old); }), 0x4115);
  EXPECT_EQ(FolderEntries(dir_.path()), QStringList({"bomb.zip", "zeros.bin"}));
}

TEST_F(HandMadeZipTest, AStoredEntryLongerThanItsSizeStopsOneBytePastIt) {
  QByteArray bytes = BuildArchive({{"one.txt", QByteArray(5000, 's'), false}});
  // The local and the central size say 100; the data holds 5000 bytes.
  PutLe(bytes, 22, 100, 4);
  PutLe(bytes, CentralRecordOffset(bytes, 0) + 24, 100, 4);
  TZipRead zip(Write(bytes), {});
  zip.ReadDirectory();
  TMemoryStream out;
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToStream(0, out); }), 0x4104);
  EXPECT_EQ(out.Size(), 101);
}

TEST_F(HandMadeZipTest, EntriesWhoseDataOverlapAreRefused) {
  const QByteArray good = BuildArchive(ThreeEntries());
  // The first entry: a 30-byte header, "one.txt", 11 stored bytes.
  const int second = TZipLocalHeader::kSize + 7 + 11;
  struct Row {
    const char* name;
    QByteArray bytes;
    QList<int> refused;
  };
  QByteArray shared = good, covering = good;
  // Two central records name the first local header.
  PutLe(shared, CentralRecordOffset(shared, 1) + 42, 0, 4);
  // The first entry's stored data runs over the second entry's header.
  PutLe(covering, 18, 11 + 40, 4);
  PutLe(covering, CentralRecordOffset(covering, 0) + 20, 11 + 40, 4);
  const Row rows[] = {
      {"two records, one header", shared, {0, 1}},
      {"a header inside another entry's data", covering, {0}},
  };
  ASSERT_EQ(good.mid(second, 4), QByteArray("PK\x03\x04"));
  for (const Row& r : rows) {
    TZipRead zip(Write(r.bytes), {});
    zip.ReadDirectory();
    ASSERT_EQ(zip.Directory().Count(), 3) << r.name;
    for (int i = 0; i < 3; ++i) {
      TMemoryStream out;
      EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToStream(i, out); }), r.refused.contains(i) ? 0x4104 : 0)
          << r.name << " " << i;
      if (r.refused.contains(i)) {
        EXPECT_EQ(out.Size(), 0) << r.name << " " << i;
      }
    }
  }
}
