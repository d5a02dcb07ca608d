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

TEST(CommaText, ItemAtAPosition) {
  EXPECT_EQ(CommaItemAt("ab,cd,ef", 0), "ab");
  EXPECT_EQ(CommaItemAt("ab,cd,ef", 4), "cd");
  EXPECT_EQ(CommaItemAt("ab,cd,ef", 3), "ab");  // a comma ends the item in front of it
  EXPECT_EQ(CommaItemAt("ab,cd,ef", 99), "ef");
}

TEST(DelimitedText, ReadsAndWritesWithAnyDelimiterAndQuote) {
  struct Case {
    const char* name;
    const char* text;
    char delimiter, quote;
    QStringList items;
  } cases[] = {
      {"semicolons", "doc;xls;\"my type\"", ';', '"', {"doc", "xls", "my type"}},
      {"blanks still separate", "a b;c", ';', '"', {"a", "b", "c"}},
      {"commas are plain", "a,b;c", ';', '"', {"a,b", "c"}},
      {"single quotes", "'it''s';x", ';', '\'', {"it's", "x"}},
      {"empty items", ";a;;", ';', '"', {"", "a", "", ""}},
      {"unclosed quote", "'abc", ',', '\'', {"abc"}},
      {"only blanks", "   ", ',', '"', {}},
      {"bar list", "*.tmp|*.bak", '|', '"', {"*.tmp", "*.bak"}},
  };
  for (const Case& c : cases) {
    const QChar d = QLatin1Char(c.delimiter), q = QLatin1Char(c.quote);
    EXPECT_EQ(DelimitedTextToList(QString::fromLatin1(c.text), d, q), c.items) << c.name;
    EXPECT_EQ(DelimitedTextToList(ListToDelimitedText(c.items, d, q), d, q), c.items) << c.name;
  }
  EXPECT_EQ(ListToDelimitedText({"a;b", "c d", "e'f", "g,h"}, ';', '\''), "'a;b';'c d';'e''f';g,h");
  EXPECT_EQ(ListToDelimitedText({""}, ';', '\''), "''");
  // The default rules are those of the comma text.
  EXPECT_EQ(DelimitedTextToList("a, \"b c\" ,d", ',', '"'), CommaTextToList("a, \"b c\" ,d"));
}
