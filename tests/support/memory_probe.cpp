/*
 * Spawns the probe with its standard output and its descriptor 3 on two pipes and collects what
 * arrives there. The output is drained to its end first, then the peak figure, and only then is
 * the child reaped, which gives the exit status and stops the clock.
 */
#include "support/memory_probe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

TProbeRun RunMemoryProbe(const QStringList& args) {
  const std::string program = VK_BINARY_DIR "/vk_memory_probe";
  std::vector<std::string> storage{program};
  for (const QString& a : args) storage.push_back(a.toStdString());
  // These pointers lead into the strings of storage, which must not change until the spawn is
  // done.
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  // The child's peak comes from the child itself: getrusage would report at
  // least this process's size, which a spawned child shares until its exec.
  int out[2];
  int peak[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(peak, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw std::runtime_error("pipe failed");
  }
  // The pipe ends are close-on-exec, so the child keeps just the copies made here, as dup2 does
  // not pass that flag on.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, peak[1], 3);
  QElapsedTimer clock;
  clock.start();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(peak[1]);
  // posix_spawn returns the error number itself; with glibc a failed exec is reported here too.
  if (rc != 0) {
    ::close(out[0]);
    ::close(peak[0]);
    throw std::runtime_error("cannot start " + program);
  }
  TProbeRun run;
  char buf[4096];
  // End of file comes only when no write end is left open, hence the parent closed its own above.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    run.Output.append(buf, n);
  }
  ::close(out[0]);
  // The short figure waits in the pipe's buffer while the output is drained.
  QByteArray peakText;
  for (ssize_t n; (n = ::read(peak[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    peakText.append(buf, n);
  }
  ::close(peak[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.ElapsedMs = clock.elapsed();
  run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  bool ok = false;
  // Empty text fails the conversion, so a silent child gives -1 and not 0.
  run.PeakRssKiB = peakText.trimmed().toLongLong(&ok);
  if (!ok) run.PeakRssKiB = -1;
  return run;
}
