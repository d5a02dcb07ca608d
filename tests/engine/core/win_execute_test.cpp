#include "engine/core/win_execute.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "engine/core/prompter.h"
#include "platform/child_process.h"
#include "platform/name_codec.h"
#include "platform/win_errors.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The limit of a wait that is expected to end by itself: a loaded machine may
// be slow to start even a short script.
constexpr int kEnoughMs = 120000;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// An executable shell script in T named Name.
QString Script(const TTempDir& t, const QString& name, const QByteArray& body, bool shebang = true) {
  QString path = t.write(name, (shebang ? QByteArray("#!/bin/sh\n") : QByteArray()) + body + "\n");
  ::chmod(EncodeFileName(path).constData(), 0755);
  return path;
}

QString Quoted(const QString& s) { return u'"' + s + u'"'; }

// Records what the launcher shows; questions get their defaults.
struct TRecordingView : THeadlessPrompter {
  TRecordingView() : THeadlessPrompter({}, nullptr) {}
  QStringList shown, errors;
  void ShowText(const QString& title, const QString& text, int delay) override {
    shown << title + u'|' + text + u'|' + QString::number(delay);
  }
  void ShowError(const QString& text, int) override { errors << text; }
};

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "win_execute_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

pid_t ReadPid(const QString& file) {
  for (int i = 0; i < kEnoughMs / 10; ++i) {
    QByteArray s = ReadWholeFile(file).trimmed();
    if (!s.isEmpty()) return pid_t(s.toInt());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Gone or a zombie: the process no longer runs.
bool Ended(pid_t pid) {
  QByteArray stat = ReadWholeFile(QStringLiteral("/proc/%1/stat").arg(pid));
  if (stat.isEmpty()) return true;
  qsizetype p = stat.lastIndexOf(')');
  return p > 0 && p + 2 < stat.size() && stat[p + 2] == 'Z';
}

bool EndsWithin(pid_t pid, int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    if (Ended(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Ended(pid);
}

// PATH with Dir in front (or only Dir).
QByteArray PathWith(const QString& dir, bool only) {
  const char* old = getenv("PATH");
  QByteArray path = EncodeFileName(dir);
  if (!only && old) path += ':' + QByteArray(old);
  return path;
}

}  // namespace

TEST(ExecuteProcess, ScriptExitCodeAndOutput) {
  TTempDir t;
  QString script = Script(t, QStringLiteral("my dir/three.sh"), "printf abc; exit 3");
  QStringList out{QStringLiteral("old line")};
  EXPECT_EQ(ExecuteCommand(Quoted(script), t.path(), efCaptureOutput, 0, false, &out), 0x20000003);
  EXPECT_EQ(out, QStringList{QStringLiteral("abc")});

  // Without an output list the text goes to the "Show text" window.
  TRecordingView view;
  EXPECT_EQ(ExecuteProcess(script, QString(), t.path(), efCaptureOutput | efShowOutput, 0, false, nullptr, CP_UTF8,
                           &view),
            0x20000003);
  EXPECT_EQ(view.shown, QStringList{script + QStringLiteral("|abc|0")});

  // No output, no window; success is 0.
  QString quiet = Script(t, QStringLiteral("quiet.sh"), "exit 0");
  view.shown.clear();
  EXPECT_EQ(ExecuteCommand(quiet, QString(), efCaptureOutput | efShowOutput, 0, false, nullptr, &view), 0);
  EXPECT_TRUE(view.shown.isEmpty());
  EXPECT_TRUE(view.errors.isEmpty());
}

TEST(ExecuteProcess, ArgumentsReachTheProgramUninterpreted) {
  TTempDir t;
  QStringList out;
  const QString line = QStringLiteral(R"(printf "%s|" "a b" '$HOME' ";" "x""y" `id` *)");
  EXPECT_EQ(ExecuteCommand(line, t.path(), efCaptureOutput, kEnoughMs, false, &out), 0);
  EXPECT_EQ(out, QStringList{QStringLiteral(R"(a b|'$HOME'|;|x"y|`id`|*|)")});

  // AppName is the file run; CmdLine is its whole argument list.
  out.clear();
  EXPECT_EQ(ExecuteProcess(QStringLiteral("/bin/sh"), QStringLiteral(R"(sh -c "printf %s-%s $0 $1" zero one)"),
                           QString(), efCaptureOutput, kEnoughMs, false, &out),
            0);
  EXPECT_EQ(out, QStringList{QStringLiteral("zero-one")});

  out.clear();
  EXPECT_EQ(ExecuteCommand(QStringLiteral("pwd"), t.path(), efCaptureOutput, kEnoughMs, false, &out), 0);
  EXPECT_EQ(out, QStringList{t.path()});
}

TEST(ExecuteProcess, LargeOutputIsReadWhileTheProgramRuns) {
  TTempDir t;
  QString script = Script(t, QStringLiteral("big.sh"), "head -c 1048576 /dev/zero | tr '\\0' x; echo; echo end");
  QStringList out;
  // A program blocked on a full pipe would end the wait at its time-out.
  EXPECT_EQ(ExecuteCommand(script, QString(), efCaptureOutput, kEnoughMs, false, &out), 0);
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0].size(), 1048576);
  EXPECT_EQ(out[0].count(u'x'), 1048576);
  EXPECT_EQ(out[1], QStringLiteral("end"));
}

TEST(ExecuteProcess, StandardErrorOnlyWithItsFlag) {
  TTempDir t;
  QString script = Script(t, QStringLiteral("both.sh"), "echo out; echo err >&2");
  QStringList out;
  EXPECT_EQ(ExecuteCommand(script, QString(), efCaptureOutput | efCaptureErrors, kEnoughMs, false, &out), 0);
  EXPECT_EQ(out, (QStringList{QStringLiteral("out"), QStringLiteral("err")}));
  // Without the flag standard error stays ours (silenced here).
  int saved = ::dup(2);
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 2);
  int result = ExecuteCommand(script, QString(), efCaptureOutput, kEnoughMs, false, &out);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(null);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, QStringList{QStringLiteral("out")});
}

TEST(ExecuteProcess, NulBytesAreDroppedAndLinesSplit) {
  TTempDir t;
  QString script = Script(t, QStringLiteral("nul.sh"), R"(printf 'a\000b\r\nc\rd\n\ne\n')");
  QStringList out;
  EXPECT_EQ(ExecuteCommand(script, QString(), efCaptureOutput, kEnoughMs, false, &out), 0);
  EXPECT_EQ(out, (QStringList{QStringLiteral("ab"), QStringLiteral("c"), QStringLiteral("d"), QString(),
                              QStringLiteral("e")}));
}

TEST(ExecuteProcess, OutputDecodedFromItsCodePage) {
  TTempDir t;
  QString script = Script(t, QStringLiteral("cp.sh"), R"(printf '\201\202')");
  QStringList out;
  EXPECT_EQ(ExecuteProcess(QString(), script, QString(), efCaptureOutput, kEnoughMs, false, &out, 850), 0);
  EXPECT_EQ(out, QStringList{QStringLiteral(u"üé")});
  // The same bytes are no UTF-8.
  EXPECT_EQ(ExecuteCommand(script, QString(), efCaptureOutput, kEnoughMs, false, &out), 0);
  EXPECT_EQ(out, QStringList{QStringLiteral(u"\uFFFD\uFFFD")});
}

TEST(ExecuteProcess, TimeOutEndsTheWait) {
  TTempDir t;
  QString script = Script(t, QStringLiteral("slow.sh"), "echo $$ > \"$1\"; echo started; exec sleep 120");
  for (int timeout : {500, -500}) {
    QString pidFile = t.file(QStringLiteral("pid%1").arg(timeout));
    QStringList out;
    auto start = Clock::now();
    EXPECT_EQ(ExecuteCommand(script + u' ' + Quoted(pidFile), QString(), efCaptureOutput | efCaptureErrors, timeout,
                             false, &out),
              WAIT_TIMEOUT);
    EXPECT_GE(MsSince(start), 490) << timeout;
    EXPECT_EQ(out, QStringList{QStringLiteral("started")}) << "output up to the time-out is kept";
    pid_t pid = ReadPid(pidFile);
    EXPECT_FALSE(Ended(pid)) << "a time-out leaves the program running";
    ::kill(pid, SIGKILL);
  }

  // Asked for the exit code anyway, a running program reports "still active".
  QString pidFile = t.file(QStringLiteral("pid-active"));
  EXPECT_EQ(ExecuteCommand(script + u' ' + Quoted(pidFile), QString(), efCaptureOutput | efCaptureErrors, 200, true,
                           nullptr),
            kExitCodeFlag | kStillActive);
  ::kill(ReadPid(pidFile), SIGKILL);
}

TEST(ExecuteProcess, CancelFromAnotherThreadEndsTheWait) {
  TTempDir t;
  QString pidFile = t.file(QStringLiteral("pid"));
  QString script = Script(t, QStringLiteral("slow.sh"), "echo $$ > \"$1\"; exec sleep 120");
  Clock::time_point cancelled;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancelled = Clock::now();
    CancelExecution();
  });
  int result =
      ExecuteCommand(script + u' ' + Quoted(pidFile), QString(), efCaptureOutput | efCaptureErrors, 0, false, nullptr);
  auto ended = Clock::now();
  canceller.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  EXPECT_GE(ended, cancelled);
  pid_t pid = ReadPid(pidFile);
  EXPECT_FALSE(Ended(pid)) << "cancel leaves the program running";
  ::kill(pid, SIGKILL);

  // A cancel before the start is forgotten: the next run waits for its program.
  CancelExecution();
  QString quick = Script(t, QStringLiteral("quick.sh"), "sleep 0.2; exit 2");
  EXPECT_EQ(ExecuteCommand(quick, QString(), 0, 0, false, nullptr), 0x20000002);
}

