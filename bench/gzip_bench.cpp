// Compresses every file of a corpus into its own .gz file with the gzip
// worker, as a backup does, and with `gzip -6` for comparison; prints MB/s
// of both per file and in all. Exit status 1 when a file of ours took more
// than 10% longer than gzip -6 (best of the rounds each).
//
//   gzip_bench [--make-corpus MB] [--rounds N] [--buffer KiB] CORPUS OUT
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

#include "bench_support.h"
#include "engine/archive/gzip_thread.h"
#include "engine/worker_poll.h"

namespace {
using Clock = TBenchClock;

// Runs `gzip -6 -c Source > Dest`.
Clock::duration TimeGzip(const QString& source, const QString& dest) {
  return TimeProgram({QStringLiteral("gzip"), QStringLiteral("-6"), QStringLiteral("-c"), source}, QString(), dest);
}

// Writes Source as a gzip file of ours, creating, starting and polling the
// worker as a backup run does.
Clock::duration TimeWorker(const QString& source, const QString& dest, int bufSize) {
  QFile::remove(dest);
  const auto start = Clock::now();
  std::unique_ptr<TCopyThread> worker = std::make_unique<TGZipThread>(source, dest, nullptr, bufSize);
  TWorkerPoll poll;
  poll.FullSpeed = true;
  const int code = RunCopyWorker(worker, poll);
  const auto took = Clock::now() - start;
  if (code != 0) {
    std::fprintf(stderr, "worker failed on %s: 0x%x %s\n", qPrintable(source), code, qPrintable(worker->SysErrorMsg()));
    std::exit(2);
  }
  return took;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const TBenchArgs bench = ParseBenchArgs(app.arguments().mid(1), "gzip_bench", 256);
  const QString &corpus = bench.Corpus, &out = bench.Out;
  const QStringList& files = bench.Files;
  const int rounds = bench.Rounds, bufKiB = bench.BufferKiB;

  std::printf("%-14s %10s %10s %10s %9s %9s %7s\n", "file", "bytes", "ours MB/s", "gzip MB/s", "ours %", "gzip %",
              "time");
  double bytesAll = 0, oursAll = 0, gzipAll = 0, oursOut = 0, gzipOut = 0;
  int slow = 0;
  for (const QString& name : files) {
    const QString source = corpus + QLatin1Char('/') + name;
    const QString ours = out + QLatin1Char('/') + name + QStringLiteral(".gz");
    const QString theirs = out + QLatin1Char('/') + name + QStringLiteral(".ref.gz");
    const double bytes = double(QFileInfo(source).size());
    Clock::duration bestOurs = Clock::duration::max(), bestGzip = Clock::duration::max();
    for (int r = 0; r < rounds; ++r) {  // alternating, best of each
      bestOurs = std::min(bestOurs, TimeWorker(source, ours, bufKiB * 1024));
      bestGzip = std::min(bestGzip, TimeGzip(source, theirs));
    }
    const double a = Seconds(bestOurs), b = Seconds(bestGzip);
    const double sizeOurs = double(QFileInfo(ours).size()), sizeGzip = double(QFileInfo(theirs).size());
    const bool tooSlow = a > 1.10 * b;
    slow += tooSlow;
    std::printf("%-14s %10.0f %10.1f %10.1f %8.1f%% %8.1f%% %6.0f%%%s\n", qPrintable(name), bytes, bytes / a / 1e6,
                bytes / b / 1e6, 100 * sizeOurs / bytes, 100 * sizeGzip / bytes, 100 * a / b, tooSlow ? "  SLOW" : "");
    bytesAll += bytes;
    oursAll += a;
    gzipAll += b;
    oursOut += sizeOurs;
    gzipOut += sizeGzip;
  }
  std::printf("%-14s %10.0f %10.1f %10.1f %8.1f%% %8.1f%% %6.0f%%\n", "all", bytesAll, bytesAll / oursAll / 1e6,
              bytesAll / gzipAll / 1e6, 100 * oursOut / bytesAll, 100 * gzipOut / bytesAll, 100 * oursAll / gzipAll);
  std::printf("%d of %lld files took more than 10%% longer than gzip -6\n", slow, qlonglong(files.size()));
  return slow ? 1 : 0;
}
