#include "engine/core/prompter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

TEST(HeadlessPrompter, AnswersAtOnceAndKeepsEveryQuestion) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&buffer, &size);
  THeadlessPrompter p({}, f);
  EXPECT_TRUE(p.Confirm("t", "q", true));
  EXPECT_FALSE(p.Confirm("t", "q", false));
  EXPECT_EQ(p.YesNoCancel("again?", mrCancel), mrCancel);
  QString value = "x";
  EXPECT_FALSE(p.InputText("t", "l", value));
  QString password = "known";
  EXPECT_FALSE(p.InputPassword("Password", "for host", password));
  TCerticateInfo cert;
  cert.Server = "ftps://h:21";
  EXPECT_FALSE(p.ConfirmCertificate(cert));
  EXPECT_TRUE(THeadlessPrompter({.AcceptUntrustedCertificates = true}, nullptr).ConfirmCertificate(cert));
  // Control characters of a name never reach the terminal.
  p.ShowError("File\r\n\"a\x1b\"\r\nnot found!", 0);
  std::fflush(f);
  EXPECT_EQ(QByteArray(buffer, qsizetype(size)), "File \"a?\" not found!\n");
  EXPECT_EQ(p.Asked().size(), 7);
  EXPECT_EQ(p.Asked().back(), "error | File\r\n\"a\x1b\"\r\nnot found!");
  std::fclose(f);
  std::free(buffer);
}

TEST(HeadlessPrompter, ShownTextKeepsItsLinesButNoControlCharacters) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&buffer, &size);
  THeadlessPrompter p({}, f);
  p.ShowText("backup.sh", QString::fromUtf8("one \x1b[2J\r\ntwo \xc3\xbc\rthree\n"), 2);
  std::fflush(f);
  EXPECT_EQ(QByteArray(buffer, qsizetype(size)), "backup.sh\none ?[2J\ntwo \xc3\xbc\nthree\n");
  EXPECT_EQ(p.Asked(), QStringList{"text | backup.sh"});
  std::fclose(f);
  std::free(buffer);
}

}  // namespace