TEST(ExecuteProcess, PumpedWaitProcessesEvents) {
  App();
  TTempDir t;
  QString pidFile = t.file(QStringLiteral("pid"));
  QString script = Script(t, QStringLiteral("slow.sh"), "echo $$ > \"$1\"; exec sleep 120");
  bool fired = false;
  // Only a wait that runs the event loop lets this timer cancel it.
  QTimer::singleShot(250, [&] {
    fired = true;
    CancelExecution();
  });
  EXPECT_EQ(ExecuteCommand(script + u' ' + Quoted(pidFile), QString(), efCaptureOutput, 0, false, nullptr),
            WAIT_TIMEOUT);
  EXPECT_TRUE(fired);
  ::kill(ReadPid(pidFile), SIGKILL);
}

TEST(ExecuteProcess, ProgramKilledBySignalIsAFailure) {
  TTempDir t;
  for (const char* sig : {"9", "TERM", "SEGV"}) {
    QString script = Script(t, QStringLiteral("kill%1.sh").arg(QLatin1String(sig)),
                            QByteArray("echo before; kill -") + sig + " $$; exit 0");
    QStringList out;
    EXPECT_EQ(ExecuteCommand(script, QString(), efCaptureOutput, kEnoughMs, false, &out), ERROR_PROCESS_ABORTED) << sig;
    EXPECT_EQ(out, QStringList{QStringLiteral("before")}) << sig;
    EXPECT_EQ(ExecuteCommand(script, QString(), efCaptureOutput, 0, false, nullptr), ERROR_PROCESS_ABORTED) << sig;
  }
}

