// Restore task files run by the program from the command line without a
// display: "-restore LIST" over backups the program made itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include "app/headless_views.h"
#include "app/run_vaultkeep.h"
#include "app/tool_tasks.h"
#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "engine/password_scrambler.h"
#include "program/vk_settings.h"
#include "foundation/path_utils.h"
#include "platform/event_log.h"
#include "program/program_values.h"
#include "support/core_app.h"
#include "support/program_folders.h"
#include "support/random_bytes.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "task/mail_data.h"
#include "task/task_test_files.h"
#include "tools/restore_task.h"

namespace {

class RestoreStart : public ::testing::Test {
 protected:
  // Backs up "src" into Dest ("bk") with the program, laid out as Settings say.
  void Backup(const QString& settings = "DestMode=2\nCompress=0\n", const QString& dest = "bk") {
    home.write("src/a.txt", "hello");
    home.write("src/sub/b.bin", QByteArray(70000, 'b'));
    home.write("src/sub/deeper/c.txt", "c");
    const QString buj = WriteTaskText(home, "t.buj",
                                      "[Global]\nDestination=" + home.file(dest) + "\nLogName=" + home.file("backup.log") +
                                          "\nLogFile=2\n" + settings + "DirCount=1\n[Dir000]\nSource=" +
                                          home.file("src") + "\nBackupMode=1\n");
    ASSERT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'"), 0) << Text("err").toStdString();
  }
  // A task file written by the restore task: the backup at Source restored
  // into Dest, overwriting everything, logging into "restore.log", failures
  // mailed to Port when not 0.
  QString RestoreTask(const QString& name, const QString& source, const QString& dest, int port = 0,
                      int mode = rmFiles, bool links = false) {
    TRestoreTask task(prefs);
    task.Source = source;
    task.Dest = dest;
    task.Origin = false;
    task.RestoreMode = mode;
    task.Links = links;
    task.Overwrite = orAll;
    task.ProtMode = 2;
    task.TaskLogName = home.file("restore.log");
    if (port != 0) {
      task.MailMode = mmError;
      InitMailData(task.MailData);
      task.MailData.SMTP = "127.0.0.1";
      task.MailData.Port = port;
      task.MailData.Sender = "backup@example.org";
      task.MailData.Recipients = "admin@example.org";
    }
    const QString file = home.file(name);
    EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
    return file;
  }
  int Restore(const QString& args) { return RunVaultkeep(home, "-restore -prompt:quiet " + args); }
  QString Text(const QString& name) const { return QString::fromUtf8(ReadWholeFile(home.file(name))); }
  bool SameTree(const QString& a, const QString& b) const {
    return RunShell("diff -r '" + home.file(a) + "' '" + home.file(b) + "' >/dev/null") == 0;
  }

  TTempDir home;
  TVkSettings prefs = FactorySettings();
};

TEST_F(RestoreStart, RestoresTheProgramsBackupIntoANewFolder) {
  Backup();
  const QString task = RestoreTask("r.rsj", home.file("bk"), home.file("new/place"));
  ASSERT_EQ(Restore("'" + task + "'"), 0) << Text("err").toStdString() << Text("restore.log").toStdString();
  EXPECT_TRUE(SameTree("src", "new/place")) << Text("restore.log").toStdString();
  // The terminal's line names the task, what it did and its log.
  EXPECT_TRUE(Text("err").contains("r.rsj: Status: OK (3 files restored) - Log: ")) << Text("err").toStdString();
  EXPECT_TRUE(Text("err").contains(home.file("restore.log"))) << Text("err").toStdString();
}

TEST_F(RestoreStart, AMissingLocationFailsWithItsLogLineAndAMail) {
  TSmtpTestServer::TOptions options;
  options.Out = home.file("mail");
  QDir().mkpath(options.Out);
  TSmtpTestServer server(options);
  const QString task = RestoreTask("r.rsj", home.file("gone"), home.file("restored"), server.Port());
  EXPECT_EQ(Restore("'" + task + "'"), 3) << Text("err").toStdString();
  const QString line = "  *** Could not find directory: \"" + home.file("gone") + "\" (S)";
  EXPECT_TRUE(Text("err").contains("r.rsj: Could not find directory: ")) << Text("err").toStdString();
  EXPECT_TRUE(Text("restore.log").contains(line)) << Text("restore.log").toStdString();
  ASSERT_EQ(server.MessageCount(), 1);
  const QString mail = QString::fromUtf8(ReadWholeFile(server.MessageFile(1)));
  EXPECT_TRUE(mail.contains("Restore on ")) << mail.toStdString();
  EXPECT_TRUE(mail.contains("(S)")) << mail.toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.file("restored")));
}

