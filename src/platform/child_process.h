#pragma once
// Child processes started with posix_spawn from an argument list, and the
// waits on them. Nothing passes through a shell.
#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// Where a standard stream of a child goes.
inline constexpr int kStdInherit = -1;  // the same as ours
inline constexpr int kStdNull = -2;     // /dev/null

struct TSpawnSpec {
  QStringList argv;       // argv[0] names the program unless Program is set
  QString program;        // the file to run; with a "/" relative to Dir, else found in PATH
  QString dir;            // working folder; empty = ours
  int stdinFd = kStdNull;
  int stdoutFd = kStdInherit;
  int stderrFd = kStdInherit;
  bool newProcessGroup = false;
  // "NAME=value" entries; null = our environment.
  const std::vector<QByteArray>* environment = nullptr;
};

// A started child. Move-only; used by one thread at a time. Closing a handle
// (or destroying it) before the process was reaped hands the process to a
// background reaper: it keeps running and never lingers as a zombie.
class TChildProcess {
 public:
  enum TWait { kEnded, kTimedOut, kWoken };

  TChildProcess() = default;
  ~TChildProcess() { Close(); }
  TChildProcess(TChildProcess&& other) noexcept { *this = static_cast<TChildProcess&&>(other); }
  TChildProcess& operator=(TChildProcess&& other) noexcept;
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  bool IsValid() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  bool HasEnded() const { return reaped_; }
  // The wait status (waitpid) once the process has ended.
  int Status() const { return status_; }

  // Takes ownership of the read end of a pipe the child writes to; Wait reads
  // it while the process runs, so the child never blocks on a full pipe.
  void AttachOutput(int readFd);
  // The bytes read so far; empties the buffer.
  QByteArray TakeOutput();

  // Waits up to TimeoutMs (negative: without limit) for the end of the process,
  // or until WakeFd (when not -1) becomes readable. When the process has ended,
  // whatever it left in the output pipe is read before returning.
  TWait Wait(int timeoutMs, int wakeFd = -1);

  // SIGKILL to a running process, or to its whole group when it leads one.
  void Kill();
  // SIGTERM the same way: asks the process to end.
  void Terminate();
  // Gives the process up (see above) and closes the output pipe.
  void Close();

 private:
  friend int SpawnChild(const TSpawnSpec& spec, TChildProcess& child);
  bool TryReap();
  void ReadOutput();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int outFd_ = -1;
  bool groupLeader_ = false;
  bool reaped_ = false;
  int status_ = 0;
  QByteArray output_;
};

// Starts the program of Spec. Returns a Windows code, 0 = success: 2 when the
// program is not found, 267 when Dir is not a folder, 193 when the file cannot
// be run. A file without "#!" line that the kernel does not run is started by
// /bin/sh, as execvp does. Signal dispositions and mask are reset in the child.
int SpawnChild(const TSpawnSpec& spec, TChildProcess& child);

// A regular file (links followed) that this user may run.
bool IsExecutableFile(const QByteArray& path);
// The executable file Program names: with a "/" relative to Dir (or our
// folder), else the first match in PATH. Empty when there is none.
QString FindProgram(const QString& program, const QString& dir = QString());
