// The report mail against aiosmtpd on 127.0.0.1: subject, headers, the log
// attached as text or zip (read back with Python and 7z), the send modes,
// recipient marks and a refused recipient in the log.
#include "run/report_mail.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonArray>
#include <QLocale>

#include "engine/core/prompter.h"
#include "foundation/date_time.h"
#include "foundation/program_identity.h"
#include "foundation/system_info.h"
#include "platform/posix_file.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/run_log.h"
#include "support/mail_parse.h"
#include "support/run_as.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "task/status_view.h"

namespace {

// Stands in for the status window and notes what the mail code asks of it. Good progress values
// are merely counted, while a value outside 0 to 100, or one sent while the window is closed, goes
// into calls. Comparing calls with the expected list therefore checks the progress values as well.
class TRecordingStatus : public StatusView {
 public:
  void ShowStatus(const QString& title, const QString& status, bool, int) override {
    calls << "show: " + title + " / " + status;
    visible = true;
  }
  void SetStatus(const QString&) override {}
  void SetInfo(const QString&) override {}
  void SetProgress(int percent) override {
    if (percent < 0 || percent > 100 || !visible) calls << "bad progress " + QString::number(percent);
    last = percent;
    ++progressCalls;
  }
  // Never asks for a stop, so the delivery runs to its end.
  bool Stopped() const override { return false; }
  void Close() override {
    calls << "close";
    visible = false;
  }
  QStringList calls;
  bool visible = false;
  int last = -1;
  int progressCalls = 0;
};

// The two times are fixed, 1:02:09 apart, so subjects and bodies can be compared word for word.
const TDateTime kStart = EncodeDateTime(2026, 3, 7, 9, 5, 0, 0);
const TDateTime kEnd = EncodeDateTime(2026, 3, 7, 10, 7, 9, 0);

class ReportMail : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown puts these back by index, so a new entry belongs at the end of both lists.
    savedGlobals_ = {IniDir, DefaultLogFile, WorkTempDir, DefaultTempDir, LogonUserName};
    logDir_ = tmp_.path() + "/logs/";
    prefs_.Directories.LogDir = logDir_;
    prefs_.LogSettings.MailLogPrefix = "VK";
    // Switches on the protocol file VkSmtp.log, which the first test looks for in the log folder.
    prefs_.OtherSettings.SMTPLog = true;
    IniDir = tmp_.path() + "/ini/";
    DefaultLogFile = logDir_ + "vaultkeep.log";
    WorkTempDir = tmp_.path() + "/temp/";
    DefaultTempDir = tmp_.path() + "/deftemp/";
    // This is the name that %username% in a recipient list turns into.
    LogonUserName = "alice";
    // Dates and numbers are formatted by locale; a fixed one keeps the texts the same on every
    // machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ProgramInfo.InternalName = "Vaultkeep";
    ProgramInfo.Version = "1.2.3.4";
    // Writing a file into it brings the folder into being, ready for the server to store its
    // messages there.
    tmp_.write("out/.keep", "");
  }
  void TearDown() override {
    IniDir = savedGlobals_[0];
    DefaultLogFile = savedGlobals_[1];
    WorkTempDir = savedGlobals_[2];
    DefaultTempDir = savedGlobals_[3];
    LogonUserName = savedGlobals_[4];
    QLocale::setDefault(QLocale::system());
    ProgramInfo = TFileVersionInfo();
  }

  TSmtpTestServer::TOptions Options() {
    TSmtpTestServer::TOptions o;
    o.Out = tmp_.file("out");
    return o;
  }

  TMailData Data(uint16_t port) {
    TMailData d;
    // The defaults come first, since the lines below change just the fields these tests depend on.
    InitMailData(d);
    d.SMTP = "127.0.0.1";
    d.Port = port;
    d.Sender = "Backup Reports";
    d.ReplyTo = "backup@example.org";
    d.Recipients = "admin@example.org";
    d.LogMode = mmAlways;
    d.ZipMode = zmNo;
    return d;
  }

  // A run's log (word Pm) with its mail copy and the body of the run.
  void StartRun(TRunLog& log, TReportMail& mail, int pm = 0x03) {
    log.SysVersion = [] { return QStringLiteral("Linux"); };
    // An ASSERT in a helper leaves the helper and not the test, so after a failure here the test
    // body still goes on.
    ASSERT_EQ(log.OpenLogFile(pm, "run.log", true), 0);
    // The copy is what gets attached; without it the tests on attachments would have nothing to
    // look at.
    ASSERT_TRUE(log.TempProt);
    log.InitLog("Data backup");
    log.BeginLog(kStart, "Daily");
    // This line goes to the log and not to the mail body. The tests search the attachment for it,
    // and its umlauts reveal a wrong character set.
    log.WriteToLog(1, "  ==> Copied \"Grüße.txt\"");
    // The body is collected apart from the log, with its own title and start line.
    mail.InitMail(mmAlways, kStart, "Data backup", "Daily");
    mail.AddToMail(mmAlways, "    => Docs: 2 files");
  }

  // Call it after CloseLogFile, when the last lines have reached the file.
  QString RunLogText() { return QString::fromUtf8(ReadWholeFile(logDir_ + "run.log")); }

  TTempDir tmp_;
  TVkSettings prefs_ = FactorySettings();
  QString logDir_;

 private:
  QStringList savedGlobals_;
};

}  // namespace

