#include "foundation/number_edit_text.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>


namespace {

int Base(TNumMode mode) {
  switch (mode) {
    case nmHex:
      return 16;
    case nmOctal:
      return 8;
    case nmBin:
      return 2;
    default:
      return 10;
  }
}

QString PrefixOf(TNumMode mode) {
  switch (mode) {
    case nmHex:
      return QStringLiteral("$");
    case nmOctal:
      return QStringLiteral("%");
    case nmBin:
      return QStringLiteral("!");
    default:
      return QString();
  }
}

QString FormatPlain(int64_t value, TNumMode mode, int digits, int groupDigits, bool prefix) {
  const uint32_t low = uint32_t(uint64_t(value) & 0xFFFFFFFFu);
  QString text;
  switch (mode) {
    case nmHex:
      text = IntToHexGroups(int64_t(low), digits, groupDigits);
      break;
    case nmOctal:
      text = IntToOctGroups(low, digits, groupDigits);
      break;
    case nmBin:
      text = IntToBinGroups(low, digits, groupDigits);
      break;
    case nmDecimal:
    case nmZeroDec:
      return IntToDecGroups(digits, groupDigits, mode == nmZeroDec, value);
  }
  return prefix ? PrefixOf(mode) + text : text;
}

bool ReadPart(const QString& part, TNumMode mode, int64_t& value) {
  switch (mode) {
    case nmHex:
      return TryHexStrToInt64(part, value);
    case nmOctal:
      return TryOctStrToInt64(part, value);
    case nmBin:
      return TryBinStrToInt64(part, value);
    case nmDecimal:
    case nmZeroDec:
      break;
  }
  QString digits = part;
  digits.remove(u' ');
  bool ok = false;
  value = digits.toInt(&ok);  // 32-bit signed
  return ok;
}

}  // namespace

int NumberTextDigits(const TNumberTextFormat& format) {
  if (format.NumMode == nmDecimal || format.Digits != 0) return format.Digits;
  const int bits = std::min(format.Bits == 0 ? 32 : format.Bits, 63);
  return int(std::nearbyint(bits * std::log(2.0) / std::log(double(Base(format.NumMode))) + 0.5));
}

QString FormatNumberText(int64_t value, const TNumberTextFormat& format) {
  if (!format.Bytes) return FormatPlain(value, format.NumMode, NumberTextDigits(format), format.GroupDigits, format.Prefix);
  const int bits = format.Bits == 0 ? 32 : format.Bits;
  const int digits = format.NumMode == nmHex ? 2 : format.NumMode == nmBin ? 8 : 3;
  QStringList groups;
  uint64_t rest = uint64_t(value);
  for (int i = 0; i < (bits - 1) / 8 + 1; ++i) {
    groups.prepend(FormatPlain(int64_t(rest & 0xFF), format.NumMode, digits, format.GroupDigits, format.Prefix));
    rest >>= 8;
  }
  return groups.join(u'_');
}

TNumMode InputModeOf(const QString& text, bool prefix, TNumMode numMode) {
  if (!prefix) return numMode;
  const QString t = text.trimmed();
  if (t.startsWith(u'$')) return nmHex;
  if (t.startsWith(u'%')) return nmOctal;
  if (t.startsWith(u'!')) return nmBin;
  return nmDecimal;
}

int64_t ParseNumberText(const QString& text, bool prefix, TNumMode inputMode, bool& convertError) {
  convertError = false;
  const QString t = text.trimmed();
  if (t.isEmpty() || t == u"+" || t == u"-") return 0;
  const TNumMode mode = InputModeOf(t, prefix, inputMode);
  QStringList parts = t.split(u'_');
  if (parts.size() > 1 && parts.last().isEmpty()) parts.removeLast();
  uint64_t value = 0;
  for (const QString& part : parts) {
    int64_t n = 0;
    if (!ReadPart(part.trimmed(), mode, n)) {
      n = 0;
      convertError = true;
    }
    value = value * 256 + uint64_t(n);
  }
  return int64_t(value);
}

QString RangeErrorText(int64_t minValue, int64_t maxValue, TNumMode mode) {
  auto show = [mode](int64_t v) {
    switch (mode) {
      case nmHex:
        return QStringLiteral("$") + QString::number(v, 16).toUpper();
      case nmOctal:
        return QStringLiteral("%") + QString::number(v, 8);
      case nmBin:
        return QStringLiteral("!") + QString::number(v, 2);
      default:
        return QString::number(v);
    }
  };
  return QStringLiteral("Range check error (") + show(minValue) + QStringLiteral(" .. ") + show(maxValue) +
         QStringLiteral(")");
}

QString FormatFloatValue(TNumFloatFormat format, int precision, int digits, double value) {
  switch (format) {
    case ffNormalized:
      return FloatToEngStr(precision, QChar(0), value);
    case ffPrefix:
      return FloatToPrefixStr(precision, QStringLiteral(" "), QChar(0), value);
    default:
      return FloatToStrF(value, format, precision, digits);
  }
}

double ParseFloatEditText(const QString& text, TNumFloatFormat format, double stored) {
  if (text.isEmpty() || text == u" " || text == u"+" || text == u"-") return stored;
  double value = 0;
  const bool ok = format == ffPrefix ? TryPrefixStrToFloat(text, value)
                                     : TryTextToFloat(QString(text).remove(u' '), value);
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
  return value;
}
