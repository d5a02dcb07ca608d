#include "foundation/format.h"

#include <QLocale>
#include <cmath>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) { throw EFormatError(what); }

// An Integer argument prints as its 32 unsigned bits, a larger one as 64 bits.
uint64_t AsUnsigned(int64_t x) { return (x < 0 && x >= INT32_MIN) ? uint64_t(uint32_t(x)) : uint64_t(x); }

// Thousand separators of the default locale in the integer part of Digits.
QString GroupDigits(const QString& digits) {
  QString sep = QLocale().groupSeparator();
  qsizetype start = (digits.startsWith(QLatin1Char('-'))) ? 1 : 0;
  qsizetype dot = digits.indexOf(QLocale().decimalPoint());
  if (dot < 0) dot = digits.size();
  QString out = digits;
  for (qsizetype i = dot - 3; i > start; i -= 3) out.insert(i, sep);
  return out;
}

QString ReplaceDecimalPoint(QString s) {
  QString dp = QLocale().decimalPoint();
  if (dp != QLatin1String(".")) s.replace(QLatin1Char('.'), dp);
  return s;
}

// Scientific form "-d.dddE+ddd": Precision digits in all, exponent of at least three digits.
QString FormatExponent(double v, int precision) {
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  if (std::isnan(v)) return QStringLiteral("NAN");
  if (std::isinf(v)) return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", precision - 1, v);
  QString s = QString::fromLatin1(buf);
  qsizetype e = s.indexOf(QLatin1Char('E'));
  QString mant = s.left(e);
  QChar sign = s[e + 1];
  QString exp = s.mid(e + 2);
  while (exp.size() < 3) exp.prepend(QLatin1Char('0'));
  return ReplaceDecimalPoint(mant) + QLatin1Char('E') + sign + exp;
}

QString FormatGeneral(double v, int precision) {
  if (precision < 1 || precision > 15) precision = 15;
  if (std::isnan(v)) return QStringLiteral("NAN");
  if (std::isinf(v)) return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", precision, v);
  QString s = QString::fromLatin1(buf);
  qsizetype e = s.indexOf(QLatin1Char('E'));
  if (e >= 0) {
    QString mant = s.left(e);
    QChar sign = s[e + 1];
    QString exp = s.mid(e + 2);
    while (exp.size() < 2) exp.prepend(QLatin1Char('0'));
    return ReplaceDecimalPoint(mant) + QLatin1Char('E') + sign + exp;
  }
  return ReplaceDecimalPoint(s);
}

QString FormatFixed(double v, int precision, bool grouped) {
  if (precision < 0) precision = 2;
  if (precision > 18) precision = 18;
  if (std::isnan(v)) return QStringLiteral("NAN");
  if (std::isinf(v)) return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", precision, v);
  // The decimal point is replaced first: a group separator may itself be a ".".
  QString s = ReplaceDecimalPoint(QString::fromLatin1(buf));
  return grouped ? GroupDigits(s) : s;
}

// The usual text: one plain "%s", "%d" or "%u" and its one argument. Null when
// Fmt or the argument is anything else (the full reading decides then).
QString FormatOnePlain(const QString& fmt, const TFormatArg& arg) {
  const qsizetype at = fmt.indexOf(QLatin1Char('%'));
  if (at < 0 || at + 1 >= fmt.size() || fmt.indexOf(QLatin1Char('%'), at + 2) >= 0) return QString();
  const QChar type = fmt[at + 1];
  QString piece;
  if (type == QLatin1Char('s')) {
    const auto* p = std::get_if<QString>(&arg.value());
    if (!p) return QString();
    piece = *p;
  } else if (type == QLatin1Char('d') || type == QLatin1Char('u')) {
    const auto* p = std::get_if<int64_t>(&arg.value());
    if (!p) return QString();
    piece = type == QLatin1Char('u') ? QString::number(AsUnsigned(*p)) : QString::number(*p);
  } else {
    return QString();
  }
  QString out;
  out.reserve(fmt.size() - 2 + piece.size());
  out.append(QStringView(fmt).left(at)).append(piece).append(QStringView(fmt).mid(at + 2));
  // Never null: an empty result is a result.
  if (out.isNull()) out = QLatin1String("");
  return out;
}

}  // namespace

