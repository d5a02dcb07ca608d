// The zip reader against archives of other programs: Info-ZIP's zip (plain,
// streamed with data descriptors, split, with a comment, with the traditional
// encryption), bsdtar, 7-Zip with AES and other methods, and Python's zipfile
// with Zip64 fields and end records.
#include "engine/archive/zip_read.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "support/random_bytes.h"
#include "engine/worker_test_support.h"
#include "zip_read_support.h"

namespace {
constexpr int64_t kSourceTime = 1700000000;  // an even second: DOS times keep it

class ForeignZipTest : public ZipReadTest {
 protected:
  // src/ with an empty file, an empty folder, nested folders, a random and a
  // compressible file and a name outside CP437.
  void MakeTree() {
    dir_.write("src/a.txt", "hello\n");
    dir_.write("src/empty.txt", "");
    dir_.write("src/sub/deep/r.bin", RandomBytes(200000, 5));
    dir_.write("src/sub/c.txt", QByteArray(300000, 'c'));
    dir_.write(QStringLiteral("src/日本 Ä.txt"), "utf\n");
    Run("mkdir src/emptydir", "mkdir");
    SetMTime(dir_.file("src/a.txt"), kSourceTime);
  }
  // Opens and reads an archive of the temporary folder.
  std::unique_ptr<TZipRead> Open(const QString& name, const QByteArray& password = {}) {
    auto zip = std::make_unique<TZipRead>(dir_.file(name), password);
    zip->ReadDirectory();
    return zip;
  }
};
}  // namespace

TEST_F(ForeignZipTest, InfoZipTreeComesBackWithFoldersAndEmptyFiles) {
  MakeTree();
  Run("cd src && zip -qr ../a.zip .", "zip");
  auto zip = Open("a.zip");
  EXPECT_EQ(zip->NumberOfSegments(), 0);
  const TZipEntryList& list = zip->Directory();
  EXPECT_EQ(list.Count(), 8);
  ASSERT_GE(list.IndexOf("emptydir/"), 0);
  EXPECT_TRUE(list.Header(list.IndexOf("emptydir/")).IsDir);
  ASSERT_GE(list.IndexOf("empty.txt"), 0);
  EXPECT_FALSE(list.Header(list.IndexOf("empty.txt")).IsDir);
  EXPECT_GE(list.IndexOf(QStringLiteral("日本 Ä.txt")), 0);

  EXPECT_EQ(ExtractAll(*zip, dir_.file("out")), QStringList());
  EXPECT_TRUE(SameTrees("src", "out"));
  EXPECT_EQ(MTime(dir_.file("out/a.txt")).tv_sec, kSourceTime);
}

TEST_F(ForeignZipTest, StreamedArchiveWithDataDescriptors) {
  MakeTree();
  // Written to a pipe, zip cannot go back: CRC and sizes follow the data.
  Run("cd src && zip -qr - . | cat > ../d.zip", "zip");
  auto zip = Open("d.zip");
  int described = 0;
  for (int i = 0; i < zip->Directory().Count(); ++i)
    if (zip->Directory().Header(i).GpFlag & zfDataDescriptor) ++described;
  EXPECT_GE(described, 5);
  EXPECT_EQ(ExtractAll(*zip, dir_.file("out")), QStringList());
  EXPECT_TRUE(SameTrees("src", "out"));
}

