#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QDir>
#include <algorithm>
#include <QFile>
#include <cstdio>
#include <random>
#include <vector>

extern char** environ;

namespace {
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
}  // namespace

void WriteBenchFile(const QString& path, const QByteArray& data) {
  FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!f || std::fwrite(data.constData(), 1, size_t(data.size()), f) != size_t(data.size())) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(2);
  }
  std::fclose(f);
}

void MakeCorpus(const QString& dir, int mb) {
  QDir().mkpath(dir);
  std::mt19937 gen(20240506);
  const qsizetype m = qsizetype(1) << 20;
  const qsizetype unit = qsizetype(mb) * m / 200;  // the plan below is for 200 MB
  for (int i = 0; i < 4; ++i) WriteBenchFile(dir + QStringLiteral("/text%1.log").arg(i), Text(30 * unit, gen));
  for (int i = 0; i < 2; ++i) WriteBenchFile(dir + QStringLiteral("/random%1.bin").arg(i), Random(20 * unit, gen));
  WriteBenchFile(dir + QStringLiteral("/mixed.dat"), Mixed(30 * unit, gen));
  for (int i = 0; i < 50; ++i)
    WriteBenchFile(dir + QStringLiteral("/small%1.dat").arg(i, 2, 10, QLatin1Char('0')), Mixed(unit / 5, gen));
}

TBenchClock::duration TimeProgram(const QStringList& argv, const QString& cwd, const QString& stdoutFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const QByteArray out = stdoutFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(stdoutFile);
  const QByteArray dir = QFile::encodeName(cwd);
  posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
  std::vector<QByteArray> args;
  for (const QString& a : argv) args.push_back(QFile::encodeName(a));
  std::vector<char*> raw;
  for (QByteArray& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  const auto start = TBenchClock::now();
  pid_t pid;
  if (posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", raw[0]);
    std::exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto took = TBenchClock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", qPrintable(argv.join(QLatin1Char(' '))));
    std::exit(2);
  }
  return took;
}

TBenchArgs ParseBenchArgs(QStringList args, const char* program, int defaultBufferKiB) {
  TBenchArgs result;
  result.BufferKiB = defaultBufferKiB;
  int corpusMb = 0;
  while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
    const QString opt = args.takeFirst();
    const int value = args.isEmpty() ? 0 : args.takeFirst().toInt();
    if (opt == QStringLiteral("--make-corpus")) corpusMb = value;
    else if (opt == QStringLiteral("--rounds")) result.Rounds = std::max(1, value);
    else if (opt == QStringLiteral("--buffer")) result.BufferKiB = std::max(4, value);
  }
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: %s [--make-corpus MB] [--rounds N] [--buffer KiB] CORPUS OUT\n", program);
    std::exit(2);
  }
  result.Corpus = QDir(args[0]).absolutePath();
  result.Out = QDir(args[1]).absolutePath();
  if (corpusMb > 0) MakeCorpus(result.Corpus, corpusMb);
  QDir().mkpath(result.Out);
  result.Files = QDir(result.Corpus).entryList(QDir::Files, QDir::Name);
  if (result.Files.isEmpty()) {
    std::fprintf(stderr, "no files in %s\n", qPrintable(result.Corpus));
    std::exit(2);
  }
  return result;
}