TEST_F(RestoreStart, AMissingTaskFileEndsWithCodeOne) {
  EXPECT_EQ(Restore("'" + home.file("nothere.rsj") + "'"), 1);
  EXPECT_TRUE(Text("err").contains("File \"" + home.file("nothere.rsj") + "\" not found!")) << Text("err").toStdString();
  const QString log = Text("cfg/vaultkeep/vaultkeep.log");
  EXPECT_TRUE(log.contains("Restore task: ")) << log.toStdString();
  EXPECT_TRUE(log.contains(" - File not found: " + home.file("nothere.rsj"))) << log.toStdString();
  // Without its extension the name is looked up with ".rsj".
  Backup();
  const QString task = RestoreTask("named.rsj", home.file("bk"), home.file("named"));
  EXPECT_EQ(Restore("'" + home.file("named") + "'"), 0) << Text("err").toStdString();
  EXPECT_TRUE(SameTree("src", "named"));
}

// Without a display a tool switch with no task file has nothing to run: it
// says what it needs and does not end as a success.
TEST_F(RestoreStart, WithoutATaskFileEachToolSwitchSaysWhatItNeeds) {
  const struct {
    const char* args;
    const char* needs;
  } cases[] = {{"-restore", "-restore needs a task file (*.rsj)"},
               {"-verify", "-verify needs a task file (*.vfj)"},
               {"-clean -prompt:quiet", "-clean needs a task file (*.cuj)"}};
  for (const auto& c : cases) {
    EXPECT_EQ(RunVaultkeep(home, c.args), 1) << c.args;
    EXPECT_TRUE(Text("err").contains(c.needs)) << c.args << ": " << Text("err").toStdString();
  }
}

