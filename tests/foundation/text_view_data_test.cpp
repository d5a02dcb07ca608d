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

TEST(TextViewData, RemovedSelectionIsWrittenAsUtf8WithBomAndCrLf) {
  const QString text = QString::fromUtf8("one\ntwo ä\nthree\n");
  const QString rest = RemoveSelection(text, 4, 10);  // "two ä\n"
  EXPECT_EQ(rest, "one\nthree\n");
  EXPECT_EQ(MemoLines(rest), QStringList({"one", "three"}));
  EXPECT_EQ(EncodeMemoLines(MemoLines(text)), QByteArray("\xEF\xBB\xBFone\r\ntwo \xC3\xA4\r\nthree\r\n"));
  EXPECT_EQ(MemoLines("a\r\nb"), QStringList({"a", "b"}));
  EXPECT_TRUE(MemoLines("").isEmpty());
  EXPECT_EQ(RemoveSelection("abc", 5, 1), "a");  // reversed and out of range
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