TEST_F(ReportMail, DefaultSubjectHeadersBodyAndTextLog) {
  TSmtpTestServer server(Options());
  TRunLog log(prefs_);
  TReportMail mail(log, prefs_);
  TRecordingStatus status;
  mail.StatusWindow = &status;
  mail.Caption = "Daily - Vaultkeep";
  StartRun(log, mail);
  // Noted before sending, because the attachment must bear the name of this copy.
  const QString copy = log.TempLogName;
  TMailData d = Data(server.Port());
  // One entry for each rule: a plain address, one switched off by *, one marked # for errors only,
  // an empty one between two commas, and one with a placeholder. In a run without errors the first
  // and the last remain.
  d.Recipients = "admin@example.org, *off@example.org, #errors@example.org,, %username%@example.org";
  mail.SendMail(mmAlways, d, kStart, kEnd, "/tasks/Daily.buj", "Backup on ", "  Status: OK", "  Status: OK",
                false, iaPrompt);

  // An ASSERT, because everything below reads message 1.
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_EQ(JsonStrings(server.Envelope(1)[QStringLiteral("rcpt_tos")]),
            QStringList({"admin@example.org", "alice@example.org"}));
  // The envelope carries the ReplyTo address; Sender is a display name and appears in the From
  // header alone.
  EXPECT_EQ(server.Envelope(1)[QStringLiteral("mail_from")].toString(), "backup@example.org");
  const QJsonObject m = ParseMailFile(server.MessageFile(1));
  // Data leaves the subject unset, so it is built from the program's name, the text given to
  // SendMail and the start time.
  EXPECT_EQ(MailHeader(m, "Subject"), "Vaultkeep: Backup on " + DateTimeToStr(kStart));
  EXPECT_EQ(MailHeader(m, "From"), "Backup Reports <backup@example.org>");
  EXPECT_EQ(MailHeader(m, "Sender"), "backup@example.org");
  EXPECT_EQ(MailHeader(m, "Reply-To"), "backup@example.org");
  EXPECT_EQ(MailHeader(m, "User-Agent"), ProgramNameVersion(3));
  EXPECT_TRUE(MailHeader(m, "User-Agent").contains("1.2.3"));
  // The header is absent in a mail about a run without errors; the next test sees it set to 2.
  EXPECT_EQ(MailHeader(m, "X-Priority"), "");

  const QJsonObject root = m[QStringLiteral("root")].toObject();
  ASSERT_EQ(MailPartCount(root), 2);
  const QString body = QString::fromUtf8(MailPayload(MailSubPart(root, 0)));
  // The log's "Copied" line is missing here on purpose: the body holds the lines from InitMail and
  // AddToMail and then the status, each ended by CR LF.
  EXPECT_EQ(body, "Vaultkeep" + BitnessText() + " (Version 1.2.3.4) - Data backup\r\n"
                  "  ==> Start: " + DateTimeToStr(kStart) + " - Daily\r\n"
                  "    => Docs: 2 files\r\n"
                  "  Status: OK\r\n");
  const QJsonObject att = MailSubPart(root, 1);
  EXPECT_EQ(JsonText(att, "type"), "text/plain");
  EXPECT_EQ(JsonText(att, "charset"), "utf-8");
  EXPECT_EQ(JsonText(att, "filename"), copy.mid(copy.lastIndexOf('/') + 1));
  const QString attached = QString::fromUtf8(MailPayload(att));
  EXPECT_TRUE(attached.contains("  ==> Copied \"Grüße.txt\"")) << attached.toStdString();

  // One show and one close, and no "bad progress" between them.
  EXPECT_EQ(status.calls, QStringList({"show: Daily - Vaultkeep / Sending mail", "close"}));
  EXPECT_GT(status.progressCalls, 0);
  EXPECT_EQ(status.last, 100);
  EXPECT_TRUE(ReadWholeFile(logDir_ + "VkSmtp.log").contains("RCPT")) << "protocol log";

  log.CloseLogFile();
  const QString text = RunLogText();
  EXPECT_TRUE(text.contains("  ==> Preparing mail delivery (Mode: 1 - SMTP: 127.0.0.1:" +
                            QString::number(server.Port()) + " - Security: No) with attached log\r\n"))
      << text.toStdString();
  // The switched-off recipient and the one for errors only are not named, since they got nothing.
  EXPECT_TRUE(text.contains("  ==> Mail notifications were sent to: admin@example.org,alice@example.org\r\n"));
}

