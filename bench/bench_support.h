#pragma once
// What the benchmarks share: the generated corpus, timing our own work and
// other programs in child processes (wall time and peak memory), rounds that
// alternate between the contestants, and the table of medians and ratios.
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/run_host.h"
#include "run/copy_supervision.h"

class TCopyThread;

using TBenchClock = std::chrono::steady_clock;

inline double Seconds(TBenchClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Writes Data to Path, creating its folder; exits with status 2 when it cannot.
void WriteBenchFile(const QString& path, const QByteArray& data);

// Dir as a backup source of about Mb megabytes: 2,000 files of 4 KiB to
// 1 MiB (sizes spread evenly on a log scale) in 40 folders, every other one
// random bytes and the rest log text or text mixed with random runs, then
// a few large files (text, random, mixed) with what is left of Mb. Always
// the same bytes for the same Mb.
void MakeCorpus(const QString& dir, int mb);

// One timed run of a child process.
struct TRun {
  TBenchClock::duration Time{};
  double PeakMb = -1;  // largest resident set; -1 when unknown
};

// Runs Argv (searched in PATH) in the folder Cwd (empty: the current one)
// with its standard output going to StdoutFile (empty: /dev/null); exits
// with status 2 when the program fails.
TRun RunProgram(const QStringList& argv, const QString& cwd = QString(), const QString& stdoutFile = QString());

// Runs this benchmark program again with "--ours" and Args, so that our
// side is timed as a process of its own like the other tools, and reads the
// peak memory that it reports.
TRun RunOurs(const QStringList& args);
// The child's end: prints its peak memory for RunOurs and returns Status.
int ReportPeak(int status);

// Deletes Path and everything below it (untimed clean-up between runs).
void RemoveTree(const QString& path);
// Sum of the sizes of Files below Dir.
double TotalBytes(const QString& dir, const QStringList& files);
// Exits with status 2 unless the two trees hold the same files with the same bytes.
void CheckSameTree(const QString& expected, const QString& actual);

struct TContestant {
  QString Name;
  std::function<void()> Prepare;  // untimed, before each run
  std::function<TRun()> Run;
};

struct TResult {
  QString Name;
  double Seconds = 0;  // median
  double PeakMb = -1;  // largest of the rounds; -1 when unknown
};

// Rounds times: each contestant once, in turn; the median time of each.
// Before every run (untimed) writes the data of the last one to disk and
// reads the Inputs (files below Dir), so that each starts with them cached;
// a run's time includes writing its output to disk (sync), so that a
// program that flushes as it goes and one that leaves it to the cache are
// timed alike.
std::vector<TResult> RunRounds(const std::vector<TContestant>& contestants, int rounds, const QString& dir,
                               const QStringList& inputs);

// Prints a line per contestant (median seconds, MB/s of Bytes, and our peak
// memory; a child's resident-set figure from the kernel would include this
// program's, so the other tools get none) and the ratio of the first one's time to each of the others; "SLOW" marks
// a ratio above the limit given for that peer (0: none), "BIG" a peak above
// 32 MB of ours. Returns true when a limit was passed.
bool PrintResults(const char* title, const std::vector<TResult>& results, double bytes,
                  const std::vector<double>& limits);

// What a backup run puts around its workers, for the children: the
// supervision with the default waiting, whose handler takes every progress
// report to the main thread, installed as the current run host for the zip
// classes while this object exists. Main thread.
class TRunWaits {
 public:
  TRunWaits();
  ~TRunWaits();
  TRunWaits(const TRunWaits&) = delete;
  TRunWaits& operator=(const TRunWaits&) = delete;

  TCopySupervision Copy;

 private:
  RunHost* previous_;
};

// The child of a benchmark with a worker per file: --ours CORPUS OUT
// BUFFER_KIB. For every file of CORPUS makes the worker of Make (source, its
// destination OUT/name + Suffix, buffer size) in a new folder as needed and
// waits for it as a backup run does (TRunWaits). 0, or 2 at the first failure.
using TMakeWorker = std::function<std::unique_ptr<TCopyThread>(const QString&, const QString&, int)>;
int RunWorkerPerFile(const QStringList& args, const QString& suffix, const TMakeWorker& make);

struct TBenchArgs {
  QString Corpus, Out;  // absolute
  int Rounds = 5;
  int BufferKiB = 0;
  QStringList Files;  // of the corpus, relative, sorted
  QStringList Ours;   // the arguments after --ours, when this is a child
};

// Reads [--make-corpus MB] [--rounds N] [--buffer KiB] CORPUS OUT, makes the
// corpus when asked, creates OUT and lists the corpus; or --ours and the
// child's arguments. Exits with status 2 on a wrong command line or an
// empty corpus.
TBenchArgs ParseBenchArgs(QStringList args, const char* program, int defaultBufferKiB);
