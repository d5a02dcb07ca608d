#include "foundation/stream_hash.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace {

QByteArray PseudoRandom(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  uint32_t x = 0x12345678;
  for (qsizetype i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = char(x >> 24);
  }
  return bytes;
}

// What a checksum tool prints for the file from byte Offset on.
QString ToolDigest(const char* tool, const QString& file, qint64 offset) {
  QByteArray out;
  QString cmd = QStringLiteral("tail -c +%1 '%2' | %3").arg(offset + 1).arg(file, QLatin1String(tool));
  EXPECT_EQ(RunShell(cmd, &out), 0) << tool << " is needed (coreutils)";
  return QString::fromLatin1(out.left(out.indexOf(' ')));
}

// A device whose reads fail (or find nothing) after the first block.
class TFailingDevice : public QIODevice {
 public:
  explicit TFailingDevice(qint64 failWith) : failWith_(failWith) { open(QIODevice::ReadOnly); }
  qint64 size() const override { return 1000; }
  int reads = 0;

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    if (++reads > 1) return failWith_;
    qint64 n = std::min<qint64>(maxSize, 100);
    std::fill(data, data + n, 'a');
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  qint64 failWith_;
};

}  // namespace

TEST(HashStream, MatchesTheChecksumToolsAlsoFromMidStream) {
  TTempDir t;
  QString path = t.write(QStringLiteral("data.bin"), PseudoRandom(3 * 1024 * 1024 + 17));
  const std::pair<int, const char*> kinds[] = {{hkMd5, "md5sum"}, {hkSha1, "sha1sum"}, {hkSha256, "sha256sum"}};
  for (qint64 offset : {qint64(0), qint64(1234567)}) {
    for (const auto& [kind, tool] : kinds) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      ASSERT_TRUE(f.seek(offset));
      QString text;
      HashStream(kind, f, 1 << 20, nullptr, text);
      EXPECT_EQ(text, ToolDigest(tool, path, offset)) << tool << " from " << offset;
      EXPECT_EQ(f.pos(), f.size());
    }
  }
}

TEST(HashStream, KindsAndEmptyStream) {
  struct Row {
    int kind;
    const char* digest;
  };
  const Row rows[] = {
      {hkMd5, "d41d8cd98f00b204e9800998ecf8427e"},
      {hkSha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {hkSha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {7, "d41d8cd98f00b204e9800998ecf8427e"},
  };
  for (const auto& r : rows) {
    QByteArray data("abc");
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    buf.seek(3);  // at its end: the digest of no data
    std::vector<std::pair<int, int64_t>> calls;
    QString text = QStringLiteral("old");
    HashStream(r.kind, buf, 2, [&](int a, int64_t v) { calls.push_back({a, v}); }, text);
    EXPECT_EQ(text, QLatin1String(r.digest)) << r.kind;
    EXPECT_EQ(calls, (std::vector<std::pair<int, int64_t>>{{0, 3}, {1, 3}})) << r.kind;
  }
}

TEST(HashStream, ReportsEachBlock) {
  QByteArray data("hello world");
  QBuffer buf(&data);
  buf.open(QIODevice::ReadOnly);
  buf.seek(1);
  std::vector<std::pair<int, int64_t>> calls;
  QString text;
  HashStream(hkMd5, buf, 4, [&](int a, int64_t v) { calls.push_back({a, v}); }, text);
  EXPECT_EQ(text, QString::fromLatin1(QCryptographicHash::hash("ello world", QCryptographicHash::Md5).toHex()));
  EXPECT_EQ(calls, (std::vector<std::pair<int, int64_t>>{
                       {0, 11}, {3, 4}, {2, 5}, {3, 4}, {2, 9}, {3, 2}, {2, 11}, {1, 11}}));
}

TEST(HashStream, AbortDuringProgressStopsBeforeTheNextBlock) {
  QByteArray data(100, 'x');
  QBuffer buf(&data);
  buf.open(QIODevice::ReadOnly);
  HashAbort = true;  // a stale stop from before is cleared by the call
  int blocks = 0;
  QString text = QStringLiteral("old");
  HashStream(hkSha256, buf, 10, [&](int a, int64_t) {
    if (a == 3) ++blocks;
    if (a == 2 && blocks == 2) HashAbort = true;
  }, text);
  EXPECT_EQ(blocks, 2);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(buf.pos(), 20);
}

TEST(HashStream, ReadWithoutDataBeforeTheEndStopsWithAnEmptyResult) {
  for (qint64 failWith : {qint64(-1), qint64(0)}) {
    TFailingDevice dev(failWith);
    QString text = QStringLiteral("old");
    int ends = 0;
    HashStream(hkMd5, dev, 64, [&](int a, int64_t) { ends += a == 1; }, text);
    EXPECT_TRUE(text.isEmpty()) << failWith;
    EXPECT_EQ(ends, 1) << failWith;
    EXPECT_LE(dev.reads, 3) << failWith;
  }
}
