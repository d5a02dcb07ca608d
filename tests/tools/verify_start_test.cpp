// New verify tasks pre-set from backup task files, and the unattended start
// of a verify task file: what it runs, and what it reports when it cannot.
#include "tools/verify_start.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/known_folders.h"
#include "run/drive_ids.h"
#include "support/mail_parse.h"
#include "support/ftp_server.h"
#include "support/smtp_server.h"
#include "tools/restore_backup_fixture.h"
#include "tools/verify_task.h"

namespace {

// The tests hand PresetVerifyTask the path of a backup task file and read the outcome off the
// TVerifyTask. Neither a backup nor a verification runs here, so the paths under "/bk" and "/srv"
// are compared as text and need not exist.
class VerifyNewTask : public TRestoreBackupFixture {};

// The pre-sets by the backup's layout: source "/srv/docs/" backed up to "/bk".
TEST_F(VerifyNewTask, PresetsFollowTheBackupLayout) {
  // What one DestMode value should produce. An empty reference in a case with origin set is no
  // expectation: Dest is compared only when origin is false.
  struct Case {
    int layout;
    QString location;
    int mode;
    bool origin;
    QString reference;
    QString zipBase;
  };
  // With the source "/srv/docs/", layout 3 expects the parent "/srv" as reference, so that paths
  // below "/bk" and below the reference both begin with "docs". In layouts 4, 6 and 7 the %date%
  // of the archive name becomes "*", which lets the location match archives of other days.
  const Case cases[] = {
      {0, "/bk", vmFiles, true, "", ""},
      {1, "/bk/srv/docs/", vmFiles, false, "/srv/docs/", ""},
      {2, "/bk", vmFiles, false, "/srv/docs/", ""},
      {3, "/bk", vmFiles, false, "/srv", ""},
      {4, "/bk/VK-Zip-*.zip", vmSingleZip, false, "/", ""},
      {5, "/bk/docs-x.zip", vmSingleZip, false, "/srv/docs/", ""},
      {6, "/bk/DrvR/srv/docs/VK-Zip-*.zip", vmZipPerDir, true, "", "/bk"},
      {7, "/bk/srv/docs/VK-Zip-*.zip", vmZipPerDir, false, "/srv/docs/", "/bk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    // Layout 5 takes ZipName as an ending for the folder's name: "-x" and the source folder "docs"
    // give "docs-x.zip". The other archive layouts use ZipName as the whole name.
    WriteTaskText(tmp, "b.buj",
                  "[Global]\nDestination=/bk\nDestMode=" + QString::number(c.layout) +
                      (c.layout == 5 ? "\nZipName=-x" : "\nZipName=VK-Zip-%date%") +
                      "\nDriveId=Drv?\nCompress=1\nBakFiles=1\n[Dir000]\nSource=/srv/docs/\n"
                      "[User]\nUsername=someone\n");
    TVerifyTask task(prefs);
    // These values differ from what the pre-set should leave, so the checks of AgeMode and Filter
    // below see a real reset and not an untouched default.
    task.Dest = "/earlier";
    task.AgeMode = 3;
    task.Filter.Mode = fmInclude;
    PresetVerifyTask(task, tmp.file("b.buj"));
    EXPECT_EQ(task.BuJobName, tmp.file("b.buj"));
    EXPECT_FALSE(task.UseFtp);
    EXPECT_EQ(task.Source, c.location);
    EXPECT_EQ(task.SourceHistory.value(0), c.location);
    EXPECT_EQ(task.VerifyMode, c.mode);
    EXPECT_EQ(task.Origin, c.origin);
    if (!c.origin) {
      EXPECT_EQ(task.Dest, c.reference);
    }
    EXPECT_EQ(task.ZipBase, c.zipBase);
    EXPECT_EQ(task.DriveId, "Drv?");
    // Follows Compress=1 in the backup task; the next test has Compress=0 and expects false.
    EXPECT_TRUE(task.UnCompress);
    EXPECT_EQ(task.AgeMode, 0);
    EXPECT_EQ(task.Filter, TToolFilter());
    EXPECT_EQ(task.Bak.Selection, ssDirs | ssFiles);
    EXPECT_EQ(task.UserAccount, "someone");
    // Taking settings from a backup task does not count as loading a verify task: the task stays
    // new.
    EXPECT_FALSE(task.LoadedTask);
    EXPECT_EQ(task.EditStatus(), esNew);
  }
}

TEST_F(VerifyNewTask, PlaceholdersCutTheLocationAndTheServerFolder) {
  // The location is cut at the folder holding the first placeholder, and everything after it goes
  // too: "/bk/%year%/daily" leaves "/bk/", without "daily".
  WriteTaskText(tmp, "b.buj",
                "[Global]\nDestination=/bk/%year%/daily\nDestMode=2\nDriveId=Vol\nCompress=0\n"
                "[Dir000]\nSource=/srv/docs/\n");
  TVerifyTask task(prefs);
  PresetVerifyTask(task, tmp.file("b.buj"));
  EXPECT_EQ(task.Source, "/bk/");
  // A DriveId without a question mark gets one appended; "Drv?" in the test above already had it
  // and stayed as it was.
  EXPECT_EQ(task.DriveId, "Vol?");
  EXPECT_FALSE(task.UnCompress);

  WriteTaskText(tmp, "f.buj",
                "[Global]\nFtpBackup=1\nDestMode=3\n[Dir000]\nSource=/srv/docs/\n"
                "[Ftp]\nHost=ftp.example.org\nSubDir=/up/%date%/b\nChangeNames=2\n");
  // The same task object is used again on purpose, so that what the second pre-set leaves alone
  // can be seen. For a server backup the cut folder goes to FtpPar.Directory and not to Source:
  // "/up/%date%/b" becomes "/up/".
  PresetVerifyTask(task, tmp.file("f.buj"));
  EXPECT_TRUE(task.UseFtp);
  EXPECT_EQ(task.FtpPar.Host, "ftp.example.org");
  EXPECT_EQ(task.FtpPar.Directory, "/up/");
  EXPECT_EQ(task.FtpPar.CaseMode, TTextChange::tcNone);
  EXPECT_EQ(task.VerifyMode, vmFiles);
  EXPECT_FALSE(task.Origin);
  EXPECT_EQ(task.Dest, "/srv");
  EXPECT_EQ(task.Source, "/bk/");  // the local location stays as it was
}

TEST_F(VerifyNewTask, MissingBackupTaskGivesLayoutZeroAndTheDocumentsFolder) {
  TVerifyTask task(prefs);
  // Filled with leftovers that must not survive, because the pre-set has no backup task to take
  // replacements from.
  task.UseFtp = true;
  task.UserAccount = "someone";
  task.VerifyMode = vmSingleZip;
  PresetVerifyTask(task, tmp.file("missing.buj"));
  EXPECT_TRUE(task.BuJobName.isEmpty());
  // One that exists but cannot be read (reading fails at once) gives the same.
  task.UseFtp = true;
  // On Linux this file opens, but a read from its start hits an unmapped address and fails. That
  // makes it a test of a failing read, where the missing file above tests a failing open.
  PresetVerifyTask(task, "/proc/self/mem");
  EXPECT_TRUE(task.BuJobName.isEmpty());
  EXPECT_EQ(task.VerifyMode, vmFiles);
  EXPECT_FALSE(task.UseFtp);
  EXPECT_FALSE(task.Origin);
  EXPECT_EQ(task.Dest, GetDocumentsDir());
  EXPECT_FALSE(task.UnCompress);
  EXPECT_TRUE(task.UserAccount.isEmpty());
  EXPECT_EQ(task.EditStatus(), esNew);
}

// The unattended start of verify task files.
class VerifyStart : public TRestoreBackupFixture {
 protected:
  // Saves Task as "T.vfj" with its log in the test folder.
  QString Save(TVerifyTask& task) {
    // Start removes and reads a log of this same name, so the two have to agree. The caller's task
    // is changed as well, not a copy.
    task.TaskLogName = tmp.file("verify.log");
    task.ProtMode = 2;
    // A later save replaces the file of an earlier one. The name also matters to tests that look
    // for "Verify task: T.vfj" in the log.
    const QString file = tmp.file("T.vfj");
    EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
    return file;
  }
  // Starts File; its log's lines in Log, the exit code in ExitCode.
  TBuResult Start(const QString& file, TInteraction mode = iaQuiet) {
    // Without this, lines of an earlier start in the same test could satisfy Logged.
    QFile::remove(tmp.file("verify.log"));
    TRunContext ctx(prefs);
    TQuietProgressView progress;
    TQuietMain main;
    // The context gets plain pointers to these locals, which therefore have to be declared outside
    // the call and outlive it.
    ctx.ProgressWindow = &progress;
    ctx.Prompts = &prompts;
    ctx.Main = &main;
    // A value no test expects, so a start that sets no exit code cannot pass for one that returned
    // 0.
    ctx.ExitCode = -1;
    // A new task, so that the settings a test made reach the run through the saved file and no
    // other way.
    TVerifyTask loaded(prefs);
    const TBuResult result = StartVerify(loaded, ctx, file, 2, 0, 0, mode);
    ExitCode = ctx.ExitCode;
    // Line ends and indentation are stripped, so tests can look for the bare text of a message.
    Log = QString::fromUtf8(ReadWholeFile(tmp.file("verify.log"))).remove(u'\r').split(u'\n', Qt::SkipEmptyParts);
    for (QString& l : Log) l = l.trimmed();
    return result;
  }
  // True when one single line contains the part; text that runs over two lines is not found.
  bool Logged(const QString& part) const {
    for (const QString& l : Log)
      if (l.contains(part)) return true;
    return false;
  }
  void MailOnErrors(TVerifyTask& task, uint16_t port) {
    // The general set-up comes first, so that the test's own values below are the ones that stay.
    InitMailData(task.MailData);
    task.MailData.SMTP = "127.0.0.1";
    task.MailData.Port = port;
    task.MailData.Sender = "Reports";
    task.MailData.Recipients = "admin@example.org";
    task.MailData.ZipMode = zmNo;
    task.MailMode = mmError;
  }

  // A member and not a local of Start, so a test can read the questions afterwards. They add up
  // over several starts within one test.
  THeadlessPrompter prompts{{}, nullptr};
  QStringList Log;
  int ExitCode = -1;
};

// Each layout the backup run writes verifies through the task pre-set from
// its backup task; the archives named by placeholders are found.
TEST_F(VerifyStart, EveryLayoutVerifiesThroughItsPreset) {
  MakeTree();
  // The position in this list equals the DestMode, and the counter below relies on that to name
  // the destinations.
  const QString extras[] = {
      "DestMode=0\nCompress=0\n",
      "DestMode=1\nCompress=1\n",
      "DestMode=2\nCompress=1\nCompressAsZip=1\n",
      "DestMode=3\nCompress=0\n",
      "DestMode=4\nCompress=1\nZipName=VK-Zip-%date%\n",
      "DestMode=5\nCompress=1\nZipName=-%year%\n",
      "DestMode=6\nCompress=1\nZipName=VK-Zip-%date%\n",
      "DestMode=7\nCompress=1\nZipName=VK-Zip-%date%\n",
  };
  int layout = 0;
  for (const QString& extra : extras) {
    SCOPED_TRACE(extra.toStdString());
    // Each layout gets a folder of its own, "bk0" to "bk7", so a pattern such as "VK-Zip-*.zip"
    // cannot pick up the archives of another layout.
    const QString dest = tmp.file(QString("bk%1").arg(layout++));
    // Stops the whole test, since there is nothing to verify after a failed backup.
    ASSERT_EQ(Backup(dest, extra), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
    TVerifyTask task(prefs);
    // The backup just made left its task as "t.buj"; the pre-set has to follow it, or it would
    // read the settings of the layout before.
    PresetVerifyTask(task, tmp.file("t.buj"));
    EXPECT_EQ(Start(Save(task)), brOK);
    EXPECT_EQ(ExitCode, 0) << Log.join("\n").toStdString();
    EXPECT_TRUE(Logged("Status: OK")) << Log.join("\n").toStdString();
    // Guards against a run that ends well because its location or pattern matched nothing.
    EXPECT_FALSE(Logged("No files verified")) << Log.join("\n").toStdString();
  }
}

// What keeps a run from starting: its message in the log (after the
// header of the start), the exit code, and no comparison.
TEST_F(VerifyStart, ARunThatCannotStartIsReported) {
  // Equal files on both sides make the unchanged task one that could run, so what stops a case is
  // its own change.
  tmp.write("bk/a.txt", "a");
  tmp.write("src/a.txt", "a");
  struct Case {
    const char* name;
    std::function<void(TVerifyTask&)> set;
    int exitCode;
    QString message;
  };
  // Exit code 3 stands for something that was named but could not be reached (folder, archive,
  // server), 6 for a path left empty. The "(S)" and "(D)" in the messages tell the location from
  // the reference.
  const Case cases[] = {
      {"missing location", [&](TVerifyTask& t) { t.Source = tmp.file("gone"); }, 3,
       "*** Could not find directory: \"" + tmp.file("gone") + "\" (S)"},
      {"missing reference", [&](TVerifyTask& t) { t.Dest = tmp.file("nosrc"); }, 3,
       "*** Could not find directory: \"" + tmp.file("nosrc") + "\" (D)"},
      {"missing archive",
       [&](TVerifyTask& t) {
         // The name has to end in ".zip": the task is read back from its file, and there the
         // single archive mode holds only for such a location.
         t.Source = tmp.file("bk/set.zip");
         t.SetVerifyMode(vmSingleZip);
       },
       3, "*** File \"" + tmp.file("bk/set.zip") + "\" not found!"},
      {"empty location", [](TVerifyTask& t) { t.Source.clear(); }, 6,
       "*** Please specify the directory to be verified!"},
      {"empty reference", [](TVerifyTask& t) { t.Dest.clear(); }, 6,
       "*** Please specify the directory used for verification!"},
      {"empty reference on a server",
       [](TVerifyTask& t) {
         // No server is started for this case, so getting 6 and not 3 means that the empty
         // reference is reported ahead of a failed connection.
         t.UseFtp = true;
         t.FtpPar.Host = "127.0.0.1";
         t.Dest.clear();
       },
       6, "*** Please specify the directory used for verification!"},
      {"no server", [](TVerifyTask& t) {
         t.UseFtp = true;
         t.FtpPar.Host = "127.0.0.1";
         t.FtpPar.Port = 1;  // nothing listens
         t.FtpPar.Username = "anonymous";
         t.FtpPar.Password = "guest@";
         // One attempt keeps the case from waiting through retries.
         t.FtpPar.ConnAttempts = 1;
       },
       3, "*** Connection to FTP server failed: ftp://127.0.0.1:1/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVerifyTask task(prefs);
    task.Source = tmp.file("bk");
    task.Origin = false;
    task.Dest = tmp.file("src");
    // Applied last, so that it overrides the working values above.
    c.set(task);
    EXPECT_EQ(Start(Save(task)), brError);
    EXPECT_EQ(ExitCode, c.exitCode);
    EXPECT_TRUE(Logged("Verify task: T.vfj")) << Log.join("\n").toStdString();
    EXPECT_TRUE(Logged(c.message)) << Log.join("\n").toStdString();
    EXPECT_FALSE(Logged("Status:")) << Log.join("\n").toStdString();
  }
}

// A verification changes nothing on the server: a folder that is not there
// is not made (and so not found empty), it fails the start.
TEST_F(VerifyStart, AMissingServerFolderIsNeitherMadeNorVerified) {
  // Creates the server's work folder by way of an empty file in it.
  tmp.write("work/.keep", "");
  tmp.write("anon/up/a.txt", "a");
  tmp.write("src/a.txt", "a");
  TVsftpdServer::TOptions o;
  // The server's "/up" is therefore "anon/up" on disk, which lets the test look at the folder
  // directly.
  o.Root = tmp.file("anon");
  o.WorkDir = tmp.file("work");
  TVsftpdServer server(o);
  TVerifyTask task(prefs);
  task.UseFtp = true;
  task.FtpPar.Host = "127.0.0.1";
  task.FtpPar.Port = server.Port();
  task.FtpPar.Username = "anonymous";
  task.FtpPar.Password = "guest@";
  task.FtpPar.Directory = "/up/gone";
  task.Origin = false;
  task.Dest = tmp.file("src");
  EXPECT_EQ(Start(Save(task)), brError);
  EXPECT_EQ(ExitCode, 3);
  EXPECT_TRUE(Logged(QString("*** Connection to FTP server failed: ftp://127.0.0.1:%1/up/gone").arg(server.Port())))
      << Log.join("\n").toStdString();
  // Looked up on disk and not through the server; the parent "anon/up" does exist, so only the
  // last folder is in question.
  EXPECT_FALSE(QFileInfo::exists(tmp.file("anon/up/gone")));

  // The counter-check: the same server, login and task with just the folder changed. It shows that
  // the failure above came from the folder, and the one equal file gives the count of 1.
  task.FtpPar.Directory = "/up";
  EXPECT_EQ(Start(Save(task)), brOK);
  EXPECT_EQ(ExitCode, 0) << Log.join("\n").toStdString();
  EXPECT_TRUE(Logged("Status: OK (1 file verified)")) << Log.join("\n").toStdString();
}

// The failure report: mailed, and shown to a user who is there.
TEST_F(VerifyStart, AFailureIsMailedAndShownWhenPrompting) {
  ASSERT_TRUE(QDir().mkpath(tmp.file("mail")));
  TSmtpTestServer::TOptions o;
  o.Out = tmp.file("mail");
  TSmtpTestServer server(o);
  TVerifyTask task(prefs);
  task.Source = tmp.file("gone");
  task.Origin = true;
  // Has to come before Save, because the start takes its mail settings from the file.
  MailOnErrors(task, server.Port());
  const QString file = Save(task);
  // Kept without the leading "*** ", which the mail has and the prompt need not have.
  const QString message = "Could not find directory: \"" + tmp.file("gone") + "\" (S)";

  EXPECT_EQ(Start(file, iaQuiet), brError);
  EXPECT_TRUE(prompts.Asked().isEmpty()) << prompts.Asked().join("\n").toStdString();
  // Stops here without a mail, as the lines below read message number 1.
  ASSERT_EQ(server.MessageCount(), 1) << Log.join("\n").toStdString();
  const QJsonObject m = ParseMailFile(server.MessageFile(1));
  EXPECT_TRUE(MailHeader(m, "Subject").startsWith("Vaultkeep: Verified on ")) << MailHeader(m, "Subject").toStdString();
  const QString body = QString::fromUtf8(MailPayload(m["root"].toObject()));
  EXPECT_TRUE(body.contains("*** " + message)) << body.toStdString();

  EXPECT_EQ(Start(file, iaPrompt), brError);
  // The quiet start asked nothing, so the single match comes from this second start.
  EXPECT_EQ(prompts.Asked().filter(message).size(), 1) << prompts.Asked().join("\n").toStdString();
}

}  // namespace
