// The mail sender against aiosmtpd on 127.0.0.1: plain, STARTTLS and implicit
// TLS, the SASL order, refused recipients, and the received messages read back
// with Python's email package.
#include "engine/net/quillpost.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <functional>
#include <string>

#include "engine/core/prompter.h"

#include "support/ftp_server.h"
#include "support/mail_parse.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

namespace {
const QString kUser = QStringLiteral("tester");
// The two umlauts make the password 11 characters but 13 bytes in UTF-8, so a sender that used
// another encoding for the login would not match what the server was given.
const QString kPassword = QStringLiteral("pässwörd-42");

// One temporary folder per test holds the certificates, the delivered messages and the protocol
// log. A test takes server options from Options, starts the server, fills the sender with Prepare
// and then overrides what it is about, since Prepare would overwrite earlier settings of the same
// fields.
class QuillpostTest : public ::testing::Test {
 protected:
  // Writing a dummy file creates the out folder along with it, so the folder that Options names
  // exists before a server starts.
  void SetUp() override { tmp_.write("out/.keep", ""); }

  // With tls set, this writes server.crt and server.key into tmp_ as a side effect. A sender that
  // trusts server.crt must therefore be built after this call. The certificate is made anew at
  // each call, so a sender must not be kept across two of them.
  TSmtpTestServer::TOptions Options(bool tls = false) {
    TSmtpTestServer::TOptions o;
    o.Out = tmp_.file("out");
    if (tls) {
      MakeTestCertificate(tmp_.path(), "server", "localhost");
      o.Cert = tmp_.file("server.crt");
      o.Key = tmp_.file("server.key");
    }
    return o;
  }

  // Fills in a complete message with one To address and one body line. The port must come from a
  // running server, as the server picks it. The log goes to one file in tmp_ unless the test sets
  // another name afterwards.
  void Prepare(TQuillpost& mail, uint16_t port) {
    mail.Host = QStringLiteral("127.0.0.1");
    mail.Port = port;
    mail.From = TEmailAddress(QStringLiteral("backup@example.org"), QStringLiteral("Vaultkeep"));
    mail.Recipients.SetText(QStringLiteral("Admin <admin@example.org>"));
    mail.Subject = QStringLiteral("Backup done");
    mail.AddToBody(QStringLiteral("All files were saved."));
    mail.SetLogname(tmp_.file("SmtpLog.txt"));
    mail.SetWriteLogFile(true);
  }

  // Turns the error list into one "type: message" line per error, for the text printed when a
  // check fails.
  static std::string Errors(const TQuillpost& mail) {
    std::string out;
    for (const TSendError& e : mail.ErrorList()) out += std::to_string(e.ErrType) + ": " + e.ErrMsg.toStdString() + "\n";
    return out;
  }

