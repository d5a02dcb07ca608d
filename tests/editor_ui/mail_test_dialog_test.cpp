// The test mail of the mail settings dialog against aiosmtpd on 127.0.0.1,
// and the status window with the protocol log.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>

#include "editor/ui/mail_dialog.h"
#include "editor/ui/mail_test_dialog.h"
#include "foundation/date_time.h"
#include "foundation/long_path.h"
#include "platform/posix_file.h"
#include "program/program_texts.h"
#include "program/vk_settings.h"
#include "support/mail_parse.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// Runs the real sending path: the dialog's test button sends through sender_ to a local SMTP
// server, whose files show what arrived. The log folder is moved into the temporary folder for the
// time of a test, so the protocol log is written there.
class MailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    savedDirs_ = VkSettings.Directories;
    // The closing slash is needed, because LogFile appends the file name directly.
    VkSettings.Directories.LogDir = dir_.path() + "/logs/";
    ForceDirectories(VkSettings.Directories.LogDir);
  }
  void TearDown() override { VkSettings.Directories = savedDirs_; }

  TSmtpTestServer::TOptions Options() {
    TSmtpTestServer::TOptions o;
    o.Out = dir_.file("out");
    ForceDirectories(o.Out);
    return o;
  }

  static TMailData Record(uint16_t port) {
    TMailData d;
    InitMailData(d);
    d.SMTP = "127.0.0.1";
    // The port comes from the running server, so the server has to be started before the record is
    // made.
    d.Port = port;
    d.Username = "backup";
    d.Sender = "Backup Reports";
    d.ReplyTo = "backup@example.org";
    d.Recipients = "admin@example.org,#ops@example.org,*off@example.org";
    // An attachment is set so that the test can show that the test mail goes out without it.
    d.Attachments = "/etc/hostname";
    return d;
  }

  // Runs the test of the dialog on D; Check sees the status window.
  void RunTest(TMailData d, const std::function<void(QWidget*)>& check) {
    TMailMode mode = mmAlways;
    // Two windows are answered from inside out: the status window opens within the click on the
    // test button and is closed by its OK, then Cancel ends the settings dialog. That is why the
    // result is false although the mail was sent.
    ClickInNextModal("MailDialog", "CancelBtn", [&check](QWidget* w) {
      ClickInNextModal("MailTestDialog", "OKBtn", check);
      w->findChild<QAbstractButton*>("btnTest")->click();
    });
    EXPECT_FALSE(EditMailSettings(&sender_, dir_.file("vaultkeep.ini"), "Backup task: Daily", d, mode));
  }

  QString LogFile() const { return VkSettings.Directories.LogDir + "VkSmtp.log"; }

  TTempDir dir_;
  TQuillpost sender_;
  TVkDirectories savedDirs_;
};

