#include "engine/archive/gzip_thread.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/formats/le_bytes.h"
#include "engine/formats/gzip_header.h"
#include "platform/name_codec.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "engine/worker_test_support.h"

namespace {
// Writes, then verifies with another encryption when one is given.
class TGzipVerifyThread : public TGZipThread {
 public:
  using TGZipThread::TGZipThread;
  std::shared_ptr<TEncryption> verifyWith;

 protected:
  void Execute() override {
    int r = GZipCopy();
    if (r == 0 && verifyWith) SetCrypting(verifyWith);
    if (r == 0) r = VerifyGZipCopy();
    FinishThread(r);
  }
};

// Text and random runs, about Size bytes.
QByteArray MixedData(int size, unsigned seed) {
  static const char* const kWords[] = {"backup ", "volume ", "restore ", "folder\n", "2024-05-06 ", "data "};
  std::mt19937 gen(seed);
  QByteArray out;
  while (out.size() < size) {
    if (gen() % 4 == 0) {
      out += RandomBytes(int(gen() % 2000), gen());
    } else {
      for (int i = 0; i < 200; ++i) out += kWords[gen() % 6];
    }
  }
  return out.left(size);
}

uint32_t Crc32(const QByteArray& data) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

std::shared_ptr<TEncryption> Password(const char* text, int mode = 0) {
  return std::make_shared<TEncryption>(QByteArray(text), mode, 65536);
}

template <class T>
int RunWorker(std::unique_ptr<T> worker, int* ratio = nullptr) {
  std::unique_ptr<TCopyThread> w = std::move(worker);
  int code = RunToEnd(w);
  if (ratio) *ratio = w->Ratio();
  return code;
}

int Gzip(const QString& src, const QString& dst, std::shared_ptr<TEncryption> enc = {}, int* ratio = nullptr) {
  return RunWorker(std::make_unique<TGZipThread>(src, dst, std::move(enc), 65536), ratio);
}

int Gunzip(const QString& src, const QString& dst, std::shared_ptr<TEncryption> enc = {}, bool overwrite = false) {
  auto w = std::make_unique<TGUnZipThread>(src, dst, std::move(enc), 4096);
  w->SetOverwrite(overwrite);
  return RunWorker(std::move(w));
}

void RequireGzip() { ASSERT_EQ(RunShell(QStringLiteral("gzip --version >/dev/null 2>&1")), 0) << "gzip is missing"; }

QString Quoted(const QString& path) { return QLatin1Char('\'') + path + QLatin1Char('\''); }

// Size of the header that BuildGzHeader writes for Name.
int HeaderSize(const QString& name, int keyMode) { return int(BuildGzHeader(name, 0, keyMode).size()); }

void FlipByte(const QString& path, qsizetype at) {
  QByteArray bytes = ReadWholeFile(path);
  bytes[at] = char(bytes[at] ^ 0x55);
  FILE* f = fopen(EncodeFileName(path).constData(), "wb");
  fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
  fclose(f);
}
}  // namespace

TEST(GzipThread, EmptySourceGivesTheExactFile) {
  TTempDir dir;
  const QString src = dir.write(QStringLiteral("empty"), {});
  SetMTime(src, 1600000000);
  const QString gz = dir.file(QStringLiteral("empty.gz"));
  int ratio = 0;
  ASSERT_EQ(Gzip(src, gz, {}, &ratio), 0);
  EXPECT_EQ(ratio, 1000);
  EXPECT_EQ(ReadWholeFile(gz), QByteArray::fromHex("1f8b080c 00105e5f 0003 1a00 0100 1000"
                                                   "0200000000000000 0000000000000000 564b 0200 0100"
                                                   "656d70747900 0300 00000000 00000000"));
  RequireGzip();
  EXPECT_EQ(RunShell(QStringLiteral("gzip -t ") + Quoted(gz)), 0);
  EXPECT_EQ(Gunzip(gz, dir.file(QStringLiteral("back"))), 0);
  EXPECT_TRUE(FileExists(dir.file(QStringLiteral("back"))));
  EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("back"))).size(), 0);
}