TEST(ExecuteProcess, StartFailuresGiveWindowsCodes) {
  TTempDir t;
  QString plain = t.write(QStringLiteral("plain.txt"), "not a program");
  QString noShebang = Script(t, QStringLiteral("bare.sh"), "exit 6", false);
  struct Row {
    const char* name;
    QString cmdLine;
    QString dir;
    int result;
  };
  const Row rows[] = {
      {"missing program", QStringLiteral("no-such-program-vk"), QString(), ERROR_FILE_NOT_FOUND},
      {"missing path", t.file(QStringLiteral("absent.sh")), QString(), ERROR_FILE_NOT_FOUND},
      {"missing folder", QStringLiteral("true"), t.file(QStringLiteral("nowhere")), ERROR_DIRECTORY},
      {"not executable", Quoted(plain), QString(), ERROR_ACCESS_DENIED},
      {"relative to the folder", QStringLiteral("./plain.txt"), t.path(), ERROR_ACCESS_DENIED},
      {"empty command line", QString(), QString(), ERROR_INVALID_PARAMETER},
      {"script without #! runs in sh", noShebang, QString(), 0x20000006},
      {"script relative to the folder", QStringLiteral("./bare.sh"), t.path(), 0x20000006},
  };
  for (const auto& r : rows) {
    QStringList out{QStringLiteral("x")};
    EXPECT_EQ(ExecuteCommand(r.cmdLine, r.dir, efCaptureOutput, kEnoughMs, false, &out), r.result) << r.name;
  }
}

