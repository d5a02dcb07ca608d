/*
 * Checks the deflate streams in both directions, against each other and against zlib's uncompress
 * and the gzip tool. Deflate and InflateAll run a whole buffer through one stream; negative window
 * bits mean raw deflate and 15 means the zlib wrapper. Other tests drive the streams directly to
 * fix where the source stands afterwards, how far a length limit reaches, which seeks are allowed
 * and when output leaves the buffer. A compression stream needs Finish, or its result is
 * incomplete.
 */
#include "engine/formats/zlib_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "engine/formats/cp437.h"
#include "platform/name_codec.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {
// Text-like data that compresses well.
QByteArray Words(int n) {
  static const char* const kWords[] = {"backup ", "archive ", "folder ", "copy ", "stream ", "\n"};
  // The fixed seed makes the text the same on each run.
  std::mt19937 gen(42);
  QByteArray out;
  while (out.size() < n) out += kWords[gen() % 6];
  return out.left(n);
}

QByteArray Deflate(const QByteArray& data, int windowBits, TZCompressionLevel level = zcDefault) {
  TMemoryStream dst;
  TZCompressionStream z(dst, level, windowBits);
  z.WriteBuffer(data.constData(), data.size());
  z.Finish();
  return dst.Data();
}

// A length of 0 sets no limit. The loop ends when Read returns 0; damaged data raises an exception
// and does not look like an end.
QByteArray InflateAll(TStream& src, int64_t length, int windowBits) {
  TZDecompressionStream z(src, length, windowBits);
  QByteArray out;
  char buf[5000];
  while (int64_t n = z.Read(buf, sizeof buf)) out.append(buf, qsizetype(n));
  return out;
}

void PutLe32(QByteArray& b, uint32_t v) {
  // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
}

int OpenRead(const QString& path) { return ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC); }
}  // namespace

TEST(ZlibStreams, EmptyInputEncodings) {
  // Raw deflate of nothing is still one final, empty block of two bytes. The wrapper adds the
  // header 78 9c and the Adler-32 checksum of no data, which is 1.
  EXPECT_EQ(Deflate({}, -15), QByteArray("\x03\x00", 2));
  EXPECT_EQ(Deflate({}, 15), QByteArray::fromHex("789c030000000001"));
}

TEST(ZlibStreams, RoundTripsAcrossLevelsAndWindows) {
  for (const QByteArray& data : {QByteArray("x"), Words(300000), RandomBytes(150000, 1)}) {
    for (int bits : {-15, 15}) {
      for (auto level : {zcNone, zcFastest, zcDefault, zcMax}) {
        SCOPED_TRACE(testing::Message() << "size " << data.size() << " bits " << bits << " level " << level);
        TMemoryStream src(Deflate(data, bits, level));
        EXPECT_EQ(InflateAll(src, 0, bits), data);
      }
    }
  }
  // The wrapper form is what zlib's own uncompress reads.
  const QByteArray data = Words(10000);
  const QByteArray packed = Deflate(data, 15, zcMax);
  QByteArray out(data.size(), Qt::Uninitialized);
  uLongf outLen = uLongf(out.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen, reinterpret_cast<const Bytef*>(packed.constData()),
                       uLong(packed.size())),
            Z_OK);
  EXPECT_EQ(out, data);
}

TEST(ZlibStreams, GzipReadsOurRawDeflate) {
  TTempDir dir;
  const QByteArray data = Words(200000) + RandomBytes(100000, 2);
  // gzip is a 10-byte header, raw deflate, then the CRC and the size of the plain data, so our
  // stream needs only this frame.
  QByteArray gz = QByteArray::fromHex("1f8b08000000000000ff") + Deflate(data, -15);
  PutLe32(gz, UpdateCrc(0, data.constData(), data.size()));
  PutLe32(gz, uint32_t(data.size()));
  const QString path = dir.write(QStringLiteral("ours.gz"), gz);
  QByteArray log;
  ASSERT_EQ(RunShell(QStringLiteral("gzip -dc '%1' > '%2' 2>&1").arg(path, dir.file(QStringLiteral("out"))), &log), 0)
      << "gzip rejected our data: " << log.constData();
  EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("out"))), data);
}

