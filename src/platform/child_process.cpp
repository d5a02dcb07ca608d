#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>
#include <utility>

#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

extern char** environ;

namespace {

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  int fd = int(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
#else
  return -1;
#endif
}

// A spawn failure as a Windows code. The launcher's callers read any code with
// bit 29 as a program's exit code, so no unmapped errno may leak out here.
int SpawnError(int err) {
  switch (err) {
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case E2BIG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      break;
  }
  int code = WinErrorFromErrno(err);
  return IsUnmappedErrno(code) ? ERROR_GEN_FAILURE : code;
}

// One file-action stream for the standard handle Target.
int AddStdAction(posix_spawn_file_actions_t& fa, int target, int source) {
  if (source == kStdInherit) return 0;
  if (source == kStdNull)
    return posix_spawn_file_actions_addopen(&fa, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
  return posix_spawn_file_actions_adddup2(&fa, source, target);
}

int Spawn(pid_t& pid, const QByteArray& path, const std::vector<QByteArray>& args, const TSpawnSpec& spec) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.constData()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (spec.environment) {
    for (const auto& e : *spec.environment) envp.push_back(const_cast<char*>(e.constData()));
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  int rc = 0;
  QByteArray dir = EncodeFileName(spec.dir);
  if (!spec.dir.isEmpty()) rc = posix_spawn_file_actions_addchdir_np(&fa, dir.constData());
  if (rc == 0) rc = AddStdAction(fa, 0, spec.stdinFd);
  if (rc == 0) rc = AddStdAction(fa, 1, spec.stdoutFd);
  if (rc == 0) rc = AddStdAction(fa, 2, spec.stderrFd);
  // Ignored signals (SIGPIPE above all) and blocked ones would be inherited.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (spec.newProcessGroup) flags |= POSIX_SPAWN_SETPGROUP;
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &all);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, 0);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, flags);
  if (rc == 0) rc = posix_spawn(&pid, path.constData(), &fa, &attr, argv.data(), spec.environment ? envp.data() : environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return rc;
}

}  // namespace

QString FindProgram(const QString& program, const QString& dir) {
  if (program.isEmpty()) return {};
  if (program.contains(u'/')) {
    QString path = program;
    if (!program.startsWith(u'/') && !dir.isEmpty()) path = (dir.endsWith(u'/') ? dir : dir + u'/') + program;
    return IsExecutableFile(EncodeFileName(path)) ? path : QString();
  }
  const char* env = getenv("PATH");
  QByteArray paths = env ? QByteArray(env) : QByteArray("/usr/local/bin:/usr/bin:/bin");
  QByteArray name = EncodeFileName(program);
  for (const QByteArray& d : paths.split(':')) {
    if (!d.startsWith('/')) continue;  // a relative PATH entry would depend on the child's folder
    QByteArray candidate = d + '/' + name;
    if (IsExecutableFile(candidate)) return DecodeFileName(candidate);
  }
  return {};
}

int SpawnChild(const TSpawnSpec& spec, TChildProcess& child) {
  child.Close();
  QString program = spec.program.isEmpty() ? (spec.argv.isEmpty() ? QString() : spec.argv.first()) : spec.program;
  if (program.isEmpty()) return ERROR_INVALID_PARAMETER;
  if (!spec.dir.isEmpty() && !DirectoryExists(spec.dir)) return ERROR_DIRECTORY;
  QString path = FindProgram(program, spec.dir);
  if (path.isEmpty()) {
    // Tell a file that exists but may not be run from a missing one.
    QString named = program.contains(u'/') && !program.startsWith(u'/') && !spec.dir.isEmpty()
                        ? spec.dir + u'/' + program
                        : program;
    return program.contains(u'/') && FileExists(named) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  }

  std::vector<QByteArray> args;
  for (const QString& a : spec.argv) args.push_back(EncodeFileName(a));
  if (args.empty()) args.push_back(EncodeFileName(program));
  QByteArray file = EncodeFileName(path);
  pid_t pid = -1;
  int rc = Spawn(pid, file, args, spec);
  if (rc == ENOEXEC) {
    // A script without "#!" line: the shell runs it, as execvp would.
    std::vector<QByteArray> shArgs{QByteArray("/bin/sh"), file};
    shArgs.insert(shArgs.end(), args.begin() + 1, args.end());
    rc = Spawn(pid, QByteArray("/bin/sh"), shArgs, spec);
  }
  if (rc != 0) return SpawnError(rc);

  child.pid_ = pid;
  child.pidfd_ = OpenPidFd(pid);
  child.groupLeader_ = spec.newProcessGroup;
  child.reaped_ = false;
  child.status_ = 0;
  return 0;
}