TEST_F(ReportMail, ZippedLogOnErrorWithSubjectPattern) {
  // The third case asks for encryption but gives no key; the result must be an ordinary zip that
  // opens without a password.
  struct Case {
    const char* name;
    TZipMode zip;
    const char* key;
  } cases[] = {
      {"zip", zmYes, ""},
      {"encrypted zip", zmEncrypt, "s3cret key"},
      {"encrypted without key", zmEncrypt, ""},
  };
  // Counts the messages over all cases, because the server is shared while log and mail are new in
  // each round.
  int n = 0;
  TSmtpTestServer server(Options());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRunLog log(prefs_);
    TReportMail mail(log, prefs_);
    StartRun(log, mail);
    const QString copy = log.TempLogName;
    // Cuts the four characters ".log" and adds ".zip", so the zip lies beside the copy under the
    // same name.
    const QString zip = copy.left(copy.size() - 4) + ".zip";
    TMailData d = Data(server.Port());
    // The reverse of the test before: this run had an error, so the # entry gets the mail, and the
    // * entry stays off even now.
    d.Recipients = "#errors@example.org, *off@example.org";
    d.Subject = "%TaskName% %status% on %computer%";
    d.LogMode = mmError;
    d.ZipMode = c.zip;
    d.CryptKey = c.key;
    // The status text for %status% is the last one, "1 error during backup"; the empty text before
    // it does not reach the subject. The true after it marks the run as one with errors.
    mail.SendMail(mmError, d, kStart, kEnd, "/tasks/Daily.buj", "Backup on ", "", "1 error during backup", true,
                  iaQuiet);
    // The macro evaluates its arguments once, so n goes up by one per case.
    ASSERT_EQ(server.MessageCount(), ++n);
    EXPECT_EQ(JsonStrings(server.Envelope(n)[QStringLiteral("rcpt_tos")]), QStringList({"errors@example.org"}));
    const QJsonObject m = ParseMailFile(server.MessageFile(n));
    EXPECT_EQ(MailHeader(m, "Subject"), "Daily 1 error during backup on " + GetMachineName());
    EXPECT_EQ(MailHeader(m, "X-Priority"), "2");
    const QJsonObject root = m[QStringLiteral("root")].toObject();
    ASSERT_EQ(MailPartCount(root), 2);
    const QJsonObject att = MailSubPart(root, 1);
    EXPECT_EQ(JsonText(att, "type"), "application/zip");
    EXPECT_EQ(JsonText(att, "filename"), zip.mid(zip.lastIndexOf('/') + 1));
    EXPECT_FALSE(FileExists(zip)) << "the temporary zip is deleted";

    const QString received = tmp_.write(QStringLiteral("received-%1.zip").arg(n), MailPayload(att));
    // The entry bears the bare file name of the copy, without its folders.
    const QString entry = copy.mid(copy.lastIndexOf('/') + 1);
    QByteArray out;
    // The key decides how the zip is opened, not the mode, so the case without a key takes this
    // branch too. The script prints the list of names ahead of the content, which does no harm to
    // the search below.
    if (QByteArray(c.key).isEmpty()) {
      ASSERT_EQ(RunShell("python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                         "print(z.namelist()); sys.stdout.buffer.write(z.read(sys.argv[2]))' '" +
                             received + "' '" + entry + "'",
                         &out),
                0);
    } else {
      // A wrong password has to fail, or success with the right one would say nothing about
      // encryption.
      EXPECT_NE(RunShell("7z x -so -p'wrong' '" + received + "' 2>/dev/null", &out), 0);
      // The failed attempt may have left output behind, which must not count for the next one.
      out.clear();
      ASSERT_EQ(RunShell("7z x -so -p'" + QString(c.key) + "' '" + received + "'", &out), 0);
    }
    EXPECT_TRUE(QString::fromUtf8(out).contains("  ==> Copied \"Grüße.txt\"")) << out.toStdString();
    log.CloseLogFile();
    // The log says "zip" for the encrypted file as well.
    EXPECT_TRUE(RunLogText().contains("with attached log (zip)"));
  }
}

