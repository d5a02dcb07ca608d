// Extracts one zip archive of a whole corpus, written by our zip writer
// (deflate level 6, and with AES-256), with the zip reader as a restore does
// (one entry worker after the other), with `unzip -q` (plain only) and with
// `7z x`; prints the medians of alternating rounds, the ratios and peak
// memory. Exit status 1 when ours took more than 1.0 times as long as 7z x
// (1.2 times for AES), or more than 32 MB.
//
//   unzip_bench [--make-corpus MB] [--rounds N] [--buffer KiB] CORPUS OUT
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "engine/archive/zip_read.h"
#include "engine/archive/zip_write.h"
#include "platform/deferred_flush.h"

namespace {
const QString kPassword = QStringLiteral("bench-password-1");

// The child: --ours ARCHIVE FOLDER BUFFER_KIB [PASSWORD]; the entry workers
// are waited for and report as in a run.
int ExtractAll(const QStringList& args) {
  TRunWaits waits;
  try {
    TZipRead zip(args.value(0), args.value(3).toUtf8(), 0, args.value(2).toInt() * 1024);
    zip.SetOnProgress(waits.Copy.ProgressHandler());
    zip.SetDeferredFlush(true);
    zip.ReadDirectory();
    for (int i = 0; i < zip.Directory().Count(); ++i) zip.ExtractToFolder(i, args.value(1), false);
    if (const int code = FlushDeferredCommits()) {
      std::fprintf(stderr, "flush: 0x%x\n", code);
      return 2;
    }
  } catch (const EZipError& e) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(e.Message()), qPrintable(e.SysErrorMsg));
    return 2;
  }
  return 0;
}

// Untimed: the archive that every contestant extracts.
void Pack(const TBenchArgs& bench, const QString& dest, const QString& password) {
  QFile::remove(dest);
  try {
    TZipWrite zip(dest, bench.Corpus, password.toUtf8(), password.isEmpty() ? 0 : 3, bench.BufferKiB * 1024);
    for (const QString& name : bench.Files) zip.AddFile(bench.Corpus + QLatin1Char('/') + name, true);
    zip.WriteDirectory();
  } catch (const EZipError& e) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(e.Message()), qPrintable(e.SysErrorMsg));
    std::exit(2);
  }
}

struct TCase {
  const char* title;
  QString password;
  double limit;  // of ours / 7z x
};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const TBenchArgs bench = ParseBenchArgs(app.arguments().mid(1), "unzip_bench", 4096);
  if (!bench.Ours.isEmpty()) return ReportPeak(ExtractAll(bench.Ours));

  const double bytes = TotalBytes(bench.Corpus, bench.Files);
  std::printf("%lld files, %.0f MB, buffer %d KiB, %d rounds\n", qlonglong(bench.Files.size()), bytes / 1e6,
              bench.BufferKiB, bench.Rounds);
  std::fflush(stdout);
  const TCase cases[] = {{"extract one zip, deflate", QString(), 1.0}, {"extract one zip, AES-256", kPassword, 1.2}};
  bool over = false;
  for (const TCase& c : cases) {
    const QString tag = c.password.isEmpty() ? QStringLiteral("plain") : QStringLiteral("aes");
    const QString archive = bench.Out + QStringLiteral("/%1.zip").arg(tag);
    Pack(bench, archive, c.password);
    const QString ours = bench.Out + QStringLiteral("/ours-") + tag, unzip = bench.Out + QStringLiteral("/unzip"),
                  seven = bench.Out + QStringLiteral("/7z-") + tag;
    std::vector<TContestant> contestants = {
        {QStringLiteral("ours"), [=] { RemoveTree(ours); },
         [=] { return RunOurs({archive, ours, QString::number(bench.BufferKiB), c.password}); }}};
    QStringList sevenArgs = {QStringLiteral("7z"), QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"),
                             QStringLiteral("-o") + seven};
    if (c.password.isEmpty())
      contestants.push_back({QStringLiteral("unzip -q"), [=] { RemoveTree(unzip); }, [=] {
                               return RunProgram({QStringLiteral("unzip"), QStringLiteral("-q"), archive,
                                                  QStringLiteral("-d"), unzip});
                             }});
    else
      sevenArgs << QStringLiteral("-p") + c.password;
    contestants.push_back({QStringLiteral("7z x"), [=] { RemoveTree(seven); },
                           [=] { return RunProgram(sevenArgs + QStringList{archive}); }});
    const std::vector<TResult> results =
        RunRounds(contestants, bench.Rounds, bench.Out, {QFileInfo(archive).fileName()});
    CheckSameTree(bench.Corpus, ours);
    CheckSameTree(bench.Corpus, seven);
    over |= PrintResults(c.title, results, bytes, c.password.isEmpty() ? std::vector<double>{0, c.limit}
                                                                          : std::vector<double>{c.limit});
    std::fflush(stdout);
  }
  return over ? 1 : 0;
}
