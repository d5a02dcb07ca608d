#include "engine/compare_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "engine/core/file_errors.h"
#include "engine/formats/zip_records.h"
#include "engine/unzip_thread.h"
#include "engine/win_copy_thread.h"
#include "platform/name_codec.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "worker_test_support.h"

namespace {
std::shared_ptr<TEncryption> Password(const char* text) {
  return std::make_shared<TEncryption>(QByteArray(text), 2, 4096);
}

// The kinds of backup copy: how the per-file worker writes them and how the
// comparer is told to read them.
struct TKind {
  const char* name;
  TCopyOptions options;
  bool password;
  bool compress, zipCompress;
  int opBits;
};
const TKind kKinds[] = {
    {"plain", {}, false, false, false, 0},
    {"gz", {coCompress}, false, true, false, opGunzip},
    {"gze", {coCompress}, true, true, false, opGunzip},
    {"enc", {}, true, false, false, opDecrypt},
    {"zip", {coZipCompress, coCompress}, false, false, true, opZip},
    {"encrypted zip", {coZipCompress}, true, false, true, opZip},
};

int MakeCopy(const QString& src, const QString& dst, const TKind& kind) {
  std::unique_ptr<TCopyThread> w =
      std::make_unique<TWinCopyThread>(src, dst, kind.password ? Password("right") : nullptr, kind.options, 4096);
  return RunToEnd(w);
}

int Compare(const QString& copy, const QString& ref, const TKind& kind, const char* password,
            const QString& tempDir = QString(), TProgressLog* log = nullptr) {
  auto w = std::make_unique<TCompareThread>(copy, ref, password ? Password(password) : nullptr, kind.compress,
                                            kind.zipCompress, 4096);
  if (!tempDir.isEmpty()) w->SetTempDir(tempDir);
  if (log) w->SetOnProgress(log->Handler());
  std::unique_ptr<TCopyThread> worker = std::move(w);
  return RunToEnd(worker);
}

}  // namespace

TEST(CompareThread, MatrixOfCopyKindsAndDifferences) {
  TTempDir dir;
  QByteArray data = RandomBytes(3000, 5) + QByteArray(6000, 'z');
  const QString source = dir.write("source.dat", data);
  QByteArray changed = data;
  changed[4500] = char(changed[4500] ^ 1);
  struct TCase {
    const char* name;
    QByteArray reference;
    bool wrongPassword;
    int expected;  // before the operation bits
  } cases[] = {
      {"equal", data, false, 0},
      {"one byte longer", data + "!", false, cwSizeMismatch},
      {"one byte changed", changed, false, cwDifferent},
      {"wrong password", data, true, cwDecrypt},
  };
  for (const TKind& kind : kKinds) {
    const QString copy = dir.file(QStringLiteral("copy-%1").arg(QString::fromLatin1(kind.name)));
    ASSERT_EQ(MakeCopy(source, copy, kind), 0) << kind.name;
    for (const TCase& c : cases) {
      if (c.wrongPassword && !kind.password) continue;
      const QString ref = dir.write("ref.dat", c.reference);
      const int expected = c.expected ? c.expected | kind.opBits : 0;
      EXPECT_EQ(Compare(copy, ref, kind, kind.password ? (c.wrongPassword ? "wrong" : "right") : nullptr), expected)
          << kind.name << ", " << c.name;
    }
  }
}

TEST(CompareThread, MissingFilesAndTheSecondFilesSeverity) {
  TTempDir dir;
  const QString ref = dir.write("ref.dat", "abc");
  const TKind& plain = kKinds[0];
  EXPECT_EQ(Compare(dir.file("none"), ref, plain, nullptr), cwNotFound2);
  EXPECT_EQ(Compare(ref, dir.file("none"), plain, nullptr), cwNotFound);
  EXPECT_EQ(Compare(dir.write("copy", "abd"), ref, kKinds[0], nullptr), cwDifferent);
  // Not a gzip file: the header reader's 8, with the gunzip bits.
  EXPECT_EQ(Compare(dir.write("copy.gz", "not gzip at all"), ref, kKinds[1], nullptr), int(errHeader) | opGunzip);
  // A gzip copy with an encrypted body needs a password.
  const QString gze = dir.file("copy.gze");
  ASSERT_EQ(MakeCopy(ref, gze, kKinds[2]), 0);
  EXPECT_EQ(Compare(gze, ref, kKinds[1], nullptr), int(cwDecrypt) | opGunzip);
}

