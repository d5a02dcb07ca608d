// Packs every file of a corpus into one zip archive with the zip writer, as
// a backup into one archive does (deflate level 6, and with AES-256), and
// with `zip -r -6` and `7z a -tzip -mx=5` (with -mem=AES256 for the AES
// case) on the same files; prints MB/s of each and the archive sizes. Exit
// status 1 when our plain archive took more than 10% longer than zip -6
// (best of the rounds each).
//
//   zip_bench [--make-corpus MB] [--rounds N] [--buffer KiB] CORPUS OUT
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

#include "bench_support.h"
#include "engine/archive/zip_write.h"

namespace {
using Clock = TBenchClock;
const QByteArray kPassword = "bench-password-1";

// Writes the archive as a backup run does: one add per file, then the directory.
Clock::duration TimeOurs(const QString& corpus, const QStringList& files, const QString& dest,
                         const QByteArray& password, int bufSize) {
  QFile::remove(dest);
  const auto start = Clock::now();
  try {
    TZipWrite zip(dest, corpus, password, password.isEmpty() ? 0 : 3, bufSize);
    for (const QString& name : files) zip.AddFile(corpus + QLatin1Char('/') + name, true);
    zip.WriteDirectory();
  } catch (const EZipError& e) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(e.Message()), qPrintable(e.SysErrorMsg));
    std::exit(2);
  }
  return Clock::now() - start;
}

Clock::duration TimeTool(QStringList argv, const QString& corpus, const QString& dest) {
  QFile::remove(dest);  // both tools would update an existing archive
  argv << dest << QStringLiteral(".");
  return TimeProgram(argv, corpus, QString());
}

struct TCase {
  const char* name;
  QByteArray password;
  QStringList peer;  // the other program and its options, or none
  QStringList sevenZip;
};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const TBenchArgs bench = ParseBenchArgs(app.arguments().mid(1), "zip_bench", 512);
  const QString &corpus = bench.Corpus, &out = bench.Out;
  const QStringList& files = bench.Files;
  const int rounds = bench.Rounds, bufKiB = bench.BufferKiB;
  double bytes = 0;
  for (const QString& f : files) bytes += double(QFileInfo(corpus + QLatin1Char('/') + f).size());

  const QString sevenZip = QStringLiteral("7z");
  const TCase cases[] = {
      {"deflate", {}, {QStringLiteral("zip"), QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q")},
       {sevenZip, QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx=5"), QStringLiteral("-bd")}},
      {"AES-256", kPassword, {},
       {sevenZip, QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx=5"), QStringLiteral("-bd"),
        QStringLiteral("-mem=AES256"), QStringLiteral("-p") + QString::fromLatin1(kPassword)}}};

  std::printf("%lld files, %.0f bytes\n", qlonglong(files.size()), bytes);
  std::printf("%-8s %10s %10s %10s %8s %8s %8s %9s\n", "case", "ours MB/s", "zip MB/s", "7z MB/s", "ours %", "zip %",
              "7z %", "vs zip -6");
  Clock::duration zipTime = Clock::duration::max();
  bool slow = false;
  for (const TCase& c : cases) {
    const QString ours = out + QStringLiteral("/ours-%1.zip").arg(QLatin1String(c.name));
    const QString peer = out + QStringLiteral("/zip-%1.zip").arg(QLatin1String(c.name));
    const QString seven = out + QStringLiteral("/7z-%1.zip").arg(QLatin1String(c.name));
    Clock::duration bestOurs = Clock::duration::max(), bestPeer = Clock::duration::max(),
                    bestSeven = Clock::duration::max();
    for (int r = 0; r < rounds; ++r) {  // alternating, best of each
      bestOurs = std::min(bestOurs, TimeOurs(corpus, files, ours, c.password, bufKiB * 1024));
      if (!c.peer.isEmpty()) bestPeer = std::min(bestPeer, TimeTool(c.peer, corpus, peer));
      bestSeven = std::min(bestSeven, TimeTool(c.sevenZip, corpus, seven));
    }
    if (!c.peer.isEmpty()) zipTime = bestPeer;
    const double a = Seconds(bestOurs), b = Seconds(zipTime), s = Seconds(bestSeven);
    const double sizeOurs = double(QFileInfo(ours).size()), sizePeer = double(QFileInfo(peer).size()),
                 sizeSeven = double(QFileInfo(seven).size());
    const bool gated = !c.peer.isEmpty();
    const bool tooSlow = gated && a > 1.10 * b;
    slow |= tooSlow;
    std::printf("%-8s %10.1f %10.1f %10.1f %7.1f%% %7.1f%% %7.1f%% %8.0f%%%s\n", c.name, bytes / a / 1e6,
                gated ? bytes / b / 1e6 : 0.0, bytes / s / 1e6, 100 * sizeOurs / bytes,
                gated ? 100 * sizePeer / bytes : 0.0, 100 * sizeSeven / bytes, 100 * a / b, tooSlow ? "  SLOW" : "");
  }
  std::printf("zip has no AES: the AES line compares its time with zip -6 of the plain case\n");
  std::printf(slow ? "our plain archive took more than 10%% longer than zip -6\n"
                   : "our plain archive took at most 10%% longer than zip -6\n");
  return slow ? 1 : 0;
}
