#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/archive/gzip_thread.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "engine/worker_test_support.h"

namespace {
// Over the 50 MiB at which the deflate data of an encrypted file goes to a
// temporary file, and over 1 MiB compressed, the limit of restoring in
// memory; mostly repeats, so that the test stays quick.
QByteArray LargeData(unsigned seed) {
  QByteArray block = RandomBytes(4096, seed).toBase64();
  QByteArray out = RandomBytes(2 << 20, seed);
  out.reserve(51 * 1024 * 1024 + block.size());
  while (out.size() < 51 * 1024 * 1024) out += block;
  return out;
}

// Starts all workers and polls them together, as parallel runs would.
void RunTogether(std::vector<std::unique_ptr<TCopyThread>>& workers) {
  for (auto& w : workers) w->Start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  for (auto& w : workers) {
    while (!w->Done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(w->Done());
    w->WaitFor();
  }
}
}  // namespace

TEST(GzipThreadSlow, TwoLargeEncryptedFilesShareOneTemporaryFolder) {
  TTempDir dir, temp;
  const QByteArray data[2] = {LargeData(1), LargeData(2)};
  const QString src[2] = {dir.write(QStringLiteral("a.bin"), data[0]), dir.write(QStringLiteral("b.bin"), data[1])};
  const QString gze[2] = {dir.file(QStringLiteral("a.gze")), dir.file(QStringLiteral("b.gze"))};
  std::atomic<int> tempFilesSeen{0};
  auto watchTemp = [&](TFileAction action, int64_t count, bool) {
    if ((action == acEncrypt || action == acDecrypt) && count > 0)
      tempFilesSeen = std::max<int>(tempFilesSeen, OpenFilesIn(temp.path()));  // "encrypt.tmp", nameless
  };

  std::vector<std::unique_ptr<TCopyThread>> writers;
  for (int i = 0; i < 2; ++i) {
    auto w = std::make_unique<TGZipThread>(src[i], gze[i], std::make_shared<TEncryption>("pw", 3, 1 << 20), 1 << 20);
    w->SetTempDir(temp.path());
    w->SetOnProgress(watchTemp);
    writers.push_back(std::move(w));
  }
  RunTogether(writers);
  for (auto& w : writers) EXPECT_EQ(w->ErrorCode(), 0) << w->SysErrorMsg().toStdString();
  EXPECT_GE(tempFilesSeen.load(), 1);
  EXPECT_TRUE(FolderEntries(temp.path()).isEmpty());

  tempFilesSeen = 0;
  std::vector<std::unique_ptr<TCopyThread>> readers;
  for (int i = 0; i < 2; ++i) {
    auto w = std::make_unique<TGUnZipThread>(gze[i], dir.file(QStringLiteral("back%1").arg(i)),
                                             std::make_shared<TEncryption>("pw", 0, 1 << 20), 1 << 20);
    w->SetTempDir(temp.path());
    w->SetOnProgress(watchTemp);
    readers.push_back(std::move(w));
  }
  RunTogether(readers);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(readers[i]->ErrorCode(), 0) << readers[i]->SysErrorMsg().toStdString();
    EXPECT_TRUE(ReadWholeFile(dir.file(QStringLiteral("back%1").arg(i))) == data[i]);
  }
  EXPECT_GE(tempFilesSeen.load(), 1);
  EXPECT_TRUE(FolderEntries(temp.path()).isEmpty());
}