TEST_F(ReportMail, NothingSentWithoutErrorOrRecipients) {
  TSmtpTestServer server(Options());
  {
    // Only on errors, and the run had none: nothing is sent and nothing logged.
    TRunLog log(prefs_);
    TReportMail mail(log, prefs_);
    StartRun(log, mail);
    // The mode is mmError and the flag for errors is false, so SendMail has to return without
    // doing anything.
    mail.SendMail(mmError, Data(server.Port()), kStart, kEnd, "/tasks/Daily.buj", "Backup on ", "", "", false,
                  iaQuiet);
    // The copy exists, so the mail is missing because of the mode and not for want of a log to
    // attach.
    EXPECT_FALSE(log.TempLogName.isEmpty());
    log.CloseLogFile();
    const QString text = RunLogText();
    // Searches for the bare word in any case, which rules out a notice of any wording.
    EXPECT_FALSE(text.contains("mail", Qt::CaseInsensitive)) << text.toStdString();
  }
  {
    // Every recipient is switched off or wants errors only.
    TRunLog log(prefs_);
    TReportMail mail(log, prefs_);
    StartRun(log, mail);
    TMailData d = Data(server.Port());
    // Both entries drop out in a run without errors, which leaves an empty list. Unlike the wrong
    // mode above, this is reported in the log.
    d.Recipients = "*off@example.org,#errors@example.org";
    mail.SendMail(mmAlways, d, kStart, kEnd, "/tasks/Daily.buj", "Backup on ", "", "", false, iaQuiet);
    log.CloseLogFile();
    EXPECT_TRUE(RunLogText().contains(
        "  *** No recipients specified to receive a mail after backup without errors\r\n"));
  }
  // The server outlives both blocks, so these checks cover both runs.
  EXPECT_EQ(server.MessageCount(), 0);
  EXPECT_TRUE(server.Events().isEmpty());
}

