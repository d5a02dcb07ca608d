// Runs of the program as root with task files and programs that another user
// owns or may change: refused with their owner named, unless the start says
// "-trust".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "app/run_vaultkeep.h"
#include "platform/name_codec.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

class RootTrust : public ::testing::Test {
 protected:
  RootTrust() {
    EXPECT_EQ(::geteuid(), 0u) << "these runs are root's";
    ::chmod(EncodeFileName(home.path()).constData(), 0711);
    home.write("src/a.txt", "source a\n");
    home.write("mine/.keep", "");
    home.write("pub/.keep", "");
    EXPECT_EQ(RunShell("chown nobody:nogroup '" + home.file("pub") + "'"), 0);
    // A script that leaves a mark when it runs.
    script = home.write("mine/pre.sh", ("#!/bin/sh\ntouch '" + home.file("ran") + "'\n").toUtf8());
    ::chmod(EncodeFileName(script).constData(), 0755);
  }

  // A task in Folder ("mine" or "pub") whose program before is Pre.
  QString Task(const QString& folder, const QString& pre, const QString& kind = "buj") {
    const QString text =
        kind == "rsj"
            ? "[Restore]\nSource=" + home.file("dest") + "\nDestDir=" + home.file("out") + "\nOverwrite=0\n"
            : "[Global]\nDestination=" + home.file("dest") + "\nDestMode=2\nCompress=0\n" +
                  (pre.isEmpty() ? QString() : "PreCommand=" + pre + "\nPreWait=8192\n") +
                  "DirCount=1\n[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n";
    return WriteTaskText(home, folder + "/t." + kind, text);
  }
  // Every log the run wrote.
  QString Logs() const {
    QByteArray out;
    RunShell("find '" + home.path() + "' -name '*.log' -exec cat {} +", &out);
    return QString::fromUtf8(out);
  }

  TTempDir home;
  QString script;
};

}  // namespace

TEST_F(RootTrust, AnotherUsersTaskOrProgramIsRefusedUnlessTrusted) {
  const struct {
    const char* name;
    const char* folder;
    const char* change;  // shell command on the task %T and the script %S
    const char* kind;
    bool pre;
    const char* refused;  // what the log names as another user's ("" for a run that goes)
    const char* owner;
  } cases[] = {
      {"a task of the second user in her folder", "pub", "chown nobody %T", "buj", false, "T", "nobody"},
      {"root's task in her folder", "pub", "", "buj", false, "pub", "nobody"},
      {"root's task that everyone may write", "mine", "chmod 666 %T", "buj", false, "T", "root"},
      {"a restore task of the second user", "pub", "chown nobody %T", "rsj", false, "T", "nobody"},
      {"root's task with her program before", "mine", "chown nobody %S", "buj", true, "S", "nobody"},
      {"root's task with a program she may write", "mine", "setfacl -m u:nobody:rw %S", "buj", true, "S", "root"},
      {"root's task and program", "mine", "", "buj", true, "", ""},
  };
  for (const auto& c : cases) {
    for (const bool trust : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (trust ? " with -trust" : ""));
      RunShell("rm -rf '" + home.file("dest") + "' '" + home.file("ran") + "' '" + home.file("logs") + "'; find '" +
               home.path() + "' -name '*.log' -delete");
      const QString task = Task(c.folder, c.pre ? script : QString(), c.kind);
      QString change = QString::fromLatin1(c.change);
      change.replace("%T", "'" + task + "'").replace("%S", "'" + script + "'");
      ASSERT_EQ(RunShell(change.isEmpty() ? "true" : change), 0) << "setfacl missing (acl)";
      const QString mode = QLatin1String(c.kind) == "rsj" ? "-restore" : "-force";
      const int code = RunVaultkeep(home, mode + (trust ? " -trust" : "") + " -prompt:quiet '" + task + "'");
      const bool refused = *c.refused && !trust;
      const QString logs = Logs();
      if (refused) {
        EXPECT_NE(code, 0);
        if (!c.pre) EXPECT_EQ(code, 1);
        const QString culprit = *c.refused == 'T' ? task : *c.refused == 'S' ? script : home.file(c.refused);
        EXPECT_TRUE(logs.contains("is not used by a run as root: \"" + culprit + "\" (owner: " + c.owner + ")"))
            << logs.toStdString();
      } else {
        EXPECT_FALSE(logs.contains("is not used by a run as root")) << logs.toStdString();
      }
      EXPECT_EQ(QFile::exists(home.file("ran")), c.pre && !refused);
      if (QLatin1String(c.kind) == "buj") EXPECT_EQ(QFile::exists(home.file("dest/a.txt")), !refused);
      RunShell("rm -f '" + task + "'; chown root '" + script + "'; setfacl -b '" + script + "'");
    }
  }
}
