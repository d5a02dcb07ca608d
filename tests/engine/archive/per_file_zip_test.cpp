/*
 * Builds zips of a single entry and checks their bytes: the local header before and after the data
 * is known, the central record and end records around the 32-bit limits, and the codes a
 * verification gives once a byte on disk has changed. A worker derived from the copy thread writes
 * the zip, damages it and verifies it in one run. The last test drives a plain stream-to-stream
 * copy thread instead, through a pause, progress events and a source that ends too early. Workers
 * run on their own threads, so final results are read after they are done.
 */
#include "engine/archive/per_file_zip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/copy_stream_thread.h"
#include "engine/core/file_errors.h"
#include "engine/formats/zip_directory_end.h"
#include "engine/formats/zip_records.h"
#include "engine/win_copy_thread.h"
#include "platform/name_codec.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "engine/worker_test_support.h"

namespace {
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }
constexpr int64_t kBig = 0xFF000001;  // one byte over the Zip64 threshold

// Writes the per-file zip, damages one byte of it, then verifies.
class TDamagedVerify : public TWinCopyThread {
 public:
  // The offset at counts from the start of the finished zip, headers included, and has to lie
  // inside the file, since Execute indexes the bytes with it directly.
  TDamagedVerify(const QString& src, const QString& dst, std::shared_ptr<TEncryption> enc, qsizetype at)
      : TWinCopyThread(src, dst, std::move(enc), {coZipCompress}, 4096), at_(at) {}

 protected:
  void Execute() override {
    int r = OpenFiles();
    if (r == 0) r = ZipCopy(false);
    if (r == 0)
      r = FinishDest();
    else
      ReleaseStreams();
    // The file is read back after FinishDest or ReleaseStreams has dealt with the streams, then
    // rewritten whole, so VerifyZipCopy meets a zip of the same length that differs in one bit.
    QByteArray bytes = ReadWholeFile(DestName);
    bytes[at_] = char(bytes[at_] ^ 1);
    FILE* f = fopen(EncodeFileName(DestName).constData(), "wb");
    fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    fclose(f);
    if (r == 0) r = VerifyZipCopy();
    FinishThread(r);
  }

 private:
  qsizetype at_;
};
}  // namespace

TEST(PerFileZip, Zip64LocalHeaderFromTheSizeWhenAdded) {
  TPerFileZip atLimit("a", kZip64EntryThreshold, 0x5A214C00, 0x20, 0, true);
  EXPECT_FALSE(atLimit.Big());
  EXPECT_EQ(atLimit.Version, 20);

  TPerFileZip big("a", kBig, 0x5A214C00, 0x20, 0, false);
  ASSERT_TRUE(big.Big());
  // Version 0x2d is 45, the one that brings Zip64. The extra length 0x1a is 26: a 4-byte field
  // header, 16 bytes for two sizes that are still zero, and the 6-byte mark.
  EXPECT_EQ(big.LocalHeader(0, 0, 0), Hex("504b0304" "2d00" "8000" "0000" "004c215a" "00000000" "ffffffff" "ffffffff"
                                          "0100" "1a00") +
                                          "a" + Hex("01001000") + QByteArray(16, 0) + Hex("564b02000100"));
  // After the data: the CRC at 14, the sizes in the Zip64 field, the 32-bit fields stay saturated.
  QByteArray done = big.LocalHeader(0x11223344, kBig, kBig);
  EXPECT_EQ(done.mid(14, 4), Hex("44332211"));
  EXPECT_EQ(done.mid(18, 8), Hex("ffffffffffffffff"));
  // Offset 35 is 30 fixed bytes, 1 of name and the field's 4-byte header. kBig is stored low byte
  // first, padded to eight bytes.
  EXPECT_EQ(done.mid(35, 16), Hex("010000ff00000000" "010000ff00000000"));

  // Central record: no Zip64 field while the sizes stay below 0xFFFFFFFF, no Zip64 end either.
  QByteArray tail = big.CentralAndEnd(0x11223344, kBig, kBig, 100 + kBig);
  EXPECT_EQ(tail.size(), 46 + 1 + 6 + 22);
  EXPECT_EQ(tail.mid(20, 8), Hex("010000ff010000ff"));
  EXPECT_EQ(tail.mid(30, 2), Hex("0600"));  // the mark alone
}