TEST(ExecuteProcess, OwnConsoleEndsTheProgramAndItsChildrenAfterTheWait) {
  TTempDir t;
  QString pidFile = t.file(QStringLiteral("pids"));
  QString script = Script(t, QStringLiteral("console.sh"), "sleep 30 & echo $! > \"$1.child\"; echo $$ > \"$1\"; wait");
  EXPECT_EQ(ExecuteCommand(script + u' ' + Quoted(pidFile), QString(), efCaptureOutput | efOwnConsole, 400, false,
                           nullptr),
            WAIT_TIMEOUT);
  pid_t pid = ReadPid(pidFile);
  pid_t child = ReadPid(pidFile + QStringLiteral(".child"));
  ASSERT_GT(pid, 0);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(EndsWithin(pid, kEnoughMs));
  EXPECT_TRUE(EndsWithin(child, kEnoughMs));
}

TEST(ExecuteProcess, PipeFailureIsReportedUnderItsFlag) {
  // The first run, and the first call into the view, happen with descriptors
  // to spare: the sanitizers' type check needs some.
  TRecordingView view;
  ExecuteCommand(QStringLiteral("echo x"), QString(), efCaptureOutput | efShowOutput, kEnoughMs, false, nullptr, &view);
  view.shown.clear();
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fds;
  for (int fd; (fd = ::dup(0)) >= 0;) fds.push_back(fd);
  int quiet = ExecuteCommand(QStringLiteral("true"), QString(), efCaptureOutput, kEnoughMs, false, nullptr, &view);
  bool quietShowedNothing = view.errors.isEmpty();
  int reported = ExecuteCommand(QStringLiteral("true"), QString(), efCaptureOutput | efReportPipeErrors, kEnoughMs, false,
                                nullptr, &view);
  for (int fd : fds) ::close(fd);
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(quiet, kPipeCreateFailed);
  EXPECT_TRUE(quietShowedNothing);
  EXPECT_EQ(reported, kPipeCreateFailed);
  EXPECT_EQ(view.errors, QStringList{QStringLiteral("Error executing process: Stdout pipe creation failed")});
  // And the launcher works again afterwards.
  EXPECT_EQ(ExecuteCommand(QStringLiteral("true"), QString(), efCaptureOutput, kEnoughMs, false, nullptr), 0);
}

TEST(StartProcess, WaitForProcessGivesTheExitCodeAndClosesTheHandle) {
  TTempDir t;
  QString four = Script(t, QStringLiteral("four.sh"), "exit 4");
  TProcessHandle p = StartProcess(Quoted(four), t.path());
  ASSERT_TRUE(p.IsValid());
  EXPECT_EQ(WaitForProcess(p, kEnoughMs, false), 0x20000004);
  EXPECT_FALSE(p.IsValid());
  EXPECT_EQ(WaitForProcess(p, 100, false), ERROR_INVALID_HANDLE);

  // The pumped wait (time-out 0) of a program that ends well.
  p = StartProcess(QStringLiteral("sleep 0.2"), QString());
  EXPECT_EQ(WaitForProcess(p, 0, false), 0);

  QString dies = Script(t, QStringLiteral("dies.sh"), "kill -9 $$");
  p = StartProcess(dies, QString());
  EXPECT_EQ(WaitForProcess(p, -1, false), ERROR_PROCESS_ABORTED);
}

