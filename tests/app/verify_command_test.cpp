// Verify task files run by the program from the command line without a
// display: "-verify LIST" over a backup the program made itself.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

#include "app/run_vaultkeep.h"
#include "program/vk_settings.h"
#include "support/random_bytes.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "task/mail_data.h"
#include "task/task_test_files.h"
#include "tools/verify_start.h"
#include "tools/verify_task.h"

namespace {

// Backs up a small source tree with the program itself, then runs verify tasks over the result and
// judges them by exit status and logged text. SetUp leaves the path of the backup task in buj.
// VerifyTask reads buj to pre-set a verify task and save it, Verify runs that file, and Text
// fetches what the run wrote. A test that needs another backup must therefore reassign buj before
// it calls VerifyTask.
class VerifyStart : public ::testing::Test {
 protected:
  void SetUp() override {
    home.write("src/a.txt", "hello");
    home.write("src/sub/b.bin", QByteArray(70000, 'b'));
    // The smallest of the three files, two folders down. The tests count on exactly three files
    // here, and the changed-byte test alters the stored copy of this one.
    home.write("src/sub/deeper/c.txt", "c");
    buj = WriteTaskText(home, "t.buj",
                        "[Global]\nDestination=" + home.file("bk") + "\nLogName=" + home.file("backup.log") +
                            "\nLogFile=2\nDestMode=2\nCompress=1\nDirCount=1\n[Dir000]\nSource=" + home.file("src") +
                            "\nBackupMode=1\n");
    // A failed backup ends the test here, so later failures concern verifying only.
    ASSERT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'"), 0) << Text("err").toStdString();
  }
  // A verify task file pre-set from the backup task, logging into
  // "verify.log"; Change alters it before it is saved.
  QString VerifyTask(const QString& name, const std::function<void(TVerifyTask&)>& change = {}) {
    TVerifyTask task(prefs);
    PresetVerifyTask(task, buj);
    task.ProtMode = 2;
    task.TaskLogName = home.file("verify.log");
    // Change runs after the pre-set and the log settings, so it can override any of them. An empty
    // function is skipped, because calling it would throw.
    if (change) change(task);
    const QString file = home.file(name);
    EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
    return file;
  }
  // Returns the exit status: in these tests 0 for a verified backup, 4 for errors in the files, 3
  // for a missing location and 6 for a task without a location.
  int Verify(const QString& task) { return RunVaultkeep(home, "-verify -prompt:quiet '" + task + "'"); }
  QString Text(const QString& name) const { return QString::fromUtf8(ReadWholeFile(home.file(name))); }