TChildProcess& TChildProcess::operator=(TChildProcess&& other) noexcept {
  if (this != &other) {
    Close();
    pid_ = other.pid_;
    pidfd_ = other.pidfd_;
    outFd_ = other.outFd_;
    groupLeader_ = other.groupLeader_;
    reaped_ = other.reaped_;
    status_ = other.status_;
    output_ = std::move(other.output_);
    other.pid_ = -1;
    other.pidfd_ = -1;
    other.outFd_ = -1;
    other.reaped_ = false;
  }
  return *this;
}

void TChildProcess::AttachOutput(int readFd) {
  if (outFd_ >= 0) ::close(outFd_);
  outFd_ = readFd;
  if (outFd_ >= 0) fcntl(outFd_, F_SETFL, fcntl(outFd_, F_GETFL) | O_NONBLOCK);
}

QByteArray TChildProcess::TakeOutput() { return std::exchange(output_, QByteArray()); }

void TChildProcess::ReadOutput() {
  if (outFd_ < 0) return;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(outFd_, buf, sizeof buf);
    if (n > 0) {
      output_.append(buf, qsizetype(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // End of the pipe (or a read error): nothing more will come.
    ::close(outFd_);
    outFd_ = -1;
    return;
  }
}

bool TChildProcess::TryReap() {
  if (reaped_) return true;
  if (pid_ <= 0) return false;
  int st = 0;
  pid_t r;
  do r = ::waitpid(pid_, &st, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  // r < 0 (ECHILD): someone else reaped it; treat it as ended without a status.
  status_ = r == pid_ ? st : 0;
  reaped_ = true;
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  return true;
}

TChildProcess::TWait TChildProcess::Wait(int timeoutMs, int wakeFd) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    ReadOutput();
    if (TryReap()) {
      // Everything the program wrote before its end is in the pipe now; a
      // descendant that keeps the pipe open is not waited for.
      ReadOutput();
      return kEnded;
    }
    int waitMs = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return kTimedOut;
      waitMs = int(std::min<long long>(left, INT_MAX));
    }
    if (pidfd_ < 0) waitMs = waitMs < 0 ? 10 : std::min(waitMs, 10);  // no pidfd: poll the status
    pollfd fds[3];
    nfds_t n = 0;
    if (pidfd_ >= 0) fds[n++] = {pidfd_, POLLIN, 0};
    if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
    int wakeIndex = -1;
    if (wakeFd >= 0) {
      wakeIndex = int(n);
      fds[n++] = {wakeFd, POLLIN, 0};
    }
    int r = ::poll(fds, n, waitMs);
    if (r < 0 && errno != EINTR) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (r > 0 && wakeIndex >= 0 && (fds[wakeIndex].revents & POLLIN)) {
      ReadOutput();
      if (TryReap()) {
        ReadOutput();
        return kEnded;
      }
      return kWoken;
    }
  }
}

void TChildProcess::Kill() {
  if (pid_ <= 0 || TryReap()) return;
  ::kill(groupLeader_ ? -pid_ : pid_, SIGKILL);
}

void TChildProcess::Terminate() {
  if (pid_ <= 0 || TryReap()) return;
  ::kill(groupLeader_ ? -pid_ : pid_, SIGTERM);
}

void TChildProcess::Close() {
  if (outFd_ >= 0) ::close(outFd_);
  outFd_ = -1;
  output_.clear();
  if (pid_ > 0 && !TryReap()) {
    pid_t pid = pid_;
    int fd = pidfd_;
    std::thread([pid, fd] {
      int st;
      while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
      if (fd >= 0) ::close(fd);
    }).detach();
  } else if (pidfd_ >= 0) {
    ::close(pidfd_);
  }
  pid_ = -1;
  pidfd_ = -1;
  reaped_ = false;
}

bool IsExecutableFile(const QByteArray& path) {
  struct stat st;
  return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), X_OK) == 0;
}
