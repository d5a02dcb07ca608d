#pragma once
// What the benchmarks share: the generated corpus, writing files, and
// timing another program.
#include <QString>
#include <QStringList>
#include <chrono>

using TBenchClock = std::chrono::steady_clock;

inline double Seconds(TBenchClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Writes Data to Path; exits with status 2 when it cannot.
void WriteBenchFile(const QString& path, const QByteArray& data);

// About Mb megabytes in Dir: large text files, random files, a mixed one and
// many small ones, always the same bytes for the same size.
void MakeCorpus(const QString& dir, int mb);

// Runs Argv (searched in PATH) in the folder Cwd (empty: the current one)
// with its standard output going to StdoutFile (empty: /dev/null) and
// returns the time it took; exits with status 2 when the program fails.
TBenchClock::duration TimeProgram(const QStringList& argv, const QString& cwd, const QString& stdoutFile);

struct TBenchArgs {
  QString Corpus, Out;  // absolute
  int Rounds = 3;
  int BufferKiB = 0;
  QStringList Files;  // of the corpus, sorted by name
};

// Reads [--make-corpus MB] [--rounds N] [--buffer KiB] CORPUS OUT, makes the
// corpus when asked, creates OUT and lists the corpus; exits with status 2
// on a wrong command line or an empty corpus.
TBenchArgs ParseBenchArgs(QStringList args, const char* program, int defaultBufferKiB);