// What a restore cannot read is an error of the run, never a smaller
// success: an archive that is damaged, one whose hidden names nobody can give
// the password for, names that would leave the target. Each is named in the
// log, counted on the terminal, mailed, and the run ends with exit code 4;
// what can be read is restored.
TEST_F(RestoreStart, WhatCannotBeReadIsNamedCountedAndMailed) {
  TSmtpTestServer::TOptions options;
  options.Out = home.file("mail");
  QDir().mkpath(options.Out);
  TSmtpTestServer server(options);
  const QString src = home.file("src");
  const QString secret = EncryptString(StoredPasswordKey(), "a secret phrase", 64, false);
  const auto truncate = [](const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
  };
  struct {
    const char* name;
    QString settings;      // the backup's layout
    int mode;              // the restore's
    QString archive;       // the archive restored from, below the backup
    QString damaged;       // the one made unreadable, below the backup
    QString named;         // what the log names
    QStringList restored;  // below the target
    QString summary;       // the terminal's counts
  } cases[] = {
      {"per-folder, one folder's archive damaged", "DestMode=7\nCompress=1\nZipName=set\n", rmZipPerDir,
       src + "/set.zip", src + "/sub/set.zip", src + "/sub/set.zip", {"a.txt", "sub/deeper/c.txt"},
       "Status: 1 error(s) during restore (2 files restored - 1 error)"},
      {"single archive truncated", "DestMode=4\nCompress=1\nZipName=set\n", rmSingleZip, "/set.zip", "/set.zip",
       "/set.zip", {}, "Status: 1 error(s) during restore (No files restored - 1 error)"},
      {"hidden names without a password", "DestMode=4\nCompress=1\nZipName=set\nEncrypt=1\nEncryptFilenames=1\n"
       "FixPassword=1\nPassword=" + secret + "\n", rmSingleZip, "/set.zip", QString(),
       "Not restored, a password is needed: \"%1/set.zip\"", {},
       "Status: 1 error(s) during restore (No files restored - 1 error)"},
  };
  int mails = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString bk = home.file(QString("bk-%1").arg(mails));
    const QString target = home.file(QString("restored-%1").arg(mails));
    Backup(c.settings, QString("bk-%1").arg(mails));
    if (!c.damaged.isEmpty()) truncate(bk + c.damaged);
    const QString task = RestoreTask("r.rsj", bk + c.archive, target, server.Port(), c.mode);
    EXPECT_EQ(Restore("'" + task + "'"), 4) << Text("err").toStdString() << Text("restore.log").toStdString();
    const QString named = c.named.contains("%1") ? c.named.arg(bk) : bk + c.named;
    EXPECT_TRUE(Text("restore.log").contains(named)) << Text("restore.log").toStdString();
    EXPECT_TRUE(Text("err").contains("r.rsj: " + c.summary)) << Text("err").toStdString();
    // A single archive restores its folders below the target.
    const QString below = c.mode == rmSingleZip ? target + src : target;
    for (const QString& rel : c.restored)
      EXPECT_EQ(ReadWholeFile(below + "/" + rel), ReadWholeFile(src + "/" + rel)) << rel.toStdString();
    if (c.mode == rmZipPerDir) {
      EXPECT_FALSE(QFileInfo::exists(below + "/sub/b.bin"));
    }
    ASSERT_EQ(server.MessageCount(), ++mails);
    const QString mail = QString::fromUtf8(ReadWholeFile(server.MessageFile(mails)));
    EXPECT_TRUE(mail.contains("error(s) during restore")) << mail.toStdString() << Text("restore.log").toStdString();
  }

  // Names that would leave the target are refused one by one; the rest comes back.
  QByteArray out;
  QDir().mkpath(home.file("unsafe"));
  ASSERT_EQ(RunShell("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                     "[z.writestr(n,'x') for n in ('ok.txt','../evil.txt','/abs.txt')]; z.close()\" '" +
                         home.file("unsafe/set.zip") + "' 2>&1",
                     &out),
            0)
      << out.toStdString();
  const QString task = RestoreTask("r.rsj", home.file("unsafe/set.zip"), home.file("in/target"), server.Port(),
                                   rmSingleZip);
  EXPECT_EQ(Restore("'" + task + "'"), 4) << Text("err").toStdString();
  EXPECT_EQ(ReadWholeFile(home.file("in/target/ok.txt")), QByteArray("x"));
  EXPECT_FALSE(QFileInfo::exists(home.file("in/evil.txt")));
  for (const char* name : {"../evil.txt", "/abs.txt"})
    EXPECT_TRUE(Text("restore.log").contains(QString("Unsafe name in the zip archive: \"%1\"").arg(name)))
        << Text("restore.log").toStdString();
  EXPECT_TRUE(Text("err").contains("r.rsj: Status: 2 error(s) during restore (1 file restored - 2 errors)"))
      << Text("err").toStdString();
  EXPECT_EQ(server.MessageCount(), mails + 1);
}

// The target of the symbolic link Path, or "<no link>".
QByteArray LinkTarget(const QString& path) {
  char buf[4096];
  const ssize_t n = readlink(path.toUtf8().constData(), buf, sizeof buf);
  return n < 0 ? QByteArray("<no link>") : QByteArray(buf, int(n));
}