TEST(StartProcess, TimedOutWaitKeepsTheHandle) {
  TProcessHandle p = StartProcess(QStringLiteral("sleep 120"), QString());
  pid_t pid = p.Pid();
  EXPECT_EQ(WaitForProcess(p, 100, false), WAIT_TIMEOUT);
  EXPECT_TRUE(p.IsValid());
  EXPECT_EQ(WaitForProcess(p, 100, true), kExitCodeFlag | kStillActive);
  EXPECT_FALSE(p.IsValid());
  EXPECT_FALSE(Ended(pid)) << "closing the handle does not stop the program";
  ::kill(pid, SIGKILL);
  EXPECT_TRUE(EndsWithin(pid, kEnoughMs)) << "the abandoned process is reaped";
}

TEST(StartProcess, FailureRaisesWithTheErrorText) {
  try {
    StartProcess(QStringLiteral("no-such-program-vk --x"), QString());
    FAIL() << "no exception";
  } catch (const EProcessError& e) {
    EXPECT_EQ(e.Code(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(e.Message(), QStringLiteral("The file was not found"));
  }
}

TEST(StartProcessAsUser, RunsTheProgramAsThatUser) {
  if (::geteuid() != 0) {
    // Only root may start programs as another user.
    try {
      StartProcessAsUser(QStringLiteral("nobody"), QString(), QString(), QStringLiteral("true"), QString());
      FAIL() << "no exception";
    } catch (const EProcessError& e) {
      EXPECT_EQ(e.Code(), ERROR_PRIVILEGE_NOT_HELD);
    }
    return;
  }
  TTempDir t;
  ::chmod(EncodeFileName(t.path()).constData(), 0777);
  QString out = t.file(QStringLiteral("who"));
  QString script = Script(t, QStringLiteral("who.sh"), "{ id -u; echo \"$HOME\"; echo \"$USER\"; pwd; } > \"$1\"");
  TProcessHandle p = StartProcessAsUser(QStringLiteral("nobody"), QStringLiteral("ignored"), QStringLiteral("any"),
                                        script + u' ' + Quoted(out), t.path());
  EXPECT_EQ(WaitForProcess(p, kEnoughMs, false), 0);
  QByteArray home = ReadWholeFile(QStringLiteral("/etc/passwd")).contains("nobody:x:65534") ? "/nonexistent" : "";
  QList<QByteArray> lines = ReadWholeFile(out).split('\n');
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], "65534");
  if (!home.isEmpty()) {
    EXPECT_EQ(lines[1], home);
  }
  EXPECT_EQ(lines[2], "nobody");
  EXPECT_EQ(lines[3], EncodeFileName(t.path()));

  try {
    StartProcessAsUser(QStringLiteral("no-such-user-vk"), QString(), QString(), QStringLiteral("true"), QString());
    FAIL() << "no exception";
  } catch (const EProcessError& e) {
    EXPECT_EQ(e.Code(), ERROR_LOGON_FAILURE);
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral(" (0x0000052E)"))) << e.Message().toStdString();
  }
  try {
    StartProcessAsUser(QStringLiteral("nobody"), QString(), QString(), QStringLiteral("no-such-program-vk"), QString());
    FAIL() << "no exception";
  } catch (const EProcessError& e) {
    EXPECT_EQ(e.Code(), ERROR_FILE_NOT_FOUND);
  }
}

