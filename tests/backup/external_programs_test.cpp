// Programs before and after a backup, run for real from a temporary task
// folder: exit-code rules, time limits, cancel, the words of a command line
// passed as arguments, and the password that never reaches the log.
#include "backup/external_programs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QTimer>
#include <functional>
#include <optional>

#include "run/dest_test_support.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "engine/core/win_execute.h"
#include "foundation/date_time.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "program/program_values.h"
#include "support/core_app.h"

namespace {

class TScriptedPrompter : public Prompter {
 public:
  bool InputPassword(const QString& title, const QString& prompt, QString& password) override {
    asked << title + " | " + prompt;
    if (!answer) return false;
    password = *answer;
    return true;
  }
  bool ConfirmCertificate(const TCerticateInfo&) override { return false; }
  void ShowError(const QString& text, int) override { errors << text; }
  void ShowText(const QString&, const QString& text, int) override { shown << text; }
  bool Confirm(const QString& title, const QString& text, bool) override {
    questions << title + " | " + text;
    return continueAnswer;
  }
  bool ConfirmRetry(const QString& text) override {
    questions << text;
    return false;
  }
  int Choose(const QString&, const QString& text, const QStringList&, int def) override {
    questions << text;
    return def;
  }
  TModalResult YesNoCancel(const QString&, TModalResult def) override { return def; }
  bool InputText(const QString&, const QString&, QString&) override { return false; }
  std::optional<QString> answer;
  QStringList asked, errors, questions, shown;
  bool continueAnswer = false;
};

// A clock that moves on by five seconds whenever a wait pumps: a time limit of
// seconds passes after a few short steps.
class TPumpClock : public RunHost {
 public:
  TPumpClock() { RunHost::setCurrent(this); }
  ~TPumpClock() override { RunHost::setCurrent(nullptr); }
  void pump() override {
    RunHost::pump();
    // Time stands still until the program has started.
    if (started && !started()) {
      ::usleep(10000);
      return;
    }
    tick += 5000;
  }
  int64_t tickMs() override { return tick; }
  int64_t tick = 0;
  std::function<bool()> started;
};

class ExternalPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    savedTaskFolder_ = TaskFolder;
    TaskFolder = tasks_.path() + "/";
    ctx_.Log = &log_.log;
    ctx_.Values.TaskName = "Daily";
    ctx_.Prompts = &prompter_;
  }
  void TearDown() override { TaskFolder = savedTaskFolder_; }

  // An executable shell script in the task folder.
  QString Script(const QString& name, const QByteArray& body, mode_t mode = 0755) {
    const QString path = tasks_.write(name, "#!/bin/sh\n" + body);
    ::chmod(path.toUtf8().constData(), mode);
    return path;
  }
  static TExternalProg Prog(const QString& command, int wait = 0, int errorLevel = 1) {
    return TExternalProg{command, errorLevel, wait | kProgActive};
  }
  // The lines of the run log with the "  ### " lines only.
  QStringList ProgLines() {
    QStringList out;
    for (const QString& l : log_.Take())
      if (l.contains("  ### ")) out << l.mid(l.indexOf("  ### "));
    return out;
  }

  TTempDir tasks_;
  TTestLog log_{0x03};
  TExtProgContext ctx_;
  TScriptedPrompter prompter_;
  QStringList& errors_ = prompter_.errors;
  QStringList& questions_ = prompter_.questions;
  bool& continueAnswer_ = prompter_.continueAnswer;
  QString savedTaskFolder_;
};

