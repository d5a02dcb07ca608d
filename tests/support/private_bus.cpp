/*
 * Runs a session dbus-daemon on a socket in a temporary folder and Python fakes as further child
 * processes. Spawn records each child's pid, and a file that appears tells the caller that the
 * child is ready. The StartFake methods make a state folder, pass it to their script and wait for
 * "ready" in it; those that pass address_ need a constructor that succeeded. The destructor ends
 * the children in reverse order, so the daemon goes last.
 */
#include "support/private_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <vector>

#include "platform/posix_file.h"

extern char** environ;

namespace {
// Looks every 20 ms, so 10000 ms means up to 500 looks and a last one after the final sleep. Only
// the sleeps are counted, so the real wait can be a little longer.
bool WaitFor(const QString& path, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (PathExists(path)) return true;
    usleep(20000);
  }
  return PathExists(path);
}
}  // namespace

// Returns the child's pid, or -1 when it could not be started. The program is looked up in PATH
// and inherits this process's environment.
pid_t TPrivateBus::Spawn(const QStringList& argv, bool quiet) {
  std::vector<QByteArray> args;
  // Filled completely before pointers are taken, since growing the vector would move its elements.
  for (const QString& a : argv) args.push_back(a.toUtf8());
  std::vector<char*> ptrs;
  for (QByteArray& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, ptrs[0], &actions, nullptr, ptrs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  children_.append(pid);
  return pid;
}

TPrivateBus::TPrivateBus() {
  QString socket = dir_.file("bus");
  // With --nofork the daemon stays the process that was spawned, so the recorded pid is the one to
  // end.
  if (Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket}, true) < 0) {
    error_ = "dbus-daemon cannot be started (package dbus)";
    return;
  }
  if (!WaitFor(socket, 10000)) {
    error_ = "dbus-daemon did not open its socket";
    return;
  }
  address_ = "unix:path=" + socket;
}

TPrivateBus::~TPrivateBus() {
  for (qsizetype i = children_.size() - 1; i >= 0; --i) {
    // A child that ended earlier is still unreaped, so its pid cannot have passed to another
    // process. The wait has no time limit: a child has to end on SIGTERM.
    kill(children_[i], SIGTERM);
    waitpid(children_[i], nullptr, 0);
  }
}

// ReadyFile must not exist beforehand, or the wait ends at once. A service that misses the 10 s
// stays in children_ and is ended by the destructor.
bool TPrivateBus::StartPythonService(const QString& script, const QStringList& args, const QString& readyFile) {
  if (!FileExists("/usr/bin/python3")) {
    error_ = "/usr/bin/python3 missing (packages python3, python3-dbus, python3-gi)";
    return false;
  }
  if (Spawn(QStringList{"/usr/bin/python3", script} + args) < 0 || !WaitFor(readyFile, 10000)) {
    error_ = "the fake service " + script + " did not start (python3-dbus and python3-gi installed?)";
    return false;
  }
  return true;
}

bool TPrivateBus::StartFakePortal(const QString& scheme) {
  // Each scheme has its own folder, such as "portal-1", so the ready file of one is not taken for
  // another's.
  const QString state = dir_.file("portal-" + scheme);
  QDir().mkpath(state);
  return StartPythonService(VK_SOURCE_DIR "/tests/support/fake_portal.py", {address_, state, scheme},
                            state + "/ready");
}

QString TPrivateBus::StartFakeWindowManager(const QString& display) {
  const QString state = dir_.file("wm");
  QDir().mkpath(state);
  // This fake gets the X display in place of the bus address, so it does not depend on the daemon.
  return StartPythonService(VK_SOURCE_DIR "/tests/support/fake_wm.py", {display, state}, state + "/ready") ? state
                                                                                                         : QString();
}

QString TPrivateBus::StartFakeTray(bool watcher) {
  // Separate folders keep the records and ready files of the two variants apart.
  const QString state = dir_.file(watcher ? "tray" : "tray-nowatcher");
  QDir().mkpath(state);
  QStringList args = {address_, state};
  if (!watcher) args << "nowatcher";
  return StartPythonService(VK_SOURCE_DIR "/tests/support/fake_tray.py", args, state + "/ready") ? state : QString();
}

QString TPrivateBus::StartFakeGnomeSession() {
  const QString state = dir_.file("gnome-session");
  QDir().mkpath(state);
  return StartPythonService(VK_SOURCE_DIR "/tests/support/fake_gnome_session.py", {address_, state}, state + "/ready")
             ? state
             : QString();
}
