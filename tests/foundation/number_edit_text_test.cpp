#include "foundation/number_edit_text.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "foundation/number_format.h"

namespace {

TEST(NumberEditText, FormatsAndReadsBack) {
  struct {
    const char* name;
    TNumberTextFormat format;
    int64_t value;
    const char* text;
  } cases[] = {
      {"decimal_groups", {nmDecimal, 32, 0, 3, true, false}, 16384, "16 384"},
      {"hex_32_bits", {nmHex, 32, 0, 0, true, false}, 0x1234, "$00001234"},
      {"hex_no_prefix", {nmHex, 16, 0, 0, false, false}, 0xBEEF, "BEEF"},
      {"octal", {nmOctal, 32, 0, 0, true, false}, 8, "%00000000010"},
      {"binary_8_bits", {nmBin, 8, 0, 4, true, false}, 5, "!0000 0101"},
      {"hex_bytes", {nmHex, 16, 0, 0, true, true}, 0x1234, "$12_$34"},
      {"zero_decimal", {nmZeroDec, 16, 0, 0, true, false}, 42, "00042"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatNumberText(c.value, c.format), QString::fromUtf8(c.text));
    bool error = true;
    EXPECT_EQ(ParseNumberText(QString::fromUtf8(c.text), c.format.Prefix, c.format.NumMode, error), c.value);
    EXPECT_FALSE(error);
  }
  EXPECT_EQ(NumberTextDigits({nmHex, 32}), 8);
  EXPECT_EQ(NumberTextDigits({nmOctal, 32}), 11);
  EXPECT_EQ(NumberTextDigits({nmBin, 32}), 32);
  EXPECT_EQ(NumberTextDigits({nmZeroDec, 32}), 10);
}

TEST(NumberEditText, UnreadablePartsAndRangeTexts) {
  bool error = false;
  EXPECT_EQ(ParseNumberText("2147483648", true, nmDecimal, error), 0);
  EXPECT_TRUE(error);
  EXPECT_EQ(ParseNumberText(" - ", true, nmDecimal, error), 0);
  EXPECT_FALSE(error);
  EXPECT_EQ(ParseNumberText("$1_zz_", true, nmDecimal, error), 256);
  EXPECT_TRUE(error);
  EXPECT_EQ(InputModeOf("%17", true, nmDecimal), nmOctal);
  EXPECT_EQ(InputModeOf("%17", false, nmHex), nmHex);
  EXPECT_EQ(RangeErrorText(1, 99, nmDecimal), QStringLiteral("Range check error (1 .. 99)"));
  EXPECT_EQ(RangeErrorText(1, 255, nmHex), QStringLiteral("Range check error ($1 .. $FF)"));
  EXPECT_EQ(RangeErrorText(0, 3, nmBin), QStringLiteral("Range check error (!0 .. !11)"));
}

}  // namespace

TEST(NumberEditText, FloatEditTexts) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(FormatFloatValue(ffFixed, 10, 2, 3.14159), QStringLiteral("3.14"));
  EXPECT_EQ(FormatFloatValue(ffPrefix, 3, 0, 1500), QStringLiteral("1.50 k"));
  EXPECT_EQ(FormatFloatValue(ffNormalized, 4, 0, 12345), FloatToEngStr(4, QChar(0), 12345));
  EXPECT_DOUBLE_EQ(ParseFloatEditText(QStringLiteral("1.50 k"), ffPrefix, 0), 1500);

  struct {
    const char* name;
    const char* text;
    double value;
  } readable[] = {
      {"empty_keeps_stored", "", 7.5},    {"blank_keeps_stored", " ", 7.5}, {"lone_minus_keeps_stored", "-", 7.5},
      {"lone_plus_keeps_stored", "+", 7.5}, {"blanks_removed", " 1 234.5 ", 1234.5}, {"exponent", "1e3", 1000},
      {"negative", "-0.25", -0.25},
  };
  for (const auto& c : readable) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(ParseFloatEditText(QString::fromUtf8(c.text), ffFixed, 7.5), c.value);
  }
  for (const char* text : {"1,5", "1.2.3", "e5", "1e", "abc"}) {
    SCOPED_TRACE(text);
    try {
      ParseFloatEditText(QString::fromUtf8(text), ffFixed, 0);
      ADD_FAILURE() << "no conversion error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid floating point value").arg(QString::fromUtf8(text)));
    }
  }
  EXPECT_THROW(ParseFloatEditText(QStringLiteral("1.5x"), ffPrefix, 0), EConvertError);
  QLocale::setDefault(saved);
}