TEST(ShellExecuteAndWait, ProgramWithParameters) {
  TTempDir t;
  QString count = Script(t, QStringLiteral("count.sh"), "exit $#");
  EXPECT_EQ(ShellExecuteAndWait(count, QStringLiteral(R"(a "b c" d)"), t.path(), false, kEnoughMs, false), 0x20000003);
  EXPECT_EQ(ShellExecuteAndWait(QStringLiteral("count.sh"), QStringLiteral("x y"), t.path(), false, kEnoughMs, false),
            0x20000002)
      << "a bare name not in PATH is a file of the folder";
  EXPECT_EQ(ShellExecuteAndWait(QStringLiteral("./count.sh"), QStringLiteral("x"), t.path(), false, 0, false),
            0x20000001);

  // Started programs share our output; this one lets go of it, so that the
  // test's reader is not kept waiting.
  QString slow = Script(t, QStringLiteral("slow.sh"), "echo $$ > \"$1\"; exec sleep 120 >/dev/null 2>&1");
  QString pidFile = t.file(QStringLiteral("pid"));
  EXPECT_EQ(ShellExecuteAndWait(slow, Quoted(pidFile), QString(), false, -300, false), WAIT_TIMEOUT);
  ::kill(ReadPid(pidFile), SIGKILL);
}

TEST(ShellExecuteAndWait, DocumentsOpenWithXdgOpen) {
  TTempDir t;
  QString record = t.file(QStringLiteral("opened"));
  Script(t, QStringLiteral("bin/xdg-open"), "printf '%s\\n' \"$@\" >> \"" + EncodeFileName(record) + "\"; exit 7");
  QString doc = t.write(QStringLiteral("docs/notes 1.txt"), "hello");
  {
    TEnvGuard env;
    env.set("PATH", PathWith(t.file(QStringLiteral("bin")), false));
    EXPECT_EQ(ShellExecuteAndWait(QStringLiteral("notes 1.txt"), QStringLiteral("ignored"),
                                  t.file(QStringLiteral("docs")), false, kEnoughMs, false),
              0x20000007);
    EXPECT_EQ(ShellExecuteAndWait(QStringLiteral("http://localhost/x?a=1"), QString(), QString(), false, kEnoughMs, false),
              0x20000007);
    EXPECT_EQ(ShellExecuteAndWait(QStringLiteral("missing.txt"), QString(), t.path(), false, kEnoughMs, false),
              ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(ReadWholeFile(record), EncodeFileName(doc) + "\nhttp://localhost/x?a=1\n");
  {
    TEnvGuard env;
    env.set("PATH", PathWith(t.file(QStringLiteral("docs")), true));  // no xdg-open anywhere
    EXPECT_EQ(ShellExecuteAndWait(doc, QString(), QString(), false, kEnoughMs, false), ERROR_NO_ASSOCIATION);
  }
}

TEST(RunElevated, UsesPkexecOnlyWhenNotElevated) {
  TTempDir t;
  QString record = t.file(QStringLiteral("pkexec-args"));
  Script(t, QStringLiteral("bin/pkexec"), "printf '%s\\n' \"$@\" > \"" + EncodeFileName(record) + ".tmp\"; mv \"" +
                                              EncodeFileName(record) + ".tmp\" \"" + EncodeFileName(record) + "\"");
  QString prog = Script(t, QStringLiteral("work/prog.sh"), "exit 0");
  TEnvGuard env;
  env.set("PATH", PathWith(t.file(QStringLiteral("bin")), false));
  const bool root = ::geteuid() == 0;

  EXPECT_EQ(RunAsAdmin(prog, QStringLiteral("a")), !root);
  EXPECT_EQ(RunElevated(prog, QStringLiteral("a"), t.path()), !root);
  if (root) {
    // Already elevated: the program runs itself, without pkexec.
    EXPECT_EQ(ShellExecuteAndWait(prog, QString(), QString(), true, kEnoughMs, false), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(ReadWholeFile(record).isEmpty()) << "pkexec was started";
  }

  ::unlink(EncodeFileName(record).constData());
  ASSERT_TRUE(StartElevated(QStringLiteral("prog.sh"), QStringLiteral(R"(1 "two words")"),
                            t.file(QStringLiteral("work"))));
  QByteArray args;
  for (int i = 0; i < kEnoughMs / 10 && args.isEmpty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    args = ReadWholeFile(record);
  }
  QByteArray envProgram = EncodeFileName(FindProgram(QStringLiteral("env")));
  EXPECT_EQ(args, envProgram + "\n--chdir=" + EncodeFileName(t.file(QStringLiteral("work"))) + "\n" + EncodeFileName(prog) +
                      "\n1\ntwo words\n");
}

