// Names in our zip and gzip files as other programs recreate them on Linux
// (in a UTF-8 locale, as users run them) and as our reader restores them:
// every extracted name is checked byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/formats/gzip_header.h"
#include "engine/archive/gzip_thread.h"
#include "engine/archive/zip_read.h"
#include "engine/archive/zip_write.h"
#include "foundation/ext_file_stream.h"
#include "foundation/path_utils.h"
#include "platform/name_codec.h"
#include "engine/worker_test_support.h"
#include "zip_read_support.h"
#include "zip_tools.h"

namespace {
const QByteArray kPassword = "names pw";

struct TNameRow {
  const char* what;
  QByteArray bytes;  // the path below the archive's base folder
  bool utf8 = true;
};

const TNameRow kNames[] = {
    {"ASCII", "plain.txt"},
    {"Latin", "\xC3\x84pfel \xC3\xA9t\xC3\xA9.txt"},
    {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt"},
    {"emoji", "\xF0\x9F\x8E\x89 party.txt"},
    {"folder with a non-ASCII name", "Ordner \xC3\xA9/inner.txt"},
    {"not UTF-8", "caf\xE9.txt", false},
};

struct TReader {
  const char* name;
  const char* command;  // %1 the archive, %2 the output folder
  bool aes;             // also reads AES archives
  bool keepsRawNames;   // recreates a name that is not UTF-8 byte for byte
};

const TReader kZipReaders[] = {
    {"unzip", "cd '%2' && unzip -q '%1'", false, true},
    {"7z x", "7z x -y -p'names pw' -o'%2' '%1' >/dev/null", true, true},
    {"bsdtar -x", "cd '%2' && bsdtar -xf '%1'", false, true},
    // zipfile reads a name without the UTF-8 flag as CP437: another name, but
    // it reads the archive.
    {"Python zipfile", "python3 -c 'import sys,zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' '%1' '%2'",
     false, false},
};

class ArchiveNamesTest : public ZipReadTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"unzip", "7z", "bsdtar", "python3", "gzip"})
      ASSERT_EQ(RunShell(QStringLiteral("command -v %1 >/dev/null").arg(QLatin1String(tool))), 0)
          << tool << " is missing (scripts/setup installs unzip, p7zip-full, libarchive-tools, python3, gzip)";
    for (const TNameRow& r : kNames) dir_.write(QStringLiteral("src/") + DecodeFileName(r.bytes), Content(r));
  }
  QString Src(const QByteArray& bytes) { return dir_.file(QStringLiteral("src/")) + DecodeFileName(bytes); }
  static QByteArray Content(const TNameRow& r) { return QByteArray("data of ") + r.what; }

  QString WriteZip(const QString& name, const QByteArray& password, bool hide = false) {
    TZipWrite zip(dir_.file(name), dir_.file("src"), password);
    zip.SetEncryptNames(hide);
    for (const TNameRow& r : kNames) {
      const QString path = Src(r.bytes);
      if (r.bytes.contains('/')) zip.AddDir(ExtractFilePath(path));
      zip.AddFile(path, true);
    }
    zip.WriteDirectory();
    return dir_.file(name);
  }

  // Every file of Folder below it, as bytes, sorted.
  QList<QByteArray> Extracted(const QString& folder) {
    QByteArray out;
    EXPECT_EQ(RunShell(QStringLiteral("cd '%1' && find . -type f -printf '%P\\0' | sort -z").arg(folder), &out), 0);
    QList<QByteArray> names = out.split('\0');
    names.removeAll(QByteArray());
    return names;
  }
};
}  // namespace

TEST_F(ArchiveNamesTest, ZipNamesComeBackExactFromEveryReader) {
  for (const bool aes : {false, true}) {
    SCOPED_TRACE(aes ? "AES archive" : "plain archive");
    const QString zip = WriteZip(aes ? "aes.zip" : "plain.zip", aes ? kPassword : QByteArray());
    for (const TReader& reader : kZipReaders) {
      if (aes && !reader.aes) continue;
      SCOPED_TRACE(reader.name);
      const QString out = dir_.file(QStringLiteral("out-%1-%2").arg(aes).arg(QString::fromLatin1(reader.name).remove(' ')));
      ASSERT_EQ(RunShell("mkdir '" + out + "'"), 0);
      // The archive is never refused, whatever its names.
      EXPECT_TRUE(ToolSucceeds("LC_ALL=C.UTF-8 " + QString::fromLatin1(reader.command).arg(zip, out)));
      const QList<QByteArray> names = Extracted(out);
      EXPECT_EQ(names.size(), int(std::size(kNames)));
      for (const TNameRow& r : kNames) {
        if (!r.utf8 && !reader.keepsRawNames) continue;
        EXPECT_TRUE(names.contains(r.bytes)) << r.what;
        EXPECT_EQ(ReadWholeFile(out + "/" + DecodeFileName(r.bytes)), Content(r)) << r.what;
      }
    }

    // Our reader: every name, also the one that is not UTF-8.
    TZipRead read(zip, aes ? kPassword : QByteArray());
    read.ReadDirectory();
    const QString out = dir_.file(QStringLiteral("out-%1-ours").arg(aes));
    EXPECT_EQ(ExtractAll(read, out), QStringList());
    QList<QByteArray> expected;
    for (const TNameRow& r : kNames) {
      expected.append(r.bytes);
      EXPECT_EQ(ReadWholeFile(out + "/" + DecodeFileName(r.bytes)), Content(r)) << r.what;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Extracted(out), expected);
  }
}

TEST_F(ArchiveNamesTest, GzipNamesComeBackExactFromGzipAndOurReader) {
  for (const TNameRow& r : kNames) {
    SCOPED_TRACE(r.what);
    // gzip keeps the file's name without its folder.
    const QByteArray name = r.bytes.mid(r.bytes.lastIndexOf('/') + 1);
    const QString gz = dir_.file(QStringLiteral("%1.gz").arg(QLatin1String(r.what)));
    std::unique_ptr<TCopyThread> worker = std::make_unique<TGZipThread>(Src(r.bytes), gz, nullptr, 65536);
    ASSERT_EQ(RunToEnd(worker), 0);

    const QString out = dir_.file(QStringLiteral("gz-out"));
    ASSERT_EQ(RunShell(QStringLiteral("rm -rf '%1' && mkdir '%1' && cp '%2' '%1/x.gz'").arg(out, gz)), 0);
    EXPECT_TRUE(ToolSucceeds(QStringLiteral("cd '%1' && LC_ALL=C.UTF-8 gzip -dN x.gz").arg(out)));
    EXPECT_EQ(Extracted(out), QList<QByteArray>{name});

    TGzFileInfo info;
    ASSERT_TRUE(GetGzFileInfo(gz, info));
    EXPECT_EQ(EncodeFileName(info.Filename), name);
  }
}

TEST_F(ArchiveNamesTest, HiddenNamesLeaveNoTraceAndComeBackExact) {
  const QString zip = WriteZip("hidden.zip", kPassword, true);
  const QByteArray bytes = ReadWholeFile(zip);
  for (const TNameRow& r : kNames)
    for (const QByteArray& part : r.bytes.split('/'))
      EXPECT_FALSE(bytes.contains(part.split('.').first())) << r.what;
  TZipRead read(zip, kPassword);
  read.ReadDirectory();
  const QString out = dir_.file("out-hidden");
  EXPECT_EQ(ExtractAll(read, out), QStringList());
  for (const TNameRow& r : kNames)
    EXPECT_EQ(ReadWholeFile(out + "/" + DecodeFileName(r.bytes)), Content(r)) << r.what;
}
