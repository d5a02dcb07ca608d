#include "engine/copy_thread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/file_errors.h"
#include "engine/worker_poll.h"
#include "platform/name_codec.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "worker_test_support.h"

namespace {
// A worker whose job a test chooses from the building blocks.
class TProbeThread : public TCopyThread {
 public:
  using TCopyThread::TCopyThread;
  std::function<int(TProbeThread&)> body;
  uint32_t Crc() const { return FCrc; }
  using TCopyThread::CompareStreams;
  using TCopyThread::OpenForVerify;
  using TCopyThread::PlainCopy;
  using TCopyThread::VerifyCopy;

 protected:
  void Execute() override { FinishThread(body ? body(*this) : PlainCopy()); }
};

uint32_t Crc32(const QByteArray& data) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

// Lets a test hold a worker inside its progress handler until the main thread
// has done something.
class TGate {
 public:
  void Arrive() {
    std::unique_lock lock(m_);
    arrived_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  void WaitArrived() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return arrived_; });
  }
  void Open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool arrived_ = false, open_ = false;
};

// Polls until Done (or 30 s) and returns the code.
int AwaitDone(TCopyThread& w) {
  for (int i = 0; i < 30000 && !w.Done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(w.Done());
  w.WaitFor();
  return w.ErrorCode();
}
}  // namespace

TEST(CopyThread, CopiesDataAndTimeAndReportsProgress) {
  TTempDir dir;
  const QByteArray data = RandomBytes(300001, 1);
  const QString src = dir.write(QStringLiteral("src.bin"), data);
  SetMTime(src, 1600000000, 500000000);
  TProgressLog log;
  auto worker = std::make_unique<TProbeThread>(src, dir.file(QStringLiteral("dst.bin")), 65536);
  worker->SetOnProgress(log.Handler());
  worker->SetVerify(true);  // the CRC is taken only when something checks it
  std::unique_ptr<TCopyThread> w = std::move(worker);
  ASSERT_EQ(RunToEnd(w), 0);
  EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("dst.bin"))), data);
  EXPECT_EQ(w->Ratio(), 1000);
  EXPECT_EQ(static_cast<TProbeThread&>(*w).Crc(), Crc32(data));
  struct timespec t = MTime(dir.file(QStringLiteral("dst.bin")));
  EXPECT_EQ(t.tv_sec, 1600000000);
  EXPECT_EQ(t.tv_nsec, 500000000);

  auto events = log.Events();
  ASSERT_EQ(events.size(), 1u + 5u);  // the step, then one call per block
  EXPECT_EQ(events[0].action, acCopy);
  EXPECT_EQ(events[0].count, -300001);
  EXPECT_FALSE(events[0].speedLimit);
  EXPECT_EQ(events.back().count, 300001);
  EXPECT_TRUE(events.back().speedLimit);
}

TEST(CopyThread, EmptySourceGivesEmptyDestination) {
  TTempDir dir;
  std::unique_ptr<TCopyThread> w =
      std::make_unique<TProbeThread>(dir.write(QStringLiteral("e"), {}), dir.file(QStringLiteral("d")), 4096);
  ASSERT_EQ(RunToEnd(w), 0);
  EXPECT_TRUE(FileExists(dir.file(QStringLiteral("d"))));
  EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("d"))).size(), 0);
  EXPECT_EQ(static_cast<TProbeThread&>(*w).Crc(), 0u);
  EXPECT_EQ(w->Ratio(), 1000);
}

TEST(CopyThread, SourceAndDestinationFailures) {
  TTempDir dir;
  const QString src = dir.write(QStringLiteral("src"), "new data");
  const QString existing = dir.write(QStringLiteral("existing"), "old data");

  std::unique_ptr<TCopyThread> w = std::make_unique<TProbeThread>(src, existing, 4096);
  EXPECT_EQ(RunToEnd(w), 0x1101);  // exists and Overwrite is off
  EXPECT_FALSE(w->SysErrorMsg().isEmpty());
  EXPECT_EQ(ReadWholeFile(existing), "old data");

  w = std::make_unique<TProbeThread>(dir.file(QStringLiteral("gone")), dir.file(QStringLiteral("d")), 4096);
  EXPECT_EQ(RunToEnd(w), 0x110E);
  EXPECT_FALSE(PathExists(dir.file(QStringLiteral("d"))));

  w = std::make_unique<TProbeThread>(src, QString(), 4096);
  EXPECT_EQ(RunToEnd(w), 0x1101);
}

TEST(CopyThread, OverwriteReplacesAReadOnlyDestination) {
  TTempDir dir;
  const QString src = dir.write(QStringLiteral("src"), "new data");
  const QString dst = dir.write(QStringLiteral("dst"), "old data, longer");
  ::chmod(EncodeFileName(dst).constData(), 0444);
  auto worker = std::make_unique<TProbeThread>(src, dst, 4096);
  worker->SetOverwrite(true);
  std::unique_ptr<TCopyThread> w = std::move(worker);
  ASSERT_EQ(RunToEnd(w), 0);
  EXPECT_EQ(ReadWholeFile(dst), "new data");
  EXPECT_EQ(FolderEntries(dir.path()), (QStringList{"dst", "src"}));
}

