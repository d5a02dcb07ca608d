/*
 * Generates test data, times child processes and prints how they compare, for the benchmark
 * programs that link it. ParseBenchArgs prepares the corpus and its file list in the parent;
 * RunRounds then calls the contestants' callbacks, which come back here through RunProgram or
 * RunOurs. RunOurs starts the same executable again with "--ours", where RunWorkerPerFile can do
 * the work and ReportPeak prints the memory figure that the parent reads from a temporary file.
 * Times from the rounds become medians, which PrintResults holds against the limits.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/copy_thread.h"
#include "engine/core/run_host.h"
#include "foundation/long_path.h"
#include "platform/deferred_flush.h"

// Handed to each child, so a variable that a benchmark sets with qputenv, such as XDG_STATE_HOME,
// reaches it.
extern char** environ;

namespace {
constexpr int kSmallFiles = 2000;
constexpr int kFolders = 40;
constexpr double kMinSmall = 4096, kMaxSmall = 1 << 20;

// Log-like text: dates, paths, words, numbers.
QByteArray Text(qsizetype size, std::mt19937& gen) {
  static const char* const kWords[] = {"backup", "restore", "volume", "folder", "copied", "skipped", "error",
                                       "warning", "the", "file", "was", "to", "from", "archive", "verify"};
  QByteArray out;
  // A line takes at most 159 bytes, so the last one cannot outgrow the 200 spare and force a
  // reallocation.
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

// Takes a copy because it sorts. An even count averages the middle two: 1, 2, 3, 10 gives 2.5. The
// vector must not be empty, which the minimum of one round ensures.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Status 2 keeps a broken run apart from status 1, with which the benchmarks report a passed
// limit.
[[noreturn]] void Fail(const QString& text) {
  std::fprintf(stderr, "%s\n", qPrintable(text));
  std::exit(2);
}
}  // namespace

void WriteBenchFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).path());
  FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!f || std::fwrite(data.constData(), 1, size_t(data.size()), f) != size_t(data.size()))
    Fail(QStringLiteral("cannot write ") + path);
  std::fclose(f);
}

void MakeCorpus(const QString& dir, int mb) {
  // All sizes and contents draw from this one generator, passed by reference, so adding, dropping
  // or moving a draw changes the files made after it.
  std::mt19937 gen(20240506);
  // The small files average about 184 KiB, about 359 MiB together, and are written whatever mb
  // says; with a smaller mb this goes negative and no large files follow.
  double left = double(mb) * (1 << 20);
  for (int i = 0; i < kSmallFiles; ++i) {
    const double t = double(gen()) / double(std::mt19937::max());
    // t runs from 0 to 1, so the size is 4096 * 256^t: t = 0.5 gives 64 KiB, halfway on the log
    // scale.
    const qsizetype size = qsizetype(kMinSmall * std::pow(kMaxSmall / kMinSmall, t));
    // 40 is a multiple of 4, so a folder holds one kind of file: i = 41 becomes d01/f0041.bin, and
    // all of d01 is random.
    const QString folder = dir + QStringLiteral("/d%1/").arg(i % kFolders, 2, 10, QLatin1Char('0'));
    const QString name = QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0'));
    if (i % 2)
      WriteBenchFile(folder + name + QStringLiteral(".bin"), Random(size, gen));
    else if (i % 4 == 0)
      WriteBenchFile(folder + name + QStringLiteral(".log"), Text(size, gen));
    else
      WriteBenchFile(folder + name + QStringLiteral(".dat"), Mixed(size, gen));
    left -= double(size);
  }
  // The large ones: half of what is left as text, a quarter random, a quarter mixed.
  if (left > 0) {
    // With mb = 1000 about 640 MiB is left, so each file gets about 160 MiB, built whole in memory
    // before it is written.
    const qsizetype quarter = qsizetype(left / 4);
    WriteBenchFile(dir + QStringLiteral("/large/text0.log"), Text(quarter, gen));
    WriteBenchFile(dir + QStringLiteral("/large/text1.log"), Text(quarter, gen));
    WriteBenchFile(dir + QStringLiteral("/large/random.bin"), Random(quarter, gen));
    WriteBenchFile(dir + QStringLiteral("/large/mixed.dat"), Mixed(quarter, gen));
  }
}

TRun RunProgram(const QStringList& argv, const QString& cwd, const QString& stdoutFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const QByteArray out = stdoutFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(stdoutFile);
  const QByteArray dir = QFile::encodeName(cwd);
  // The child carries out these actions in the order added, so a relative output file is resolved
  // before the change of folder. Standard error stays shared with the parent, which keeps the
  // child's messages visible.
  posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
  std::vector<QByteArray> args;
  for (const QString& a : argv) args.push_back(QFile::encodeName(a));
  std::vector<char*> raw;
  // These pointers lead into the buffers of args, which must stay alive and unchanged until the
  // spawn; the null pointer ends the list.
  for (QByteArray& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  const auto start = TBenchClock::now();
  pid_t pid;
  if (posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0)
    Fail(QStringLiteral("cannot run ") + argv.first());
  int status = 0;
  waitpid(pid, &status, 0);
  TRun run;
  run.Time = TBenchClock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  // A child killed by a signal counts as failed too, as WIFEXITED is then false.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(argv.join(QLatin1Char(' ')) + QStringLiteral(" failed"));
  return run;
}

TRun RunOurs(const QStringList& args) {
  QTemporaryFile report;
  if (!report.open()) Fail(QStringLiteral("cannot create a temporary file"));
  TRun run = RunProgram(QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--ours")} + args,
                        QString(), report.fileName());
  bool ok = false;
  run.PeakMb = report.readAll().trimmed().toDouble(&ok) / 1024.0;
  if (!ok) Fail(QStringLiteral("no peak memory from ") + args.join(QLatin1Char(' ')));
  return run;
}

int ReportPeak(int status) {
  // The high-water mark of this process since it started (exec).
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly)) return 2;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) std::printf("%s\n", line.mid(6).trimmed().split(' ').value(0).constData());
  std::fflush(stdout);
  return status;
}

// Path may be a folder, a file or missing, as before the first round, hence both calls and no
// check of their results. It must not be empty, since QDir takes that as the current folder.
void RemoveTree(const QString& path) {
  QDir(path).removeRecursively();
  QFile::remove(path);
}

double TotalBytes(const QString& dir, const QStringList& files) {
  double bytes = 0;
  for (const QString& f : files) bytes += double(QFileInfo(dir + QLatin1Char('/') + f).size());
  return bytes;
}

void CheckSameTree(const QString& expected, const QString& actual) {
  // diff exits with nonzero status on a difference, which RunProgram turns into the exit. Its list
  // of differing files goes to /dev/null, so run the printed command by hand to see them.
  RunProgram({QStringLiteral("diff"), QStringLiteral("-rq"), expected, actual});
}

std::vector<TResult> RunRounds(const std::vector<TContestant>& contestants, int rounds, const QString& dir,
                               const QStringList& inputs) {
  std::vector<std::vector<double>> times(contestants.size());
  std::vector<TResult> results(contestants.size());
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < contestants.size(); ++i) {
      // Comes before the sync and the reading, so that what it deletes or creates is also written
      // out before the clock starts.
      if (contestants[i].Prepare) contestants[i].Prepare();
      ::sync();  // the previous run's writes do not slow this one down
      for (const QString& f : inputs) {
        QFile file(dir + QLatin1Char('/') + f);
        if (file.open(QIODevice::ReadOnly))
          while (!file.read(1 << 20).isEmpty()) {
          }
      }
      TRun run = contestants[i].Run();
      const TBenchClock::time_point ended = TBenchClock::now();
      ::sync();
      // A child of 2.0 s whose data needs another 0.5 s to reach the disk counts as 2.5 s.
      run.Time += TBenchClock::now() - ended;
      times[i].push_back(Seconds(run.Time));
      results[i].PeakMb = std::max(results[i].PeakMb, run.PeakMb);
    }
  }
  for (size_t i = 0; i < contestants.size(); ++i) {
    results[i].Name = contestants[i].Name;
    results[i].Seconds = Median(times[i]);
  }
  return results;
}

bool PrintResults(const char* title, const std::vector<TResult>& results, double bytes,
                  const std::vector<double>& limits) {
  std::printf("\n%s\n", title);
  std::printf("  %-22s %9s %9s %9s\n", "", "median s", "MB/s", "peak MB");
  for (const TResult& r : results) {
    std::printf("  %-22s %9.2f %9.1f", qPrintable(r.Name), r.Seconds, bytes / r.Seconds / 1e6);
    if (r.PeakMb >= 0)
      std::printf(" %9.1f%s\n", r.PeakMb, r.PeakMb > 32 ? "  BIG" : "");
    else
      std::printf(" %9s\n", "-");
  }
  // Results must hold at least one entry, ours first; just its peak affects the return value, and
  // an unknown peak of -1 passes.
  bool over = results.front().PeakMb > 32;
  for (size_t i = 1; i < results.size(); ++i) {
    const double ratio = results.front().Seconds / results[i].Seconds;
    // limits[0] belongs to results[1]. With {0, 1.0}, the first peer has no limit; 3.0 s against
    // 2.5 s for the second gives 1.20 and is marked SLOW.
    const double limit = i - 1 < limits.size() ? limits[i - 1] : 0;
    const bool slow = limit > 0 && ratio > limit;
    over |= slow;
    std::printf("  %s / %s = %.2f", qPrintable(results.front().Name), qPrintable(results[i].Name), ratio);
    if (limit > 0) std::printf(" (at most %.2f)%s", limit, slow ? "  SLOW" : "");
    std::printf("\n");
  }
  return over;
}

// Copy is declared before previous_ and so exists before its host is installed.
TRunWaits::TRunWaits() : previous_(&RunHost::current()) { RunHost::setCurrent(&Copy.Host()); }

// Runs before Copy is destroyed, so the current host does not point into a dead object. Nested
// objects must go in reverse order of creation.
TRunWaits::~TRunWaits() { RunHost::setCurrent(previous_); }

int RunWorkerPerFile(const QStringList& args, const QString& suffix, const TMakeWorker& make) {
  const QString corpus = args.value(0), out = args.value(1);
  const int bufSize = args.value(2).toInt() * 1024;
  // Reused for its sorted file list and for creating OUT; the buffer size comes from the third
  // argument instead.
  const TBenchArgs list = ParseBenchArgs({corpus, out}, "bench", 0);
  QSet<QString> folders;
  TRunWaits waits;
  for (const QString& name : list.Files) {
    const QString dest = out + QLatin1Char('/') + name + suffix;
    const QString folder = QFileInfo(dest).path();
    if (!folders.contains(folder)) {
      if (!ForceDirectoriesXL(folder)) return 2;
      folders.insert(folder);
    }
    std::unique_ptr<TCopyThread> worker = make(corpus + QLatin1Char('/') + name, dest, bufSize);
    worker->SetOnProgress(waits.Copy.ProgressHandler());
    // Puts off the flush of each file to the one FlushDeferredCommits after the loop, which
    // therefore has to stay inside the timed child.
    worker->SetDeferredFlush(true);
    QString message;
    int ratio = 0;
    if (const int code = waits.Copy.WaitForCopyThread(worker, message, ratio)) {
      std::fprintf(stderr, "%s: 0x%x %s\n", qPrintable(name), code, qPrintable(message));
      return 2;
    }
  }
  // As a run ends: the files reach the disk before it counts them.
  if (const int code = FlushDeferredCommits()) {
    std::fprintf(stderr, "flush: 0x%x\n", code);
    return 2;
  }
  return 0;
}

TBenchArgs ParseBenchArgs(QStringList args, const char* program, int defaultBufferKiB) {
  TBenchArgs result;
  result.BufferKiB = defaultBufferKiB;
  // Recognised as the first argument alone; the rest passes through unparsed, and callers tell a
  // child by Ours not being empty.
  if (!args.isEmpty() && args.first() == QStringLiteral("--ours")) {
    result.Ours = args.mid(1);
    return result;
  }
  int corpusMb = 0;
  while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
    const QString opt = args.takeFirst();
    // Each option consumes the next argument, even an unknown one, which is then ignored. Text
    // that is no number reads as 0, so "--rounds x" means 1 round.
    const int value = args.isEmpty() ? 0 : args.takeFirst().toInt();
    if (opt == QStringLiteral("--make-corpus")) corpusMb = value;
    else if (opt == QStringLiteral("--rounds")) result.Rounds = std::max(1, value);
    else if (opt == QStringLiteral("--buffer")) result.BufferKiB = std::max(4, value);
  }
  if (args.size() != 2)
    Fail(QStringLiteral("usage: %1 [--make-corpus MB] [--rounds N] [--buffer KiB] CORPUS OUT")
             .arg(QLatin1String(program)));
  result.Corpus = QDir(args[0]).absolutePath();
  result.Out = QDir(args[1]).absolutePath();
  if (corpusMb > 0) MakeCorpus(result.Corpus, corpusMb);
  QDir().mkpath(result.Out);
  // Listed after the corpus is made. OUT should lie outside CORPUS, or results of an earlier run
  // would be listed as input.
  QDirIterator it(result.Corpus, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) result.Files << QDir(result.Corpus).relativeFilePath(it.next());
  result.Files.sort();
  if (result.Files.isEmpty()) Fail(QStringLiteral("no files in ") + result.Corpus);
  return result;
}
