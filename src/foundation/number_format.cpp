/*
 * Formats numbers for display and reads them back, keeping no state of its own; the QLocale
 * default is the one outside influence. Engineering and prefix texts share a route: ScaleToClass
 * picks a power of 1000, MantissaText rounds the scaled value, and the caller adds exponent or
 * letter. FloatToStrF, currency aside, takes its decimal digits from snprintf and places the
 * separator itself. Decimal input goes through ParseFloat, whether it ends up as a plain value, a
 * prefixed one or a byte size. Grouped integers are padded first, so the padding falls into the
 * groups too.
 */
#include "foundation/number_format.h"

#include <QByteArray>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kPlainClass = 6;  // the class without prefix letter, factor 1

// Lower magnitude bounds of the prefix classes 1..10; each lies just below a
// power of ten so that a value that rounds up is already shown in the next class.
constexpr double kClassLower[10] = {1e-15, 9.99e-14, 9.99e-11, 9.99e-8, 9.99e-5, 0.0999, 999, 999000, 9.99e8, 9.99e11};

// Cls must be 1..10, as it indexes the table unchecked; callers deal with class 0 before coming
// here. The plain class yields an empty text.
QString PrefixLetter(int cls) {
  static const char16_t* const letters[10] = {u"f", u"p", u"n", u"\u00B5", u"m", u"", u"k", u"M", u"G", u"T"};
  return QString::fromUtf16(letters[cls - 1]);
}

double Pow10(int e) {
  double p = 1;
  for (int i = 0; i < std::abs(e); ++i) p *= 10;
  return e < 0 ? 1 / p : p;
}

// Value x 10^e, dividing for negative e so that 3 / 1000 gives 0.003 exactly.
double Scale(double value, int e) { return e >= 0 ? value * Pow10(e) : value / Pow10(-e); }

QString DecimalSeparator(QChar decSep) { return decSep.isNull() ? QLocale().decimalPoint() : QString(decSep); }

struct TScaled {
  double mantissa;
  int exponent;  // a multiple of 3; 0 for the plain class
  int cls;       // 1..10, or 0 above the classes
};

// Splits v into a mantissa and a power of 1000. 1500 passes the bound 999 of class 7 and becomes
// 1.5 with exponent 3; 0.05 falls into class 5 and becomes 50 with exponent -3. The sign stays in
// the mantissa.
TScaled ScaleToClass(double v) {
  const double a = std::fabs(v);
  // Written as a negated >= because any such comparison with NaN is false; a plain a < 1e-15 would
  // let NaN through.
  if (!(a >= 1e-15)) return {v, 0, kPlainClass};  // zero, tiny values and NaN
  if (a > 1e15) {
    // Beyond the prefixes: engineering notation continues with larger exponents.
    int e = 15;
    while (Scale(a, -(e + 3)) >= 0.999) e += 3;
    // Class 0 tells the callers that no letter exists for this exponent: 2e18 gives mantissa 2 and
    // exponent 18.
    return {Scale(v, -e), e, 0};
  }
  int cls = 1;
  for (int c = 10; c >= 1; --c) {
    if (a >= kClassLower[c - 1]) {
      cls = c;
      break;
    }
  }
  // Class 1 stands for 10^-15 and each further class adds three to the exponent, up to 12 for
  // class 10. TryPrefixStrToFloat uses the same formula, so the two must change together.
  const int e = 3 * cls - 18;
  return {Scale(v, -e), e, cls};
}

// Digits significant digits of M (limited to 2..8) with Sep as decimal separator.
QString MantissaText(int digits, const QString& sep, double m) {
  digits = std::clamp(digits, 2, 8);
  const double a = std::fabs(m);
  int n = 0;
  for (double p = 1; a >= p && n < 20; p *= 10) ++n;
  auto digitsOf = [&](int intDigits) {
    double d = std::nearbyint(Scale(a, digits - intDigits));
    // With fewer digits than the integer part has, the rounded value is scaled back up: 154 at two
    // digits becomes 15, then 150.
    if (digits < intDigits) d *= Pow10(intDigits - digits);
    return d;
  };
  double d = digitsOf(n);
  // Rounding may carry into a new integer digit (9.996 with 3 digits is 10.0).
  if (d >= Pow10(std::max(digits, n))) d = digitsOf(++n);
  if (d == 0) return QStringLiteral("0") + sep + QString(digits, u'0');
  QString s = QString::number(uint64_t(d));
  // Below 1 the digits are padded on the left, which restores the zeros after the separator:
  // 0.0999 at four digits is held as 999 and becomes 0.0999.
  if (n == 0) s = QStringLiteral("0") + sep + PadLeftWithChar(s, u'0', digits);
  else if (n < digits) s.insert(n, sep);
  return m < 0 ? QStringLiteral("-") + s : s;
}

