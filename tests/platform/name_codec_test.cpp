#include "platform/name_codec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

TEST(NameCodec, InvalidUtf8BytesRoundTripThroughAFile) {
  const QByteArray raw("\x6F\x6B\xFF\xFE\x2E\x74\x78\x74", 8);
  QString name = DecodeFileName(raw);
  ASSERT_EQ(name.size(), 8);
  EXPECT_EQ(name[2].unicode(), 0xDCFF);
  EXPECT_EQ(name[3].unicode(), 0xDCFE);
  EXPECT_EQ(EncodeFileName(name), raw);

  TTempDir dir;
  QString full = dir.write(name, "x");
  struct stat st;
  EXPECT_EQ(::stat((EncodeFileName(dir.path()) + "/" + raw).constData(), &st), 0);
  EXPECT_EQ(EncodeFileName(full), EncodeFileName(dir.path()) + "/" + raw);
}

TEST(NameCodec, ValidUtf8DecodesAsText) {
  struct Row {
    const char* name;
    QByteArray bytes;
    QString text;
  };
  const Row rows[] = {
      {"ascii", "plain.txt", QStringLiteral("plain.txt")},
      {"umlaut", "\xC3\x84rger", QStringLiteral("Ärger")},
      {"cjk", "\xE6\x96\x87\xE4\xBB\xB6", QStringLiteral("文件")},
      {"astral", "\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(DecodeFileName(r.bytes), r.text);
    EXPECT_EQ(EncodeFileName(r.text), r.bytes);
  }
}

TEST(NameCodec, OverlongAndSurrogateEncodingsStayBytes) {
  // An overlong "/" and an encoded surrogate are invalid UTF-8: kept byte by byte.
  const QByteArray overlong("\xC0\xAF", 2), surrogate("\xED\xA0\x80", 3), cut("a\xE6\x96", 3);
  for (const auto& b : {overlong, surrogate, cut}) {
    QString s = DecodeFileName(b);
    EXPECT_EQ(EncodeFileName(s), b);
    EXPECT_FALSE(s.contains(QLatin1Char('/')));
  }
}

TEST(NameCodec, StoredFormAndDisplay) {
  const QByteArray raw("a\xFF", 2);
  QString name = DecodeFileName(raw);
  QByteArray stored = EncodeStoredName(name);
  EXPECT_EQ(stored, QByteArray("a\xED\xB3\xBF", 4));
  EXPECT_EQ(DecodeStoredName(stored), name);
  EXPECT_EQ(EncodeFileName(DecodeStoredName(stored)), raw);
  EXPECT_EQ(DisplayFileName(name), QStringLiteral("a\\xFF"));
  // U+10080 ends in the surrogate that also stands for the byte 0x80.
  const QString astral = DecodeFileName(QByteArray("\xF0\x90\x82\x80\x80", 5));
  EXPECT_EQ(DisplayFileName(astral), QString::fromUtf8("\xF0\x90\x82\x80") + QStringLiteral("\\x80"));
}
