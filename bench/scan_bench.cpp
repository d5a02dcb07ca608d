// Scans a generated source tree of 100,000 files in 5,000 folders as a run
// does before it starts (type statistics of a source entry with the default
// rules), and for comparison sums the file sizes with
//   find TREE -type f -printf '%s\n' | awk '{s+=$1} END {print s}'
// Prints the median time of each (rounds alternate) and ours as a ratio.
// Exit status 2 when the two disagree on the total size (beyond awk's rounding).
//
//   scan_bench [--rounds N] TREE
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "backup/backup_form.h"
#include "bench_support.h"
#include "program/vk_settings.h"

namespace {
using Clock = TBenchClock;

constexpr int kTopFolders = 50;
constexpr int kSubFolders = 99;  // below each top folder: 50 + 50 * 99 = 5,000 folders
constexpr int kFilesPerFolder = 20;

const char* const kExtensions[] = {"txt", "jpg", "pdf", "docx", "xlsx", "png", "mp3", "log", "cpp", "h", ""};

// The tree with sparse files of 0 to 64 KiB; the scan reads names and sizes only.
void MakeTree(const QString& root) {
  std::mt19937 gen(20241212);
  int folders = 0;
  for (int t = 0; t < kTopFolders; ++t) {
    const QString top = root + QStringLiteral("/dir%1").arg(t, 2, 10, QLatin1Char('0'));
    QStringList dirs{top};
    for (int s = 0; s < kSubFolders; ++s) dirs << top + QStringLiteral("/sub%1").arg(s, 2, 10, QLatin1Char('0'));
    for (const QString& dir : dirs) {
      if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
        std::exit(2);
      }
      ++folders;
      for (int f = 0; f < kFilesPerFolder; ++f) {
        const char* ext = kExtensions[gen() % (sizeof kExtensions / sizeof *kExtensions)];
        QString name = dir + QStringLiteral("/file%1").arg(f);
        if (*ext) name += QLatin1Char('.') + QString::fromLatin1(ext);
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(gen() % 65536))) {
          std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
          std::exit(2);
        }
      }
    }
  }
  std::printf("made %d folders with %d files in %s\n", folders, folders * kFilesPerFolder, qPrintable(root));
}

Clock::duration TimeScan(TBackupForm& form, const QString& tree, int64_t& bytes, int& files) {
  TExtensionList& entry = *form.SourceList.front();
  entry.SPath = entry.VPath = tree;
  const auto start = Clock::now();
  if (!form.ScanSourceDir(entry, false)) {
    std::fprintf(stderr, "scan of %s failed\n", qPrintable(tree));
    std::exit(2);
  }
  const auto took = Clock::now() - start;
  bytes = entry.IBytes;
  files = entry.ICount;
  return took;
}

// awk may print a large sum in exponent form ("3.27285e+09").
Clock::duration TimeFind(const QString& tree, const QString& out, double& bytes) {
  const QString line = QStringLiteral("find '%1' -type f -printf '%s\\n' | awk '{s+=$1} END {print s}'").arg(tree);
  const auto took = RunProgram({QStringLiteral("sh"), QStringLiteral("-c"), line}, QString(), out).Time;
  QFile f(out);
  bytes = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toDouble() : -1;
  return took;
}

double Median(std::vector<Clock::duration> v) {
  std::sort(v.begin(), v.end());
  return Seconds(v[v.size() / 2]);
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  int rounds = 5;
  if (args.size() >= 2 && args[0] == QLatin1String("--rounds")) {
    rounds = std::max(1, args[1].toInt());
    args = args.mid(2);
  }
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: scan_bench [--rounds N] TREE\n");
    return 2;
  }
  const QString work = QDir(args[0]).absolutePath();
  const QString tree = work + QStringLiteral("/tree");
  if (!QDir(tree).exists()) MakeTree(tree);
  // The archive attributes come from a ledger of the benchmark's own.
  qputenv("XDG_STATE_HOME", QFile::encodeName(work + QStringLiteral("/state")));

  const TVkSettings prefs = FactorySettings();
  TBackupForm form(prefs);
  form.SourceList.push_back(std::make_unique<TExtensionList>(NewPeriod(), sdmNormal));
  std::vector<Clock::duration> ours, theirs;
  int64_t ourBytes = 0;
  double findBytes = 0;
  int files = 0;
  for (int r = 0; r < rounds; ++r) {
    ours.push_back(TimeScan(form, tree, ourBytes, files));
    theirs.push_back(TimeFind(tree, work + QStringLiteral("/find.out"), findBytes));
  }
  const double a = Median(ours), b = Median(theirs);
  std::printf("%-10s %10s %14s %10s\n", "", "files", "bytes", "median s");
  std::printf("%-10s %10d %14lld %10.3f\n", "scan", files, qlonglong(ourBytes), a);
  std::printf("%-10s %10s %14.0f %10.3f\n", "find|awk", "", findBytes, b);
  std::printf("scan takes %.2f times as long as find|awk (%d rounds)\n", a / b, rounds);
  if (std::abs(double(ourBytes) - findBytes) > 1e-5 * findBytes) {
    std::fprintf(stderr, "the totals differ\n");
    return 2;
  }
  return 0;
}