// Adding 0.0 turns a negative zero, as rounding -0.3 gives, into a positive one, so that no sign
// can show.
QString RoundedInteger(double v) { return QString::number(std::nearbyint(v) + 0.0, 'f', 0); }

QString NonFinite(double v) {
  if (std::isnan(v)) return QStringLiteral("NAN");
  return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Optional sign, digits with one optional decimal separator, optional exponent.
bool ParseFloat(const QString& text, QChar decSep, double& value) {
  // Builds an ASCII copy for from_chars, which knows only the point as separator and no leading
  // plus: "+1,5E3" with a comma as separator is passed on as "1.5e3". Value is written only on
  // success.
  const QString sep = DecimalSeparator(decSep);
  QByteArray ascii;
  qsizetype i = 0;
  const qsizetype n = text.size();
  auto isDigit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') ascii += '-';
    ++i;
  }
  int mantissaDigits = 0;
  while (isDigit(i)) {
    ascii += char(text[i++].unicode());
    ++mantissaDigits;
  }
  if (!sep.isEmpty() && text.mid(i, sep.size()) == sep) {
    ascii += '.';
    i += sep.size();
    while (isDigit(i)) {
      ascii += char(text[i++].unicode());
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return false;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ascii += 'e';
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ascii += char(text[i++].unicode());
    if (!isDigit(i)) return false;
    while (isDigit(i)) ascii += char(text[i++].unicode());
  }
  if (i != n) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), v);
  // The whole copy must be consumed, and a number outside the range of a double, such as 1e400,
  // arrives as an error code.
  if (ec != std::errc() || end != ascii.constData() + ascii.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

QString RemoveBlanks(QString s) { return s.remove(u' '); }

// Accumulates digits of Base (2 or 8), wrapping around in 64 bits.
bool ParseDigits(const QString& s, QChar prefix, unsigned base, int64_t& value) {
  value = 0;
  if (s.isEmpty()) return false;
  QString t = s;
  const bool negative = t.startsWith(u'-');
  if (negative) t.remove(0, 1);
  if (t.startsWith(prefix)) t.remove(0, 1);
  t = RemoveBlanks(t);
  uint64_t acc = 0;
  for (QChar c : t) {
    const unsigned d = unsigned(c.unicode()) - u'0';
    if (c < u'0' || d >= base) return false;
    acc = acc * base + d;
  }
  value = int64_t(negative ? 0 - acc : acc);
  return true;
}

[[noreturn]] void RaiseConvert(const QString& s, const char* kind) {
  // Both arguments go into one arg call: with two calls a "%2" inside s, possible in octal input
  // with its percent prefix, would itself be replaced.
  throw EConvertError(QStringLiteral("%1 is not a valid %2 value").arg(s, QString::fromLatin1(kind)));
}

}  // namespace

bool TryTextToFloat(const QString& s, double& value, QChar decSep) { return ParseFloat(s, decSep, value); }

namespace {
// The significant digits of V (no sign, Precision of them) and the decimal
// exponent of the first one.
struct TDigits {
  QString digits;
  int exponent = 0;
};

// Lets snprintf round in scientific form and takes the text apart: 1234 with precision 3 prints as
// 1.23e+03 and gives "123" and 3. A carry is already in the exponent, as 9.996 gives "100" and 1.
// V must be finite.
TDigits SignificantDigits(double v, int precision) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(v));
  const QString text = QString::fromLatin1(buf);
  const qsizetype e = text.indexOf(u'e');
  TDigits d;
  d.digits = text.left(e).remove(u'.');
  d.exponent = text.mid(e + 1).toInt();
  return d;
}

QString ExponentText(int exponent, int minDigits, bool plusSign) {
  QString s = QString::number(std::abs(exponent)).rightJustified(std::clamp(minDigits, 0, 4), u'0');
  if (exponent < 0) return QStringLiteral("E-") + s;
  return (plusSign ? QStringLiteral("E+") : QStringLiteral("E")) + s;
}