QString Format(const QString& fmt, TFormatArgs argList) {
  if (argList.size() == 1) {
    QString quick = FormatOnePlain(fmt, *argList.begin());
    if (!quick.isNull()) return quick;
  }
  std::vector<const TFormatArg*> args;
  for (const auto& a : argList) args.push_back(&a);
  size_t next = 0;
  QString out;
  out.reserve(fmt.size() + 16);
  auto takeInt = [&]() -> int64_t {
    if (next >= args.size()) Fail("too few arguments");
    const auto* p = std::get_if<int64_t>(&args[next++]->value());
    if (!p) Fail("argument is not an integer");
    return *p;
  };

  qsizetype i = 0;
  const qsizetype n = fmt.size();
  while (i < n) {
    // The plain text up to the next specifier is copied in one piece.
    qsizetype pct = fmt.indexOf(QLatin1Char('%'), i);
    if (pct < 0) pct = n;
    if (pct > i) {
      out += QStringView(fmt).mid(i, pct - i);
      i = pct;
      continue;
    }
    ++i;
    if (i >= n) Fail("format ends after %");
    if (fmt[i] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
      continue;
    }
    // [index:]
    auto readNumber = [&](int64_t& value) -> bool {
      if (i < n && fmt[i] == QLatin1Char('*')) {
        value = takeInt();
        ++i;
        return true;
      }
      bool any = false;
      value = 0;
      while (i < n && fmt[i].isDigit()) {
        value = value * 10 + fmt[i].digitValue();
        if (value > 100000) Fail("number too large");
        any = true;
        ++i;
      }
      return any;
    };
    qsizetype save = i;
    int64_t num = 0;
    bool digits = i < n && fmt[i].isDigit();
    if (digits && readNumber(num) && i < n && fmt[i] == QLatin1Char(':')) {
      next = size_t(num);
      ++i;
    } else {
      i = save;
    }
    bool left = false;
    if (i < n && fmt[i] == QLatin1Char('-')) {
      left = true;
      ++i;
    }
    int64_t width = -1, precision = -1;
    if (!readNumber(width)) width = -1;
    if (i < n && fmt[i] == QLatin1Char('.')) {
      ++i;
      if (!readNumber(precision)) precision = 0;
    }
    if (i >= n) Fail("format ends in a specifier");
    QChar type = fmt[i++].toLower();
    if (next >= args.size()) Fail("too few arguments");
    const auto& v = args[next++]->value();
    QString piece;
    switch (type.unicode()) {
      case 'd':
      case 'u': {
        const auto* p = std::get_if<int64_t>(&v);
        if (!p) Fail("%d needs an integer");
        int64_t x = *p;
        bool neg = false;
        QString digits;
        if (type == QLatin1Char('u')) {
          digits = QString::number(AsUnsigned(x));
        } else {
          neg = x < 0;
          digits = QString::number(neg ? -(uint64_t)x : uint64_t(x));
        }
        while (precision > 0 && digits.size() < precision) digits.prepend(QLatin1Char('0'));
        piece = neg ? QLatin1Char('-') + digits : digits;
        break;
      }
      case 'x': {
        const auto* p = std::get_if<int64_t>(&v);
        if (!p) Fail("%x needs an integer");
        QString digits = QString::number(AsUnsigned(*p), 16).toUpper();
        while (precision > 0 && digits.size() < precision) digits.prepend(QLatin1Char('0'));
        piece = digits;
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        double d;
        if (const auto* p = std::get_if<double>(&v)) d = *p;
        else Fail("floating-point format needs a number");
        if (type == QLatin1Char('e')) piece = FormatExponent(d, precision < 0 ? 15 : int(precision));
        else if (type == QLatin1Char('g')) piece = FormatGeneral(d, precision < 0 ? 15 : int(precision));
        else if (type == QLatin1Char('f')) piece = FormatFixed(d, precision < 0 ? 2 : int(precision), false);
        else if (type == QLatin1Char('n')) piece = FormatFixed(d, precision < 0 ? 2 : int(precision), true);
        else piece = QLocale().toCurrencyString(d, QString(), precision < 0 ? 2 : int(precision));
        break;
      }
      case 'p': {
        const void* ptr = nullptr;
        if (const auto* p = std::get_if<const void*>(&v)) ptr = *p;
        else if (const auto* q = std::get_if<int64_t>(&v)) ptr = reinterpret_cast<const void*>(intptr_t(*q));
        else Fail("%p needs a pointer");
        piece = QString::number(quintptr(ptr), 16).toUpper().rightJustified(int(sizeof(void*) * 2), QLatin1Char('0'));
        break;
      }
      case 's': {
        const auto* p = std::get_if<QString>(&v);
        if (!p) Fail("%s needs a string");
        piece = precision >= 0 ? p->left(precision) : *p;
        break;
      }
      default:
        Fail("unknown format type");
    }
    if (width > piece.size()) {
      QString pad(width - piece.size(), QLatin1Char(' '));
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

QString TryFormat(const QString& fmt, TFormatArgs args) {
  try {
    return Format(fmt, args);
  } catch (const EFormatError&) {
    return QStringLiteral("Format error: ") + fmt;
  }
}

QString FormatPlural(const QString& fmtOne, const QString& fmtMany, int64_t n) {
  return TryFormat(n == 1 ? fmtOne : fmtMany, {static_cast<long long>(n)});
}

QString TryFormatStr(const QString& fmt, TFormatArgs args) { return TryFormat(fmt, args); }

QString TryFormatWin(const QString& fmt, TFormatArgs args) { return TryFormat(fmt, args); }
