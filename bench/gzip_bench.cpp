// Compresses every file of a corpus into its own .gz file with the gzip
// worker, as a backup does, and with `gzip -6` for comparison; prints MB/s
// of both per file and in all. Exit status 1 when a file of ours took more
// than 10% longer than gzip -6 (best of the rounds each).
//
//   gzip_bench [--make-corpus MB] [--rounds N] [--buffer KiB] CORPUS OUT
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "engine/formats/gzip_thread.h"
#include "engine/worker_poll.h"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void WriteFile(const QString& path, const QByteArray& data) {
  FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!f || std::fwrite(data.constData(), 1, size_t(data.size()), f) != size_t(data.size())) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(2);
  }
  std::fclose(f);
}

// Log-like text: dates, paths, words, numbers.
QByteArray Text(qsizetype size, std::mt19937& gen) {
  static const char* const kWords[] = {"backup", "restore", "volume", "folder", "copied", "skipped", "error",
                                       "warning", "the", "file", "was", "to", "from", "archive", "verify"};
  QByteArray out;
  out.reserve(size + 200);
  while (out.size() < size) {
    out += QByteArray("2024-") + QByteArray::number(int(gen() % 12 + 1)) + '-' + QByteArray::number(int(gen() % 28 + 1));
    out += " /home/user/data/" + QByteArray::number(int(gen() % 5000)) + ".dat";
    for (int i = 0, n = int(gen() % 12 + 3); i < n; ++i) {
      out += ' ';
      out += kWords[gen() % (sizeof kWords / sizeof *kWords)];
    }
    out += ' ' + QByteArray::number(qulonglong(gen())) + '\n';
  }
  out.truncate(size);
  return out;
}

QByteArray Random(qsizetype size, std::mt19937& gen) {
  QByteArray out(size, Qt::Uninitialized);
  for (auto& c : out) c = char(gen());
  return out;
}

// Text and random runs of 4 to 64 KiB.
QByteArray Mixed(qsizetype size, std::mt19937& gen) {
  QByteArray out;
  while (out.size() < size) {
    qsizetype n = qsizetype(4096 + gen() % 61440);
    out += (gen() % 3 == 0) ? Random(n, gen) : Text(n, gen);
  }
  out.truncate(size);
  return out;
}

// About Mb megabytes: large text files, random files, a mixed one and many small ones.
void MakeCorpus(const QString& dir, int mb) {
  QDir().mkpath(dir);
  std::mt19937 gen(20240506);
  const qsizetype m = qsizetype(1) << 20;
  const qsizetype unit = qsizetype(mb) * m / 200;  // the plan below is for 200 MB
  for (int i = 0; i < 4; ++i) WriteFile(dir + QStringLiteral("/text%1.log").arg(i), Text(30 * unit, gen));
  for (int i = 0; i < 2; ++i) WriteFile(dir + QStringLiteral("/random%1.bin").arg(i), Random(20 * unit, gen));
  WriteFile(dir + QStringLiteral("/mixed.dat"), Mixed(30 * unit, gen));
  for (int i = 0; i < 50; ++i) WriteFile(dir + QStringLiteral("/small%1.dat").arg(i, 2, 10, QLatin1Char('0')), Mixed(unit / 5, gen));
}

// Runs `gzip -6 -c Source > Dest`.
Clock::duration TimeGzip(const QString& source, const QString& dest) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const QByteArray out = QFile::encodeName(dest), in = QFile::encodeName(source);
  posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  char* argv[] = {const_cast<char*>("gzip"), const_cast<char*>("-6"), const_cast<char*>("-c"),
                  const_cast<char*>(in.constData()), nullptr};
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "gzip", &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "cannot run gzip\n");
    std::exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto took = Clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "gzip failed on %s\n", in.constData());
    std::exit(2);
  }
  return took;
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
  QStringList args = app.arguments().mid(1);
  int corpusMb = 0, rounds = 3, bufKiB = 256;
  while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
    const QString opt = args.takeFirst();
    const int value = args.isEmpty() ? 0 : args.takeFirst().toInt();
    if (opt == QStringLiteral("--make-corpus")) corpusMb = value;
    else if (opt == QStringLiteral("--rounds")) rounds = std::max(1, value);
    else if (opt == QStringLiteral("--buffer")) bufKiB = std::max(4, value);
  }
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: gzip_bench [--make-corpus MB] [--rounds N] [--buffer KiB] CORPUS OUT\n");
    return 2;
  }
  const QString corpus = args[0], out = args[1];
  if (corpusMb > 0) MakeCorpus(corpus, corpusMb);
  QDir().mkpath(out);
  const QStringList files = QDir(corpus).entryList(QDir::Files, QDir::Name);
  if (files.isEmpty()) {
    std::fprintf(stderr, "no files in %s\n", qPrintable(corpus));
    return 2;
  }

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