TEST_F(ExternalPrograms, ExitCodesGiveTheirStatesBeforeAndAfter) {
  Script("exit.sh", "exit \"$1\"\n");
  struct Row {
    const char* name;
    int code;
    int status;      // -1 before, else the run's exit code
    int errorLevel;  // before: the first error code; after: condition bits
    uint8_t state;
    const char* line;
  };
  const Row rows[] = {
      {"0 before", 0, -1, 1, epSuccess, "  ### External program was successful: exit.sh 0"},
      {"1 is not below level 1", 1, -1, 1, epFailed, "  ### Error executing: exit.sh 1 -> Returned errorlevel = 1"},
      {"5 below level 6", 5, -1, 6, epSuccess, "  ### External program (exit.sh 5) returned accepted errorlevel: 5"},
      {"5 after", 5, 0, 0, epFailed, "  ### Error executing: exit.sh 5 -> Returned errorlevel = 5"},
      {"5 after, code ignored", 5, 0, kPostIgnoreExitCode, epSuccess,
       "  ### External program (exit.sh 5) returned accepted errorlevel: 5"},
      {"1 after", 1, 4, 0, epFailed, "  ### Error executing: exit.sh 1 -> Returned errorlevel = 1"},
  };
  for (const Row& r : rows) {
    errors_.clear();
    ctx_.IaMode = iaPrompt;
    const ExtProgResult res =
        RunExternalProgram(Prog("exit.sh " + QString::number(r.code), 0, r.errorLevel), ctx_, r.status);
    EXPECT_EQ(res.State, r.state) << r.name;
    EXPECT_EQ(res.ExitCode, r.code) << r.name;
    EXPECT_EQ(ProgLines(), (QStringList{"  ### Starting external program: exit.sh " + QString::number(r.code), r.line}))
        << r.name;
    // Only a failure shows a window, and only in an interactive run.
    EXPECT_EQ(errors_.size(), r.state == epFailed ? 1 : 0) << r.name;
  }
  errors_.clear();
  ctx_.IaMode = iaQuiet;
  EXPECT_EQ(RunExternalProgram(Prog("exit.sh 1"), ctx_, -1).State, epFailed);
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(ExternalPrograms, SwitchedOffOrEmptyDoesNotRun) {
  Script("mark.sh", "touch \"$0.ran\"\n");
  EXPECT_EQ(RunExternalProgram(TExternalProg{"mark.sh", 1, 0}, ctx_, -1).State, epNotRun);
  EXPECT_EQ(RunExternalProgram(TExternalProg{"", 1, kProgActive}, ctx_, -1).State, epNotRun);
  EXPECT_FALSE(PathExists(tasks_.file("mark.sh.ran")));
  EXPECT_TRUE(log_.Take().isEmpty());
}

TEST_F(ExternalPrograms, TimeLimitEndsTheWait) {
  Script("slow.sh", "echo $$ > \"$1\"\nexec sleep 30\n");
  struct Row {
    const char* name;
    int bits;
    bool continueAnswer;
    uint8_t state;
    bool killed;
  };
  const Row rows[] = {
      {"time-out", 0, false, epNotCompleted, false},
      {"answered Continue", 0, true, epSuccess, false},
      {"ignored", kProgIgnoreTimeout, false, epSuccess, false},
      {"own console is ended", kProgShowOutput, false, epNotCompleted, true},
  };
  for (const Row& r : rows) {
    const QString pidFile = tasks_.file(QString("pid-%1").arg(&r - rows));
    continueAnswer_ = r.continueAnswer;
    questions_.clear();
    ctx_.IaMode = iaPrompt;
    TPumpClock clock;
    clock.started = [&] { return !ReadWholeFile(pidFile).trimmed().isEmpty(); };
    const ExtProgResult res = RunExternalProgram(Prog("slow.sh " + pidFile, r.bits | 20), ctx_, -1);
    EXPECT_GE(clock.tick, 20000) << r.name;
    EXPECT_LE(clock.tick, 25000) << r.name;
    EXPECT_EQ(res.State, r.state) << r.name;
    EXPECT_EQ(res.ExitCode, WAIT_TIMEOUT) << r.name;
    EXPECT_EQ(ProgLines().last(), "  ### Time out executing external program: slow.sh " + pidFile) << r.name;
    EXPECT_EQ(questions_.size(), r.bits & kProgIgnoreTimeout ? 0 : 1) << r.name;
    const pid_t pid = ReadWholeFile(pidFile).trimmed().toInt();
    ASSERT_GT(pid, 0) << r.name;
    // A program in its own group is killed; any other keeps running.
    bool alive = false;
    for (int i = 0; i < 3000; ++i) {
      alive = ::kill(pid, 0) == 0 && !ReadWholeFile(QString("/proc/%1/stat").arg(pid)).contains(") Z ");
      if (alive != r.killed) break;
      ::usleep(20000);
    }
    EXPECT_EQ(alive, !r.killed) << r.name;
    if (alive) ::kill(pid, SIGKILL);
  }
}

TEST_F(ExternalPrograms, CancelEndsAWaitWithoutLimit) {
  // Only the cancel can end the wait with a time-out: the program ends well
  // after 30 s, long before the limited wait's limit.
  Script("slow.sh", "exec sleep 30\n");
  QTimer::singleShot(200, [] { CancelExecution(); });
  const ExtProgResult res = RunExternalProgram(Prog("slow.sh"), ctx_, 0);
  EXPECT_EQ(res.State, epNotCompleted);
  EXPECT_EQ(res.ExitCode, WAIT_TIMEOUT);
  // A cancel ends a limited wait just as well.
  QTimer::singleShot(200, [] { CancelExecution(); });
  EXPECT_EQ(RunExternalProgram(Prog("slow.sh", 600), ctx_, 0).ExitCode, WAIT_TIMEOUT);
}

TEST_F(ExternalPrograms, WordsArePassedAsArgumentsNeverToAShell) {
  Script("args.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.out\"\n");
  ctx_.Values.TaskName = "$(touch x) \"q\" `id`; y";
  ctx_.Values.LogFile = "/var/log/my log.log";
  ctx_.Values.DestMode = 2;
  ctx_.Values.ZipName = "archive.zip";
  const ExtProgResult res = RunExternalProgram(
      Prog("\"args.sh\" %taskname% pre-%TASKNAME%-post %logfile% [%zipname%] %status% %taskdir%"), ctx_, 4);
  ASSERT_EQ(res.State, epSuccess);
  EXPECT_EQ(QString::fromUtf8(ReadWholeFile(tasks_.file("args.sh.out"))),
            "[$(touch x) \"q\" `id`; y]\n[pre-$(touch x) \"q\" `id`; y-post]\n[/var/log/my log.log]\n[[]]\n[4]\n[" +
                tasks_.path() + "]\n");
  EXPECT_FALSE(PathExists(tasks_.file("x")));
  EXPECT_FALSE(PathExists(GetCurrentDir() + "/x"));
  // The zip layouts name the archive.
  ctx_.Values.DestMode = 4;
  EXPECT_EQ(ExpandCommandPlaceholders("%zipname%|%Status%|%date%", ctx_.Values, "2"),
            "archive.zip|2|" + FormatDateTime("yyyy-mm-dd", Now()));
}

TEST_F(ExternalPrograms, PasswordIsAskedOnceAndNeverLogged) {
  Script("args.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.out\"\n");
  TScriptedPrompter& prompter = prompter_;
  ctx_.IaMode = iaQuiet;  // the password is asked whatever the mode
  prompter.answer = "se cret %taskname% \"x";
  const ExtProgResult res = RunExternalProgram(Prog("args.sh -p%password% %PASSWORD%"), ctx_, -1);
  ASSERT_EQ(res.State, epSuccess);
  EXPECT_EQ(prompter.asked, QStringList{"External program before backup | Executing the external program:\n"
                                        "args.sh \"-p<password prompt>\" \"<password prompt>\"\nrequires a password!"});
  EXPECT_EQ(QString::fromUtf8(ReadWholeFile(tasks_.file("args.sh.out"))),
            "[-pse cret %taskname% \"x]\n[se cret %taskname% \"x]\n");
  const QStringList lines = ProgLines();
  ASSERT_FALSE(lines.isEmpty());
  for (const QString& l : lines) {
    EXPECT_FALSE(l.contains("cret")) << l.toStdString();
    EXPECT_TRUE(l.contains("<password prompt>")) << l.toStdString();
  }
  // A hidden command line shows nothing of it.
  ctx_.HideCommand = true;
  RunExternalProgram(Prog("args.sh %password%"), ctx_, -1);
  EXPECT_EQ(ProgLines().last(), "  ### External program was successful: Hidden command line");
  // No answer: not completed, nothing started.
  prompter.answer.reset();
  ::unlink(tasks_.file("args.sh.out").toUtf8().constData());
  EXPECT_EQ(RunExternalProgram(Prog("args.sh %password%"), ctx_, -1).State, epNotCompleted);
  EXPECT_FALSE(PathExists(tasks_.file("args.sh.out")));
}

TEST_F(ExternalPrograms, ProgramsAreFoundByTheirKind) {
  Script("plain.sh", "touch \"$0.ran\"\n", 0644);  // no execute permission: run by the shell
  ctx_.IaMode = iaErrorPrompt;
  EXPECT_EQ(RunExternalProgram(Prog("plain.sh"), ctx_, -1).State, epSuccess);
  EXPECT_TRUE(PathExists(tasks_.file("plain.sh.ran")));
  // A bare name is looked for in PATH.
  EXPECT_EQ(RunExternalProgram(Prog("true"), ctx_, -1).State, epSuccess);
  bool console = false;
  int kind = -1;
  QString path;
  EXPECT_TRUE(CheckExternalProgram("plain.sh a b", console, kind, path));
  EXPECT_EQ(kind, pkShellScript);
  EXPECT_EQ(path, tasks_.file("plain.sh"));
  EXPECT_TRUE(CheckExternalProgram("sh -c x", console, kind, path));
  EXPECT_EQ(kind, pkProgram);
  EXPECT_TRUE(console);
  log_.Take();

  EXPECT_EQ(RunExternalProgram(Prog("missing.sh arg"), ctx_, -1).State, epNotFound);
  EXPECT_EQ(ProgLines(), QStringList{"  ### External program not found: missing.sh arg"});
  EXPECT_EQ(errors_, QStringList{"External program not found:\nmissing.sh arg"});

  // A program ended by a signal did not complete.
  Script("killed.sh", "kill -9 $$\n");
  const ExtProgResult res = RunExternalProgram(Prog("killed.sh"), ctx_, -1);
  EXPECT_EQ(res.State, epNotCompleted);
  EXPECT_EQ(res.ExitCode, ERROR_PROCESS_ABORTED);
  EXPECT_TRUE(ProgLines().last().startsWith("  ### Error executing: killed.sh -> "));
}

TEST_F(ExternalPrograms, LogFileIsReleasedWhileTheProgramWritesIt) {
  Script("append.sh", "echo from-program >> \"$1\"\n");
  ctx_.Values.LogFile = log_.log.LastLogFile;
  ASSERT_FALSE(ctx_.Values.LogFile.isEmpty());
  EXPECT_EQ(RunExternalProgram(Prog("append.sh %logfile%"), ctx_, -1).State, epSuccess);
  const QStringList lines = log_.Take().join("\n").split("\n");
  const qsizetype written = lines.indexOf(QRegularExpression(".*from-program.*"));
  const qsizetype success = lines.indexOf(QRegularExpression(".*was successful.*"));
  EXPECT_GE(written, 0);
  EXPECT_GT(success, written);
}

TEST(PostProgram, ConditionsSkipByTheRunsExitCode) {
  struct Row {
    int conditions, exitCode;
    bool noFiles, skipped;
  };
  const Row rows[] = {
      {0, 5, false, false},
      {kPostSkipCancelled, 5, false, true},
      {kPostSkipCancelled, 2, false, true},
      {kPostSkipCancelled, 4, false, false},
      {kPostSkipErrors, 4, false, true},
      {kPostSkipErrors, 3, false, true},
      {kPostSkipErrors, 5, false, false},
      {kPostSkipErrors, 0, true, false},
      {kPostSkipNoFiles, 0, true, true},
      {kPostSkipNoFiles, 0, false, false},
      {kPostSkipNoFiles, 4, true, false},
      {kPostIgnoreExitCode, 4, true, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(SkipPostProgram(r.conditions, r.exitCode, r.noFiles), r.skipped)
        << r.conditions << " " << r.exitCode << " " << r.noFiles;
}

}  // namespace
