#include "foundation/comma_text.h"

#include <gtest/gtest.h>

TEST(CommaText, ReadsAsTheClassLibraryDoes) {
  struct Case {
    const char* text;
    QStringList items;
  } cases[] = {
      {"", {}},
      {"a,b", {"a", "b"}},
      {" a , b ", {"a", "b"}},
      {"a b", {"a", "b"}},  // a blank ends an unquoted item
      {"\"a b\",c", {"a b", "c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"\"\"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(CommaTextToList(QString::fromLatin1(c.text)), c.items) << c.text;
}

TEST(CommaText, ANulEndsTheText) {
  EXPECT_EQ(CommaTextToList(QStringLiteral("a,b") + QChar(0) + QStringLiteral(",c")), QStringList({"a", "b"}));
  EXPECT_EQ(CommaTextToList(QString(QChar(0))), QStringList());
}

TEST(CommaText, WritesWhatReadsBack) {
  const QList<QStringList> lists = {
      {}, {"a"}, {""}, {"a", "", "b"}, {"with blank", "comma,inside", "quote\"d", "<ohne>"}};
  for (const QStringList& items : lists) EXPECT_EQ(CommaTextToList(ListToCommaText(items)), items);
  EXPECT_EQ(ListToCommaText({"DOC", "my docs"}), QStringLiteral("DOC,\"my docs\""));
  EXPECT_EQ(ListToCommaText({""}), QStringLiteral("\"\""));
}

TEST(CommaText, SortsAndSplitsIntoLines) {
  EXPECT_EQ(SortCommaText("b,A,\"c d\",a"), "A,b,\"c d\"");
  EXPECT_EQ(SortCommaText("y x"), "x,y");
  EXPECT_EQ(SortCommaText(""), "");

  QString lines;
  int count = -1;
  CommaTextToLinesCount("a,,\"x \"\"y\"\"\"", lines, count);
  EXPECT_EQ(lines, "a\r\n\r\nx \"y\"");
  EXPECT_EQ(count, 3);
}
