// Archives of our zip writer read back by our zip reader: every kind comes
// back as the same files and folders.
#include <gtest/gtest.h>

#include <memory>

#include "engine/archive/zip_read.h"
#include "engine/archive/zip_write.h"
#include "foundation/long_path.h"
#include "support/random_bytes.h"
#include "engine/worker_test_support.h"
#include "zip_read_support.h"

namespace {
const QByteArray kPassword = "Round-trip pw";
constexpr int64_t kSourceTime = 1700000000;

const QStringList kFolders = {"sub", "sub/deep", "emptydir"};
const QStringList kFiles = {"text.txt", "noise.bin",   "empty.txt",       "stored.txt", "n19.txt",
                            "readonly.txt", "sub/deep/f.txt", QStringLiteral("Ä.txt"), QStringLiteral("日本.txt")};

class ZipRoundTripTest : public ZipReadTest {
 protected:
  void SetUp() override {
    QByteArray text;
    for (int i = 0; text.size() < 100000; ++i) text += "line " + QByteArray::number(i) + " of some text\n";
    dir_.write("src/text.txt", text);
    dir_.write("src/noise.bin", RandomBytes(150000, 2));
    dir_.write("src/empty.txt", "");
    dir_.write("src/stored.txt", "stored without compression");
    dir_.write("src/n19.txt", "nineteen bytes long");
    dir_.write("src/readonly.txt", "read-only");
    dir_.write("src/sub/deep/f.txt", "deep");
    dir_.write(QStringLiteral("src/Ä.txt"), "cp437 name");
    dir_.write(QStringLiteral("src/日本.txt"), "utf-8 name");
    Run("mkdir src/emptydir && chmod a-w src/readonly.txt", "mkdir");
    SetMTime(dir_.file("src/text.txt"), kSourceTime);
  }

  void Write(const QString& name, int64_t maxSize, const QByteArray& password, int keyMode, bool hide) {
    TZipWrite zip(dir_.file(name), dir_.file("src"), maxSize, password, keyMode);
    zip.SetEncryptNames(hide);
    for (const QString& f : kFolders) zip.AddDir(dir_.file("src/" + f));
    for (const QString& f : kFiles) zip.AddFile(dir_.file("src/" + f), f != "stored.txt");
    zip.WriteDirectory();
    zip.Verify();
  }

  // Reads the archive back into Out and compares it with the sources.
  void ReadBack(const QString& name, const QByteArray& password, const QString& out) {
    TZipRead zip(dir_.file(name), password);
    zip.ReadDirectory();
    ASSERT_EQ(zip.Directory().Count(), kFolders.size() + kFiles.size());
    EXPECT_EQ(ExtractAll(zip, dir_.file(out)), QStringList());
    EXPECT_TRUE(SameTrees("src", out));
    for (const QString& f : kFiles) {
      const int index = zip.Directory().IndexOf(f);
      EXPECT_EQ(ZipErrorOf([&] { zip.CompareToFile(index, dir_.file("src/" + f)); }), 0) << f.toStdString();
    }
    EXPECT_EQ(MTime(dir_.file(out + "/text.txt")).tv_sec, kSourceTime);
    EXPECT_EQ(FileGetAttrXL(dir_.file(out + "/readonly.txt")) & 0x01, 0x01);
  }
};

struct TKind {
  const char* name;
  int64_t maxSize;
  bool password;
  int keyMode;
  bool hide;
};
const TKind kKinds[] = {
    {"plain", 0, false, 0, false},         {"aes128", 0, true, 1, false},
    {"aes192 hidden names", 0, true, 2, true}, {"aes256 hidden names", 0, true, 3, true},
    {"split", 65536, false, 0, false},     {"split aes256 hidden names", 65536, true, 3, true},
};
}  // namespace

class ZipRoundTripKind : public ZipRoundTripTest, public ::testing::WithParamInterface<TKind> {};

TEST_P(ZipRoundTripKind, ReadsBackIdentically) {
  const TKind& k = GetParam();
  const QByteArray password = k.password ? kPassword : QByteArray();
  Write("a.zip", k.maxSize, password, k.keyMode, k.hide);
  if (k.maxSize) {
    EXPECT_TRUE(FileExistsXL(dir_.file("a.z01")));
  }
  ReadBack("a.zip", password, "out");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ZipRoundTripKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<TKind>& info) {
                           QString name = QString::fromLatin1(info.param.name);
                           name.replace(QLatin1Char(' '), QLatin1Char('_'));
                           return name.toStdString();
                         });