TEST(GzipThread, GzipReadsOurFiles) {
  RequireGzip();
  struct Case {
    QString name;
    int os;
    QByteArray storedName;
  };
  const Case cases[] = {
      {QString::fromUtf8("café ñ.txt"), 3, QByteArray("café ñ.txt")},
      {QString::fromUtf8("数据 备份.txt"), 3, QByteArray("数据 备份.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    TTempDir dir;
    const QByteArray data = MixedData(300000, 1);
    const QString src = dir.write(c.name, data);
    SetMTime(src, 1500000000);
    const QString gz = dir.file(QStringLiteral("out.gz"));
    int ratio = 0;
    ASSERT_EQ(Gzip(src, gz, {}, &ratio), 0);
    const QByteArray bytes = ReadWholeFile(gz);
    EXPECT_EQ(uint8_t(bytes[9]), c.os);
    const int64_t cSize = bytes.size() - HeaderSize(c.name, -1) - 8;
    EXPECT_EQ(int64_t(GetLe64(reinterpret_cast<const uint8_t*>(bytes.constData()) + 16)), cSize);
    EXPECT_EQ(int64_t(GetLe64(reinterpret_cast<const uint8_t*>(bytes.constData()) + 24)), data.size());
    EXPECT_EQ(ratio, int(std::lrint(double(cSize) * 1000 / double(data.size()))));

    EXPECT_EQ(RunShell(QStringLiteral("gzip -t ") + Quoted(gz)), 0);
    EXPECT_EQ(RunShell(QStringLiteral("gzip -dc %1 | cmp - %2").arg(Quoted(gz), Quoted(src))), 0);
    // Other readers pass over our extra field and its mark as well.
    EXPECT_EQ(RunShell(QStringLiteral("/usr/bin/python3 -c 'import gzip, sys; sys.stdout.buffer.write(gzip.open(sys.argv[1]).read())' "
                                      "%1 | cmp - %2")
                           .arg(Quoted(gz), Quoted(src))),
              0);
    EXPECT_EQ(RunShell(QStringLiteral("7z e -so %1 2>/dev/null | cmp - %2").arg(Quoted(gz), Quoted(src))), 0);
    QByteArray listing;
    ASSERT_EQ(RunShell(QStringLiteral("gzip -lv ") + Quoted(gz), &listing), 0);
    const QStringList fields = QString::fromUtf8(listing).split(QLatin1Char('\n'))[1].split(
        QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(fields.size(), 7);
    EXPECT_EQ(fields[1], QStringLiteral("%1").arg(Crc32(data), 8, 16, QLatin1Char('0')));
    EXPECT_EQ(fields[5].toLongLong(), bytes.size());
    EXPECT_EQ(fields[6].toLongLong(), data.size());

    // -N takes name and time from the header.
    const QString sub = dir.file(QStringLiteral("sub"));
    ASSERT_EQ(RunShell(QStringLiteral("mkdir %1 && cp %2 %1/x.gz && cd %1 && gzip -dN x.gz").arg(Quoted(sub), Quoted(gz))),
              0);
    const QString restored = sub + QLatin1Char('/') + DecodeFileName(c.storedName);
    EXPECT_EQ(ReadWholeFile(restored), data);
    EXPECT_EQ(MTime(restored).tv_sec, 1500000000);
  }
}

TEST(GzipThread, RestoresFilesOfGzip) {
  RequireGzip();
  TTempDir dir;
  const QByteArray data = MixedData(200000, 2);
  const QString src = dir.write(QStringLiteral("source.txt"), data);
  SetMTime(src, 1400000000);
  ASSERT_EQ(RunShell(QStringLiteral("cd %1 && gzip -c source.txt > named.gz && gzip -nc source.txt > bare.gz")
                         .arg(Quoted(dir.path()))),
            0);
  SetMTime(dir.file(QStringLiteral("bare.gz")), 1300000000);

  ASSERT_EQ(Gunzip(dir.file(QStringLiteral("named.gz")), dir.file(QStringLiteral("a"))), 0);
  EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("a"))), data);
  EXPECT_EQ(MTime(dir.file(QStringLiteral("a"))).tv_sec, 1400000000);

  // No name and no time: the gzip file's own time.
  ASSERT_EQ(Gunzip(dir.file(QStringLiteral("bare.gz")), dir.file(QStringLiteral("b"))), 0);
  EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("b"))), data);
  EXPECT_EQ(MTime(dir.file(QStringLiteral("b"))).tv_sec, 1300000000);

  TGzFileInfo info;
  ASSERT_TRUE(GetGzFileInfo(dir.file(QStringLiteral("named.gz")), info));
  EXPECT_EQ(info.Filename, QStringLiteral("source.txt"));
  EXPECT_EQ(info.USize, data.size());
  EXPECT_FALSE(info.Encrypted);
}

