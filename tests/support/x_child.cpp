/*
 * Runs a gtest test a second time, in a child process of the same executable on a private Xvfb
 * display, and reports the child's outcome in the parent. One environment variable both carries
 * the display and tells the two processes apart: where it is set, the test body simply goes on.
 * The parent sends the child's output to a temporary file, polls for its end, and turns exit
 * status and output into one expectation.
 */
#include "support/x_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/xvfb.h"

extern char** environ;

namespace {

constexpr char kDisplayVariable[] = "VK_TEST_X_DISPLAY";
// A window test under sanitizers on a loaded machine; nothing waits this long when it works.
constexpr int kChildDeadlineSeconds = 900;

}  // namespace

QString XDisplay() { return qEnvironmentVariable(kDisplayVariable); }

bool RunOnXDisplay(const char* screen) {
  if (!XDisplay().isEmpty()) return true;
  if (access("/usr/bin/xdotool", X_OK) != 0) {
    ADD_FAILURE() << "xdotool is needed (scripts/setup installs it)";
    return false;
  }
  TXvfb xvfb(screen);
  if (xvfb.Display().isEmpty()) {
    ADD_FAILURE() << xvfb.Error().toStdString();
    return false;
  }
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  char exe[PATH_MAX] = {};
  // readlink writes no terminating zero; the zeroed buffer and the byte held back supply it.
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) {
    ADD_FAILURE() << "the test program's own file is not known";
    return false;
  }

  // The environment of this program, with the display and the platform of the child.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // Inherited entries of these names are dropped so that the ones appended below are the only
    // ones. WAYLAND_DISPLAY is not set again.
    for (const char* name : {"DISPLAY=", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=", "VK_TEST_X_DISPLAY="})
      replaced = replaced || entry.rfind(name, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  const std::string display = xvfb.Display().toStdString();
  env.push_back("DISPLAY=" + display);
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back(std::string(kDisplayVariable) + "=" + display);
  std::vector<char*> envp;
  // The pointers lead into the strings of env, so env must not change from here until the spawn.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filterArg = filter;
  char* argv[] = {exe, filterArg.data(), nullptr};

  TTempDir tmp;
  const std::string output = tmp.file(QStringLiteral("output")).toStdString();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in the order added: descriptor 1 must already be the file when 2 becomes its
  // copy.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "the test did not start again: " << strerror(rc);
    return false;
  }
  int status = 0;
  bool ended = false;
  // 900 * 10 rounds of a tenth of a second make about 900 seconds.
  for (int waited = 0; waited < kChildDeadlineSeconds * 10; ++waited) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    const timespec tenth{0, 100000000};
    nanosleep(&tenth, nullptr);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    // Even a killed child has to be waited for, or it stays as a zombie.
    waitpid(pid, &status, 0);
  }
  // The exit status alone would not do: gtest also ends with 0 when the filter matched no test or
  // the test was skipped.
  const QString text = QString::fromUtf8(ReadWholeFile(tmp.file(QStringLiteral("output"))));
  // The child ran this one test and it passed.
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 && text.contains(QStringLiteral("[  PASSED  ] 1 test")))
      << (ended ? "" : "no end in time; ") << "on " << display << ":\n" << text.toStdString();
  return false;
}