TEST(ZlibStreams, BoundedInflateStopsBeforeTheGzipTrailer) {
  TTempDir dir;
  for (const QByteArray& data : {QByteArray(), Words(50), Words(400000) + RandomBytes(200000, 3)}) {
    SCOPED_TRACE(data.size());
    const QString plain = dir.write(QStringLiteral("plain"), data);
    ASSERT_EQ(RunShell(QStringLiteral("gzip -n -c '%1' > '%1.gz'").arg(plain)), 0) << "gzip is needed";
    const QByteArray gz = ReadWholeFile(plain + ".gz");
    // 10 header bytes and 8 trailer bytes make 18, so there must be some deflate data between
    // them.
    ASSERT_GT(gz.size(), 18);
    ASSERT_EQ(gz[3], 0) << "no optional header fields with -n";

    THandleStream src(OpenRead(plain + ".gz"));
    src.SetPosition(10);
    int progress = 0;
    // The limit deliberately includes the 8 trailer bytes. The stream may read them into its
    // buffer, but must put the source back to the end of the deflate data, where the trailer is
    // read next.
    TZDecompressionStream z(src, gz.size() - 10, -15);
    z.SetOnProgress([&] { ++progress; });
    QByteArray out;
    char buf[70000];
    while (int64_t n = z.Read(buf, sizeof buf)) out.append(buf, qsizetype(n));
    EXPECT_EQ(out, data);
    EXPECT_TRUE(z.AtEnd());
    EXPECT_EQ(src.Position(), gz.size() - 8);
    EXPECT_GE(progress, int((gz.size() - 10) / 65536));
    uint8_t trailer[8];
    src.ReadBuffer(trailer, 8);
    // The top byte is widened first, since shifting it by 24 as an int could reach the sign bit.
    uint32_t crc = trailer[0] | trailer[1] << 8 | trailer[2] << 16 | uint32_t(trailer[3]) << 24;
    uint32_t size = trailer[4] | trailer[5] << 8 | trailer[6] << 16 | uint32_t(trailer[7]) << 24;
    EXPECT_EQ(crc, UpdateCrc(0, data.constData(), data.size()));
    EXPECT_EQ(size, uint32_t(data.size()));
  }
}

TEST(ZlibStreams, LengthLimitsTheCompressedBytesRead) {
  // Stored blocks: 10,000 incompressible bytes need more than 10,000 compressed.
  const QByteArray data = RandomBytes(10000, 4);
  // The three bytes in front show that the limit counts from the source's current position: 3 +
  // 100 = 103.
  TMemoryStream src("PRE" + Deflate(data, -15, zcNone));
  src.SetPosition(3);
  TZDecompressionStream z(src, 100, -15);
  char buf[20000];
  int64_t n = z.Read(buf, sizeof buf);
  EXPECT_EQ(src.Position(), 103);
  // The first stored block spends 5 bytes on its header, so at most 95 of the 100 bytes are data.
  EXPECT_LT(n, 100);
  EXPECT_EQ(QByteArray(buf, qsizetype(n)), data.left(qsizetype(n)));
  EXPECT_EQ(z.Read(buf, sizeof buf), 0);
  EXPECT_FALSE(z.AtEnd());  // cut short, not ended
}

TEST(ZlibStreams, CorruptDataRaises) {
  QByteArray packed = Deflate(Words(50000), -15);
  packed[packed.size() / 2] = char(packed[packed.size() / 2] ^ 0xFF);
  packed[10] = char(0xFF);
  packed[11] = char(0xFF);
  TMemoryStream src(packed);
  EXPECT_THROW(InflateAll(src, 0, -15), EZDecompressionError);
  // The first bits of FF announce a block type that deflate reserves, so this fails at once.
  TMemoryStream junk(QByteArray(100, '\xFF'));
  EXPECT_THROW(InflateAll(junk, 0, -15), EZDecompressionError);
  // A failing source is an error, not the end of the data.
  THandleStream broken(-1);
  EXPECT_THROW(InflateAll(broken, 100, -15), EReadError);
}

