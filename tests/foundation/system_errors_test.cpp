/*
 * Checks the texts made from system error codes, the tests on a code's low word, and the Format
 * functions. TryFormat turns a bad format or argument into an error text, while Format throws.
 */
#include "foundation/system_errors.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/format.h"

TEST(SystemErrorMessage, KnownUnknownAndHresultCodes) {
  EXPECT_TRUE(SystemErrorMessage(5).endsWith(QStringLiteral(" (0x00000005)"))) << SystemErrorMessage(5).toStdString();
  EXPECT_EQ(SystemErrorMessage(5), QStringLiteral("Access is denied (0x00000005)"));
  EXPECT_TRUE(SystemErrorMessage(0).endsWith(QStringLiteral(" (0x00000000)")));
  // A wrapped Windows code prints its eight digits unsigned.
  EXPECT_EQ(SystemErrorMessage(int(0x80070005u)), QStringLiteral("Access is denied (0x80070005)"));
  // The low word is looked up for the 0x8007 code above, but this one has another upper half and
  // is printed as a bare number. The same happens to a plain code without a text: 99999 is
  // 0x1869F, padded to eight digits.
  EXPECT_EQ(SystemErrorMessage(int(0x8004D00Eu)), QStringLiteral("Error code = 0x8004D00E"));
  EXPECT_EQ(SystemErrorMessage(99999), QStringLiteral("Error code = 0x0001869F"));
}

// Only the low 16 bits count. 0x80070002 therefore equals code 2, and 0x00010000 is no error
// because its low word is 0.
TEST(SystemErrorMessage, LowWordTests) {
  EXPECT_TRUE(IsErrorCode(int(0x80070002u), 2));
  EXPECT_FALSE(IsError(0x00010000));
  EXPECT_TRUE(NoError(0x00010000));
  EXPECT_TRUE(IsError(112));
}

TEST(TryFormat, Table) {
  struct Row {
    const char* name;
    QString fmt;
    QString expected;
    std::initializer_list<TFormatArg> args;
  };
  // An explicit index also moves the place where plain specifiers go on: after %0:s the next %s
  // takes argument 1, giving b a b. For e the precision counts significant digits, so 12345 with
  // .3 becomes 1.23E+004. A negative int under u or x is shown as its unsigned 32 bits, so -1
  // becomes 4294967295.
  const Row rows[] = {
      {"hex eight digits", QStringLiteral("(0x%.8x)"), QStringLiteral("(0x0000ABCD)"), {0xABCD}},
      {"negative as 32 bits", QStringLiteral("%x"), QStringLiteral("80070005"), {int(0x80070005u)}},
      {"width and padding", QStringLiteral("[%5d|%-5d]"), QStringLiteral("[   42|42   ]"), {42, 42}},
      {"precision on d", QStringLiteral("%.4d"), QStringLiteral("-0042"), {-42}},
      {"string precision", QStringLiteral("%.3s"), QStringLiteral("abc"), {"abcdef"}},
      {"index", QStringLiteral("%1:s %0:s %s"), QStringLiteral("b a b"), {"a", "b"}},
      {"star width", QStringLiteral("%*d"), QStringLiteral("   7"), {4, 7}},
      {"fixed", QStringLiteral("%.1f"), QStringLiteral("2.5"), {2.46}},
      {"exponent", QStringLiteral("%.3e"), QStringLiteral("1.23E+004"), {12345.0}},
      {"general", QStringLiteral("%g"), QStringLiteral("0.5"), {0.5}},
      {"unsigned", QStringLiteral("%u"), QStringLiteral("4294967295"), {-1}},
      {"percent", QStringLiteral("100%%"), QStringLiteral("100%"), {}},
      {"extra arguments ignored", QStringLiteral("%d"), QStringLiteral("1"), {1, 2, 3}},
      {"text for d", QStringLiteral("%d files"), QStringLiteral("Format error: %d files"), {"x"}},
      {"too few", QStringLiteral("%s and %s"), QStringLiteral("Format error: %s and %s"), {"x"}},
      {"bad type", QStringLiteral("%q"), QStringLiteral("Format error: %q"), {1}},
      // One plain specifier and its one argument, the usual case.
      {"one string in text", QStringLiteral("File was deleted: \"%s\""), QStringLiteral("File was deleted: \"a b\""),
       {"a b"}},
      {"one count in text", QStringLiteral("%u files deleted"), QStringLiteral("4294967295 files deleted"), {-1}},
      {"one count, 64 bits", QStringLiteral("[%d]"), QStringLiteral("[-9223372036854775808]"), {INT64_MIN}},
      {"one empty string", QStringLiteral("%s"), QString(), {""}},
      {"one number for s", QStringLiteral("name %s"), QStringLiteral("Format error: name %s"), {1}},
      {"one string for u", QStringLiteral("%u files"), QStringLiteral("Format error: %u files"), {"x"}},
      {"capital type", QStringLiteral("%U of"), QStringLiteral("7 of"), {7}},
      {"percent at the end", QStringLiteral("%"), QStringLiteral("Format error: %"), {1}},
  };
  // A failed row returns the whole format behind the error prefix, without the parts that could
  // have been filled in.
  for (const auto& r : rows) EXPECT_EQ(TryFormat(r.fmt, r.args), r.expected) << r.name;
  EXPECT_THROW(Format(QStringLiteral("%d"), {"x"}), EFormatError);
}
