/*
 * Tests the rules of the mail settings dialog on plain data, with no mail sent. Load() hands a
 * TMailData and a mode to TMailRules, the tests edit through its methods, Check() names the first
 * field that is wrong, and Store() writes the result back. Alongside run the address history,
 * which Store() extends and SaveAddresses() writes, and the text shown after a test mail.
 */
#include "editor/mail_rules.h"

#include <gtest/gtest.h>

#include "foundation/history_list.h"
#include "support/temp_dir.h"

namespace {

// Passes Check() as it stands, so a test breaks exactly what it changes. The display name is
// accepted as sender because a reply address is set.
TMailData Settings() {
  TMailData d;
  InitMailData(d);
  d.SMTP = "mail.example.org";
  d.Username = "backup";
  d.Sender = "Backup Reports";
  d.ReplyTo = "backup@example.org";
  d.Recipients = "admin@example.org,#ops@example.org,*off@example.org";
  return d;
}

TEST(MailRules, RecipientMarksRoundTrip) {
  const QList<TMailRecipient> list = SplitRecipients("admin@example.org,#ops@example.org,*off@example.org");
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0], (TMailRecipient{"admin@example.org", TRecipientState::Always}));
  EXPECT_EQ(list[1], (TMailRecipient{"ops@example.org", TRecipientState::OnError}));
  EXPECT_EQ(list[2], (TMailRecipient{"off@example.org", TRecipientState::Off}));
  EXPECT_EQ(JoinRecipients(list), "admin@example.org,#ops@example.org,*off@example.org");
  EXPECT_TRUE(SplitRecipients(QString()).isEmpty());
  EXPECT_EQ(SplitRecipients("a@x,, #b@x ").size(), 2);

  TMailRules rules;
  TMailData d = Settings();
  TMailMode mode = mmError;
  rules.Load(d, mode);
  // Duplicates are found without regard to case. The address added next carries no mark, so it
  // counts as Always.
  EXPECT_FALSE(rules.AddRecipient("ADMIN@example.org"));
  EXPECT_TRUE(rules.AddRecipient("new@example.org"));
  rules.Store(d, mode);
  EXPECT_EQ(d.Recipients, "admin@example.org,#ops@example.org,*off@example.org,new@example.org");
  EXPECT_EQ(mode, mmError);
}

TEST(MailRules, ThePortFollowsTheTlsMode) {
  TMailRules rules;
  TMailData d = Settings();
  d.Port = 2525;
  rules.Load(d, mmAlways);
  rules.SetSecureMode(stNone);  // no change: the port stays
  EXPECT_EQ(rules.Fields.Port, 2525);
  // A change of mode replaces even a custom port: 2525 becomes 465 here, and the steps to
  // stExplicit and stNone give 25.
  rules.SetSecureMode(stImplicit);
  EXPECT_EQ(rules.Fields.Port, 465);
  rules.SetSecureMode(stExplicit);
  EXPECT_EQ(rules.Fields.Port, 25);
  rules.SetSecureMode(stImplicit);
  rules.SetSecureMode(stNone);
  EXPECT_EQ(rules.Fields.Port, 25);
}

TEST(MailRules, AtMostTenAttachmentsAndTheKeyOnlyForAnEncryptedZip) {
  TMailRules rules;
  TMailData d = Settings();
  d.CryptKey = "secret";
  d.ZipMode = zmYes;
  rules.Load(d, mmAlways);
  QStringList eleven;
  for (int i = 0; i < 11; ++i) eleven << QStringLiteral("/data/file %1.txt").arg(i);
  EXPECT_EQ(rules.AddAttachments(eleven), 10);
  EXPECT_TRUE(rules.AttachmentsFull());
  EXPECT_EQ(rules.AddAttachments({"/more"}), 0);
  TMailMode mode = mmNone;
  rules.Store(d, mode);
  EXPECT_TRUE(d.CryptKey.isEmpty());
  TMailRules again;
  again.Load(d, mode);
  EXPECT_EQ(again.Attachments, eleven.mid(0, 10));  // blanks survive the comma text

  d.ZipMode = zmEncrypt;
  // Set again because the earlier Store() with zmYes cleared it.
  d.CryptKey = "secret";
  again.Load(d, mode);
  again.Store(d, mode);
  EXPECT_EQ(d.CryptKey, "secret");
}

