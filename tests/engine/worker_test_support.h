#pragma once
// Helpers of the worker tests: run a worker to its end, record its progress,
// set and read file times, mount a small file system that fills up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/copy_thread.h"
#include "engine/core/pause_event.h"
#include "engine/core/run_host.h"
#include "engine/worker_poll.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "support/temp_dir.h"

// A host with its own clock: each sleep or wait advances it without waiting long.
// Install it with RunHost::setCurrent for the waits of the workers.
class TFakeHost : public RunHost {
 public:
  void pump() override {
    ++pumps;
    if (onPump) onPump();
  }
  void sleepMs(int ms) override {
    tick += ms > 0 ? ms : 1;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  bool waitMs(TEvent& done, int ms) override {
    tick += ms > 0 ? ms : 1;
    return done.WaitFor(std::chrono::microseconds(200));
  }
  int64_t tickMs() override { return tick; }

  std::atomic<int64_t> tick{0};
  int pumps = 0;
  std::function<void()> onPump;
};

// Starts Worker and polls it as the callers do; a time-out fails the test.
inline int RunToEnd(std::unique_ptr<TCopyThread>& worker) {
  TWorkerPoll poll;
  poll.TimeoutMs = 60000;
  return RunCopyWorker(worker, poll);
}

struct TProgressEventRecord {
  TFileAction action;
  int64_t count;
  bool speedLimit;
};

// Collects the progress calls of a worker (they come from its thread).
class TProgressLog {
 public:
  TFileProgressEvent Handler() {
    return [this](TFileAction a, int64_t c, bool s) {
      std::lock_guard lock(mutex_);
      events_.push_back({a, c, s});
    };
  }
  std::vector<TProgressEventRecord> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The announced step totals (negative counts), in order.
  std::vector<std::pair<TFileAction, int64_t>> Steps() {
    std::vector<std::pair<TFileAction, int64_t>> out;
    for (const auto& e : Events())
      if (e.count < 0) out.emplace_back(e.action, -e.count);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<TProgressEventRecord> events_;
};

inline void SetMTime(const QString& path, int64_t seconds, long nanoseconds = 0) {
  struct timespec t[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, EncodeFileName(path).constData(), t, 0), 0);
}

inline struct timespec MTime(const QString& path) {
  struct stat st {};
  ::stat(EncodeFileName(path).constData(), &st);
  return st.st_mtim;
}

// Names in Dir, sorted.
inline QStringList FolderEntries(const QString& dir) {
  QByteArray out;
  RunShell(QStringLiteral("ls -A '%1'").arg(dir), &out);
  QStringList names = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  names.sort();
  return names;
}

// How many files this process holds open in Dir, anonymous ones included.
inline int OpenFilesIn(const QString& dir) {
  QByteArray out;
  RunShell(QStringLiteral("ls -l /proc/%1/fd").arg(::getpid()), &out);
  const QByteArray prefix = "-> " + EncodeFileName(dir) + '/';
  int n = 0;
  for (const QByteArray& line : out.split('\n'))
    if (line.contains(prefix)) ++n;
  return n;
}

// A tmpfs of Size bytes at a new folder, unmounted at the end. Needs root.
class TSmallVolume {
 public:
  explicit TSmallVolume(const TTempDir& base, int64_t size) : path_(base.file(QStringLiteral("small"))) {
    ::mkdir(EncodeFileName(path_).constData(), 0755);
    const QByteArray options = "size=" + QByteArray::number(size);
    mounted_ = ::mount("tmpfs", EncodeFileName(path_).constData(), "tmpfs", 0, options.constData()) == 0;
  }
  ~TSmallVolume() {
    if (mounted_) ::umount2(EncodeFileName(path_).constData(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  QString file(const QString& name) const { return path_ + QLatin1Char('/') + name; }

 private:
  QString path_;
  bool mounted_ = false;
};

// A zip archive of one entry "zeros.bin" whose local and central headers
// both declare 100 bytes, holding about 4 MB of deflate data that inflates
// to 4 GiB of zeros. 0 on success.
inline int WriteLyingZipBomb(const QString& name) {
  return RunShell("python3 - '" + name + "' <<'PY'\n"
                  "import struct, sys, zlib\n"
                  "c = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
                  "mib = bytes(1 << 20)\n"
                  "first = c.compress(mib) + c.flush(zlib.Z_SYNC_FLUSH)\n"
                  "more = c.compress(mib) + c.flush(zlib.Z_SYNC_FLUSH)\n"
                  "data = first + more * 4095 + b'\\x03\\x00'\n"
                  "head = struct.pack('<HHHHHIIIHH', 20, 0, 8, 0, 0x21, 0, len(data), 100, 9, 0)\n"
                  "local = b'PK\\x03\\x04' + head + b'zeros.bin' + data\n"
                  "central = b'PK\\x01\\x02' + struct.pack('<H', 20) + head + struct.pack('<HHHII', 0, 0, 0, 0x20, 0)"
                  " + b'zeros.bin'\n"
                  "end = b'PK\\x05\\x06' + struct.pack('<HHHHIIH', 0, 0, 1, 1, len(central), len(local), 0)\n"
                  "open(sys.argv[1], 'wb').write(local + central + end)\n"
                  "PY");
}