TEST(GzipThread, JoinedMembersAreAllRestoredAsZcatDoes) {
  RequireGzip();
  TTempDir dir;
  const QByteArray a = MixedData(150000, 3), b = MixedData(70000, 4);
  const QString srcA = dir.write(QStringLiteral("a.txt"), a);
  dir.write(QStringLiteral("b.txt"), b);
  ASSERT_EQ(Gzip(srcA, dir.file(QStringLiteral("ours.gz"))), 0);
  ASSERT_EQ(RunShell(QStringLiteral("cd %1 && gzip -c a.txt > j.gz && gzip -c b.txt >> j.gz && touch empty && "
                                    "gzip -c empty >> j.gz && gzip -c b.txt | cat ours.gz - > mixed.gz")
                         .arg(Quoted(dir.path()))),
            0);
  struct Case {
    const char* what;
    QString file;
    QByteArray data;
  } cases[] = {
      {"three members of gzip", QStringLiteral("j.gz"), a + b},
      {"our file with a member of gzip behind", QStringLiteral("mixed.gz"), a + b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray zcat;
    ASSERT_EQ(RunShell(QStringLiteral("zcat ") + Quoted(dir.file(c.file)), &zcat), 0);
    ASSERT_EQ(zcat, c.data);
    const QString back = dir.file(c.file + QStringLiteral(".back"));
    ASSERT_EQ(Gunzip(dir.file(c.file), back), 0);
    EXPECT_EQ(ReadWholeFile(back), c.data);
  }

  // Bytes behind the last member, or a damaged later member, fail the file.
  const QByteArray joined = ReadWholeFile(dir.file(QStringLiteral("j.gz")));
  QByteArray lastSize = joined;
  lastSize[lastSize.size() - 1] = 1;  // ISIZE of the empty last member
  const QByteArray bad[] = {joined + "junk", joined + QByteArray(8, '\0'), lastSize};
  for (const QByteArray& bytes : bad) {
    const QString file = dir.write(QStringLiteral("bad.gz"), bytes);
    const QString target = dir.write(QStringLiteral("target"), "keep me");
    EXPECT_EQ(Gunzip(file, target, {}, true), 0x3109);
    EXPECT_EQ(ReadWholeFile(target), "keep me");
  }
}

TEST(GzipThread, EncryptedFilesRoundTrip) {
  TTempDir dir;
  const QByteArray data = MixedData(300000, 3);
  const QString src = dir.write(QStringLiteral("secret.txt"), data);
  const QString gze = dir.file(QStringLiteral("secret.txt.gze"));
  TProgressLog log;
  auto writer = std::make_unique<TGzipVerifyThread>(src, gze, Password("correct horse", 3), 65536);
  writer->SetOnProgress(log.Handler());
  ASSERT_EQ(RunWorker(std::move(writer)), 0);

  const QByteArray bytes = ReadWholeFile(gze);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
  EXPECT_EQ(p[3], 0x2C);              // extra, name, encrypted
  EXPECT_EQ(GetLe16(p + 10), 32);     // XLEN with the key subfield and the mark
  EXPECT_EQ(bytes.mid(32, 12), QByteArray::fromHex("4b5402000300 564b02000100"));
  EXPECT_EQ(GetLe64(p + 16), uint64_t(bytes.size() - HeaderSize(QStringLiteral("secret.txt"), 3) - 8));
  EXPECT_EQ(GetLe32(p + bytes.size() - 8), 0u);  // no CRC of an encrypted body
  EXPECT_EQ(GetLe32(p + bytes.size() - 4), uint32_t(data.size()));
  auto steps = log.Steps();
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps[0], std::make_pair(acCompress, int64_t(data.size())));
  EXPECT_EQ(steps[1].first, acEncrypt);
  EXPECT_EQ(steps[2].first, acVerify);
  bool encryptProgress = false;
  for (const auto& e : log.Events()) encryptProgress |= e.action == acEncrypt && e.count > 0;
  EXPECT_TRUE(encryptProgress);  // the encryption reports through the worker

  // The key mode comes from the file.
  ASSERT_EQ(Gunzip(gze, dir.file(QStringLiteral("back.txt")), Password("correct horse", 1)), 0);
  EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("back.txt"))), data);
  TGzFileInfo info;
  ASSERT_TRUE(GetGzFileInfo(gze, info));
  EXPECT_TRUE(info.Encrypted);
  EXPECT_EQ(info.EncMode, 3);
}