TEST_F(ReportMail, RefusedRecipientIsLogged) {
  TSmtpTestServer::TOptions o = Options();
  // The server turns this one address away and accepts the others.
  o.Refuse = QStringList{"gone@example.org"};
  TSmtpTestServer server(o);
  TRunLog log(prefs_);
  TReportMail mail(log, prefs_);
  THeadlessPrompter prompts({}, nullptr);
  mail.Prompts = &prompts;
  StartRun(log, mail);
  TMailData d = Data(server.Port());
  d.Recipients = "a@example.org,gone@example.org,b@example.org";
  mail.SendMail(mmAlways, d, kStart, kEnd, "/tasks/Daily.buj", "Backup on ", "", "", false, true);

  // One refused address does not stop the delivery; the two others still get the message.
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_EQ(JsonStrings(server.Envelope(1)[QStringLiteral("rcpt_tos")]), QStringList({"a@example.org", "b@example.org"}));
  const QString failure = "Error during mail delivery (SMTP: 127.0.0.1:" + QString::number(server.Port()) + ")";
  // The prompter is asked once and gets the headline alone. Which address failed, and the server's
  // answer, stand in the log.
  EXPECT_EQ(prompts.Asked(), QStringList({"error | " + failure}));
  log.CloseLogFile();
  const QString text = RunLogText();
  EXPECT_TRUE(text.contains("  *** " + failure + "\r\n      - Could not deliver mail to gone@example.org! "
                            "(550 5.1.1 <gone@example.org>: Recipient address rejected)\r\n"))
      << text.toStdString();
  // The success line is left out although two recipients were reached, because the delivery as a
  // whole counts as failed.
  EXPECT_FALSE(text.contains("Mail notifications were sent"));
}

TEST_F(ReportMail, UnreachableServerIsLoggedNotRaised) {
  TRunLog log(prefs_);
  TReportMail mail(log, prefs_);
  // Uses the short level, 0x01, where the other tests run with 0x03.
  StartRun(log, mail, 0x01);
  TMailData d = Data(1);  // nothing listens on port 1
  // A failed report must not bring down the run that it reports on, so the error ends inside
  // SendMail.
  EXPECT_NO_THROW(mail.SendMail(mmAlways, d, kStart, kEnd, "/tasks/Daily.buj", "Backup on ", "", "", true, iaQuiet));
  log.CloseLogFile();
  const QString text = RunLogText();
  // The system's reason, also in a short log: nobody sees a failed report elsewhere.
  EXPECT_TRUE(text.contains("  *** Error during mail delivery (SMTP: 127.0.0.1:1)\r\n      - Socket error 111: Connection refused\r\n"))
      << text.toStdString();
  // The preparation line does appear at level 0x03, as the first test shows, but not in a short
  // log.
  EXPECT_FALSE(text.contains("Preparing mail delivery"));
}

TEST_F(ReportMail, ProgressOfAnEmptyMessage) {
  TRunLog log(prefs_);
  TReportMail mail(log, prefs_);
  TRecordingStatus status;
  mail.StatusWindow = &status;
  mail.MailStart(1000);
  mail.MailProgress(500);  // not shown: nothing to update
  EXPECT_EQ(status.progressCalls, 0);
  // Two flags are needed: the mail's own, which lets progress through, and the recorder's, without
  // which the call would be noted as bad.
  mail.StatusVisible = status.visible = true;
  mail.MailProgress(500);
  // 500 of the 1000 bytes announced to MailStart make 50 percent.
  EXPECT_EQ(status.last, 50);
  // A total of zero counts as complete and must not lead to a division by zero.
  mail.MailStart(0);
  mail.MailProgress(0);
  EXPECT_EQ(status.last, 100);
  // More bytes than announced stay at 100 percent.
  mail.MailProgress(7);
  EXPECT_EQ(status.last, 100);
  EXPECT_EQ(status.calls, QStringList());
}

