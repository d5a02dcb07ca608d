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
#include <QRect>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "support/private_bus.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

// A top-level window as the X server has it.
struct TXWindow {
  QString Id;
  QRect Rect;
  QString Title;
};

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
    // A test's own values replace the session's.
    for (const QByteArray& o : envOverrides_) {
      const QByteArray key = o.left(o.indexOf('=') + 1);
      std::erase_if(env, [&](const QByteArray& e) { return e.startsWith(key); });
      env.push_back(o);
    }
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
      if (qEnvironmentVariableIsSet(name)) env.push_back(QByteArray(name) + '=' + qgetenv(name));
    env.push_back("LSAN_OPTIONS=suppressions=" VK_SOURCE_DIR "/tests/support/qt_dbus_leaks.supp");
    QDir().mkpath(home_.file("run"));
    std::vector<QByteArray> argBytes = {program_.toUtf8()};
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
  // Calls Done until it is true, at most until the deadline (Ms).
  static bool WaitUntil(const std::function<bool()>& done, int ms = kWindowDeadlineMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > ms) return false;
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

  static QString Shots() { return QStringLiteral(VK_BINARY_DIR "/screenshots"); }
  QString Ui(const QStringList& args) const {
    return Python(QStringList{VK_SOURCE_DIR "/tests/support/x_ui.py", display_} + args);
  }
  // The viewable top-level windows, bottom to top.
  std::vector<TXWindow> Windows() const {
    std::vector<TXWindow> list;
    for (const QString& line : Ui({"windows"}).split(u'\n', Qt::SkipEmptyParts)) {
      const QStringList f = line.split(u' ');
      if (f.size() < 5) continue;
      list.push_back({f[0], QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()), f.mid(5).join(u' ')});
    }
    return list;
  }
  QString WindowList() const {
    QString text;
    for (const TXWindow& w : Windows()) text += w.Id + u' ' + w.Title + u'\n';
    return text;
  }
  // The topmost viewable window whose title holds Part.
  std::optional<TXWindow> Window(const QString& part) const {
    const std::vector<TXWindow> list = Windows();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (it->Title.contains(part)) return *it;
    return std::nullopt;
  }
  // The buttons of the window's lowest row (Top: highest), left to right,
  // in the band at that side or in Area of the window; Shot names a picture
  // of the window saved beside the others.
  std::vector<QRect> Buttons(const TXWindow& w, bool top = false, const QString& shot = {}, const QRect& area = {}) const {
    QStringList args = {"buttons", w.Id, top ? "top" : "bottom"};
    args << (shot.isEmpty() ? QStringLiteral("-") : Shots() + u'/' + shot + QStringLiteral(".png"));
    if (!area.isNull())
      args << QString::number(area.x()) << QString::number(area.y()) << QString::number(area.width())
           << QString::number(area.height());
    std::vector<QRect> list;
    for (const QString& line : Ui(args).split(u'\n', Qt::SkipEmptyParts)) {
      const QStringList f = line.split(u' ');
      if (f.size() == 4) list.emplace_back(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt());
    }
    return list;
  }
  // Waits until the topmost window titled with Part (with an empty Part:
  // the topmost but the window Besides) shows a row of buttons that Ready
  // accepts, and returns it (empty after the deadline); its picture is
  // saved as Shot.
  std::vector<QRect> WaitRow(const QString& part, const std::function<bool(const std::vector<QRect>&)>& ready,
                             const QString& shot, bool top = false, const QString& besides = {},
                             const QRect& area = {}) const {
    std::vector<QRect> row;
    const bool shown = WaitUntil([&] {
      std::optional<TXWindow> w;
      if (part.isEmpty()) {
        const std::vector<TXWindow> list = Windows();
        if (!list.empty() && list.back().Id != besides) w = list.back();
      } else {
        w = Window(part);
      }
      if (!w) return false;
      row = Buttons(*w, top, {}, area);
      if (!ready(row)) return false;
      Buttons(*w, top, shot, area);
      return true;
    });
    if (!shown) row.clear();
    return row;
  }
  static std::function<bool(const std::vector<QRect>&)> Count(size_t n) {
    return [n](const std::vector<QRect>& row) { return row.size() == n; };
  }
  // A click of the left mouse button in the middle of Rect, as the X server
  // delivers one from the mouse.
  void Click(const QRect& rect) const { ASSERT_EQ(XClick(display_, rect.center()).toStdString(), ""); }

  TXvfb xvfb_;
  TTempDir home_;
  TPrivateBus bus_;
  QString display_, ini_;
  std::vector<pid_t> programs_;
  // The program Start starts.
  QString program_ = QStringLiteral(VK_PROGRAM);
  // "NAME=value" entries that replace or add to the environment of Start.
  std::vector<QByteArray> envOverrides_;
  int starts_ = 0;
};
