#pragma once
// Numbers as the user sees them: SI prefixes and engineering notation, aligned and
// grouped integers, hexadecimal, octal and binary, byte sizes; and the parsers.
// A decimal separator argument of QChar(0) means the locale's; the thousands
// separator always comes from the locale (QLocale(), the system locale unless the
// program sets a default). No state; any thread.
#include <QChar>
#include <QString>
#include <cstdint>
#include <stdexcept>

enum TNumMode { nmDecimal, nmHex, nmOctal, nmBin, nmZeroDec };

// Raised by the parsers that do not try; what() is the text for the user.
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const QString& msg) : std::runtime_error(msg.toStdString()) {}
  QString Message() const { return QString::fromUtf8(what()); }
};

// Engineering notation: the mantissa with Digits significant digits (2..8) and,
// outside 0.0999..999, "E" and an exponent that is a multiple of 3. Digits 1: the
// value rounded to an integer; Digits 0: four digits without trailing zeros.
QString FloatToEngStr(int digits, QChar decSep, double value);
// The mantissa followed by SepText and the prefix letter (f p n µ m k M G T).
// Digits 1: the value rounded to an integer.
QString FloatToPrefixStr(int digits, const QString& sepText, QChar decSep, double value);
// A number with an optional prefix letter ("1.5k" gives 1500; case matters:
// "m" milli, "M" mega). An empty text gives 0. False for anything else.
bool TryPrefixStrToFloat(const QString& s, double& value, QChar decSep = QChar(0));

// A decimal text (optional sign, one decimal separator, optional exponent; no
// blanks, no thousands separators). False for anything else, and for values
// beyond the range of a double.
bool TryTextToFloat(const QString& s, double& value, QChar decSep = QChar(0));

enum TNumFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency, ffNormalized, ffPrefix };
// A value in one of the run-time formats (ffGeneral to ffCurrency; the last two
// are handled as ffGeneral here). Precision: significant digits (1..17).
// Digits: for ffGeneral and ffExponent the least exponent digits (0..4), for
// ffFixed, ffNumber and ffCurrency the digits after the separator (0..18).
// ffFixed and ffNumber fall back to ffGeneral when the integer part has more
// digits than Precision. Separators and currency come from the locale.
QString FloatToStrF(double value, TNumFloatFormat format, int precision, int digits);

// Width 0: plain; n > 0: right-aligned in n places; -n: aligned in n places, then
// thousands separators between the digits.
QString IntToStrWidth(int width, int64_t value);
// At least Digits digits, zero-padded (after the sign).
QString IntToZeroStr(int digits, int64_t value);
// Upper-case hexadecimal (a negative value shows its 64 bits), at least Digits
// digits, a blank every GroupLen characters from the right.
QString IntToHexGroups(int64_t value, int digits, int groupLen);
QString IntToDecGroups(int digits, int groupLen, bool zeroPad, int64_t value);
QString IntToOctGroups(uint32_t value, int digits, int groupLen);
QString IntToBinGroups(uint32_t value, int digits, int groupLen);

// Parsers of hexadecimal ("$" optional), octal ("%" optional) and binary ("!"
// optional) texts with an optional leading "-"; blanks are ignored. The raising
// forms throw EConvertError "<s> is not a valid hex/octal/binary value"; the trying
// forms return false and leave Value 0.
bool TryHexStrToInt64(const QString& s, int64_t& value);
bool TryOctStrToInt64(const QString& s, int64_t& value);
bool TryBinStrToInt64(const QString& s, int64_t& value);
int64_t HexStrToInt64(const QString& s);
int64_t OctStrToInt64(const QString& s);
int64_t BinStrToInt64(const QString& s);

// "512 B", "1.50 KiB", "1.54 MB", "5 GiB": base 1000 when Decimal, else 1024;
// DropZeroDecimals leaves out decimals that would show (almost) zero.
QString FormatByteSize(bool decimal, bool dropZeroDecimals, QChar decSep, int64_t size);
// "1.5 KiB", "1.5ki", "2 GB", "10", "1 T": a number with an optional K/M/G/T (any
// case), an optional "i" for base 1024 and an optional "B". An empty text gives 0.
// False for anything else, for a unit without number and for sizes beyond 63 bits.
bool TryStrToByteSize(const QString& s, int64_t& size, QChar decSep = QChar(0));

// Ch prepended until S has Len characters.
QString PadLeftWithChar(const QString& s, QChar ch, int len);
// Sep inserted every GroupLen characters counted from the right; none when GroupLen <= 0.
QString GroupChars(const QString& s, int groupLen, QChar sep);