QString GeneralText(double v, int precision, int digits, const QString& sep) {
  if (v == 0) return QStringLiteral("0");
  TDigits d = SignificantDigits(v, precision);
  while (d.digits.size() > 1 && d.digits.endsWith(u'0')) d.digits.chop(1);
  const QString sign = v < 0 ? QStringLiteral("-") : QString();
  if (d.exponent >= precision || d.exponent < -5) {
    QString s = d.digits.left(1);
    if (d.digits.size() > 1) s += sep + d.digits.mid(1);
    return sign + s + ExponentText(d.exponent, digits, false);
  }
  if (d.exponent < 0) return sign + QStringLiteral("0") + sep + QString(-d.exponent - 1, u'0') + d.digits;
  const int whole = d.exponent + 1;
  if (d.digits.size() <= whole) return sign + d.digits + QString(whole - d.digits.size(), u'0');
  return sign + d.digits.left(whole) + sep + d.digits.mid(whole);
}

// Thousands separators between the digits of the integer part.
QString GroupThousands(const QString& fixed, const QString& sep) {
  const QString group = QLocale().groupSeparator();
  const bool negative = fixed.startsWith(u'-');
  QString whole = fixed.mid(negative ? 1 : 0);
  QString fraction;
  if (const qsizetype at = whole.indexOf(sep); at >= 0) {
    fraction = whole.mid(at);
    whole.truncate(at);
  }
  // Going from right to left leaves the positions still to come unshifted, and i > 0 keeps a
  // separator from the front: 123456 gets just one.
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, group);
  return (negative ? QStringLiteral("-") : QString()) + whole + fraction;
}
}  // namespace

QString FloatToStrF(double value, TNumFloatFormat format, int precision, int digits) {
  if (!std::isfinite(value)) return NonFinite(value);
  precision = std::clamp(precision, 1, 17);
  const QString sep = QLocale().decimalPoint();
  switch (format) {
    case ffExponent: {
      const TDigits d = SignificantDigits(value, precision);
      QString s = d.digits.left(1);
      if (d.digits.size() > 1) s += sep + d.digits.mid(1);
      return (value < 0 ? QStringLiteral("-") : QString()) + s + ExponentText(value == 0 ? 0 : d.exponent, digits, true);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      digits = std::clamp(digits, 0, 18);
      if (format == ffCurrency) return QLocale().toCurrencyString(value, QLocale().currencySymbol(), digits);
      // An exponent of at least Precision means more integer digits than allowed. Past this test
      // the integer part has at most 17 digits, so with up to 18 decimals the text fits the
      // buffer.
      if (value != 0 && SignificantDigits(value, precision).exponent >= precision)
        return GeneralText(value, precision, 0, sep);
      char buf[400];
      std::snprintf(buf, sizeof buf, "%.*f", digits, value);
      QString s = QString::fromLatin1(buf).replace(u'.', sep);
      // A value that rounds to zero shows no sign.
      if (s.startsWith(u'-')) {
        // With the separator gone, a text of zeros only means the value was rounded away: -0.001
        // with two digits becomes 0.00.
        QString rest = s.mid(1).remove(sep);
        if (rest.count(u'0') == rest.size()) s.remove(0, 1);
      }
      return format == ffNumber ? GroupThousands(s, sep) : s;
    }
    case ffGeneral:
    case ffNormalized:
    case ffPrefix:
      break;
  }
  return GeneralText(value, precision, digits, sep);
}

QString FloatToEngStr(int digits, QChar decSep, double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (digits == 1) return RoundedInteger(value);
  const QString sep = DecimalSeparator(decSep);
  const TScaled sc = ScaleToClass(value);
  QString s = MantissaText(digits == 0 ? 4 : digits, sep, sc.mantissa);
  // Without a separator the zeros belong to the integer and must stay.
  if (digits == 0 && s.contains(sep)) {
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(sep)) s.chop(sep.size());
  }
  // Added after the trimming, which would otherwise eat the zero of an exponent such as 30.
  if (sc.cls != kPlainClass) s += QStringLiteral("E") + QString::number(sc.exponent);
  return s;
}