TEST_F(MailTest, TheTestMailGoesToEveryRecipient) {
  TSmtpTestServer server(Options());
  const TDateTime before = Now();
  QString text;
  RunTest(Record(server.Port()), [&text](QWidget* status) {
    text = status->findChild<QLabel*>("lbText")->text();
    EXPECT_TRUE(status->findChild<QLabel*>("imgIcon")->isVisible());
    SaveScreenshot(status, "mail_test_dialog");
  });
  const TDateTime after = Now();
  EXPECT_EQ(text, "Mail notifications were sent to:\nadmin@example.org,ops@example.org,off@example.org");
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_EQ(JsonStrings(server.Envelope(1)[QStringLiteral("rcpt_tos")]),
            (QStringList{"admin@example.org", "ops@example.org", "off@example.org"}));
  // The sender "Backup Reports" is a name and not an address, so the reply address serves as the
  // envelope sender and as the address in From.
  EXPECT_EQ(server.Envelope(1)[QStringLiteral("mail_from")].toString(), "backup@example.org");
  const QJsonObject m = ParseMailFile(server.MessageFile(1));
  const QString subject = MailHeader(m, "Subject");
  bool dated = false;  // the time of sending lies between the two
  // The time counts in days, so 0.5 / 86400 is half a second, short enough to skip no second. The
  // limit lies one second past the end: from 10:00:00.8 to 10:00:02.1 the loop reaches 02.3 and
  // 02.8, where without it 01.8 would be the last try and second 02 would be missed.
  for (TDateTime t = before; t < after + 1.0 / 86400 && !dated; t += 0.5 / 86400)
    dated = subject == "Vaultkeep: Mail delivery test on " + DateTimeToStr(t);
  EXPECT_TRUE(dated) << subject.toStdString();
  EXPECT_EQ(MailHeader(m, "From"), "Backup Reports <backup@example.org>");
  EXPECT_EQ(MailHeader(m, "Sender"), "backup@example.org");
  EXPECT_EQ(MailHeader(m, "Reply-To"), "backup@example.org");
  EXPECT_EQ(MailHeader(m, "User-Agent"), ProgramNameVersion(3));
  const QString body = QString::fromUtf8(MailPayload(m["root"].toObject()));
  EXPECT_TRUE(body.startsWith("This is a test mail from " + ProgramDisplayName() + " (")) << body.toStdString();
  EXPECT_EQ(JsonText(m["root"].toObject(), "type"), "text/plain");  // no attachment
  EXPECT_TRUE(FileExistsXL(LogFile()));
  EXPECT_FALSE(sender_.Logname().isEmpty());

  // A sender address: the program's name is shown with it.
  TMailData d = Record(server.Port());
  d.Sender = "reports@example.org";
  d.ReplyTo = "admin@example.org";
  RunTest(d, {});
  // The same server is still running, so its count goes on and the new mail is number 2.
  ASSERT_EQ(server.MessageCount(), 2);
  const QJsonObject m2 = ParseMailFile(server.MessageFile(2));
  EXPECT_EQ(MailHeader(m2, "From"), "Vaultkeep <reports@example.org>");
  EXPECT_EQ(MailHeader(m2, "Sender"), "reports@example.org");
  EXPECT_EQ(MailHeader(m2, "Reply-To"), "admin@example.org");
}

TEST_F(MailTest, ARefusedRecipientIsNamedAndTheLogCanBeShownAndDeleted) {
  TSmtpTestServer::TOptions o = Options();
  // The server turns down one of the three recipients, and the status text has to name that one.
  o.Refuse = {"ops@example.org"};
  TSmtpTestServer server(o);
  QString text;
  bool viewerShown = false;
  QString viewerTitle;
  RunTest(Record(server.Port()), [&](QWidget* status) {
    text = status->findChild<QLabel*>("lbText")->text();
    // Armed before the click on the show button, as the viewer is modal. The title is copied
    // because the window is closed right here.
    OnNextModal("ShowTextDialog", [&](QWidget* viewer) {
      viewerShown = true;
      viewerTitle = viewer->windowTitle();
      viewer->close();
    });
    status->findChild<QAbstractButton*>("btnShow")->click();
    // Deleting asks first; this answers the question with its middle button. Afterwards the file
    // is gone and there is nothing left to show, so the show button is disabled.
    ClickInNextModal("ShowMsgDialog", "btCenter");
    status->findChild<QAbstractButton*>("btnDelete")->click();
    EXPECT_FALSE(FileExistsXL(LogFile()));
    EXPECT_FALSE(status->findChild<QAbstractButton*>("btnShow")->isEnabled());
  });
  EXPECT_TRUE(text.startsWith("Error during mail delivery (SMTP: 127.0.0.1:" + QString::number(server.Port()) +
                              ")\n - Could not deliver mail to ops@example.org!"))
      << text.toStdString();
  // Proves that the viewer opened at all, since a callback that never ran would not fail by
  // itself.
  EXPECT_TRUE(viewerShown);
  EXPECT_TRUE(viewerTitle.contains("SMTP communication log")) << viewerTitle.toStdString();
}

}  // namespace