TEST_F(ZipRoundTripTest, WrongOrNoPassword) {
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "hidden names" : "plain names");
    const QString name = hide ? "hidden.zip" : "plain.zip";
    Write(name, 0, kPassword, 2, hide);
    const int count = int(kFolders.size() + kFiles.size());

    // All records are read; hidden names stay placeholders and the failure
    // is raised at the end.
    TZipRead wrong(dir_.file(name), "wrong password");
    EXPECT_EQ(ZipErrorOf([&] { wrong.ReadDirectory(); }), hide ? 0x410B : 0);
    ASSERT_EQ(wrong.Directory().Count(), count);
    EXPECT_EQ(wrong.Filename(0), hide ? "00000001" : "sub/");
    const int text = hide ? int(kFolders.size()) : wrong.Directory().IndexOf("text.txt");
    const QString old = dir_.write("old.txt", "old");
    EXPECT_EQ(ZipErrorOf([&] { wrong.ExtractToFile(text, old, false); }), 0x410B);
    EXPECT_EQ(ReadWholeFile(old), "old");

    TZipRead none(dir_.file(name), {});
    none.ReadDirectory();
    ASSERT_EQ(none.Directory().Count(), count);
    for (int i = 0; i < count; ++i) {
      if (hide) {
        EXPECT_EQ(none.Filename(i), QStringLiteral("%1").arg(i + 1, 8, 16, QLatin1Char('0')).toUpper());
      }
      EXPECT_EQ(none.IsEncrypted(i), i >= int(kFolders.size())) << i;
    }
    EXPECT_EQ(ZipErrorOf([&] { none.ExtractToFile(text, old, false); }), 0x410B);
    EXPECT_EQ(ReadWholeFile(old), "old");
  }
}

TEST_F(ZipRoundTripTest, DirectoryAcrossPartsAndEmptyArchive) {
  for (int i = 0; i < 1500; ++i)
    ASSERT_TRUE(ForceDirectoriesXL(dir_.file(QStringLiteral("many/folder-with-a-rather-long-name-%1").arg(i))));
  {
    TZipWrite zip(dir_.file("dirs.zip"), dir_.file("many"), 65536, {});
    for (int i = 0; i < 1500; ++i) zip.AddDir(dir_.file(QStringLiteral("many/folder-with-a-rather-long-name-%1").arg(i)));
    zip.WriteDirectory();
    ASSERT_GE(zip.NumberOfSegments(), 3);
  }
  TZipRead dirs(dir_.file("dirs.zip"), {});
  dirs.ReadDirectory();
  EXPECT_GE(dirs.NumberOfSegments(), 3);
  EXPECT_EQ(dirs.Directory().Count(), 1500);
  EXPECT_EQ(ExtractAll(dirs, dir_.file("out")), QStringList());
  EXPECT_TRUE(SameTrees("many", "out"));

  {
    TZipWrite zip(dir_.file("empty.zip"), dir_.file("src"), {});
    zip.WriteDirectory();
  }
  TZipRead empty(dir_.file("empty.zip"), {});
  empty.ReadDirectory();
  EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(ZipRoundTripTest, StreamEntriesOfAnEncryptedArchive) {
  const QByteArray settings = "[Config]\r\nLanguage=de\r\n";
  {
    TZipWrite zip(dir_.file("settings.zip"), dir_.file("src"), kPassword);
    zip.AddFile(dir_.file("src/text.txt"), true);
    zip.AddStream(std::make_unique<TMemoryStream>(settings), "Settings.ini", true);
    zip.WriteDirectory();
  }
  TZipRead zip(dir_.file("settings.zip"), kPassword);
  zip.ReadDirectory();
  EXPECT_FALSE(zip.IsEncrypted(1));
  TMemoryStream out;
  ASSERT_TRUE(zip.ExtractToStream(QStringLiteral("settings.INI"), out));
  EXPECT_EQ(out.Data(), settings);
}
