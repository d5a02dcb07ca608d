/*
 * Gives tests a second, unprivileged user. Spawn forks and passes the body's result back as the
 * exit code; TFolderSwapper keeps a Python process exchanging folder entries as nobody, started by
 * the constructor and ended through a stop file. Call Swapping before relying on the race, since
 * it waits for the script's first full pass.
 */
#include "support/run_as.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include "support/temp_dir.h"

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

int Spawn(const std::function<int()>& body, bool dropPrivileges) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Groups go first: once the user id is given up, the process may no longer change them.
    if (dropPrivileges &&
        (setgroups(0, nullptr) != 0 || setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
         setresuid(kNobody, kNobody, kNobody) != 0))
      _exit(255);
    int r = body();
    // Only the low byte survives: 256 comes back as 0, while 255 is read as a failure and gives
    // -1.
    _exit(r & 0xFF);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  int code = WEXITSTATUS(status);
  return code == 255 ? -1 : code;
}
}  // namespace

int RunAsNobody(const std::function<int()>& body) { return Spawn(body, true); }
int RunInChild(const std::function<int()>& body) { return Spawn(body, false); }

void MakeSharedHome(TTempDir& home) {
  RunShell("chmod 0711 '" + home.path() + "'");
  home.write("src/a.txt", "source a\n");
  home.write("mine/.keep", "");
  home.write("pub/.keep", "");
  RunShell("chown nobody:nogroup '" + home.file("pub") + "'");
}

TFolderSwapper::TFolderSwapper(const QString& folder, int pairs) {
  const char* script =
      "import ctypes, os, sys\n"
      "libc = ctypes.CDLL(None, use_errno=True)\n"
      "os.chdir(sys.argv[1])\n"
      "pairs = [(b'd%d' % i, b'l%d' % i) for i in range(int(sys.argv[2]))]\n"
      "first = True\n"
      "while not os.path.exists(b'../stop'):\n"
      "    for a, b in pairs:\n"
      "        if libc.renameat2(-100, a, -100, b, 2) != 0:\n"
      "            sys.exit('renameat2: %d' % ctypes.get_errno())\n"
      "    if first:\n"
      "        print('swapping', flush=True)\n"
      "        first = False\n";
  process_.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-c", script,
                             folder, QString::number(pairs)});
  // The script has changed into folder, so its ../stop is this same file.
  stop_ = folder + "/../stop";
}

TFolderSwapper::~TFolderSwapper() {
  if (process_.state() != QProcess::NotRunning) Stop();
}

bool TFolderSwapper::Swapping() {
  return process_.waitForStarted(60000) && process_.waitForReadyRead(120000) &&
         process_.readAllStandardOutput().contains("swapping");
}

QByteArray TFolderSwapper::Stop() {
  QFile(stop_).open(QIODevice::WriteOnly);
  if (!process_.waitForFinished(120000)) process_.kill();
  // Waits without a time limit, so the process is gone before the stop file is; removing the file
  // earlier could leave the loop running.
  process_.waitForFinished(-1);
  QFile::remove(stop_);
  return process_.readAllStandardError();
}