  // As a fixture member this folder outlives the servers and senders, which are locals of the test
  // bodies, so their files stay in place until they are destroyed.
  TTempDir tmp_;
};

// Runs one message through each pairing of server and transfer mode that should succeed. The third
// case is the one to keep in mind: stExplicit takes TLS when offered and goes on in plain text
// when it is not, which stRequired must refuse.
TEST_F(QuillpostTest, DeliversPlainAndOverTls) {
  struct Case {
    const char* name;
    // Whether the server gets a certificate at all; implicit below then decides whether TLS starts
    // with the connection or by STARTTLS.
    bool serverTls;
    bool implicit;
    TSecTransfer mode;
    bool expectTls;
  } cases[] = {
      {"plain", false, false, stNone, false},
      {"STARTTLS offered", true, false, stExplicit, true},
      {"optional TLS, server without it", false, false, stExplicit, false},
      {"STARTTLS required", true, false, stRequired, true},
      {"implicit TLS", true, true, stImplicit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder per case keeps the message files of earlier cases out of the way, so message 1 is
    // the one just sent.
    TTempDir out;
    TSmtpTestServer::TOptions o = Options(c.serverTls);
    o.Out = out.path();
    o.Implicit = c.implicit;
    TSmtpTestServer server(o);
    // The server's own certificate is the trusted root.
    TQuillpost mail(tmp_.path(), QStringLiteral("server.crt"), QString(), QString(), QString());
    Prepare(mail, server.Port());
    mail.CCList.SetText(QStringLiteral("cc@example.org"));
    mail.BCCList.SetText(QStringLiteral("hidden@example.org"));
    mail.SetSecureTransfer(c.mode);
    int connected = 0, disconnected = 0, ended = 0;
    // Both start at -1 so that a callback that did not run shows up: the size check below fails on
    // -1, which also stops the later comparison from passing as -1 == -1.
    int64_t size = -1, last = -1;
    mail.OnConnected = [&] { ++connected; };
    mail.OnDisconnected = [&] { ++disconnected; };
    mail.OnBeginSend = [&](int64_t n) { size = n; };
    // The value is the running total, not the size of the last block, which is why the final
    // report has to equal the size announced by OnBeginSend.
    mail.OnSending = [&](int64_t n) { last = n; };
    mail.OnEndSend = [&] { ++ended; };
    ASSERT_TRUE(mail.Send()) << Errors(mail);
    EXPECT_TRUE(mail.ErrorList().isEmpty());
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_GT(size, 100);
    EXPECT_EQ(last, size);
    ASSERT_EQ(server.MessageCount(), 1);
    QJsonObject env = server.Envelope(1);
    EXPECT_EQ(env[QStringLiteral("tls")].toBool(), c.expectTls);
    EXPECT_EQ(JsonText(env, "mail_from"), QStringLiteral("backup@example.org"));
    // The envelope lists To, Cc and Bcc in that order. The blind copy must be here to be
    // delivered, while the header check below makes sure that the other readers do not see it.
    EXPECT_EQ(JsonStrings(env[QStringLiteral("rcpt_tos")]),
              QStringList({"admin@example.org", "cc@example.org", "hidden@example.org"}));
    QJsonObject p = ParseMailFile(server.MessageFile(1));
    EXPECT_EQ(MailHeader(p, QStringLiteral("To")), QStringLiteral("Admin <admin@example.org>"));
    EXPECT_EQ(MailHeader(p, QStringLiteral("Cc")), QStringLiteral("cc@example.org"));
    EXPECT_EQ(MailHeader(p, QStringLiteral("Bcc")), QString());
    EXPECT_EQ(MailPayload(p[QStringLiteral("root")].toObject()), QByteArray("All files were saved.\r\n"));
  }
}

// Counterpart to the optional TLS case above: same kind of server without a certificate, but the
// mode is stRequired. User and password are set so that a fallback would show as a login, and the
// empty event list proves that the session stopped before that.
TEST_F(QuillpostTest, RequiredTlsNeverFallsBackToPlainText) {
  TSmtpTestServer server(Options(false));
  TQuillpost mail;
  Prepare(mail, server.Port());
  mail.UserId = kUser;
  mail.Password = kPassword;
  mail.SetSecureTransfer(stRequired);
  EXPECT_FALSE(mail.Send());
  ASSERT_EQ(mail.ErrorList().size(), 1) << Errors(mail);
  EXPECT_EQ(mail.ErrorList()[0].ErrType, seSmtp);
  EXPECT_EQ(server.MessageCount(), 0);
  EXPECT_TRUE(server.Events().isEmpty()) << server.Events().join('\n').toStdString();
}

// The account's password and the report go only to the server named: a
// certificate that chains to no trusted root, or names another host, ends the
// session before either is sent.
TEST_F(QuillpostTest, AnUntrustedServerCertificateEndsTheSessionBeforeAnythingIsSent) {
  // This certificate is made for mail.example.org while the sender connects to 127.0.0.1. In the
  // last case it is also the trusted root, so the chain is accepted and the host name alone is
  // left to fail.
  MakeTestCertificate(tmp_.path(), "elsewhere", "mail.example.org");
  const struct {
    const char* name;
    const char* serverCert;  // in tmp_, with its key
    const char* root;        // the trusted root file beside the defaults; "" none
    bool implicit;
    const char* reason;
  } cases[] = {
      {"self-signed, STARTTLS", "server", "", false, "self-signed certificate"},
      {"self-signed, implicit TLS", "server", "", true, "self-signed certificate"},
      {"trusted, for another host", "elsewhere", "elsewhere.crt", false, "IP address mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir out;
    // Options makes the server pair in tmp_ again; Cert and Key are then pointed at the pair of
    // the case, which is a different one in the last case.
    TSmtpTestServer::TOptions o = Options(true);
    o.Out = out.path();
    o.Cert = tmp_.file(QString(c.serverCert) + ".crt");
    o.Key = tmp_.file(QString(c.serverCert) + ".key");
    o.Implicit = c.implicit;
    o.User = kUser;
    o.Password = kPassword;
    TSmtpTestServer server(o);
    TQuillpost mail(tmp_.path(), QString::fromLatin1(c.root), QString(), QString(), QString());
    Prepare(mail, server.Port());
    mail.UserId = kUser;
    mail.Password = kPassword;
    // The STARTTLS cases use stRequired, so the failure cannot be hidden by a plain text session.
    mail.SetSecureTransfer(c.implicit ? stImplicit : stRequired);
    EXPECT_FALSE(mail.Send());
    ASSERT_EQ(mail.ErrorList().size(), 1) << Errors(mail);
    EXPECT_EQ(mail.ErrorList()[0].ErrMsg,
              QStringLiteral("The server's certificate is not trusted: ") + QLatin1String(c.reason));
    EXPECT_EQ(server.MessageCount(), 0);
    EXPECT_TRUE(server.Events().isEmpty()) << server.Events().join('\n').toStdString();
  }
}

// Client files that exist but cannot be parsed make the TLS setup fail. Even stExplicit must then
// give up rather than continue in plain text, although this server has no TLS and would accept
// that.
TEST_F(QuillpostTest, TlsContextThatCannotBeMadeConnectsNowhere) {
  TSmtpTestServer server(Options(false));
  tmp_.write("certs/client.crt", "not a certificate");
  tmp_.write("certs/client.key", "not a key");
  TQuillpost mail(tmp_.file("certs"), QStringLiteral("root.crt"), QStringLiteral("client.crt"),
                  QStringLiteral("client.key"), QString());
  Prepare(mail, server.Port());
  int connected = 0;
  mail.OnConnected = [&] { ++connected; };
  // The same sender is used three times, and one error after each round shows that Send starts
  // with an empty list instead of adding to the previous one.
  for (TSecTransfer mode : {stExplicit, stRequired, stImplicit}) {
    mail.SetSecureTransfer(mode);
    EXPECT_FALSE(mail.Send());
    ASSERT_EQ(mail.ErrorList().size(), 1) << Errors(mail);
    EXPECT_EQ(mail.ErrorList()[0].ErrType, seNoSecure);
    EXPECT_EQ(mail.ErrorList()[0].ErrMsg, QStringLiteral("Error creating SSL session."));
  }
  // Checked once after the loop, because the counter adds up over all three modes.
  EXPECT_EQ(connected, 0);
  // Without TLS the same component still sends.
  mail.SetSecureTransfer(stNone);
  EXPECT_TRUE(mail.Send()) << Errors(mail);
  EXPECT_EQ(server.MessageCount(), 1);
}

TEST_F(QuillpostTest, ClientCertificateIsUsedWhenItsFilesExist) {
  MakeTestCertificate(tmp_.path(), "client", "Backup Client", QStringLiteral("keypass"));
  TSmtpTestServer::TOptions o = Options(true);
  // The client certificate is self-signed, so it serves as its own authority on the server side.
  o.ClientCa = tmp_.file("client.crt");
  TSmtpTestServer server(o);
  TQuillpost mail(tmp_.path(), QStringLiteral("server.crt"), QStringLiteral("client.crt"),
                  QStringLiteral("client.enc.key"), QString());
  Prepare(mail, server.Port());
  mail.SetSecureTransfer(stRequired);
  // Without a password of its own the key's password is asked for.
  struct TKeyPassword : THeadlessPrompter {
    TKeyPassword() : THeadlessPrompter({}, nullptr) {}
    // Stands in for the user: it records the question, hands over the password that the key was
    // encrypted with and returns true for a confirmed entry.
    bool InputPassword(const QString&, const QString& prompt, QString& pwd) override {
      asked << prompt;
      pwd = QStringLiteral("keypass");
      return true;
    }
    QStringList asked;
  } user;
  mail.Questions = &user;
  EXPECT_TRUE(mail.Send()) << Errors(mail);
  // At least one question is required, not exactly one, so the test does not fix how often the key
  // is loaded during a send.
  ASSERT_GE(user.asked.size(), 1);
  EXPECT_TRUE(user.asked[0].endsWith(QStringLiteral("client.enc.key")));
  EXPECT_TRUE(server.Envelope(1)[QStringLiteral("tls")].toBool());
  EXPECT_EQ(JsonText(server.Envelope(1), "client_cert"), QStringLiteral("Backup Client"));
}

// Each case excludes the winners of the cases before it, so the next choice comes to light:
// without LOGIN the sender takes PLAIN, without both it takes CRAM-MD5, and so on. The other
// server options stay the same, so the change comes from the exclusion alone.
TEST_F(QuillpostTest, AuthenticatesWithTheFirstOfLoginPlainCramMd5CramSha1) {
  struct Case {
    QStringList exclude;
    const char* expected;
  } cases[] = {
      {{}, "LOGIN"},
      {{"LOGIN"}, "PLAIN"},
      {{"LOGIN", "PLAIN"}, "CRAM-MD5"},
      {{"LOGIN", "PLAIN", "CRAM-MD5"}, "CRAM-SHA1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    TTempDir out;
    TSmtpTestServer::TOptions o = Options();
    o.Out = out.path();
    o.User = kUser;
    o.Password = kPassword;
    o.Cram = true;
    o.Exclude = c.exclude;
    TSmtpTestServer server(o);
    TQuillpost mail;
    Prepare(mail, server.Port());
    // Replaces the log that Prepare set, which all cases would share. The checks below must see
    // the lines of this mechanism and no others.
    mail.SetLogname(out.file("SmtpLog.txt"));
    mail.UserId = kUser;
    mail.Password = kPassword;
    ASSERT_TRUE(mail.Send()) << Errors(mail);
    // Comparing the whole list also proves that there was a single attempt, not a refused one
    // followed by a second mechanism.
    EXPECT_EQ(server.Events().filter(QStringLiteral("AUTH ")),
              QStringList{QStringLiteral("AUTH %1 tester ok").arg(QLatin1String(c.expected))});
    EXPECT_TRUE(server.Envelope(1)[QStringLiteral("authenticated")].toBool());
    // The protocol log shows the exchange but never the password, plain or encoded.
    QByteArray log = ReadWholeFile(out.file("SmtpLog.txt"));
    EXPECT_TRUE(log.contains("AUTH " + QByteArray(c.expected))) << log.constData();
    EXPECT_TRUE(log.contains("***"));
    EXPECT_FALSE(log.contains(kPassword.toUtf8()));
    // LOGIN sends the password in base64 on its own, and PLAIN sends NUL, user, NUL, password as
    // one base64 string. Either could be decoded from the log, so both forms are looked for beside
    // the raw bytes.
    EXPECT_FALSE(log.contains(kPassword.toUtf8().toBase64()));
    EXPECT_FALSE(log.contains(QByteArray('\0' + kUser.toUtf8() + '\0' + kPassword.toUtf8()).toBase64()));
  }
}

TEST_F(QuillpostTest, WrongPasswordFailsWithoutSending) {
  TSmtpTestServer::TOptions o = Options();
  o.User = kUser;
  o.Password = kPassword;
  TSmtpTestServer server(o);
  TQuillpost mail;
  Prepare(mail, server.Port());
  mail.UserId = kUser;
  mail.Password = QStringLiteral("wrong");
  EXPECT_FALSE(mail.Send());
  ASSERT_EQ(mail.ErrorList().size(), 1) << Errors(mail);
  EXPECT_EQ(mail.ErrorList()[0].ErrType, seSmtp);
  EXPECT_EQ(mail.ErrorList()[0].ErrMsg, QStringLiteral("Authentication Failed"));
  EXPECT_EQ(server.MessageCount(), 0);
  // After the refused login the sender must stop, without trying to hand over the mail
  // unauthenticated.
  EXPECT_TRUE(server.Events().filter(QStringLiteral("MAIL ")).isEmpty());
}

// A login needs both values. If one of them is empty the sender skips AUTH and still delivers,
// which this server accepts although it knows an account.
TEST_F(QuillpostTest, NoAuthenticationWithoutUserOrPassword) {
  TSmtpTestServer::TOptions o = Options();
  o.User = kUser;
  o.Password = kPassword;
  TSmtpTestServer server(o);
  for (auto [user, password] : {std::pair{QString(), kPassword}, std::pair{kUser, QString()}}) {
    TQuillpost mail;
    Prepare(mail, server.Port());
    mail.UserId = user;
    mail.Password = password;
    EXPECT_TRUE(mail.Send()) << Errors(mail);
  }
  EXPECT_EQ(server.MessageCount(), 2);
  EXPECT_TRUE(server.Events().filter(QStringLiteral("AUTH")).isEmpty()) << server.Events().join('\n').toStdString();
  EXPECT_FALSE(server.Envelope(1)[QStringLiteral("authenticated")].toBool());
}

// Goes through three sends with one sender and one server, so the message count carries over: it
// becomes 1 in the first send and must stay there in the other two.
TEST_F(QuillpostTest, RefusedRecipientsWithContinue) {
  TSmtpTestServer::TOptions o = Options();
  o.Refuse = QStringList{"gone@example.org", "nobody@example.org"};
  TSmtpTestServer server(o);
  TQuillpost mail;
  Prepare(mail, server.Port());
  mail.Recipients.SetText(QStringLiteral("a@example.org, gone@example.org, b@example.org"));
  mail.CCList.SetText(QStringLiteral("nobody@example.org"));
  mail.ContinueOnFailedRecipient = true;
  // The result is false although the message was delivered to the remaining recipients. A caller
  // that needs to tell this from a total failure has to look at the error list.
  EXPECT_FALSE(mail.Send());
  ASSERT_EQ(mail.ErrorList().size(), 2) << Errors(mail);
  EXPECT_EQ(mail.ErrorList()[0].ErrType, seFailedRecipient);
  EXPECT_EQ(mail.ErrorList()[0].ErrMsg, QStringLiteral("gone@example.org"));
  EXPECT_EQ(mail.ErrorList()[1].ErrType, seFailedRecipient);
  EXPECT_EQ(mail.ErrorList()[1].ErrMsg, QStringLiteral("nobody@example.org"));
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_EQ(JsonStrings(server.Envelope(1)[QStringLiteral("rcpt_tos")]), QStringList({"a@example.org", "b@example.org"}));

  // Without the option the first refusal ends the send.
  mail.ContinueOnFailedRecipient = false;
  EXPECT_FALSE(mail.Send());
  ASSERT_EQ(mail.ErrorList().size(), 2) << Errors(mail);
  EXPECT_EQ(mail.ErrorList()[0].ErrType, seFailedRecipient);
  EXPECT_EQ(mail.ErrorList()[1].ErrType, seSmtp);
  EXPECT_TRUE(mail.ErrorList()[1].ErrMsg.startsWith(QStringLiteral("550"))) << Errors(mail);
  EXPECT_EQ(server.MessageCount(), 1);

  // Nobody left: nothing is sent.
  mail.Recipients.SetText(QStringLiteral("gone@example.org"));
  mail.CCList.Clear();
  mail.ContinueOnFailedRecipient = true;
  EXPECT_FALSE(mail.Send());
  EXPECT_EQ(mail.ErrorList().size(), 2) << Errors(mail);
  EXPECT_EQ(server.MessageCount(), 1);
}

TEST_F(QuillpostTest, MessageLayoutsByContentType) {
  TSmtpTestServer server(Options());
  const QString txt = tmp_.write("files/Bericht für Jürgen.txt", "line one\nzweite Zeile \xc3\xa4\n");
  // The length is given because the data starts with a NUL byte, at which a plain C string would
  // end.
  const QString bin = tmp_.write("files/data.bin", QByteArray("\x00\x01\x02\xff.\r\n.", 7));
  // A line of 1200 characters is over the 998 that SMTP allows, so this text file cannot go out as
  // 8bit like the others.
  const QString wide = tmp_.write("files/wide.log", QByteArray(1200, 'w') + "\n");
  const QString pdf = tmp_.write("files/report.pdf", "%PDF-1.4 fake");
  const QString noExt = tmp_.write("files/README", "plain words\n");
  // The euro sign has no place in ISO-8859-1, and the lines starting with a dot check that a lone
  // dot does not end the message early and that doubled dots arrive unchanged.
  const QStringList body{QStringLiteral("Grüße aus der Sicherung €"), QStringLiteral("."),
                         QStringLiteral(".hidden line"), QStringLiteral("..two dots")};
  // The literal is split after \xdf because the following e is a hex digit and would be read as
  // part of the escape.
  const QByteArray bodyLatin1 = "Gr\xfc\xdf" "e aus der Sicherung ?\r\n.\r\n.hidden line\r\n..two dots\r\n";
  const QByteArray bodyUtf8 = QStringList(body).join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
  const QString subject = QStringLiteral("Sicherung „Dokumente“ beendet – 0 Fehler ✓");

  // Sends one message and returns its parsed root part. The server is shared, so the newest
  // message has the number MessageCount. The checks are EXPECT because ASSERT returns without a
  // value and does not compile in a lambda that returns one.
  auto send = [&](TContentType type, const QStringList& plain, const QStringList& html, const QStringList& files) {
    TQuillpost mail;
    Prepare(mail, server.Port());
    mail.Subject = subject;
    mail.ContentType = type;
    mail.Body = plain;
    mail.HTMLBody = html;
    mail.Attachments.SetAttachedFiles(files);
    EXPECT_TRUE(mail.Send()) << Errors(mail);
    QJsonObject p = ParseMailFile(server.MessageFile(server.MessageCount()));
    EXPECT_EQ(MailHeader(p, QStringLiteral("Subject")), subject);
    EXPECT_LE(p[QStringLiteral("max_line")].toInt(), 998);
    return p[QStringLiteral("root")].toObject();
  };

  {
    SCOPED_TRACE("UTF-8 single part");
    QJsonObject root = send(ctUtf8, body, {}, {});
    EXPECT_EQ(JsonText(root, "type"), QStringLiteral("text/plain"));
    EXPECT_EQ(JsonText(root, "charset"), QStringLiteral("utf-8"));
    EXPECT_EQ(JsonText(root, "cte"), QStringLiteral("8bit"));
    EXPECT_EQ(MailPayload(root), bodyUtf8);
  }
  {
    SCOPED_TRACE("ISO-8859-1 plain");
    QJsonObject root = send(ctAscii, body, {}, {});
    EXPECT_EQ(JsonText(root, "type"), QStringLiteral("text/plain"));
    EXPECT_EQ(JsonText(root, "charset"), QStringLiteral("iso-8859-1"));
    EXPECT_EQ(JsonText(root, "cte"), QStringLiteral("8bit"));
    EXPECT_EQ(MailPayload(root), bodyLatin1);
  }
  {
    SCOPED_TRACE("HTML without a plain body");
    QJsonObject root = send(ctHtml, {}, {QStringLiteral("<p>Grüße €</p>")}, {});
    EXPECT_EQ(JsonText(root, "type"), QStringLiteral("text/html"));
    EXPECT_EQ(JsonText(root, "charset"), QStringLiteral("iso-8859-1"));
    // HTML can keep the euro sign as the character reference 8364, which is 20AC in hex, whereas
    // the plain body above loses it to a question mark.
    EXPECT_EQ(MailPayload(root), QByteArray("<p>Gr\xfc\xdf" "e &#8364;</p>\r\n"));
  }
  {
    SCOPED_TRACE("HTML with a plain alternative");
    QJsonObject root = send(ctHtml, body, {QStringLiteral("<p>Hallo</p>")}, {});
    EXPECT_EQ(JsonText(root, "type"), QStringLiteral("multipart/alternative"));
    ASSERT_EQ(MailPartCount(root), 2);
    EXPECT_EQ(JsonText(MailSubPart(root, 0), "type"), QStringLiteral("text/plain"));
    EXPECT_EQ(JsonText(MailSubPart(root, 0), "charset"), QStringLiteral("iso-8859-1"));
    EXPECT_EQ(MailPayload(MailSubPart(root, 0)), bodyLatin1);
    EXPECT_EQ(JsonText(MailSubPart(root, 1), "type"), QStringLiteral("text/html"));
    EXPECT_EQ(JsonText(MailSubPart(root, 1), "cte"), QStringLiteral("8bit"));
    EXPECT_EQ(MailPayload(MailSubPart(root, 1)), QByteArray("<p>Hallo</p>\r\n"));
  }
  {
    SCOPED_TRACE("attachments");
    // The part after the bar sets the type, and octet-stream without a slash becomes
    // application/octet-stream. Without a bar the extension decides. README is attached twice to
    // show both: as text/plain on request and as application/octet-stream by default.
    QJsonObject root = send(ctHtml, body, {QStringLiteral("<p>Hallo</p>")},
                            {txt, bin + QStringLiteral("|octet-stream"), noExt + QStringLiteral("|text/plain"), wide, pdf,
                             noExt});
    EXPECT_EQ(JsonText(root, "type"), QStringLiteral("multipart/mixed"));
    // One part for the two bodies plus six attachments.
    ASSERT_EQ(MailPartCount(root), 7);
    EXPECT_EQ(JsonText(MailSubPart(root, 0), "type"), QStringLiteral("multipart/alternative"));
    EXPECT_EQ(MailPartCount(MailSubPart(root, 0)), 2);
    struct Expect {
      const char* type;
      const char* cte;
      QString filename;
      // Text parts arrive with CR LF line ends, while base64 parts keep their bytes. The two
      // README entries show the difference: "plain words" ends in CR LF as text and in a bare LF
      // as octet-stream.
      QByteArray payload;
    } expected[] = {
        {"text/plain", "8bit", QStringLiteral("Bericht für Jürgen.txt"), "line one\r\nzweite Zeile \xc3\xa4\r\n"},
        {"application/octet-stream", "base64", QStringLiteral("data.bin"), QByteArray("\x00\x01\x02\xff.\r\n.", 7)},
        {"text/plain", "8bit", QStringLiteral("README"), "plain words\r\n"},
        {"text/plain", "quoted-printable", QStringLiteral("wide.log"), QByteArray(1200, 'w') + "\r\n"},
        {"application/pdf", "base64", QStringLiteral("report.pdf"), "%PDF-1.4 fake"},
        {"application/octet-stream", "base64", QStringLiteral("README"), "plain words\n"},
    };
    for (int i = 0; i < 6; ++i) {
      // Part 0 holds the bodies, so attachment i is part i + 1.
      QJsonObject part = MailSubPart(root, i + 1);
      SCOPED_TRACE(expected[i].filename.toStdString());
      EXPECT_EQ(JsonText(part, "type"), QLatin1String(expected[i].type));
      EXPECT_EQ(JsonText(part, "cte"), QLatin1String(expected[i].cte));
      EXPECT_EQ(JsonText(part, "disposition"), QStringLiteral("attachment"));
      EXPECT_EQ(JsonText(part, "filename"), expected[i].filename);
      EXPECT_EQ(MailPayload(part), expected[i].payload);
    }
    EXPECT_EQ(JsonText(MailSubPart(root, 1), "charset"), QStringLiteral("utf-8"));
  }
}

// The attachment is checked before the session opens: the server sees no events, and the error
// names the missing path. SaveToFile has to fail for the same reason.
TEST_F(QuillpostTest, UnreadableAttachmentStopsTheSend) {
  TSmtpTestServer server(Options());
  TQuillpost mail;
  Prepare(mail, server.Port());
  const QString missing = tmp_.file("no such file.txt");
  mail.Attachments.SetAttachedFiles({missing});
  EXPECT_FALSE(mail.Send());
  ASSERT_EQ(mail.ErrorList().size(), 1) << Errors(mail);
  EXPECT_EQ(mail.ErrorList()[0].ErrType, seUnknown);
  EXPECT_TRUE(mail.ErrorList()[0].ErrMsg.contains(missing));
  EXPECT_TRUE(server.Events().isEmpty());
  EXPECT_FALSE(mail.SaveToFile(tmp_.file("saved.eml")));
}

// A line break in one of these values could add a command to the session or a header to the
// message. Send must refuse it before connecting and show the control characters by name, so CR LF
// appears as <CR><LF> in the error.
TEST_F(QuillpostTest, ValuesWithLineBreaksAreRefusedBeforeConnecting) {
  TSmtpTestServer server(Options());
  // The file exists, so the attachment case can fail on its type alone.
  const QString text = tmp_.write("report.txt", "report");
  struct Case {
    const char* label;
    std::function<void(TQuillpost&)> set;
    QString shown;  // what the error shows of the value
  };
  const Case cases[] = {
      {"sender", [](TQuillpost& m) { m.From = TEmailAddress(QStringLiteral("backup@example.org\r\nRCPT TO:<evil@example.net>")); },
       QStringLiteral("backup@example.org<CR><LF>RCPT TO:<evil@example.net>")},
      {"hidden second address", [](TQuillpost& m) { m.Recipients.SetText(QStringLiteral("admin@example.org\n<evil@example.net>")); },
       QStringLiteral("admin@example.org<LF><evil@example.net>")},
      {"display name", [](TQuillpost& m) { m.CCList.Add(TEmailAddress(QStringLiteral("cc@example.org"), QStringLiteral("A\rB"))); },
       QStringLiteral("A<CR>B <cc@example.org>")},
      {"blind copy with NUL", [](TQuillpost& m) { m.BCCList.Add(TEmailAddress(QStringLiteral("b@example.org") + QChar(0) + QStringLiteral("x"))); },
       QStringLiteral("b@example.org<NUL>x")},
      {"HELO name", [](TQuillpost& m) { m.HeloName = QStringLiteral("host\r\nRSET"); }, QStringLiteral("host<CR><LF>RSET")},
      {"attachment type", [&](TQuillpost& m) { m.Attachments.SetAttachedFiles({text + QStringLiteral("|text/plain\r\nX-Evil: 1")}); },
       QStringLiteral("text/plain<CR><LF>X-Evil: 1")},
  };
  for (const Case& c : cases) {
    TQuillpost mail;
    Prepare(mail, server.Port());
    c.set(mail);
    int connected = 0;
    mail.OnConnected = [&] { ++connected; };
    EXPECT_FALSE(mail.Send()) << c.label;
    ASSERT_EQ(mail.ErrorList().size(), 1) << c.label << Errors(mail);
    EXPECT_EQ(mail.ErrorList()[0].ErrType, seUnknown) << c.label;
    EXPECT_TRUE(mail.ErrorList()[0].ErrMsg.contains(c.shown)) << c.label << Errors(mail);
    EXPECT_EQ(connected, 0) << c.label;
    // The HELO name belongs to the session and not to the message, so saving is not expected to
    // fail for it.
    if (QLatin1String(c.label) != QLatin1String("HELO name")) {
      EXPECT_FALSE(mail.SaveToFile(tmp_.file("saved.eml"))) << c.label;
    }
  }
  EXPECT_TRUE(server.Events().isEmpty());
  EXPECT_EQ(server.MessageCount(), 0);
}

// Saving needs no host, port or server. The file is read back with the same parser as the
// delivered mails, and mpLow has to come out as X-Priority 4.
TEST_F(QuillpostTest, SaveToFileWritesTheMessage) {
  TQuillpost mail;
  mail.From = TEmailAddress(QStringLiteral("backup@example.org"));
  mail.Recipients.SetText(QStringLiteral("admin@example.org"));
  mail.Subject = QStringLiteral("Größe");
  mail.ContentType = ctUtf8;
  mail.AddToBody(QStringLiteral("Zeile ä"));
  mail.Priority = TMessagePriority::mpLow;
  mail.AddExtraHeader(QStringLiteral("X-Backup-Task"), QStringLiteral("Täglich"));
  ASSERT_TRUE(mail.SaveToFile(tmp_.file("saved.eml")));
  QJsonObject p = ParseMailFile(tmp_.file("saved.eml"));
  EXPECT_EQ(MailHeader(p, QStringLiteral("Subject")), QStringLiteral("Größe"));
  EXPECT_EQ(MailHeader(p, QStringLiteral("X-Backup-Task")), QStringLiteral("Täglich"));
  EXPECT_EQ(MailHeader(p, QStringLiteral("X-Priority")), QStringLiteral("4"));
  EXPECT_EQ(MailPayload(p[QStringLiteral("root")].toObject()), QByteArray("Zeile \xc3\xa4\r\n"));
  // Missing folders are not created; the call reports failure.
  EXPECT_FALSE(mail.SaveToFile(tmp_.file("no/such/folder/saved.eml")));
}
}  // namespace