TEST(CopyThread, PauseHoldsTheWorkerBetweenBuffers) {
  TTempDir dir;
  const QByteArray data = RandomBytes(64 * 4096, 2);
  const QString src = dir.write(QStringLiteral("src"), data);
  TGate gate;
  std::atomic<int> blocks{0};
  auto worker = std::make_unique<TProbeThread>(src, dir.file(QStringLiteral("dst")), 4096);
  worker->SetOnProgress([&](TFileAction, int64_t count, bool) {
    if (count > 0 && ++blocks == 3) gate.Arrive();
  });
  worker->Start();
  gate.WaitArrived();
  worker->SetPaused(true);
  gate.Open();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(blocks.load(), 3);  // the third block was written, the fourth not read
  EXPECT_FALSE(worker->Done());
  EXPECT_FALSE(PathExists(dir.file(QStringLiteral("dst"))));  // not before it is complete
  worker->SetPaused(false);
  EXPECT_EQ(AwaitDone(*worker), 0);
  EXPECT_EQ(blocks.load(), 64);
  EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("dst"))), data);
}

TEST(CopyThread, CancelEndsWithTheUserBreakCode) {
  TTempDir dir;
  const QString src = dir.write(QStringLiteral("src"), RandomBytes(64 * 4096, 3));
  // Paused before it starts: cancel resumes it and it stops after one block.
  auto worker = std::make_unique<TProbeThread>(src, dir.file(QStringLiteral("dst")), 4096);
  worker->SetPaused(true);
  worker->Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(worker->Done());
  CancelWorker(*worker);
  EXPECT_EQ(AwaitDone(*worker), 0x1080);
  // No partly written file.
  EXPECT_EQ(FolderEntries(dir.path()), QStringList{"src"});
}

TEST(CopyThread, FailedOverwriteLeavesTheOldFile) {
  TTempDir dir;
  const QString src = dir.write(QStringLiteral("src"), RandomBytes(64 * 4096, 4));
  const QString dst = dir.write(QStringLiteral("dst"), "precious");
  TGate gate;
  auto worker = std::make_unique<TProbeThread>(src, dst, 4096);
  worker->SetOverwrite(true);
  worker->SetOnProgress([&](TFileAction, int64_t count, bool) {
    if (count == 8 * 4096) gate.Arrive();
  });
  worker->Start();
  gate.WaitArrived();
  CancelWorker(*worker);
  gate.Open();
  EXPECT_EQ(AwaitDone(*worker), 0x1080);
  EXPECT_EQ(ReadWholeFile(dst), "precious");
  EXPECT_EQ(FolderEntries(dir.path()), (QStringList{"dst", "src"}));
}

TEST(CopyThread, VerifyFindsAChangedDestination) {
  TTempDir dir;
  const QString src = dir.write(QStringLiteral("src"), RandomBytes(10000, 5));
  for (bool damage : {false, true}) {
    SCOPED_TRACE(damage);
    const QString dst = dir.file(damage ? QStringLiteral("bad") : QStringLiteral("good"));
    auto worker = std::make_unique<TProbeThread>(src, dst, 4096);
    worker->SetVerify(true);
    worker->body = [&](TProbeThread& t) {
      int r = t.PlainCopy();
      if (r == 0 && damage) {
        QByteArray bytes = ReadWholeFile(dst);
        bytes[5000] = char(bytes[5000] ^ 1);
        dir.write(damage ? QStringLiteral("bad") : QStringLiteral("good"), bytes);
      }
      return r ? r : t.VerifyCopy();
    };
    std::unique_ptr<TCopyThread> w = std::move(worker);
    EXPECT_EQ(RunToEnd(w), damage ? 0x110C : 0);
  }
}

TEST(CopyThread, OpeningForVerificationGivesUpAfterTheDelay) {
  TTempDir dir;
  auto worker = std::make_unique<TProbeThread>(dir.write(QStringLiteral("s"), "x"), dir.file(QStringLiteral("d")), 4096);
  worker->SetVerifyDelay(1);
  worker->body = [&](TProbeThread& t) { return t.OpenForVerify(dir.file(QStringLiteral("never/there"))); };
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<TCopyThread> w = std::move(worker);
  EXPECT_EQ(RunToEnd(w), 0x1116);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_TRUE(w->SysErrorMsg().endsWith(QStringLiteral(" (1000ms)"))) << w->SysErrorMsg().toStdString();
  EXPECT_TRUE(w->SysErrorMsg().contains(QStringLiteral("never/there")));
}

TEST(CopyThread, CompareStreams) {
  const QByteArray base = RandomBytes(20000, 6);
  QByteArray changed = base;
  changed[19999] = char(changed[19999] ^ 0x80);
  struct Case {
    const char* what;
    QByteArray second;
    int code;
  };
  const Case cases[] = {
      {"equal", base, 0},
      {"last byte differs", changed, 0x111E},
      {"shorter", base.left(19999), 0x1115},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto worker = std::make_unique<TProbeThread>(QStringLiteral("/a"), QStringLiteral("/b"), 3000);
    worker->body = [&](TProbeThread& t) {
      TMemoryStream a(base), b(c.second);
      return t.CompareStreams(a, b, false);
    };
    std::unique_ptr<TCopyThread> w = std::move(worker);
    EXPECT_EQ(RunToEnd(w), c.code);
  }
}

TEST(CopyThread, FullDestinationGives263) {
  TTempDir dir;
  TSmallVolume volume(dir, 256 * 1024);
  ASSERT_TRUE(volume.Mounted()) << "mounting a tmpfs needs root";
  std::unique_ptr<TCopyThread> w = std::make_unique<TProbeThread>(
      dir.write(QStringLiteral("src"), RandomBytes(1 << 20, 7)), volume.file(QStringLiteral("dst")), 65536);
  EXPECT_EQ(RunToEnd(w), 0x1107);
  EXPECT_FALSE(w->SysErrorMsg().isEmpty());
}