// Symbolic links stored in zip archives by other programs: with "Junctions"
// each comes back as a link to its target, made after every file, so that no
// later entry writes through it; without, each is left out and named, and
// the run ends with a warning. Never a file that holds the link's text.
TEST_F(RestoreStart, LinksInOtherProgramsZipArchivesComeBackAsLinksOrAreNamed) {
  const QString tree = home.file("tree"), outside = home.file("outside"), zips = home.file("zips");
  home.write("tree/target.txt", "the target\n");
  home.write("outside/keep.txt", "outside\n");
  ASSERT_EQ(RunShell("mkdir -p '" + zips + "/per' && cd '" + tree + "' && ln -s target.txt link && ln -s '" + outside +
                     "' out"),
            0);
  // Python's zipfile with the link bit of the Unix mode: "out" a link to a
  // folder outside, then a file below its name.
  const QString python = "import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                         "def link(name, target):\n"
                         "    i = zipfile.ZipInfo(name); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
                         "    z.writestr(i, target)\n"
                         "z.writestr('target.txt', 'the target\\n')\n"
                         "link('link', 'target.txt')\n"
                         "link('out', sys.argv[2])\n"
                         "z.writestr('out/evil.txt', 'evil')\n"
                         "z.close()\n";
  const struct {
    const char* name;
    QString make;
    QString archive;  // restored from
    int mode;
    bool below;  // an entry below a link's name
  } cases[] = {
      {"zip -y", "cd '" + tree + "' && zip -q -y '" + zips + "/infozip.zip' target.txt link out", zips + "/infozip.zip",
       rmSingleZip, false},
      {"bsdtar", "cd '" + tree + "' && bsdtar --format zip -cf '" + zips + "/bsdtar.zip' target.txt link out",
       zips + "/bsdtar.zip", rmSingleZip, false},
      {"7z", "cd '" + tree + "' && 7z a -snl '" + zips + "/7z.zip' target.txt link out >/dev/null", zips + "/7z.zip",
       rmSingleZip, false},
      {"bsdtar, per folder", "cd '" + tree + "' && bsdtar --format zip -cf '" + zips + "/per/set.zip' target.txt link out",
       zips + "/per/set.zip", rmZipPerDir, false},
      {"python", "python3 -c \"" + python + "\" '" + zips + "/python.zip' '" + outside + "'", zips + "/python.zip",
       rmSingleZip, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunShell(c.make), 0);
    for (const bool links : {true, false}) {
      SCOPED_TRACE(links);
      const QString target = home.file(QString("restored%1").arg(n++));
      const QString task = RestoreTask("r.rsj", c.archive, target, 0, c.mode, links);
      const int code = Restore("'" + task + "'");
      const QString log = Text("restore.log"), err = Text("err");
      EXPECT_EQ(ReadWholeFile(target + "/target.txt"), "the target\n") << log.toStdString();
      EXPECT_EQ(RunShell("cd '" + outside + "' && test \"$(ls -A)\" = keep.txt"), 0);
      if (links) {
        EXPECT_EQ(LinkTarget(target + "/link"), "target.txt") << log.toStdString();
        if (c.below) {
          // The file went into a real folder; the link, made last, found it there.
          EXPECT_EQ(code, 4) << err.toStdString();
          EXPECT_EQ(ReadWholeFile(target + "/out/evil.txt"), "evil");
          EXPECT_EQ(LinkTarget(target + "/out"), "<no link>");
          EXPECT_TRUE(log.contains("Error creating symbolic link: ")) << log.toStdString();
        } else {
          EXPECT_EQ(code, 0) << err.toStdString() << log.toStdString();
          EXPECT_EQ(LinkTarget(target + "/out"), outside.toUtf8());
          EXPECT_TRUE(err.contains("r.rsj: Status: OK (3 files restored)")) << err.toStdString();
        }
        continue;
      }
      EXPECT_EQ(code, 4) << err.toStdString();
      EXPECT_FALSE(QFileInfo::exists(target + "/link")) << log.toStdString();
      EXPECT_FALSE(QFileInfo(target + "/link").isSymLink());
      for (const char* name : {"link", "out"})
        EXPECT_EQ(log.count(QString("Link not restored, links are not allowed: \"%1\" (%2)").arg(name, c.archive)), 1)
            << log.toStdString();
      const QString files = c.below ? "2 files restored" : "1 file restored";
      EXPECT_TRUE(err.contains("r.rsj: Status: 2 warning(s) during restore (" + files + " - 2 warnings)"))
          << err.toStdString();
    }
  }
}

