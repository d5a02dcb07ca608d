#include "support/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <QProcess>
#include <QProcessEnvironment>

#include "platform/posix_file.h"

extern char** environ;

TXvfb::TXvfb(const char* screen) {
  if (!FileExists("/usr/bin/Xvfb")) {
    error_ = "Xvfb missing (package xvfb)";
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "no pipe";
    return;
  }
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char buf[32] = {};
  if (rc != 0 || read(fds[0], buf, sizeof buf - 1) <= 0)
    error_ = "Xvfb did not start";
  else
    display_ = ":" + QString(buf).trimmed();
  close(fds[0]);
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
