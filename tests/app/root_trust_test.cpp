// Runs of the program as root with task files and programs that another user
// owns or may change: refused with their owner named, unless the start says
// "-trust".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "app/run_vaultkeep.h"
#include "platform/name_codec.h"
#include "support/run_as.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

class RootTrust : public ::testing::Test {
 protected:
  RootTrust() {
    EXPECT_EQ(::geteuid(), 0u) << "these runs are root's";
    MakeSharedHome(home);
    EXPECT_EQ(QFileInfo(home.file("pub")).owner(), "nobody");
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
  // Runs Command (no single quotes in it) as the second user.
  int AsOther(const QString& command) const {
    return RunShell("setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" + command + "'");
  }
  // A task in "mine" with the commands Pre and Post (either may be empty).
  QString ProgramTask(const QString& pre, const QString& post) {
    QString programs;
    if (!pre.isEmpty()) programs += "PreCommand=" + pre + "\nPreWait=8192\n";
    if (!post.isEmpty()) programs += "PostCommand=" + post + "\nPostWait=8192\n";
    return WriteTaskText(home, "mine/p.buj",
                         "[Global]\nDestination=" + home.file("dest") + "\nDestMode=2\nCompress=0\n" + programs +
                             "DirCount=1\n[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n");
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
        if (!c.pre) {
          EXPECT_EQ(code, 1);
        }
        const QString culprit = *c.refused == 'T' ? task : *c.refused == 'S' ? script : home.file(c.refused);
        EXPECT_TRUE(logs.contains("is not used by a run as root: \"" + culprit + "\" (owner: " + c.owner + ")"))
            << logs.toStdString();
      } else {
        EXPECT_FALSE(logs.contains("is not used by a run as root")) << logs.toStdString();
      }
      EXPECT_EQ(QFile::exists(home.file("ran")), c.pre && !refused);
      if (QLatin1String(c.kind) == "buj") {
        EXPECT_EQ(QFile::exists(home.file("dest/a.txt")), !refused);
      }
      RunShell("rm -f '" + task + "'; chown root '" + script + "'; setfacl -b '" + script + "'");
    }
  }
}


// The second user's script handed to an interpreter, or her file or folder
// given as an argument, would run as root as surely as her program: every word
// of the command line that names an existing file is held to the program's rule.
TEST_F(RootTrust, AnotherUsersScriptOrFileInAProgramsArgumentsIsRefusedUnlessTrusted) {
  ASSERT_EQ(AsOther("printf \"touch %s\\n\" " + home.file("ran") + " > " + home.file("pub/her.sh")), 0);
  ASSERT_EQ(AsOther("mkdir " + home.file("pub/parts")), 0);
  const QString her = home.file("pub/her.sh");
  const struct {
    const char* name;
    QString pre, post;
    QString refused;  // the word the refusal names
  } cases[] = {
      {"her script run by the shell before", "/bin/sh " + her, "", her},
      {"her script run by the shell after", "", "/bin/sh " + her, her},
      {"her folder handed to a program after", "", "/bin/sh " + script + " " + home.file("pub/parts"),
       home.file("pub/parts")},
      {"root's script by the shell, with a word naming nothing", "/bin/sh " + script + " -x", "", ""},
  };
  for (const auto& c : cases) {
    for (const bool trust : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (trust ? " with -trust" : ""));
      RunShell("rm -rf '" + home.file("dest") + "' '" + home.file("ran") + "'; find '" + home.path() +
               "' -name '*.log' -delete");
      const QString task = ProgramTask(c.pre, c.post);
      const int code = RunVaultkeep(home, QString("-force") + (trust ? " -trust" : "") + " -prompt:quiet '" + task + "'");
      const bool refused = !c.refused.isEmpty() && !trust;
      const QString err = QString::fromUtf8(ReadWholeFile(home.file("err")));
      const QString line = "Program argument \"" + c.refused + "\" is not used by a run as root: \"" + c.refused +
                           "\" (owner: nobody)";
      EXPECT_EQ(QFile::exists(home.file("ran")), !refused);
      if (refused) {
        // Nothing was run; the run's result and its log say what was refused.
        EXPECT_EQ(code, 4);
        EXPECT_TRUE(err.contains(line)) << err.toStdString();
        EXPECT_TRUE(Logs().contains(line)) << Logs().toStdString();
        // A program before that is refused ends the run before it copies.
        EXPECT_EQ(QFile::exists(home.file("dest/a.txt")), c.pre.isEmpty());
      } else {
        EXPECT_EQ(code, 0) << err.toStdString() << Logs().toStdString();
        EXPECT_TRUE(QFile::exists(home.file("dest/a.txt")));
      }
    }
  }
}