// A link "X" and the user's own file "X.vklink" beside it both come back
// from a restore that makes links, each under its name.
TEST_F(RestoreStart, ALinkAndTheUsersFileNamedAsItsDescriptionBothComeBack) {
  home.write("src/X.vklink", "the user's own notes\n");
  home.write("src/sub.vklink", "about sub\n");
  ASSERT_EQ(RunShell("cd '" + home.file("src") + "' && mkdir -p sub && ln -s a.txt X && ln -s sub sublink && "
                     "ln -s sublink sub.vklink.lnk"),
            0);
  for (const QString layout : {"DestMode=2\nCompress=0\n", "DestMode=2\nCompress=1\n", "DestMode=1\nCompress=0\n"}) {
    SCOPED_TRACE(layout.toStdString());
    RunShell("rm -rf '" + home.file("bk") + "' '" + home.file("back") + "'");
    Backup("IgnoreJunctions=0\n" + layout);
    const QString bk = layout.contains("DestMode=1") ? home.file("bk") + home.file("src") : home.file("bk");
    const QString task = RestoreTask("r.rsj", bk, home.file("back"), 0, rmFiles, true);
    ASSERT_EQ(Restore("'" + task + "'"), 0) << Text("err").toStdString() << Text("restore.log").toStdString();
    EXPECT_EQ(LinkTarget(home.file("back/X")), "a.txt");
    EXPECT_EQ(ReadWholeFile(home.file("back/X.vklink")), "the user's own notes\n") << Text("restore.log").toStdString();
    EXPECT_EQ(ReadWholeFile(home.file("back/sub.vklink")), "about sub\n");
    EXPECT_EQ(LinkTarget(home.file("back/sublink")), "sub");
    EXPECT_EQ(LinkTarget(home.file("back/sub.vklink.lnk")), "sublink");
    EXPECT_FALSE(Text("restore.log").contains("Older version not restored")) << Text("restore.log").toStdString();
    EXPECT_EQ(RunShell("diff -r --no-dereference '" + home.file("src") + "' '" + home.file("back") + "'"), 0)
        << Text("restore.log").toStdString();
  }
}

// A file that is no task file of its kind is refused alike by every tool,
// with the code of a task file that is not there and the reason.
TEST_F(RestoreStart, AFileThatIsNoTaskFileIsRefusedAlikeByEveryKind) {
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {
      {"empty", ""},
      {"text", "hello\n"},
      {"random bytes", RandomBytes(4096, 7)},
  };
  const struct {
    const char* kind;
    const char* ext;
  } kinds[] = {{"restore", "rsj"}, {"verify", "vfj"}, {"clean", "cuj"}};
  for (const auto& k : kinds) {
    for (const auto& f : files) {
      SCOPED_TRACE(std::string(k.kind) + ": " + f.name);
      const QString file = home.write(QString("no task %1.%2").arg(f.name, k.ext), f.bytes);
      EXPECT_EQ(RunVaultkeep(home, QString("-%1 -prompt:quiet '%2'").arg(k.kind, file)), 1) << Text("err").toStdString();
      EXPECT_TRUE(Text("err").contains("\"" + file + "\" is not a task file.")) << Text("err").toStdString();
    }
  }
  // Another kind's task file is no restore task either.
  Backup();
  const QString other = home.write("backup.rsj", ReadWholeFile(home.file("t.buj")));
  EXPECT_EQ(Restore("'" + other + "'"), 1) << Text("err").toStdString();
  EXPECT_TRUE(Text("err").contains("backup.rsj\" is not a task file.")) << Text("err").toStdString();
}

// A list runs until a task fails; a task file that is missing does not stop
// it, but its code outlives the later success.
TEST_F(RestoreStart, AListStopsAtAFailureAndGoesOnPastAMissingFile) {
  Backup();
  const QString bad = RestoreTask("bad.rsj", home.file("gone"), home.file("first"));
  const QString good = RestoreTask("good, two.rsj", home.file("bk"), home.file("second"));
  EXPECT_EQ(Restore("'" + bad + "' '" + good + "'"), 3) << Text("err").toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.file("second")));

  EXPECT_EQ(Restore("'" + home.file("missing.rsj") + "' '" + good + "'"), 1) << Text("err").toStdString();
  EXPECT_TRUE(SameTree("src", "second")) << Text("err").toStdString();
  EXPECT_TRUE(Text("err").contains("missing.rsj\" not found!")) << Text("err").toStdString();
  EXPECT_TRUE(Text("err").contains("good, two.rsj: ")) << Text("err").toStdString();
}

}  // namespace