TEST(MailRules, ChecksComeInOrder) {
  struct Case {
    const char* what;
    std::function<void(TMailData&)> change;
    TMailField field;
    const char* message;
  };
  // The first three cases break later fields too, which proves the order: with no server, user and
  // recipients are missing as well, yet Server is reported. The last three hold characters that
  // end a line or a string; in a mail header or SMTP command a line break would start a new one.
  // The NUL is added as a QChar, since a C string would end there.
  const Case cases[] = {
      {"no server", [](TMailData& d) { d.SMTP = " "; d.Username.clear(); d.Recipients.clear(); },
       TMailField::Server, "Please specify an SMTP server!"},
      {"no user", [](TMailData& d) { d.Username.clear(); d.Recipients.clear(); }, TMailField::User,
       "Please specify a user name!"},
      {"no recipient", [](TMailData& d) { d.Recipients.clear(); d.ReplyTo.clear(); }, TMailField::Recipients,
       "Please specify at least one recipient!"},
      {"no reply address", [](TMailData& d) { d.ReplyTo.clear(); }, TMailField::ReplyTo,
       "Please specify a valid reply address!"},
      {"a name with a reply address", [](TMailData&) {}, TMailField::None, ""},
      {"an address as sender", [](TMailData& d) { d.Sender = "me@example.org"; d.ReplyTo.clear(); },
       TMailField::None, ""},
      {"a sender with a line break", [](TMailData& d) { d.Sender = "me@example.org\r\nBcc: x@y"; },
       TMailField::Sender, "Please specify a valid reply address!"},
      {"a reply-to with NUL", [](TMailData& d) { d.ReplyTo = QString("a@b") + QChar(0) + "c"; },
       TMailField::ReplyTo, "Please specify a valid reply address!"},
      {"a recipient with LF", [](TMailData& d) { d.Recipients += ",x@y\nRCPT TO:<z@w>"; },
       TMailField::Recipients, "Please specify a valid recipient address!"},
  };
  for (const Case& c : cases) {
    TMailData d = Settings();
    c.change(d);
    TMailRules rules;
    rules.Load(d, mmAlways);
    const TMailCheck check = rules.Check();
    // The field has to be compared as well as the text, since Sender and ReplyTo share one
    // message.
    EXPECT_EQ(check.Field, c.field) << c.what;
    EXPECT_EQ(check.Message, QString::fromUtf8(c.message)) << c.what;
  }
}

TEST(MailRules, TheAddressHistoryKeepsFifty) {
  TTempDir dir;
  const QString ini = dir.file("vaultkeep.ini");
  QStringList old;
  for (int i = 0; i < 60; ++i) old << QStringLiteral("user%1@example.org").arg(i);
  SaveHistoryToFile(ini, "MailTo", "Address", true, old, 60);
  TMailRules rules;
  rules.LoadAddresses(ini);
  EXPECT_EQ(rules.Addresses.size(), kMaxMailAddresses);
  TMailData d = Settings();
  d.ReplyTo = "user7@example.org";
  rules.Load(d, mmAlways);
  TMailMode mode = mmAlways;
  rules.Store(d, mode);
  rules.SaveAddresses(ini);
  QStringList saved;
  // The limit of 100 lies above the expected fifty, so the count shows what was saved and not what
  // the read cut off.
  LoadHistoryFromFile(ini, "MailTo", "Address", saved, 100);
  ASSERT_EQ(saved.size(), kMaxMailAddresses);
  EXPECT_EQ(saved[0], "Backup Reports");  // the sender, then the reply-to
  EXPECT_EQ(saved[1], "user7@example.org");
  EXPECT_EQ(saved[2], "user0@example.org");
  // The reply address was in the list already and moves up instead of appearing twice, which is
  // why user0 comes third.
  EXPECT_EQ(saved.count("user7@example.org"), 1);
}

TEST(MailRules, TheTestMailResultNamesRefusedRecipients) {
  TMailRules rules;
  TMailData d = Settings();
  d.SMTP = "127.0.0.1";
  d.Port = 2525;
  rules.Load(d, mmAlways);
  // Starts with the opposite of the expected result, so the check shows that the call sets it.
  bool failed = true;
  // The text names the three recipients without their marks, even the one switched off.
  EXPECT_EQ(rules.TestResultText(true, {}, failed),
            "Mail notifications were sent to:\r\nadmin@example.org,ops@example.org,off@example.org");
  EXPECT_FALSE(failed);
  const TSendErrors errors = {{seFailedRecipient, "ops@example.org", "550 No such user"},
                              {seSmtp, "Connection closed", QString()}};
  // Errors in the list mean failure although the first argument is true. The server's own reply,
  // 550 No such user, is not part of the text.
  EXPECT_EQ(rules.TestResultText(true, errors, failed),
            "Error during mail delivery (SMTP: 127.0.0.1:2525)\r\n - Could not deliver mail to ops@example.org!"
            "\r\n - Connection closed");
  EXPECT_TRUE(failed);
  EXPECT_EQ(rules.TestResultText(false, {}, failed), "Error during mail delivery (SMTP: 127.0.0.1:2525)");
  EXPECT_TRUE(failed);
}

TEST(MailRules, SecurityNamesOfTheReport) {
  EXPECT_EQ(GetMailSecurityName(stNone), "No");
  EXPECT_EQ(GetMailSecurityName(stExplicit), "STARTTLS");
  EXPECT_EQ(GetMailSecurityName(stRequired), "TLS");
  EXPECT_EQ(GetMailSecurityName(stImplicit), "SSL");
  // A value outside the four modes reads as no security.
  EXPECT_EQ(GetMailSecurityName(7), "No");
}

}  // namespace