// An option file is a piece of root's command line: one that another user
// owns or may change is not read, and "-trust" counts only on the command line.
TEST_F(RootTrust, AnOptionFileOfAnotherUserIsNotReadAndNeverVouches) {
  // Her task, and her option file that asks root to trust it and run it.
  ASSERT_EQ(AsOther("printf \"[Global]\\nDestination=" + home.file("dest") +
                    "\\nDestMode=2\\nCompress=0\\nDirCount=1\\n[Dir000]\\nSource=" + home.file("src") +
                    "\\nBackupMode=1\\n\" > " + home.file("pub/her.buj")),
            0);
  ASSERT_EQ(AsOther("printf \"%s\\n\" -force -trust -prompt:quiet " + home.file("pub/her.buj") + " > " +
                    home.file("pub/args")),
            0);
  auto run = [&](const QString& args) {
    RunShell("rm -rf '" + home.file("dest") + "'; find '" + home.path() + "' -name '*.log' -delete");
    return RunVaultkeep(home, args);
  };
  auto err = [&] { return QString::fromUtf8(ReadWholeFile(home.file("err"))); };

  // Her option file: not read, and the start does nothing.
  EXPECT_EQ(run("@" + home.file("pub/args")), 4);
  EXPECT_TRUE(err().contains("Option file \"" + home.file("pub/args") + "\" is not used by a run as root: \"" +
                             home.file("pub/args") + "\" (owner: nobody)"))
      << err().toStdString();
  EXPECT_FALSE(QFile::exists(home.file("dest")));

  // Root's copy of the same lines is read, but its "-trust" is not taken: her task stays refused.
  RunShell("cp '" + home.file("pub/args") + "' '" + home.file("mine/args") + "'");
  EXPECT_EQ(run("@" + home.file("mine/args")), 1);
  EXPECT_TRUE(err().contains("\"-trust\" of the option file \"" + home.file("mine/args") + "\" is not used"))
      << err().toStdString();
  EXPECT_TRUE(Logs().contains("is not used by a run as root: \"" + home.file("pub/her.buj") + "\" (owner: nobody)"))
      << Logs().toStdString();
  EXPECT_FALSE(QFile::exists(home.file("dest")));

  // A user who means it says so on the command line itself.
  EXPECT_EQ(run("-trust @" + home.file("pub/args")), 0) << err().toStdString();
  EXPECT_TRUE(QFile::exists(home.file("dest/a.txt")));
}

// A settings file names the folders of logs and temporary files: as root,
// one that another user may change is refused as her option file is.
TEST_F(RootTrust, ASettingsFileOfAnotherUserIsRefusedAsHerOptionFileIs) {
  ASSERT_EQ(AsOther("printf \"[Config]\\nProtDir=" + home.file("pub") + "\\nTempDir=" + home.file("pub") +
                    "\\n\" > " + home.file("pub/her.ini")),
            0);
  const QString task = Task("mine", "");
  for (const bool trust : {false, true}) {
    SCOPED_TRACE(trust ? "with -trust" : "without");
    RunShell("rm -rf '" + home.file("dest") + "'");
    const int code = RunVaultkeep(home, QString("-force") + (trust ? " -trust" : "") + " -prompt:quiet '-ini:" +
                                            home.file("pub/her.ini") + "' '" + task + "'");
    const QString err = QString::fromUtf8(ReadWholeFile(home.file("err")));
    if (trust) {
      EXPECT_EQ(code, 0) << err.toStdString();
      EXPECT_TRUE(QFile::exists(home.file("dest/a.txt")));
    } else {
      EXPECT_EQ(code, 4);
      EXPECT_TRUE(err.contains("Settings file \"" + home.file("pub/her.ini") + "\" is not used by a run as root: \"" +
                               home.file("pub/her.ini") + "\" (owner: nobody)"))
          << err.toStdString();
      EXPECT_FALSE(QFile::exists(home.file("dest")));
    }
  }
}

