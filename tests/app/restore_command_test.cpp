// Restore task files run by the program from the command line without a
// display: "-restore LIST" over backups the program made itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include "app/headless_views.h"
#include "app/main_state.h"
#include "app/run_vaultkeep.h"
#include "app/tool_tasks.h"
#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "program/vk_settings.h"
#include "support/core_app.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "task/mail_data.h"
#include "task/task_test_files.h"
#include "tools/restore_task.h"

namespace {

class RestoreStart : public ::testing::Test {
 protected:
  // Backs up "src" into "bk" with the program.
  void Backup() {
    home.write("src/a.txt", "hello");
    home.write("src/sub/b.bin", QByteArray(70000, 'b'));
    home.write("src/sub/deeper/c.txt", "c");
    const QString buj = WriteTaskText(home, "t.buj",
                                      "[Global]\nDestination=" + home.file("bk") + "\nLogName=" + home.file("backup.log") +
                                          "\nLogFile=2\nDestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" +
                                          home.file("src") + "\nBackupMode=1\n");
    ASSERT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'"), 0) << Text("err").toStdString();
  }
  // A task file written by the restore task: the backup at Source restored
  // into Dest, overwriting everything, logging into "restore.log", failures
  // mailed to Port when not 0.
  QString RestoreTask(const QString& name, const QString& source, const QString& dest, int port = 0) {
    TRestoreTask task(prefs);
    task.Source = source;
    task.Dest = dest;
    task.Origin = false;
    task.RestoreMode = rmFiles;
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
  // The terminal's line names the task and its log.
  EXPECT_TRUE(Text("err").contains("r.rsj: ")) << Text("err").toStdString();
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

// A restore task file that a second start hands over opens in its window
// once the second start has its answer; other task files stay with the
// backup page.
TEST_F(RestoreStart, AHandedOverRestoreTaskFileOpensInItsWindow) {
  EnsureCoreApplication();
  TMainState state;
  TBackupForm form(prefs);
  THeadlessPrompter prompter({}, nullptr);
  form.Prompts = &prompter;
  form.Main = &state;
  TToolTasks tools(form, QString());
  QStringList edited;
  tools.Ops(tkRestore).Edit = [&edited](const QString& file) {
    edited << file;
    return file;
  };
  state.Tools = &tools;
  const QString task = RestoreTask("handed.rsj", home.file("bk"), home.file("back"));
  EXPECT_EQ(state.OpenForwardedTask(false, task), QString());
  EXPECT_TRUE(edited.isEmpty());
  for (int i = 0; i < 100 && edited.isEmpty(); ++i) QCoreApplication::processEvents();
  EXPECT_EQ(edited, QStringList{task});
  EXPECT_EQ(tools.Current[tkRestore], task);
  EXPECT_TRUE(state.CurrentTask.isEmpty());
  // A backup task file is the backup page's current task.
  EXPECT_EQ(state.OpenForwardedTask(true, home.file("t.buj")), QString());
  EXPECT_EQ(state.CurrentTask, home.file("t.buj"));
  EXPECT_EQ(edited.size(), 1);
}

}  // namespace