QString FloatToPrefixStr(int digits, const QString& sepText, QChar decSep, double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (digits == 1) return RoundedInteger(value);
  const TScaled sc = ScaleToClass(value);
  QString s = MantissaText(digits, DecimalSeparator(decSep), sc.mantissa);
  if (sc.cls == 0) return s + QStringLiteral("E") + QString::number(sc.exponent);
  // SepText goes in only together with a letter: 1500 with three digits and a blank gives "1.50
  // k", 15 gives "15.0".
  if (sc.cls != kPlainClass) s += sepText + PrefixLetter(sc.cls);
  return s;
}

bool TryPrefixStrToFloat(const QString& s, double& value, QChar decSep) {
  value = 0;
  QString t = s.trimmed();
  if (t.isEmpty()) return true;
  int cls = kPlainClass;
  // A last character that is no digit must be a prefix letter; "2e3" ends in a digit and is read
  // as plain 2000.
  if (!IsAsciiDigit(t.back())) {
    cls = 0;
    for (int c = 1; c <= 10; ++c)
      if (c != kPlainClass && PrefixLetter(c) == t.back()) cls = c;
    if (cls == 0) return false;
    t.chop(1);
    t = t.trimmed();
  }
  double number = 0;
  if (!ParseFloat(t, decSep, number)) return false;
  value = Scale(number, 3 * cls - 18);
  return true;
}

QString IntToStrWidth(int width, int64_t value) {
  QString s = QString::number(value);
  if (width == 0) return s;
  // The padding comes before the separators, so grouped text can exceed the width: 1234567 at -10
  // gives three blanks and 1,234,567, twelve characters with a comma as separator.
  s = PadLeftWithChar(s, u' ', width < 0 ? -width : width);
  if (width < 0) {
    // Separators only between digits, never among the blanks or after the sign.
    const QString sep = QLocale().groupSeparator();
    qsizetype first = 0;
    while (first < s.size() && !IsAsciiDigit(s[first])) ++first;
    for (qsizetype i = s.size() - 3; i > first; i -= 3) s.insert(i, sep);
  }
  return s;
}

QString IntToZeroStr(int digits, int64_t value) {
  // Negating as unsigned also covers the lowest int64_t, whose magnitude has no signed
  // counterpart.
  const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  QString s = PadLeftWithChar(QString::number(magnitude), u'0', digits);
  return value < 0 ? QStringLiteral("-") + s : s;
}

QString IntToHexGroups(int64_t value, int digits, int groupLen) {
  return GroupChars(PadLeftWithChar(QString::number(uint64_t(value), 16).toUpper(), u'0', digits), groupLen, u' ');
}

QString IntToDecGroups(int digits, int groupLen, bool zeroPad, int64_t value) {
  return GroupChars(zeroPad ? IntToZeroStr(digits, value) : IntToStrWidth(digits, value), groupLen, u' ');
}

QString IntToOctGroups(uint32_t value, int digits, int groupLen) {
  return GroupChars(PadLeftWithChar(QString::number(value, 8), u'0', digits), groupLen, u' ');
}

QString IntToBinGroups(uint32_t value, int digits, int groupLen) {
  return GroupChars(PadLeftWithChar(QString::number(value, 2), u'0', digits), groupLen, u' ');
}

bool TryHexStrToInt64(const QString& s, int64_t& value) {
  value = 0;
  if (s.isEmpty()) return false;
  QString t = s;
  const bool negative = t.startsWith(u'-');
  if (negative) t.remove(0, 1);
  if (t.startsWith(u'$')) t.remove(0, 1);
  t = RemoveBlanks(t);
  if (t.isEmpty()) return false;
  uint64_t acc = 0;
  for (QChar c : t) {
    const int d = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
    // The test precedes the shift by four bits, so sixteen digits fit and leading zeros do not
    // count. Sixteen F digits come out as -1, the reverse of what IntToHexGroups shows for it.
    if (d < 0 || (acc >> 60) != 0) return false;  // not a digit, or beyond 64 bits
    acc = acc * 16 + unsigned(d);
  }
  value = int64_t(negative ? 0 - acc : acc);
  return true;
}

bool TryOctStrToInt64(const QString& s, int64_t& value) { return ParseDigits(s, u'%', 8, value); }

bool TryBinStrToInt64(const QString& s, int64_t& value) { return ParseDigits(s, u'!', 2, value); }