// Lines whose words the rule cannot read (code for a shell or an interpreter,
// her script after "=" or glued to an option, a program told to work in her
// folder) do not run as root unless the start vouches for them.
TEST_F(RootTrust, ProgramLinesTheRuleCannotReadAreRefusedAsRoot) {
  const QString ran = home.file("ran");
  ASSERT_EQ(AsOther("printf \"#!/bin/sh\\ntouch " + ran + "\\ncat\\n\" > " + home.file("pub/her.sh") + " && chmod 755 " +
                    home.file("pub/her.sh")),
            0);
  ASSERT_EQ(AsOther("printf \"open(\\\"" + ran + "\\\", \\\"w\\\")\\n\" > " + home.file("pub/her.py")), 0);
  // Her folder with a makefile and a script in it.
  ASSERT_EQ(AsOther("mkdir " + home.file("pub/job") + " && printf \"all:\\n\\ttouch " + ran + "\\n\" > " +
                    home.file("pub/job/Makefile") + " && printf \"#!/bin/sh\\ntouch " + ran + "\\n\" > " +
                    home.file("pub/job/evil.sh") + " && chmod 755 " + home.file("pub/job/evil.sh")),
            0);
  const QString her = home.file("pub/her.sh");
  const QString job = home.file("pub/job");
  const struct {
    const char* name;
    QString line;
    QString refused;  // a word the refusal names
  } cases[] = {
      {"her script in a shell's command text", "/bin/sh -c \"" + her + "; true\"", "\"" + her + "; true\""},
      {"her script as the shell's start file", "/usr/bin/env BASH_ENV=" + her + " bash -c true", her},
      {"her script as tar's compressor",
       "/usr/bin/tar --use-compress-program=" + her + " -cf " + home.file("mine/x.tar") + " " + home.file("src"), her},
      {"her python file run by python's command text",
       "/usr/bin/env python3 -c \"exec(open('" + home.file("pub/her.py") + "').read())\"", "\"exec(open("},
      // Paths glued to an option letter, and the folder a program is told to work in.
      {"her script as tar's compressor, glued to its option",
       "/usr/bin/tar -I" + her + " -cf " + home.file("mine/x.tar") + " " + home.file("src"), her},
      {"make in her folder", "/usr/bin/make -C" + job, job},
      {"her script by a path relative to her folder", "/usr/bin/env -C" + job + " ./evil.sh", job},
  };
  for (const auto& c : cases) {
    for (const bool trust : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (trust ? " with -trust" : ""));
      RunShell("rm -rf '" + home.file("dest") + "' '" + ran + "' '" + home.file("mine/x.tar") + "'; find '" +
               home.path() + "' -name '*.log' -delete");
      const int code =
          RunVaultkeep(home, QString("-force") + (trust ? " -trust" : "") + " -prompt:quiet '" + ProgramTask(c.line, "") + "'");
      const QString err = QString::fromUtf8(ReadWholeFile(home.file("err")));
      EXPECT_EQ(QFile::exists(ran), trust) << err.toStdString() << Logs().toStdString();
      if (!trust) {
        EXPECT_EQ(code, 4);
        EXPECT_TRUE(err.contains("is not used by a run as root") && err.contains(c.refused)) << err.toStdString();
        EXPECT_FALSE(QFile::exists(home.file("dest/a.txt")));
      }
    }
  }
  // Root's own script, named plainly or run in root's folder, still runs.
  for (const QString& line : {"/bin/sh " + script, "/usr/bin/env -C" + home.file("mine") + " /bin/sh " + script}) {
    SCOPED_TRACE(line.toStdString());
    RunShell("rm -f '" + ran + "'");
    EXPECT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + ProgramTask(line, "") + "'"), 0)
        << ReadWholeFile(home.file("err")).toStdString();
    EXPECT_TRUE(QFile::exists(ran));
  }
}
