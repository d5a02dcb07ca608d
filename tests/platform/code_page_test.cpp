/*
 * Checks the iconv name chosen for a code page number and the decoding of raw bytes into text,
 * mostly through a table whose row name is printed on failure. Bytes that cannot be decoded must
 * turn into U+FFFD without ending the text.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

TEST(CodePage, IconvNames) {
  EXPECT_EQ(IconvNameOfCodePage(850), "CP850");
  EXPECT_EQ(IconvNameOfCodePage(1252), "CP1252");
  EXPECT_EQ(IconvNameOfCodePage(65001), "UTF-8");
  EXPECT_EQ(IconvNameOfCodePage(0), "UTF-8");
  EXPECT_EQ(IconvNameOfCodePage(28591), "ISO-8859-1");
  EXPECT_EQ(IconvNameOfCodePage(28605), "ISO-8859-15");
  EXPECT_EQ(IconvNameOfCodePage(1200), "UTF-16LE");
}

TEST(CodePage, Decodes) {
  struct Row {
    const char* name;
    QByteArray bytes;
    int codePage;
    QString text;
  };
  // Length 4 keeps the zero bytes of the UTF-16 text, where a plain C string would end. The
  // literal "a\x81" "b" is split because \x81b would be read as one hex escape. In code page 932,
  // 0x82 opens a two-byte character.
  const Row rows[] = {
      {"cp850", QByteArray("\x81\x82"), 850, QStringLiteral(u"üé")},
      {"cp437 box", QByteArray("\xC9\xCD\xBB"), 437, QStringLiteral(u"╔═╗")},
      {"cp1252 euro", QByteArray("\x80 \xE4"), 1252, QStringLiteral(u"€ ä")},
      {"latin-1", QByteArray("\xE9"), 28591, QStringLiteral(u"é")},
      {"utf-8", QByteArray("\xC3\xBC"), CP_UTF8, QStringLiteral(u"ü")},
      {"utf-16le", QByteArray("a\0\xFC\0", 4), 1200, QStringLiteral(u"aü")},
      {"undefined byte in cp1252", QByteArray("a\x81" "b"), 1252, QStringLiteral(u"a\uFFFDb")},
      {"cut multi-byte sequence at the end", QByteArray("a\x82"), 932, QStringLiteral(u"a\uFFFD")},
      {"unknown code page reads UTF-8", QByteArray("\xC3\xA9"), 4242, QStringLiteral(u"é")},
      {"empty", QByteArray(), 850, QString()},
  };
  for (const auto& r : rows) EXPECT_EQ(DecodeCodePage(r.bytes, r.codePage), r.text) << r.name;
}

TEST(CodePage, LongInputGrowsTheBuffer) {
  QByteArray bytes(100000, '\xDB');  // one byte each, three in UTF-8
  QString text = DecodeCodePage(bytes, 437);
  ASSERT_EQ(text.size(), 100000);
  EXPECT_EQ(text.count(QChar(u'█')), 100000);
}
