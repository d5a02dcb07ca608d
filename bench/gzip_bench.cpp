// Compresses every file of a corpus into a .gz file of its own with the gzip
// worker, as a backup does (one worker per file, polled as the run polls
// it), and with one `gzip -6 -r -k` over a tree of hard links to the same
// files; prints the medians of alternating rounds, the ratio and peak memory.
// Exit status 1 when ours took more than 0.95 times as long as gzip -6 or
// more than 32 MB of memory.
//
//   gzip_bench [--make-corpus MB] [--rounds N] [--buffer KiB] CORPUS OUT
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "engine/archive/gzip_thread.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const TBenchArgs bench = ParseBenchArgs(app.arguments().mid(1), "gzip_bench", 4096);
  if (!bench.Ours.isEmpty()) {
    return ReportPeak(
        RunWorkerPerFile(bench.Ours, QStringLiteral(".gz"), [](const QString& s, const QString& d, int bufSize) {
          return std::make_unique<TGZipThread>(s, d, nullptr, bufSize);
        }));
  }

  const QString ours = bench.Out + QStringLiteral("/ours"), theirs = bench.Out + QStringLiteral("/gzip");
  const std::vector<TContestant> contestants = {
      {QStringLiteral("ours"), [&] { RemoveTree(ours); },
       [&] { return RunOurs({bench.Corpus, ours, QString::number(bench.BufferKiB)}); }},
      {QStringLiteral("gzip -6"),
       [&] {
         RemoveTree(theirs);
         RunProgram({QStringLiteral("cp"), QStringLiteral("-al"), bench.Corpus, theirs});
       },
       [&] {
         return RunProgram({QStringLiteral("gzip"), QStringLiteral("-6"), QStringLiteral("-r"), QStringLiteral("-k"),
                            QStringLiteral("-f"), theirs});
       }},
  };
  const double bytes = TotalBytes(bench.Corpus, bench.Files);
  std::printf("%lld files, %.0f MB, buffer %d KiB, %d rounds\n", qlonglong(bench.Files.size()), bytes / 1e6,
              bench.BufferKiB, bench.Rounds);
  std::fflush(stdout);
  const std::vector<TResult> results = RunRounds(contestants, bench.Rounds, bench.Corpus, bench.Files);

  // Our files must give back the corpus.
  const QString check = bench.Out + QStringLiteral("/check");
  RemoveTree(check);
  RunProgram({QStringLiteral("cp"), QStringLiteral("-r"), ours, check});
  RunProgram({QStringLiteral("gzip"), QStringLiteral("-d"), QStringLiteral("-r"), check});
  CheckSameTree(bench.Corpus, check);
  double oursOut = 0, gzipOut = 0;
  for (const QString& f : bench.Files) {
    oursOut += double(QFileInfo(ours + QLatin1Char('/') + f + QStringLiteral(".gz")).size());
    gzipOut += double(QFileInfo(theirs + QLatin1Char('/') + f + QStringLiteral(".gz")).size());
  }
  const bool over = PrintResults("gzip file per file", results, bytes, {0.95});
  std::printf("  sizes: ours %.1f%%, gzip -6 %.1f%% of the data\n", 100 * oursOut / bytes, 100 * gzipOut / bytes);
  return over ? 1 : 0;
}
