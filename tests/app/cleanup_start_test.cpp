// Clean-up task files run by the program from the command line without a
// display: what goes, the exit code, the log and the failure mail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QString>
#include <ctime>

#include "app/run_vaultkeep.h"
#include "support/mail_parse.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

class CleanupStart : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(home.file("bk"))); }

  // A file of the backup folder, Days old.
  void Make(const QString& name, int days) {
    const QString path = home.write("bk/" + name, "data");
    const time_t t = ::time(nullptr) - time_t(days) * 86400;
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  }
  // Files below the backup folder, sorted.
  QStringList Left() const {
    QStringList out;
    QDirIterator it(home.file("bk"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next().mid(home.file("bk").size() + 1);
    out.sort();
    return out;
  }
  // A task file deleting the files older than 30 days of Dir, its log in
  // the home, with the extra lines Extra of its section.
  QString Task(const QString& name, const QString& dir, const QString& extra = QString(),
               const QString& sections = QString()) {
    return WriteTaskText(home, name,
                         "[Cleanup]\nDirectory=" + dir + "\nMode=1\nTimeCount=30\nSubject=0\nLogFile=2\nLogName=" +
                             home.file("clean.log") + "\n" + extra + sections);
  }
  QString Text(const QString& name) const { return QString::fromUtf8(ReadWholeFile(home.file(name))); }

  TTempDir home;
};

TEST_F(CleanupStart, ATaskFileDeletesTheOldFilesAndEndsWithZero) {
  Make("old.txt", 40);
  Make("sub/old.txt", 45);
  Make("new.txt", 2);
  const QString task = Task("T.cuj", home.file("bk"));
  EXPECT_EQ(RunVaultkeep(home, "-clean -prompt:quiet '" + task + "'"), 0) << Text("err").toStdString();
  EXPECT_EQ(Left(), QStringList({"new.txt"}));
  EXPECT_FALSE(QFileInfo::exists(home.file("bk/sub")));
  const QString log = Text("clean.log");
  EXPECT_TRUE(log.contains("Clean up backup directory")) << log.toStdString();
  EXPECT_TRUE(log.contains("  Status: OK (2 files deleted)")) << log.toStdString();
  // The terminal's line after the run.
  EXPECT_TRUE(Text("err").contains("T.cuj: Status: OK (2 files deleted) - Log: ")) << Text("err").toStdString();

  // In a list a missing task file is reported and the next one runs.
  Make("old.txt", 40);
  EXPECT_EQ(RunVaultkeep(home, "-clean -prompt:quiet missing '" + task + "'"), 1) << Text("err").toStdString();
  EXPECT_EQ(Left(), QStringList({"new.txt"}));
  EXPECT_TRUE(Text("err").contains("missing.cuj")) << Text("err").toStdString();
}

TEST_F(CleanupStart, AMissingFolderEndsWithThreeAndAFailureMail) {
  ASSERT_TRUE(QDir().mkpath(home.file("mail")));
  TSmtpTestServer::TOptions options;
  options.Out = home.file("mail");
  TSmtpTestServer server(options);
  const QString mail = QString("[Mail]\nSMTP=127.0.0.1\nPort=%1\nSender=Reports\nReplyTo=backup@example.org\n"
                               "Recipients=admin@example.org\n")
                           .arg(server.Port());
  const QString missing = home.file("gone");
  const QString task = Task("T.cuj", missing, "SendMail=2\n", mail);
  EXPECT_EQ(RunVaultkeep(home, "-clean -prompt:quiet '" + task + "'"), 3) << Text("err").toStdString();
  const QString reason = "*** Could not find directory: \"" + missing + "\"";
  EXPECT_TRUE(Text("clean.log").contains(reason)) << Text("clean.log").toStdString();
  EXPECT_TRUE(Text("err").contains("T.cuj: " + reason.mid(4))) << Text("err").toStdString();
  ASSERT_EQ(server.MessageCount(), 1) << Text("clean.log").toStdString();
  const QJsonObject m = ParseMailFile(server.MessageFile(1));
  EXPECT_TRUE(MailHeader(m, "Subject").contains("Cleanup on ")) << MailHeader(m, "Subject").toStdString();
  EXPECT_TRUE(QString::fromUtf8(MailPayload(m["root"].toObject())).contains(reason));
}

// A free-space amount that is no size must not decide what goes.
TEST_F(CleanupStart, AFreeSpaceAmountThatIsNoSizeEndsWithSixAndDeletesNothing) {
  Make("old.txt", 40);
  for (const char* size : {"lots", "0", "-5"}) {
    SCOPED_TRACE(size);
    const QString task = Task("T.cuj", home.file("bk"), QString("FreeSpace=1\nSpaceSize=%1\n").arg(size));
    EXPECT_EQ(RunVaultkeep(home, "-clean -prompt:quiet '" + task + "'"), 6) << Text("err").toStdString();
    EXPECT_EQ(Left(), QStringList({"old.txt"}));
    EXPECT_TRUE(Text("clean.log").contains("*** Invalid task configuration")) << Text("clean.log").toStdString();
  }
}

}  // namespace