TEST_F(ForeignZipTest, SevenZipAesArchive) {
  MakeTree();
  // 7-Zip stores small and incompressible files inside the AES data.
  Run("cd src && 7z a -tzip -mem=AES256 -pSecret ../x.zip . >/dev/null", "7z (p7zip-full)");
  auto zip = Open("x.zip", "Secret");
  const int a = zip->Directory().IndexOf("a.txt");
  ASSERT_GE(a, 0);
  EXPECT_TRUE(zip->IsEncrypted(a));
  EXPECT_EQ(zip->Directory().Header(a).EncMode, 3);
  EXPECT_EQ(ExtractAll(*zip, dir_.file("out")), QStringList());
  EXPECT_TRUE(SameTrees("src", "out"));
  EXPECT_EQ(ZipErrorOf([&] { zip->CompareToFile(a, dir_.file("src/a.txt")); }), 0);

  // A wrong password leaves the file already there as it was.
  const QString kept = dir_.write("kept.txt", "older data");
  auto wrong = Open("x.zip", "wrong");
  EXPECT_EQ(ZipErrorOf([&] { wrong->ExtractToFile(a, kept, false); }), 0x410B);
  EXPECT_EQ(ReadWholeFile(kept), "older data");
  EXPECT_EQ(FolderEntries(dir_.path()), QStringList({"kept.txt", "out", "src", "x.zip"}));

  // Without a password encrypted entries are refused before any work.
  auto none = Open("x.zip");
  EXPECT_EQ(ZipErrorOf([&] { none->ExtractToFile(a, dir_.file("new.txt"), false); }), 0x410B);
  EXPECT_EQ(ZipErrorOf([&] { none->CompareToFile(a, dir_.file("src/a.txt")); }), 0x410B);
  EXPECT_FALSE(FileExistsXL(dir_.file("new.txt")));
  // The stream form never decrypts.
  TMemoryStream out;
  EXPECT_EQ(ZipErrorOf([&] { zip->ExtractToStream(a, out); }), 0x410B);
}

TEST_F(ForeignZipTest, PythonZip64FieldsAndEndRecords) {
  MakeTree();
  // With the limit at 0 every size and offset above 0 goes into Zip64 fields,
  // and the Zip64 end record and locator are written.
  const char* script = R"(
import os, sys, zipfile
zipfile.ZIP64_LIMIT = 0
with zipfile.ZipFile('p.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk('src'):
        for d in sorted(dirs):
            z.write(os.path.join(root, d), os.path.relpath(os.path.join(root, d), 'src') + '/')
        for f in sorted(files):
            p = os.path.join(root, f)
            with open(p, 'rb') as src, z.open(os.path.relpath(p, 'src'), 'w', force_zip64=True) as dst:
                dst.write(src.read())
)";
  dir_.write("make.py", script);
  Run("python3 make.py", "python3");
  // Saturate the end record as our writers do, so that only the Zip64
  // records give the directory's place and the count.
  QByteArray bytes = ReadWholeFile(dir_.file("p.zip"));
  const int end = int(bytes.size()) - TZipEndRecord::kSize;
  PutLe(bytes, end + 8, 0xFFFF, 2);
  PutLe(bytes, end + 10, 0xFFFF, 2);
  PutLe(bytes, end + 16, 0xFFFFFFFF, 4);
  dir_.write("p.zip", bytes);

  auto zip = Open("p.zip");
  EXPECT_EQ(zip->Directory().Count(), 8);
  EXPECT_GT(zip->DirectoryOffset(), 0);
  const int deep = zip->Directory().IndexOf("sub/deep/r.bin");
  ASSERT_GE(deep, 0);
  EXPECT_EQ(zip->Directory().Header(deep).USize, 200000);
  EXPECT_EQ(ExtractAll(*zip, dir_.file("out")), QStringList());
  EXPECT_TRUE(SameTrees("src", "out"));

  // The locator must lie right before the end record.
  bytes[end - TZip64Locator::kSize] = 'X';
  dir_.write("p.zip", bytes);
  TZipRead broken(dir_.file("p.zip"), {});
  EXPECT_EQ(ZipErrorOf([&] { broken.ReadDirectory(); }), 0x4120);
}

namespace {
class SplitZipTest : public ForeignZipTest {
 protected:
  // Info-ZIP's split set a.z01, a.z02, a.zip.
  void MakeSplit() {
    data_ = RandomBytes(150000, 21);
    dir_.write("src/data.bin", data_);
    dir_.write("src/small.txt", "small\n");
    Run("cd src && zip -q -0 -s 64k ../a.zip data.bin small.txt", "zip");
  }
  QByteArray data_;
};
}  // namespace