TEST(MailSubject, Placeholders) {
  const QString computer = GetMachineName();
  // More than a day on purpose: the hours of %duration% run on past 24 instead of starting again
  // at 0.
  const TDateTime end = EncodeDateTime(2026, 3, 8, 11, 7, 9, 0);  // 26:02:09 after the start
  // The status goes in with its two leading spaces, which together with the one in the pattern
  // make the three in the first row. Start and end are shown without seconds.
  const struct {
    const char* pattern;
    QString expected;
  } rows[] = {
      {"%taskname% %status%", "Daily   Status: 2 errors"},
      {"%TASKNAME%/%Start%/%end%", "Daily/2026-03-07 09:05/2026-03-08 11:07"},
      {"%duration%", "26:02:09"},
      {"%computername%-%computer%", computer + "-" + computer},
      {"plain %unknown% 100%", "plain %unknown% 100%"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ExpandMailSubject(row.pattern, "/srv/tasks/Daily.buj", kStart, end, "  Status: 2 errors"), row.expected)
        << row.pattern;
  // The run had errors, so #c counts and loses its mark. Spaces around an address are cut, and
  // empty entries and a lone # vanish.
  EXPECT_EQ(ReportRecipients(" a@x.org ,*b@x.org,#c@x.org,,#", true, "u"), "a@x.org,c@x.org");
  EXPECT_EQ(ReportRecipients("#%USERNAME%@x.org", true, "bob"), "bob@x.org");
}

// The copy lies in a temporary folder another user can write: whatever she
// puts in place of it (or of the folder it lies in) after it was made, the
// mail holds the run's log, never the file her link leads to.
TEST_F(ReportMail, ACopySwappedInAnotherUsersTempFolderIsNeverMailed) {
  // Root is needed to act as another user with setpriv and to be able to read the folder she
  // cannot.
  ASSERT_EQ(::geteuid(), 0u) << "root's run, her folder";
  TTempDir home;
  MakeSharedHome(home);
  home.write("secret/.keep", "");
  // With mode 700 she can place a link to the folder but cannot read through it; root's process
  // could.
  RunShell("chmod 700 '" + home.file("secret") + "'");
  TSmtpTestServer server(Options());
  int n = 0;
  // Attaching as text and packing into a zip are two ways of reading the copy, so both are tried.
  for (const TZipMode zip : {zmNo, zmYes}) {
    SCOPED_TRACE(zip == zmNo ? "as text" : "in a zip");
    TRunLog log(prefs_);
    // Must be set before StartRun, because OpenLogFile creates the copy there.
    log.TempDir = home.file("pub") + "/";
    TReportMail mail(log, prefs_);
    StartRun(log, mail);
    const QString copy = log.TempLogName;
    ASSERT_TRUE(copy.startsWith(log.TempDir));
    // What lies directly in her folder on the way to the copy: she moves it
    // away and puts a link to root's folder (or file) there, which holds a
    // file of the copy's name.
    const QString first = copy.mid(log.TempDir.size()).section('/', 0, 0);
    // If the copy lay directly in her folder, the link would replace the file itself; if it lies
    // in a folder of its own, the link replaces that folder. Either way the old path then leads to
    // the file written below.
    const QString target = first.contains(".log") ? home.file("secret/" + first) : home.file("secret");
    home.write("secret/" + copy.section('/', -1), "root only\n");
    // The result 0 matters: it shows that the swap really took place, without which the checks
    // below would prove nothing. The number in "away-" keeps the rounds from colliding.
    ASSERT_EQ(RunShell("cd '" + home.file("pub") + "' && setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c 'mv \"" +
                       first + "\" away-" + QString::number(n) + " && ln -s \"" + target + "\" \"" + first + "\"'"),
              0);
    TMailData d = Data(server.Port());
    d.ZipMode = zip;
    mail.SendMail(mmAlways, d, kStart, kEnd, "/tasks/Daily.buj", "Backup on ", "", "OK", false, iaQuiet);
    ASSERT_EQ(server.MessageCount(), ++n);
    const QJsonObject root = ParseMailFile(server.MessageFile(n))[QStringLiteral("root")].toObject();
    ASSERT_EQ(MailPartCount(root), 2);
    QByteArray attached = MailPayload(MailSubPart(root, 1));
    if (zip != zmNo) {
      const QString received = tmp_.write(QStringLiteral("swapped-%1.zip").arg(n), attached);
      attached.clear();
      // Joins the contents of all entries, so root's text would be found under any entry name.
      ASSERT_EQ(RunShell("python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                         "sys.stdout.buffer.write(b\"\".join(z.read(i) for i in z.namelist()))' '" + received + "'",
                         &attached),
                0);
    }
    EXPECT_FALSE(attached.contains("root only"));
    // The check above would also pass for an empty attachment; this one demands the run's own
    // text.
    EXPECT_TRUE(QString::fromUtf8(attached).contains("  ==> Copied \"Grüße.txt\"")) << attached.toStdString();
    log.CloseLogFile();
    // Takes the planted file away before the next round. The asterisks stand outside the quotes so
    // that the shell expands them.
    RunShell("rm -f '" + home.file("pub") + "'/VK* '" + home.file("secret") + "'/VK*");
  }
}
