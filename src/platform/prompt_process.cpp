/*
 * Starts a program with pipes on its three standard streams, collects what it writes and feeds it
 * answers while it runs. One loop polls both output pipes, reaps the program without blocking and
 * looks for a prompt at the end of the collected output. The loop normally ends at end of file on
 * both pipes, at the deadline, or once the program has exited and left nothing to read.
 */
#include "platform/prompt_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace {

struct TPipe {
  int fd[2] = {-1, -1};
  // Close-on-exec keeps these descriptors out of the started program; the dup2 copies on 0, 1 and
  // 2 lack the flag and stay open there.
  bool Open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  void Close(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
  ~TPipe() {
    Close(0);
    Close(1);
  }
};

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes to a pipe whose reader may be gone without a process-wide SIGPIPE.
bool WriteQuietly(int fd, const QByteArray& data) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  // A write to a broken pipe raises SIGPIPE in the writing thread. Blocked, it stays pending until
  // sigtimedwait takes it, which must happen before the old mask returns.
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  qsizetype done = 0;
  bool ok = true;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += n;
  }
  if (!ok) {
    timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);  // drop the SIGPIPE we caused
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

}  // namespace

TPromptProcessResult RunPromptProcess(const QStringList& argv, const TPromptAnswer& answer, int timeoutMs) {
  TPromptProcessResult result;
  if (argv.isEmpty()) return result;
  TPipe in, out, err;
  if (!in.Open() || !out.Open() || !err.Open()) {
    result.StartError = errno;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  std::vector<QByteArray> args;
  for (const QString& a : argv) args.push_back(a.toLocal8Bit());
  std::vector<char*> ptrs;
  for (QByteArray& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, ptrs[0], &actions, nullptr, ptrs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the program's ends open, the reads below would never see end of file.
  in.Close(0);
  out.Close(1);
  err.Close(1);
  if (rc != 0) {
    result.StartError = rc;
    return result;
  }
  result.Started = true;
  if (!answer) in.Close(1);

  qsizetype answeredUpTo = 0;  // output before this offset holds no open prompt
  int64_t deadline = NowMs() + timeoutMs;
  int status = 0;
  bool reaped = false;
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    int64_t left = deadline - NowMs();
    if (left <= 0) {
      result.TimedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    // A daemon forked by the program may keep the pipes open after the
    // program ended: stop once it has exited and nothing more is waiting.
    if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    // The wait is cut to 50 ms so that an exit is noticed even when a daemon keeps the pipes
    // silent and open.
    int n = ::poll(fds, 2, reaped ? 0 : int(qMin<int64_t>(left, 50)));
    if (n == 0 && reaped) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got <= 0) {
        (i == 0 ? out : err).Close(0);
        continue;
      }
      (i == 0 ? result.Output : result.Errors).append(buf, got);
    }
    // A prompt is the unfinished last line once it ends in ": ".
    if (in.fd[1] >= 0 && result.Output.size() > answeredUpTo && result.Output.endsWith(": ")) {
      qsizetype lineStart = result.Output.lastIndexOf('\n') + 1;
      // After "Login\nUser: " the line starts at 6 and answeredUpTo becomes 12. If "Password: "
      // follows without a line break, the larger offset, 12, leaves "User: " out of the second
      // prompt.
      QByteArray prompt = result.Output.mid(qMax(lineStart, answeredUpTo));
      answeredUpTo = result.Output.size();
      std::optional<QByteArray> reply = answer(prompt);
      if (!reply || !WriteQuietly(in.fd[1], *reply + '\n')) in.Close(1);
    }
  }
  in.Close(1);
  while (!reaped && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