TEST_F(SplitZipTest, EntryRunningThroughThePartsIsGathered) {
  MakeSplit();
  auto zip = Open("a.zip");
  EXPECT_EQ(zip->NumberOfSegments(), 2);
  TProgressLog log;
  zip->SetOnProgress(log.Handler());
  EXPECT_EQ(ExtractAll(*zip, dir_.file("out")), QStringList());
  EXPECT_TRUE(SameTrees("src", "out"));
  // The gathering copies count for the transfer rate.
  bool copied = false;
  for (const auto& e : log.Events()) copied = copied || (e.action == acCopy && e.speedLimit);
  EXPECT_TRUE(copied);
  EXPECT_EQ(ZipErrorOf([&] { zip->CompareToFile(0, dir_.file("src/data.bin")); }), 0);

  ASSERT_EQ(::unlink(EncodeFileName(dir_.file("a.z02")).constData()), 0);
  EXPECT_EQ(ZipErrorOf([&] { zip->ExtractToFile(0, dir_.file("again.bin"), false); }), 0x4124);
  ASSERT_EQ(::unlink(EncodeFileName(dir_.file("a.z01")).constData()), 0);
  EXPECT_EQ(ZipErrorOf([&] { zip->ExtractToFile(0, dir_.file("again.bin"), false); }), 0x4124);
}

TEST_F(SplitZipTest, DirectoryStartingInAnEarlierPart) {
  // Long names, so that the directory begins in a.z01 and ends in a.zip.
  const QString prefix = QStringLiteral("src/") + QString(190, QLatin1Char('n'));
  for (int i = 1; i <= 60; ++i) dir_.write(prefix + QStringLiteral("%1.txt").arg(i), "file " + QByteArray::number(i));
  dir_.write("src/big.bin", RandomBytes(41500, 3));
  Run("cd src && zip -q -0 -s 64k ../a.zip -r .", "zip");
  const QByteArray last = ReadWholeFile(dir_.file("a.zip"));
  ASSERT_EQ(last.at(last.size() - TZipEndRecord::kSize + 6), 0) << "the directory should start in a.z01";
  auto zip = Open("a.zip");
  EXPECT_EQ(zip->NumberOfSegments(), 1);
  EXPECT_EQ(zip->Directory().Count(), 61);
  EXPECT_GT(zip->DirectoryOffset(), 0);
  EXPECT_EQ(ExtractAll(*zip, dir_.file("out")), QStringList());
  EXPECT_TRUE(SameTrees("src", "out"));

  // Records read before the missing part are not there; the error says why.
  ASSERT_EQ(::unlink(EncodeFileName(dir_.file("a.z01")).constData()), 0);
  TZipRead missing(dir_.file("a.zip"), {});
  EXPECT_EQ(ZipErrorOf([&] { missing.ReadDirectory(); }), 0x4124);
  EXPECT_EQ(missing.Directory().Count(), 0);
}

