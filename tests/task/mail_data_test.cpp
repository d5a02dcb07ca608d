/*
 * Checks how the mail settings of a task file are read and written: defaults for absent or invalid
 * values, the SendLog key, and a full record written and read back. ReadSection puts the given
 * lines under [Mail] in a file and reads them from there, while the second test also looks at the
 * raw text between writing and reading.
 */
#include "task/mail_data.h"

#include <gtest/gtest.h>

#include "foundation/unicode_ini_file.h"
#include "task/task_test_files.h"

namespace {

const QString kMail = QStringLiteral("Mail");

TMailData ReadSection(const TTempDir& tmp, const QString& lines) {
  const QString path = WriteTaskText(tmp, QStringLiteral("m.buj"), QStringLiteral("[Mail]\n") + lines + QLatin1Char('\n'));
  TMailData d;
  // Set to an unlikely value so that the 25 expected for an empty section must come from
  // ReadMailData.
  d.Port = 1;
  ReadMailData(TUnicodeIniFile::CreateForRead(path), kMail, d);
  return d;
}

}  // namespace

TEST(MailData, ReadsOlderAndIncompleteSections) {
  TTempDir tmp;
  TMailData d = ReadSection(tmp, QString());
  EXPECT_EQ(d.Port, 25);
  EXPECT_EQ(d.SecureMode, stNone);
  EXPECT_EQ(d.LogMode, mmNone);
  EXPECT_EQ(d.ZipMode, zmNo);
  EXPECT_TRUE(d.Attachments.isEmpty());

  EXPECT_EQ(ReadSection(tmp, QStringLiteral("SendLog=1")).LogMode, mmAlways);
  // AttachLog wins where both keys are present; SendLog alone still counts.
  EXPECT_EQ(ReadSection(tmp, QStringLiteral("SendLog=1\nAttachLog=2")).LogMode, mmError);
  EXPECT_EQ(ReadSection(tmp, QStringLiteral("AsZip=2\nEncrypt=")).ZipMode, zmYes);
  // The numbering may have gaps: Attachment3 is found without 0 to 2. Number 10 is beyond those
  // read.
  EXPECT_EQ(ReadSection(tmp, QStringLiteral("Attachment3=/a/b.txt")).Attachments, QStringLiteral("/a/b.txt"));
  EXPECT_TRUE(ReadSection(tmp, QStringLiteral("Attachment10=/a/b.txt")).Attachments.isEmpty());

  // Modes out of range, as a damaged file holds them, read as the defaults.
  const TMailData damaged = ReadSection(tmp, QStringLiteral("UseTLS=9\nAttachLog=-1\nAsZip=7\nEncrypt=x"));
  EXPECT_EQ(damaged.SecureMode, stNone);
  EXPECT_EQ(damaged.LogMode, mmNone);
  EXPECT_EQ(damaged.ZipMode, zmNo);
}

TEST(MailData, WritesEveryKeyAndReadsItBack) {
  TTempDir tmp;
  const QString path = tmp.file(QStringLiteral("m.buj"));
  TMailData d;
  d.SMTP = QStringLiteral("smtp.example.org");
  d.Port = 465;
  d.Username = QStringLiteral("u");
  d.Password = QStringLiteral("mail pass");
  d.Sender = QStringLiteral("Backup");
  d.ReplyTo = QStringLiteral("a@example.org");
  d.Recipients = QStringLiteral("a@example.org,#b@example.org,*c@example.org");
  d.Subject = QStringLiteral("Report %taskname%");
  // The empty item between the commas is dropped on writing, which leaves Attachment0 and
  // Attachment1; the name with a space comes back in its quotes.
  d.Attachments = QStringLiteral("/x/one.txt,,\"/x/two files.txt\"");
  d.CryptKey = QStringLiteral("zip key");
  d.SecureMode = stImplicit;
  d.LogMode = mmError;
  d.ZipMode = zmEncrypt;
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(path, true);
    // Neither key may be left afterwards: WriteMailData has to clear the section, not just add to
    // it.
    ini.WriteString(kMail, QStringLiteral("SendLog"), QStringLiteral("1"));
    ini.WriteString(kMail, QStringLiteral("Stray"), QStringLiteral("x"));
    WriteMailData(ini, kMail, d);
    ini.Save();
  }
  const QString text = ReadTaskText(path);
  EXPECT_EQ(KeysOf(text, kMail), QStringList({"SMTP", "Port", "Username", "Password", "Sender", "ReplyTo", "Recipients",
                                              "Subject", "UseTLS", "AttachLog", "AsZip", "Encrypt", "Attachment0",
                                              "Attachment1"}));
  // Both secrets must not stand in the file as typed, yet have to read back unchanged below.
  EXPECT_FALSE(text.contains(QStringLiteral("mail pass")));
  EXPECT_FALSE(text.contains(QStringLiteral("zip key")));

  TMailData r;
  ReadMailData(TUnicodeIniFile::CreateForRead(path), kMail, r);
  EXPECT_EQ(r.Password, d.Password);
  EXPECT_EQ(r.CryptKey, d.CryptKey);
  EXPECT_EQ(r.Recipients, d.Recipients);
  EXPECT_EQ(r.Attachments, QStringLiteral("/x/one.txt,\"/x/two files.txt\""));
  EXPECT_EQ(r.SecureMode, stImplicit);
  EXPECT_EQ(r.LogMode, mmError);
  EXPECT_EQ(r.ZipMode, zmEncrypt);
  EXPECT_EQ(r.Port, 465);
}