namespace {

// The lists of the three kinds in process, each kind's run replaced by one
// that notes its task file and answers as the test says.
class ToolTaskLists : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    form.Prompts = &prompter;
    form.Main = &main;
    SetEventLogSink([this](const QString& ident, int, const QString& message) { events << ident + ": " + message; });
  }
  void TearDown() override {
    SetEventLogSink({});
    EventSourceRegistered = savedRegistered;
    StartApp = 0;
  }
  // Every kind's runs answer Answers in turn (brOK once they are used up)
  // with exit code 0 for brOK, else 3.
  void Answer(QList<TBuResult> answers) {
    for (TTaskKind kind : {tkRestore, tkVerify, tkCleanup})
      tools.Ops(kind).Start = [this, answers](const QString& file, int, int, TInteraction) mutable {
        ran << ExtractFileName(file);
        const TBuResult result = answers.isEmpty() ? brOK : answers.takeFirst();
        form.SetExitCode(result == brOK ? 0 : 3);
        return result;
      };
  }

  TTempDir tmp;
  TProgramFolders folders{tmp.path()};
  TVkSettings prefs = FactorySettings();
  THeadlessPrompter prompter{{}, nullptr};
  THeadlessMainServices main;
  TBackupForm form{prefs};
  TToolTasks tools{form, QString()};
  QStringList ran, events;
  bool savedRegistered = EventSourceRegistered;
};

// Names are cut at commas outside double quotes, relative to the task
// folder, with the kind's extension; a failure ends the list.
TEST_F(ToolTaskLists, ItemsAreCutAtCommasAndAFailureEndsTheList) {
  for (TTaskKind kind : {tkRestore, tkVerify, tkCleanup}) {
    SCOPED_TRACE(kind);
    const QString ext = QString::fromLatin1(TaskKindInfo(kind).Extension);
    for (const QString name : {"one.", "two, with comma.", "three."}) tmp.write(name + ext, "x");
    ran.clear();
    Answer({brOK, brError});
    EXPECT_EQ(tools.RunTasks(kind, "one,  \"two, with comma\", three", 0, iaQuiet), brError);
    EXPECT_EQ(ran, QStringList({"one." + ext, "two, with comma." + ext}));
    EXPECT_EQ(form.ExitCode, 3);
  }
}

// A missing file: exit code 1 that a later success does not hide, a line
// in the program's log, and an event-log entry when nobody watches (quiet,
// or started by another program), else an error message.
TEST_F(ToolTaskLists, AMissingFileIsCountedAndSaidAndTheListGoesOn) {
  EventSourceRegistered = true;
  tmp.write("there.cuj", "x");
  const struct {
    TInteraction ia;
    int startApp;
    bool event;
  } cases[] = {{iaQuiet, 0, true}, {iaQuietError, 0, true}, {iaDelay, 1, true}, {iaDelay, 0, false}, {iaPrompt, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ia << " " << c.startApp);
    StartApp = c.startApp;
    ran.clear();
    events.clear();
    const int asked = int(prompter.Asked().size());
    Answer({});
    EXPECT_EQ(tools.RunCleanupTasks("gone, there", 0, c.ia), brOK);
    EXPECT_EQ(ran, QStringList{"there.cuj"});
    EXPECT_EQ(form.ExitCode, ecTaskNotFound);
    const QString path = tmp.file("gone.cuj");
    EXPECT_EQ(events, c.event ? QStringList{"Vaultkeep: " + path} : QStringList());
    EXPECT_EQ(prompter.Asked().mid(asked),
              c.event ? QStringList() : QStringList{"error | File\r\n\"" + path + "\"\r\nnot found!"});
  }
  const QString log = QString::fromUtf8(ReadWholeFile(DefaultLogFile));
  EXPECT_TRUE(log.contains("Cleanup task: gone.cuj")) << log.toStdString();
  EXPECT_TRUE(log.contains(" - File not found: " + tmp.file("gone.cuj"))) << log.toStdString();
  // A list of missing files only answers brOK.
  EXPECT_EQ(tools.RunVerifyTasks("a, b", 0, iaQuiet), brOK);
  EXPECT_EQ(form.ExitCode, ecTaskNotFound);
}

}  // namespace
