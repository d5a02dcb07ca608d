#include "engine/net/mime_message.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include "engine/net/email_address.h"
#include "engine/net/mime_encoding.h"
#include "engine/net/mime_types.h"
#include "support/mail_parse.h"

namespace {
QJsonObject Part(const QJsonObject& parent, int i) { return parent[QStringLiteral("parts")].toArray()[i].toObject(); }
QString Str(const QJsonObject& o, const char* key) { return o[QLatin1String(key)].toString(); }

TMimePart Leaf(const QByteArray& type, const QByteArray& body, TTransferEncoding enc = TTransferEncoding::te8Bit) {
  TMimePart p;
  p.ContentType = type;
  p.Body = body;
  p.Encoding = enc;
  return p;
}
}  // namespace

TEST(MimeEncodingTest, QuotedPrintableKeepsLineEndsAndBreaksSoftly) {
  EXPECT_EQ(EncodeQuotedPrintable("a=b \r\nx\ty\t\r\n"), QByteArray("a=3Db=20\r\nx\ty=09\r\n"));
  EXPECT_EQ(EncodeQuotedPrintable("\xe4"), QByteArray("=E4"));
  QByteArray longLine(200, 'x');
  longLine[75] = '\xff';  // an escape must not be cut by a soft break
  QByteArray qp = EncodeQuotedPrintable(longLine + "\r\n");
  for (const QByteArray& line : qp.split('\n')) EXPECT_LE(line.size(), 77) << line.constData();
  QByteArray back = qp;
  back.replace("=\r\n", "");
  back.replace("=FF", "\xff");
  EXPECT_EQ(back, longLine + "\r\n");
}

TEST(MimeEncodingTest, EightBitNeedsShortLinesWithoutNul) {
  EXPECT_TRUE(FitsEightBit(QByteArray(998, 'a') + "\r\n" + QByteArray(998, 'b')));
  EXPECT_FALSE(FitsEightBit(QByteArray(999, 'a') + "\r\n"));
  EXPECT_FALSE(FitsEightBit(QByteArray(999, 'a')));
  EXPECT_FALSE(FitsEightBit(QByteArray("a\0b\r\n", 5)));
  EXPECT_EQ(CanonicalLineBreaks("a\nb\r\nc\rd"), QByteArray("a\r\nb\r\nc\r\nd"));
}

TEST(MimeEncodingTest, FoldsLongHeadersAtSpaces) {
  QByteArray value;
  for (int i = 0; i < 30; ++i) value += "word" + QByteArray::number(i) + ' ';
  QByteArray h = FoldHeader("Subject", value.trimmed());
  for (const QByteArray& line : h.split('\n')) EXPECT_LE(line.size(), 79);
  QByteArray unfolded = h;
  unfolded.replace("\r\n ", " ");
  EXPECT_EQ(unfolded, "Subject: " + value.trimmed() + "\r\n");
}

TEST(MimeTypesTest, ReadsMimeTypesTextFirstEntryWins) {
  TMimeTypeTable t = ParseMimeTypes(
      "# comment\ntext/plain\t\ttxt text\napplication/x-foo  foo # trailing\nText/Other txt\nbroken\n\naudio/x  FOO2\n");
  EXPECT_EQ(t.value(QStringLiteral("txt")), QStringLiteral("text/plain"));
  EXPECT_EQ(t.value(QStringLiteral("text")), QStringLiteral("text/plain"));
  EXPECT_EQ(t.value(QStringLiteral("foo")), QStringLiteral("application/x-foo"));
  EXPECT_EQ(t.value(QStringLiteral("foo2")), QStringLiteral("audio/x"));
  EXPECT_FALSE(t.contains(QStringLiteral("#")));
  EXPECT_EQ(MimeTypeForFile(QStringLiteral("/var/log/Report.TXT")), QStringLiteral("text/plain"));
  EXPECT_EQ(MimeTypeForFile(QStringLiteral("/data/archive.zip")), QStringLiteral("application/zip"));
  EXPECT_EQ(MimeTypeForFile(QStringLiteral("/data/noext")), QStringLiteral("application/octet-stream"));
  EXPECT_EQ(MimeTypeForFile(QStringLiteral("/data/x.unknownext")), QStringLiteral("application/octet-stream"));
}