TEST(GzipThread, WrongPasswordLeavesTheTargetAlone) {
  TTempDir dir;
  const QString src = dir.write(QStringLiteral("f.txt"), MixedData(50000, 4));
  const QString gze = dir.file(QStringLiteral("f.gze"));
  ASSERT_EQ(Gzip(src, gze, Password("right")), 0);
  const QString target = dir.write(QStringLiteral("target"), "previous content");

  EXPECT_EQ(Gunzip(gze, target, Password("wrong"), true), 0x310B);
  EXPECT_EQ(Gunzip(gze, target, {}, true), 0x310B);  // no password at all
  EXPECT_EQ(ReadWholeFile(target), "previous content");
  EXPECT_EQ(FolderEntries(dir.path()), (QStringList{"f.gze", "f.txt", "target"}));

  auto verifier = std::make_unique<TGzipVerifyThread>(src, dir.file(QStringLiteral("g.gze")), Password("right"), 4096);
  verifier->verifyWith = Password("wrong");
  EXPECT_EQ(RunWorker(std::move(verifier)), 0x210C);
}

TEST(GzipThread, DamagedFilesLeaveTheTargetAlone) {
  TTempDir dir;
  const QByteArray data = MixedData(100000, 5);
  const QString src = dir.write(QStringLiteral("f.txt"), data);
  const QString gz = dir.file(QStringLiteral("f.gz"));
  ASSERT_EQ(Gzip(src, gz), 0);
  const qsizetype size = ReadWholeFile(gz).size();
  struct Case {
    const char* what;
    qsizetype offset;  // of the byte to change; -1: replace the whole file
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"deflate data", size / 2, {0x3104, 0x3109}},
      {"trailer CRC", size - 8, {0x3109}},
      {"trailer length", size - 2, {0x3109}},
      {"not a gzip file", -1, {0x3008}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString bad = dir.file(QStringLiteral("bad.gz"));
    ASSERT_EQ(RunShell(QStringLiteral("cp %1 %2").arg(Quoted(gz), Quoted(bad))), 0);
    if (c.offset >= 0)
      FlipByte(bad, c.offset);
    else
      dir.write(QStringLiteral("bad.gz"), "plain text, no gzip");
    const QString target = dir.write(QStringLiteral("target"), "keep me");
    const int code = Gunzip(bad, target, {}, true);
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), code), c.codes.end()) << std::hex << code;
    EXPECT_EQ(ReadWholeFile(target), "keep me");
    EXPECT_EQ(FolderEntries(dir.path()), (QStringList{"bad.gz", "f.gz", "f.txt", "target"}));
  }
}

TEST(GzipThread, VerifyAndOverwriteOfAPlainFile) {
  TTempDir dir;
  const QByteArray data = MixedData(80000, 6);
  const QString src = dir.write(QStringLiteral("f.txt"), data);
  const QString gz = dir.write(QStringLiteral("f.gz"), "an older backup");
  auto w = std::make_unique<TGzipVerifyThread>(src, gz, nullptr, 4096);
  w->SetOverwrite(true);
  ASSERT_EQ(RunWorker(std::move(w)), 0);
  EXPECT_EQ(RunShell(QStringLiteral("gzip -dc %1 | cmp - %2").arg(Quoted(gz), Quoted(src))), 0);
}

TEST(GzipThread, FullDestinationGives263) {
  TTempDir dir;
  TSmallVolume volume(dir, 256 * 1024);
  ASSERT_TRUE(volume.Mounted()) << "mounting a tmpfs needs root";
  const QString src = dir.write(QStringLiteral("random.bin"), RandomBytes(1 << 20, 8));
  EXPECT_EQ(Gzip(src, volume.file(QStringLiteral("a.gz"))), 0x2107);
  EXPECT_EQ(Gzip(src, volume.file(QStringLiteral("b.gze")), Password("pw")), 0x2107);
}

TEST(GzipThread, CancelEndsWithTheUserBreakCode) {
  TTempDir dir;
  auto w = std::make_unique<TGZipThread>(dir.write(QStringLiteral("s"), MixedData(200000, 9)),
                                         dir.file(QStringLiteral("s.gze")), Password("pw"), 4096);
  w->SetPaused(true);
  w->Start();
  CancelWorker(*w);
  for (int i = 0; i < 120000 && !w->Done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(w->Done());
  w->WaitFor();
  EXPECT_EQ(w->ErrorCode(), 0x2080);
}
