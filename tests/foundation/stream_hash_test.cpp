#include "foundation/stream_hash.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/ext_file_stream.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

// What a checksum tool prints for the file from byte Offset on.
QString ToolDigest(const char* tool, const QString& file, qint64 offset) {
  QByteArray out;
  QString cmd = QStringLiteral("tail -c +%1 '%2' | %3").arg(offset + 1).arg(file, QLatin1String(tool));
  EXPECT_EQ(RunShell(cmd, &out), 0) << tool << " is needed (coreutils)";
  return QString::fromLatin1(out.left(out.indexOf(' ')));
}

// A stream whose reads fail (or find nothing) after the first block.
class TFailingStream : public TStream {
 public:
  explicit TFailingStream(int64_t failWith) : failWith_(failWith) {}
  int reads = 0;
  int64_t Read(void* buffer, int64_t count) override {
    if (++reads > 1) return failWith_;
    int64_t n = std::min<int64_t>(count, 100);
    std::fill_n(static_cast<char*>(buffer), n, 'a');
    pos_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (origin == TSeekOrigin::soEnd) return 1000 + offset;
    return origin == TSeekOrigin::soCurrent ? pos_ + offset : offset;
  }

 private:
  int64_t failWith_;
  int64_t pos_ = 0;
};

}  // namespace

TEST(HashStream, MatchesTheChecksumToolsAlsoFromMidStream) {
  TTempDir t;
  QString path = t.write(QStringLiteral("data.bin"), RandomBytes(3 * 1024 * 1024 + 17, 15));
  const std::pair<int, const char*> kinds[] = {{hkMd5, "md5sum"}, {hkSha1, "sha1sum"}, {hkSha256, "sha256sum"}};
  for (qint64 offset : {qint64(0), qint64(1234567)}) {
    for (const auto& [kind, tool] : kinds) {
      TExtFileStream f(path, fmOpenRead | fmShareDenyWrite);
      f.SetPosition(offset);
      QString text;
      HashStream(kind, f, 1 << 20, nullptr, text);
      EXPECT_EQ(text, ToolDigest(tool, path, offset)) << tool << " from " << offset;
      EXPECT_EQ(f.Position(), f.Size());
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
    TMemoryStream buf(QByteArray("abc"));
    buf.SetPosition(3);  // at its end: the digest of no data
    std::vector<std::pair<int, int64_t>> calls;
    QString text = QStringLiteral("old");
    HashStream(r.kind, buf, 2, [&](int a, int64_t v) { calls.push_back({a, v}); }, text);
    EXPECT_EQ(text, QLatin1String(r.digest)) << r.kind;
    EXPECT_EQ(calls, (std::vector<std::pair<int, int64_t>>{{0, 3}, {1, 3}})) << r.kind;
  }
}

TEST(HashStream, ReportsEachBlock) {
  TMemoryStream buf(QByteArray("hello world"));
  buf.SetPosition(1);
  std::vector<std::pair<int, int64_t>> calls;
  QString text;
  HashStream(hkMd5, buf, 4, [&](int a, int64_t v) { calls.push_back({a, v}); }, text);
  EXPECT_EQ(text, QString::fromLatin1(QCryptographicHash::hash("ello world", QCryptographicHash::Md5).toHex()));
  EXPECT_EQ(calls, (std::vector<std::pair<int, int64_t>>{
                       {0, 11}, {3, 4}, {2, 5}, {3, 4}, {2, 9}, {3, 2}, {2, 11}, {1, 11}}));
}

TEST(HashStream, AbortDuringProgressStopsBeforeTheNextBlock) {
  TMemoryStream buf(QByteArray(100, 'x'));
  HashAbort = true;  // a stale stop from before is cleared by the call
  int blocks = 0;
  QString text = QStringLiteral("old");
  HashStream(hkSha256, buf, 10, [&](int a, int64_t) {
    if (a == 3) ++blocks;
    if (a == 2 && blocks == 2) HashAbort = true;
  }, text);
  EXPECT_EQ(blocks, 2);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(buf.Position(), 20);
}

TEST(HashStream, ReadWithoutDataBeforeTheEndStopsWithAnEmptyResult) {
  for (int64_t failWith : {int64_t(-1), int64_t(0)}) {
    TFailingStream dev(failWith);
    QString text = QStringLiteral("old");
    int ends = 0;
    HashStream(hkMd5, dev, 64, [&](int a, int64_t) { ends += a == 1; }, text);
    EXPECT_TRUE(text.isEmpty()) << failWith;
    EXPECT_EQ(ends, 1) << failWith;
    EXPECT_LE(dev.reads, 3) << failWith;
  }
}