TEST(EmailAddressTest, ParsesListsWithNamesQuotesAndSeparators) {
  TEmailAddressList list;
  list.SetText(QStringLiteral(
      "a@example.org; Bob Builder <bob@example.org>, \"Smith, Ann\" <ann@example.org>;;  \"Q \\\"x\\\"\" <q@x.org>"));
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0].Address, QStringLiteral("a@example.org"));
  EXPECT_TRUE(list[0].Name.isEmpty());
  EXPECT_EQ(list[1].Name, QStringLiteral("Bob Builder"));
  EXPECT_EQ(list[1].Address, QStringLiteral("bob@example.org"));
  EXPECT_EQ(list[2].Name, QStringLiteral("Smith, Ann"));
  EXPECT_EQ(list[3].Name, QStringLiteral("Q \"x\""));
  EXPECT_EQ(list[3].Domain(), QStringLiteral("x.org"));
  // Other control characters are dropped; a line break or NUL keeps the text
  // whole (no address behind it is taken) and makes it unsendable.
  EXPECT_EQ(TEmailAddress::Parse(QStringLiteral("Eve <x@y.org\t>")).Address, QStringLiteral("x@y.org"));
  const TEmailAddress hidden = TEmailAddress::Parse(QStringLiteral("victim@example.org\r\n<evil@example.net>"));
  EXPECT_EQ(hidden.Address, QStringLiteral("victim@example.org\r\n<evil@example.net>"));
  EXPECT_FALSE(hidden.IsSendable());
  EXPECT_FALSE(TEmailAddress(QStringLiteral("x@y.org\r\nRSET")).IsSendable());
  EXPECT_FALSE(TEmailAddress(QStringLiteral("x@y.org"), QString(QStringLiteral("Eve")) + QChar(0)).IsSendable());
  EXPECT_TRUE(list[1].IsSendable());
}

TEST(MimeMessageTest, HeadersDecodeToTheTextsGiven) {
  TMimeMessage m;
  m.From = TEmailAddress(QStringLiteral("sender@example.org"), QStringLiteral("Jürgen Müller"));
  m.Recipients.Add(TEmailAddress(QStringLiteral("r1@example.org"), QStringLiteral("Smith, Ann")));
  m.Recipients.Add(TEmailAddress(QStringLiteral("r2@example.org")));
  m.CCList.Add(TEmailAddress(QStringLiteral("cc@example.org"), QStringLiteral("Ωmega")));
  m.BCCList.Add(TEmailAddress(QStringLiteral("hidden@example.org")));
  m.Subject = QStringLiteral("Sicherung über 12 Ordner – fertig 😀 ") + QString(60, u'é');
  m.Priority = TMessagePriority::mpHighest;
  m.SetExtraHeader(QStringLiteral("X-Task"), QStringLiteral("first"));
  m.SetExtraHeader(QStringLiteral("x-task"), QStringLiteral("Größe"));
  m.SetExtraHeader(QStringLiteral("Bad Name"), QStringLiteral("dropped"));
  m.Root = Leaf("text/plain; charset=utf-8", "Hallo\n");
  QJsonObject p = ParseMail(m.Compose());
  EXPECT_EQ(MailHeader(p, QStringLiteral("Subject")), m.Subject);
  EXPECT_EQ(MailHeader(p, QStringLiteral("From")), QStringLiteral("Jürgen Müller <sender@example.org>"));
  EXPECT_EQ(MailHeader(p, QStringLiteral("To")), QStringLiteral("\"Smith, Ann\" <r1@example.org>, r2@example.org"));
  EXPECT_EQ(MailHeader(p, QStringLiteral("Cc")), QStringLiteral("Ωmega <cc@example.org>"));
  EXPECT_EQ(MailHeader(p, QStringLiteral("Bcc")), QString());
  EXPECT_EQ(MailHeader(p, QStringLiteral("X-Task")), QStringLiteral("Größe"));
  EXPECT_EQ(MailHeader(p, QStringLiteral("X-Priority")), QStringLiteral("1"));
  EXPECT_EQ(MailHeader(p, QStringLiteral("MIME-Version")), QStringLiteral("1.0"));
  EXPECT_FALSE(MailHeader(p, QStringLiteral("Date")).isEmpty());
  EXPECT_TRUE(MailHeader(p, QStringLiteral("Message-ID")).endsWith(QStringLiteral("@example.org>")));
  EXPECT_EQ(MailHeader(p, QStringLiteral("Bad Name")), QString());
  EXPECT_LE(p[QStringLiteral("max_line")].toInt(), 78);
  EXPECT_EQ(p[QStringLiteral("root")].toObject()[QStringLiteral("defects")].toArray().size(), 0);
}