  TTempDir home;
  QString buj;
  TVkSettings prefs = FactorySettings();
};

TEST_F(VerifyStart, TheProgramsBackupVerifiesAndAChangedByteIsFound) {
  const QString task = VerifyTask("v.vfj");
  // The untouched backup has to pass first, so that the error found later can only come from the
  // changed byte.
  ASSERT_EQ(Verify(task), 0) << Text("err").toStdString() << Text("verify.log").toStdString();
  EXPECT_TRUE(Text("verify.log").contains("Status: OK (3 files verified)")) << Text("verify.log").toStdString();
  EXPECT_TRUE(Text("err").contains("v.vfj: Status: OK (3 files verified) - Log: ")) << Text("err").toStdString();

  // One byte of the stored copy (gzip: the name in its header stays).
  QByteArray bytes = ReadWholeFile(home.file("bk/sub/deeper/c.txt.gz"));
  ASSERT_GT(bytes.size(), 20);
  // A gzip file ends with 8 bytes of checksum and length, so size - 9 is the last byte of the
  // compressed data. Flipping one bit keeps the file's size.
  bytes[bytes.size() - 9] = char(bytes[bytes.size() - 9] ^ 0x01);
  home.write("bk/sub/deeper/c.txt.gz", bytes);
  EXPECT_EQ(Verify(task), 4) << Text("err").toStdString();
  EXPECT_TRUE(Text("err").contains("v.vfj: Status: 1 error during verification (3 files verified - 1 error) - Log: "))
      << Text("err").toStdString();
  EXPECT_TRUE(Text("verify.log").contains("Reference file: " + home.file("src/sub/deeper/c.txt")))
      << Text("verify.log").toStdString();
}

// A split archive without its first part: the part is named once, as one
// error; what lies in the other parts is still verified.
TEST_F(VerifyStart, ASplitArchiveWithoutItsFirstPartNamesThePartOnce) {
  // 40 files of 4000 random bytes make 160000 bytes that do not shrink. At 65536 bytes a part that
  // takes at least three parts, so both .z01 and .z02 exist. With the three files of SetUp the
  // archive holds 43.
  for (int i = 0; i < 40; ++i) home.write(QString("src/many/f%1.bin").arg(i), RandomBytes(4000, i));
  buj = WriteTaskText(home, "split.buj",
                      "[Global]\nDestination=" + home.file("split") + "\nLogName=" + home.file("backup.log") +
                          "\nLogFile=2\nDestMode=5\nCompress=1\nZipSize=65536\nDirCount=1\n[Dir000]\nSource=" +
                          home.file("src") + "\nBackupMode=1\n");
  ASSERT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'"), 0) << Text("backup.log").toStdString();
  const QString part = home.file("split/src.z01");
  ASSERT_TRUE(QFileInfo::exists(part));
  ASSERT_TRUE(QFileInfo::exists(home.file("split/src.z02")));
  const QString task = VerifyTask("split.vfj");
  ASSERT_EQ(Verify(task), 0) << Text("err").toStdString() << Text("verify.log").toStdString();
  ASSERT_TRUE(Text("verify.log").contains("Status: OK (43 files verified)")) << Text("verify.log").toStdString();

  ASSERT_TRUE(QFile::remove(part));
  // The log of the good run also has "Verified:" lines. Without it, what is matched below must
  // come from the second run.
  QFile::remove(home.file("verify.log"));
  EXPECT_EQ(Verify(task), 4) << Text("err").toStdString();
  const QString log = Text("verify.log");
  EXPECT_EQ(log.count("  *** Part of the split zip archive missing: \"" + part + "\""), 1) << log.toStdString();
  // The entries that begin in the missing part are no errors of their own.
  EXPECT_EQ(log.count("  *** "), 1) << log.toStdString();
  EXPECT_TRUE(log.contains(QRegularExpression("Verified: many/f\\d+\\.bin"))) << log.toStdString();
  // The number of verified files is left open, since it depends on how many entries begin in the
  // removed part.
  EXPECT_TRUE(Text("err").contains(QRegularExpression("split.vfj: Status: 1 error during verification \\(\\d+ files verified - 1 error\\)")))
      << Text("err").toStdString();
}

TEST_F(VerifyStart, AMissingLocationFailsWithItsLogLineAndAMail) {
  TSmtpTestServer::TOptions options;
  options.Out = home.file("mail");
  QDir().mkpath(options.Out);
  // The server starts before the task is saved, because the task file needs its port.
  TSmtpTestServer server(options);
  const QString task = VerifyTask("v.vfj", [&](TVerifyTask& t) {
    t.Source = home.file("gone");
    t.MailMode = mmError;
    InitMailData(t.MailData);
    t.MailData.SMTP = "127.0.0.1";
    t.MailData.Port = server.Port();
    t.MailData.Sender = "backup@example.org";
    t.MailData.Recipients = "admin@example.org";
  });
  EXPECT_EQ(Verify(task), 3) << Text("err").toStdString();
  const QString line = "  *** Could not find directory: \"" + home.file("gone") + "\" (S)";
  EXPECT_TRUE(Text("verify.log").contains(line)) << Text("verify.log").toStdString();
  // Verify returns only when the program has ended, so the mail can be counted without waiting.
  ASSERT_EQ(server.MessageCount(), 1);
  const QString mail = QString::fromUtf8(ReadWholeFile(server.MessageFile(1)));
  EXPECT_TRUE(mail.contains("Verified on ")) << mail.toStdString();
  EXPECT_TRUE(mail.contains("(S)")) << mail.toStdString();
}

TEST_F(VerifyStart, AnEmptyLocationIsAnInvalidTask) {
  // A cleared location is told apart from one that does not exist: status 6 instead of 3, with a
  // message of its own.
  const QString task = VerifyTask("v.vfj", [](TVerifyTask& t) { t.Source.clear(); });
  EXPECT_EQ(Verify(task), 6) << Text("err").toStdString();
  EXPECT_TRUE(Text("verify.log").contains("  *** Please specify the directory to be verified!"))
      << Text("verify.log").toStdString();
}

}  // namespace
