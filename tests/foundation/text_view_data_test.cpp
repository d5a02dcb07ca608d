#include "foundation/text_view_data.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
  const char* name;
  QByteArray data;
  int codePage;
  QString text;
  int usedCodePage;
};

TEST(TextViewData, DecodesByByteOrderMarkOrCodePage) {
  const QString umlauts = QString::fromUtf8("Grüße\r\n");
  const DecodeCase cases[] = {
      {"utf8-bom", QByteArray("\xEF\xBB\xBF") + umlauts.toUtf8(), 0, umlauts, 0},
      {"utf8-plain", umlauts.toUtf8(), 0, umlauts, 0},
      {"utf16le-bom", QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(umlauts.utf16()), umlauts.size() * 2), 0,
       umlauts, 0},
      {"utf16be-bom", QByteArray("\xFE\xFF\x00G\x00\xFC", 6), 0, QString::fromUtf8("Gü"), 0},
      {"latin1-automatic", umlauts.toLatin1(), 0, umlauts, 0},
      {"latin1-chosen", umlauts.toLatin1(), 28591, umlauts, 28591},
      {"utf8-chosen-skips-bom", QByteArray("\xEF\xBB\xBF") + umlauts.toUtf8(), 65001, umlauts, 65001},
      {"cp1252-euro", QByteArray("\x80"), 1252, QString(QChar(0x20AC)), 1252},
      {"zero-bytes-dropped", QByteArray("a\0\0b", 4), 0, "ab", 0},
      {"unknown-code-page", QByteArray("\xE9"), 99999, QString(QChar(0xE9)), 1252},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TDecodedText decoded = DecodeTextFile(c.data, c.codePage);
    EXPECT_EQ(decoded.Text, c.text);
    EXPECT_EQ(decoded.CodePage, c.usedCodePage);
    EXPECT_EQ(decoded.InvalidCodePage, c.codePage == 99999);
  }
}

TEST(TextViewData, RowsOfTheIndex) {
  TTextLines lines;
  EXPECT_EQ(lines.RowCount(), 1);
  EXPECT_EQ(lines.LineCount(), 0);
  lines.Assign(QString::fromUtf8("one\r\ntwo ä\rthree\r\n"));
  EXPECT_EQ(lines.Text(), QString::fromUtf8("one\ntwo ä\nthree\n"));
  EXPECT_EQ(lines.RowCount(), 4);  // the empty row after the final line break
  EXPECT_EQ(lines.LineCount(), 3);
  EXPECT_EQ(lines.Row(1), QString::fromUtf8("two ä"));
  EXPECT_EQ(lines.Row(3), QString());
  EXPECT_EQ(lines.RowStart(2), 10);
  EXPECT_EQ(lines.RowEnd(2), 15);
  const struct {
    qsizetype pos, row;
  } rowOf[] = {{0, 0}, {3, 0}, {4, 1}, {9, 1}, {10, 2}, {15, 2}, {16, 3}};
  for (const auto& c : rowOf) EXPECT_EQ(lines.RowOf(c.pos), c.row) << c.pos;

  lines.Assign("a\tb\nabcdefghij\n\t\tx");
  EXPECT_EQ(lines.MaxColumns(), 17);  // two tabs reach column 16, then x
  EXPECT_EQ(lines.LineCount(), 3);    // no final line break: the last row is a line
}

TEST(TextViewData, RemovedTextIsWrittenAsUtf8WithBomAndCrLf) {
  const struct {
    const char* name;
    const char* text;
    qsizetype from, to;
    QByteArray bytes;
  } cases[] = {
      {"middle-line", "one\ntwo \xC3\xA4\nthree\n", 4, 10, "\xEF\xBB\xBFone\r\nthree\r\n"},
      {"reversed-and-clamped", "abc", 5, 1, "\xEF\xBB\xBF" "a\r\n"},
      {"last-break-kept", "a\nb", 1, 1, "\xEF\xBB\xBF" "a\r\nb\r\n"},
      {"empty-lines", "a\n\n\nb\n", 0, 1, "\xEF\xBB\xBF\r\n\r\n\r\nb\r\n"},
      {"everything", "a\nb\n", 0, 4, "\xEF\xBB\xBF"},
  };
  for (const auto& c : cases) {
    TTextLines lines;
    lines.Assign(QString::fromUtf8(c.text));
    lines.Remove(c.from, c.to);
    EXPECT_EQ(lines.Encoded(), c.bytes) << c.name;
    EXPECT_EQ(lines.RowCount(), lines.Text().count(QLatin1Char('\n')) + 1) << c.name;
  }
  EXPECT_EQ(MemoLines("a\r\nb"), QStringList({"a", "b"}));
  EXPECT_TRUE(MemoLines("").isEmpty());
}

TEST(TextViewData, FindsForwardAfterAndBackwardBeforeTheSelection) {
  const QString text = "Error: errorlog errors\nERROR";  // hits at 0, 7, 16 and 23
  const struct {
    const char* name;
    const char* what;
    qsizetype selStart, selEnd;
    bool backward, matchCase, wholeWord;
    qsizetype at;
  } cases[] = {
      {"forward-from-start", "error", 0, 0, false, false, false, 0},
      {"forward-after-selection", "error", 0, 5, false, false, false, 7},
      {"forward-match-case", "ERROR", 1, 1, false, true, false, 23},
      {"forward-whole-word", "error", 1, 1, false, false, true, 23},  // "errorlog" and "errors" are no words
      {"backward-ends-before-selection", "error", 23, 28, true, false, false, 16},
      {"backward-hit-inside-selection-skipped", "error", 19, 28, true, false, false, 7},
      {"backward-whole-word", "error", 23, 23, true, false, true, 0},
      {"backward-at-start", "error", 3, 3, true, false, false, -1},
      {"not-found", "missing", 0, 0, false, false, false, -1},
      {"empty-what", "", 0, 0, false, false, false, -1},
      {"selection-beyond-text", "error", 99, 99, true, false, false, 23},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindInText(text, c.what, c.selStart, c.selEnd, c.backward, c.matchCase, c.wholeWord), c.at) << c.name;
}

TEST(TextViewData, LineBreaksBecomeLineFeeds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"}, {"a\rb", "a\nb"},   {"a\r\r\nb", "a\n\nb"},
      {"a\n\rb", "a\n\nb"},      {"end\r", "end\n"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToLineFeeds(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

}  // namespace
