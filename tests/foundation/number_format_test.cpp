#include "foundation/number_format.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <cstdint>

namespace {

// Fixes the locale for one test and restores the previous default afterwards.
class LocaleGuard {
 public:
  explicit LocaleGuard(const QLocale& loc) : saved_(QLocale()) { QLocale::setDefault(loc); }
  ~LocaleGuard() { QLocale::setDefault(saved_); }

 private:
  QLocale saved_;
};

const QChar kDot = u'.';

}  // namespace

TEST(NumberFormat, MantissaAndPrefixes) {
  const struct {
    int digits;
    double value;
    const char* prefix;  // FloatToPrefixStr with SepText " "
    const char* eng;     // FloatToEngStr
  } rows[] = {
      {3, 1500, "1.50 k", "1.50E3"},
      {3, 0.5, "0.500", "0.500"},
      {2, 123.4, "120", "120"},
      {3, 0, "0.000", "0.000"},
      {3, 999, "0.999 k", "0.999E3"},
      {3, -2.5e-6, "-2.50 \u00B5", "-2.50E-6"},
      {3, 4.7e-12, "4.70 p", "4.70E-12"},
      {4, 3.3e9, "3.300 G", "3.300E9"},
      {3, 1e15, "1000 T", "1000E12"},
      // Rounding that carries into a new integer digit moves the separator.
      {3, 9.996, "10.0", "10.0"},
      {3, 0.9996, "1.00", "1.00"},
      {3, 999.6e3, "1.00 M", "1.00E6"},
      // Out of range: digits far beyond the prefixes stay readable.
      {3, 2.5e17, "250E15", "250E15"},
      {8, 0.99999912, "0.99999912", "0.99999912"},
      {9, 1.23456789, "1.2345679", "1.2345679"},  // at most 8 digits
  };
  for (const auto& r : rows) {
    EXPECT_EQ(FloatToPrefixStr(r.digits, QStringLiteral(" "), kDot, r.value), QString::fromUtf8(r.prefix)) << r.value;
    EXPECT_EQ(FloatToEngStr(r.digits, kDot, r.value), QString::fromUtf8(r.eng)) << r.value;
  }
  EXPECT_EQ(FloatToPrefixStr(1, QStringLiteral(" "), kDot, 2.5), QStringLiteral("2"));  // ties to even
  EXPECT_EQ(FloatToEngStr(1, kDot, 3.5), QStringLiteral("4"));
  EXPECT_EQ(FloatToEngStr(0, kDot, 1500), QStringLiteral("1.5E3"));
  EXPECT_EQ(FloatToEngStr(0, kDot, 2000), QStringLiteral("2E3"));
  EXPECT_EQ(FloatToEngStr(0, kDot, 123.4), QStringLiteral("123.4"));
  EXPECT_EQ(FloatToPrefixStr(3, QString(), u',', 1500), QStringLiteral("1,50k"));
}

TEST(NumberFormat, TryPrefixStrToFloat) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } rows[] = {
      {"2 k", true, 2000}, {"2 K", false, 0},   {"1.5k", true, 1500},   {"3m", true, 0.003},
      {"3M", true, 3e6},   {"", true, 0},       {"  7  ", true, 7},     {"4.7 \u00B5", true, 4.7e-6},
      {"1e3", true, 1000}, {"-2.5 n", true, -2.5e-9}, {"1.", false, 0}, {"k", false, 0},
      {"1,5k", false, 0},  {"x1", false, 0},
  };
  for (const auto& r : rows) {
    double v = -1;
    EXPECT_EQ(TryPrefixStrToFloat(QString::fromUtf8(r.text), v, kDot), r.ok) << r.text;
    if (r.ok) {
      EXPECT_DOUBLE_EQ(v, r.value) << r.text;
    }
  }
  double v = 0;
  EXPECT_TRUE(TryPrefixStrToFloat(QStringLiteral("1,5k"), v, u','));
  EXPECT_DOUBLE_EQ(v, 1500);
  EXPECT_FALSE(TryPrefixStrToFloat(QStringLiteral("1.5k"), v, u','));
}

