// Encrypted backups restored and verified by the program from the command
// line: a password the task does not hold, one that does not fit, and one
// typed on the terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include "app/run_vaultkeep.h"
#include "engine/password_scrambler.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "tools/restore_task.h"
#include "tools/verify_start.h"
#include "tools/verify_task.h"

namespace {

const QString kPhrase = QStringLiteral("a secret phrase");
const QByteArray kAsked = "Password: ";

struct TTerminalRun {
  int Code = -1;
  QByteArray Screen;  // everything the program wrote to its terminal
  int Asked = 0;      // password questions
};

// Runs the program in Home with Args on a pseudo-terminal of its own
// (standard input, output and error), typing Answers in turn at each
// password question and the end of input (Ctrl-D) once they are used up.
TTerminalRun RunOnTerminal(const TTempDir& home, const QString& args, QStringList answers) {
  TTerminalRun run;
  const QByteArray command = QStringLiteral("cd '%1' && exec env -i PATH=/usr/bin:/bin HOME='%1' "
                                            "XDG_CONFIG_HOME='%1/cfg' XDG_STATE_HOME='%1/state' '%2' %3")
                                 .arg(home.path(), QString::fromUtf8(VK_PROGRAM), args)
                                 .toLocal8Bit();
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.constData(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) return run;
  qsizetype seen = 0;  // questions before this are answered
  bool closed = false;
  // A deadline against a program that hangs, not a measure of its speed.
  for (int waited = 0; waited < 600 && !closed;) {
    pollfd p{master, POLLIN, 0};
    const int ready = ::poll(&p, 1, 1000);
    if (ready == 0) {
      ++waited;
      continue;
    }
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) {
      closed = true;  // EIO: the program closed the terminal as it ended
      break;
    }
    run.Screen.append(buffer, n);
    const qsizetype at = run.Screen.indexOf(kAsked, seen);
    if (at < 0) continue;
    seen = at + kAsked.size();
    ++run.Asked;
    const QByteArray typed = answers.isEmpty() ? QByteArray("\x04") : answers.takeFirst().toUtf8() + '\n';
    [[maybe_unused]] const ssize_t w = ::write(master, typed.constData(), size_t(typed.size()));
  }
  if (!closed) {
    ::kill(pid, SIGKILL);
    ADD_FAILURE() << "the program did not end: " << run.Screen.toStdString();
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class EncryptedRestore : public ::testing::Test {
 protected:
  // Backs up "src" into "bk-<Name>" with the program, encrypted with kPhrase;
  // the backup task file.
  QString Backup(const QString& name, const QString& layout) {
    home.write("src/a.txt", "hello");
    home.write("src/sub/b.bin", QByteArray(70000, 'b'));
    const QString secret = EncryptString(StoredPasswordKey(), kPhrase, 64, false);
    const QString buj =
        WriteTaskText(home, name + ".buj",
                      "[Global]\nDestination=" + home.file("bk-" + name) + "\nLogName=" + home.file("backup.log") +
                          "\nLogFile=2\n" + layout + "Encrypt=1\nFixPassword=1\nPassword=" + secret +
                          "\nDirCount=1\n[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n");
    EXPECT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'"), 0) << Text("err").toStdString();
    return buj;
  }
  // A restore task of the backup Name into "restored-<Name>" holding
  // Password, logging into "run.log"; its file.
  QString RestoreTask(const QString& name, const QString& archive, int mode, const QString& password) {
    TRestoreTask task(prefs);
    task.Source = home.file("bk-" + name) + archive;
    task.Dest = home.file("restored-" + name);
    task.Origin = false;
    task.RestoreMode = mode;
    task.Overwrite = orAll;
    task.ProtMode = 2;
    task.TaskLogName = home.file("run.log");
    task.FixedPwd = password;
    const QString file = home.file(name + ".rsj");
    EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
    return file;
  }
  // A verify task of the backup task Buj holding Password; its file.
  QString VerifyTask(const QString& name, const QString& buj, const QString& password) {
    TVerifyTask task(prefs);
    PresetVerifyTask(task, buj);
    task.ProtMode = 2;
    task.TaskLogName = home.file("run.log");
    task.FixedPwd = password;
    const QString file = home.file(name + ".vfj");
    EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
    return file;
  }
  QString Text(const QString& name) const { return QString::fromUtf8(ReadWholeFile(home.file(name))); }
  bool Restored(const QString& name, const QString& below) const {
    return ReadWholeFile(home.file("restored-" + name) + below + "/sub/b.bin") == QByteArray(70000, 'b') &&
           ReadWholeFile(home.file("restored-" + name) + below + "/a.txt") == "hello";
  }

  TTempDir home;
  TVkSettings prefs = FactorySettings();
};

const struct {
  const char* name;
  const char* layout;
  const char* archive;  // restored from, below the backup
  int mode;
} kBackups[] = {
    {"enc", "DestMode=2\nCompress=0\n", "", rmFiles},
    {"zip", "DestMode=4\nCompress=1\nZipName=set\n", "/set.zip", rmSingleZip},
};

// Restore and verify tell a password the task does not hold from one that
// does not fit, for files encrypted one by one and for a zip archive.
TEST_F(EncryptedRestore, AMissingPasswordIsToldFromAWrongOne) {
  for (const auto& b : kBackups) {
    const QString buj = Backup(b.name, b.layout);
    for (const QString& given : {QString(), QStringLiteral("not the phrase")}) {
      for (const bool restore : {true, false}) {
        SCOPED_TRACE(std::string(b.name) + (restore ? ", restore" : ", verify") +
                     (given.isEmpty() ? ", no password" : ", a wrong one"));
        const QString task =
            restore ? RestoreTask(b.name, b.archive, b.mode, given) : VerifyTask(b.name, buj, given);
        QFile::remove(home.file("run.log"));
        const int code = RunVaultkeep(home, QString(restore ? "-restore" : "-verify") + " -prompt:quiet '" + task + "'");
        const QString log = Text("run.log");
        EXPECT_EQ(code, 4) << Text("err").toStdString() << log.toStdString();
        EXPECT_EQ(log.count("Decryption failed"), given.isEmpty() ? 0 : 2) << log.toStdString();
        EXPECT_EQ(log.count(restore ? "*** Not restored, a password is needed: \"" : "*** Not verified, a password is needed: \""),
                  given.isEmpty() ? 2 : 0)
            << log.toStdString();
      }
    }
  }
}

// Without a password in the task, a start with a terminal asks there, with
// echo off, at most three times; a quiet start and one without a terminal
// never ask and say what is missing.
TEST_F(EncryptedRestore, ATerminalIsAskedForThePasswordTheTaskDoesNotHold) {
  for (const auto& b : kBackups) Backup(b.name, b.layout);
  const QString wrong = QStringLiteral("not the phrase");
  const struct {
    const char* name;
    const char* backup;
    bool restore;
    const char* options;
    QStringList answers;
    int asked;
    int code;
    const char* logged;  // in the log; empty: nothing about the password
  } cases[] = {
      {"files, typed", "enc", true, "", {kPhrase}, 1, 0, ""},
      {"files, wrong then right", "enc", true, "", {wrong, kPhrase}, 2, 0, ""},
      {"files, wrong three times", "enc", true, "", {wrong, wrong, wrong, kPhrase}, 3, 4, "Decryption failed"},
      {"archive, typed", "zip", true, "", {kPhrase}, 1, 0, ""},
      {"archive, wrong three times", "zip", true, "", {wrong, wrong, wrong}, 3, 4, "Decryption failed"},
      {"archive, end of input", "zip", true, "", {}, 1, 5, "Canceled by user"},
      {"verify files, wrong then right", "enc", false, "", {wrong, kPhrase}, 2, 0, ""},
      {"verify archive, typed", "zip", false, "", {kPhrase}, 1, 0, ""},
      {"quiet", "enc", true, "-prompt:quiet", {kPhrase}, 0, 4, "a password is needed"},
      {"verify, quiet", "zip", false, "-prompt:quiet", {kPhrase}, 0, 4, "a password is needed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = c.backup;
    QFile::remove(home.file("run.log"));
    RunShell("rm -rf '" + home.file("restored-" + name) + "'");
    const QString task = c.restore ? RestoreTask(name, name == "zip" ? "/set.zip" : "", name == "zip" ? rmSingleZip : rmFiles, QString())
                                   : VerifyTask(name, home.file(name + ".buj"), QString());
    const TTerminalRun run =
        RunOnTerminal(home, QString("-%1 %2 '%3'").arg(c.restore ? "restore" : "verify", c.options, task), c.answers);
    const QString log = Text("run.log");
    EXPECT_EQ(run.Asked, c.asked) << run.Screen.toStdString();
    EXPECT_EQ(run.Code, c.code) << run.Screen.toStdString() << log.toStdString();
    // Nothing typed shows.
    EXPECT_FALSE(run.Screen.contains("phrase")) << run.Screen.toStdString();
    if (QString(c.logged).isEmpty()) {
      EXPECT_FALSE(log.contains("password") || log.contains("Decryption")) << log.toStdString();
    } else {
      EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
    }
    if (c.restore && c.code == 0) {
      EXPECT_TRUE(Restored(name, name == "zip" ? home.file("src") : QString())) << log.toStdString();
    }
  }
  // Without a terminal nothing is asked: the run says what is missing.
  const QString task = RestoreTask("enc", "", rmFiles, QString());
  QFile::remove(home.file("run.log"));
  EXPECT_EQ(RunVaultkeep(home, "-restore '" + task + "' </dev/null"), 4) << Text("err").toStdString();
  EXPECT_EQ(Text("run.log").count("Not restored, a password is needed"), 2) << Text("run.log").toStdString();
}

}  // namespace
