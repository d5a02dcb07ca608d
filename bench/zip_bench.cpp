// Packs every file of a corpus into one zip archive with the zip writer, as
// a backup into one archive does (deflate level 6, and with AES-256), and
// with `zip -r -6` and `7z a -tzip -mx=5` (with -mem=AES256 for the AES case)
// on the same files; prints the medians of alternating rounds, the ratios,
// peak memory and the archive sizes. Exit status 1 when our plain archive
// took more than 0.95 times as long as zip -6, or ours more than 32 MB.
//
//   zip_bench [--make-corpus MB] [--rounds N] [--buffer KiB] CORPUS OUT
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "engine/archive/zip_write.h"

namespace {
const QString kPassword = QStringLiteral("bench-password-1");

// The child: --ours CORPUS ARCHIVE BUFFER_KIB [PASSWORD]. One add per file,
// then the directory, waited for and reported as a backup run does.
int PackAll(const QStringList& args) {
  const QString corpus = args.value(0), dest = args.value(1);
  const QByteArray password = args.value(3).toUtf8();
  const TBenchArgs list = ParseBenchArgs({corpus, QFileInfo(dest).path()}, "zip_bench", 0);
  TRunWaits waits;
  try {
    TZipWrite zip(dest, corpus, password, password.isEmpty() ? 0 : 3, args.value(2).toInt() * 1024);
    zip.SetOnProgress(waits.Copy.ProgressHandler());
    waits.Copy.WatchArchive(true);
    for (const QString& name : list.Files) zip.AddFile(corpus + QLatin1Char('/') + name, true);
    zip.WriteDirectory();
    waits.Copy.WatchArchive(false);
  } catch (const EZipError& e) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(e.Message()), qPrintable(e.SysErrorMsg));
    return 2;
  }
  return 0;
}

struct TCase {
  const char* title;
  QString password;
  bool withZip;  // zip has no AES
  double limit;  // of ours / zip -6
};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const TBenchArgs bench = ParseBenchArgs(app.arguments().mid(1), "zip_bench", 4096);
  if (!bench.Ours.isEmpty()) return ReportPeak(PackAll(bench.Ours));

  const double bytes = TotalBytes(bench.Corpus, bench.Files);
  std::printf("%lld files, %.0f MB, buffer %d KiB, %d rounds\n", qlonglong(bench.Files.size()), bytes / 1e6,
              bench.BufferKiB, bench.Rounds);
  std::fflush(stdout);
  const TCase cases[] = {{"one zip, deflate", QString(), true, 0.95}, {"one zip, AES-256", kPassword, false, 0}};
  bool over = false;
  for (const TCase& c : cases) {
    const QString tag = c.password.isEmpty() ? QStringLiteral("plain") : QStringLiteral("aes");
    const QString ours = bench.Out + QStringLiteral("/ours-%1.zip").arg(tag);
    const QString zip = bench.Out + QStringLiteral("/zip-%1.zip").arg(tag);
    const QString seven = bench.Out + QStringLiteral("/7z-%1.zip").arg(tag);
    QStringList sevenArgs = {QStringLiteral("7z"), QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx=5"),
                             QStringLiteral("-bd")};
    if (!c.password.isEmpty()) sevenArgs << QStringLiteral("-mem=AES256") << QStringLiteral("-p") + c.password;
    std::vector<TContestant> contestants = {
        {QStringLiteral("ours"), [=] { QFile::remove(ours); },
         [=] { return RunOurs({bench.Corpus, ours, QString::number(bench.BufferKiB), c.password}); }}};
    if (c.withZip)
      contestants.push_back({QStringLiteral("zip -r -6"), [=] { QFile::remove(zip); }, [=] {
                               return RunProgram({QStringLiteral("zip"), QStringLiteral("-r"), QStringLiteral("-6"),
                                                  QStringLiteral("-q"), zip, QStringLiteral(".")},
                                                 bench.Corpus);
                             }});
    contestants.push_back({QStringLiteral("7z a -tzip -mx=5"), [=] { QFile::remove(seven); },
                           [=] { return RunProgram(sevenArgs + QStringList{seven, QStringLiteral(".")}, bench.Corpus); }});
    const std::vector<TResult> results = RunRounds(contestants, bench.Rounds, bench.Corpus, bench.Files);
    // Another program must find our archive sound.
    if (c.password.isEmpty())
      RunProgram({QStringLiteral("unzip"), QStringLiteral("-tq"), ours});
    else
      RunProgram({QStringLiteral("7z"), QStringLiteral("t"), QStringLiteral("-p") + c.password, ours});
    over |= PrintResults(c.title, results, bytes, {c.limit});
    std::printf("  sizes: ours %.1f%%", 100 * double(QFileInfo(ours).size()) / bytes);
    if (c.withZip) std::printf(", zip %.1f%%", 100 * double(QFileInfo(zip).size()) / bytes);
    std::printf(", 7z %.1f%% of the data\n", 100 * double(QFileInfo(seven).size()) / bytes);
    std::fflush(stdout);
  }
  return over ? 1 : 0;
}
