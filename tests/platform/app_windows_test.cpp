// The application window list on a private Xvfb display.
#include "platform/app_windows.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMap>
#include <string>

#include "platform/posix_file.h"
#include "support/env_guard.h"
#include "support/xvfb.h"

extern char** environ;

namespace {

// Xvfb on a free display number, and the window maker script connected to it.
class XDisplayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.Display().isEmpty()) << xvfb_.Error().toStdString();
    display_ = xvfb_.Display();
    int fds[2];
    posix_spawn_file_actions_t actions;
    env_.set("DISPLAY", display_.toUtf8());
    ASSERT_TRUE(FileExists("/usr/bin/python3")) << "/usr/bin/python3 missing";
    ASSERT_EQ(pipe(fds), 0);
    QByteArray disp = display_.toUtf8();
    const char* pyArgv[] = {"/usr/bin/python3", VK_SOURCE_DIR "/tests/support/x_windows.py", disp.constData(), nullptr};
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    ASSERT_EQ(posix_spawn(&maker_, pyArgv[0], &actions, nullptr, const_cast<char**>(pyArgv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    output_ = fdopen(fds[0], "r");
    char line[256];
    while (fgets(line, sizeof line, output_)) {
      QString l = QString(line).trimmed();
      if (l == "ready") return;
      ids_.insert(l.section('=', 0, 0), l.section('=', 1).toULongLong());
    }
    FAIL() << "the window maker failed (python3-xlib installed?)";
  }
  void TearDown() override {
    if (maker_ > 0) {
      kill(maker_, SIGTERM);
      waitpid(maker_, nullptr, 0);
    }
    if (output_) fclose(output_);
  }

  TXvfb xvfb_;
  pid_t maker_ = -1;  // keeps the windows while it runs
  FILE* output_ = nullptr;
  QString display_;
  QMap<QString, quintptr> ids_;
  TEnvGuard env_;
};

TEST_F(XDisplayFixture, ListsApplicationWindowsFrontToBack) {
  QList<TAppWindow> list;
  ASSERT_TRUE(GetAppWindowList(list));
  QStringList titles;
  for (const TAppWindow& w : list) titles.append(w.Title.size() > 20 ? QString("long %1").arg(w.Title.size()) : w.Title);
  EXPECT_EQ(titles, QStringList({"Mail", "Editor \u2013 notes.txt", "long 1024", "Back \u00e9"}));
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(list[1].Handle, ids_["editor"]);
  EXPECT_EQ(GetTopAppWindow(), ids_["minimized"]);
  EXPECT_EQ(GetNextAppWindow(), ids_["editor"]);

  EXPECT_TRUE(IsAppWindow(ids_["editor"]));
  EXPECT_TRUE(IsAppWindow(ids_["empty"]));  // an app window, only left out of the list for its empty title
  for (const char* name : {"tool", "owned", "skipper", "unmapped"}) EXPECT_FALSE(IsAppWindow(ids_[name])) << name;
}

TEST(AppWindowsNoDisplay, ReportNothing) {
  TEnvGuard env;
  env.unset("DISPLAY");
  QList<TAppWindow> list;
  EXPECT_FALSE(GetAppWindowList(list));
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(GetTopAppWindow(), 0u);
  EXPECT_FALSE(IsAppWindow(1));
}

}  // namespace
