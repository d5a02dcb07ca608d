#pragma once
// The program as its own process on a private Xvfb display and session bus,
// in a home folder of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

#include "support/private_bus.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

// A loaded machine with sanitizers is slow; nothing waits this long when it works.
constexpr int kWindowDeadlineMs = 60000;

class TWindowSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.Display().isEmpty()) << xvfb_.Error().toStdString();
    display_ = xvfb_.Display();
    ASSERT_FALSE(bus_.Address().isEmpty()) << bus_.Error().toStdString();
    // The program's name is its file's.
    ini_ = home_.file("cfg/vaultkeep/vaultkeep.ini");
  }
  void TearDown() override {
    for (pid_t pid : programs_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Starts the program with Args on the display and the bus; its standard
  // error goes to Err(n), n counting the starts from 0.
  pid_t Start(const QStringList& args) {
    std::vector<QByteArray> env = {"PATH=/usr/bin:/bin", "HOME=" + home_.path().toUtf8(),
                                   "XDG_CONFIG_HOME=" + home_.file("cfg").toUtf8(),
                                   "XDG_STATE_HOME=" + home_.file("state").toUtf8(),
                                   "XDG_RUNTIME_DIR=" + home_.file("run").toUtf8(), "DISPLAY=" + display_.toUtf8(),
                                   "QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=" + bus_.Address().toUtf8(),
                                   "LANG=C.UTF-8"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
      if (qEnvironmentVariableIsSet(name)) env.push_back(QByteArray(name) + '=' + qgetenv(name));
    env.push_back("LSAN_OPTIONS=suppressions=" VK_SOURCE_DIR "/tests/support/qt_dbus_leaks.supp");
    QDir().mkpath(home_.file("run"));
    std::vector<QByteArray> argBytes = {QByteArray(VK_PROGRAM)};
    for (const QString& a : args) argBytes.push_back(a.toUtf8());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argBytes) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray err = home_.file(QStringLiteral("err%1").arg(starts_++)).toUtf8();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    if (rc == 0) programs_.push_back(pid);
    return pid;
  }
  // The exit code of Pid once it has ended; -1 when it did not end in time.
  int WaitExit(pid_t pid, int ms = kWindowDeadlineMs) {
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (clock.elapsed() > ms) return -1;
      usleep(20000);
    }
    std::erase(programs_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Calls Done until it is true, at most until the deadline.
  static bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > kWindowDeadlineMs) return false;
      usleep(50000);
    }
    return true;
  }

  // Debian's python3 (which has python3-xlib and python3-dbus) with Args; its output, trimmed.
  static QString Python(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  QString Err(int n) const {
    QFile f(home_.file(QStringLiteral("err%1").arg(n)));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  QString IniText() const {
    QFile f(ini_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  }

  TXvfb xvfb_;
  TTempDir home_;
  TPrivateBus bus_;
  QString display_, ini_;
  std::vector<pid_t> programs_;
  int starts_ = 0;
};