TEST(ZlibStreams, DecompressionSeek) {
  const QByteArray data = Words(100000);
  const QByteArray packed = Deflate(data, -15);
  // Bytes on both sides of the packed data show that the stream starts and stops exactly at its
  // bounds.
  TMemoryStream src("AB" + packed + "tail");
  src.SetPosition(2);
  TZDecompressionStream z(src, packed.size(), -15);
  char buf[10];
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soCurrent), 0);
  // Going forward means decompressing and dropping bytes, so the next read gives bytes 1000 to
  // 1009.
  EXPECT_EQ(z.Seek(1000, TSeekOrigin::soCurrent), 1000);
  z.ReadBuffer(buf, 10);
  EXPECT_EQ(QByteArray(buf, 10), data.mid(1000, 10));
  EXPECT_EQ(z.Seek(5000, TSeekOrigin::soBeginning), 5000);
  // The position is 5000 here. Going back is possible only to 0, where decompression can start
  // again.
  EXPECT_THROW(z.Seek(10, TSeekOrigin::soBeginning), EZDecompressionError);
  EXPECT_THROW(z.Seek(-1, TSeekOrigin::soCurrent), EZDecompressionError);
  EXPECT_THROW(z.Write("x", 1), EZDecompressionError);
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soEnd), data.size());
  EXPECT_EQ(src.Position(), 2 + packed.size());
  // Starting over reads all of it again, within the same length.
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soBeginning), 0);
  EXPECT_EQ(src.Position(), 2);
  QByteArray again;
  char big[30000];
  while (int64_t n = z.Read(big, sizeof big)) again.append(big, qsizetype(n));
  EXPECT_EQ(again, data);
  EXPECT_EQ(src.Position(), 2 + packed.size());
}

TEST(ZlibStreams, CompressionStreamOperations) {
  TMemoryStream dst;
  TZCompressionStream z(clMax, dst);
  const QByteArray data = Words(200000);
  int progress = 0;
  z.SetOnProgress([&] { ++progress; });
  z.WriteBuffer(data.constData(), 150000);
  // The position counts the plain bytes taken in, not the compressed ones written.
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soCurrent), 150000);
  EXPECT_THROW(z.Seek(1, TSeekOrigin::soCurrent), EZCompressionError);
  EXPECT_THROW(z.Seek(0, TSeekOrigin::soBeginning), EZCompressionError);
  char c;
  EXPECT_THROW(z.Read(&c, 1), EZCompressionError);
  // Someone else moves the destination between writes: the data stays whole.
  dst.SetPosition(0);
  z.WriteBuffer(data.constData() + 150000, 50000);
  z.Finish();
  EXPECT_GT(z.CompressionRate(), 50.0f);
  EXPECT_THROW(z.Write("x", 1), EZCompressionError);
  TMemoryStream src(dst.Data());
  // The stream made with the other constructor reads back with 15, so it writes the zlib wrapper.
  EXPECT_EQ(InflateAll(src, 0, 15), data);

  // Large incompressible input goes out in full buffers, each reported.
  TMemoryStream dst2;
  TZCompressionStream z2(dst2, zcFastest, -15);
  z2.SetOnProgress([&] { ++progress; });
  const QByteArray noise = RandomBytes(300000, 5);
  progress = 0;
  z2.WriteBuffer(noise.constData(), noise.size());
  // One report comes per full 65536-byte buffer. What is left over stays inside until Finish, so
  // the size is an exact multiple before it and passes 300000 only after it.
  EXPECT_EQ(progress, int(dst2.Size() / 65536));
  EXPECT_EQ(dst2.Size() % 65536, 0);
  z2.Finish();
  EXPECT_GT(dst2.Size(), 300000);
}

TEST(ZlibStreams, DestroyWithoutFinishWritesNothingMore) {
  TMemoryStream dst;
  {
    TZCompressionStream z(dst, zcDefault, -15);
    z.WriteBuffer("abc", 3);
  }
  // The three bytes were still buffered, and the destructor must not flush them: the destination
  // gets no half-finished deflate data.
  EXPECT_EQ(dst.Size(), 0);
}