TEST(PerFileZip, Zip64CentralFieldAndEndRecordsBeyondFourGiB) {
  // 0xFFFFFFFF is itself the marker that sends a reader to the Zip64 field, so a size equal to it
  // has to go there too.
  const int64_t size = 0xFFFFFFFF;
  TPerFileZip big("a", size, 0, 0x20, 0, false);
  const int64_t dirOffset = 51 + size;
  QByteArray tail = big.CentralAndEnd(1, size, size, dirOffset);
  TMemoryStream s(tail);
  TZipCentralRecord r;
  ASSERT_EQ(ReadZipCentralRecord(s, r), 0);
  EXPECT_EQ(r.CSize, kZipMax32);
  EXPECT_EQ(r.USize, kZipMax32);
  EXPECT_EQ(r.Offset, 0u);
  EXPECT_EQ(r.Extra, Hex("01001000" "ffffffff00000000" "ffffffff00000000" "564b02000100"));
  // 46 fixed bytes, 1 of name and 26 of extra make 73, so the Zip64 end record starts at 73, its
  // locator at 129 and the ordinary end record at 149.
  const int dirSize = int(r.Length());
  ASSERT_EQ(tail.size(), dirSize + 56 + 20 + 22);
  TZip64EndRecord z;
  ASSERT_TRUE(TZip64EndRecord::Parse(tail.mid(dirSize, 56), z));
  EXPECT_EQ(z.TotalEntries, 1u);
  EXPECT_EQ(z.DirOffset, uint64_t(dirOffset));
  EXPECT_EQ(z.DirSize, uint64_t(dirSize));
  TZip64Locator loc;
  ASSERT_TRUE(TZip64Locator::Parse(tail.mid(dirSize + 56, 20), loc));
  EXPECT_EQ(loc.Zip64Offset, uint64_t(dirOffset + dirSize));
  EXPECT_EQ(loc.TotalDisks, 1u);
  TZipEndRecord end;
  ASSERT_TRUE(TZipEndRecord::Parse(tail.right(22), end));
  EXPECT_EQ(end.ThisDisk, 0);
  EXPECT_EQ(end.TotalEntries, 1);
  EXPECT_EQ(end.DirSize, uint32_t(dirSize));
  // 51 + 0xFFFFFFFF no longer fits in 32 bits, so this field is saturated while the count and the
  // directory size keep their real values.
  EXPECT_EQ(end.DirOffset, kZipMax32);

}

TEST(PerFileZip, VerificationFindsOneChangedByte) {
  TTempDir dir;
  const QString src = dir.write("f", RandomBytes(5000, 4));
  struct Row {
    const char* name;
    std::shared_ptr<TEncryption> enc;
    int code;
  } rows[] = {
      {"stored, CRC", nullptr, 0x4000 | cwVerify},
      {"AES, authentication code", std::make_shared<TEncryption>("pw", 1, 4096), 0x4000 | cwVerify},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Offset 142 is past the fixed header, the name and an 11-byte AES field, so in both rows the
    // damage hits entry data.
    std::unique_ptr<TCopyThread> w = std::make_unique<TDamagedVerify>(src, dir.file("f.zip"), r.enc, 30 + 1 + 11 + 100);
    EXPECT_EQ(RunToEnd(w), r.code);
    ::unlink(EncodeFileName(dir.file("f.zip")).constData());
  }
  // Byte 0 belongs to the local header's signature, so the header check reports it and not the
  // data check.
  std::unique_ptr<TCopyThread> w = std::make_unique<TDamagedVerify>(src, dir.file("f.zip"), nullptr, 0);
  EXPECT_EQ(RunToEnd(w), 0x4000 | errHeader);
}

TEST(CopyStreamThread, CopiesARangeAndReportsShortReads) {
  const QByteArray data = RandomBytes(100000, 8);
  TMemoryStream src(data), dst;
  src.Seek(1000, TSeekOrigin::soBeginning);
  dst.Write("head", 4);
  TProgressLog log;
  {
    TCopyStreamThread w(src, dst, 50000, true, 4096);
    w.SetOnProgress(log.Handler());
    // Set before Start, so that no block can slip through ahead of the pause.
    w.SetPaused(true);
    w.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(log.Events().empty());  // paused before the first block
    w.SetPaused(false);
    while (!w.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(w.ErrorCode(), 0);
  }
  EXPECT_EQ(dst.Data(), "head" + data.mid(1000, 50000));
  const auto events = log.Events();
  // 12 * 4096 is 49152, which leaves 848 bytes for the thirteenth event. The count in an event is
  // the running total, hence 50000 in the last.
  ASSERT_EQ(events.size(), 13u);  // 12 full blocks and the rest
  EXPECT_EQ(events.back().count, 50000);
  EXPECT_EQ(events.back().action, acCopy);
  EXPECT_TRUE(events.back().speedLimit);

  TMemoryStream shortSrc(data.left(10000)), out;
  TCopyStreamThread w(shortSrc, out, 20000, false, 4096);
  w.Start();
  while (!w.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(w.ErrorCode(), 0x1000 | errRead);
  EXPECT_FALSE(w.SysErrorMsg().isEmpty());
  // Two blocks of 4096 were copied; the third found 1808 bytes and was dropped whole.
  EXPECT_EQ(out.Size(), 8192);
}