int64_t HexStrToInt64(const QString& s) {
  int64_t v;
  if (!TryHexStrToInt64(s, v)) RaiseConvert(s, "hex");
  return v;
}

int64_t OctStrToInt64(const QString& s) {
  int64_t v;
  if (!TryOctStrToInt64(s, v)) RaiseConvert(s, "octal");
  return v;
}

int64_t BinStrToInt64(const QString& s) {
  int64_t v;
  if (!TryBinStrToInt64(s, v)) RaiseConvert(s, "binary");
  return v;
}

QString FormatByteSize(bool decimal, bool dropZeroDecimals, QChar decSep, int64_t size) {
  const int64_t base = decimal ? 1000 : 1024;
  if (size < base) return QString::number(size) + QStringLiteral(" B");
  // Keeps three digits in view: 1.50, 15.0, 150.
  auto decimalsFor = [](double v) { return v < 10 ? 2 : v < 100 ? 1 : 0; };
  // V is divided once per unit, the second time inside the else-if condition. The giga unit is the
  // last, so 5e12 with base 1000 shows as 5000.00 GB.
  double v = double(size) / double(base);
  int decimals;
  QLatin1StringView unit;
  if (v < base) {
    decimals = decimalsFor(v);
    unit = decimal ? QLatin1StringView("kB") : QLatin1StringView("KiB");
  } else if ((v /= double(base)) < base) {
    decimals = decimalsFor(v);
    unit = decimal ? QLatin1StringView("MB") : QLatin1StringView("MiB");
  } else {
    v /= double(base);
    decimals = 2;
    unit = decimal ? QLatin1StringView("GB") : QLatin1StringView("GiB");
  }
  if (dropZeroDecimals && decimals > 0) {
    const double off = std::fabs(v - std::nearbyint(v));
    if ((decimals == 1 && off < 0.1) || (decimals == 2 && off < 0.01)) decimals = 0;
  }
  // Put together in one piece: sizes are shown for every file of a run.
  const QString number = QString::number(v, 'f', decimals);
  const QString sep = DecimalSeparator(decSep);
  QString text;
  text.reserve(number.size() + sep.size() + unit.size() + 1);
  for (const QChar c : number) {
    if (c == u'.') text.append(sep);
    else text.append(c);
  }
  return text.append(u' ').append(unit);
}

bool TryStrToByteSize(const QString& s, int64_t& size, QChar decSep) {
  size = 0;
  QString t = s.trimmed();
  if (t.isEmpty()) t = QStringLiteral("0");
  // The unit is taken off from the end: "1.5 KiB" loses B, then i, which sets base 1024, and K
  // gives one factor, so 1.5 becomes 1536. Without the i the base stays 1000.
  if (t.back().toUpper() == u'B') t.chop(1);
  double base = 1000;
  if (!t.isEmpty() && t.back().toUpper() == u'I') {
    t.chop(1);
    base = 1024;
  }
  t = t.trimmed();
  if (t.isEmpty()) return false;  // a unit without a number
  const QChar last = t.back().toUpper();
  double factor = 1;
  QString number = t;
  if (!IsAsciiDigit(last)) {
    const int power = QStringLiteral("KMGT").indexOf(last) + 1;
    if (power == 0) return false;
    for (int i = 0; i < power; ++i) factor *= base;
    const qsizetype blank = t.indexOf(u' ');
    number = blank >= 0 ? t.left(blank) : t.left(t.size() - 1);
  }
  double v = 0;
  if (!ParseFloat(number, decSep, v)) return false;
  const double r = std::nearbyint(v * factor);
  // The test must precede the cast: from 2^63 on the conversion to int64_t is undefined.
  if (!(std::fabs(r) < 9223372036854775808.0)) return false;
  size = int64_t(r);
  return true;
}

QString PadLeftWithChar(const QString& s, QChar ch, int len) {
  return s.size() >= len ? s : QString(len - s.size(), ch) + s;
}

QString GroupChars(const QString& s, int groupLen, QChar sep) {
  if (groupLen <= 0) return s;
  QString out = s;
  // Every character counts, padding included, and the leftmost group takes what remains: "1234567"
  // by three gives 1, 234 and 567.
  for (qsizetype i = out.size() - groupLen; i > 0; i -= groupLen) out.insert(i, sep);
  return out;
}
