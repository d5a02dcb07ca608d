/*
 * Checks the conversion between Latin-1 bytes and CP437, the test for text that CP437 can hold,
 * and the running CRC. Hand-picked samples pin the special cases, then a table generated by a
 * Python script covers the upper half of both directions. That last comparison needs python3 on
 * the path.
 */
#include "engine/formats/cp437.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {
QString Latin1(std::initializer_list<ushort> chars) {
  QString s;
  for (ushort c : chars) s += QChar(c);
  return s;
}
}  // namespace

TEST(Cp437, CompatibleNames) {
  struct Row {
    const char* name;
    QString text;
    bool expected;
  };
  // Conversion and compatibility differ: the section sign and the pilcrow do convert, to 0x15 and
  // 0x14, yet count as incompatible. False in this table therefore does not mean that the
  // character turns into a space.
  const Row rows[] = {
      {"ascii", QStringLiteral("plain-name_1.txt"), true},
      {"U diaeresis", Latin1({'x', 0xDC, 'y'}), true},
      {"sharp s", Latin1({0xDF}), true},
      {"a acute is unmappable here", Latin1({0xE1}), false},
      {"section sign", Latin1({'a', 0xA7}), false},
      {"pilcrow", Latin1({0xB6}), false},
      {"no-break space", Latin1({0xA0}), false},
      {"ordinal", Latin1({0xAA}), false},
      {"above 255", QStringLiteral("\u20AC"), false},
      {"C1 control", Latin1({0x85}), false},
      {"empty", QString(), true},
  };
  for (const auto& r : rows) EXPECT_EQ(IsCp437Compatible(r.text), r.expected) << r.name;
  EXPECT_TRUE(IsLatin1Text(Latin1({0xFF, 0xE1, 0xA7})));
  EXPECT_FALSE(IsLatin1Text(QStringLiteral("a\u0100")));
}

TEST(Cp437, Conversions) {
  EXPECT_EQ(Cp437ToAnsi(QByteArray("\x9A\x14", 2)), QByteArray("\xDC\xB6", 2));
  // CP437 code 0xB0 has no Latin-1 counterpart, so the substitute 0xD7 takes its place.
  EXPECT_EQ(Cp437ToAnsi("\xB0"), QByteArray("\xD7"));
  EXPECT_EQ(Cp437ToAnsi("\x15\xF5\xF4\xB3\xA6\xA7"), QByteArray("\xA7\xA7\xB6\xA6\xD7\xD7"));
  // 0xE1 and 0xA0 have no target here and become the two spaces before the exclamation mark.
  EXPECT_EQ(AnsiToCp437("Gr\xFC\xDF\xE9 \xA7\xB6\xE1\xA0!"), QByteArray("Gr\x81\xE1\x82 \x15\x14  !"));
  // Every character that CP437 holds survives the round trip.
  for (int b = 0xA0; b < 0x100; ++b) {
    QByteArray one(1, char(b));
    if (IsCp437Compatible(QString(QChar(b)))) {
      EXPECT_EQ(Cp437ToAnsi(AnsiToCp437(one)), one) << b;
    }
  }
}

// The tables against Python's cp437 codec with the documented exceptions.
TEST(Cp437, TablesFollowThePublishedMapping) {
  // The script prints 256 bytes as hex: first the CP437 code for Latin-1 bytes 0x80 to 0xFF, then
  // the Latin-1 byte for CP437 codes 0x80 to 0xFF.
  const char script[] =
      "l=[]\n"
      "cp={bytes([b]).decode('cp437'):b for b in range(256)}\n"
      "for b in range(128,256):\n"
      "  v={0xA7:0x15,0xB6:0x14}.get(b, cp.get(chr(b),0x20))\n"
      "  l.append(0x20 if b in (0xA0,0xAA,0xB7,0xBA,0xE1) else v)\n"
      "for b in range(128,256):\n"
      "  u=ord(bytes([b]).decode('cp437'))\n"
      "  v=u if u<256 else 0xD7\n"
      "  l.append({0xA6:0xD7,0xA7:0xD7,0xB3:0xA6,0xF4:0xB6,0xF5:0xA7}.get(b,v))\n"
      "print(bytes(l).hex())\n";
  TTempDir dir;
  QString py = dir.write(QStringLiteral("tables.py"), script);
  QByteArray out;
  ASSERT_EQ(RunShell(QStringLiteral("python3 '%1'").arg(py), &out), 0) << "python3 is needed";
  const QByteArray expected = QByteArray::fromHex(out.trimmed());
  // Another size would shift the split at byte 128 between the two tables.
  ASSERT_EQ(expected.size(), 256);
  QByteArray high;
  for (int b = 0x80; b < 0x100; ++b) high += char(b);
  EXPECT_EQ(AnsiToCp437(high), expected.left(128));
  EXPECT_EQ(Cp437ToAnsi(high), expected.mid(128));
}

TEST(Cp437, UpdateCrcContinuesZlibCrc) {
  EXPECT_EQ(UpdateCrc(0, "123456789", 9), 0xCBF43926u);
  // Feeding the input in two pieces gives the same value, so a caller can pass a previous result
  // straight back in.
  EXPECT_EQ(UpdateCrc(UpdateCrc(0, "1234", 4), "56789", 5), 0xCBF43926u);
  EXPECT_EQ(UpdateCrc(0x12345678u, "", 0), 0x12345678u);
}