TEST(CompareThread, StagingFilesAreGoneAfterwards) {
  TTempDir dir;
  const QString tmp = dir.file("tmp");
  ASSERT_EQ(RunShell("mkdir '" + tmp + "'"), 0);
  const QString source = dir.write("source.dat", RandomBytes(20000, 8));
  for (const TKind& kind : kKinds) {
    const QString copy = dir.file(QStringLiteral("copy-%1").arg(QString::fromLatin1(kind.name)));
    ASSERT_EQ(MakeCopy(source, copy, kind), 0) << kind.name;
    TProgressLog log;
    EXPECT_EQ(Compare(copy, source, kind, kind.password ? "right" : nullptr, tmp, &log), 0) << kind.name;
    EXPECT_TRUE(FolderEntries(tmp).isEmpty()) << kind.name;
    ASSERT_FALSE(log.Steps().empty());
    EXPECT_EQ(log.Steps().back(), std::make_pair(acVerify, int64_t(20000))) << kind.name;
  }
}

namespace {
int UnZip(const QString& zip, const QString& dest, std::shared_ptr<TEncryption> enc, bool overwrite,
          const QString& tempDir = QString(), TProgressLog* log = nullptr) {
  auto w = std::make_unique<TUnZipThread>(zip, dest, std::move(enc), 4096);
  w->SetOverwrite(overwrite);
  if (!tempDir.isEmpty()) w->SetTempDir(tempDir);
  if (log) w->SetOnProgress(log->Handler());
  EXPECT_EQ(w->ErrorType(), opGunzip);
  std::unique_ptr<TCopyThread> worker = std::move(w);
  return RunToEnd(worker);
}
}  // namespace

TEST(UnZipThread, RestoresAPerFileZipWithTheZipFilesTime) {
  TTempDir dir;
  const QByteArray data = RandomBytes(50000, 9) + QByteArray(50000, 'q');
  const QString source = dir.write("source.dat", data);
  for (const TKind* kind : {&kKinds[4], &kKinds[5]}) {
    const QString zip = dir.file("copy.zip");
    ::unlink(EncodeFileName(zip).constData());
    ASSERT_EQ(MakeCopy(source, zip, *kind), 0);
    SetMTime(zip, 1600000000);
    const QString dest = dir.file("restored.dat");
    EXPECT_EQ(UnZip(zip, dest, kind->password ? Password("right") : nullptr, true), 0) << kind->name;
    EXPECT_EQ(ReadWholeFile(dest), data) << kind->name;
    EXPECT_EQ(MTime(dest).tv_sec, 1600000000) << kind->name;
  }
  // Without a password, or with the wrong one, an encrypted entry fails.
  EXPECT_EQ(UnZip(dir.file("copy.zip"), dir.file("x"), nullptr, true), int(cwDecrypt) | opGunzip);
  EXPECT_EQ(UnZip(dir.file("copy.zip"), dir.file("x"), Password("wrong"), true), int(cwDecrypt) | opGunzip);
  EXPECT_EQ(UnZip(dir.file("missing.zip"), dir.file("x"), nullptr, true), int(cwNotFound) | opGunzip);
  EXPECT_EQ(UnZip(dir.write("junk.zip", "junk"), dir.file("x"), nullptr, true), int(errHeader) | opGunzip);
}

