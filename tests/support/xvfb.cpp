#include "support/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>

#include "platform/posix_file.h"

extern char** environ;

namespace {

// Starts Xvfb on Display (empty: the first free one); its pid, and the number
// it took in Number, or -1.
pid_t StartXvfb(const char* screen, const std::string& display, std::string& number) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string fd = std::to_string(fds[1]);
  std::vector<const char*> argv = {"Xvfb"};
  if (!display.empty()) argv.push_back(display.c_str());
  for (const char* arg : {"-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen}) argv.push_back(arg);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char buf[32] = {};
  const bool ready = rc == 0 && read(fds[0], buf, sizeof buf - 1) > 0;
  close(fds[0]);
  if (rc != 0) return -1;
  if (!ready) {
    waitpid(pid, nullptr, 0);
    return -1;
  }
  number = QString::fromLatin1(buf).trimmed().toStdString();
  return pid;
}

// Whether a socket of the name Path, or the abstract one of that name, is
// bound: a server shutting down may still hold its abstract socket after its
// lock and socket file are gone, and clients try that one first.
bool SocketBound(const std::string& path) {
  std::ifstream table("/proc/net/unix");
  std::string line;
  while (std::getline(table, line)) {
    const size_t at = line.rfind(' ');
    if (at == std::string::npos) continue;
    std::string name = line.substr(at + 1);
    if (!name.empty() && name[0] == '@') name.erase(0, 1);
    if (name == path) return true;
  }
  return false;
}

}  // namespace

TXvfb::TXvfb(const char* screen) {
  if (!FileExists("/usr/bin/Xvfb")) {
    error_ = "Xvfb missing (package xvfb)";
    return;
  }
  // Display numbers drawn at random from a wide range, skipping any whose
  // socket (named or abstract) or lock file is still there: a server still
  // shutting down may remove its socket after its lock, and would remove a
  // new server's socket of the same number with it, or answer its clients
  // on its abstract socket. The first free number as the last resort.
  std::mt19937 draw(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)) ^
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
  std::uniform_int_distribution<int> numbers(1000, 59999);
  std::string number;
  for (int attempt = 0; attempt < 16 && pid_ <= 0; ++attempt) {
    const std::string n = std::to_string(numbers(draw));
    struct stat st;
    if (lstat(("/tmp/.X11-unix/X" + n).c_str(), &st) == 0 || lstat(("/tmp/.X" + n + "-lock").c_str(), &st) == 0 ||
        SocketBound("/tmp/.X11-unix/X" + n))
      continue;
    pid_ = StartXvfb(screen, ":" + n, number);
  }
  if (pid_ <= 0) pid_ = StartXvfb(screen, {}, number);
  if (pid_ <= 0)
    error_ = "Xvfb did not start";
  else
    display_ = ":" + QString::fromStdString(number);
}

TXvfb::~TXvfb() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

namespace {

// Runs xdotool on Display with Args; empty, or what went wrong. Out gets its output.
QString XDoTool(const QString& display, const QStringList& args, QString* out = nullptr) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("/usr/bin/xdotool"), args);
  if (!p.waitForFinished(30000)) return QStringLiteral("xdotool did not end: ") + p.errorString();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return QStringLiteral("xdotool failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
  if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
  return {};
}

}  // namespace

QString XClick(const QString& display, QPoint at) {
  // "mousemove --sync" waits for a motion that never comes when the pointer
  // already stands there (until xdotool gives up, some 15 s later).
  QString where;
  if (QString error = XDoTool(display, {QStringLiteral("getmouselocation"), QStringLiteral("--shell")}, &where);
      !error.isEmpty())
    return error;
  QStringList args;
  if (!where.contains(QStringLiteral("X=%1\n").arg(at.x())) || !where.contains(QStringLiteral("Y=%1\n").arg(at.y())))
    args << QStringLiteral("mousemove") << QStringLiteral("--sync") << QString::number(at.x()) << QString::number(at.y());
  args << QStringLiteral("click") << QStringLiteral("1");
  return XDoTool(display, args);
}

QString XKeys(const QString& display, const QStringList& keys) {
  return XDoTool(display, QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + keys);
}

QString XType(const QString& display, const QString& text) {
  return XDoTool(display, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), text});
}
