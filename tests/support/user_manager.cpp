/*
 * Runs a systemd user manager inside a private mount namespace for the life of the object. The
 * constructor makes the folders, points the environment at them, spawns the manager and polls for
 * its socket; a failure ends in error_ instead of an exception, so look at Error before use. The
 * environment set here serves both the manager, which inherits it, and the systemctl calls in
 * Timers and the destructor, which find the manager through it.
 */
#include "support/user_manager.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QThread>

#include "platform/posix_file.h"
#include "support/temp_dir.h"

namespace {

constexpr char kSystemd[] = "/lib/systemd/systemd";
// How long the manager may take to start or to end on a loaded machine.
constexpr int kManagerMs = 60000;

// A tmpfs on /run/systemd/system inside a private mount namespace makes the
// manager believe systemd booted, and leaves the machine's /run alone.
constexpr char kNamespaceSetUp[] = "mkdir -p /run/systemd && mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system";

}  // namespace

QString TUserManager::Unavailable() {
  if (geteuid() != 0) return QStringLiteral("a user manager of the test's own needs root");
  if (!FileExists(QLatin1String(kSystemd))) return QStringLiteral("no systemd (scripts/setup installs it)");
  QByteArray out;
  // Tries the same set-up the constructor uses; the mount vanishes with the shell that made it.
  if (RunShell(QStringLiteral("unshare -m --propagation private sh -c '%1' 2>&1").arg(QLatin1String(kNamespaceSetUp)),
               &out) != 0)
    return QStringLiteral("no mount namespace with a /run/systemd of its own here: ") + QString::fromLocal8Bit(out);
  return {};
}

TUserManager::TUserManager(const QString& dir) {
  const QString runtime = dir + QStringLiteral("/run");
  const QString home = dir + QStringLiteral("/home");
  if (!ForceDirectories(runtime, 0700) || !ForceDirectories(home, 0700)) {
    error_ = QStringLiteral("cannot make the manager's folders below ") + dir;
    return;
  }
  env_.set("XDG_RUNTIME_DIR", runtime.toUtf8());
  env_.set("HOME", home.toUtf8());
  env_.set("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
  env_.set("XDG_STATE_HOME", (home + QStringLiteral("/.local/state")).toUtf8());
  env_.set("VK_SCHED_BACKEND", "systemd");

  // The manager hands its own environment on to its services.
  TSpawnSpec spec;
  // unshare, sh and env each replace themselves with the next program, so manager_ ends up as
  // systemd itself, and Wait, Status and Kill act on it.
  spec.argv = {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
               QStringLiteral("sh"), QStringLiteral("-c"),
               QLatin1String(kNamespaceSetUp) +
                   QStringLiteral(" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u QT_QPA_PLATFORM "
                                  "-u DBUS_SESSION_BUS_ADDRESS %1 --user")
                       .arg(QLatin1String(kSystemd))};
  spec.stdoutFd = spec.stderrFd = kStdNull;
  spec.newProcessGroup = true;
  if (SpawnChild(spec, manager_) != 0) {
    error_ = QStringLiteral("unshare did not start");
    return;
  }
  const QString socket = runtime + QStringLiteral("/systemd/private");
  QDeadlineTimer deadline(kManagerMs);
  while (!FileExists(socket)) {
    // A manager that has ended will not make the socket, so its status is reported now instead of
    // using up the minute.
    if (manager_.Wait(0) == TChildProcess::kEnded) {
      error_ = QStringLiteral("the user manager ended at its start, status %1").arg(manager_.Status());
      return;
    }
    if (deadline.hasExpired()) {
      error_ = QStringLiteral("the user manager did not answer within a minute");
      return;
    }
    QThread::msleep(100);
  }
}

TUserManager::~TUserManager() {
  // Covers a constructor that returned before the spawn and a manager that ended by itself.
  if (!manager_.IsValid() || manager_.HasEnded()) return;
  // env_ still holds here, as members are destroyed after this body, so systemctl reaches this
  // manager.
  RunShell(QStringLiteral("systemctl --user exit >/dev/null 2>&1"));
  if (manager_.Wait(kManagerMs) != TChildProcess::kEnded) {
    manager_.Kill();
    manager_.Wait(kManagerMs);
  }
}

QByteArray TUserManager::Timers() {
  QByteArray out;
  RunShell(QStringLiteral("systemctl --user list-timers --all 2>&1"), &out);
  return out;
}