TEST(UnZipThread, AWrongCrcKeepsTheOldFileAndLeavesNothingBehind) {
  TTempDir dir;
  const QByteArray data = RandomBytes(30000, 10);
  const QString zip = dir.file("out/copy.zip");
  ASSERT_EQ(RunShell("mkdir '" + dir.file("out") + "'"), 0);
  ASSERT_EQ(MakeCopy(dir.write("source.dat", data), zip, kKinds[4]), 0);
  QByteArray bytes = ReadWholeFile(zip);
  bytes[14] = char(bytes[14] ^ 0xFF);  // the local header's CRC
  dir.write("out/copy.zip", bytes);

  const QString dest = dir.write("out/restored.dat", "the old contents");
  TProgressLog log;
  EXPECT_EQ(UnZip(zip, dest, nullptr, true, QString(), &log), int(cwRead) | opGunzip);
  // All data was written before the CRC was found wrong.
  int64_t unCompressed = 0;
  for (const auto& e : log.Events())
    if (e.action == acUnCompress && e.count >= 0) unCompressed = e.count;
  EXPECT_EQ(unCompressed, data.size());
  EXPECT_EQ(ReadWholeFile(dest), "the old contents");
  EXPECT_EQ(FolderEntries(dir.file("out")), QStringList({"copy.zip", "restored.dat"}));
  // The comparer sees the same damage.
  EXPECT_EQ(Compare(zip, dir.file("source.dat"), kKinds[4], nullptr), int(cwRead) | opZip);
}

TEST(UnZipThread, ALyingZipBombStopsOneBytePastItsSizeAndKeepsTheOldFile) {
  TTempDir dir;
  const QString zip = dir.file("out/zeros.zip");
  ASSERT_EQ(RunShell("mkdir '" + dir.file("out") + "'"), 0);
  ASSERT_EQ(WriteLyingZipBomb(zip), 0);
  const QString dest = dir.write("out/zeros.bin", "the old contents");
  TProgressLog log;
  EXPECT_EQ(UnZip(zip, dest, nullptr, true, QString(), &log), int(cwRead) | opGunzip);
  int64_t unCompressed = 0;
  for (const auto& e : log.Events())
    if (e.action == acUnCompress && e.count >= 0) unCompressed = e.count;
  EXPECT_EQ(unCompressed, 101);
  EXPECT_EQ(ReadWholeFile(dest), "the old contents");
  EXPECT_EQ(FolderEntries(dir.file("out")), QStringList({"zeros.bin", "zeros.zip"}));
}

TEST(UnZipThread, LargeEncryptedEntriesGoStraightIntoTheirFile) {
  TTempDir dir;
  const QString tmp = dir.file("tmp");
  ASSERT_EQ(RunShell("mkdir '" + tmp + "'"), 0);
  // Incompressible: more than 1 MiB of compressed data.
  const QByteArray data = RandomBytes(0x100000 + 5000, 12);
  const QString zip = dir.file("copy.zip");
  ASSERT_EQ(MakeCopy(dir.write("source.dat", data), zip, kKinds[5]), 0);
  for (const char* password : {"right", "wrong"}) {
    SCOPED_TRACE(password);
    const bool right = strcmp(password, "right") == 0;
    int calls = 0, staged = 0;
    auto w = std::make_unique<TUnZipThread>(zip, dir.file("restored.dat"), Password(password), 65536);
    w->SetOverwrite(true);
    w->SetTempDir(tmp);
    w->SetOnProgress([&](TFileAction a, int64_t count, bool) {
      if (a != acUnCompress || count <= 0) return;
      ++calls;
      staged += OpenFilesIn(tmp);
    });
    std::unique_ptr<TCopyThread> worker = std::move(w);
    EXPECT_EQ(RunToEnd(worker), right ? 0 : int(cwDecrypt) | opGunzip);
    // Decrypted while written: no staging copy beside it.
    if (right) {
      EXPECT_GT(calls, 1);
    }
    EXPECT_EQ(staged, 0);
    EXPECT_TRUE(FolderEntries(tmp).isEmpty());
  }
  EXPECT_EQ(ReadWholeFile(dir.file("restored.dat")), data);
}