TEST_F(ForeignZipTest, ArchiverOfTheCurrentFolderAndArchiveComments) {
  MakeTree();
  dir_.write(DecodeFileName(QByteArray("src/caf\xE9.txt")), "not UTF-8\n");
  struct Row {
    const char* name;
    const char* command;
  } rows[] = {
      // Entries "./", "./a.txt", ... with data descriptors.
      {"bsdtar", "cd src && bsdtar --format zip -cf ../%1 ."},
      // The end record is found through the comment.
      {"zip -z", "cd src && zip -qr ../%1 . && printf 'line one\\nPK\\005\\006 no record\\n' | zip -qz ../%1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const QString archive = QStringLiteral("%1.zip").arg(QString::fromLatin1(r.name).remove(' '));
    Run(QString::fromLatin1(r.command).arg(archive), r.name);
    auto zip = Open(archive);
    EXPECT_GE(zip->Directory().Count(), 8);
    const QString out = QStringLiteral("out-") + archive;
    EXPECT_EQ(ExtractAll(*zip, dir_.file(out)), QStringList());
    EXPECT_TRUE(SameTrees("src", out));
  }
}

TEST_F(ForeignZipTest, EntriesOfOtherMethodsFailAloneAndNameTheirMethod) {
  dir_.write("src/a.txt", "stored a\n");
  dir_.write("src/b.txt", "stored b\n");
  dir_.write("src/c.txt", QByteArray(20000, 'c'));
  struct Row {
    const char* method;  // as 7z calls it
    QString text;
  } rows[] = {
      {"Deflate64", "Compression method Deflate64 (9) is not supported"},
      {"BZip2", "Compression method bzip2 (12) is not supported"},
      {"LZMA", "Compression method LZMA (14) is not supported"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.method);
    const QString archive = QStringLiteral("%1.zip").arg(QLatin1String(r.method));
    Run(QStringLiteral("cd src && 7z a -tzip -mm=Copy ../%1 a.txt b.txt >/dev/null && "
                       "7z a -tzip -mm=%2 ../%1 c.txt >/dev/null")
            .arg(archive, QLatin1String(r.method)),
        "7z (p7zip-full)");
    auto zip = Open(archive);
    ASSERT_EQ(zip->Directory().Count(), 3);
    const int c = zip->Directory().IndexOf("c.txt");
    ASSERT_GE(c, 0);
    const QString out = QStringLiteral("out-") + archive;
    EXPECT_EQ(ExtractAll(*zip, dir_.file(out)), QStringList({"c.txt: 4122"}));
    EXPECT_EQ(ReadWholeFile(dir_.file(out + "/a.txt")), "stored a\n");
    EXPECT_EQ(ReadWholeFile(dir_.file(out + "/b.txt")), "stored b\n");
    EXPECT_FALSE(FileExistsXL(dir_.file(out + "/c.txt")));
    try {
      zip->ExtractToFile(c, dir_.file("c.txt"), false);
      ADD_FAILURE();
    } catch (const EZipError& e) {
      EXPECT_EQ(e.SysErrorMsg, r.text);
    }
    TMemoryStream stream;
    EXPECT_EQ(ZipErrorOf([&] { zip->ExtractToStream(c, stream); }), 0x4122);
    EXPECT_EQ(ZipErrorOf([&] { zip->CompareToFile(c, dir_.file("src/c.txt")); }), 0x4122);
  }
}

TEST_F(ForeignZipTest, TraditionalEncryptionIsNamedAndNeverTakenForAWrongPassword) {
  dir_.write("src/a.txt", "secret a\n");
  dir_.write("src/b.txt", "secret b\n");
  Run("cd src && zip -q -P Secret ../z.zip a.txt b.txt", "zip");
  for (const QByteArray& password : {QByteArray(), QByteArray("Secret"), QByteArray("wrong")}) {
    SCOPED_TRACE(password.constData());
    auto zip = Open("z.zip", password);
    ASSERT_EQ(zip->Directory().Count(), 2);
    EXPECT_TRUE(zip->IsEncrypted(0));
    for (int i = 0; i < 2; ++i) {
      try {
        zip->ExtractToFile(i, dir_.file("x.txt"), false);
        ADD_FAILURE();
      } catch (const EZipError& e) {
        EXPECT_EQ(e.ZipError, 0x4122);
        EXPECT_EQ(e.SysErrorMsg, "Traditional PKWARE encryption (ZipCrypto) is not supported");
      }
      EXPECT_EQ(ZipErrorOf([&] { zip->CompareToFile(i, dir_.file("src/a.txt")); }), 0x4122);
    }
    EXPECT_FALSE(FileExistsXL(dir_.file("x.txt")));
  }
}

TEST_F(ForeignZipTest, CompareFindsOtherSizeAndContent) {
  MakeTree();
  Run("cd src && zip -qr ../a.zip .", "zip");
  auto zip = Open("a.zip");
  const int deep = zip->Directory().IndexOf("sub/deep/r.bin");
  QByteArray data = ReadWholeFile(dir_.file("src/sub/deep/r.bin"));
  EXPECT_EQ(ZipErrorOf([&] { zip->CompareToFile(deep, dir_.file("src/sub/deep/r.bin")); }), 0);
  data[100000] = char(data[100000] ^ 1);
  const QString changed = dir_.write("changed.bin", data);
  const QString longer = dir_.write("longer.bin", ReadWholeFile(dir_.file("src/sub/deep/r.bin")) + "x");
  struct Row {
    const char* name;
    QString ref;
    int code;
  } rows[] = {
      {"one byte changed", changed, 0x411E},
      {"one byte longer", longer, 0x4115},
      {"missing", dir_.file("none.bin"), 0x410E},
  };
  for (const Row& r : rows) {
    try {
      zip->CompareToFile(deep, r.ref);
      ADD_FAILURE() << r.name;
    } catch (const EZipError& e) {
      EXPECT_EQ(e.ZipError, r.code) << r.name;
      EXPECT_EQ(e.Message(), "Error comparing file from \"" + dir_.file("a.zip") + "\" to \"" +
                                 ExtractFileName(r.ref) + "\"")
          << r.name;
    }
  }
  // An index out of range compares nothing.
  EXPECT_EQ(ZipErrorOf([&] { zip->CompareToFile(99, changed); }), 0);
}

TEST_F(ForeignZipTest, StreamFormFindsNamesWithoutRegardToCase) {
  MakeTree();
  Run("cd src && zip -qr ../a.zip .", "zip");
  auto zip = Open("a.zip");
  TMemoryStream out;
  out.Write("xx", 2);
  ASSERT_TRUE(zip->ExtractToStream(QStringLiteral("SUB/C.TXT"), out));
  EXPECT_EQ(out.Position(), 0);
  EXPECT_EQ(out.Data(), "xx" + QByteArray(300000, 'c'));
  EXPECT_FALSE(zip->ExtractToStream(QStringLiteral("none.txt"), out));
  EXPECT_FALSE(zip->ExtractToStream(-1, out));
  EXPECT_FALSE(zip->ExtractToStream(zip->Directory().Count(), out));
}

TEST_F(ForeignZipTest, ReportsEveryRecordWhileReading) {
  MakeTree();
  Run("cd src && zip -qr ../a.zip .", "zip");
  TZipRead zip(dir_.file("a.zip"), {});
  QStringList status, callback;
  zip.SetOnReadDirStatus([&](int i, const QString& s) { status << QStringLiteral("%1 %2").arg(i).arg(s); });
  zip.ReadDirectory([&](int i, const QString& s) { callback << QStringLiteral("%1 %2").arg(i).arg(s); });
  ASSERT_EQ(status.size(), zip.Directory().Count());
  EXPECT_EQ(status, callback);
  for (int i = 0; i < zip.Directory().Count(); ++i)
    EXPECT_EQ(status[i], QStringLiteral("%1 %2").arg(i).arg(zip.Filename(i)));
  // Reading again replaces the list.
  zip.ReadDirectory();
  EXPECT_EQ(zip.Directory().Count(), callback.size());
  EXPECT_EQ(zip.Filename(-1), QString());
  EXPECT_FALSE(zip.IsEncrypted(status.size()));
}

TEST_F(ForeignZipTest, CancelEndsTheRunningExtraction) {
  dir_.write("src/big.bin", RandomBytes(1 << 20, 8));
  Run("cd src && zip -q -0 ../a.zip big.bin", "zip");
  TZipRead zip(dir_.file("a.zip"), {}, 0, 4096);
  zip.ReadDirectory();
  zip.SetOnProgress([](TFileAction, int64_t, bool) { std::this_thread::sleep_for(std::chrono::microseconds(500)); });
  int asked = 0;
  zip.SetOnTimeout([&] {
    if (++asked == 2) zip.Cancel();
    return false;
  });
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFile(0, dir_.file("big.bin"), false); }), 0x4180);
  EXPECT_GE(asked, 2);
  // Nothing runs any more.
  zip.Cancel();
}

TEST(ZipReadOpen, MissingArchiveRaises258) {
  TTempDir dir;
  try {
    TZipRead zip(dir.file("none.zip"), {});
    ADD_FAILURE();
  } catch (const EZipError& e) {
    EXPECT_EQ(e.ZipError, 0x4102);
    EXPECT_EQ(e.Message(), "Error opening \"" + dir.file("none.zip") + "\"");
    EXPECT_FALSE(e.SysErrorMsg.isEmpty());
  }
}