TEST(MimeMessageTest, LineBreaksInHeaderTextsStartNoNewHeader) {
  TMimeMessage m;
  m.Subject = QStringLiteral("Report\r\nBcc: victim@example.org");
  m.SetExtraHeader(QStringLiteral("X-Note"), QStringLiteral("a\nX-Injected: 1"));
  m.Root = Leaf("text/plain", "x");
  QJsonObject p = ParseMail(m.Compose());
  EXPECT_EQ(MailHeader(p, QStringLiteral("Bcc")), QString());
  EXPECT_EQ(MailHeader(p, QStringLiteral("X-Injected")), QString());
  EXPECT_EQ(MailHeader(p, QStringLiteral("Subject")), QStringLiteral("Report  Bcc: victim@example.org"));
}

TEST(MimeMessageTest, TextThatDoesNotFitEightBitChangesEncoding) {
  const QByteArray longLine = QByteArray(1500, 'x') + " = end";
  struct Case {
    const char* name;
    QByteArray body;
    const char* cte;
    QByteArray expected;  // decoded payload
  } cases[] = {
      {"short lines", "one\ntwo\r\nthree", "8bit", "one\r\ntwo\r\nthree"},
      {"long line", "a\n" + longLine + "\n", "quoted-printable", "a\r\n" + longLine + "\r\n"},
      {"nul byte", QByteArray("a\0b\n", 4), "base64", QByteArray("a\0b\n", 4)},
  };
  for (const Case& c : cases) {
    TMimeMessage m;
    m.Root = Leaf("text/plain; charset=iso-8859-1", c.body);
    QJsonObject p = ParseMail(m.Compose());
    QJsonObject root = p[QStringLiteral("root")].toObject();
    EXPECT_EQ(Str(root, "cte"), QLatin1String(c.cte)) << c.name;
    EXPECT_EQ(MailPayload(root), c.expected) << c.name;
    EXPECT_LE(p[QStringLiteral("max_line")].toInt(), 998) << c.name;
    EXPECT_EQ(p[QStringLiteral("bare_lf")].toInt(), 0) << c.name;
  }
}

TEST(MimeMessageTest, NestedMultipartsAndAttachmentNames) {
  const QString longName = QStringLiteral("Prüfbericht für die Sicherung der Ordner «Fotos» und «Dokumente» 2024.txt");
  TMimePart alt;
  alt.ContentType = "multipart/alternative";
  alt.Parts = {Leaf("text/plain; charset=iso-8859-1", "plain\n"), Leaf("text/html; charset=iso-8859-1", "<b>x</b>\n")};
  TMimePart att = Leaf("application/octet-stream", QByteArray("\x00\x01\xfe\xff", 4), TTransferEncoding::teBase64);
  att.FileName = longName;
  TMimePart att2 = Leaf("text/plain", "--=_vk_ not a boundary\n");
  att2.FileName = QStringLiteral("plain \"quoted\".txt");
  TMimeMessage m;
  m.Root.ContentType = "multipart/mixed";
  m.Root.Parts = {alt, att, att2};
  QJsonObject p = ParseMail(m.Compose());
  QJsonObject root = p[QStringLiteral("root")].toObject();
  EXPECT_EQ(Str(root, "type"), QStringLiteral("multipart/mixed"));
  ASSERT_EQ(root[QStringLiteral("parts")].toArray().size(), 3);
  QJsonObject a = Part(root, 0);
  EXPECT_EQ(Str(a, "type"), QStringLiteral("multipart/alternative"));
  EXPECT_EQ(MailPayload(Part(a, 0)), QByteArray("plain\r\n"));
  EXPECT_EQ(Str(Part(a, 1), "type"), QStringLiteral("text/html"));
  EXPECT_EQ(Str(Part(a, 1), "charset"), QStringLiteral("iso-8859-1"));
  EXPECT_EQ(Str(Part(root, 1), "filename"), longName);
  EXPECT_EQ(Str(Part(root, 1), "disposition"), QStringLiteral("attachment"));
  EXPECT_EQ(MailPayload(Part(root, 1)), QByteArray("\x00\x01\xfe\xff", 4));
  EXPECT_EQ(Str(Part(root, 2), "filename"), att2.FileName);
  EXPECT_EQ(MailPayload(Part(root, 2)), QByteArray("--=_vk_ not a boundary\r\n"));
  EXPECT_LE(p[QStringLiteral("max_line")].toInt(), 78);
}