TEST(NumberFormat, IntegersWidthsAndGroups) {
  LocaleGuard en(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(IntToStrWidth(0, -42), QStringLiteral("-42"));
  EXPECT_EQ(IntToStrWidth(6, -42), QStringLiteral("   -42"));
  EXPECT_EQ(IntToStrWidth(-12, 1234567), QStringLiteral("     1,234,567"));
  EXPECT_EQ(IntToStrWidth(-8, -123456), QStringLiteral(" -123,456"));
  EXPECT_EQ(IntToStrWidth(-3, 100), QStringLiteral("100"));
  {
    LocaleGuard de(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(IntToStrWidth(-7, 1234567), QStringLiteral("1.234.567"));
  }
  EXPECT_EQ(IntToZeroStr(5, 42), QStringLiteral("00042"));
  EXPECT_EQ(IntToZeroStr(3, -5), QStringLiteral("-005"));
  EXPECT_EQ(IntToZeroStr(2, INT64_MIN), QStringLiteral("-9223372036854775808"));
  EXPECT_EQ(IntToHexGroups(0xBEEF, 8, 4), QStringLiteral("0000 BEEF"));
  EXPECT_EQ(IntToHexGroups(-1, 0, 0), QStringLiteral("FFFFFFFFFFFFFFFF"));
  EXPECT_EQ(IntToDecGroups(7, 3, true, 12345), QStringLiteral("0 012 345"));
  EXPECT_EQ(IntToOctGroups(0, 4, 0), QStringLiteral("0000"));
  EXPECT_EQ(IntToOctGroups(uint32_t(0x1'0000'0008ULL), 0, 0), QStringLiteral("10"));  // low 32 bits only
  EXPECT_EQ(IntToBinGroups(5, 8, 4), QStringLiteral("0000 0101"));
  EXPECT_EQ(GroupChars(QStringLiteral("abcdefg"), 3, u'_'), QStringLiteral("a_bcd_efg"));
  EXPECT_EQ(GroupChars(QStringLiteral("abc"), 0, u'_'), QStringLiteral("abc"));
  EXPECT_EQ(PadLeftWithChar(QStringLiteral("ab"), u'*', 4), QStringLiteral("**ab"));
}

TEST(NumberFormat, HexOctalBinaryParsers) {
  const struct {
    const char* text;
    bool (*parse)(const QString&, int64_t&);
    bool ok;
    int64_t value;
  } rows[] = {
      {"FF", TryHexStrToInt64, true, 255},
      {"$ff", TryHexStrToInt64, true, 255},
      {"-$10", TryHexStrToInt64, true, -16},
      {"DE AD", TryHexStrToInt64, true, 0xDEAD},
      {"FFFFFFFFFFFFFFFF", TryHexStrToInt64, true, -1},
      {"10000000000000000", TryHexStrToInt64, false, 0},
      {"$", TryHexStrToInt64, false, 0},
      {"", TryHexStrToInt64, false, 0},
      {"G1", TryHexStrToInt64, false, 0},
      {"%17", TryOctStrToInt64, true, 15},
      {"-17", TryOctStrToInt64, true, -15},
      {"-", TryOctStrToInt64, true, 0},
      {"%", TryOctStrToInt64, true, 0},
      {"8", TryOctStrToInt64, false, 0},
      {"", TryOctStrToInt64, false, 0},
      {"!1010", TryBinStrToInt64, true, 10},
      {"1111 0000", TryBinStrToInt64, true, 240},
      {"102", TryBinStrToInt64, false, 0},
  };
  for (const auto& r : rows) {
    int64_t v = 99;
    EXPECT_EQ(r.parse(QString::fromUtf8(r.text), v), r.ok) << r.text;
    EXPECT_EQ(v, r.value) << r.text;
  }
  // 65 binary ones wrap around in 64 bits.
  int64_t v = 0;
  EXPECT_TRUE(TryBinStrToInt64(QString(65, u'1'), v));
  EXPECT_EQ(v, -1);

  EXPECT_EQ(HexStrToInt64(QStringLiteral("7f")), 127);
  try {
    OctStrToInt64(QStringLiteral("9"));
    FAIL() << "no error raised";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("9 is not a valid octal value"));
  }
  EXPECT_THROW(HexStrToInt64(QStringLiteral("x")), EConvertError);
  EXPECT_THROW(BinStrToInt64(QStringLiteral("2")), EConvertError);
}

TEST(NumberFormat, FormatByteSize) {
  const int64_t GiB = int64_t(1) << 30;
  const struct {
    bool decimal, drop;
    int64_t size;
    const char* text;
  } rows[] = {
      {false, false, 512, "512 B"},
      {false, false, 1023, "1023 B"},
      {false, false, 1024, "1.00 KiB"},
      {false, true, 1024, "1 KiB"},
      {false, false, 1536, "1.50 KiB"},
      {false, true, 1536, "1.50 KiB"},
      {true, false, 1536000, "1.54 MB"},
      {false, true, 5 * GiB, "5 GiB"},
      {false, false, 5 * GiB, "5.00 GiB"},
      {true, false, 999, "999 B"},
      {true, false, 45600, "45.6 kB"},
      {true, true, 45020, "45 kB"},
      {true, false, 123456789, "123 MB"},
      {false, false, 2048 * GiB, "2048.00 GiB"},
      {false, false, -5000, "-5000 B"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(FormatByteSize(r.decimal, r.drop, kDot, r.size), QString::fromUtf8(r.text)) << r.size;
  EXPECT_EQ(FormatByteSize(false, false, u',', 1536), QStringLiteral("1,50 KiB"));
  LocaleGuard de(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(FormatByteSize(false, false, QChar(0), 1536), QStringLiteral("1,50 KiB"));
}

TEST(NumberFormat, TryStrToByteSize) {
  const struct {
    const char* text;
    bool ok;
    int64_t size;
  } rows[] = {
      {"1.5 KiB", true, 1536}, {"1.5ki", true, 1536},        {"2 GB", true, 2000000000},
      {"10", true, 10},        {"1 T", true, 1000000000000}, {"1 X", false, 0},
      {"2 k", true, 2000},     {"2 K", true, 2000},          {"", true, 0},
      {"512b", true, 512},     {"3 MiB", true, 3 << 20},     {"B", false, 0},
      {"iB", false, 0},        {"K", false, 0},              {"abc", false, 0},
      {"9000000 TiB", false, 0},
  };
  for (const auto& r : rows) {
    int64_t v = 99;
    EXPECT_EQ(TryStrToByteSize(QString::fromUtf8(r.text), v, kDot), r.ok) << r.text;
    EXPECT_EQ(v, r.size) << r.text;
  }
  int64_t v = 0;
  EXPECT_TRUE(TryStrToByteSize(QStringLiteral("1,5 k"), v, u','));
  EXPECT_EQ(v, 1500);
}

TEST(NumberFormat, FloatToStrF) {
  LocaleGuard en(QLocale(QLocale::English, QLocale::UnitedStates));
  struct {
    const char* name;
    double value;
    TNumFloatFormat format;
    int precision, digits;
    const char* text;
  } cases[] = {
      {"general", 1234.5678, ffGeneral, 15, 0, "1234.5678"},
      {"general_rounded", 1234.5678, ffGeneral, 4, 0, "1235"},
      {"general_scientific_large", 1.5e20, ffGeneral, 15, 0, "1.5E20"},
      {"general_exponent_digits", 1.5e20, ffGeneral, 15, 3, "1.5E020"},
      {"general_small_fixed", 0.00001234, ffGeneral, 15, 0, "0.00001234"},
      {"general_small_scientific", 1.234e-6, ffGeneral, 15, 0, "1.234E-6"},
      {"general_negative", -0.5, ffGeneral, 15, 0, "-0.5"},
      {"general_zero", 0.0, ffGeneral, 15, 0, "0"},
      {"exponent", 1234.5678, ffExponent, 4, 2, "1.235E+03"},
      {"exponent_negative", -0.000123, ffExponent, 3, 0, "-1.23E-4"},
      {"exponent_zero", 0.0, ffExponent, 3, 2, "0.00E+00"},
      {"fixed", 1234.5678, ffFixed, 15, 2, "1234.57"},
      {"fixed_too_wide_for_precision", 1234.5678, ffFixed, 3, 2, "1.23E3"},
      {"fixed_negative_rounds_to_zero", -0.001, ffFixed, 15, 2, "0.00"},
      {"number", 1234567.891, ffNumber, 15, 2, "1,234,567.89"},
      {"number_negative_no_decimals", -1234567.891, ffNumber, 15, 0, "-1,234,568"},
      {"currency", 1234.5, ffCurrency, 15, 2, "$1,234.50"},
      {"not_a_number", std::nan(""), ffFixed, 15, 2, "NAN"},
      {"infinite", -INFINITY, ffGeneral, 15, 2, "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), QString::fromUtf8(c.text));
  }
  LocaleGuard de(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 2), QStringLiteral("1.234.567,89"));
  EXPECT_EQ(FloatToStrF(1.5, ffGeneral, 15, 0), QStringLiteral("1,5"));
}
