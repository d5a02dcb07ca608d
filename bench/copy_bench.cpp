// Copies a corpus into a new folder with the copy worker, as a backup into a
// folder does (one worker per file, polled as the run polls it, carrying the
// last-write time and attributes over and checking the times), with
// `cp -a` and with `rsync -a`; prints the medians of alternating rounds, the
// ratios and peak memory, and checks that the copy holds the same bytes.
// Exit status 1 when ours took longer than rsync -a, or more than 32 MB.
//
//   copy_bench [--make-corpus MB] [--rounds N] [--buffer KiB] CORPUS OUT
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "engine/win_copy_thread.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const TBenchArgs bench = ParseBenchArgs(app.arguments().mid(1), "copy_bench", 4096);
  if (!bench.Ours.isEmpty()) {
    const TCopyOptions options{coAttributes, coTimeStamp, coCheckTime};
    return ReportPeak(RunWorkerPerFile(bench.Ours, QString(), [&](const QString& s, const QString& d, int bufSize) {
      return std::make_unique<TWinCopyThread>(s, d, nullptr, options, bufSize);
    }));
  }
  // The attributes live in an archive ledger of the user's; keep the bench's apart.
  qputenv("XDG_STATE_HOME", QFile::encodeName(bench.Out + QStringLiteral("/state")));

  const QString ours = bench.Out + QStringLiteral("/ours"), cp = bench.Out + QStringLiteral("/cp"),
                rsync = bench.Out + QStringLiteral("/rsync");
  const std::vector<TContestant> contestants = {
      {QStringLiteral("ours"), [&] { RemoveTree(ours); },
       [&] { return RunOurs({bench.Corpus, ours, QString::number(bench.BufferKiB)}); }},
      {QStringLiteral("cp -a"), [&] { RemoveTree(cp); },
       [&] { return RunProgram({QStringLiteral("cp"), QStringLiteral("-a"), bench.Corpus, cp}); }},
      {QStringLiteral("rsync -a"), [&] { RemoveTree(rsync); },
       [&] {
         return RunProgram({QStringLiteral("rsync"), QStringLiteral("-a"), bench.Corpus + QLatin1Char('/'), rsync});
       }},
  };
  const double bytes = TotalBytes(bench.Corpus, bench.Files);
  std::printf("%lld files, %.0f MB, buffer %d KiB, %d rounds\n", qlonglong(bench.Files.size()), bytes / 1e6,
              bench.BufferKiB, bench.Rounds);
  std::fflush(stdout);
  const std::vector<TResult> results = RunRounds(contestants, bench.Rounds, bench.Corpus, bench.Files);
  CheckSameTree(bench.Corpus, ours);
  return PrintResults("copy into a new folder", results, bytes, {0, 1.0}) ? 1 : 0;
}
